#include "import/convert.hpp"

#include <array>
#include <optional>

#include <fmt/core.h>

#include "base/fileio.hpp"
#include "base/percent.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"

namespace vaskel::import::convert {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

using util::ascii_lower;
constexpr auto iequals_ascii = util::ascii_iequals;

std::size_t run_length(std::string_view s, std::size_t at, char c) {
  std::size_t n = 0;
  while (at + n < s.size() && s[at + n] == c) ++n;
  return n;
}

// A URL scheme ("https:", "mailto:", also a drive letter "C:") at the start.
bool has_scheme(std::string_view d) {
  if (d.empty() || !((d[0] | 0x20) >= 'a' && (d[0] | 0x20) <= 'z')) return false;
  for (std::size_t i = 1; i < d.size(); ++i) {
    const char c = d[i];
    if (c == ':') return true;
    if (!(ascii_alnum(c) || c == '+' || c == '.' || c == '-')) return false;
  }
  return false;
}

// Position of the first white-space character or ")" at or after `from`.
std::size_t destination_end(std::string_view line, std::size_t from) {
  std::size_t i = from;
  while (i < line.size()) {
    if (line[i] == ')') return i;
    std::size_t next = i;
    const char32_t cp = utf8::next(line, next);
    if (util::is_white_space(cp)) return i;
    i = next;
  }
  return line.size();
}

std::string escape_label(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (char c : label) {
    if (c == '[' || c == ']') out += '\\';
    out += c;
  }
  return out;
}

// A name with an extension that is neither "md" nor one with a blank in it.
bool other_file(std::string_view target) {
  const auto dot = target.rfind('.');
  if (dot == npos) return false;
  const std::string_view ext = target.substr(dot + 1);
  return ext.find_first_of(" \t") == npos && !iequals_ascii(ext, "md");
}

struct Pass {
  Links& links;
  std::uint64_t unresolved = 0;

  // Where a wiki link's inner text leads: the label it would show and the
  // destination. Counted when its target is not found; none for an empty
  // name, which points into the same note.
  struct Resolved {
    std::string label;
    std::string destination;
  };
  std::optional<Resolved> resolve(std::string_view inner) {
    std::string_view target = inner;
    std::optional<std::string_view> alias;
    if (const auto bar = inner.find('|'); bar != npos) {
      target = inner.substr(0, bar);
      // "\|" is how a pipe is written inside a table.
      while (!target.empty() && target.back() == '\\') target.remove_suffix(1);
      const auto a = util::trim(inner.substr(bar + 1));
      if (!a.empty()) alias = a;
    }
    std::string_view name = util::trim(target);
    std::optional<std::string_view> heading;
    if (const auto hash = target.find('#'); hash != npos) {
      name = util::trim(target.substr(0, hash));
      const auto h = util::trim(target.substr(hash + 1));
      // "^id" is a block reference, which has no place to point at here.
      if (!h.empty() && h.front() != '^') heading = h;
    }
    if (name.empty()) return std::nullopt;
    if (auto found = links.wiki(name)) {
      std::string label = alias     ? std::string(*alias)
                          : heading ? fmt::format("{} \u203a {}", found->title, *heading)
                                    : found->title;
      const std::string anchor = heading ? fmt::format("#{}", encode(*heading)) : std::string();
      return Resolved{std::move(label), href(found->path) + anchor};
    }
    // A page link may name an image the import copied into the store.
    if (is_image(name))
      if (auto stored = links.image(name))
        return Resolved{std::string(alias ? *alias : name), fmt::format("{}/{}", kAssetPrefix, *stored)};
    ++unresolved;
    return std::nullopt;
  }

  // A wiki link's (or embedded note's) inner text as a Markdown link.
  std::optional<std::string> wiki(std::string_view inner) {
    auto found = resolve(inner);
    if (!found) return std::nullopt;
    return fmt::format("[{}]({})", escape_label(found->label), found->destination);
  }

