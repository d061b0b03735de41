// A writer killed at any moment leaves every note with its old text or its
// new one, whole, never empty, cut short or mixed. In the manner of LevelDB's
// fault-injection test: child processes write notes the ways the app does
// (the editor's save through a dev host, a folder rename that rewrites the
// notes linking into it, appends through the command line, settings saves)
// and are killed with SIGKILL at a random moment, many times over; after each
// kill every note is checked against the texts it may hold. Opening the vault
// afterwards clears the temporary files the kills left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include "base/fileio.hpp"
#include "support/child.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using vaskel::testing::Running;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

constexpr int kSaved = 3;       // notes the editor saves
constexpr int kLinkers = 30;    // notes linking into the renamed folder
constexpr int kTopicNotes = 3;  // notes in the renamed folder
constexpr int kRounds = 2;      // per child: a save of each note, then a rename
constexpr int kAppends = 4;     // per child: appends through the command line
// Kills go on until the budget is spent, at least kFewestKills of them.
constexpr auto kBudget = std::chrono::seconds(2);
constexpr int kMostKills = 30;
constexpr int kFewestKills = 6;

// Lines until the text has about `bytes`; each line names its text, so a
// tail of one text behind the head of another never reads as either.
std::string filler(std::string_view tag, std::size_t bytes) {
  std::string out;
  for (int k = 0; out.size() < bytes; ++k) out += fmt::format("{} line {:06} of the text kept whole\n", tag, k);
  return out;
}

// Every version has a length of its own, so a write cut short or one left
// with another's tail shows.
std::string saved_text(int note, int version) {
  const std::string tag = fmt::format("s{} v{}", note, version);
  return fmt::format("# {}\n", tag) + filler(tag, 64 * 1024 + static_cast<std::size_t>(version % 11) * 977) +
         fmt::format("end of {}\n", tag);
}

std::string topic_folder(char t) { return fmt::format("Topic {}", t); }

// A note linking into the folder, as the rename leaves it when the folder is
// called "Topic <t>".
std::string linker_text(int i, char t) {
  std::string out = fmt::format("# Linker {}\n", i) + filler(fmt::format("l{}", i), 6 * 1024);
  for (int j = 0; j < kTopicNotes; ++j)
    out += fmt::format("[t{0}](Topic%20{1}/t{0}.md) and [[Topic {1}/t{0}]]\n", j, t);
  return out + filler(fmt::format("l{} tail", i), 2 * 1024);
}

std::string log_head() { return "# Log\n" + filler("log", 128 * 1024); }
std::string log_entry(int n) { return fmt::format("entry {:05} appended by the command line", n); }
std::string log_text(int entries) {
  std::string out = log_head();
  for (int n = 0; n < entries; ++n) out += log_entry(n) + "\n";
  return out;
}

std::string read_all(const fs::path& p) {
  auto bytes = vaskel::fileio::read_file(p);
  return bytes ? *bytes : std::string("<unreadable: ") + bytes.error().message() + ">";
}

// What the vault holds between two kills, as far as the checks know it.
struct State {
  std::vector<int> version = std::vector<int>(kSaved, 0);
  char topic = 'A';
  int entries = 0;
};

// The children of one round of writing and what they were told to write.
struct Plan {
  std::vector<std::set<int>> versions = std::vector<std::set<int>>(kSaved);
  char final_topic = 'A';
  int first_entry = 0;
  fs::path script;
};

class Crash : public ::testing::Test {
 protected:
  TempDir home;
  TempVault vault;
  TempDir work;

  void SetUp() override {
    for (int i = 0; i < kSaved; ++i) vault.note(fmt::format("saves/s{}.md", i), saved_text(i, 0));
    for (int j = 0; j < kTopicNotes; ++j) vault.note(fmt::format("Topic A/t{}.md", j), fmt::format("topic {}\n", j));
    for (int i = 0; i < kLinkers; ++i) vault.note(fmt::format("links/l{:02}.md", i), linker_text(i, 'A'));
    vault.note("log.md", log_text(0));
    // The command line may write to this vault.
    const fs::path config = home.path() / "Library/Application Support/app.vaskel/config.json";
    fs::create_directories(config.parent_path());
    std::ofstream(config) << nlohmann::json{{"cliAccess", {{vault.root().string(), "readWrite"}}}}.dump();
  }

