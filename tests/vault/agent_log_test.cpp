/*
 * Tests the agent log, a file in a vault's .vaskel folder with one JSON record per line. The first
 * tests fix the text that to_line writes and parse_line reads. Later ones drive append, which adds
 * a line under a file lock and drops the older half of the lines once the file passes
 * kMaxLogBytes. The record functions take the agent's name from the calling thread, where as_agent
 * sets it, except that a claim brings its own. The last group runs threads and forked processes
 * against one log and finds lost records by gaps in each writer's sequence numbers.
 */
#include "vault/agent_log.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "base/util.hpp"
#include "support/tempdir.hpp"
#include "vault/notes.hpp"

namespace vaskel::agent_log {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TempVault;

// Written out here, so the tests fail if the log's folder or file name changes.
constexpr const char* kLog = ".vaskel/agent-log.jsonl";

// Cuts at '\n' only and leaves a '\r' in place. An unfinished last line counts, but a final
// newline adds no empty line: "a\nb" and "a\nb\n" both give two lines, and empty text gives none.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    if (nl == std::string::npos) {
      out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

Event status(std::int64_t at, std::string agent, std::string text) {
  return Event{Event::Status{at, std::move(agent), std::move(text)}};
}

// ---- The record format ----

TEST(AgentLogFormat, RecordLinesByteForByte) {
  struct Case {
    Event event;
    std::string line;
  };
  // The times include both ends of the int64 range. The lowest is spelled -9223372036854775807 - 1
  // because C++ has no negative literals, and 9223372036854775808 does not fit a signed 64-bit
  // type.
  const std::vector<Case> cases = {
      {Event{Event::Claim{1700000000123, "ada", "p/Tasks.md", "Fix login"}},
       R"({"kind":"claim","at":1700000000123,"agent":"ada","rel":"p/Tasks.md","title":"Fix login"})"},
      {Event{Event::Write{5, "ada", "a.md", std::nullopt}},
       R"({"kind":"write","at":5,"agent":"ada","rel":"a.md","before":null})"},
      {Event{Event::Write{-7, "ü", "日本/ノート.md", 1700000000000}},
       R"({"kind":"write","at":-7,"agent":"ü","rel":"日本/ノート.md","before":1700000000000})"},
      {Event{Event::Call{1, "bot", "update_note", std::nullopt, false}},
       R"({"kind":"call","at":1,"agent":"bot","tool":"update_note","rel":null,"ok":false})"},
      {Event{Event::Call{9223372036854775807, "bot", "read_note", "a \"q\".md", true}},
       R"({"kind":"call","at":9223372036854775807,"agent":"bot","tool":"read_note","rel":"a \"q\".md","ok":true})"},
      {status(-9223372036854775807 - 1, "a", ""),
       R"({"kind":"status","at":-9223372036854775808,"agent":"a","text":""})"},
      // Every control character is escaped, C0, DEL and C1 alike; other
      // characters stay as they are.
      {status(0, "a", "l1\nl2\tt\x01\x1f\x7f\u0085\u009f\\ \u2028 é"),
       R"({"kind":"status","at":0,"agent":"a","text":"l1\nl2\tt\u0001\u001f\u007f\u0085\u009f\\ )"
       "\u2028 é\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_line(c.event), c.line);
    EXPECT_EQ(parse_line(c.line), c.event) << c.line;
  }
  // Events also convert to JSON as elements of a list, with the same text as their lines. The list
  // has to be ordered_json, as plain json would sort the keys.
  nlohmann::ordered_json list = std::vector<Event>{cases[0].event, cases[1].event};
  EXPECT_EQ(list.dump(), "[" + cases[0].line + "," + cases[1].line + "]");
}

