// The real `vaskel` on a virtual display with its own session bus: the main
// window loads the embedded front end, whose first command opens the saved
// vault through the bridge; files and links handed to a second launch reach
// the running page; the settings window comes and goes; closing the main
// window ends the program with status 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "support/tempdir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vaskel::testing::TempDir;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const std::vector<std::pair<int, int>>& dups = {}) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    const auto name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& o : extra_env)
      if (o.starts_with(name)) replaced = true;
    if (!replaced) envs.emplace_back(entry);
  }
  envs.insert(envs.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (auto [from, to] : dups) posix_spawn_file_actions_adddup2(&fa, from, to);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// The exit status once the process ended within `limit`; none while it runs.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// What the command printed on standard output; empty when it failed.
std::string output_of(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = spawn(args, env, {{fds[1], 1}});
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n = 0;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  const auto status = pid > 0 ? wait_exit(pid, 30s) : std::nullopt;
  return status == 0 ? out : std::string();
}

int run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const pid_t pid = spawn(args, env);
  if (pid < 0) return -1;
  return wait_exit(pid, 60s).value_or(-1);
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// The first line a child writes to the pipe it was given, within 20 s; the
// pipe is closed after.
std::string first_line(int fd) {
  std::string line;
  pollfd p{fd, POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 20'000) > 0 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  close(fd);
  return line;
}

// A display of our own: Xvfb picks a free number and tells it on a pipe.
class Display {
 public:
  Display() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1280x24", "-nolisten", "tcp",
                  "-noreset"},
                 {}, {});
    close(fds[1]);
    const std::string number = first_line(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~Display() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      wait_exit(pid_, 10s);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The test helper as the display's window manager, for the tests that
// maximize: without one a maximize request goes unanswered.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = spawn({VASKEL_XWIN_BIN, "wm"}, {"DISPLAY=" + display}, {{fds[1], 1}});
    close(fds[1]);
    ready_ = first_line(fds[0]) == "ready";
  }
  ~WindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      wait_exit(pid_, 10s);
    }
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    config_dir_ = home_.path() / "Library/Application Support/app.vaskel";
    fs::create_directories(config_dir_);
    vault_ = home_.path() / "Field notes";
    fs::create_directories(vault_);
    home_.write("Library/Application Support/app.vaskel/config.json", "{\"vaultPath\": \"" + vault_.string() + "\"}\n");
    // Left by a run that died while opening a note; a normal exit removes it.
    home_.write("Library/Application Support/app.vaskel/opening.json", "[\"x\"]");
  }

  std::vector<std::string> env() const {
    std::string asan = "detect_leaks=0";
    if (const char* a = std::getenv("ASAN_OPTIONS")) asan = std::string(a) + ":detect_leaks=0";
    return {"HOME=" + home_.path().string(), "DISPLAY=" + display_.name(), "NO_AT_BRIDGE=1", "DO_NOT_TRACK=1",
            // GTK and WebKit keep caches for the life of the process; only our
            // own faults matter here.
            "ASAN_OPTIONS=" + asan, "XDG_DATA_HOME=" + (home_.path() / "data").string(),
            "XDG_CACHE_HOME=" + (home_.path() / "cache").string(),
            // The page's console goes to standard output, where the front end
            // names each event that reached it.
            "VASKEL_WEB_CONSOLE=1"};
  }

  // The program's and the session bus's chatter goes to a log beside the
  // test's files, shown when a test fails.
  pid_t start_app() {
    log_ = home_.path() / "app.log";
    const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The session bus's address goes to a file, so that a second launch
    // finds the running instance the way a desktop's launcher would.
    bus_file_ = home_.path() / "bus-address";
    const pid_t pid =
        spawn({"dbus-run-session", "--", "sh", "-c", "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0\"; exec \"$1\"",
               bus_file_.string(), VASKEL_BIN},
              env(), {{fd, 1}, {fd, 2}});
    close(fd);
    return pid;
  }

  // `vaskel ARGS` on the same display and bus: it hands its arguments to the
  // running instance and ends.
  int second_launch(const std::vector<std::string>& args) {
    std::ifstream in(bus_file_);
    const std::string bus((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> all{VASKEL_BIN};
    all.insert(all.end(), args.begin(), args.end());
    auto e = env();
    e.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    return run(all, e);
  }

  std::string log_text() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool page_got(const std::string& event) const {
    return log_text().find("vaskel event: " + event) != std::string::npos;
  }
  std::size_t times_got(const std::string& event) const {
    const std::string text = log_text(), line = "vaskel event: " + event;
    std::size_t n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }

  void TearDown() override {
    if (HasFailure() && !log_.empty()) {
      std::ifstream in(log_);
      std::printf("---- program output ----\n%s\n", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }
  }

  int xwin(const std::vector<std::string>& args) {
    std::vector<std::string> all{VASKEL_XWIN_BIN};
    all.insert(all.end(), args.begin(), args.end());
    return run(all, env());
  }

  // Tries the close request a few times: a request sent while the display
  // is still busy with the window can be lost. A program that does not end
  // is killed, and none is answered.
  std::optional<int> close_main(pid_t app) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (xwin({"close", "Vaskel"}) != 0) break;
      if (auto status = wait_exit(app, 4s)) return status;
    }
    if (auto status = wait_exit(app, 10s)) return status;
    kill(app, SIGKILL);
    wait_exit(app, 5s);
    return std::nullopt;
  }

  std::optional<Geometry> geometry(const std::string& title) {
    Geometry g;
    const std::string out = output_of({VASKEL_XWIN_BIN, "geometry", title}, env());
    if (std::sscanf(out.c_str(), "%d %d %d %d", &g.x, &g.y, &g.w, &g.h) != 4) return std::nullopt;
    return g;
  }

  // The window as it is drawn, kept where the screenshots of a run go.
  void window_shot(const std::string& title, const std::string& name) {
    const fs::path out = fs::path(std::getenv("VASKEL_TEST_TMP") ? std::getenv("VASKEL_TEST_TMP") : "/tmp") / name;
    if (xwin({"shot", title, out.string()}) == 0) std::printf("screenshot: %s\n", out.c_str());
  }

  // Far more than the one colour of a blank view: the page has painted.
  // Looked for below the window buttons, which GTK draws at once. The limit
  // only guards against a hang: software rendering on a machine busy with
  // builds has taken over 30 s for the first paint.
  bool painted(const std::string& title) {
    return eventually(
        [&] {
          return std::atoi(output_of({VASKEL_XWIN_BIN, "colors", title, "8", "60", "600", "300"}, env()).c_str()) > 16;
        },
        120s);
  }

  // The program runs, its main window is up, and the page in it started
  // and painted.
  bool main_window_shown(pid_t app) {
    return app > 0 && xwin({"wait", "Vaskel", "60"}) == 0 && eventually([&] { return front_end_started(); }, 60s) &&
           painted("Vaskel");
  }

  bool front_end_started() const { return fs::exists(vault_ / ".vaskel") && fs::exists(vault_ / "notes"); }

  Display display_;
  TempDir home_;
  fs::path config_dir_;
  fs::path vault_;
  fs::path log_;
  fs::path bus_file_;
};

