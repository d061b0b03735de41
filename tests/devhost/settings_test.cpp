// The appearance and editor settings commands through the dev host; the
// settings file is checked where it lies, in the temporary home folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::ok;
using vaskel::testing::TempDir;

namespace {

// Unwraps a refusal whose error is a bare string, the form used for bad arguments; a command that
// fails while running answers with an object instead, as AFailedSaveIsTheAnswer shows. An answer
// without "ok" counts as a success and so fails the first check. The EXPECTs don't stop the test,
// so a non-string error comes back as an empty string rather than throwing in get().
std::string arg_error(const json& answer) {
  EXPECT_FALSE(answer.value("ok", true)) << answer.dump();
  const auto e = answer.value("error", json());
  EXPECT_TRUE(e.is_string()) << e.dump();
  return e.is_string() ? e.get<std::string>() : std::string();
}

constexpr const char* config_rel = "Library/Application Support/app.vaskel/config.json";

// home has to stay declared before host: members are initialised in declaration order, and host's
// environment is built from home.path(). Destruction runs the other way, so the host goes before
// its folder.
struct Settings {
  TempDir home;
  DevHost host{std::nullopt, {"HOME=" + home.path().string()}};
  // Reads the disk again on each call, so a check sees the state after the latest command. Parsing
  // throws on invalid JSON, which fails the test.
  json file() const { return json::parse(home.read(config_rel)); }
  bool has_file() const { return fs::exists(home.path() / config_rel); }
};

}  // namespace

TEST(DevHostSettings, FreshGettersGiveTheDefaults) {
  Settings s;
  EXPECT_EQ(ok(s.host.call("get_language")), "en");
  EXPECT_EQ(ok(s.host.call("get_typewriter_scroll")), true);
  EXPECT_EQ(ok(s.host.call("get_paragraph_focus")), false);
  // Comparing the dumped text pins the order of the keys too, since ordered_json keeps them as
  // they arrived.
  EXPECT_EQ(ok(s.host.call("get_typography")).dump(),
            R"({"fontSize":"normal","lineWidth":"wide","lineHeight":"normal"})");
  EXPECT_EQ(ok(s.host.call("get_pdf_settings")).dump(), R"({"paper":"system","margins":"normal"})");
  // Reading must not create the file: all five getters have run by now and the home folder is
  // still without one.
  EXPECT_FALSE(s.has_file());
}

TEST(DevHostSettings, WordSettersStoreTheirWord) {
  Settings s;
  // key is the argument name sent and field the name in the file. They differ for the palettes:
  // both commands take "palette" but store lightPalette or darkPalette.
  struct Case {
    const char* command;
    const char* key;
    const char* word;
    const char* field;
  };
  const Case cases[] = {
      {"set_theme", "theme", "dark", "theme"},
      {"set_light_palette", "palette", "paper-textured", "lightPalette"},
      {"set_dark_palette", "palette", "basalt", "darkPalette"},
      {"set_language", "language", "zh-CN", "language"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ok(s.host.call(c.command, {{c.key, c.word}})), nullptr) << c.command;
    EXPECT_EQ(s.file()[c.field], c.word) << c.command;
  }
  // Asks the host as well as the file, so a stored word is shown to replace the default "en".
  EXPECT_EQ(ok(s.host.call("get_language")), "zh-CN");
  // Each setter changed its own key and kept the others.
  EXPECT_EQ(s.file()["theme"], "dark");
}

TEST(DevHostSettings, RefusedArgumentsNeverTouchTheFile) {
  Settings s;
  EXPECT_EQ(arg_error(s.host.call("set_theme")),
            "invalid args `theme` for command `set_theme`: command set_theme missing required key theme");
  // Words are case-sensitive: "Dark" is refused where "dark" is accepted. The loop below wants
  // each allowed word named in the message but leaves their order open.
  const auto capital = arg_error(s.host.call("set_theme", {{"theme", "Dark"}}));
  EXPECT_TRUE(capital.starts_with("invalid args `theme` for command `set_theme`: ")) << capital;
  for (const char* w : {"`system`", "`light`", "`dark`"}) EXPECT_NE(capital.find(w), std::string::npos) << capital;
  // Each palette takes only its own words, both under the key "palette".
  EXPECT_NE(arg_error(s.host.call("set_dark_palette", {{"palette", "paper-textured"}})).find("`palette`"),
            std::string::npos);
  EXPECT_NE(arg_error(s.host.call("set_light_palette", {{"palette", "basalt"}})).find("`palette`"), std::string::npos);
  // A shortened word isn't matched to a longer one: "zh" is refused although "zh-CN" is valid.
  EXPECT_NE(arg_error(s.host.call("set_language", {{"language", "zh"}})).find("`language`"), std::string::npos);
  const auto str_bool = arg_error(s.host.call("set_outline_sound", {{"enabled", "yes"}}));
  EXPECT_TRUE(str_bool.starts_with("invalid args `enabled` for command `set_outline_sound`: ")) << str_bool;
  // An explicit null is refused, not read as false.
  EXPECT_FALSE(arg_error(s.host.call("set_paragraph_focus", {{"enabled", nullptr}})).empty());
  // One bad word inside the record refuses the whole record, and the message must quote that word.
  const auto bad_size = arg_error(s.host.call("set_typography", {{"typography", {{"fontSize", "huge"}}}}));
  EXPECT_TRUE(bad_size.starts_with("invalid args `typography` for command `set_typography`: ")) << bad_size;
  EXPECT_NE(bad_size.find("huge"), std::string::npos) << bad_size;
  EXPECT_FALSE(arg_error(s.host.call("set_typography", {{"typography", "large"}})).empty());
  EXPECT_FALSE(arg_error(s.host.call("set_pdf_settings", {{"pdf", {{"paper", "a3"}}}})).empty());
  // The home started empty and every call above was refused, so a single refused command that
  // still saved would show up here.
  EXPECT_FALSE(s.has_file());
}

