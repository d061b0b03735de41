/*
 * Checks how the vault folder and its access level are chosen. resolve_with works on settings
 * passed in, so the order of sources and the level rules can be tested without a file, while
 * resolve takes its settings from config.json below config_dir. Temporary homes and scoped
 * environment variables stand in for the user's own, and each override ends with its block.
 */
#include "agents/vault_path.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/scoped_env.hpp"

namespace vaskel::agents::vault_path {
namespace {

namespace fs = std::filesystem;
using config::AppConfig;
using config::CliAccess;
using testing::ScopedEnv;
using testing::ScopedHome;
using testing::TempDir;

// Three different folders, one per source, so the returned path tells which source won.
TEST(CliVaultPath, ChoosesGivenThenEnvironmentThenSettings) {
  ScopedHome home;
  TempDir a, b, c;
  AppConfig settings;
  settings.vault_path = c.path().string();

  EXPECT_EQ(resolve_with(a.path().string(), std::nullopt, settings)->path, a.path().string());
  {
    ScopedEnv env("VASKEL_VAULT", b.path().string());
    // A given folder wins even while the variable is set.
    EXPECT_EQ(resolve_with(a.path().string(), std::nullopt, settings)->path, a.path().string());
    EXPECT_EQ(resolve_with(std::nullopt, std::nullopt, settings)->path, b.path().string());
  }
  {
    ScopedEnv env("VASKEL_VAULT", "");
    EXPECT_EQ(resolve_with(std::nullopt, std::nullopt, settings)->path, c.path().string())
        << "an empty VASKEL_VAULT falls through to vaultPath";
  }
  EXPECT_EQ(resolve_with(std::nullopt, std::nullopt, settings)->path, c.path().string());
}

TEST(CliVaultPath, Failures) {
  ScopedHome home;
  const auto none = resolve_with(std::nullopt, std::nullopt, AppConfig{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "not found: no vault: open one in Vaskel, pass --vault <folder>, or set VASKEL_VAULT");

  // An empty --vault does not fall back to the environment.
  TempDir b;
  // The variable names a real folder, so falling back to it would succeed; the failure below shows
  // that an empty option counts as given.
  ScopedEnv env("VASKEL_VAULT", b.path().string());
  const auto empty = resolve_with(std::string(), std::nullopt, AppConfig{});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "not found: vault folder not found: ");

  TempDir d;
  d.write("file.txt", "x");
  // A path that exists but is a regular file gives the same error as one that doesn't exist.
  const auto file = resolve_with((d / "file.txt").string(), std::nullopt, AppConfig{});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "not found: vault folder not found: " + (d / "file.txt").string());

  AppConfig empty_setting;
  empty_setting.vault_path = "";
  // The earlier override is still in force and would win over the settings, so the variable has to
  // be removed before vaultPath is reached.
  ScopedEnv no_env("VASKEL_VAULT", std::nullopt);
  EXPECT_EQ(resolve_with(std::nullopt, std::nullopt, empty_setting).error().message(),
            "not found: vault folder not found: ")
      << "an empty vaultPath is used, not skipped";
}

TEST(CliVaultPath, LinkToAFolderCounts) {
  ScopedHome home;
  TempDir d;
  fs::create_directory(d / "real");
  fs::create_directory_symlink(d / "real", d / "link");
  const auto t = resolve_with((d / "link").string(), std::nullopt, AppConfig{});
  ASSERT_TRUE(t);
  // Keeping the link's own path matters because stored access is looked up by that exact string,
  // not by the folder it leads to.
  EXPECT_EQ(t->path, (d / "link").string()) << "the path stays as chosen";
}

TEST(CliVaultPath, LevelIsStoredAccessLoweredByTheOption) {
  ScopedHome home;
  TempDir v;
  const std::string p = v.path().string();
  struct Case {
    std::optional<CliAccess> stored;
    std::optional<Level> access;
    Level want;
  };
  // The result is the lower of the stored access and the option, with no stored access counting as
  // read. So full asked for with nothing stored still gives read, and write asked for on a full
  // vault gives write. The option can't raise a level.
  const Case cases[] = {
      {std::nullopt, std::nullopt, Level::read},
      {std::nullopt, Level::full, Level::read},
      {std::nullopt, Level::off, Level::off},
      {CliAccess::full, std::nullopt, Level::full},
      {CliAccess::full, Level::write, Level::write},
      {CliAccess::read_only, Level::full, Level::read},
      {CliAccess::off, Level::full, Level::off},
      {CliAccess::off, std::nullopt, Level::off},
      {CliAccess::read_write, std::nullopt, Level::write},
      {CliAccess::read_write, Level::read, Level::read},
  };
  for (const auto& c : cases) {
    AppConfig s;
    // A missing entry is a case of its own, so the key is left out instead of being stored as off.
    if (c.stored) s.cli_access[p] = *c.stored;
    const auto t = resolve_with(p, c.access, s);
    ASSERT_TRUE(t);
    // In the failure output, -1 stands for a value that wasn't given.
    EXPECT_EQ(t->level, c.want) << (c.stored ? int(*c.stored) : -1) << " " << (c.access ? int(c.access->value()) : -1);
  }
}

TEST(CliVaultPath, AccessKeyMatchesByteForByte) {
  ScopedHome home;
  TempDir v;
  AppConfig s;
  s.vault_path = v.path().string();
  s.cli_access[v.path().string()] = CliAccess::full;
  // The trailing slash names the same folder but not the same key, so the stored full access isn't
  // found and the default of read applies.
  EXPECT_EQ(resolve_with(v.path().string() + "/", std::nullopt, s)->level, Level::read);
  EXPECT_EQ(resolve_with(std::nullopt, std::nullopt, s)->level, Level::full);
}

TEST(CliVaultPath, ResolveReadsConfigJson) {
  ScopedHome home;
  TempDir v;
  // No config.json at all: --vault works at read.
  auto t = resolve(v.path().string(), std::nullopt);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->level, Level::read);

