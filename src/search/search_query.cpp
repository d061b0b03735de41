/*
 * Turns a typed query into filters plus remaining search text, and tests notes against those
 * filters. parse splits the query at double quotes and sends each unquoted word through
 * read_filter, which either sets a field of QueryFilters or leaves the word to the text. The value
 * readers accept a value only when they can read all of it, so a half-right filter is searched for
 * as typed. The tests on QueryFilters each read one optional field and change nothing, so their
 * order does not matter.
 */
#include "search/search_query.hpp"

#include <ctime>
#include <limits>

#include "base/utf8.hpp"
#include "base/util.hpp"
#include "text/issues.hpp"

namespace vaskel::search_query {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::optional<std::uint64_t> digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so n never wraps. With n at 1844674407370955161, a next digit of
    // 5 gives exactly kMax and passes, while 6 lowers the bound to 1844674407370955160 and is
    // refused.
    if (n > (kMax - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// An unsigned decimal with at most one leading "+".
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  return digits(s);
}

// Reads the value as least and most: "100..200" gives {100, 200}, "<100" gives {0, 99}, ">100"
// gives {101, kMax}. A bare "100" is a minimum, {100, kMax}, not an exact count. The range form is
// tried first, so ">5..9" fails at ">5" instead of being read as a comparison.
std::optional<std::pair<std::uint64_t, std::uint64_t>> words_value(std::string_view v) {
  if (const auto dots = v.find(".."); dots != std::string_view::npos) {
    const auto least = number(v.substr(0, dots));
    const auto most = number(v.substr(dots + 2));
    if (!least || !most) return std::nullopt;
    return std::pair{*least, *most};
  }
  if (v.starts_with('<')) {
    const auto n = number(v.substr(1));
    // No count lies below zero, and *n - 1 would wrap to kMax and accept every note.
    if (!n || *n == 0) return std::nullopt;
    return std::pair{std::uint64_t{0}, *n - 1};
  }
  if (v.starts_with('>')) {
    const auto n = number(v.substr(1));
    if (!n) return std::nullopt;
    // "More than the largest count" can hold for no note; saturating keeps
    // it that way instead of wrapping round to "more than zero".
    if (*n == kMax) return std::pair{kMax, kMax - 1};
    return std::pair{*n + 1, kMax};
  }
  const auto n = number(v);
  if (!n) return std::nullopt;
  return std::pair{*n, kMax};
}

// "7d" and "<7d" mean the same, Within 604800 seconds; only ">" asks for older notes. Expects a
// value already in lower case, as read_filter passes it.
std::optional<UpdatedFilter> updated_value(std::string_view v) {
  using K = UpdatedFilter::Kind;
  if (v == "today") return UpdatedFilter{K::Today, Seconds{0}};
  if (v.starts_with('>')) {
    if (auto s = span(v.substr(1))) return UpdatedFilter{K::OlderThan, *s};
    return std::nullopt;
  }
  if (v.starts_with('<')) v.remove_prefix(1);
  if (auto s = span(v)) return UpdatedFilter{K::Within, *s};
  return std::nullopt;
}

// Sets a filter from the word; false when the word stays a search word.
bool read_filter(std::string_view word, QueryFilters& f) {
  if (!word.starts_with('$')) return false;
  const std::string low = util::lower(word);
  const std::string_view lw = low;
  const auto colon = lw.find(':');
  // Without a colon, find gives npos and the key is the whole word. The value is then empty, which
  // means open for $task but is refused by $words and $updated.
  const std::string_view key = lw.substr(0, colon);
  const std::string_view value = colon == std::string_view::npos ? std::string_view{} : lw.substr(colon + 1);
  if (key == "$task" || key == "$tasks") {
    if (value.empty() || value == "open") f.task = TaskFilter::Open;
    else if (value == "done") f.task = TaskFilter::Done;
    else return false;
    return true;
  }
  if (key == "$words") {
    auto w = words_value(value);
    if (!w) return false;
    // A later filter of the same kind replaces the earlier one: "$words:100 $words:<50" leaves {0,
    // 49}, not an intersection.
    f.words = w;
    return true;
  }
  if (key == "$updated") {
    auto u = updated_value(value);
    if (!u) return false;
    f.updated = u;
    return true;
  }
  return false;
}

template <class F>
void each_word(std::string_view s, F&& f) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size()) {
      // k looks one character ahead and j follows only once that character is known to belong to
      // the word, so a white space character of several bytes is never split.
      std::size_t k = j;
      if (util::is_white_space(utf8::next(s, k))) break;
      j = k;
    }
    if (j > i) f(s.substr(i, j - i));
    // Skip the white space after the word.
    while (j < s.size()) {
      std::size_t k = j;
      if (!util::is_white_space(utf8::next(s, k))) break;
      j = k;
    }
    i = j;
  }
}