  std::vector<std::string> env() const { return {"HOME=" + home.path().string()}; }
  fs::path config_dir() const { return home.path() / "Library/Application Support/app.vaskel"; }

  // The temporary files of our writes below the folder.
  static std::vector<fs::path> temps_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (vaskel::fileio::is_replace_temp(it->path().filename().string())) out.push_back(it->path());
    return out;
  }
  std::vector<fs::path> all_temps() const {
    std::vector<fs::path> out;
    for (const auto& folder : {vault.notes(), vault.root() / ".vaskel", config_dir()})
      for (auto& p : temps_in(folder)) out.push_back(std::move(p));
    return out;
  }

  // The requests of the dev host's round: each note saved with its next
  // version, then the folder renamed, kRounds times.
  Plan plan(const State& s, int round) {
    Plan p;
    p.script = work / fmt::format("script-{}.jsonl", round);
    std::ofstream out(p.script);
    char topic = s.topic;
    for (int r = 0; r < kRounds; ++r) {
      for (int i = 0; i < kSaved; ++i) {
        const int v = s.version[i] + 1 + r;
        p.versions[i].insert(v);
        nlohmann::json req = {{"command", "save_note"},
                              {"args", {{"rel", fmt::format("saves/s{}.md", i)}, {"content", saved_text(i, v)}}}};
        out << req.dump() << "\n";
      }
      // A settings save, which a kill can cut short too.
      out << nlohmann::json{{"command", "set_theme"}, {"args", {{"theme", r % 2 ? "dark" : "light"}}}}.dump() << "\n";
      const char next = topic == 'A' ? 'B' : 'A';
      nlohmann::json req = {{"command", "rename_entry"},
                            {"args", {{"rel", topic_folder(topic)}, {"name", topic_folder(next)}}}};
      out << req.dump() << "\n";
      topic = next;
    }
    p.final_topic = topic;
    p.first_entry = s.entries;
    return p;
  }

  std::vector<std::string> appender(const Plan& p) const {
    const std::string script = fmt::format(
        "for n in $(seq -f %05g {} {}); do \"$0\" append --vault \"$1\" log.md \"entry $n appended by the command "
        "line\" || exit 1; done",
        p.first_entry, p.first_entry + kAppends - 1);
    return {"/bin/sh", "-c", script, VASKEL_BIN, vault.root().string()};
  }

  // Checks every note against what it may hold and learns the new state.
  // Empty when all is well, else what is wrong.
  std::string check(State& s, const Plan& p) {
    std::string wrong;
    for (int i = 0; i < kSaved; ++i) {
      const std::string text = read_all(vault.notes() / fmt::format("saves/s{}.md", i));
      int found = -1;
      for (int v : p.versions[i])
        if (text == saved_text(i, v)) found = v;
      if (text == saved_text(i, s.version[i])) found = s.version[i];
      if (found < 0) wrong += fmt::format("saves/s{}.md holds no version whole ({} bytes)\n", i, text.size());
      else s.version[i] = found;
    }

    const bool a = fs::is_directory(vault.notes() / topic_folder('A'));
    const bool b = fs::is_directory(vault.notes() / topic_folder('B'));
    if (a == b) return wrong + fmt::format("the renamed folder is {}\n", a ? "there twice" : "gone");
    s.topic = a ? 'A' : 'B';
    for (int j = 0; j < kTopicNotes; ++j)
      if (read_all(vault.notes() / topic_folder(s.topic) / fmt::format("t{}.md", j)) != fmt::format("topic {}\n", j))
        wrong += fmt::format("{}/t{}.md changed\n", topic_folder(s.topic), j);
    for (int i = 0; i < kLinkers; ++i) {
      const std::string text = read_all(vault.notes() / fmt::format("links/l{:02}.md", i));
      if (text != linker_text(i, 'A') && text != linker_text(i, 'B'))
        wrong += fmt::format("links/l{:02}.md holds neither text whole ({} bytes)\n", i, text.size());
    }

    const std::string log = read_all(vault.notes() / "log.md");
    int entries = -1;
    for (int n = s.entries; n <= p.first_entry + kAppends && entries < 0; ++n)
      if (log == log_text(n)) entries = n;
    if (entries < 0) wrong += fmt::format("log.md holds no whole sequence of appends ({} bytes)\n", log.size());
    else s.entries = entries;

    // What a killed write leaves besides the notes is its hidden temporary
    // file, and nothing else.
    for (const auto& e : fs::recursive_directory_iterator(vault.notes())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with('.') && !vaskel::fileio::is_replace_temp(name))
        wrong += fmt::format("stray file {}\n", e.path().string());
    }
    return wrong;
  }
};

