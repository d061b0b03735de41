#include "vault/note_scan.hpp"

#include "base/fileio.hpp"

namespace vaskel::note_scan {

std::vector<Note> list(const fs::path& vault, std::string_view under) {
  std::vector<Note> out;
  vault::WalkOptions opts;
  opts.under = under;
  vault::walk_notes(
      vault,
      [&](const fs::path& p, const std::string& rel) {
        out.push_back(Note{p, rel, out.size()});
      },
      opts);
  return out;
}

std::string text_or_empty(const fs::path& path) {
  auto text = fileio::read_text(path);
  return text ? std::move(*text) : std::string();
}

std::string_view title_of(std::string_view rel) {
  const auto slash = rel.rfind('/');
  std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  // As a file stem: a leading dot belongs to the name, not an extension.
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

}  // namespace vaskel::note_scan
