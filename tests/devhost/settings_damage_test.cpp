// Start-up with a settings file that cannot be used: damaged (it is set
// aside, and agents must not get more than the user had allowed), or in a
// configuration folder that is mounted read-only (the host starts with what
// it can read). Checked through the dev host, which starts as the desktop
// does, and through the real command line.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::ok;
using vaskel::testing::Ran;
using vaskel::testing::run_child;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

constexpr const char* kConfigRel = "Library/Application Support/app.vaskel/config.json";

struct Home {
  TempDir home;
  TempVault vault;
  fs::path dir() const { return home.path() / "Library/Application Support/app.vaskel"; }
  fs::path file() const { return dir() / "config.json"; }
  std::vector<std::string> env() const {
    return {"HOME=" + home.path().string(), "USERPROFILE", "VASKEL_VAULT", "DO_NOT_TRACK=1"};
  }
  Ran vaskel(std::vector<std::string> args) const {
    args.insert(args.begin(), VASKEL_BIN);
    return run_child(args, env());
  }
  std::vector<fs::path> set_aside() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir()))
      if (e.path().filename().string().starts_with("config.json.bad-")) out.push_back(e.path());
    return out;
  }
};

}  // namespace

// The user turned agents off for the vault and kept the endpoint running;
// then the file was damaged. Starting the host that opens the vault sets the
// file aside and writes one that keeps the vault off, and the main window is
// told; the command line then refuses to read the vault.
TEST(DevHostSettingsDamage, ADamagedFileKeepsAgentsOff) {
  struct Case {
    const char* name;
    std::function<void(const Home&)> damage;
    bool vault_named;  // the damaged text still names the vault
  };
  auto text = [](std::function<std::string(const std::string&)> f) {
    return [f](const Home& h) {
      const json own = {{"vaultPath", h.vault.root().string()},
                        {"cliAccess", {{h.vault.root().string(), "off"}, {"/elsewhere", "off"}}},
                        {"mcpServer", {{"enabled", true}, {"port", 0}, {"token", "t"}}}};
      h.home.write(kConfigRel, f(own.dump(2)));
    };
  };
  const Case cases[] = {
      {"a trailing comma", text([](const std::string& s) { return s.substr(0, s.size() - 1) + ",}"; }), true},
      {"a byte-order mark", text([](const std::string& s) { return "\xEF\xBB\xBF" + s; }), true},
      {"an empty file", text([](const std::string&) { return std::string(); }), false},
      {"a folder", [](const Home& h) { fs::create_directories(h.file() / "x"); }, false},
  };
  for (const auto& c : cases) {
    Home h;
    h.vault.note("a.md", "# A\n");
    c.damage(h);
    {
      DevHost host(h.vault.root(), h.env());
      const json notices = ok(host.call("take_settings_notices"));
      const auto aside = h.set_aside();
      ASSERT_EQ(aside.size(), 1u) << c.name;
      const json told = {{"kind", "setAside"}, {"file", h.file().string()}, {"aside", aside[0].string()}};
      EXPECT_EQ(notices, json::array({told})) << c.name;
      EXPECT_EQ(ok(host.call("take_settings_notices")), json::array()) << c.name << ": told once";
      EXPECT_EQ(host.finish(), 0);
    }
    json file = json::parse(h.home.read(kConfigRel));
    EXPECT_EQ(file["vaultPath"], h.vault.root().string()) << c.name;
    EXPECT_EQ(file["cliAccess"][h.vault.root().string()], "off") << c.name;
    EXPECT_EQ(file["cliAccess"].contains("/elsewhere"), c.vault_named) << c.name;
    EXPECT_EQ(file["mcpServer"]["enabled"], false) << c.name;

    const Ran r = h.vaskel({"read", "a.md"});
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
    EXPECT_EQ(r.err, "vaskel: invalid input: agent access to this vault is off — turn it on in Vaskel Settings\n")
        << c.name;
  }
}

namespace {

// Runs `body` in a child whose view of `folder` is a read-only mount (a
// mount namespace of its own); its exit status, or nullopt where such a
// mount cannot be made here.
std::optional<int> with_read_only(const fs::path& folder, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      ::_exit(77);
    int status = 1;
    try {
      status = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    ::_exit(status);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  if (!WIFEXITED(st)) return -1;
  if (WEXITSTATUS(st) == 77) return std::nullopt;
  return WEXITSTATUS(st);
}

}  // namespace

// A configuration folder mounted read-only, private or not: the host opens
// the vault it is given, answers with the settings it can read, and reports
// the saves that fail; the command line reads at read level.
TEST(DevHostSettingsDamage, AReadOnlyConfigurationFolderStillStarts) {
  for (const unsigned mode : {0700u, 0755u}) {
    Home h;
    h.vault.note("a.md", "# A\n");
    h.home.write(kConfigRel, json({{"language", "zh-CN"}}).dump());
    fs::permissions(h.dir(), fs::perms(mode), fs::perm_options::replace);
    const auto status = with_read_only(h.dir(), [&]() -> int {
      DevHost host(h.vault.root(), h.env());
      const json notices = ok(host.call("take_settings_notices"));
      if (notices.size() != 1 || notices[0]["kind"] != "saveFailed" || notices[0]["file"] != h.file().string() ||
          notices[0]["message"].get<std::string>().find("Read-only file system") == std::string::npos) {
        std::fprintf(stderr, "notices: %s\n", notices.dump().c_str());
        return 2;
      }
      if (ok(host.call("get_language")) != "zh-CN") return 3;
      const json tree = ok(host.call("load_tree"));
      if (!tree.is_array() || tree.empty()) return 4;
      // A setter says at once that it could not save.
      const json set = host.call("set_theme", {{"theme", "dark"}});
      if (set.value("ok", true)) return 5;
      if (host.finish() != 0) return 6;

      const Ran r = h.vaskel({"read", "a.md", "--vault", h.vault.root().string()});
      if (r.status != 0 || !r.out.starts_with("# A\n")) {
        std::fprintf(stderr, "vaskel read: %d %s %s\n", r.status, r.out.c_str(), r.err.c_str());
        return 7;
      }
      return 0;
    });
    if (!status) GTEST_SKIP() << "no private read-only mount can be made here";
    EXPECT_EQ(*status, 0) << "mode " << std::oct << mode;
    EXPECT_EQ(h.home.read(kConfigRel), R"({"language":"zh-CN"})");
  }
}
