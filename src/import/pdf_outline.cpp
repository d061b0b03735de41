/*
 * Adds an outline to a PDF by finding each heading's text on its pages. `add_outline` reads the
 * words, `find_headings` joins them into one folded `Stream` and searches it in heading order, and
 * `with_outline` builds the item tree with qpdf and returns the bytes of a new PDF, which then
 * replace the file. Headings, places and parents are vectors that share one index. A heading that
 * is not found gets no item, and `item_parents` hands its children to the nearest ancestor that
 * was found. With no heading found, the file is left untouched.
 */
#include "import/pdf_outline.hpp"

#include <qpdf/qpdf-c.h>

#include <algorithm>

#include "base/dynlib.hpp"
#include "base/fileio.hpp"
#include "base/icu.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"

namespace vaskel::pdf_outline {

namespace {

constexpr std::size_t kPrefixChars = 32;
// The destination stands this far above the top of the found text.
constexpr double kAboveText = 12;

// NFKC_Casefold: compatibility forms and letter case folded away.
std::string compatibility_fold(std::string_view text) {
  // For plain ASCII, lower-casing gives the same result as the full fold, so ICU is not asked.
  // Further down, each ICU failure falls back to lower-casing too.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return util::lower(text);
  const icu_lib::Lib& icu = icu_lib::get();
  UErrorCode err = U_ZERO_ERROR;
  int32_t ulen = 0;
  // UTF-16 never needs more units than UTF-8 has bytes, so this fits, with one unit over for the
  // terminator.
  std::vector<UChar> src(text.size() + 1);
  icu.str_from_utf8_with_sub(src.data(), static_cast<int32_t>(src.size()), &ulen, text.data(),
                             static_cast<int32_t>(text.size()), utf8::kReplacement, nullptr, &err);
  const UNormalizer2* nfkc = U_SUCCESS(err) ? icu.nfkc_casefold_instance(&err) : nullptr;
  if (!nfkc || U_FAILURE(err)) return util::lower(text);
  std::vector<UChar> folded(static_cast<std::size_t>(ulen) * 3 + 16);
  int32_t flen = icu.normalize(nfkc, src.data(), ulen, folded.data(), static_cast<int32_t>(folded.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    folded.resize(static_cast<std::size_t>(flen));
    // ICU functions return at once when given a failed code, so it has to be cleared before the
    // second run. The first run reported the length needed in `flen`.
    err = U_ZERO_ERROR;
    flen = icu.normalize(nfkc, src.data(), ulen, folded.data(), flen, &err);
  }
  if (U_FAILURE(err)) return util::lower(text);
  std::string out(static_cast<std::size_t>(flen) * 3 + 1, '\0');
  int32_t olen = 0;
  icu.str_to_utf8(out.data(), static_cast<int32_t>(out.size()), &olen, folded.data(), flen, &err);
  if (U_FAILURE(err)) return util::lower(text);
  out.resize(static_cast<std::size_t>(olen));
  return out;
}

// Case and compatibility forms folded, without white space: a heading
// wrapped over two lines, whose words the PDF's text splits otherwise, or
// whose ideographs come back as radicals, still matches.
std::string folded(std::string_view text) {
  const std::string lower = compatibility_fold(text);
  std::string out;
  out.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size();) {
    const std::size_t start = i;
    if (!util::is_white_space(utf8::next(lower, i))) out.append(lower, start, i - start);
  }
  return out;
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) utf8::next(text, i);
  return std::string(text.substr(0, i));
}

// The words of the whole document as one folded text.
struct Stream {
  // Words "Deep" and "Sea" give the text "deepsea" with starts at 0 and 4. Matching ignores the
  // spaces between words this way, while `starts` leads an offset back to its page and word.
  std::string text;
  struct Start {
    std::size_t offset, page, word;
  };
  std::vector<Start> starts;  // ascending offsets