TEST(AgentLogFormat, InvalidUtf8IsReplacedNotThrown) {
  // 0xFF does not occur in UTF-8, and 0xC3 starts a two-byte character that is cut short here.
  // Each becomes U+FFFD, the bytes EF BF BD.
  auto line = to_line(status(1, "a\xff", "x\xc3"));
  EXPECT_EQ(line, "{\"kind\":\"status\",\"at\":1,\"agent\":\"a\xEF\xBF\xBD\",\"text\":\"x\xEF\xBF\xBD\"}");
  EXPECT_TRUE(parse_line(line));
}

TEST(AgentLogFormat, ReadingLinesTable) {
  const Event write{Event::Write{1, "a", "n.md", std::nullopt}};
  const Event call{Event::Call{1, "a", "t", std::nullopt, true}};
  // Reading allows outer spaces, any key order, unknown keys (even repeated) and absent optional
  // fields. It is strict about the known keys: a repeated one, a wrong type or a missing required
  // field rejects the whole line. The time must be written as an integer, so 1.0 and 1e3 are
  // refused, and it must fit int64, so 9223372036854775808, one above the maximum, is refused too.
  const std::vector<std::pair<std::string, std::optional<Event>>> cases = {
      {R"(  {"kind":"write","at":1,"agent":"a","rel":"n.md","before":null}  )", write},
      {R"({"at":1,"agent":"a","rel":"n.md","kind":"write"})", write},
      {R"({"kind":"write","at":1,"agent":"a","rel":"n.md","extra":[1,{"x":2}]})", write},
      {R"({"kind":"write","at":1,"agent":"a","rel":"n.md","x":1,"x":2})", write},
      {R"({"kind":"call","at":1,"agent":"a","tool":"t","ok":true})", call},
      {R"({"kind":"call","at":1,"agent":"a","tool":"t","rel":null,"ok":true})", call},
      {R"({"kind":"write","at":12.5,"agent":"a","rel":"n.md"})", std::nullopt},
      {R"({"kind":"write","at":1.0,"agent":"a","rel":"n.md"})", std::nullopt},
      {R"({"kind":"write","at":1e3,"agent":"a","rel":"n.md"})", std::nullopt},
      {R"({"kind":"write","at":"1","agent":"a","rel":"n.md"})", std::nullopt},
      {R"({"kind":"write","at":9223372036854775808,"agent":"a","rel":"n.md"})", std::nullopt},
      {R"({"kind":"write","at":1,"agent":"a","rel":"n.md","rel":"m.md"})", std::nullopt},
      {R"({"kind":"write","kind":"write","at":1,"agent":"a","rel":"n.md"})", std::nullopt},
      {R"({"kind":"write","at":1,"agent":"a"})", std::nullopt},
      {R"({"kind":"write","at":1,"agent":"a","rel":"n.md","before":"x"})", std::nullopt},
      {R"({"kind":"call","at":1,"agent":"a","tool":"t","rel":3,"ok":true})", std::nullopt},
      {R"({"kind":"call","at":1,"agent":"a","tool":"t","ok":1})", std::nullopt},
      {R"({"kind":"claim","at":1,"agent":"a","rel":"n.md"})", std::nullopt},
      {R"({"kind":"status","at":1,"agent":null,"text":""})", std::nullopt},
      {R"({"kind":"edit","at":1,"agent":"a","rel":"n.md"})", std::nullopt},
      {R"({"kind":"Write","at":1,"agent":"a","rel":"n.md"})", std::nullopt},
      {R"({"at":1,"agent":"a","rel":"n.md"})", std::nullopt},
      {R"({"kind":"write","at":1,"agent":"a","rel":"n.md"} x)", std::nullopt},
      {"\xEF\xBB\xBF{\"kind\":\"write\",\"at\":1,\"agent\":\"a\",\"rel\":\"n.md\"}", std::nullopt},
      {R"(["write"])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(parse_line(line), want) << line;
}

// ---- Appending and the size cap ----

TEST(AgentLogAppend, CreatesTheLogOnlyInsideAnExistingDataFolder) {
  TempVault v;
  append(v.root(), status(3, "a", "hi"));
  EXPECT_EQ(v.read(kLog), "{\"kind\":\"status\",\"at\":3,\"agent\":\"a\",\"text\":\"hi\"}\n");
  struct stat st {};
  ASSERT_EQ(::stat((v / kLog).c_str(), &st), 0);
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the log's mode must be 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  TempDir bare;
  append(bare.path(), status(3, "a", "hi"));
  EXPECT_FALSE(fs::exists(bare / ".vaskel"));
}

TEST(AgentLogAppend, RepairsAnUnfinishedLastLine) {
  TempVault v;
  // Ends inside a string, with no newline. If the new record were simply added, both would form
  // one line that does not parse, and the new record would be lost with the old.
  v.write(kLog, R"({"kind":"status","at":1,"agent":"a","text":"cut)");
  append(v.root(), status(2, "a", "whole"));
  auto events = read_events(v.root());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], status(2, "a", "whole"));
}