TEST_F(DesktopTest, MainWindowRunsTheEmbeddedFrontEndAndClosingItExitsWithZero) {
  const pid_t app = start_app();
  ASSERT_GT(app, 0);
  ASSERT_EQ(xwin({"wait", "Vaskel", "60"}), 0) << "the main window never appeared";
  // Only the front end's own start-up opens the saved vault, through the
  // bridge, so the vault's new layout shows the page ran.
  EXPECT_TRUE(eventually([&] { return front_end_started(); }, 60s)) << "the front end did not call startup";
  // The getting-started notes are written after the folders appear.
  EXPECT_TRUE(eventually([&] { return fs::exists(vault_ / "notes" / "Welcome.md"); }, 30s));
  // The page is drawn: the sidebar, the vault's name and the notes' names
  // give far more than the one colour of a blank view.
  EXPECT_TRUE(painted("Vaskel")) << "the main window looks blank";
  window_shot("Vaskel", "desktop-main.png");

  // A note written behind the program's back: the watcher's event reaches
  // the page, which reloads the tree, and the sidebar is drawn anew.
  auto sidebar = [&] { return output_of({VASKEL_XWIN_BIN, "hash", "Vaskel", "0", "0", "240", "900"}, env()); };
  const std::string before = sidebar();
  ASSERT_FALSE(before.empty());
  std::ofstream(vault_ / "notes" / "Aardvark from outside.md") << "hello\n";
  EXPECT_TRUE(eventually([&] { return sidebar() != before; }, 20s)) << "the sidebar never showed the new note";

  const auto status = close_main(app);
  ASSERT_TRUE(status.has_value()) << "closing the main window did not end the program";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(fs::exists(config_dir_ / "opening.json"));
}

