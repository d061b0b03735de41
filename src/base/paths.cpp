#include "base/paths.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#include <vector>

#include "base/percent.hpp"
#include "base/util.hpp"

namespace vaskel::paths {

namespace fs = std::filesystem;

namespace {

// ASCII only, whatever the locale: URL schemes and hosts.
using util::ascii_lower;
bool ascii_alpha(char c) { return ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z'; }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_directory(const fs::path& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode); }

// Each missing component is made private at once, so the folder never
// exists with wider bits, not even briefly.
Status make_private_dirs(const fs::path& dir) {
  fs::path cur;
  struct stat st {};
  for (const auto& part : dir) {
    cur /= part;
    if (::mkdir(cur.c_str(), 0700) == 0) continue;
    const int err = errno;
    // EEXIST, or EACCES/EROFS on a parent that exists already: fine as long
    // as a folder is there.
    if (is_directory(cur, st)) continue;
    return fail(AppError::io_errno(err == EEXIST ? ENOTDIR : err));
  }
  if (!is_directory(dir, st)) return fail(AppError::io_errno(ENOTDIR));
  // Only touch the bits when they differ. A folder on a read-only file
  // system is used as it is: nobody can change what is in it, and what can
  // be read there is better than nothing.
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0 && errno != EROFS)
    return fail(AppError::io_errno(errno));
  return {};
}

}  // namespace

bool is_within(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r) {
    // A trailing separator leaves an empty last component.
    if (r->empty()) continue;
    while (p != path.end() && p->empty()) ++p;
    if (p == path.end() || *r != *p) return false;
    ++p;
  }
  return true;
}

std::string normalize_components(const std::string& path) {
  std::string out;
  const bool absolute = !path.empty() && path.front() == '/';
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string_view part(path.data() + i, j - i);
    if (!part.empty() && part != ".") {
      if (!out.empty() || absolute) out.push_back('/');
      out.append(part);
    }
    i = j + 1;
  }
  if (out.empty() && absolute) out.assign(1, '/');
  return out;
}

std::string url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool ok = ascii_alpha(c) || (i > 0 && (ascii_digit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
    scheme += ascii_lower(c);
  }
  return scheme;
}

std::optional<std::string> file_url_to_path(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || url_scheme(url).empty()) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && std::equal(host.begin(), host.end(), "localhost",
                                                          [](char a, char b) { return ascii_lower(a) == b; })))
      return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return std::nullopt;

  // Dot segments go as a URL parser removes them, encoded forms included,
  // so that no ".." survives into the path.
  auto lower = [](std::string_view seg) {
    std::string out(seg);
    for (auto& c : out) c = ascii_lower(c);
    return out;
  };
  auto is_dot = [&](std::string_view seg) { return seg == "." || lower(seg) == "%2e"; };
  auto is_dot_dot = [&](std::string_view seg) {
    const auto l = lower(seg);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
  };
  std::vector<std::string> segments;
  std::size_t start = 1;
  while (true) {
    const auto end = rest.find('/', start);
    const std::string_view seg =
        rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (is_dot_dot(seg)) {
      if (!segments.empty()) segments.pop_back();
      if (end == std::string_view::npos) segments.emplace_back();
    } else if (is_dot(seg)) {
      if (end == std::string_view::npos) segments.emplace_back();
    } else {
      auto decoded = percent::decode_strict(seg);
      if (!decoded) return std::nullopt;
      segments.push_back(std::move(*decoded));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string path;
  for (const auto& s : segments) {
    path += '/';
    path += s;
  }
  if (path.empty()) return std::string(1, '/');
  return path;
}

std::optional<fs::path> config_location() {
  const char* home = std::getenv("HOME");
  if (!home) home = std::getenv("USERPROFILE");
  if (!home) return std::nullopt;
  return fs::path(home) / "Library" / "Application Support" / "app.vaskel";
}

Result<fs::path> config_dir() {
  auto where = config_location();
  if (!where) return fail(AppError::other("cannot find the home folder: neither HOME nor USERPROFILE is set"));
  fs::path dir = std::move(*where);
  // Asked for on every request of the agent endpoint: when the folder is
  // there as it should be, one stat answers, not a walk up its parents.
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == 0700) return dir;
  VCHECK(make_private_dirs(dir));
  return dir;
}

}  // namespace vaskel::paths