  explicit Stream(const std::vector<pdf_text::Page>& pages) {
    for (std::size_t p = 0; p < pages.size(); ++p)
      for (std::size_t w = 0; w < pages[p].words.size(); ++w) {
        const std::string f = folded(pages[p].words[w].text);
        // An empty word would share its offset with the next one, and `word_at` would then return
        // the wrong word.
        if (f.empty()) continue;
        starts.push_back({text.size(), p, w});
        text += f;
      }
  }
  const Start* word_at(std::size_t offset) const {
    auto it = std::ranges::lower_bound(starts, offset, {}, &Start::offset);
    return it != starts.end() && it->offset == offset ? &*it : nullptr;
  }
  // The first occurrence at or after `from` that begins a word.
  std::optional<std::size_t> find(std::string_view needle, std::size_t from) const {
    if (needle.empty()) return std::nullopt;
    // In "partart", from "part" and "art", the needle "art" is met at 1 inside a word and accepted
    // at 4. Its end need not be a word's end, which the shortened needle in `find_headings` relies
    // on.
    for (auto at = text.find(needle, from); at != std::string::npos; at = text.find(needle, at + 1))
      if (word_at(at)) return at;
    return std::nullopt;
  }
};

// The qpdf functions used, loaded with the library on first use.
struct Qpdf {
#define VASKEL_QPDF(fn) decltype(&::fn) fn = VASKEL_DYNLIB_FN(kSoname, fn)  // NOLINT(bugprone-macro-parentheses)
  // The pointer types come from the qpdf header, so this library name and the header must agree.
  static constexpr const char* kSoname = "libqpdf.so.29";
  VASKEL_QPDF(qpdf_init);
  VASKEL_QPDF(qpdf_cleanup);
  VASKEL_QPDF(qpdf_silence_errors);
  VASKEL_QPDF(qpdf_set_suppress_warnings);
  VASKEL_QPDF(qpdf_read);
  VASKEL_QPDF(qpdf_get_num_pages);
  VASKEL_QPDF(qpdf_get_page_n);
  VASKEL_QPDF(qpdf_get_root);
  VASKEL_QPDF(qpdf_make_indirect_object);
  VASKEL_QPDF(qpdf_oh_new_dictionary);
  VASKEL_QPDF(qpdf_oh_new_array);
  VASKEL_QPDF(qpdf_oh_new_name);
  VASKEL_QPDF(qpdf_oh_new_integer);
  VASKEL_QPDF(qpdf_oh_new_real_from_double);
  VASKEL_QPDF(qpdf_oh_new_null);
  VASKEL_QPDF(qpdf_oh_new_unicode_string);
  VASKEL_QPDF(qpdf_oh_replace_key);
  VASKEL_QPDF(qpdf_oh_append_item);
  VASKEL_QPDF(qpdf_init_write_memory);
  VASKEL_QPDF(qpdf_write);
  VASKEL_QPDF(qpdf_get_buffer_length);
  VASKEL_QPDF(qpdf_get_buffer);
#undef VASKEL_QPDF
};

const Qpdf& qpdf() {
  static const Qpdf q;
  return q;
}

// Owns the qpdf handle. Copying is barred, since two copies would clean up the same handle. With
// messages silenced, callers learn of errors from return codes.
struct Document {
  qpdf_data data = nullptr;
  Document() : data(qpdf().qpdf_init()) {
    qpdf().qpdf_silence_errors(data);
    qpdf().qpdf_set_suppress_warnings(data, QPDF_TRUE);
  }
  ~Document() { qpdf().qpdf_cleanup(&data); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
};

struct Node {
  std::vector<std::size_t> children;  // entry indexes
  bool open = false;
};

// Entries visible under a node, as an outline's /Count has them.
long long visible_below(const std::vector<Node>& nodes, std::size_t n) {
  long long count = 0;
  // A closed child counts as one, its own children not at all. A root with two items, the first
  // open over three closed ones, gives (1 + 3) + 1 = 5.
  for (auto c : nodes[n].children) count += 1 + (nodes[c].open ? visible_below(nodes, c) : 0);
  return count;
}

std::expected<std::string, std::string> with_outline(const std::filesystem::path& pdf,
                                                     const std::vector<OutlineEntry>& headings,
                                                     const std::vector<std::optional<Place>>& found) {
  const Qpdf& q = qpdf();
  Document doc;
  if (q.qpdf_read(doc.data, pdf.c_str(), nullptr) & QPDF_ERRORS) return std::unexpected("could not reopen the PDF");
  const int page_count = q.qpdf_get_num_pages(doc.data);
  if (page_count < 0) return std::unexpected("could not reopen the PDF");

  // Node 0 is the root; entry i is node i + 1.
  const auto parents = item_parents(headings, found);
  std::vector<Node> nodes(headings.size() + 1);
  nodes[0].open = true;
  for (std::size_t i = 0; i < headings.size(); ++i) {
    if (!found[i] || found[i]->page >= static_cast<std::size_t>(page_count)) continue;
    const std::size_t parent = parents[i] < 0 ? 0 : static_cast<std::size_t>(parents[i]) + 1;
    nodes[parent].children.push_back(i + 1);
    // Top-level items start open and deeper ones closed, so a reader first shows two levels.
    nodes[i + 1].open = parent == 0;
  }
  if (nodes[0].children.empty()) return std::string();

  std::vector<qpdf_oh> objects(nodes.size());
  objects[0] = q.qpdf_make_indirect_object(doc.data, q.qpdf_oh_new_dictionary(doc.data));
  q.qpdf_oh_replace_key(doc.data, objects[0], "/Type", q.qpdf_oh_new_name(doc.data, "/Outlines"));
  // The items are made before any is linked, since /First, /Next and /Parent point at each other.
  // They must be indirect objects, as only references can form such cycles.
  for (std::size_t n = 1; n < nodes.size(); ++n) {
    const auto& place = found[n - 1];
    if (!place) continue;
    const qpdf_oh item = q.qpdf_make_indirect_object(doc.data, q.qpdf_oh_new_dictionary(doc.data));
    q.qpdf_oh_replace_key(doc.data, item, "/Title",
                          q.qpdf_oh_new_unicode_string(doc.data, fileio::lossy_utf8(headings[n - 1].text).c_str()));
    const qpdf_oh dest = q.qpdf_oh_new_array(doc.data);
    // Page, /XYZ, left 0, top, and null for the zoom, which keeps the reader's current zoom.
    q.qpdf_oh_append_item(doc.data, dest, q.qpdf_get_page_n(doc.data, place->page));
    q.qpdf_oh_append_item(doc.data, dest, q.qpdf_oh_new_name(doc.data, "/XYZ"));
    q.qpdf_oh_append_item(doc.data, dest, q.qpdf_oh_new_integer(doc.data, 0));
    q.qpdf_oh_append_item(doc.data, dest, q.qpdf_oh_new_real_from_double(doc.data, place->top, 2));
    q.qpdf_oh_append_item(doc.data, dest, q.qpdf_oh_new_null(doc.data));
    q.qpdf_oh_replace_key(doc.data, item, "/Dest", dest);
    objects[n] = item;
  }
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const auto& kids = nodes[n].children;
    if (kids.empty()) continue;
    q.qpdf_oh_replace_key(doc.data, objects[n], "/First", objects[kids.front()]);
    q.qpdf_oh_replace_key(doc.data, objects[n], "/Last", objects[kids.back()]);
    const long long count = visible_below(nodes, n);
    // A closed item's count is negative: what opening it would show.
    q.qpdf_oh_replace_key(doc.data, objects[n], "/Count",
                          q.qpdf_oh_new_integer(doc.data, nodes[n].open ? count : -count));
    for (std::size_t k = 0; k < kids.size(); ++k) {
      q.qpdf_oh_replace_key(doc.data, objects[kids[k]], "/Parent", objects[n]);
      if (k > 0) q.qpdf_oh_replace_key(doc.data, objects[kids[k]], "/Prev", objects[kids[k - 1]]);
      if (k + 1 < kids.size()) q.qpdf_oh_replace_key(doc.data, objects[kids[k]], "/Next", objects[kids[k + 1]]);
    }
  }
  q.qpdf_oh_replace_key(doc.data, q.qpdf_get_root(doc.data), "/Outlines", objects[0]);