TEST(DevHostSettings, BooleanSetters) {
  Settings s;
  const std::pair<const char*, const char*> cases[] = {
      {"set_outline_sound", "outlineSound"},
      {"set_cursor_animation", "cursorAnimation"},
      {"set_typewriter_scroll", "typewriterScroll"},
      {"set_paragraph_focus", "paragraphFocus"},
  };
  // Both values are needed: typewriter scroll defaults to true and paragraph focus to false, so
  // one round alone could pass for a setter that did nothing but store the default.
  for (bool value : {false, true}) {
    for (const auto& [command, field] : cases) {
      EXPECT_EQ(ok(s.host.call(command, {{"enabled", value}})), nullptr) << command;
      EXPECT_EQ(s.file()[field], value) << command;
    }
    EXPECT_EQ(ok(s.host.call("get_typewriter_scroll")), value);
    EXPECT_EQ(ok(s.host.call("get_paragraph_focus")), value);
  }
}

TEST(DevHostSettings, RecordSettersReplaceTheWholeRecord) {
  Settings s;
  // All three words differ from the defaults, so the partial call that follows can tell a reset
  // from a kept value: "narrow" must become "wide" and "loose" must become "normal".
  ok(s.host.call("set_typography",
                 {{"typography", {{"fontSize", "small"}, {"lineWidth", "narrow"}, {"lineHeight", "loose"}}}}));
  EXPECT_EQ(ok(s.host.call("get_typography")).dump(),
            R"({"fontSize":"small","lineWidth":"narrow","lineHeight":"loose"})");
  // Keys left out take their defaults, not the stored values; unknown keys are ignored.
  ok(s.host.call("set_typography", {{"typography", {{"fontSize", "large"}, {"colour", "red"}}}}));
  EXPECT_EQ(ok(s.host.call("get_typography")).dump(),
            R"({"fontSize":"large","lineWidth":"wide","lineHeight":"normal"})");
  EXPECT_EQ(s.file()["typography"].dump(), R"({"fontSize":"large","lineWidth":"wide","lineHeight":"normal"})");

  ok(s.host.call("set_pdf_settings", {{"pdf", {{"paper", "a5"}, {"margins", "wide"}}}}));
  EXPECT_EQ(ok(s.host.call("get_pdf_settings")).dump(), R"({"paper":"a5","margins":"wide"})");
  // An empty record is valid and resets both keys: "a5" goes back to "system" and "wide" to
  // "normal".
  ok(s.host.call("set_pdf_settings", {{"pdf", json::object()}}));
  EXPECT_EQ(ok(s.host.call("get_pdf_settings")).dump(), R"({"paper":"system","margins":"normal"})");
}

TEST(DevHostSettings, AFailedSaveIsTheAnswer) {
  TempDir home;
  // A plain file stands where the home folder should be, so no config folder can be made beneath
  // it and the save has to fail.
  home.write("not-a-folder", "");
  DevHost host(std::nullopt, {"HOME=" + (home.path() / "not-a-folder").string()});
  auto answer = host.call("set_theme", {{"theme", "dark"}});
  ASSERT_FALSE(answer.value("ok", true)) << answer.dump();
  EXPECT_EQ(answer["error"]["kind"], "io");
  // Getters never fail: the defaults.
  EXPECT_EQ(ok(host.call("get_language")), "en");
}

TEST(DevHostSettings, TheVaultSnapshotCarriesWhatWasSet) {
  TempDir home;
  vaskel::testing::TempVault vault;
  DevHost host(vault.root(), {"HOME=" + home.path().string()});
  ok(host.call("set_theme", {{"theme", "dark"}}));
  ok(host.call("set_light_palette", {{"palette", "paper"}}));
  ok(host.call("set_dark_palette", {{"palette", "neon-noir"}}));
  ok(host.call("set_outline_sound", {{"enabled", false}}));
  ok(host.call("set_cursor_animation", {{"enabled", false}}));
  // The same host answers without a restart, so the snapshot must reflect the five setters just
  // called. It was given a vault because startup answers null when there is none to open.
  const auto snap = ok(host.call("startup"));
  EXPECT_EQ(snap["theme"], "dark");
  EXPECT_EQ(snap["lightPalette"], "paper");
  EXPECT_EQ(snap["darkPalette"], "neon-noir");
  EXPECT_EQ(snap["outlineSound"], false);
  EXPECT_EQ(snap["cursorAnimation"], false);
}
