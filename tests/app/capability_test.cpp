/*
 * Checks the list of granted shell commands and the function that refuses calls outside it. One
 * test takes the whole list apart by service, the others ask about single calls, where an empty
 * optional means the call may run and a string says why it may not.
 */
#include "app/capability.hpp"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vaskel::app {
namespace {

TEST(Capability, GrantsExactly107ShellCommands) {
  const auto granted = granted_shell_commands();
  EXPECT_EQ(granted.size(), 107u);
  // A set drops repeats, so equal sizes prove that no name is listed twice.
  std::set<std::string_view> unique(granted.begin(), granted.end());
  EXPECT_EQ(unique.size(), granted.size());
  std::map<std::string, int> per_service;
  for (auto name : granted) {
    ASSERT_TRUE(is_shell_command(name)) << name;
    const auto rest = name.substr(kShellPrefix.size());
    // The part before the first dot is counted: "window.close" adds one to "window".
    per_service[std::string(rest.substr(0, rest.find('.')))]++;
  }
  // These counts add up to 107, so a command that moves between services fails here even though
  // the total holds.
  const std::map<std::string, int> expected{{"app", 8},       {"dialog", 5}, {"event", 4},   {"image", 5},
                                            {"menu", 22},     {"opener", 2}, {"path", 8},    {"process", 2},
                                            {"resources", 1}, {"tray", 12},  {"updater", 4}, {"webview", 4},
                                            {"window", 30}};
  EXPECT_EQ(per_service, expected);
}

TEST(Capability, HoldsForTheThreeWindowsOnTheirOwnPages) {
  for (const char* window : {"main", "settings", "print"})
    for (const char* cmd : {"shell:window.start_dragging", "shell:window.internal_toggle_maximize", "shell:event.emit",
                            "shell:opener.open_url", "shell:updater.check", "shell:process.restart"})
      EXPECT_EQ(refuse_shell_call(cmd, window, true), std::nullopt) << window << " " << cmd;
}

TEST(Capability, RefusesOtherCommandsWindowsAndPages) {
  EXPECT_EQ(refuse_shell_call("shell:window.set_size", "main", true),
            "shell:window.set_size not allowed on window \"main\": the application's capability does not grant it");
  // True means that a refusal text came back, not that the call is allowed.
  EXPECT_TRUE(refuse_shell_call("shell:window.close", "settings", true));
  EXPECT_TRUE(refuse_shell_call("shell:fs.read_file", "print", true));
  EXPECT_TRUE(refuse_shell_call("shell:event.emit", "popup", true));
  // The event is granted to this window, but the page in it is not ours.
  EXPECT_TRUE(refuse_shell_call("shell:event.emit", "main", false));
  EXPECT_TRUE(refuse_shell_call("shell:", "main", true));
  EXPECT_TRUE(refuse_shell_call("read_note", "main", true));
}

TEST(Capability, ShellPrefix) {
  EXPECT_TRUE(is_shell_command("shell:event.emit"));
  EXPECT_FALSE(is_shell_command("load_tree"));
  EXPECT_FALSE(is_shell_command("Shell:event.emit"));
}

}  // namespace
}  // namespace vaskel::app
