/*
 * Checks the search query language from parsing to matching. A query string goes through parse,
 * which splits it into free text and a set of filters. The later tests then ask those filters
 * whether a modification time, a note body or its task lines pass. A filter word that parse
 * accepts leaves the text, while one it rejects stays there as an ordinary search word. The
 * helpers span and word_count are also tested alone, because the updated and words filters depend
 * on the same rules.
 */
#include "search/search_query.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vaskel::search_query {
namespace {

using namespace std::chrono;
using K = UpdatedFilter::Kind;
// Plays two parts below: the upper bound of a words filter with no limit, and the value at which a
// span saturates.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(SearchQueryParse, WordsThenPhrases) {
  EXPECT_EQ(parse("plan \"next step\"").text, "plan \"next step\"");
  // Phrases move behind the plain words whatever their place in the query, so the resulting text
  // has one fixed order. An empty phrase is kept as "".
  EXPECT_EQ(parse("\"next step\" plan").text, "plan \"next step\"");
  EXPECT_EQ(parse("\"\" x").text, "x \"\"");
  const auto p = parse("say \"hello world\" now $task:done");
  EXPECT_EQ(p.text, "say now \"hello world\"");
  EXPECT_EQ(p.filters.task, TaskFilter::Done);
  // An unclosed quote makes the rest a phrase, untrimmed and unfiltered.
  EXPECT_EQ(parse("a \" b $task").text, "a \" b $task\"");
  EXPECT_FALSE(parse("a \" b $task").filters.task);
  // Words keep their case; runs of white space collapse.
  EXPECT_EQ(parse("  Big\u3000  Word ").text, "Big Word");
}

TEST(SearchQueryParse, TaskFilter) {
  EXPECT_EQ(parse("$task").filters.task, TaskFilter::Open);
  EXPECT_EQ(parse("$task:").filters.task, TaskFilter::Open);
  EXPECT_EQ(parse("$tasks:open").filters.task, TaskFilter::Open);
  EXPECT_EQ(parse("$TASK:Done").filters.task, TaskFilter::Done);
  // A value that is not recognised sets no filter, and the whole word survives as search text.
  const auto later = parse("$task:later");
  EXPECT_FALSE(later.filters.task);
  EXPECT_EQ(later.text, "$task:later");
  // The last valid word decides.
  EXPECT_EQ(parse("$task:done $task:nope $task").filters.task, TaskFilter::Open);
}

// Bounds are stored as an inclusive pair, so the strict forms shift by one: "<5" becomes {0, 4}
// and ">5" becomes {6, kMax}. "<0" has no inclusive form and is rejected. A bare number is a
// minimum, not an exact count. A reversed range such as 9..3 is kept as written rather than
// swapped. One leading "+" is allowed per number, and 18446744073709551616 is one more than 64
// bits can hold.
TEST(SearchQueryParse, WordsFilter) {
  using P = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    const char* q;
    P want;
  };
  const Case cases[] = {
      {"$words:<1", P{{0, 0}}},         {"$words:<5", P{{0, 4}}},     {"$words:>5", P{{6, kMax}}},
      {"$words:5", P{{5, kMax}}},       {"$words:+5", P{{5, kMax}}},  {"$words:3..9", P{{3, 9}}},
      {"$words:9..3", P{{9, 3}}},       {"$words:+1..+2", P{{1, 2}}}, {"$words:<0", std::nullopt},
      {"$words:", std::nullopt},        {"$words:..3", std::nullopt}, {"$words:1..", std::nullopt},
      {"$words:1..2..3", std::nullopt}, {"$words:++5", std::nullopt}, {"$words:18446744073709551616", std::nullopt},
      {"$words:x", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto p = parse(c.q);
    EXPECT_EQ(p.filters.words, c.want) << c.q;
    // Text and filter must agree: an accepted word leaves nothing behind, and a rejected one comes
    // back unchanged.
    EXPECT_EQ(p.text, c.want ? "" : c.q) << c.q;
  }
  // "More than the largest count" lets nothing pass instead of wrapping.
  const auto huge = parse("$words:>18446744073709551615").filters;
  ASSERT_TRUE(huge.words);
  EXPECT_FALSE(huge.accepts_words(""));
  EXPECT_FALSE(huge.accepts_words("a b c"));
}

