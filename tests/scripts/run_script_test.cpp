// scripts/run.sh decides what a user sees: the desktop window when a display
// exists and the desktop module is built beside the program, else the
// command line at work on the sample vault, else the dev host. The real
// program and module of this build stand in the build folder it is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/child.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using vaskel::testing::run_child;
using vaskel::testing::TempDir;

namespace {

enum class Module { built, missing, not_a_module };

struct Case {
  const char* name;
  const char* display;  // DISPLAY, or nullptr for unset
  const char* wayland;  // WAYLAND_DISPLAY, or nullptr for unset
  Module module;
  bool program_built;
  const char* shown;
};

class RunScript : public ::testing::TestWithParam<Case> {};

TEST_P(RunScript, StartsWhatCanRun) {
  const Case& c = GetParam();
  TempDir build;
  const fs::path program(VASKEL_BIN);
  fs::create_symlink(program, build / "vaskel");
  if (c.module == Module::built)
    fs::create_symlink(program.parent_path() / "vaskel-desktop.so", build / "vaskel-desktop.so");
  if (c.module == Module::not_a_module) build.write("vaskel-desktop.so", "not a module\n");

  const std::string script = std::string(VASKEL_SOURCE_DIR) + "/scripts/run.sh";
  const auto ran =
      run_child({"bash", "-c", "source \"$1\" && VASKEL_BUILT=$2 && start_mode", "run-script-test", script,
                 c.program_built ? "1" : "0"},
                {"VASKEL_BUILD=" + build.path().string(),
                 c.display ? std::string("DISPLAY=") + c.display : std::string("DISPLAY"),
                 c.wayland ? std::string("WAYLAND_DISPLAY=") + c.wayland : std::string("WAYLAND_DISPLAY")});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, std::string(c.shown) + "\n") << ran.err;
}

INSTANTIATE_TEST_SUITE_P(
    Choices, RunScript,
    ::testing::Values(Case{"x11_and_module", ":99", nullptr, Module::built, true, "desktop"},
                      Case{"wayland_and_module", nullptr, "wayland-0", Module::built, true, "desktop"},
                      Case{"no_display", nullptr, nullptr, Module::built, true, "cli"},
                      Case{"display_without_module", ":99", nullptr, Module::missing, true, "cli"},
                      Case{"display_with_a_broken_module", ":99", nullptr, Module::not_a_module, true, "cli"},
                      Case{"nothing_built", ":99", nullptr, Module::built, false, "devhost"},
                      Case{"no_display_nothing_built", nullptr, nullptr, Module::missing, false, "devhost"}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
