#include "settings/guide.hpp"

#include <system_error>

#include "base/fileio.hpp"
#include "links/link_rewrite.hpp"
#include "vault/vault.hpp"

namespace vaskel::guide {

// The texts, one file per language.
std::span<const GuideNote> notes_en();
std::span<const GuideNote> notes_zh();

namespace {

constexpr std::string_view project_marker = ".vaskel-project";

// Folders that exist already are fine; anything else is the seeding's io.
Status make_parents(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::io(ec));
  return {};
}

bool taken(const fs::path& path) {
  // Links followed, as the user sees the folder; a dangling link still
  // holds the name, so nothing is written through it either.
  std::error_code ec;
  return fs::exists(path, ec) || fileio::exists_nofollow(path);
}

}  // namespace

std::span<const GuideNote> notes(bool chinese) { return chinese ? notes_zh() : notes_en(); }

std::string_view example_project(bool chinese) {
  return chinese ? "上手指南/示例项目" : "Getting started/Example project";
}

std::string resolve_links(std::string_view text) {
  constexpr std::string_view open = "](note:";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const auto at = text.find(open, pos);
    if (at == std::string_view::npos) break;
    const auto target_start = at + open.size();
    const auto close = text.find(')', target_start);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    out += "](";
    out += link_rewrite::rel_to_href(text.substr(target_start, close - target_start));
    out += ')';
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

Status seed(const fs::path& vault, bool chinese) {
  const auto notes_dir = vault::notes_dir(vault);
  for (const auto& note : notes(chinese)) {
    const auto path = notes_dir / fs::path(std::string(note.rel));
    if (taken(path)) continue;
    VCHECK(make_parents(path.parent_path()));
    VCHECK(fileio::write_file(path, resolve_links(note.text)));
  }
  const auto marker = notes_dir / fs::path(std::string(example_project(chinese))) / project_marker;
  if (taken(marker)) return {};
  VCHECK(make_parents(marker.parent_path()));
  return fileio::write_file(marker, "");
}

}  // namespace vaskel::guide