bool is_cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

}  // namespace

// The unit must be the last and only character after the digits: "3w" gives 3 * 604800 = 1814400
// seconds, while "3", "w" and "3wk" give nothing. The count itself must fit 64 bits; only its
// product with the unit saturates.
std::optional<Seconds> span(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == 0 || i == text.size()) return std::nullopt;
  const auto n = digits(text.substr(0, i));
  if (!n || text.size() != i + 1) return std::nullopt;
  std::uint64_t unit;
  switch (text[i]) {
    case 'd': unit = 86'400; break;
    case 'w': unit = 604'800; break;
    case 'm': unit = 2'592'000; break;
    default: return std::nullopt;
  }
  // A span longer than 64 bits of seconds reaches before any file was made;
  // the largest value means the same.
  return Seconds{*n > kMax / unit ? kMax : *n * unit};
}

Parsed parse(std::string_view query) {
  Parsed out;
  std::vector<std::string_view> words, phrases;
  std::size_t start = 0;
  for (std::size_t piece = 0;; ++piece) {
    const std::size_t q = query.find('"', start);
    const std::string_view part = query.substr(start, q == std::string_view::npos ? q : q - start);
    // Pieces with an odd number lie between quotes and are kept whole, so "$task" inside quotes is
    // no filter. An unclosed quote makes the rest of the query a phrase.
    if (piece % 2 == 1) phrases.push_back(part);
    else
      each_word(part, [&](std::string_view w) {
        if (!read_filter(w, out.filters)) words.push_back(w);
      });
    if (q == std::string_view::npos) break;
    start = q + 1;
  }
  // Words come before phrases whatever their typed order: "x y" foo $task becomes foo "x y", with
  // the task filter set to Open.
  for (auto w : words) {
    if (!out.text.empty()) out.text.push_back(' ');
    out.text.append(w);
  }
  for (auto p : phrases) {
    if (!out.text.empty()) out.text.push_back(' ');
    out.text.push_back('"');
    out.text.append(p);
    out.text.push_back('"');
  }
  return out;
}

std::uint64_t word_count(std::string_view text) {
  std::uint64_t n = 0;
  bool in_run = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = utf8::next(text, i);
    // Ends any run of letters, so the letters after such a character start a new word: "ab漢字cd"
    // counts 4.
    if (c >= 0x80 && is_cjk(c)) {
      ++n;
      in_run = false;
    } else if (utf8::is_alphanumeric(c)) {
      if (!in_run) ++n;
      in_run = true;
    } else {
      in_run = false;
    }
  }
  return n;
}

bool QueryFilters::accepts_mtime(std::chrono::system_clock::time_point now,
                                 std::chrono::system_clock::time_point mtime) const {
  if (!updated) return true;
  // Today means the same local calendar day, not the last 24 hours: at 00:05 a note saved at 23:55
  // fails. The age of 0 for future times is not applied here, so a time later today passes and one
  // tomorrow fails.
  if (updated->kind == UpdatedFilter::Kind::Today) {
    const std::time_t a = std::chrono::system_clock::to_time_t(now);
    const std::time_t b = std::chrono::system_clock::to_time_t(mtime);
    std::tm ta{}, tb{};
    if (!::localtime_r(&a, &ta) || !::localtime_r(&b, &tb)) return false;
    return ta.tm_year == tb.tm_year && ta.tm_yday == tb.tm_yday;
  }
  // Compared in nanoseconds, wide enough for any span.
  const auto age_ns = mtime > now ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(now - mtime).count();
  const __int128 age = age_ns;
  // The product stays below 2^94, while in 64 bits it could wrap for long spans. An age equal to
  // the span counts as Within, so Within and OlderThan never both hold.
  const __int128 limit = static_cast<__int128>(updated->span.count()) * 1'000'000'000;
  return updated->kind == UpdatedFilter::Kind::Within ? age <= limit : age > limit;
}

bool QueryFilters::accepts_words(std::string_view text) const {
  if (!words) return true;
  const std::uint64_t n = word_count(text);
  return words->first <= n && n <= words->second;
}

std::optional<std::vector<std::size_t>> QueryFilters::task_lines(std::string_view rel, std::string_view text) const {
  if (!task) return std::nullopt;
  std::vector<std::size_t> out;
  for (const auto& issue : issues::parse_issues(rel, text)) {
    const bool open = issue.status == issues::IssueStatus::Todo || issue.status == issues::IssueStatus::Doing;
    const bool done = issue.status == issues::IssueStatus::Done;
    if (*task == TaskFilter::Open ? open : done) out.push_back(issue.line);
  }
  return out;
}

}  // namespace vaskel::search_query
