/*
 * Runs shell commands through run_shell_command against a fake host and looks at what reached it.
 * Events and opener requests go to the scripted shell's recorders, while window actions, exits and
 * restarts land in the host's own members. The tests can so check the answer and the side effect,
 * and for a refused call that there was no side effect.
 */
#include "app/shell_commands.hpp"

#include <gtest/gtest.h>

#include "platform/scripted.hpp"

namespace vaskel::app {
namespace {

using commands::Json;

class FakeHost : public ShellHost {
 public:
  platform::Events& events() override { return shell.events(); }
  platform::Opener& opener() override { return shell.opener(); }
  // Joins window and action into one string, so that a test compares target and order in one step.
  // The JSON null is a successful answer without a value.
  commands::Answer window_action(std::string_view window, std::string_view action, const nlohmann::json&) override {
    actions.emplace_back(std::string(window) + " " + std::string(action));
    return Json(nullptr);
  }
  commands::Answer exit(int code) override {
    exits.push_back(code);
    return Json(nullptr);
  }
  commands::Answer restart() override {
    restarts++;
    return Json(nullptr);
  }
  platform::ScriptedShell shell;
  std::vector<std::string> actions;
  std::vector<int> exits;
  int restarts = 0;
};

// The defaults make an ordinary call: no arguments, from the main window, on a page of our own.
// Tests for a foreign page call run_shell_command themselves, because the last argument is fixed
// to true here.
commands::Answer call(FakeHost& h, std::string_view name, nlohmann::json args = nlohmann::json::object(),
                      std::string_view window = "main") {
  return run_shell_command(h, name, args, window, true);
}

TEST(ShellCommands, EmitGoesToEveryWindowOrToOne) {
  FakeHost h;
  ASSERT_TRUE(call(h, "shell:event.emit", {{"event", "vaskel:settings-changed"}, {"payload", {{"theme", "dark"}}}}));
  ASSERT_TRUE(call(h, "shell:event.emit_to", {{"target", "settings"}, {"event", "ping"}}));
  const auto sent = h.shell.recorded_events().sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "vaskel:settings-changed");
  EXPECT_EQ(sent[0].payload, Json({{"theme", "dark"}}));
  // No window in the record means that the event goes to every window.
  EXPECT_EQ(sent[0].window, std::nullopt);
  EXPECT_EQ(sent[1].name, "ping");
  // The second call gave no payload, which is sent as a JSON null and not refused.
  EXPECT_EQ(sent[1].payload, Json(nullptr));
  EXPECT_EQ(sent[1].window, "settings");
}

TEST(ShellCommands, ArgumentsThatAreMissingAreRefusedWithTheShellsText) {
  FakeHost h;
  // An absent key, an empty string and a value of the wrong type all get the same text. The
  // emit_to case has its event but lacks the target.
  for (auto [name, args] : std::vector<std::pair<const char*, nlohmann::json>>{
           {"shell:event.emit", nlohmann::json::object()},
           {"shell:event.emit", {{"event", ""}}},
           {"shell:event.emit", {{"event", 3}}},
           {"shell:event.emit_to", {{"event", "x"}}},
           {"shell:opener.open_url", nlohmann::json::object()},
       }) {
    auto r = call(h, name, args);
    ASSERT_FALSE(r) << name << args.dump();
    ASSERT_TRUE(r.error().is_string());
    EXPECT_NE(r.error().get<std::string>().find("missing required key"), std::string::npos);
  }
  // The arguments are checked before anything is sent, so none of the calls leaves an event
  // behind.
  EXPECT_TRUE(h.shell.recorded_events().sent().empty());
}

TEST(ShellCommands, TheOpenerTakesOnlyWebMailAndPhoneAddresses) {
  FakeHost h;
  for (const char* url : {"https://example.com/a?b=c", "http://example.com", "mailto:me@example.com", "tel:+1"})
    EXPECT_TRUE(call(h, "shell:opener.open_url", {{"url", url}})) << url;
  for (const char* url :
       {"file:///etc/passwd", "javascript:alert(1)", "vaskel://open?note=a", "/usr/bin/xterm", "smb://x"}) {
    auto r = call(h, "shell:opener.open_url", {{"url", url}});
    ASSERT_FALSE(r) << url;
    EXPECT_NE(r.error().get<std::string>().find("is not allowed"), std::string::npos);
  }
  // The four accepted addresses reached the opener, the five refused ones did not.
  const auto requests = h.shell.recording_opener().requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "https://example.com/a?b=c");
}