  if (q.qpdf_init_write_memory(doc.data) & QPDF_ERRORS) return std::unexpected("could not write the PDF outline");
  if (q.qpdf_write(doc.data) & QPDF_ERRORS) return std::unexpected("could not write the PDF outline");
  const unsigned char* bytes = q.qpdf_get_buffer(doc.data);
  if (!bytes) return std::unexpected("could not write the PDF outline");
  // The buffer belongs to `doc`, so it is copied before `doc` is destroyed on return.
  return std::string(reinterpret_cast<const char*>(bytes), q.qpdf_get_buffer_length(doc.data));
}

}  // namespace

std::vector<std::optional<Place>> find_headings(const std::vector<pdf_text::Page>& pages,
                                                const std::vector<OutlineEntry>& headings) {
  const Stream stream(pages);
  std::vector<std::optional<Place>> out(headings.size());
  // Each search starts after the last match, so headings must come in document order, and a title
  // used twice finds its second place. A heading not found leaves `from` where it was.
  std::size_t from = 0;
  for (std::size_t i = 0; i < headings.size(); ++i) {
    std::string needle = folded(headings[i].text);
    auto at = stream.find(needle, from);
    // A long heading gets a second try with its first 32 characters, taken before folding, so a
    // difference near its end does not lose it.
    if (!at && utf8::count(headings[i].text) > kPrefixChars) {
      needle = folded(first_chars(headings[i].text, kPrefixChars));
      at = stream.find(needle, from);
    }
    if (!at) continue;
    const auto* start = stream.word_at(*at);
    const auto& page = pages[start->page];
    // `y_min` counts down from the page's top, PDF coordinates up from the bottom: height 842 and
    // `y_min` 100 give 842 - 100 + 12 = 754.
    out[i] = Place{start->page, page.height - page.words[start->word].y_min + kAboveText};
    from = *at + needle.size();
  }
  return out;
}

