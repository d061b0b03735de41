#include "projects/agent_activity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/util.hpp"
#include "support/tempdir.hpp"
#include "vault/history.hpp"

namespace vaskel::agent_activity {
namespace {

namespace fs = std::filesystem;
using agent_log::TaskChange;
using testing::TempVault;

constexpr const char* kLog = ".vaskel/agent-log.jsonl";

std::string write_line(std::int64_t at, std::string_view agent, std::string_view rel,
                       std::optional<std::int64_t> before) {
  return agent_log::to_line(Event{Event::Write{at, std::string(agent), std::string(rel), before}}) + "\n";
}

std::string claim_line(std::int64_t at, std::string_view agent, std::string_view rel, std::string_view title) {
  return agent_log::to_line(Event{Event::Claim{at, std::string(agent), std::string(rel), std::string(title)}}) + "\n";
}

// A log as several writers and a few faults leave it: junk, an empty line, a
// record with its keys reordered plus an extra key, a "\r\n" line end, an
// invalid record, and a last line without its "\n".
const std::string kFixture = R"({"kind":"claim","at":1000,"agent":"ada","rel":"p/Tasks.md","title":"Fix login"})"
                             "\n"
                             "not json\n"
                             R"({"kind":"write","at":1500,"agent":"ada","rel":"a.md","before":null})"
                             "\n"
                             "\n"
                             R"({"kind":"write","at":1600,"agent":"bob","rel":"b.md","before":90})"
                             "\n"
                             R"({"at":1700,"agent":"ada","rel":"a.md","before":100,"kind":"write","extra":{"a":1}})"
                             "\n"
                             R"({"kind":"call","at":1800,"agent":"ada","tool":"read_note","rel":"a.md","ok":true})"
                             "\n"
                             R"({"kind":"status","at":1900,"agent":"ada","text":"done"})"
                             "\r\n"
                             R"({"kind":"write","at":12.5,"agent":"ada","rel":"a.md","before":null})"
                             "\n"
                             R"({"kind":"write","at":1400,"agent":"cy","rel":"b.md","before":null})";

std::vector<std::int64_t> ats(const std::vector<Event>& events) {
  std::vector<std::int64_t> out;
  for (const auto& e : events) out.push_back(e.at());
  return out;
}

TEST(AgentActivityFixture, ReadEventsSkipsWhatIsNoRecord) {
  TempVault v;
  v.write(kLog, kFixture);
  auto events = agent_log::read_events(v.root());
  EXPECT_EQ(ats(events), (std::vector<std::int64_t>{1000, 1500, 1600, 1700, 1800, 1900, 1400}));
  EXPECT_EQ(events[3], (Event{Event::Write{1700, "ada", "a.md", 100}}));
  EXPECT_EQ(events[5], (Event{Event::Status{1900, "ada", "done"}}));
}

TEST(AgentActivityFixture, RecentIsNewestLineFirst) {
  TempVault v;
  v.write(kLog, kFixture);
  EXPECT_EQ(ats(recent(v.root(), 3)), (std::vector<std::int64_t>{1400, 1900, 1800}));
  EXPECT_EQ(ats(recent(v.root(), 100)), (std::vector<std::int64_t>{1400, 1900, 1800, 1700, 1600, 1500, 1000}));
  EXPECT_TRUE(recent(v.root(), 0).empty());
}

TEST(AgentActivityFixture, WritesSinceKeepsEachNotesLatestLine) {
  TempVault v;
  v.write(kLog, kFixture);
  // The later line wins for b.md although its `at` is smaller.
  EXPECT_EQ(writes_since(v.root(), 0), (std::vector<NoteWrite>{{"a.md", "ada", 1700}, {"b.md", "cy", 1400}}));
  // A record at exactly `since` is left out.
  EXPECT_EQ(writes_since(v.root(), 1500), (std::vector<NoteWrite>{{"a.md", "ada", 1700}, {"b.md", "bob", 1600}}));
  EXPECT_TRUE(writes_since(v.root(), 1700).empty());
  EXPECT_EQ(to_json(NoteWrite{"a.md", "ada", 1700}).dump(), R"({"rel":"a.md","agent":"ada","at":1700})");
}

TEST(AgentActivityFixture, MissingLogReadsAsEmpty) {
  TempVault v;
  EXPECT_TRUE(agent_log::read_events(v.root()).empty());
  EXPECT_TRUE(recent(v.root(), 10).empty());
  EXPECT_TRUE(writes_since(v.root(), 0).empty());
  EXPECT_EQ(agent_log::last_writer(v.root(), "a.md", 1'800'000), std::nullopt);
  EXPECT_EQ(agent_log::task_changes(v.root(), "ada", "p/Tasks.md", "Fix login", 2000), std::nullopt);
  EXPECT_EQ(tail(v.root(), 0), (Tail{{}, 0}));
  EXPECT_EQ(tail(v.root(), 50), (Tail{{}, 0}));
}

TEST(AgentActivityFixture, OneInvalidByteHidesTheWholeLogButNotTail) {
  TempVault v;
  v.write(kLog, write_line(1, "ada", "a.md", std::nullopt) + "{\"junk\":\"\xff\"}\n" +
                    write_line(2, "bob", "a.md", std::nullopt));
  EXPECT_TRUE(agent_log::read_events(v.root()).empty());
  EXPECT_TRUE(recent(v.root(), 5).empty());
  EXPECT_EQ(agent_log::last_writer(v.root(), "a.md", INT64_MAX), std::nullopt);
  auto t = tail(v.root(), 0);
  EXPECT_EQ(ats(t.events), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(t.offset, fs::file_size(v / kLog));
}

TEST(AgentActivityLastWriter, LaterLineWinsWithinTheWindow) {
  TempVault v;
  const auto now = util::now_ms();
  v.write(kLog, write_line(now - 1'000, "ada", "n.md", std::nullopt) +
                    write_line(now - 5'000, "bob", "n.md", std::nullopt) +
                    write_line(now, "cy", "other.md", std::nullopt) +
                    write_line(now - 60'000, "dan", "old.md", std::nullopt) +
                    write_line(now - 180'000, "eve", "older.md", std::nullopt) +
                    write_line(now + 600'000, "fay", "future.md", std::nullopt));
  EXPECT_EQ(agent_log::last_writer(v.root(), "n.md", 120'000), "bob");
  // bob's line falls outside a 4 s window; the walk goes on to ada's.
  EXPECT_EQ(agent_log::last_writer(v.root(), "n.md", 4'000), "ada");
  EXPECT_EQ(agent_log::last_writer(v.root(), "old.md", 120'000), "dan");
  EXPECT_EQ(agent_log::last_writer(v.root(), "older.md", 120'000), std::nullopt);
  EXPECT_EQ(agent_log::last_writer(v.root(), "future.md", 0), "fay");
  EXPECT_EQ(agent_log::last_writer(v.root(), "N.md", 120'000), std::nullopt);  // rels match byte for byte
  EXPECT_EQ(agent_log::last_writer(v.root(), "n.md", INT64_MAX), "bob");
  // A negative window puts the bound in the future; it saturates, never wraps.
  EXPECT_EQ(agent_log::last_writer(v.root(), "future.md", INT64_MIN), std::nullopt);
}

TEST(AgentActivityAttribute, EachWriteNamesTheNextSnapshot) {
  TempVault v;
  v.write(kLog, write_line(1500, "ada", "a.md", std::nullopt) + write_line(2500, "bob", "a.md", 2000) +
                    write_line(3000, "cy", "a.md", 2500) + write_line(1500, "dan", "a.md", std::nullopt) +
                    write_line(500, "eve", "b.md", std::nullopt));
  using history::SnapshotMeta;
  std::vector<SnapshotMeta> snaps = {{3000, 1, std::nullopt},
                                     {2000, 1, std::nullopt},
                                     {2000, 2, std::nullopt},
                                     {1000, 1, "pre"}};
  agent_log::attribute(v.root(), "a.md", snaps);
  // 3000 from bob; the first of the two 2000s from dan, who replaced ada;
  // cy's write at 3000 has no later snapshot; eve wrote another note.
  EXPECT_EQ(snaps,
            (std::vector<SnapshotMeta>{{3000, 1, "bob"}, {2000, 1, "dan"}, {2000, 2, std::nullopt}, {1000, 1, "pre"}}));
}

// A vault whose note a.md has snapshots 1000 ("v1") and 2000 ("v2") and the
// current text "now".
struct HistoryVault : TempVault {
  HistoryVault() {
    note("a.md", "now");
    note("b.md", "b now");
    write(".vaskel/history/a.md/1000", "v1");
    write(".vaskel/history/a.md/2000", "v2");
  }
};

TEST(AgentActivityTexts, BeforeAndAfterOneWrite) {
  HistoryVault v;
  using P = std::pair<std::optional<std::string>, std::optional<std::string>>;
  EXPECT_EQ(write_change(v.root(), "a.md", std::nullopt, 500), (P{"", "v1"}));
  EXPECT_EQ(write_change(v.root(), "a.md", 1000, 1500), (P{"v1", "v2"}));
  EXPECT_EQ(write_change(v.root(), "a.md", 1000, 1000), (P{"v1", "v2"}));  // strictly later
  EXPECT_EQ(write_change(v.root(), "a.md", 2000, 2500), (P{"v2", "now"}));
  EXPECT_EQ(write_change(v.root(), "a.md", 999, 2500), (P{std::nullopt, "now"}));  // pruned
  EXPECT_EQ(write_change(v.root(), "gone.md", std::nullopt, 0), (P{"", ""}));      // deleted

  // A snapshot that cannot be read as text gives none.
  v.write(".vaskel/history/a.md/3000", "\xff");
  EXPECT_EQ(write_change(v.root(), "a.md", 3000, 2500), (P{std::nullopt, std::nullopt}));

  // A rel that climbs out of the notes folder reads nothing through the history.
  v.write(".vaskel/secret/1000", "secret");
  EXPECT_EQ(write_change(v.root(), "../../.vaskel/secret", 1000, 0), (P{std::nullopt, ""}));
  EXPECT_EQ(write_change(v.root(), "../secret", 1000, 0), (P{std::nullopt, ""}));
}

TEST(AgentActivityTaskChanges, WritesBetweenTheLatestClaimAndTheClose) {
  HistoryVault v;
  const std::int64_t t = 10'000;  // closed at; the window ends at t + 120 s
  v.write(kLog, claim_line(1000, "Claude-Code", "p/T.md", "Fix login") +
                    write_line(4000, "Claude-Code", "a.md", std::nullopt) +  // before the latest claim
                    claim_line(5000, "Claude-Code", "p/T.md", "Fix login") +
                    claim_line(130'001, "Claude-Code", "p/T.md", "Fix login") +  // after the window
                    write_line(5000, "Claude-Code", "a.md", 1000) + write_line(6500, "someone", "a.md", 2000) +
                    write_line(6000, "Claude-Code", "a.md", 2000) +
                    write_line(7000, "Claude-Code", "b.md", std::nullopt) +
                    write_line(130'001, "Claude-Code", "c.md", std::nullopt));
  auto changes = agent_log::task_changes(v.root(), " Claude Code ", "p/T.md", "Fix login", t);
  ASSERT_TRUE(changes);
  // a.md: the text before the first write in the window, and after the last.
  EXPECT_EQ(*changes, (std::vector<TaskChange>{{"a.md", "v1", "now"}, {"b.md", "", "b now"}}));

  EXPECT_EQ(agent_log::task_changes(v.root(), "Claude Code", "p/T.md", "Other", t), std::nullopt);
  EXPECT_EQ(agent_log::task_changes(v.root(), "bob", "p/T.md", "Fix login", t), std::nullopt);
  // Closed long before every claim: none qualifies.
  EXPECT_EQ(agent_log::task_changes(v.root(), "Claude Code", "p/T.md", "Fix login", -200'000), std::nullopt);
  EXPECT_EQ(to_json(TaskChange{"a.md", std::nullopt, "x"}).dump(), R"({"rel":"a.md","before":null,"after":"x"})");
}

TEST(AgentActivityTaskChanges, ClaimAtTheWindowsEdgeCounts) {
  TempVault v;
  v.note("c.md", "c");
  v.write(kLog, claim_line(130'000, "ada", "p/T.md", "X") + write_line(130'000, "ada", "c.md", std::nullopt));
  auto at_edge = agent_log::task_changes(v.root(), "ada", "p/T.md", "X", 10'000);
  ASSERT_TRUE(at_edge);
  EXPECT_EQ(*at_edge, (std::vector<TaskChange>{{"c.md", "", "c"}}));
  // One millisecond earlier the claim lies past the window.
  EXPECT_EQ(agent_log::task_changes(v.root(), "ada", "p/T.md", "X", 9'999), std::nullopt);
  // A claim without writes is an empty list, not none.
  v.write(kLog, claim_line(5, "ada", "p/T.md", "X"));
  auto empty = agent_log::task_changes(v.root(), "ada", "p/T.md", "X", 10);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(agent_log::task_changes(v.root(), "ada", "p/T.md", "X", INT64_MAX), std::vector<TaskChange>{});
}

TEST(AgentActivityTail, FollowsTheGrowingLog) {
  TempVault v;
  const auto first = write_line(1, "ada", "a.md", std::nullopt);
  const auto second = write_line(2, "bob", "b.md", 7);
  v.write(kLog, first + second.substr(0, second.size() - 1));
  auto t = tail(v.root(), 0);
  EXPECT_EQ(ats(t.events), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(t.offset, first.size());

  v.write(kLog, first + second);
  auto t2 = tail(v.root(), t.offset);
  ASSERT_EQ(t2.events.size(), 1u);
  EXPECT_EQ(t2.events[0], (Event{Event::Write{2, "bob", "b.md", 7}}));
  EXPECT_EQ(t2.offset, first.size() + second.size());

  // At the end: nothing new, the same offset.
  EXPECT_EQ(tail(v.root(), t2.offset), (Tail{{}, t2.offset}));
  // Past the end (the log was cut shorter): from the start again.
  EXPECT_EQ(ats(tail(v.root(), t2.offset + 1).events), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(tail(v.root(), UINT64_MAX).offset, t2.offset);

  EXPECT_EQ(to_json(t2).dump(),
            R"({"events":[{"kind":"write","at":2,"agent":"bob","rel":"b.md","before":7}],"offset":)" +
                std::to_string(t2.offset) + "}");
}

TEST(AgentActivityTail, AnOffsetInsideALineMovesToTheNextLine) {
  TempVault v;
  const auto a = write_line(1, "ada", "a.md", std::nullopt);
  const auto b = write_line(2, "ada", "a.md", std::nullopt);
  v.write(kLog, a + b);
  const auto offset = a.size() + 10;
  // A trim put a longer first line where the old offset was.
  const auto c = write_line(3, "a-much-longer-agent-name", "notes/deeper/c.md", std::nullopt);
  const auto d = write_line(4, "ada", "d.md", std::nullopt);
  ASSERT_GT(c.size(), offset);
  v.write(kLog, c + d);
  auto t = tail(v.root(), offset);
  EXPECT_EQ(ats(t.events), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(t.offset, c.size() + d.size());
  // Inside the last, unfinished line: nothing, and the offset stays.
  v.write(kLog, c + d.substr(0, 5));
  EXPECT_EQ(tail(v.root(), c.size() + 2), (Tail{{}, c.size() + 2}));
}

}  // namespace
}  // namespace vaskel::agent_activity
