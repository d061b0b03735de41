// The agent settings commands on their own: token, access, the command-line
// link, the port fallback and the agents online.
#include "agents/app_api.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "settings/config.hpp"
#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

namespace vaskel::agents::app_api {
namespace {

using testing::ScopedEnv;
using testing::ScopedHome;
using testing::TempVault;

// On Linux /proc/self/exe is a link to the running program, here the test binary. An installed
// command-line link is expected to point at this path.
fs::path self() { return fs::read_symlink("/proc/self/exe"); }

// The stored settings live below the scoped home, so a test begins without a config file, and what
// one test stores does not reach the next.
class AppApi : public ::testing::Test {
 protected:
  ScopedHome home;
  TempVault vault;
  McpServer slot;
  // Runs even when an assertion ended the test early, so no endpoint outlives its test. It also
  // runs before the members go, while the scoped home that stop stores its setting in is still
  // there. The result is dropped because many tests start nothing.
  void TearDown() override { (void)mcp_server_stop(slot); }
  // For these commands a vault is open once its path is in the stored settings; no further step is
  // needed.
  void open_vault() {
    ASSERT_TRUE(config::update([&](config::AppConfig& c) { c.vault_path = vault.root().string(); }));
  }
};

TEST_F(AppApi, TokenIsMadeOnceAndRotated) {
  ASSERT_TRUE(ensure_token());
  const std::string first = config::load().mcp_server.token;
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{64}")));
  // A second call finds the stored token and keeps it. A new one would lock out agents already set
  // up with the first.
  ASSERT_TRUE(ensure_token());
  EXPECT_EQ(config::load().mcp_server.token, first);
  ASSERT_TRUE(mcp_rotate_token());
  EXPECT_NE(config::load().mcp_server.token, first);
  struct stat st {};
  ASSERT_EQ(::stat((home.config_dir() / "config.json").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. The file holds the token, so its owner alone
  // may read and write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AppApi, SetAccessNeedsAnOpenVault) {
  const auto refused = mcp_set_access(config::CliAccess::full);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "not found: no vault is open");
  // The refusal comes before anything is stored, so not even a file with defaults appears.
  EXPECT_FALSE(fs::exists(home.config_dir() / "config.json"));
  open_vault();
  // Access is stored per vault path. The entry for another vault is put in first to show that
  // setting this vault's access leaves it alone.
  ASSERT_TRUE(config::update([](config::AppConfig& c) { c.cli_access["/other"] = config::CliAccess::off; }));
  ASSERT_TRUE(mcp_set_access(config::CliAccess::read_write));
  const auto cfg = config::load();
  EXPECT_EQ(cfg.cli_access.at(vault.root().string()), config::CliAccess::read_write);
  EXPECT_EQ(cfg.cli_access.at("/other"), config::CliAccess::off);
}

TEST_F(AppApi, StatusWithoutVault) {
  const auto s = mcp_status(slot);
  ASSERT_TRUE(s);
  const auto j = s->to_json();
  // Fields without a value are present as null and not left out, so a reader can rely on the keys.
  EXPECT_EQ(j["vaultPath"], nullptr);
  EXPECT_EQ(j["access"], "readOnly");
  EXPECT_EQ(j["sessions"], nlohmann::ordered_json::array());
  EXPECT_EQ(j["installedAt"], nullptr);
  EXPECT_EQ(j["server"]["running"], false);
  EXPECT_EQ(j["server"]["port"], 13200);
  EXPECT_EQ(j["server"]["activity"], nullptr);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // This is the ordered json type, so the list checks the order of the fields as well as their
  // names.
  EXPECT_EQ(keys, (std::vector<std::string>{"vaultPath", "access", "sessions", "executable", "installedAt", "server"}));
}

TEST_F(AppApi, BusyPortFallsToTheNextAndIsStored) {
  // Hold a port so the endpoint must take the next one.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 in the zeroed address, so bind lets the system pick a free one; getsockname
  // below reads back which one it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(s, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::uint16_t busy = ntohs(addr.sin_port);
  // The next port is tried upwards, and above 65535 there is none.
  if (busy == 65535) GTEST_SKIP() << "no port above";
  ASSERT_TRUE(config::update([&](config::AppConfig& c) { c.mcp_server.port = busy; }));

  ASSERT_TRUE(mcp_server_start(slot));
  const auto status = mcp_status(slot);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->server.running);
  EXPECT_GT(status->server.port, busy);
  // The fallback stays within ten ports: with 40000 busy, the endpoint lands somewhere from 40001
  // to 40010.
  EXPECT_LE(status->server.port, busy + 10);
  const auto cfg = config::load();
  EXPECT_TRUE(cfg.mcp_server.enabled);
  // The port really in use replaces the busy one in the settings, so that what is stored matches
  // where the endpoint listens.
  EXPECT_EQ(cfg.mcp_server.port, status->server.port);
  ::close(s);
}

TEST_F(AppApi, StopWhenNothingRunsStillStoresOff) {
  ASSERT_TRUE(config::update([](config::AppConfig& c) { c.mcp_server.enabled = true; }));
  ASSERT_TRUE(mcp_server_stop(slot));
  // The stored choice is cleared although the slot is empty; otherwise autostart would bring the
  // endpoint back.
  EXPECT_FALSE(config::load().mcp_server.enabled);
}

TEST_F(AppApi, AutostartFollowsTheStoredChoice) {
  autostart(slot);
  // With nothing stored the endpoint counts as switched off, so autostart leaves the slot empty.
  EXPECT_FALSE(slot.handle);
  ASSERT_TRUE(config::update([](config::AppConfig& c) {
    c.mcp_server.enabled = true;
    // Port 0 asks the system for a free port. The checks below expect the actual port to be stored
    // in its place, and a token to be made, since none existed.
    c.mcp_server.port = 0;
  }));
  autostart(slot);
  ASSERT_TRUE(slot.handle);
  EXPECT_GT(slot.handle->port(), 0);
  EXPECT_EQ(config::load().mcp_server.port, slot.handle->port());
  EXPECT_EQ(config::load().mcp_server.token.size(), 64u);
}

TEST_F(AppApi, InstallAndUninstallTheLink) {
  const fs::path link = home.home() / ".local/bin/vaskel";
  {
    // The folder stands in PATH with a trailing slash, and still has to be recognised as the
    // link's folder.
    ScopedEnv path("PATH", (home.home() / ".local/bin/").string() + ":/usr/bin");
    const auto out = mcp_install_cli();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->path, link.string());
    EXPECT_TRUE(out->on_path);
  }
  EXPECT_TRUE(points_to(link, self()));
  EXPECT_EQ(*mcp_status(slot)->installed_at, link.string());
  {
    ScopedEnv path("PATH", std::nullopt);
    const auto again = mcp_install_cli();  // a link to this program is replaced
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->on_path);
  }
  ASSERT_TRUE(mcp_uninstall_cli());
  // symlink_status looks at the link itself. A plain exists(link) would follow it, and report a
  // dangling link as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  ASSERT_TRUE(mcp_uninstall_cli());  // nothing there: fine
}

