/*
 * Pins down the task grammar, from single words up to whole notes. The grammar tests hand one line
 * or word at a time to task_line, list_body, the word readers and tokens; the parse tests then run
 * parse_issues over small notes and check how tasks nest, gather notes and count lines. The last
 * tests cover the JSON form, the cleaning of agent names and the text of new issues. Many tests
 * are tables whose loop attaches the input or row name to a failure, and an expected nullopt means
 * that the input is not a word of that kind.
 */
#include "text/issues.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vaskel::issues {
namespace {

using S = IssueStatus;

// One line and what task_line should make of it. The fields after `task` are compared for accepted
// lines alone, so a rejected row can leave them at their defaults.
struct TaskCase {
  std::string line;
  bool task;
  std::string text = {};
  std::size_t indent = 0;
  S status = S::Todo;
};

TEST(IssuesGrammar, TaskLineTable) {
  // Indent is counted in bytes, not columns: a tab is 1 and the ideographic space is 3, its length
  // in UTF-8. Exactly one space must stand on each side of the box, and the text must not be blank
  // once trimmed.
  const std::vector<TaskCase> cases = {
      {"- [ ] Buy milk", true, "Buy milk", 0, S::Todo},
      {"* [x] Done thing", true, "Done thing", 0, S::Done},
      {"+ [X] Done thing", true, "Done thing", 0, S::Done},
      {"- [/] Half way", true, "Half way", 0, S::Doing},
      {"- [-] Dropped", true, "Dropped", 0, S::Canceled},
      {"\t- [ ] tabbed", true, "tabbed", 1, S::Todo},
      {"    - [ ] four", true, "four", 4, S::Todo},
      {"\u3000- [ ] ideographic indent", true, "ideographic indent", 3, S::Todo},
      {"- [ ] Ship it\r", true, "Ship it", 0, S::Todo},
      {"- [ ] Ship it\r\r", true, "Ship it", 0, S::Todo},
      {"- [ ]   padded\t \u00A0", true, "padded", 0, S::Todo},
      {"- [ ] Über 日本 ✓", true, "Über 日本 ✓", 0, S::Todo},
      {"-[ ] x", false},
      {"- [ ]x", false},
      {"- [ ]", false},
      {"- [ ]   ", false},
      {"- [ ] \r", false},
      {"- [ ]\tx", false},
      {"-  [ ] two spaces after the bullet", false},
      {"-\t[ ] tab after the bullet", false},
      {"1. [ ] ordered", false},
      {"- [y] x", false},
      {"- [] x", false},
      {"- ( ) x", false},
      {"[ ] no bullet", false},
      {"", false},
      {"-", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto t = task_line(c.line);
    // Must be an ASSERT: if a line expected to be a task were rejected, the checks below would
    // read an empty optional.
    ASSERT_EQ(t.has_value(), c.task);
    if (!t) continue;
    EXPECT_EQ(t->text, c.text);
    EXPECT_EQ(t->indent, c.indent);
    // The box follows the indent, a one-byte bullet and one space, so a task indented by four
    // spaces has its box at byte 6.
    EXPECT_EQ(t->box_offset, c.indent + 2);
    EXPECT_EQ(t->status, c.status);
    EXPECT_EQ(c.line.substr(t->box_offset, 3).front(), '[');
  }
}

// Unlike a task's text, the body keeps its carriage return. In "  * note\r" the bullet is at byte
// 2 and the body starts at byte 4.
TEST(IssuesGrammar, ListBody) {
  auto item = list_body("  * note\r");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->indent, 2u);
  EXPECT_EQ(item->body_start, 4u);
  EXPECT_EQ(item->body, "note\r");
  // A bullet with nothing after its space is still a list item, with an empty body; a bare "+"
  // without the space is none.
  auto empty = list_body("+ ");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->body, "");
  for (const char* no : {"+", "-x", "1. x", "  ", "x - y", "—  dash"}) EXPECT_FALSE(list_body(no)) << no;
}