TEST(AgentLogAppend, RefusesLinksAndSpecialFiles) {
  TempVault v;
  TempDir outside;
  outside.write("target", "keep\n");
  fs::create_symlink(outside / "target", v / kLog);
  append(v.root(), status(1, "a", "x"));
  EXPECT_EQ(outside.read("target"), "keep\n");

  // A FIFO in the log's place must neither block the writer nor take a record.
  TempVault w;
  ASSERT_EQ(::mkfifo((w / kLog).c_str(), 0644), 0);
  append(w.root(), status(1, "a", "x"));
  // Opening a FIFO to read normally waits for a writer, so this also checks that read_events
  // returns at all.
  EXPECT_TRUE(read_events(w.root()).empty());
}

// Fills the log with `bytes` bytes of filler lines of at most 1024 bytes.
void prefill(const TempVault& v, std::size_t bytes) {
  // Full lines are 1023 letters and a newline; the rest becomes one shorter line. For 2500 bytes
  // that is two full lines (2048) and one of 451 letters and a newline. The file ends in a
  // newline, so append has no unfinished line to repair.
  std::string text;
  while (text.size() + 1024 <= bytes) text += std::string(1023, 'f') + "\n";
  if (text.size() < bytes) text += std::string(bytes - text.size() - 1, 'g') + "\n";
  v.write(kLog, text);
}

TEST(AgentLogTrim, ExactlyTheCapIsKept) {
  const auto e = status(1, "a", "x");
  const auto line = to_line(e) + "\n";
  TempVault v;
  // Leaves room for just the new line, so the file ends at the cap itself, which must not cause a
  // trim.
  prefill(v, kMaxLogBytes - line.size());
  auto before = v.read(kLog);
  append(v.root(), e);
  EXPECT_EQ(v.read(kLog), before + line);
  EXPECT_EQ(fs::file_size(v / kLog), kMaxLogBytes);
}

TEST(AgentLogTrim, OneByteOverTheCapKeepsTheNewerHalf) {
  const auto e = status(1, "a", "x");
  const auto line = to_line(e) + "\n";
  TempVault v;
  prefill(v, kMaxLogBytes - line.size() + 1);
  // The new record is among the lines that the trim counts, so it belongs in the expected list.
  auto lines = split_lines(v.read(kLog) + line);
  append(v.root(), e);
  auto after = split_lines(v.read(kLog));
  // The dropped half is rounded down: of five lines two go and three stay. The size is asserted
  // first because the comparison below steps back that many lines from the end.
  ASSERT_EQ(after.size(), lines.size() - lines.size() / 2);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), lines.end() - static_cast<long>(after.size())));
  EXPECT_EQ(after.back(), to_line(e));
}