TEST_F(AppApi, LinkToAnotherProgramIsReplacedButNotUninstalled) {
  const fs::path link = home.home() / ".local/bin/vaskel";
  fs::create_directories(link.parent_path());
  fs::create_symlink("/usr/bin/true", link);
  // Uninstall succeeds but leaves a link that leads to another program, while install takes the
  // name over. So install can replace a foreign link that uninstall would not remove.
  ASSERT_TRUE(mcp_uninstall_cli());
  EXPECT_EQ(fs::read_symlink(link), "/usr/bin/true");
  ASSERT_TRUE(mcp_install_cli());
  EXPECT_EQ(fs::read_symlink(link), self());
}

TEST_F(AppApi, AFileAtTheLinkIsKept) {
  const fs::path link = home.home() / ".local/bin/vaskel";
  fs::create_directories(link.parent_path());
  { std::ofstream(link) << "mine"; }
  const auto refused = mcp_install_cli();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "invalid input: " + link.string() + " already exists and isn't a link; remove it first");
  // A regular file may be the user's own program, so install refuses and leaves it where it is,
  // unlike a link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
}

TEST_F(AppApi, NoHomeFolder) {
  // This hides the fixture's HOME for the rest of the test, so neither command has a folder to put
  // the link in.
  ScopedEnv no_home("HOME", std::nullopt);
  const auto install = mcp_install_cli();
  const auto uninstall = mcp_uninstall_cli();
  ASSERT_FALSE(install);
  ASSERT_FALSE(uninstall);
  for (const AppError& e : {install.error(), uninstall.error()}) {
    EXPECT_EQ(e.kind(), ErrorKind::other);
    EXPECT_EQ(e.message(), "home folder is not set");
  }
}

TEST_F(AppApi, AgentsOnlineJoinsStdioAndHttpClients) {
  open_vault();
  const fs::path sessions = home.config_dir() / "mcp-sessions";
  fs::create_directories(sessions);
  // Writes a session file of the kind a stdio agent leaves. The callers pass the test's own
  // process id, which belongs to a process that is certainly running.
  auto write = [&](const std::string& file, std::uint32_t pid, const std::string& vault_text,
                   const std::string& client) {
    std::ofstream(sessions / file) << presence::to_json(presence::Session{pid, vault_text, client, 1}).dump();
  };
  write("a.json", static_cast<std::uint32_t>(::getpid()), vault.root().string(), "My Agent");
  write("b.json", static_cast<std::uint32_t>(::getpid()), vault.root().string(), "!!!");
  write("c.json", static_cast<std::uint32_t>(::getpid()), "/another/vault", "Elsewhere");
  const auto names = agents_online({"My Agent", "Zed", "", "  "});
  ASSERT_TRUE(names);
  // "My Agent" is in both sources but comes out once, as "My-Agent". "!!!", the empty name and the
  // blank one leave no usable name and are dropped, and "Elsewhere" belongs to another vault.
  EXPECT_EQ(*names, (std::vector<std::string>{"My-Agent", "Zed"}));
}

}  // namespace
}  // namespace vaskel::agents::app_api