TEST_F(DesktopTest, FilesAndLinksGivenToASecondLaunchReachTheRunningPage) {
  home_.write("Field notes/notes/Deep target.md", "# Deep target\n\nsecond line\n");
  const fs::path loose = home_.path() / "Loose notes" / "Shopping list.md";
  home_.write("Loose notes/Shopping list.md", "- milk\n");
  const pid_t app = start_app();
  ASSERT_GT(app, 0);
  ASSERT_EQ(xwin({"wait", "Vaskel", "60"}), 0);
  ASSERT_TRUE(eventually([&] { return front_end_started(); }, 60s));
  // Where the shown note's title goes: right of the sidebar, left of where
  // notifications appear.
  auto main_area = [&] { return output_of({VASKEL_XWIN_BIN, "hash", "Vaskel", "250", "40", "600", "120"}, env()); };
  std::this_thread::sleep_for(2s);
  const std::string empty = main_area();

  EXPECT_EQ(second_launch({"vaskel://open?note=Deep%20target&line=3"}), 0);
  EXPECT_TRUE(eventually([&] { return page_got("vaskel-open-link"); }, 20s))
      << "vaskel-open-link never reached the page";
  EXPECT_TRUE(eventually([&] { return main_area() != empty; }, 20s)) << "the linked note was not shown";
  window_shot("Vaskel", "desktop-deep-link.png");
  const std::string linked = main_area();

  // What a web page can hand the browser's vaskel: handler: links that read
  // like the loose file's path. The two vaskel: forms reach the deep-link
  // handling (which refuses them); the https: one is ignored; none opens it.
  for (const std::string& url :
       {"vaskel://" + loose.string(), "vaskel://localhost" + loose.string(), "https://localhost" + loose.string()})
    EXPECT_EQ(second_launch({url}), 0) << url;
  EXPECT_EQ(second_launch({loose.string()}), 0);
  EXPECT_TRUE(eventually([&] { return page_got("open-markdown"); }, 20s)) << "open-markdown never reached the page";
  EXPECT_TRUE(eventually([&] { return main_area() != linked; }, 20s)) << "the opened file was not shown";
  window_shot("Vaskel", "desktop-opened-file.png");
  // Open requests are handled in order, and every event goes to the same
  // windows: three link deliveries, one opened file.
  EXPECT_EQ(times_got("vaskel-open-link"), 3 * times_got("open-markdown")) << log_text();
  // The second launches handed over and ended; one program, one main window.
  EXPECT_EQ(output_of({VASKEL_XWIN_BIN, "count", "Vaskel"}, env()), "1\n");

  const auto status = close_main(app);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(fs::exists(config_dir_ / "opening.json"));
}