TEST(AgentLogTrim, KeepsLaterLinesByPlaceAndNormalisesLineEnds) {
  // Four such lines make about 1.2 million bytes, which has to be more than kMaxLogBytes or no
  // trim happens. If the cap is raised, the sizes here and in the next test must grow too.
  const std::string big(300'000, 'x');
  const auto e = status(1, "a", "x");
  {
    // Five lines: the third to the fifth stay; "\r\n" becomes "\n".
    TempVault v;
    v.write(kLog, "1" + big + "\n2" + big + "\r\n3" + big + "\r\n4" + big + "\n");
    append(v.root(), e);
    EXPECT_EQ(v.read(kLog), "3" + big + "\n4" + big + "\n" + to_line(e) + "\n");
  }
  {
    // Four lines: the third and the fourth.
    const std::string bigger(400'000, 'y');
    TempVault v;
    v.write(kLog, "1" + bigger + "\n2" + bigger + "\n3" + bigger + "\n");
    append(v.root(), e);
    EXPECT_EQ(v.read(kLog), "3" + bigger + "\n" + to_line(e) + "\n");
  }
}

TEST(AgentLogTrim, BytesThatAreNotUtf8DoNotStopIt) {
  const std::string big(600'000, 'x');
  TempVault v;
  // Four lines, and the new record makes five, so the two long ones go. The stray 0xC3 stays as it
  // is: a trim copies old lines byte for byte, while to_line replaces such bytes.
  v.write(kLog, "\xff" + big + "\n\xfe" + big + "\nok\xc3\nz\n");
  // Differs from the 0644 that a new file gets under the common mask of 022, so a replacement with
  // default permissions would show.
  fs::permissions(v / kLog, fs::perms(0600), fs::perm_options::replace);
  append(v.root(), status(1, "a", "x"));
  EXPECT_EQ(v.read(kLog), "ok\xc3\nz\n" + to_line(status(1, "a", "x")) + "\n");
  // The replacement keeps the log's permissions and leaves no temporary file.
  EXPECT_EQ(fs::status(v / kLog).permissions(), fs::perms(0600));
  std::vector<std::string> names;
  for (const auto& ent : fs::directory_iterator(v / ".vaskel")) names.push_back(ent.path().filename());
  // A directory is listed in no particular order, so the names are sorted before the whole list is
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"agent-log.jsonl", "assets", "templates"}));
}

// ---- The thread's current agent ----

TEST(AgentLogAsAgent, CleansTheName) {
  // Outer spaces are dropped and each inner space becomes a dash, so two spaces give two dashes.
  // Exclamation marks are removed, and a name with nothing left becomes "agent". The slash, the
  // underscore and the letter beyond ASCII stay.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Claude Code ", "Claude-Code"},
      {"a  b", "a--b"},
      {"", "agent"},
      {"!!!", "agent"},
      {"   ", "agent"},
      {"ü/x_y", "ü/x_y"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(as_agent(in, [] { return current_agent(); }), want) << in;
  EXPECT_EQ(current_agent(), std::nullopt);
}

TEST(AgentLogAsAgent, NestsAndRestores) {
  std::vector<std::optional<std::string>> seen;
  as_agent("outer", [&] {
    seen.push_back(current_agent());
    as_agent("inner", [&] { seen.push_back(current_agent()); });
    seen.push_back(current_agent());
  });
  seen.push_back(current_agent());
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"outer", "inner", "outer", std::nullopt}));

  // The name must also be restored when the function throws, or later records of this thread would
  // carry it.
  EXPECT_THROW(as_agent("boom", []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(current_agent(), std::nullopt);
}

TEST(AgentLogAsAgent, ReturnsTheResultUnchanged) {
  auto err = as_agent("a", [] { return Result<int>(fail(AppError::conflict("c"))); });
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error(), AppError::conflict("c"));
  // A unique_ptr cannot be copied, so this compiles only if the result is moved or passed straight
  // through. The reference below must keep its address, which a copy of the int would not.
  auto owned = as_agent("a", [] { return std::make_unique<int>(7); });
  EXPECT_EQ(*owned, 7);
  int target = 1;
  int& ref = as_agent("a", [&]() -> int& { return target; });
  EXPECT_EQ(&ref, &target);
}

