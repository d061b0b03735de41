/*
 * Cleans, lower-cases, trims and splits UTF-8 text, and reads the clock, keeping no state between
 * calls. The trims and sanitize_name step by whole code points through utf8::next and utf8::prev,
 * so they never cut inside a character, while lower sends non-ASCII text through UTF-16 for ICU to
 * map. The trims and split_lines return views into the caller's text, which must outlive them;
 * sanitize_name and lower return strings of their own.
 */
#include "base/util.hpp"

#include <chrono>
#include <vector>

#include "base/icu.hpp"
#include "base/utf8.hpp"

namespace vaskel::util {

namespace {

bool is_name_breaker(char32_t cp) {
  switch (cp) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|': return true;
    default: return cp < 32 || (cp >= 127 && cp <= 159);
  }
}

}  // namespace

bool is_white_space_slow(char32_t cp) { return icu_lib::get().is_white_space(static_cast<UChar32>(cp)); }

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // j runs ahead and i follows only past white space, so the character that stops the loop stays
    // whole in the result.
    std::size_t j = i;
    if (!is_white_space(utf8::next(text, j))) break;
    i = j;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t j = end;
    if (!is_white_space(utf8::prev(text, j))) break;
    end = j;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string sanitize_name(std::string_view name) {
  // Characters that break names become spaces, then white space runs
  // collapse to single spaces between words.
  std::string joined;
  joined.reserve(name.size());
  bool pending_space = false;
  std::size_t i = 0;
  while (i < name.size()) {
    char32_t cp = utf8::next(name, i);
    if (is_name_breaker(cp) || is_white_space(cp)) {
      // Only noted here and written before the next kept character, so no space leads or trails:
      // "/a: b?" gives "a b".
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) {
      joined.push_back(' ');
      pending_space = false;
    }
    utf8::append(joined, cp);
  }
  std::string_view v = joined;
  while (!v.empty() && v.front() == '.') v.remove_prefix(1);
  while (!v.empty() && v.back() == '.') v.remove_suffix(1);
  v = trim(v);
  // Trimming white space can bare another dot (". .x"): a name that starts
  // with one would hide the note from every walk, so the front is trimmed
  // until it starts with neither.
  while (!v.empty() && v.front() == '.') v = trim_start(v.substr(1));
  // Names made only of breakers, white space and dots, such as "..." or "?", end here.
  if (v.empty()) return "Untitled";
  return std::string(v);
}

std::string lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }

  UErrorCode err = U_ZERO_ERROR;
  int32_t ulen = 0;
  // A UTF-8 byte yields at most one UTF-16 unit, even when malformed, so this size suffices, with
  // one spare for the terminator.
  std::vector<UChar> src(text.size() + 1);
  const icu_lib::Lib& icu = icu_lib::get();
  icu.str_from_utf8_with_sub(src.data(), static_cast<int32_t>(src.size()), &ulen, text.data(),
                             static_cast<int32_t>(text.size()), utf8::kReplacement, nullptr, &err);
  if (U_FAILURE(err)) return std::string(text);

  // Full case mapping may lengthen the text (e.g. U+0130 becomes two code
  // points); retry once with the size ICU asks for.
  std::vector<UChar> low(static_cast<std::size_t>(ulen) + 16);
  err = U_ZERO_ERROR;
  int32_t llen = icu.str_to_lower(low.data(), static_cast<int32_t>(low.size()), src.data(), ulen, "", &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    // After an overflow llen holds the full length needed. err is cleared because ICU does nothing
    // when handed a failure code; the exact fit leaves no terminator, which is only a warning and
    // passes U_FAILURE.
    low.resize(static_cast<std::size_t>(llen));
    err = U_ZERO_ERROR;
    llen = icu.str_to_lower(low.data(), llen, src.data(), ulen, "", &err);
  }
  if (U_FAILURE(err)) return std::string(text);

  // A UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair four for its two; olen
  // later cuts the excess.
  std::string out(static_cast<std::size_t>(llen) * 3, '\0');
  int32_t olen = 0;
  err = U_ZERO_ERROR;
  icu.str_to_utf8(out.data(), static_cast<int32_t>(out.size()), &olen, low.data(), llen, &err);
  if (U_FAILURE(err)) return std::string(text);
  out.resize(static_cast<std::size_t>(olen));
  return out;
}

std::int64_t now_ms() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

std::vector<std::string_view> split_lines(std::string_view text, LineEnds ends) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  if (ends == LineEnds::editor) {
    // The loop pushed at least one line, so back() exists. "a\r\n" was cut into "a\r" and "", and
    // ends as just "a".
    if (lines.back().empty()) lines.pop_back();
    for (auto& line : lines)
      if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return lines;
}

}  // namespace vaskel::util