// Text typed right before the close is still waiting for its save (half a
// second after the last key), some keys even for the page to see them; the
// page is given the time to save it all.
TEST_F(DesktopTest, ClosingTheMainWindowRightAfterTypingKeepsWhatWasTyped) {
  home_.write("Field notes/notes/Draft.md", "# Draft\n\nfirst line\n");
  const pid_t app = start_app();
  ASSERT_TRUE(main_window_shown(app));
  auto main_area = [&] { return output_of({VASKEL_XWIN_BIN, "hash", "Vaskel", "250", "40", "600", "120"}, env()); };
  const std::string empty = main_area();
  EXPECT_EQ(second_launch({"vaskel://open?note=Draft"}), 0);
  ASSERT_TRUE(eventually([&] { return main_area() != empty; }, 20s)) << "the note was not shown";
  // A click right of the note's last line puts the caret at its end.
  std::this_thread::sleep_for(1s);
  const auto g = geometry("Vaskel");
  ASSERT_TRUE(g.has_value());
  xwin({"click", "Vaskel", std::to_string(g->w * 45 / 100), std::to_string(g->h * 21 / 100)});
  std::this_thread::sleep_for(500ms);
  // Typing selects all first: the note becomes what is typed, key by key.
  ASSERT_EQ(xwin({"type", "Vaskel", "Zebra crossing"}), 0);
  const auto status = close_main(app);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  std::ifstream in(vault_ / "notes" / "Draft.md");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "Zebra crossing\n");
}

TEST_F(DesktopTest, ClosingTheSettingsWindowLeavesTheProgramRunning) {
  const pid_t app = start_app();
  ASSERT_GT(app, 0);
  ASSERT_EQ(xwin({"wait", "Vaskel", "60"}), 0);
  ASSERT_TRUE(eventually([&] { return front_end_started(); }, 60s));
  // Ctrl+, in the main window opens the settings window.
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    xwin({"key", "Vaskel", "comma"});
    opened = xwin({"wait", "Settings", "5"}) == 0;
  }
  ASSERT_TRUE(opened) << "the settings window did not open";
  // A new web view takes a moment to paint on a busy machine.
  EXPECT_TRUE(painted("Settings")) << "the settings window looks blank";
  window_shot("Settings", "desktop-settings.png");

  for (int attempt = 0; attempt < 5; ++attempt) {
    if (xwin({"wait", "Settings", "0"}) != 0) break;
    xwin({"close", "Settings"});
    eventually([&] { return xwin({"wait", "Settings", "0"}) != 0; }, 4s);
  }
  EXPECT_NE(xwin({"wait", "Settings", "0"}), 0) << "the settings window is still there";
  EXPECT_FALSE(wait_exit(app, 2s).has_value()) << "closing the settings window ended the program";
  EXPECT_EQ(xwin({"wait", "Vaskel", "0"}), 0);

  const auto status = close_main(app);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

// Where the overlay title bar puts things, in window coordinates: GTK's
// frame of a window without a compositor is a few pixels wide, the window
// buttons sit right inside it at the top left (close first, as GTK's default
// layout has it in its corner), and the page's top strip runs beside them.
constexpr int kCloseX = 30, kCloseY = 30;
constexpr int kStripX = 180, kStripY = 18;