  std::optional<std::string> embed(std::string_view inner) {
    std::string_view before_bar = inner.substr(0, inner.find('|'));
    // A table writes the size's pipe as "\|".
    while (!before_bar.empty() && before_bar.back() == '\\') before_bar.remove_suffix(1);
    const std::string_view whole = util::trim(before_bar);
    // "#" starts a fragment: an SVG's symbol, a note's heading.
    const std::string_view target = util::trim(whole.substr(0, whole.find('#')));
    if (is_image(target)) {
      if (auto name = links.image(target)) return fmt::format("![]({}/{})", kAssetPrefix, *name);
      ++unresolved;
      return std::nullopt;
    }
    // Another kind of file (a PDF, an audio clip) has nothing to become.
    // Read with and without its fragment, so that a dotted note name with a
    // heading stays a note.
    if (other_file(target) && other_file(whole)) return std::nullopt;
    return wiki(inner);
  }

  struct Converted {
    std::string text;
    std::size_t end;  // just after the ")"
  };

  // A Markdown link or image whose "[" stands at `open`.
  std::optional<Converted> markdown(std::string_view line, std::size_t start, std::size_t open, bool image) {
    const auto close = line.find(']', open + 1);
    if (close == npos || close + 1 >= line.size() || line[close + 1] != '(') return std::nullopt;
    const std::size_t paren = close + 1;
    std::size_t dest_start = paren + 1, dest_end, rest;
    if (line.compare(dest_start, 2, "[[") == 0)
      if (auto nested = page_destination(line, start, paren)) return nested;
    const bool angled = dest_start < line.size() && line[dest_start] == '<';
    if (angled) {
      ++dest_start;
      dest_end = line.find('>', dest_start);
      if (dest_end == npos) return std::nullopt;
      rest = dest_end + 1;
    } else {
      dest_end = destination_end(line, dest_start);
      rest = dest_end;
    }
    const auto end_paren = line.find(')', rest);
    if (end_paren == npos) return std::nullopt;
    const std::string_view dest = line.substr(dest_start, dest_end - dest_start);
    if (has_scheme(dest) || dest.starts_with('#') || dest.starts_with('/')) return std::nullopt;
    const std::string decoded = decode(dest);
    std::string target;
    if (image) {
      auto name = links.image(decoded);
      if (!name) {
        if (angled || dest_end == line.size() || line[dest_end] == ')') return std::nullopt;
        return spaced_image(line, start, paren);
      }
      target = fmt::format("{}/{}", kAssetPrefix, *name);
    } else {
      const auto hash = decoded.find('#');
      const std::string_view path = std::string_view(decoded).substr(0, hash);
      const std::string anchor =
          hash == npos ? std::string() : fmt::format("#{}", encode(std::string_view(decoded).substr(hash + 1)));
      if (!path.ends_with(".md")) return std::nullopt;
      auto found = links.note_at(path);
      if (!found) return std::nullopt;
      target = href(found->path) + anchor;
    }
    if (angled) target = fmt::format("<{}>", target);
    const std::size_t after = angled ? dest_end + 1 : dest_end;
    std::string out(line.substr(start, paren + 1 - start));
    out += target;
    out += line.substr(after, end_paren + 1 - after);
    return Converted{std::move(out), end_paren + 1};
  }

  // "[text]([[Page]])", an outliner's link whose destination is a page
  // link: the page's place becomes the destination, so that the note keeps
  // one link and not a link inside a link. Left whole when the page is not
  // found, so that it is counted once.
  std::optional<Converted> page_destination(std::string_view line, std::size_t start, std::size_t paren) {
    const std::size_t inner = paren + 3;
    const auto close = line.find("]]", inner);
    if (close == npos || close + 2 >= line.size() || line[close + 2] != ')') return std::nullopt;
    const std::size_t end = close + 3;
    auto found = resolve(line.substr(inner, close - inner));
    if (!found) return Converted{std::string(line.substr(start, end - start)), end};
    return Converted{fmt::format("{}{})", line.substr(start, paren + 1 - start), found->destination), end};
  }