// Waits until `delay` has passed, then until the next change to a note
// (a write under way), at most `grace` longer.
void wait_for_a_write(const std::vector<fs::path>& folders, std::chrono::microseconds delay,
                      std::chrono::milliseconds grace) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  std::this_thread::sleep_for(delay);
  if (fd < 0) return;
  for (const auto& f : folders) ::inotify_add_watch(fd, f.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO);
  pollfd pfd{fd, POLLIN, 0};
  ::poll(&pfd, 1, static_cast<int>(grace.count()));
  ::close(fd);
}

TEST_F(Crash, EveryNoteHoldsItsOldOrItsNewTextWhole) {
  State state;
  // One round left to finish shows how long a round takes, and that the
  // texts above are exactly what the writes make.
  const auto started = std::chrono::steady_clock::now();
  {
    const Plan p = plan(state, 0);
    Running host({VASKEL_DEVHOST_BIN, "run", "--vault", vault.root().string()}, env(), p.script.string());
    Running appends(appender(p), env());
    ASSERT_TRUE(host.started() && appends.started());
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(appends.wait(), 0);
    EXPECT_EQ(check(state, p), "");
    for (int i = 0; i < kSaved; ++i) EXPECT_EQ(state.version[i], kRounds) << i;
    EXPECT_EQ(state.topic, p.final_topic);
    EXPECT_EQ(state.entries, kAppends);
  }
  const auto round = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

  std::mt19937 random(12);
  const std::vector<fs::path> watched = {vault.notes(), vault.notes() / "saves", vault.notes() / "links"};
  int kills = 0;
  for (; kills < kMostKills; ++kills) {
    if (kills >= kFewestKills && std::chrono::steady_clock::now() - started > kBudget) break;
    const Plan p = plan(state, kills + 1);
    Running host({VASKEL_DEVHOST_BIN, "run", "--vault", vault.root().string()}, env(), p.script.string());
    Running appends(appender(p), env());
    ASSERT_TRUE(host.started() && appends.started());
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, round.count())(random));
    wait_for_a_write(watched, delay, std::chrono::milliseconds(200));
    host.kill();
    appends.kill();
    const std::string wrong = check(state, p);
    ASSERT_EQ(wrong, "") << "after kill " << kills + 1 << ", " << delay.count() << " us into the round";
  }

  // Opened again a few minutes later (the times of what the kills left are
  // set back as far), the vault and the settings folder hold no temporary
  // file of ours, and a backup made then holds none either.
  const auto left = all_temps();
  for (const auto& p : left) {
    const auto then = std::chrono::system_clock::now() - std::chrono::minutes(6);
    const timespec times[2] = {{std::chrono::system_clock::to_time_t(then), 0},
                               {std::chrono::system_clock::to_time_t(then), 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  const fs::path backups = work / "backups";
  const std::string reopen =
      nlohmann::json{{"command", "set_backup_folder"}, {"args", {{"folder", backups.string()}}}}.dump() + "\n" +
      nlohmann::json{{"command", "run_backup_now"}}.dump() + "\n";
  const auto ran =
      vaskel::testing::run_child({VASKEL_DEVHOST_BIN, "run", "--vault", vault.root().string()}, env(), reopen);
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out.find("\"ok\":false"), std::string::npos) << ran.out;
  for (const auto& p : all_temps()) ADD_FAILURE() << "left after reopening: " << p;
  std::vector<std::string> archived;
  for (const auto& e : fs::directory_iterator(backups)) {
    if (e.path().extension() != ".zip") continue;
    int err = 0;
    zip_t* za = zip_open(e.path().c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr) << e.path();
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
      archived.emplace_back(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
    zip_close(za);
  }
  EXPECT_NE(std::find(archived.begin(), archived.end(), "notes/log.md"), archived.end());
  for (const auto& name : archived)
    EXPECT_FALSE(vaskel::fileio::is_replace_temp(fs::path(name).filename().string())) << name;
  std::printf("[ crash    ] %d kills, a round takes %.0f ms, %zu temporary files left by the kills\n", kills,
              static_cast<double>(round.count()) / 1e3, left.size());
}

}  // namespace