// Spans are held in seconds: 3d is 3 x 86,400 = 259,200, 2w is 14 days or 1,209,600, and 1m counts
// as 30 days or 2,592,000. A span without a sign means the same as "<", and ">" selects the older
// notes. Unlike the words filter, a "+" is refused here, and "today" takes no sign.
TEST(SearchQueryParse, UpdatedFilter) {
  struct Case {
    const char* q;
    std::optional<UpdatedFilter> want;
  };
  const Case cases[] = {
      {"$updated:today", UpdatedFilter{K::Today, Seconds{0}}},
      {"$updated:3d", UpdatedFilter{K::Within, Seconds{259'200}}},
      {"$updated:<2w", UpdatedFilter{K::Within, Seconds{1'209'600}}},
      {"$updated:>1m", UpdatedFilter{K::OlderThan, Seconds{2'592'000}}},
      {"$updated:3D", UpdatedFilter{K::Within, Seconds{259'200}}},
      {"$updated:3", std::nullopt},
      {"$updated:3dd", std::nullopt},
      {"$updated:+3d", std::nullopt},
      {"$updated:", std::nullopt},
      {"$updated:d", std::nullopt},
      {"$updated:>today", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto p = parse(c.q);
    EXPECT_EQ(p.filters.updated, c.want) << c.q;
    EXPECT_EQ(p.text, c.want ? "" : c.q) << c.q;
  }
}

TEST(SearchQuerySpan, DigitsAndOneUnit) {
  EXPECT_EQ(span("0d"), Seconds{0});
  EXPECT_EQ(span("2w"), Seconds{1'209'600});
  EXPECT_EQ(span("1m"), Seconds{2'592'000});
  EXPECT_EQ(span(""), std::nullopt);
  EXPECT_EQ(span("12"), std::nullopt);
  EXPECT_EQ(span("d"), std::nullopt);
  EXPECT_EQ(span("1y"), std::nullopt);
  EXPECT_EQ(span("1D"), std::nullopt);  // parse lower-cases first; span itself does not
  // Twenty nines do not fit in 64 bits, so the count itself fails to parse. That differs from the
  // next case, where the count fits and only the multiplication overflows.
  EXPECT_EQ(span("99999999999999999999d"), std::nullopt);
  // A count that fits but whose seconds do not saturates.
  EXPECT_EQ(span("18446744073709551615m"), Seconds{kMax});
}

// A run of letters or digits is one word, but each CJK character counts alone and also ends the
// run before it. "abc中def 12" gives abc, 中, def and 12, so 4. An apostrophe splits a word, which
// makes "don't stop" 3, and Hangul syllables count one by one. Signs such as "--" add nothing, yet
// "½" does count.
TEST(SearchQueryWords, CountsRunsAndCjkCharacters) {
  EXPECT_EQ(word_count("abc中def 12"), 4u);
  EXPECT_EQ(word_count(""), 0u);
  EXPECT_EQ(word_count("  -- !! "), 0u);
  EXPECT_EQ(word_count("don't stop"), 3u);
  EXPECT_EQ(word_count("日本語テキスト"), 7u);
  EXPECT_EQ(word_count("한국어 text"), 4u);
  EXPECT_EQ(word_count("café über ½"), 3u);
}

// The two kinds split at the exact span: an age of 259,200 seconds is still within 3d and not yet
// older than 3d. One nanosecond more already fails the first filter, so ages must not be rounded
// down to whole seconds.
TEST(SearchQueryFilters, MtimeWindows) {
  const auto now = system_clock::now();
  QueryFilters none;
  EXPECT_TRUE(none.accepts_mtime(now, now - hours(24 * 400)));

  const auto within = parse("$updated:3d").filters;
  EXPECT_TRUE(within.accepts_mtime(now, now - seconds(259'200)));
  EXPECT_FALSE(within.accepts_mtime(now, now - seconds(259'200) - nanoseconds(1)));
  EXPECT_TRUE(within.accepts_mtime(now, now + hours(5)));  // the future has age 0

  const auto older = parse("$updated:>3d").filters;
  EXPECT_FALSE(older.accepts_mtime(now, now - seconds(259'200)));
  EXPECT_TRUE(older.accepts_mtime(now, now - seconds(259'201)));
  EXPECT_FALSE(older.accepts_mtime(now, now + hours(5)));

  // With a span of zero, an age of exactly 0 passes and one millisecond is too much.
  const auto zero = parse("$updated:0d").filters;
  EXPECT_TRUE(zero.accepts_mtime(now, now));
  EXPECT_FALSE(zero.accepts_mtime(now, now - milliseconds(1)));

  // A span longer than the clock can express passes everything it should.
  const auto forever = parse("$updated:18446744073709551615m").filters;
  EXPECT_TRUE(forever.accepts_mtime(now, system_clock::time_point{}));
  const auto never = parse("$updated:>18446744073709551615m").filters;
  EXPECT_FALSE(never.accepts_mtime(now, system_clock::time_point{}));
}

TEST(SearchQueryFilters, TodayIsTheLocalCalendarDate) {
  const auto today = parse("$updated:today").filters;
  const auto now = system_clock::now();
  // Both arguments are the same instant, so a midnight passing during the test cannot change the
  // result. The 49 hours below exceed two full days, which no clock change can squeeze into one
  // date.
  EXPECT_TRUE(today.accepts_mtime(now, now));
  EXPECT_FALSE(today.accepts_mtime(now, now - hours(49)));
}

TEST(SearchQueryFilters, WordsBounds) {
  EXPECT_TRUE(parse("$words:<1").filters.accepts_words("  ... "));
  EXPECT_FALSE(parse("$words:<1").filters.accepts_words("one"));
  EXPECT_TRUE(parse("$words:2..3").filters.accepts_words("a b c"));
  EXPECT_FALSE(parse("$words:2..3").filters.accepts_words("a b c d"));
  // The reversed pair asks for at least 9 and at most 3 words, so no count can satisfy it.
  EXPECT_FALSE(parse("$words:9..3").filters.accepts_words("a b c d e"));
  EXPECT_TRUE(QueryFilters{}.accepts_words("anything"));
}

TEST(SearchQueryFilters, TaskLinesByStatus) {
  const std::string text =
      "- [ ] todo\n- [/] doing\n- [x] done\n- [X] done too\n- [-] canceled\n```\n- [ ] fenced\n```\n";
  // No value means that no task filter was given, while an empty list means that the filter found
  // nothing. Callers need to tell the two apart.
  EXPECT_EQ(QueryFilters{}.task_lines("n.md", text), std::nullopt);
  EXPECT_EQ(parse("$task").filters.task_lines("n.md", text), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(parse("$task:done").filters.task_lines("n.md", text), (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(parse("$task").filters.task_lines("n.md", "no tasks"), std::vector<std::size_t>{});
}

}  // namespace
}  // namespace vaskel::search_query
