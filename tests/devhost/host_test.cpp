// The settings window's and the opened files' commands through the dev host.
#include <fstream>

#include <gtest/gtest.h>

#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::TempDir;

TEST(DevHostHost, GetSettingsGivesTheFileSettingsAndTheOpenVault) {
  TempDir home;
  // Only two settings are in the file, yet the answer below must hold every key.
  home.write("Library/Application Support/app.vaskel/config.json", R"({"theme":"light","outlineSound":false})");
  vaskel::testing::TempVault v;
  DevHost host(v.root(), {"HOME=" + home.path().string()});
  auto r = host.call("get_settings");
  ASSERT_EQ(r["ok"], true) << r.dump();
  const json& s = r["value"];
  std::vector<std::string> keys;
  // ordered_json keeps the order of the answer, so this comparison fails on a missing, an added or
  // a moved key.
  for (const auto& [k, _] : s.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"theme", "lightPalette", "darkPalette", "language", "outlineSound",
                                            "cursorAnimation", "imageUpload", "vaultPath", "vaultName"}));
  EXPECT_EQ(s["theme"], "light");
  EXPECT_EQ(s["outlineSound"], false);
  ASSERT_TRUE(s["vaultPath"].is_string());
  // Only the last part is compared, as the host may spell the path to a temporary folder
  // differently, for example with links resolved.
  EXPECT_EQ(std::filesystem::path(s["vaultPath"].get<std::string>()).filename().string(), v.root().filename().string());
  EXPECT_EQ(s["vaultName"], v.root().filename().string());

  // The same home without a vault: the settings from the file stay and the two vault values are
  // null.
  DevHost bare(std::nullopt, {"HOME=" + home.path().string()});
  auto n = bare.call("get_settings");
  EXPECT_EQ(n["value"]["vaultPath"], nullptr);
  EXPECT_EQ(n["value"]["vaultName"], nullptr);
  EXPECT_EQ(n["value"]["theme"], "light");
}

TEST(DevHostHost, ShowInMainSendsTheWordToMainAndRefusesOthers) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  // The last argument names the calling window. The event must still go to "main", not back to
  // "settings".
  EXPECT_EQ(host.call("show_in_main", {{"what", "import"}}, "settings"), (json{{"ok", true}, {"value", nullptr}}));
  ASSERT_EQ(host.events().size(), 1u);
  EXPECT_EQ(host.events()[0], (json{{"event", "vaskel-show"}, {"window", "main"}, {"payload", "import"}}));
  // Emptied so that the check after the refused call sees only what that call sent.
  host.clear_events();
  EXPECT_EQ(host.call("show_in_main", {{"what", "WhatsNew"}}),
            (json{{"ok", false},
                  {"error", {{"kind", "invalid_input"}, {"message", "invalid input: unknown dialog: WhatsNew"}}}}));
  EXPECT_TRUE(host.events().empty());
  auto missing = host.call("show_in_main");
  EXPECT_EQ(missing["ok"], false);
  // A missing argument is reported as a bare string, while a command's own refusal is an object
  // with "kind" and "message".
  EXPECT_TRUE(missing["error"].is_string());
}

TEST(DevHostHost, NothingOpenedGivesAnEmptyListAndTheSettingsWindowNeedsAWindowingShell) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  EXPECT_EQ(host.call("take_opened_external_notes"), (json{{"ok", true}, {"value", json::array()}}));
  auto r = host.call("open_settings_window");
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["error"]["kind"], "other");
  // rfind with position 0 tests for a prefix; the reason after it is left open.
  EXPECT_EQ(r["error"]["message"].get<std::string>().rfind("failed to open settings window: ", 0), 0u);
}

TEST(DevHostHost, UsageCommandsCountOnlyFrontEndEventsAndFollowTheSwitch) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string(), "DO_NOT_TRACK="});
  const std::filesystem::path usage = home.path() / "Library/Application Support/app.vaskel/usage";
  // Reads the text of each file in the usage folder, whatever its name, and gives an empty list
  // when there is no folder. Comparing with a single text thus also proves that there is just one
  // file.
  auto tally = [&] {
    std::vector<std::string> texts;
    if (std::filesystem::exists(usage))
      for (const auto& e : std::filesystem::directory_iterator(usage)) {
        std::ifstream in(e.path());
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    return texts;
  };
  const json null_ok{{"ok", true}, {"value", nullptr}};
  // All three calls get the same answer, so a caller cannot tell that an event was ignored; only
  // the tally shows it. The name must match exactly, and one trailing space is enough to drop it.
  EXPECT_EQ(host.call("record_usage", {{"event", "view_graph"}}), null_ok);
  EXPECT_EQ(host.call("record_usage", {{"event", "cli:read"}}), null_ok);     // not a front-end event
  EXPECT_EQ(host.call("record_usage", {{"event", "view_graph "}}), null_ok);  // not exactly one
  EXPECT_EQ(tally(), (std::vector<std::string>{R"({"view_graph":1})"}));

  EXPECT_EQ(host.call("get_usage_stats"), (json{{"ok", true}, {"value", true}}));
  EXPECT_EQ(host.call("set_usage_stats", {{"enabled", false}}), null_ok);
  EXPECT_EQ(host.call("get_usage_stats"), (json{{"ok", true}, {"value", false}}));
  EXPECT_EQ(host.call("record_usage", {{"event", "view_graph"}}), null_ok);
  // Still 1: with the switch off nothing is added, and what was counted before is kept.
  EXPECT_EQ(tally(), (std::vector<std::string>{R"({"view_graph":1})"}));
  // Leaving out "enabled" is an error and does not pass for false.
  EXPECT_TRUE(host.call("set_usage_stats")["error"].is_string());
}

// `run` hands shell commands to the shell as `serve` does: answered, checked
// against the capability, and events between windows sent as event lines.
TEST(DevHostHost, ShellCommandsReachTheShell) {
  TempDir home;
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  EXPECT_EQ(host.call("shell:app.name"), json({{"ok", true}, {"value", "Vaskel"}}));
  EXPECT_FALSE(host.call("shell:window.set_size")["ok"].get<bool>());
  EXPECT_EQ(host.call("shell:process.exit")["ok"], false);
  // Earlier events are dropped so that the last one in the list below is the one sent here.
  host.clear_events();
  // The braces around 1 and 2 make a JSON array, as they are not pairs led by a string.
  auto sent = host.call("shell:event.emit_to", json{{"event", "ping"}, {"target", "settings"}, {"payload", {1, 2}}});
  EXPECT_EQ(sent, json({{"ok", true}, {"value", nullptr}}));
  // The event travels as a line of its own, apart from the answer, so it has to be waited for
  // before the list is read.
  ASSERT_TRUE(host.wait_event("ping", 5));
  const auto& e = host.events().back();
  EXPECT_EQ(e["window"], "settings");
  EXPECT_EQ(e["payload"], json({1, 2}));
}