TEST_F(DesktopTest, MainWindowHasNoTitleBarOfItsOwnAndItsTopStripMovesAndMaximizesIt) {
  WindowManager wm(display_.name());
  ASSERT_TRUE(wm.ready());
  const pid_t app = start_app();
  ASSERT_TRUE(main_window_shown(app));
  // The sidebar's strip leaves room for the buttons: the page's own layout
  // settles once the shell's room is known, which the screenshot shows.
  window_shot("Vaskel", "titlebar-main-light.png");

  // Down and to the right: GTK's own move maximizes a window let go at the
  // screen's top edge.
  const auto start = geometry("Vaskel");
  ASSERT_TRUE(start.has_value());
  ASSERT_EQ(xwin({"drag", "Vaskel", std::to_string(kStripX), std::to_string(kStripY), "120", "70"}), 0)
      << "pressing on the top strip did not move the window";
  Geometry moved;
  EXPECT_TRUE(eventually(
      [&] {
        moved = geometry("Vaskel").value_or(Geometry{});
        return moved.x == start->x + 120 && moved.y == start->y + 70;
      },
      10s))
      << "the window is at " << moved.x << "," << moved.y << ", from " << start->x << "," << start->y;
  EXPECT_EQ(moved.w, start->w);

  // A double click maximizes, a second one gives the size back.
  ASSERT_EQ(xwin({"click", "Vaskel", std::to_string(kStripX), std::to_string(kStripY), "2"}), 0);
  EXPECT_TRUE(eventually([&] { return geometry("Vaskel").value_or(Geometry{}).w == 1920; }, 10s))
      << "a double click on the top strip did not maximize the window";
  // The page has followed once the status line's buttons are drawn at the
  // screen's bottom right.
  EXPECT_TRUE(eventually(
      [&] {
        return std::atoi(output_of({VASKEL_XWIN_BIN, "colors", "Vaskel", "1780", "1230", "130", "45"}, env()).c_str()) >
               4;
      },
      30s));
  window_shot("Vaskel", "titlebar-main-maximized.png");
  // Where it goes back to is the window manager's business; its size is ours.
  // On a loaded machine GTK can learn that the window is maximized after the
  // page has redrawn, and a double click then asks for what already is: the
  // user's second try is the test's too.
  Geometry restored;
  bool back = false;
  for (int attempt = 0; attempt < 3 && !back; ++attempt) {
    ASSERT_EQ(xwin({"click", "Vaskel", std::to_string(kStripX), std::to_string(kStripY), "2"}), 0);
    back = eventually(
        [&] {
          restored = geometry("Vaskel").value_or(Geometry{});
          return restored.w == moved.w && restored.h == moved.h;
        },
        5s);
  }
  EXPECT_TRUE(back) << "a second double click left the window at " << restored.x << "," << restored.y << " "
                    << restored.w << "x" << restored.h;

  // The close button closes the way the window manager's close does.
  ASSERT_EQ(xwin({"click", "Vaskel", std::to_string(kCloseX), std::to_string(kCloseY)}), 0);
  const auto status = wait_exit(app, 20s);
  if (!status) kill(app, SIGKILL), wait_exit(app, 5s);
  ASSERT_TRUE(status.has_value()) << "the close button did not end the program";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(fs::exists(config_dir_ / "opening.json"));
}

TEST_F(DesktopTest, SettingsWindowInTheDarkThemeHasTheSameTitleBarAndItsCloseButtonClosesIt) {
  home_.write("Library/Application Support/app.vaskel/config.json",
              "{\"vaultPath\": \"" + vault_.string() + "\", \"theme\": \"dark\"}\n");
  const pid_t app = start_app();
  ASSERT_TRUE(main_window_shown(app));
  window_shot("Vaskel", "titlebar-main-dark.png");
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    xwin({"key", "Vaskel", "comma"});
    opened = xwin({"wait", "Settings", "5"}) == 0;
  }
  ASSERT_TRUE(opened) << "the settings window did not open";
  ASSERT_TRUE(painted("Settings"));
  window_shot("Settings", "titlebar-settings-dark.png");

  ASSERT_EQ(xwin({"click", "Settings", std::to_string(kCloseX), std::to_string(kCloseY)}), 0);
  EXPECT_TRUE(eventually(
      [&] {
        return xwin({"wait", "Settings", "0"}) != 0;
      },
      10s))
      << "the close button left the settings window open";
  EXPECT_FALSE(wait_exit(app, 500ms).has_value()) << "closing the settings window ended the program";

  const auto status = close_main(app);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

// Where the note pane's actions are in the main window of a note opened in
// one pane: the "..." button at the header's right end, and its menu items.
constexpr int kActionsX = 1609, kActionsY = 69;
constexpr int kMenuItemX = 1480, kExportPdfY = 167, kExportHtmlY = 197, kCopyRichY = 227;