TEST(IssuesGrammar, PriorityWords) {
  // The whole word must match, in either ASCII case, and "!med" is the one short form accepted
  // here. Full-width letters do not count as their ASCII twins.
  const std::vector<std::pair<std::string, std::optional<Priority>>> cases = {
      {"!urgent", Priority::Urgent}, {"!URGENT", Priority::Urgent}, {"!high", Priority::High},
      {"!HiGh", Priority::High},     {"!medium", Priority::Medium}, {"!med", Priority::Medium},
      {"!MED", Priority::Medium},    {"!low", Priority::Low},       {"!hi", std::nullopt},
      {"high", std::nullopt},        {"!", std::nullopt},           {"!high!", std::nullopt},
      {"!lowest", std::nullopt},     {"!ＨＩＧＨ", std::nullopt},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(priority_token(word), want) << word;
}

TEST(IssuesGrammar, StampWords) {
  using K = StampKind;
  // A stamp is a mark followed by a date and, optionally, T and a time to the minute. The shape is
  // what counts: ASCII digits in fixed places and a capital T, with nothing after it.
  const std::vector<std::pair<std::string, std::optional<Stamp>>> cases = {
      {"◷2025-03-04", Stamp{K::Created, "2025-03-04"}},
      {"◷2025-03-04T09:15", Stamp{K::Created, "2025-03-04T09:15"}},
      {"✓2025-01-05", Stamp{K::Done, "2025-01-05"}},
      {"✗2025-01-06T23:59", Stamp{K::Canceled, "2025-01-06T23:59"}},
      {"◷2025-13-45", Stamp{K::Created, "2025-13-45"}},  // no calendar check
      {"◷2025-03-04T9:15", std::nullopt},
      {"◷２０２５-03-04", std::nullopt},
      {"◷2025/03/04", std::nullopt},
      {"◷2025-03-04T09:15Z", std::nullopt},
      {"◷2025-03-04t09:15", std::nullopt},
      {"◷2025-3-04", std::nullopt},
      {"◷", std::nullopt},
      {"◷ 2025-03-04", std::nullopt},
      {"2025-03-04", std::nullopt},
      {"✓by:ada", std::nullopt},
      {"✔2025-03-04", std::nullopt},  // a different check mark
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(stamp_token(word), want) << word;
}

TEST(IssuesGrammar, AgentAndDoneByWords) {
  // A name starts with a letter of any script and goes on with letters, digits, hyphens,
  // underscores or slashes; its case is kept. One stray character or an invalid UTF-8 byte rejects
  // the whole word instead of shortening the name.
  const std::vector<std::pair<std::string, std::optional<std::string>>> agents = {
      {"+ada", "ada"},          {"+Ada-2/x_y", "Ada-2/x_y"}, {"+über", "über"},       {"+日本", "日本"},
      {"+a١٢", "a١٢"},  // Arabic-Indic digits are numeric
      {"+4chan", std::nullopt}, {"+-x", std::nullopt},       {"+ada!", std::nullopt}, {"+ada.b", std::nullopt},
      {"+", std::nullopt},      {"ada", std::nullopt},       {"+\xff", std::nullopt},
  };
  for (const auto& [word, want] : agents) EXPECT_EQ(agent_token(word), want) << word;

  // The name after the prefix is held to the same start rule as an agent's, so "9x" fails as
  // "4chan" does. The prefix itself is case-sensitive.
  const std::vector<std::pair<std::string, std::optional<std::string>>> done_by = {
      {"✓by:ada", "ada"},        {"✓by:Ada_Lovelace", "Ada_Lovelace"},
      {"✓by:", std::nullopt},    {"✓By:ada", std::nullopt},
      {"✓by:9x", std::nullopt},  {"by:ada", std::nullopt},
      {"✓by:a b", std::nullopt},
  };
  for (const auto& [word, want] : done_by) EXPECT_EQ(done_by_token(word), want) << word;
}

TEST(IssuesGrammar, TokensOfEveryKindAndDuplicates) {
  // Each field that holds one value is given two candidates or more where the order matters; the
  // first one wins, yet the losers leave the title as well. Tags are the exception: they pile up
  // in order, duplicates included.
  auto t = tokens(
      "Fix login !HIGH !low #Bug, #bug @2025-01-31 @2025-02-01 +ada +bob ◷2025-01-02T10:00 "
      "✓2025-01-05 ✗2025-01-06 ✓by:ada");
  EXPECT_EQ(t.title, "Fix login");
  EXPECT_EQ(t.priority, Priority::High);
  EXPECT_EQ(t.tags, (std::vector<std::string>{"bug", "bug"}));
  EXPECT_EQ(t.due, "2025-01-31");
  EXPECT_EQ(t.agent, "ada");
  EXPECT_EQ(t.done_by, "ada");
  EXPECT_EQ(t.created, "2025-01-02T10:00");
  // The check mark comes before the cross in the line, so its date is the one kept.
  EXPECT_EQ(t.closed, "2025-01-05");

  // Done and canceled share one field: the first closing stamp wins.
  EXPECT_EQ(tokens("x ✗2025-01-06 ✓2025-01-05").closed, "2025-01-06");
  EXPECT_EQ(tokens("x ◷2025-01-01 ◷2025-01-02").created, "2025-01-01");
  EXPECT_EQ(tokens("x ✓by:ada ✓by:bob").done_by, "ada");
}

TEST(IssuesGrammar, TokensTitleKeepsNonTokens) {
  // A word that merely resembles a token stays in the title untouched, such as a due date with a
  // time, which a due token does not allow. Runs of white space between words shrink to one space,
  // and a line made of tokens alone has an empty title.
  const std::vector<std::pair<std::string, std::string>> titles = {
      {"Call @soon about #a.b and +4chan", "Call @soon about #a.b and +4chan"},
      {"due @2025-01-31T10:00 stays", "due @2025-01-31T10:00 stays"},
      {"due @２０２５-01-31 stays", "due @２０２５-01-31 stays"},
      {"odd ◷2025-03-04T9:15", "odd ◷2025-03-04T9:15"},
      {"a\t\tb   c", "a b c"},
      {"  a\u00A0b\u2003c  ", "a b c"},  // Unicode white space splits
      {"a\u200Bb", "a\u200Bb"},          // a zero-width space does not
      {"!high #x +ada", ""},
      {"# #-- #.", "# #-- #."},
      {"", ""},
  };
  for (const auto& [text, title] : titles) EXPECT_EQ(tokens(text).title, title) << text;
}

TEST(IssuesGrammar, TagRule) {
  // Trailing punctuation is dropped before the tag is judged, so "#Bug," gives "bug" and "#a-"
  // gives "a", but a leading hyphen stays, as in "#-a". A dot inside, as in "#a.b", means no tag
  // at all, and so does a word with nothing left after the trimming.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"#Bug,", {"bug"}},
      {"#a/b-c", {"a/b-c"}},
      {"#a-", {"a"}},
      {"#x_1).", {"x_1"}},
      {"#Ünï", {"ünï"}},
      {"#ΣΑΣ", {"σας"}},  // full lower-casing, final sigma included
      {"#日本語", {"日本語"}},
      {"#a.b", {}},
      {"#", {}},
      {"#--", {}},
      {"#-a", {"-a"}},
      {"##x", {}},
      {"#a b #c", {"a", "c"}},
  };
  for (const auto& [text, tags] : cases) EXPECT_EQ(tokens(text).tags, tags) << text;
}

std::vector<std::string> titles_of(const std::vector<Issue>& v) {
  std::vector<std::string> out;
  for (const auto& i : v) out.push_back(i.title);
  return out;
}

TEST(IssuesParse, NestingNotesAndDepth) {
  const std::string text =
      "- [ ] Parent\n"
      "  - a note\n"
      "\n"
      "  - another note\n"
      "  - [ ] Child\n"
      "    - child note\n"
      "- [ ] Sibling\n";
  auto v = parse_issues("p/Tasks.md", text);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].title, "Parent");
  EXPECT_EQ(v[0].line, 0u);
  EXPECT_EQ(v[0].depth, 0u);
  EXPECT_EQ(v[0].notes, (std::vector<std::string>{"a note", "another note"}));
  EXPECT_EQ(v[1].title, "Child");
  EXPECT_EQ(v[1].line, 4u);
  EXPECT_EQ(v[1].depth, 1u);
  EXPECT_EQ(v[1].notes, (std::vector<std::string>{"child note"}));
  EXPECT_EQ(v[2].title, "Sibling");
  EXPECT_EQ(v[2].line, 6u);
  EXPECT_EQ(v[2].depth, 0u);
  EXPECT_TRUE(v[2].notes.empty());
  for (const auto& i : v) EXPECT_EQ(i.rel, "p/Tasks.md");
}