  fs::create_directories(home.config_dir());
  // The unknown key must be ignored, so a config with settings this code doesn't know can still be
  // read.
  nlohmann::json cfg = {{"vaultPath", v.path().string()},
                        {"cliAccess", {{v.path().string(), "readWrite"}}},
                        {"somethingNew", 1}};
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before resolve reads it.
  std::ofstream(home.config_dir() / "config.json") << cfg.dump(2);
  t = resolve(std::nullopt, std::nullopt);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (Target{v.path().string(), Level::write}));

  // A file that does not parse would read as the defaults, which give every
  // vault read access, also one the user turned off: refused, naming it.
  cfg["cliAccess"][v.path().string()] = "off";
  // A trailing comma, a byte order mark before otherwise valid JSON, and an empty file. The empty
  // file isn't treated like a missing one.
  for (const std::string& broken : {cfg.dump() + ",", "\xEF\xBB\xBF" + cfg.dump(), std::string()}) {
    std::ofstream(home.config_dir() / "config.json") << broken;
    // Naming the vault doesn't get round the broken file, because the level would still have to
    // come from it.
    for (const auto& vault : {std::optional<std::string>(), std::optional<std::string>(v.path().string())}) {
      const auto refused = resolve(vault, std::nullopt);
      ASSERT_FALSE(refused) << broken;
      EXPECT_NE(refused.error().message().find((home.config_dir() / "config.json").string()), std::string::npos)
          << refused.error().message();
    }
  }
}

// Without a configuration folder nothing was ever stored: a run with
// --vault works at read, as with no config.json.
TEST(CliVaultPath, NoConfigurationFolderMeansTheDefaults) {
  ScopedHome home;
  TempDir v;
  {
    ScopedEnv no_home("HOME", std::nullopt);
    // Both variables must go, since USERPROFILE is used when HOME is missing.
    ScopedEnv no_profile("USERPROFILE", std::nullopt);
    // Asking for full shows that the option is still capped at read when there are no settings at
    // all.
    const auto t = resolve(v.path().string(), Level::full);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(*t, (Target{v.path().string(), Level::read}));
    const auto none = resolve(std::nullopt, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(),
              "not found: no vault: open one in Vaskel, pass --vault <folder>, or set VASKEL_VAULT");
  }
  // A home below a file: the folder cannot be made there.
  std::ofstream(home.home() / "file") << "x";
  ScopedEnv blocked("HOME", (home.home() / "file" / "home").string());
  const auto t = resolve(v.path().string(), std::nullopt);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->level, Level::read);
}

TEST(CliVaultPath, ConfigDir) {
  ScopedHome home;
  EXPECT_EQ(config_dir(), home.config_dir());
  {
    ScopedEnv no_home("HOME", std::nullopt);
    // Used when HOME is unset; the same subfolders are then added below it.
    ScopedEnv profile("USERPROFILE", home.home().string() + "/p");
    EXPECT_EQ(config_dir(), home.home() / "p" / "Library" / "Application Support" / "app.vaskel");
  }
  // Expecting no folder relies on USERPROFILE being unset again after the block above.
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(config_dir(), std::nullopt);
}

}  // namespace
}  // namespace vaskel::agents::vault_path