std::vector<std::int64_t> item_parents(const std::vector<OutlineEntry>& headings,
                                       const std::vector<std::optional<Place>>& found) {
  const auto n = static_cast<std::int64_t>(headings.size());
  std::vector<std::int64_t> out(headings.size(), -1);
  for (std::int64_t i = 0; i < n; ++i) {
    // Climbs to the nearest found ancestor: with 0 found, 1 under 0 not found, and 2 under 1,
    // heading 2 gets 0. Without one it stays -1, the top level.
    std::int64_t p = headings[static_cast<std::size_t>(i)].parent;
    while (p >= 0) {
      // A parent must come before its child, so the item tree cannot hold a cycle.
      if (p < i && found[static_cast<std::size_t>(p)]) {
        out[static_cast<std::size_t>(i)] = p;
        break;
      }
      const std::int64_t up = p < n ? headings[static_cast<std::size_t>(p)].parent : -1;
      // Each step up must lower the index, so a chain that loops ends here.
      if (up >= p) break;
      p = up;
    }
  }
  return out;
}

std::expected<void, std::string> add_outline(const std::filesystem::path& pdf,
                                             const std::vector<OutlineEntry>& headings) {
  if (headings.empty()) return {};
  const std::string& name = pdf.native();
  if (name.empty() || name.find('\0') != std::string::npos) return std::unexpected("bad PDF path");
  auto pages = pdf_text::read_words(pdf);
  if (!pages) return std::unexpected("could not reopen the PDF");
  const auto found = find_headings(*pages, headings);
  if (std::ranges::none_of(found, [](const auto& f) { return f.has_value(); })) return {};
  auto bytes = with_outline(pdf, headings, found);
  if (!bytes) return std::unexpected(bytes.error());
  // Empty means that no item could be placed, not an empty PDF; writing it would wipe the file.
  if (bytes->empty()) return {};
  if (!fileio::replace_file(pdf, *bytes)) return std::unexpected("could not write the PDF outline");
  return {};
}

}  // namespace vaskel::pdf_outline