TEST(IssuesParse, IndentsCompareAsBytes) {
  // A tab counts one byte: not under the two-space task, but under the top one.
  auto v = parse_issues("n.md", "- [ ] Top\n  - [ ] Two\n\t- [ ] Tab\n");
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[1].depth, 1u);
  EXPECT_EQ(v[2].depth, 1u);
  // The tab's indent of 1 is less than 4, so Tab takes the place of Four under Top. The note at
  // indent 2 then belongs to Tab and not to Four.
  auto w = parse_issues("n.md", "- [ ] Top\n    - [ ] Four\n\t- [ ] Tab\n\t - note\n");
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[1].depth, 1u);
  EXPECT_EQ(w[2].depth, 1u);
  EXPECT_EQ(w[2].notes, (std::vector<std::string>{"note"}));
  EXPECT_TRUE(w[1].notes.empty());
}

TEST(IssuesParse, WhatEndsANesting) {
  // The last note in each text is the probe: it is listed in notes_of_first if the nesting
  // survived the line before it and is absent if that line ended it.
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> notes_of_first;
  };
  // Two rows are about lines that are not headings yet end differently. The seven hashes stand
  // unindented and so end the nesting as a plain paragraph would, while "  #tag" is indented and
  // counts as a continuation.
  const std::vector<Case> cases = {
      {"heading", "- [ ] T\n## Later\n  - note\n", {}},
      {"unindented paragraph", "- [ ] T\nplain words\n  - note\n", {}},
      {"indented continuation keeps it", "- [ ] T\n  more words\n  - note\n", {"note"}},
      {"seven hashes are no heading", "- [ ] T\n####### x\n  - note\n", {}},
      {"hash without space is no heading", "- [ ] T\n  #tag\n  - note\n", {"note"}},
      {"bullet at the task's indent", "- [ ] T\n- plain\n  - note\n", {}},
      {"empty box is a plain note", "- [ ] T\n  - [ ]\n", {"[ ]"}},
      {"blank bullet adds nothing", "- [ ] T\n  - \n  -   \r\n", {}},
      {"carriage returns trimmed", "- [ ] T\r\n  - note \r\n", {"note"}},
      {"fenced lines change nothing", "- [ ] T\n```\n- [ ] fenced\nplain\n```\n  - note\n", {"note"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = parse_issues("n.md", c.text);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0].title, "T");
    EXPECT_EQ(v[0].notes, c.notes_of_first);
  }
}

