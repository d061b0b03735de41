// A quick test of a whole note before its links are parsed for backlinks:
// most notes of a vault do not link to the one asked about, and one literal
// search tells most of them apart at memchr speed.
//
// Every link that resolves to a key, Markdown or wiki, names a text whose
// full lower-casing ends with the key's base (backlinks.hpp). So the note
// holds the longest run of ASCII bytes of that base, in some letter case,
// unless the run reaches the note in a form the resolver rewrites:
//   - percent escapes, decoded in Markdown hrefs: "%20" for a blank;
//   - the only characters outside ASCII that lower-case to ASCII letters,
//     U+212A KELVIN SIGN ("k") and U+0130 ("i" and a combining dot).
// The test looks for the run as written, then as those escapes and
// characters could spell it; whatever it cannot rule out, it lets through,
// and then only the lines that hold the run in one of those forms.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "links/link_scan.hpp"

namespace vaskel::link_scan {

class LinkFilter {
 public:
  // For links to `key` in full and, in wiki links, to `base` (both
  // lower-cased), where `base` ends `key` as base_key gives it. A base with
  // no run of ASCII bytes of kMinRun or more, or one that does not end the
  // key, gives a filter that lets every note through: a shorter run is
  // found in most notes anyway.
  LinkFilter(std::string_view key, std::string_view base);

  static constexpr std::size_t kMinRun = 3;

  // The run looked for; empty when the filter lets every note through.
  std::string_view needle() const { return needle_.text(); }

  // Tries of spelling the run across escapes, per note, before every
  // further escape that could stand in it is taken to: a note of escapes
  // against a long run of blanks costs no more than parsing it.
  static constexpr std::size_t kBudget = 4096;

  // True when any line of the text may link, as far as the run tells: the
  // filter is inactive, or the text holds a character that lower-cases to
  // a letter of the run.
  bool reads_all(std::string_view text) const;

  // Otherwise only lines that hold one of these can link: the first place
  // at or after `from` where the run is written, in either letter case;
  // and the first escape at or after `from` that the run may be spelled
  // across once decoded (each try spends `budget`; none left, every escape
  // that decodes to a byte of the run counts). npos when there is none.
  std::size_t find_run(std::string_view text, std::size_t from) const;
  std::size_t find_spelled(std::string_view text, std::size_t from, std::size_t& budget) const;

  // f(line) for the lines of a text that the filter cannot rule out, in
  // order, each once, split as for_each_candidate_line splits; false, with
  // no call, when it rules out the whole text.
  template <class F>
  bool for_each_line(std::string_view text, F&& f) const;

 private:
  // Could the run be spelled across the escape "%XX" at text[at], which
  // decodes to `value`, as the bytes that decoding the text gives?
  bool spelled_across(std::string_view text, std::size_t at, unsigned char value, std::size_t& budget) const;
  // Does the text hold either character above where the run has its letter?
  bool has_special(std::string_view text) const;

  bytes::NocaseNeedle needle_{std::string()};
  bool kelvin_ = false;    // the run holds "k"
  bool dotted_i_ = false;  // the run holds "i"
  // Bytes an escape may decode to and thereby stand in the run: its bytes
  // in either case, and those of the two characters above when they apply.
  std::array<bool, 256> relevant_{};
  std::array<bool, 256> special_{};  // bytes of those two characters
};

template <class F>
bool LinkFilter::for_each_line(std::string_view text, F&& f) const {
  if (reads_all(text)) {
    for_each_candidate_line(text, f);
    return true;
  }
  std::size_t budget = kBudget;
  std::size_t written = find_run(text, 0);
  std::size_t spelled = find_spelled(text, 0, budget);
  if (written == npos && spelled == npos) return false;
  const std::size_t n = text.size();
  for (std::size_t pos = 0; pos < n;) {
    if (written != npos && written < pos) written = find_run(text, pos);
    if (spelled != npos && spelled < pos) spelled = find_spelled(text, pos, budget);
    const std::size_t hit = written < spelled ? written : spelled;
    if (hit == npos) break;
    const void* before = hit > pos ? ::memrchr(text.data() + pos, '\n', hit - pos) : nullptr;
    const std::size_t start =
        before ? static_cast<std::size_t>(static_cast<const char*>(before) - text.data()) + 1 : pos;
    const void* after = std::memchr(text.data() + hit, '\n', n - hit);
    const std::size_t end = after ? static_cast<std::size_t>(static_cast<const char*>(after) - text.data()) : n;
    f(drop_cr(text.substr(start, end - start)));
    pos = end + 1;
  }
  return true;
}

}  // namespace vaskel::link_scan
