// `vaskel-devhost serve` as the browser tests use it, from outside: the
// replies of /invoke, the gate on Host and Origin, scripted dialogs and the
// files of the front end folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/tempdir.hpp"

// POSIX leaves the declaration of this variable to the program. It supplies the environment handed
// to the spawned processes.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vaskel::testing::TempDir;

// Owns one server process. The constructor starts it and waits for the line that names its port,
// and the process is ended and reaped either by stop() or by the destructor.
class Serve {
 public:
  // A start that fails does not throw; it leaves the port at 0, which SetUp checks before a client
  // is made.
  Serve(const std::vector<std::string>& extra, const fs::path& home) {
    int out[2];
    if (pipe(out) != 0) return;
    // Port 0 lets the system choose a free port, so test processes can run side by side. The real
    // number is read from the output below.
    std::vector<std::string> args{VASKEL_DEVHOST_BIN, "serve", "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    // argv holds pointers into the strings of `args`, so `args` must be complete before this loop
    // and outlive the spawn. The closing null ends the list, as it does for envp.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The test's own HOME goes in first and the inherited one is skipped, because with two entries
    // it would be unclear which one the child sees.
    std::vector<std::string> envs{"HOME=" + home.string(), "DO_NOT_TRACK=1"};
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("HOME=")) envs.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output becomes the write end of the pipe, and the child closes the read
    // end, which only the parent needs.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to drop its own write end. Otherwise a child that exits without printing
    // would not end the stream, and the loop would sit out its full timeout.
    close(out[1]);
    std::string line;
    // Reads one byte at a time up to the first line break. The 30 seconds apply to each wait, not
    // to the whole line, and a timeout leaves whatever has arrived so far for the search below.
    pollfd p{out[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 30'000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::smatch m;
    if (std::regex_search(line, m, std::regex("127\\.0\\.0\\.1:(\\d+)/"))) port_ = std::stoi(m[1]);
  }
  // Waiting after the signal makes sure the server is gone before the test removes its folders.
  // After stop() pid_ is -1 and nothing happens here.
  ~Serve() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  int port() const { return port_; }
  // SIGTERM and the exit status.
  int stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Keeps the destructor from signalling a process id that was already reaped and may belong to
    // another process by then.
    pid_ = -1;
    // A process killed by the signal itself has no exit status and gives -1, so it cannot pass for
    // a clean exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.write("vault/notes/a.md", "alpha\n");
    tmp_.write("web/index.html", "<!doctype html><script type=module src=/assets/main.js></script>");
    tmp_.write("web/assets/main.js", "console.log(1)");
    tmp_.write("secret.txt", "secret");
    // A link inside the served folder that points out of it: its path looks harmless, and only
    // resolving it reveals the target.
    fs::create_symlink(tmp_ / "secret.txt", tmp_ / "web/assets/leak.js");
    fs::create_directories(tmp_ / "home");
    serve_ = std::make_unique<Serve>(std::vector<std::string>{"--vault", (tmp_ / "vault").string(), "--web",
                                                              (tmp_ / "web").string()},
                                     tmp_ / "home");
    // A fatal failure in SetUp keeps the test body from running, so no test uses a null client_.
    ASSERT_GT(serve_->port(), 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", serve_->port());
  }

  json invoke(const std::string& command, const std::string& body = "{}") {
    // Command failures also come back with status 200; the outcome is in the `ok` field of the
    // body.
    auto r = client_->Post(("/invoke/" + command).c_str(), body, "text/plain");
    // A fatal assertion needs a function returning void, so a failed request is recorded here and
    // null is returned by hand.
    EXPECT_TRUE(r);
    if (!r) return nullptr;
    EXPECT_EQ(r->status, 200);
    return json::parse(r->body);
  }

  // Destroyed in reverse order: first the client, then the server, and last the folders the server
  // reads from.
  TempDir tmp_;
  std::unique_ptr<Serve> serve_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServeTest, InvokeAnswersAsTheLineModeDoes) {
  EXPECT_EQ(invoke("read_note", R"({"rel":"a.md"})"), json({{"ok", true}, {"value", "alpha\n"}}));
  EXPECT_EQ(invoke("read_note", R"({"rel":"b.md"})"),
            json({{"ok", false}, {"error", {{"kind", "not_found"}, {"message", "not found: b.md"}}}}));
  // An unknown command is refused with a plain string, while a failure inside a command, as above,
  // is an object with kind and message.
  EXPECT_EQ(invoke("nope"), json({{"ok", false}, {"error", "Command nope not found"}}));
  EXPECT_EQ(invoke("read_note", "{}")["error"],
            "invalid args `rel` for command `read_note`: command read_note missing required key rel");
  // Bytes that are not JSON reach the command as a raw payload.
  EXPECT_NE(invoke("read_note", "not json")["error"].get<std::string>().find("bytes payload"), std::string::npos);
}

TEST_F(ServeTest, ShellCommandsGoThroughTheCapability) {
  EXPECT_EQ(invoke("shell:app.name"), json({{"ok", true}, {"value", "Vaskel"}}));
  // Only the refusal is checked, not its wording. The call after it is permitted and answers null.
  EXPECT_FALSE(invoke("shell:window.set_size")["ok"].get<bool>());
  EXPECT_EQ(invoke("shell:window.start_dragging"), json({{"ok", true}, {"value", nullptr}}));
}

TEST_F(ServeTest, RefusesOtherHostsAndOrigins) {
  auto other_origin = client_->Post("/invoke/load_tree", {{"Origin", "https://evil.example"}}, "{}", "text/plain");
  ASSERT_TRUE(other_origin);
  EXPECT_EQ(other_origin->status, 403);
  auto other_host = client_->Get("/", {{"Host", "evil.example"}});
  ASSERT_TRUE(other_host);
  EXPECT_EQ(other_host->status, 403);
  // The port is part of an origin, so the accepted value has to be built from the port this server
  // received.
  const std::string own = "http://127.0.0.1:" + std::to_string(serve_->port());
  auto own_origin = client_->Post("/invoke/load_tree", {{"Origin", own}}, "{}", "text/plain");
  ASSERT_TRUE(own_origin);
  EXPECT_EQ(own_origin->status, 200);
}

TEST_F(ServeTest, ScriptedDialogAnswers) {
  fs::create_directories(tmp_ / "other");
  // The queued answer is a JSON string holding the folder path. It serves one dialog only, so the
  // second choose_vault below finds the queue empty.
  auto queued = client_->Post("/dialog", json((tmp_ / "other").string()).dump(), "application/json");
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->status, 200);
  auto chosen = invoke("choose_vault");
  ASSERT_TRUE(chosen["ok"].get<bool>()) << chosen.dump();
  EXPECT_EQ(chosen["value"]["name"], "other");
  EXPECT_EQ(invoke("choose_vault"), json({{"ok", true}, {"value", nullptr}}));  // nothing queued: cancel
  auto bad = client_->Post("/dialog", "{", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

TEST_F(ServeTest, ServesTheFrontEndFolderAndNothingOutsideIt) {
  auto page = client_->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
  const auto policy = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(policy.find("connect-src 'self' ipc:"), std::string::npos);
  // The hash source lets a particular inline script run without allowing inline scripts in
  // general.
  EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos);

  auto script = client_->Get("/assets/main.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, "console.log(1)");
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript");
  // The policy goes out with the page and not with its scripts.
  EXPECT_TRUE(script->get_header_value("Content-Security-Policy").empty());

  // Tries a link, a plain parent path, an encoded one and an unknown page. Just the body is
  // checked, since it is the file's content that must not appear, whatever the status.
  for (const char* path : {"/assets/leak.js", "/../secret.txt", "/assets/%2e%2e/%2e%2e/secret.txt", "/no/such/page"}) {
    auto r = client_->Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->body.find("secret"), std::string::npos) << path;
  }
}

// The vault's image store is served as the desktop's asset scheme serves
// it; nothing else of the disk is, however the path is spelled.
TEST_F(ServeTest, ServesTheImageStoreUnderAsset) {
  auto saved = invoke("save_image_asset", R"({"data":"iVBORw0KGgo=","extension":"png"})");
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  const std::string path = saved["value"];
  // The saved value is an absolute path with its own leading slash, so it is appended directly to
  // "/asset".
  auto image = client_->Get(("/asset" + path).c_str());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  // The length is given explicitly so that exactly these eight bytes, the PNG signature, are
  // compared.
  EXPECT_EQ(image->body, std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");

  tmp_.write("vault/.vaskel/assets/a b.png", "png");
  // Resolves links in the path of the temporary folder, so the store is spelled by its real
  // location.
  const std::string store = (fs::canonical(tmp_ / "vault") / ".vaskel/assets").string();
  auto spaced = client_->Get(("/asset" + store + "/a%20b.png").c_str());
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->status, 200);
  EXPECT_EQ(spaced->body, "png");

  // Inside the store an absent file is 404, whereas the paths below that lead out of it get 403.
  auto missing = client_->Get(("/asset" + store + "/none.png").c_str());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // Two steps up from .vaskel/assets is the vault itself, so the second and third paths name
  // notes/a.md, a file that exists. The third hides the dots behind percent encoding.
  for (const std::string& outside : {"/asset" + (tmp_ / "secret.txt").string(), "/asset" + store + "/../../notes/a.md",
                                     "/asset" + store + "/%2e%2e/%2e%2e/notes/a.md"}) {
    auto r = client_->Get(outside.c_str());
    ASSERT_TRUE(r) << outside;
    EXPECT_EQ(r->status, 403) << outside;
    EXPECT_EQ(r->body.find("alpha"), std::string::npos) << outside;
  }
}

// Status 0 requires the server to handle the signal: the default action would kill it and stop()
// would return -1.
TEST_F(ServeTest, StopsCleanlyOnSigterm) { EXPECT_EQ(serve_->stop(), 0); }

TEST(ServeArgs, PortIsRequiredAndChecked) {
  TempDir tmp;
  // No port at all, a port that is no number, one above the maximum of 65535, and an unknown
  // option after a valid port.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"serve"},
                                               {"serve", "--port", "x"},
                                               {"serve", "--port", "70000"},
                                               {"serve", "--port", "0", "--bogus"}}) {
    std::vector<std::string> all{VASKEL_DEVHOST_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Discards the child's error output, which would otherwise clutter the test log.
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 2) << args.back();
  }
}

}  // namespace