TEST(ShellCommands, WindowActionsRunOnTheCallingWindow) {
  FakeHost h;
  // The arguments are empty, so the window can only come from the caller's label.
  EXPECT_TRUE(call(h, "shell:window.start_dragging", nlohmann::json::object(), "settings"));
  EXPECT_TRUE(call(h, "shell:window.internal_toggle_maximize"));
  EXPECT_EQ(h.actions, (std::vector<std::string>{"settings start_dragging", "main internal_toggle_maximize"}));
  // A page that is not ours moves no window.
  for (const char* name : {"shell:window.start_dragging", "shell:window.internal_toggle_maximize"})
    EXPECT_FALSE(run_shell_command(h, name, nlohmann::json::object(), "main", false)) << name;
  EXPECT_EQ(h.actions.size(), 2u);
}

TEST(ShellCommands, ExitAndRestart) {
  FakeHost h;
  EXPECT_TRUE(call(h, "shell:process.exit", {{"code", 3}}));
  EXPECT_TRUE(call(h, "shell:process.exit"));
  EXPECT_TRUE(call(h, "shell:process.restart"));
  // Exit without a code means 0.
  EXPECT_EQ(h.exits, (std::vector<int>{3, 0}));
  EXPECT_EQ(h.restarts, 1);
}

TEST(ShellCommands, RefusesWhatTheCapabilityDoesNotGrantBeforeRunningIt) {
  FakeHost h;
  auto r = call(h, "shell:window.set_size", {{"width", 10}});
  ASSERT_FALSE(r);
  // The text is the one refuse_shell_call gives, passed to the page as a plain JSON string.
  EXPECT_EQ(r.error(), Json("shell:window.set_size not allowed on window \"main\": the application's capability does "
                            "not grant it"));
  // The command and its arguments are good in the next two calls. The first fails for its page,
  // the second for a window label that the capability does not know.
  EXPECT_FALSE(run_shell_command(h, "shell:event.emit", nlohmann::json{{"event", "x"}}, "main", false));
  EXPECT_FALSE(call(h, "shell:event.emit", {{"event", "x"}}, "elsewhere"));
  EXPECT_TRUE(h.shell.recorded_events().sent().empty());
  EXPECT_TRUE(h.actions.empty());
}

TEST(ShellCommands, GrantedButNotProvidedHereIsSaidSo) {
  FakeHost h;
  auto r = call(h, "shell:tray.new");
  ASSERT_FALSE(r);
  // This text differs from the capability's refusal, so a page can tell a command it may not call
  // from one that has nothing behind it.
  EXPECT_EQ(r.error(), Json("shell:tray.new is not available in this shell"));
}

TEST(ShellCommands, ApplicationQueries) {
  FakeHost h;
  EXPECT_EQ(*call(h, "shell:app.name"), Json("Vaskel"));
  EXPECT_EQ(*call(h, "shell:app.identifier"), Json("app.vaskel"));
  // The one version: what `vaskel --version` and the MCP server say too.
  EXPECT_EQ(*call(h, "shell:app.version"), Json("0.17.0"));
  // Listening succeeds with a null answer, although the host records nothing for it.
  EXPECT_EQ(*call(h, "shell:event.listen"), Json(nullptr));
}

}  // namespace
}  // namespace vaskel::app