TEST_F(DesktopTest, NotesExportThroughTheHiddenPrintWindowAsPdfHtmlAndRichText) {
  const std::string note =
      "# Intro\n\nWords before the sections, with **bold** and a formula $E = mc^2$.\n\n## Setup\n\n"
      "```python\ndef greet(name):\n    return f\"Hello, {name}\"\n```\n\n## Usage\n\n"
      "| Step | What |\n| --- | --- |\n| 1 | Open the note |\n| 2 | Export it |\n\n"
      "![chart](.vaskel/assets/chart.png)\n\n```mermaid\ngraph LR\n  A[Start] --> B[Export]\n```\n\n"
      "$$\\int_0^1 x^2 \\, dx = \\frac{1}{3}$$\n\n# End\n\n中文内容：这是一段中文文字，用来检查导出的字体。\n\n"
      "## A heading of forty characters, all told.\n";
  home_.write("Field notes/notes/Export sample.md", note);
  const auto settings = [&](const char* paper) {
    home_.write("Library/Application Support/app.vaskel/config.json", "{\"vaultPath\": \"" + vault_.string() +
                                                                          "\", \"pdf\": {\"paper\": \"" + paper +
                                                                          "\", \"margins\": \"normal\"}}\n");
  };
  settings("a4");
  const fs::path out = home_.path() / "exports";
  fs::create_directories(out);
  const pid_t app = start_app();
  ASSERT_TRUE(main_window_shown(app));
  // Once the page has opened the vault (which makes its data folder).
  home_.write(
      "Field notes/.vaskel/assets/chart.png",
      // 96 by 48 pixels, teal with a light band: big enough to be seen on the page.
      *vaskel::base64::decode(
          "iVBORw0KGgoAAAANSUhEUgAAAGAAAAAwCAIAAABhdOiYAAAAZUlEQVR42u3YMQ0AIAwAwaqoTASgFQkdkICD7qSXvIIbP3IvNQUCQIAAAQIE"
          "CBAgAQIECBAgQIBmAd06agIECBAgQIAAAQIkQIAAAQL0HZDjY5gBAgQIECBAgAQIECBAgAABGtUD8cKT1miFAhsAAAAASUVORK5CYII="));
  ASSERT_EQ(second_launch({"vaskel://open?note=Export%20sample"}), 0);
  ASSERT_TRUE(eventually([&] { return page_got("vaskel-open-link"); }, 20s));
  std::this_thread::sleep_for(3s);

  // The menu's item, and the save dialog's answer typed in as a user would.
  const auto run_action = [&](int item_y, const std::optional<fs::path>& target) {
    bool open = false;
    for (int attempt = 0; attempt < 5 && !open; ++attempt) {
      xwin({"click", "Vaskel", std::to_string(kActionsX), std::to_string(kActionsY)});
      open = eventually(
          [&] {
            return std::atoi(
                       output_of({VASKEL_XWIN_BIN, "colors", "Vaskel", "1430", "100", "200", "150"}, env()).c_str()) >
                   4;
          },
          2s);
    }
    ASSERT_TRUE(open) << "the note's menu did not open";
    ASSERT_EQ(xwin({"click", "Vaskel", std::to_string(kMenuItemX), std::to_string(item_y)}), 0);
    if (!target) return;
    // The save dialog has no title of its own.
    ASSERT_TRUE(eventually(
        [&] {
          return output_of({VASKEL_XWIN_BIN, "count", ""}, env()) == "1\n";
        },
        20s))
        << "no save dialog";
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(xwin({"type", "", target->string() + "\\n"}), 0);
  };
  const auto written = [&](const fs::path& file, std::size_t done_before) {
    return eventually([&] { return times_got("vaskel-export-done") > done_before; }, 90s) && fs::exists(file) &&
           fs::file_size(file) > 0;
  };
  const auto tool = [&](const std::vector<std::string>& argv) { return output_of(argv, env()); };
  const fs::path shots = fs::path(std::getenv("VASKEL_TEST_TMP") ? std::getenv("VASKEL_TEST_TMP") : "/tmp");

  // PDF on A4: the paper, the outline nested as the headings are, the 40
  // characters whole, and every page drawn for someone to look at.
  const fs::path a4 = out / "Chosen name.pdf";
  run_action(kExportPdfY, a4);
  ASSERT_TRUE(written(a4, 0)) << "no PDF";
  const std::string info = tool({"pdfinfo", a4.string()});
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  // Titled with the note's name, not the file's.
  const auto title_at = info.find("Title:");
  ASSERT_NE(title_at, std::string::npos) << info;
  const std::string title = info.substr(title_at + 6, info.find('\n', title_at) - title_at - 6);
  EXPECT_EQ(title.substr(title.find_first_not_of(' ')), "Export sample");
  const auto outline = nlohmann::json::parse(tool({"qpdf", "--json", "--json-key=outlines", a4.string()}))["outlines"];
  std::function<std::string(const nlohmann::json&)> shape = [&](const nlohmann::json& items) {
    std::string text;
    for (const auto& item : items) {
      if (!text.empty()) text += ",";
      text += item["title"].get<std::string>();
      if (!item["kids"].empty()) text += "{" + shape(item["kids"]) + "}";
    }
    return text;
  };
  static_assert(std::string_view("A heading of forty characters, all told.").size() == 40);
  EXPECT_EQ(shape(outline), "Intro{Setup,Usage},End{A heading of forty characters, all told.}");
  // The Chinese line is drawn in glyphs whose text comes back out. WebKit's
  // printer (Skia) writes fonts with CFF outlines, as Noto CJK has, as Type 3
  // fonts of outlines without a name: every font is embedded and maps back
  // to Unicode.
  const std::string fonts = tool({"pdffonts", a4.string()});
  std::istringstream font_lines(fonts);
  std::string header, rule;
  std::getline(font_lines, header);
  std::getline(font_lines, rule);
  const auto emb = header.find(" emb ") + 1, uni = header.find(" uni ") + 1;
  int font_count = 0;
  for (std::string line; std::getline(font_lines, line); ++font_count) {
    ASSERT_GT(line.size(), uni + 3) << fonts;
    EXPECT_EQ(line.substr(emb, 3) + line.substr(uni, 3), "yesyes") << line;
  }
  EXPECT_GT(font_count, 0) << fonts;
  const std::string text = tool({"pdftotext", a4.string(), "-"});
  EXPECT_NE(text.find("内容"), std::string::npos) << text;
  EXPECT_NE(text.find("def greet(name):"), std::string::npos) << "the code block is not drawn";
  tool({"pdftoppm", "-r", "70", "-png", a4.string(), (shots / "export-pdf-a4").string()});

  // Letter, the setting read when the print window reports ready.
  settings("letter");
  const fs::path letter = out / "letter.pdf";
  run_action(kExportPdfY, letter);
  ASSERT_TRUE(written(letter, 1)) << "no Letter PDF";
  EXPECT_NE(tool({"pdfinfo", letter.string()}).find("612 x 792 pts (letter)"), std::string::npos);

  // HTML: one file, the vault's image inside it.
  const fs::path html = out / "Export sample.html";
  run_action(kExportHtmlY, html);
  ASSERT_TRUE(written(html, 2)) << "no HTML";
  std::ifstream in(html);
  const std::string doc((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(doc.starts_with("<!doctype html>\n")) << doc.substr(0, 60);
  EXPECT_NE(doc.find("src=\"data:image/png;base64,"), std::string::npos);
  EXPECT_EQ(doc.find("asset://"), std::string::npos);

  // Rich text: both forms on the clipboard, put there by the back end.
  run_action(kCopyRichY, std::nullopt);
  ASSERT_TRUE(eventually([&] { return page_got("vaskel-rich-text"); }, 60s));
  EXPECT_TRUE(tool({VASKEL_XWIN_BIN, "clipboard", "text/html"}).starts_with("<!doctype html>\n"));
  const std::string plain = tool({VASKEL_XWIN_BIN, "clipboard", "UTF8_STRING"});
  EXPECT_TRUE(plain.starts_with("# Intro")) << plain;
  EXPECT_NE(plain.find("中文内容"), std::string::npos) << plain;
  window_shot("Vaskel", "export-main-after.png");

  const auto status = close_main(app);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

}  // namespace