TEST(IssuesParse, FencesAndLineNumbers) {
  const std::string text =
      "intro\n"             // 0
      "```js\n"             // 1
      "- [ ] in code\n"     // 2
      "~~~\n"               // 3: either kind closes
      "- [x] after code\n"  // 4
      "  ~~~\n"             // 5: indented fence opens
      "- [ ] hidden\n"      // 6
      "```\n"               // 7
      "\n"                  // 8
      "- [-] last\r\n"      // 9
      "";
  auto v = parse_issues("n.md", text);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].line, 4u);
  EXPECT_EQ(v[0].status, S::Done);
  EXPECT_EQ(v[1].line, 9u);
  EXPECT_EQ(v[1].text, "last");
  EXPECT_EQ(v[1].status, S::Canceled);
}

TEST(IssuesParse, EmptyAndTaskless) {
  EXPECT_TRUE(parse_issues("n.md", "").empty());
  EXPECT_TRUE(parse_issues("n.md", "\n\n").empty());
  EXPECT_TRUE(parse_issues("n.md", "# Title\n- plain\n1. [ ] ordered\n").empty());
  // The last line counts as a task even when no newline ends it.
  auto v = parse_issues("n.md", "- [ ] no final newline");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(titles_of(v), (std::vector<std::string>{"no final newline"}));
}

TEST(IssuesParse, FieldsFromTokens) {
  auto v = parse_issues("w/Backlog.md", "- [/] Write the launch post #writing !high @2026-12-01 +ada");
  ASSERT_EQ(v.size(), 1u);
  const auto& i = v[0];
  // `text` keeps the tokens as written, while `title` is the same text without them.
  EXPECT_EQ(i.text, "Write the launch post #writing !high @2026-12-01 +ada");
  EXPECT_EQ(i.title, "Write the launch post");
  EXPECT_EQ(i.status, S::Doing);
  EXPECT_EQ(i.priority, Priority::High);
  EXPECT_EQ(i.due, "2026-12-01");
  EXPECT_EQ(i.tags, (std::vector<std::string>{"writing"}));
  EXPECT_EQ(i.agent, "ada");
}

