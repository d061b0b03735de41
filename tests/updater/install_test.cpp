/*
 * Checks where an installed program's files are looked for, which installations are refused, and
 * what writing new files leaves on disk. target_of works out the paths from the program's path,
 * and install_refusal and install_files take its result.
 */
#include "updater/install.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/tempdir.hpp"

namespace vaskel::updater {
namespace {

namespace fs = std::filesystem;

// The module is optional: it is reported only if it exists, either beside the program or, for a
// program in bin, in the neighbouring lib/vaskel.
TEST(UpdateInstall, FindsTheModuleWhereTheProgramLoadsIt) {
  testing::TempDir dir;
  dir.write("a/vaskel", "p");
  EXPECT_EQ(target_of(dir / "a/vaskel").module, std::nullopt);
  dir.write("a/vaskel-desktop.so", "m");
  EXPECT_EQ(target_of(dir / "a/vaskel").module, dir / "a/vaskel-desktop.so");
  dir.write("b/bin/vaskel", "p");
  dir.write("b/lib/vaskel/vaskel-desktop.so", "m");
  EXPECT_EQ(target_of(dir / "b/bin/vaskel").module, dir / "b/lib/vaskel/vaskel-desktop.so");
}

TEST(UpdateInstall, PackageManagedInstallationsAreLeftToTheirManager) {
  // A program the system's packages own, wherever it is.
  for (const char* program : {"/usr/bin/env", "/bin/sh"}) {
    const auto why = install_refusal(target_of(program));
    ASSERT_TRUE(why) << program;
    EXPECT_NE(why->find("package manager"), std::string::npos) << *why;
  }
  const auto missing = install_refusal(target_of("/nonexistent/vaskel"));
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("cannot be found"), std::string::npos);
  EXPECT_TRUE(install_refusal(target_of({})));
}

TEST(UpdateInstall, ANewModuleTakesTheProgramsMode) {
  testing::TempDir dir;
  dir.write("vaskel", "old");
  ::chmod((dir / "vaskel").c_str(), 0711);
  // No module exists yet, so the new one goes beside the program and has no mode of its own to
  // keep. The unusual 0711 shows that the mode was copied from the program.
  ASSERT_TRUE(install_files(target_of(dir / "vaskel"), UpdateFiles{"new", std::string_view("module")}));
  EXPECT_EQ(dir.read("vaskel"), "new");
  EXPECT_EQ(dir.read("vaskel-desktop.so"), "module");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "vaskel-desktop.so").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0711u);
  ASSERT_EQ(::stat((dir / "vaskel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0711u);
}

}  // namespace
}  // namespace vaskel::updater
