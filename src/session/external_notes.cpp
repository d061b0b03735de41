#include "session/external_notes.hpp"

#include <cctype>
#include <cerrno>
#include <system_error>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/percent.hpp"
#include "base/url.hpp"
#include "base/util.hpp"
#include "media/image_source.hpp"
#include "media/image_store.hpp"
#include "platform/platform.hpp"
#include "platform/trash.hpp"

namespace vaskel::external_notes {

namespace {

// The text after the last dot of the file name; a name that only begins
// with a dot has none.
std::optional<std::string> extension_of(const fs::path& p) {
  const std::string name = p.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_markdown(const fs::path& p) {
  auto ext = extension_of(p);
  if (!ext || !fileio::valid_utf8(*ext)) return false;
  for (char& c : *ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return *ext == "md" || *ext == "markdown";
}

// The checks every external-note operation starts with.
Result<fs::path> checked_canonical(const std::string& path) {
  std::error_code ec;
  fs::path canon = fs::canonical(path, ec);
  if (ec) return fail(AppError::not_found(path));
  if (!fileio::is_regular(canon)) return fail(AppError::invalid_path(fileio::path_text(canon)));
  if (!is_markdown(canon)) return fail(AppError::invalid_input("only .md and .markdown files can be opened"));
  return canon;
}

bool same_components(const fs::path& a, const fs::path& b) {
  return paths::normalize_components(a.string()) == paths::normalize_components(b.string());
}

bool dot_segment(std::string_view s, bool two) {
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (!two) return lower == "." || lower == "%2e";
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Where a link of the note at `note` leads, by the URL rules for a link
// against the note's own file URL: none when it is no local file.
Result<std::optional<fs::path>> link_target(const fs::path& note, std::string_view href) {
  // As a URL parser does: outer blanks and controls go, tabs and line
  // breaks inside are ignored, "\" counts as "/".
  std::string text;
  for (char c : util::trim(href))
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c == '\\' ? '/' : c);
  std::string_view rest = text;

  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  std::size_t colon = 0;
  while (colon < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[colon])) || rest[colon] == '+' ||
                                 rest[colon] == '-' || rest[colon] == '.'))
    ++colon;
  const bool has_scheme =
      colon > 0 && colon < rest.size() && rest[colon] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]));
  if (has_scheme) {
    std::string scheme(rest.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "file") {
      // A link elsewhere is none of ours, but one that does not parse is
      // reported, as the URL parser words it.
      if (auto bad = url::authority_error(rest)) return fail(AppError::invalid_path(*bad));
      return std::optional<fs::path>();
    }
    rest.remove_prefix(colon + 1);
  }
  rest = rest.substr(0, rest.find('#'));
  rest = rest.substr(0, rest.find('?'));

  std::vector<std::string> segments;
  std::string_view path = rest;
  if (path.starts_with("//")) {
    path.remove_prefix(2);
    const std::string_view host = path.substr(0, path.find('/'));
    std::string h(host);
    for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto bad = url::file_host_error(host)) return fail(AppError::invalid_path(*bad));
    if (!h.empty() && h != "localhost") return fail(AppError::invalid_path(text));
    path.remove_prefix(host.size());
  } else if (!path.starts_with("/")) {
    for (const auto& part : note.parent_path().relative_path()) segments.push_back(part.string());
  }
  // Segments by the URL rules: "." stays, ".." climbs, spelled plainly or
  // with %2e; the last empty segment of a trailing "/" is kept.
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string_view seg =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    const bool last = slash == std::string_view::npos;
    if (!(start == 0 && seg.empty() && !last)) {
      if (dot_segment(seg, true)) {
        if (!segments.empty()) segments.pop_back();
      } else if (!dot_segment(seg, false)) {
        std::string decoded = percent::decode(seg);
        // A decoded separator or NUL would change which file is named.
        if (decoded.find('/') != std::string::npos || decoded.find('\0') != std::string::npos)
          return fail(AppError::invalid_path(text));
        segments.push_back(std::move(decoded));
      }
    }
    if (last) break;
    start = slash + 1;
  }
  fs::path out = "/";
  for (const auto& s : segments) out /= s;
  return std::optional<fs::path>(out);
}

}  // namespace

ExternalNote descriptor(const fs::path& canonical) {
  return {fileio::path_text(canonical), fileio::path_text(canonical.stem())};
}

Result<ExternalNote> authorize(platform::Shell* shell, AppState& state, const std::string& path) {
  const fs::path canon = VTRY(checked_canonical(path));
  if (shell)
    if (auto* access = platform::asset_access_of(*shell)) access->allow_assets(canon.parent_path(), {});
  VCHECK(state.allow_external(canon.string()));
  return descriptor(canon);
}