TEST(AgentLogAsAgent, NeverReachesOtherThreads) {
  TempVault v;
  as_agent("ada", [&] {
    // Starts with a value, so finding nullopt later shows that the thread really made its
    // assignment.
    std::optional<std::string> there = "unset";
    std::thread t([&] {
      there = current_agent();
      // These run while the starting thread is inside as_agent, yet must write nothing: the name
      // is looked up on the thread that makes the call.
      record_write(v.root(), "x.md", std::nullopt);
      record_status(v.root(), "x");
      record_call(v.root(), "read_note", std::nullopt, true);
    });
    t.join();
    EXPECT_EQ(there, std::nullopt);
    EXPECT_EQ(current_agent(), "ada");
  });
  EXPECT_FALSE(fs::exists(v / kLog));

  // Threads inside their own as_agent each keep seeing their own name.
  std::atomic<int> wrong{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) {
    ts.emplace_back([i, &wrong] {
      auto name = fmt::format("agent{}", i);
      // Four threads set and restore their names 2000 times each at once, so a name shared between
      // threads would be likely to show up as another's.
      for (int k = 0; k < 2000; ++k)
        as_agent(name, [&] {
          if (current_agent() != name) ++wrong;
        });
      if (current_agent()) ++wrong;
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// ---- The writers ----

TEST(AgentLogWriters, NothingWithoutACurrentAgent) {
  TempVault v;
  record_write(v.root(), "a.md", 5);
  record_status(v.root(), "hi");
  record_call(v.root(), "read_note", "a.md", true);
  EXPECT_FALSE(fs::exists(v / kLog));
}

TEST(AgentLogWriters, RecordsCarryTheAgentAndTheTime) {
  TempVault v;
  // Read before and after the writes, so the time of each record can be bounded without being
  // known.
  const auto t0 = util::now_ms();
  // Called outside as_agent: a claim needs no current agent, but its name is cleaned in the same
  // way.
  record_claim(v.root(), "  Claude Code ", "p/Tasks.md", "Fix login");
  // The space becomes a dash and the dot is dropped, so the records carry "GPT-41".
  as_agent("GPT 4.1", [&] {
    record_write(v.root(), "a.md", std::nullopt);
    record_write(v.root(), "a.md", 1234);
    record_call(v.root(), "search", std::nullopt, false);
    record_call(v.root(), "read_note", "b.md", true);
    record_status(v.root(), "");
    record_claim(v.root(), "bob", "p/Tasks.md", "Other");
  });
  const auto t1 = util::now_ms();
  auto events = read_events(v.root());
  ASSERT_EQ(events.size(), 7u);
  for (const auto& e : events) {
    EXPECT_GE(e.at(), t0);
    EXPECT_LE(e.at(), t1);
  }
  auto claim = *events[0].as<Event::Claim>();
  // The time is copied from the record into the expected value, so in effect this compares the
  // other fields.
  EXPECT_EQ(claim, (Event::Claim{claim.at, "Claude-Code", "p/Tasks.md", "Fix login"}));
  EXPECT_EQ(*events[1].as<Event::Write>(), (Event::Write{events[1].at(), "GPT-41", "a.md", std::nullopt}));
  EXPECT_EQ(events[2].as<Event::Write>()->before, 1234);
  EXPECT_EQ(*events[3].as<Event::Call>(), (Event::Call{events[3].at(), "GPT-41", "search", std::nullopt, false}));
  EXPECT_EQ(events[4].as<Event::Call>()->rel, "b.md");
  EXPECT_EQ(*events[5].as<Event::Status>(), (Event::Status{events[5].at(), "GPT-41", ""}));
  // A claim names the claimer, whoever runs the thread.
  EXPECT_EQ(events[6].agent(), "bob");
  EXPECT_EQ(events[6].kind(), "claim");
}

TEST(AgentLogWriters, NoteWritesAreRecordedOnlyForCheckpointsOfAnAgent) {
  TempVault v;
  v.note("n.md", "one");
  // A record needs both a current agent and true as the last argument. The first two writes lack
  // one of these each; the third has both.
  ASSERT_TRUE(notes::write_note_with_history(v.root(), "n.md", "two", true));  // no agent
  ASSERT_TRUE(as_agent("ada", [&] { return notes::write_note_with_history(v.root(), "n.md", "three", false); }));
  EXPECT_TRUE(read_events(v.root()).empty());

  ASSERT_TRUE(as_agent("ada", [&] { return notes::write_note_with_history(v.root(), "n.md", "four", true); }));
  auto events = read_events(v.root());
  ASSERT_EQ(events.size(), 1u);
  const auto* w = events[0].as<Event::Write>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->agent, "ada");
  EXPECT_EQ(w->rel, "n.md");
  EXPECT_TRUE(w->before.has_value());
  EXPECT_EQ(last_writer(v.root(), "n.md", 60'000), "ada");
}

// ---- Several writers at once ----

// The records of each writer, by writer name, as sequence numbers in file order.
std::map<std::string, std::vector<int>> sequences(const fs::path& vault, std::size_t* invalid) {
  std::map<std::string, std::vector<int>> out;
  *invalid = 0;
  std::string text;
  {
    // Reads the raw file, because read_events leaves out lines that do not parse, and here they
    // have to be counted.
    std::ifstream in(agent_log::log_path(vault), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const auto& line : split_lines(text)) {
    auto e = parse_line(line);
    if (!e) {
      ++*invalid;
      continue;
    }
    // Dereferenced unchecked, so the log may hold only status records with a text in the form that
    // write_many gives it.
    const auto& s = *e->as<Event::Status>();
    // The number ends at the first space: "17 ppp" gives 17.
    out[s.agent].push_back(std::stoi(s.text.substr(0, s.text.find(' '))));
  }
  return out;
}

// Numbers the records from 0, both as the time and as the first word of the text; pad sets their
// size. Calling append directly means that no current agent is needed.
void write_many(const fs::path& vault, const std::string& who, int n, std::size_t pad) {
  for (int i = 0; i < n; ++i) append(vault, status(i, who, std::to_string(i) + " " + std::string(pad, 'p')));
}

TEST(AgentLogConcurrency, ThreadsLoseNoRecord) {
  TempVault v;
  std::vector<std::thread> ts;
  // t is captured by value because the loop changes it while the threads run. The 1800 records of
  // roughly 100 bytes must stay below the cap, since a trim would drop some and spoil the counts.
  for (int t = 0; t < 6; ++t) ts.emplace_back([&, t] { write_many(v.root(), fmt::format("t{}", t), 300, 40); });
  for (auto& t : ts) t.join();
  std::size_t invalid = 0;
  auto seqs = sequences(v.root(), &invalid);
  EXPECT_EQ(invalid, 0u);
  ASSERT_EQ(seqs.size(), 6u);
  for (const auto& [who, seq] : seqs) {
    ASSERT_EQ(seq.size(), 300u) << who;
    // Lines of different threads may mix, but each thread's own must stand in the order written.
    // Matching 0 to 299 rules out losses, repeats and swaps.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(seq[i], i) << who;
  }
}

// Forks `n` children that each write `count` records, lets the parent write
// `parent_count` meanwhile, and waits for the children. The parent writes on
// the forking thread only: a child forked while another thread holds the
// log's lock would inherit that lock and wait for itself.
void fork_writers(const fs::path& vault, int n, int count, std::size_t pad, int parent_count = 0) {
  std::vector<pid_t> kids;
  for (int k = 0; k < n; ++k) {
    pid_t pid = ::fork();
    // A failed ASSERT returns from this function only, not from the calling test, and needs a
    // function that returns void.
    ASSERT_GE(pid, 0);
    // The child ends with _exit, so it neither runs on into the rest of the test nor runs exit
    // handlers or flushes stdio buffers inherited from the parent.
    if (pid == 0) {
      write_many(vault, fmt::format("p{}", k), count, pad);
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  write_many(vault, "parent", parent_count, pad);
  for (pid_t pid : kids) {
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
}

TEST(AgentLogConcurrency, ProcessesLoseNoRecord) {
  TempVault v;
  fork_writers(v.root(), 3, 400, 40, 400);
  std::size_t invalid = 0;
  auto seqs = sequences(v.root(), &invalid);
  EXPECT_EQ(invalid, 0u);
  // The three children p0 to p2 and the parent.
  ASSERT_EQ(seqs.size(), 4u);
  for (const auto& [who, seq] : seqs) {
    ASSERT_EQ(seq.size(), 400u) << who;
    for (int i = 0; i < 400; ++i) EXPECT_EQ(seq[i], i) << who;
  }
}

TEST(AgentLogConcurrency, AnAppendWaitsForTheLockAndFollowsAReplacedLog) {
  // Another writer holds the log's lock and replaces the file, as a trim
  // does. The waiting append must not land in the replaced (unlinked) file.
  TempVault v;
  v.write(kLog, "old\n");
  // flock belongs to the open file, not to the process, so this separate open also holds off an
  // append made by a thread of the same process.
  int held = ::open((v / kLog).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto e = status(1, "a", "waited");
  std::thread writer([&] { append(v.root(), e); });
  // Gives the writer time to reach the lock. The final result does not depend on it: a writer that
  // comes later simply finds the new file.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(v.read(kLog), "old\n");  // still waiting
  v.write(".vaskel/next", "replaced\n");
  // The path now leads to a new file, while a waiting writer has the old one open. Closing the
  // only descriptor releases the lock; the writer must then notice the change and open the path
  // again.
  fs::rename(v / ".vaskel/next", v / kLog);
  ::close(held);
  writer.join();
  EXPECT_EQ(v.read(kLog), "replaced\n" + to_line(e) + "\n");
}

TEST(AgentLogConcurrency, TrimsBetweenProcessesDropOnlyTheOldest) {
  // Big records push the log past its cap many times over. A trim may only
  // drop the oldest lines, so what is left of each writer is an unbroken run
  // of its records; an append lost between a trim's read and its rename
  // would show as a gap.
  TempVault v;
  fork_writers(v.root(), 3, 700, 4000);
  // A record is 4000 bytes of padding and well under 200 of JSON, so this allows for one record
  // above the cap.
  EXPECT_LE(fs::file_size(v / kLog), kMaxLogBytes + 4200);
  std::size_t invalid = 0;
  auto seqs = sequences(v.root(), &invalid);
  EXPECT_EQ(invalid, 0u);
  // The number of writers is not checked, as one that finished early may have lost all its lines
  // to later trims.
  ASSERT_FALSE(seqs.empty());
  for (const auto& [who, seq] : seqs) {
    ASSERT_FALSE(seq.empty());
    for (std::size_t i = 1; i < seq.size(); ++i) ASSERT_EQ(seq[i], seq[i - 1] + 1) << who;
  }
  // The writer that finished last still has its last record.
  bool someone_complete = false;
  // With 700 records counted from 0, the last is 699. One writer having it is enough, because the
  // ends of the others may have been trimmed away.
  for (const auto& [who, seq] : seqs) someone_complete |= seq.back() == 699;
  EXPECT_TRUE(someone_complete);
  for (const auto& ent : fs::directory_iterator(v / ".vaskel"))
    EXPECT_EQ(ent.path().filename().string().find(".tmp"), std::string::npos) << ent.path();
}

}  // namespace
}  // namespace vaskel::agent_log