  // An image destination with blanks and no angle brackets, read up to the
  // ")": taken only when it names an image the import copied.
  std::optional<Converted> spaced_image(std::string_view line, std::size_t start, std::size_t paren) {
    const auto end_paren = line.find(')', paren + 1);
    if (end_paren == npos) return std::nullopt;
    const std::string dest = decode(util::trim_end(line.substr(paren + 1, end_paren - paren - 1)));
    auto name = links.image(dest);
    if (!name) return std::nullopt;
    return Converted{fmt::format("{}{}/{})", line.substr(start, paren + 1 - start), kAssetPrefix, *name),
                     end_paren + 1};
  }

  void line(std::string_view line, std::string& out) {
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == '`') {
        // An inline code span runs to the next run of the same length.
        const std::size_t n = run_length(line, i, '`');
        std::size_t j = i + n;
        std::size_t found = npos;
        while ((j = line.find('`', j)) != npos) {
          const std::size_t m = run_length(line, j, '`');
          if (m == n) {
            found = j;
            break;
          }
          j += m;
        }
        const std::size_t stop = found == npos ? i + n : found + n;
        out += line.substr(i, stop - i);
        i = stop;
        continue;
      }
      if (c == '!' || c == '[') {
        const bool bang = c == '!';
        const std::size_t open = bang ? i + 1 : i;
        if (line.compare(open, 2, "[[") == 0) {
          const std::size_t inner = open + 2;
          if (const auto close = line.find("]]", inner); close != npos) {
            const std::string_view text = line.substr(inner, close - inner);
            auto result = bang ? embed(text) : wiki(text);
            out += result ? std::string_view(*result) : line.substr(i, close + 2 - i);
            i = close + 2;
            continue;
          }
        }
        if (open < line.size() && line[open] == '[') {
          if (auto md = markdown(line, i, open, bang)) {
            out += md->text;
            i = md->end;
            continue;
          }
        }
      }
      out += c;
      ++i;
    }
  }
};

// The fence character and run length when the line is a fence line.
std::optional<std::pair<char, std::size_t>> fence_of(std::string_view line) {
  const std::string_view t = util::trim_start(line);
  if (t.size() < 3 || !(t.starts_with("```") || t.starts_with("~~~"))) return std::nullopt;
  return std::pair{t[0], run_length(t, 0, t[0])};
}

constexpr std::array<std::string_view, 8> kImageExtensions = {"png", "jpg", "jpeg", "gif",
                                                              "svg", "bmp", "webp", "avif"};

}  // namespace

std::pair<std::string, std::uint64_t> convert(std::string_view text, Links& links) {
  Pass pass{links};
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // The open fence's character and length; no character outside a fence.
  char fence_char = 0;
  std::size_t fence_len = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', pos);
    const std::string_view line = text.substr(pos, nl == npos ? npos : nl - pos);
    if (auto f = fence_of(line)) {
      if (fence_char == 0) {
        fence_char = f->first;
        fence_len = f->second;
      } else if (f->first == fence_char && f->second >= fence_len) {
        fence_char = 0;
      }
      out += line;
    } else if (fence_char != 0) {
      out += line;
    } else {
      pass.line(line, out);
    }
    if (nl == npos) break;
    out += '\n';
    pos = nl + 1;
  }
  return {std::move(out), pass.unresolved};
}

std::string encode(std::string_view text) {
  static constexpr std::string_view kept = "-_.!~*';,@&=+$";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (ascii_alnum(c) || kept.find(c) != npos) out += c;
    else out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
  }
  return out;
}

std::string href(std::string_view path) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t slash = path.find('/', pos);
    out += encode(path.substr(pos, slash == npos ? npos : slash - pos));
    if (slash == npos) break;
    out += '/';
    pos = slash + 1;
  }
  return out;
}

std::string decode(std::string_view text) {
  if (text.find('%') == npos) return std::string(text);
  std::string out = percent::decode(text);
  if (!fileio::valid_utf8(out)) return std::string(text);
  return out;
}

bool is_image(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == npos || dot + 1 == name.size()) return false;
  const std::string_view ext = name.substr(dot + 1);
  for (auto known : kImageExtensions)
    if (iequals_ascii(ext, known)) return true;
  return false;
}

}  // namespace vaskel::import::convert