Result<fs::path> authorized_path(const AppState& state, const std::string& path) {
  fs::path canon = VTRY(checked_canonical(path));
  const bool allowed = VTRY(state.is_external_allowed(canon.string()));
  if (!allowed) return fail(AppError::invalid_path("external file has not been authorized"));
  return canon;
}

fs::path available_rename_path(const fs::path& folder, std::string_view stem, std::string_view extension,
                               std::optional<unsigned> number) {
  std::string name(stem);
  if (number) name += " " + std::to_string(*number);
  name += ".";
  name += extension;
  return folder / name;
}

std::vector<ExternalNote> authorize_external_notes(platform::Shell* shell, AppState& state,
                                                   const std::vector<std::string>& paths) {
  std::vector<ExternalNote> out;
  for (const auto& p : paths)
    if (auto note = authorize(shell, state, p)) out.push_back(std::move(*note));
  return out;
}

platform::DialogOptions picker_options() {
  platform::DialogOptions o;
  o.filters.push_back({"Markdown", {"md", "markdown"}});
  return o;
}

Result<std::vector<ExternalNote>> authorize_picks(platform::Shell* shell, AppState& state,
                                                  const std::optional<std::vector<std::string>>& picks) {
  std::vector<ExternalNote> out;
  if (!picks) return out;
  for (const auto& p : *picks) out.push_back(VTRY(authorize(shell, state, p)));
  return out;
}

Result<std::string> read_external_note(const AppState& state, const std::string& path) {
  const fs::path canon = VTRY(authorized_path(state, path));
  return fileio::read_text(canon);
}

Status write_external_note(const AppState& state, const std::string& path, std::string_view content) {
  const fs::path canon = VTRY(authorized_path(state, path));
  auto replaced = fileio::replace_file(canon, content);
  if (replaced) return {};
  // A file the user may write in a folder we may not: written in place, as
  // the only write there is, rather than not at all.
  const auto& e = replaced.error();
  if (e != AppError::io_errno(EACCES) && e != AppError::io_errno(EPERM)) return replaced;
  const bool written = VTRY(fileio::overwrite_file(canon, content));
  if (!written) return fail(AppError::io_errno(ENOENT));
  return {};
}

Result<ExternalNote> rename_external_note(AppState& state, const std::string& path, std::string_view name) {
  const fs::path old_path = VTRY(authorized_path(state, path));
  const std::string stem = util::sanitize_name(name);
  const std::string ext = extension_of(old_path).value_or("");
  const fs::path folder = old_path.parent_path();
  fs::path candidate = available_rename_path(folder, stem, ext);
  if (same_components(candidate, old_path)) return descriptor(old_path);
  std::error_code ec;
  bool same_file = false;
  if (fileio::exists_nofollow(candidate)) {
    const fs::path c = fs::canonical(candidate, ec);
    same_file = !ec && c == old_path;
  }
  if (!same_file)
    for (unsigned n = 2; fileio::exists_nofollow(candidate); ++n)
      candidate = available_rename_path(folder, stem, ext, n);
  if (same_components(candidate, old_path)) return descriptor(old_path);
  if (same_file) {
    // Another spelling of the same file (letter case on a volume that
    // ignores it): only a plain rename can change it.
    fs::rename(old_path, candidate, ec);
    if (ec) return fail(AppError::io(ec));
  } else {
    // Never over a file that appeared since the free name was found.
    VCHECK(fileio::rename_noreplace(old_path, candidate));
  }
  const fs::path canon = fs::canonical(candidate, ec);
  if (ec) return fail(AppError::io(ec));
  VCHECK(state.replace_external(old_path.string(), canon.string()));
  return descriptor(canon);
}

Status delete_external_note(AppState& state, const std::string& path) {
  const fs::path canon = VTRY(authorized_path(state, path));
  if (auto trashed = platform::trash(canon); !trashed)
    return fail(AppError::other("trash: " + trashed.error().payload()));
  return state.revoke_external(canon.string());
}

Result<std::string> save_external_image(const AppState& state, const std::string& path, std::string_view data,
                                        std::string_view extension) {
  const fs::path canon = VTRY(authorized_path(state, path));
  const fs::path stored = VTRY(image_store::save_external_image(canon, data, extension));
  return fileio::path_text(stored);
}

Result<std::optional<ExternalNote>> open_external_link(platform::Shell* shell, AppState& state, const std::string& path,
                                                       std::string_view href) {
  const fs::path canon = VTRY(authorized_path(state, path));
  if (href.starts_with("#") || util::trim(href).empty()) return std::optional<ExternalNote>();
  const auto target = VTRY(link_target(canon, href));
  if (!target) return std::optional<ExternalNote>();
  auto note = VTRY(authorize(shell, state, target->string()));
  return std::optional<ExternalNote>(std::move(note));
}

}  // namespace vaskel::external_notes
