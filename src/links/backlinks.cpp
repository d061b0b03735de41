#include "links/backlinks.hpp"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/fileio.hpp"
#include "base/json_text.hpp"
#include "base/percent.hpp"
#include "base/thread_pool.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"
#include "links/link_filter.hpp"
#include "links/link_scan.hpp"
#include "vault/note_scan.hpp"
#include "vault/vault.hpp"

namespace vaskel::backlinks {

namespace {

constexpr std::size_t kMaxSnippets = 3;
constexpr std::size_t kSnippetChars = 1000;

}  // namespace

void to_json(nlohmann::ordered_json& j, const Backlink& b) {
  j = nlohmann::ordered_json::object();
  j["rel"] = b.rel;
  j["title"] = b.title;
  j["snippets"] = b.snippets;
  j["count"] = b.count;
}

void to_json(nlohmann::json& j, const Backlink& b) {
  j = nlohmann::json::object();
  j["rel"] = b.rel;
  j["title"] = b.title;
  j["snippets"] = b.snippets;
  j["count"] = b.count;
}

namespace {

void append_json(std::string& out, const Backlink& b) {
  out += "{\"rel\":";
  json_text::append_string(out, b.rel);
  out += ",\"title\":";
  json_text::append_string(out, b.title);
  out += ",\"snippets\":[";
  for (std::size_t k = 0; k < b.snippets.size(); ++k) {
    if (k > 0) out.push_back(',');
    json_text::append_string(out, b.snippets[k]);
  }
  out += "],\"count\":";
  json_text::append_int(out, static_cast<std::int64_t>(b.count));
  out.push_back('}');
}

// Entries written per task: a much linked note's answer is megabytes of
// escaped snippets, written on the pool in pieces and then joined.
constexpr std::size_t kJsonPiece = 128;

}  // namespace

std::string to_json_text(const std::vector<Backlink>& list) {
  const std::size_t pieces = (list.size() + kJsonPiece - 1) / kJsonPiece;
  std::vector<std::string> texts(pieces);
  auto write = [&](std::size_t p) {
    std::string& out = texts[p];
    const std::size_t end = std::min(list.size(), (p + 1) * kJsonPiece);
    for (std::size_t i = p * kJsonPiece; i < end; ++i) {
      if (i > p * kJsonPiece) out.push_back(',');
      append_json(out, list[i]);
    }
  };
  if (pieces > 1) ThreadPool::shared().parallel_for(pieces, write, 1);
  else if (pieces == 1) write(0);
  std::size_t size = 2 + pieces;
  for (const std::string& t : texts) size += t.size();
  std::string out;
  out.reserve(size);
  out.push_back('[');
  for (std::size_t p = 0; p < pieces; ++p) {
    if (p > 0) out.push_back(',');
    out += texts[p];
  }
  out.push_back(']');
  return out;
}

std::vector<Span> markdown_href_spans(std::string_view line) {
  std::vector<Span> out;
  link_scan::for_each_href(line, [&](std::size_t s, std::size_t e) {
    out.push_back({s, e});
    return true;
  });
  return out;
}

std::vector<std::string_view> markdown_hrefs(std::string_view line) {
  std::vector<std::string_view> out;
  link_scan::for_each_href(line, [&](std::size_t s, std::size_t e) {
    out.push_back(util::trim(line.substr(s, e - s)));
    return true;
  });
  return out;
}

std::optional<std::string> href_to_rel(std::string_view href) {
  std::string buffer;
  const auto target = link_scan::href_target(href, buffer);
  if (!target) return std::nullopt;
  return util::lower(strip_md(*target));
}

std::string percent_decode(std::string_view text) {
  return fileio::lossy_utf8(percent::decode(text, {.signed_digits = true}));
}

std::string_view strip_md(std::string_view text) {
  if (text.size() >= 3) {
    const std::string_view end = text.substr(text.size() - 3);
    if (end[0] == '.' && (end[1] | 0x20) == 'm' && (end[2] | 0x20) == 'd') return text.substr(0, text.size() - 3);
  }
  return text;
}

std::string link_key(std::string_view rel) { return util::lower(strip_md(rel)); }

std::string_view base_key(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

std::vector<Span> wiki_inner_spans(std::string_view line) {
  std::vector<Span> out;
  link_scan::for_each_wiki(line, [&](std::size_t s, std::size_t e) {
    out.push_back({s, e});
    return true;
  });
  return out;
}

std::string wiki_target(std::string_view inner) { return util::lower(link_scan::wiki_name(inner)); }

std::string snippet(std::string_view line) {
  std::string_view t = util::trim(line);
  std::size_t skip = 0;
  while (skip < t.size() && std::strchr(" #*->", t[skip]) != nullptr && t[skip] != '\0') ++skip;
  t = util::trim(t.substr(skip));
  std::size_t i = 0, chars = 0;
  while (i < t.size() && chars < kSnippetChars) {
    utf8::next(t, i);
    ++chars;
  }
  std::string out(t.substr(0, i));
  if (i < t.size()) out += "\u2026";
  return out;
}

bool line_links(std::string_view line, std::string_view key, std::string_view base) {
  return link_scan::line_links(line, key, base);
}

namespace {

// The backlink of one note, or none when no line of it links.
std::optional<Backlink> scan_note(const note_scan::Note& note, std::string_view key, std::string_view base,
                                  const link_scan::LinkFilter& filter) {
  // The target itself never lists itself, even when it links to itself.
  if (link_scan::equals_key(strip_md(note.rel), key)) return std::nullopt;
  // A note that is not UTF-8 reads as empty: it is checked only once it
  // links, as most notes do not.
  const note_scan::ReusedText text(note, false);
  Backlink b;
  // Only the lines the filter leaves are parsed: most notes have none.
  const bool any = filter.for_each_line(text.text(), [&](std::string_view line) {
    if (!link_scan::line_links(line, key, base)) return;
    if (b.snippets.size() < kMaxSnippets) b.snippets.push_back(snippet(line));
    ++b.count;
  });
  if (!any) return std::nullopt;
  if (b.count == 0 || !fileio::valid_utf8(text.text())) return std::nullopt;
  b.rel = note.rel;
  b.title = std::string(note_scan::title_of(note.rel));
  return b;
}

// Every linking note's result of `make(backlink)` below the notes folder's
// `under`, in walk order.
template <class R, class M>
void walk_as(const fs::path& vault, const std::string& under, std::string_view key, std::string_view base,
             std::vector<R>& out, M&& make) {
  const link_scan::LinkFilter filter(key, base);
  // Read while the walk goes on, as the searches do.
  note_scan::scan_each<std::optional<R>>(
      vault, under,
      [&](const note_scan::Note& n) -> std::optional<R> {
        auto b = scan_note(n, key, base, filter);
        if (!b) return std::nullopt;
        return make(std::move(*b));
      },
      [&](std::optional<R>&& r) {
        if (r) out.push_back(std::move(*r));
      });
}

// The list's entries, sorted stably by lower-cased title, as `make` gives
// them.
template <class T, class M>
std::vector<T> sorted_backlinks(const fs::path& vault, std::string_view rel, M&& make) {
  const std::string key = link_key(rel);
  const std::string_view base = base_key(key);
  std::vector<std::pair<std::string, T>> keyed;
  walk_as(vault, {}, key, base, keyed, [&](Backlink&& b) {
    std::string title_key = util::lower(b.title);
    return std::pair<std::string, T>{std::move(title_key), make(std::move(b))};
  });
  // The entries stay where they are while their keys are sorted, and the
  // keys' first bytes decide most comparisons without reaching the keys: a
  // much linked note has tens of thousands, spread over the heap.
  struct Order {
    std::uint64_t head;
    std::string_view key;
    std::size_t index;
  };
  std::vector<Order> order(keyed.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    const std::string_view k = keyed[i].first;
    std::uint64_t head = 0;
    for (std::size_t b = 0; b < 8; ++b) head = head << 8 | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0u);
    order[i] = {head, k, i};
  }
  // No name holds a NUL byte, so a short key's zero padding orders it
  // before any longer key it begins.
  std::stable_sort(order.begin(), order.end(),
                   [](const Order& a, const Order& b) { return a.head != b.head ? a.head < b.head : a.key < b.key; });
  std::vector<T> out;
  out.reserve(keyed.size());
  for (const Order& o : order) out.push_back(std::move(keyed[o.index].second));
  return out;
}

}  // namespace

Status walk(const fs::path& vault, const fs::path& folder, std::string_view key, std::string_view base,
            std::vector<Backlink>& out) {
  const std::string under = VTRY(vault::rel_of(vault, folder));
  walk_as(vault, under, key, base, out, [](Backlink&& b) { return std::move(b); });
  return {};
}

Result<std::vector<Backlink>> backlinks(const fs::path& vault, std::string_view rel) {
  return sorted_backlinks<Backlink>(vault, rel, [](Backlink&& b) { return std::move(b); });
}

Result<std::vector<std::string>> backlinks_json(const fs::path& vault, std::string_view rel) {
  return sorted_backlinks<std::string>(vault, rel, [](Backlink&& b) {
    std::string text;
    append_json(text, b);
    return text;
  });
}

}  // namespace vaskel::backlinks