TEST(IssuesJson, IssueKeysInOrder) {
  auto v = parse_issues("a.md", "- [x] Ship ✓by:bob ◷2025-01-02 ✓2025-01-03 #t\n  - why\n");
  ASSERT_EQ(v.size(), 1u);
  // Comparing the dumped string also fixes the order of the keys, which comparing JSON objects by
  // key would not show. Absent values are written as null instead of being left out.
  EXPECT_EQ(to_json(v[0]).dump(),
            R"({"rel":"a.md","line":0,"text":"Ship ✓by:bob ◷2025-01-02 ✓2025-01-03 #t","title":"Ship",)"
            R"("status":"done","priority":null,"due":null,"tags":["t"],"agent":null,"doneBy":"bob",)"
            R"("created":"2025-01-02","closed":"2025-01-03","notes":["why"],"depth":0})");
  // A whole vector converts through the same per-issue conversion, giving an array.
  nlohmann::ordered_json arr = v;
  EXPECT_TRUE(arr.is_array());
  EXPECT_EQ(arr[0]["doneBy"], "bob");
}

TEST(IssuesJson, StatusAndPriorityWords) {
  for (auto s : {S::Todo, S::Doing, S::Done, S::Canceled}) {
    nlohmann::json j = s;
    EXPECT_EQ(status_from_json(j), s);
  }
  EXPECT_EQ(nlohmann::json(S::Canceled).dump(), R"("canceled")");
  EXPECT_EQ(status_box(S::Done), "[x]");
  for (auto p : {Priority::Urgent, Priority::High, Priority::Medium, Priority::Low}) {
    nlohmann::json j = p;
    EXPECT_EQ(priority_from_json(j), p);
    // The word written for a priority must be readable as a token again, or a task saved with it
    // would lose its priority on the next parse.
    EXPECT_EQ(priority_token(priority_text(p)), p);
  }
  // JSON takes the four full words alone: "med" is a short form for task lines and is refused here
  // with an error that lists the valid ones. The message is compared letter by letter, so
  // rewording it breaks this test.
  auto med = priority_from_json("med");
  ASSERT_FALSE(med);
  EXPECT_EQ(med.error().message(), "json: unknown variant `med`, expected one of `urgent`, `high`, `medium`, `low`");
  EXPECT_FALSE(status_from_json("Done"));
  EXPECT_FALSE(status_from_json(3));
  EXPECT_FALSE(status_from_json(nullptr));
  EXPECT_EQ(status_from_word("doing"), S::Doing);
  EXPECT_EQ(priority_from_word("med"), std::nullopt);
}

TEST(IssuesClaimName, Cleaning) {
  // Outer white space is trimmed, then each inner white space character becomes its own hyphen, so
  // two spaces give two. Characters a name cannot hold are dropped, as the dot in "GPT 4.1" is,
  // and a name may come out empty. The "bad\xff" literal is split because the hex escape would
  // otherwise swallow the `b` of "byte".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Claude Code ", "Claude-Code"},
      {"GPT 4.1", "GPT-41"},
      {"ü/x_y", "ü/x_y"},
      {"a  b", "a--b"},
      {"a\tb\u00A0c", "a-b-c"},
      {"cursor (beta)", "cursor-beta"},
      {"日本 エージェント", "日本-エージェント"},
      {"bad\xff"
       "byte",
       "badbyte"},
      {"a\nb", "a-b"},
      {"   ", ""},
      {"!!!", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(claim_name(in), out) << in;
}

TEST(IssuesNewText, StampsByStatus) {
  const std::string at = "2025-03-04T09:15";
  // A closed status adds a second stamp with the same time as the first; an open one gets just the
  // creation stamp. The text is trimmed before the stamps are added.
  EXPECT_EQ(new_issue_text("  Write it ", S::Canceled, at), "Write it ◷2025-03-04T09:15 ✗2025-03-04T09:15");
  EXPECT_EQ(new_issue_text("Write it", S::Done, at), "Write it ◷2025-03-04T09:15 ✓2025-03-04T09:15");
  EXPECT_EQ(new_issue_text("Write it", S::Todo, at), "Write it ◷2025-03-04T09:15");
  EXPECT_EQ(new_issue_text("Write it", S::Doing, at), "Write it ◷2025-03-04T09:15");

  // The clock's stamp is one the grammar reads back, shared by both stamps.
  auto t = tokens(new_issue_text("x", S::Done));
  ASSERT_TRUE(t.created);
  // Sixteen characters are a date of 10, the T and a time of 5, so seconds or a zone would fail
  // here.
  EXPECT_EQ(t.created->size(), 16u);
  EXPECT_EQ(t.closed, t.created);
  EXPECT_TRUE(stamp_token("◷" + now_stamp()));
}

}  // namespace
}  // namespace vaskel::issues
