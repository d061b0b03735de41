/*
 * Checks how the settings record travels between memory and config.json: which texts are accepted,
 * what bytes are written, and what becomes of an entry that cannot be used. Most tests run on a
 * fixture that points HOME at a temporary folder, plant a file there, call load, save, update or
 * load_checked, then compare the record, the raw bytes and the folder's contents. Tables of cases
 * feed the reading rules, and expected records are built as changes to the defaults. Damage is
 * also checked through the notice queue, which outlives a single test, so tests that count notices
 * drain it with take_notices. The remaining tests need no file and exercise words, single records
 * and the search for vault paths.
 */
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/config.hpp"
#include "settings/config_notices.hpp"
#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using namespace vaskel::config;
using vaskel::testing::ScopedEnv;
using vaskel::testing::TempDir;
namespace fs = std::filesystem;

namespace vaskel::config {
// Failures show the record as the file would hold it.
void PrintTo(const AppConfig& c, std::ostream* os) {
  // Serializing can fail, for instance on a vault path that is not UTF-8, so the result is tested
  // before it is dereferenced. GoogleTest finds this function by argument-dependent lookup, which
  // is why it sits in the namespace of AppConfig.
  auto text = serialize(c);
  *os << (text ? *text : "<unprintable>");
}
}  // namespace vaskel::config

namespace {

// Compared byte for byte with what save writes, so key order, the two-space indent and the lack of
// a final newline all count. The text opens right after the raw string's parenthesis, as a line
// break there would become part of it. A new setting or a changed default has to be entered here
// too.
constexpr std::string_view kDefaultText = R"({
  "vaultPath": null,
  "theme": "system",
  "lightPalette": "default",
  "darkPalette": "default",
  "language": "en",
  "backup": {
    "folder": null,
    "last": {}
  },
  "outlineSound": true,
  "cursorAnimation": true,
  "typewriterScroll": true,
  "paragraphFocus": false,
  "imageUpload": {
    "mode": "local",
    "command": ""
  },
  "typography": {
    "fontSize": "normal",
    "lineWidth": "wide",
    "lineHeight": "normal"
  },
  "pdf": {
    "paper": "system",
    "margins": "normal"
  },
  "cliAccess": {},
  "mcpServer": {
    "enabled": false,
    "port": 13200,
    "token": ""
  },
  "usageStats": true
})";

// Follows links, so asking about a linked config.json gives the bits of the file it leads to. The
// mask keeps the set-id and sticky bits along with the permissions, so a comparison with 0600 also
// fails on those. If stat fails, the test is marked failed and the zeroed struct yields 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Every test gets a home folder of its own.
class Config : public ::testing::Test {
 protected:
  // Has to stay above home_env, whose initializer reads its path: members are built in the order
  // of declaration and destroyed in reverse.
  TempDir home;
  ScopedEnv home_env{"HOME", home.path().string()};
  ScopedEnv profile_env{"USERPROFILE", std::nullopt};

  // The same location is spelled out again, relative to home, in write and text; the three must
  // change together.
  fs::path dir() const { return home.path() / "Library" / "Application Support" / "app.vaskel"; }
  fs::path file() const { return dir() / "config.json"; }
  void write(std::string_view text) const { home.write("Library/Application Support/app.vaskel/config.json", text); }
  std::string text() const { return home.read("Library/Application Support/app.vaskel/config.json"); }
  // Returns the paths of set-aside entries in no particular order, so callers check the size
  // before they index. The early return is needed because a directory_iterator throws on a folder
  // that does not exist, as before the first load or save.
  std::vector<fs::path> set_aside() const {
    std::vector<fs::path> out;
    if (!fs::exists(dir())) return out;
    for (const auto& e : fs::directory_iterator(dir()))
      if (e.path().filename().string().starts_with("config.json.bad-")) out.push_back(e.path());
    return out;
  }
};

// Starts from the defaults and applies f, so a case states only the fields in which it differs and
// keeps holding when an unrelated default changes.
AppConfig with(const std::function<void(AppConfig&)>& f) {
  AppConfig c;
  f(c);
  return c;
}

// One text and the record load must make of it. An expected value of {} stands for the defaults,
// which is also how a refused file shows itself. The text is an owning string because many cases
// are glued together at run time.
struct ReadCase {
  const char* name;
  std::string text;
  AppConfig expected;
};

// A file holding a vault path shows that a fault costs every key, not only
// the faulty one.
std::string with_vault(std::string_view rest) { return "{\"vaultPath\":\"/v\"," + std::string(rest) + "}"; }

const AppConfig kVault = with([](AppConfig& c) { c.vault_path = "/v"; });

// Each case overwrites the file of the one before, without clearing the folder. EXPECT rather than
// ASSERT lets the remaining cases run after a mismatch, with the name and text telling which one
// failed.
void expect_reads(const std::vector<ReadCase>& cases, const std::function<void(std::string_view)>& write) {
  for (const auto& c : cases) {
    write(c.text);
    EXPECT_EQ(load(), c.expected) << c.name << ": " << c.text;
  }
}

}  // namespace

// Loading alone makes the folder, open to its owner only, but leaves writing the file to the first
// save. The order matters: load has to run before the folder is looked at.
TEST_F(Config, NoFileLoadsDefaultsAndCreatesOnlyTheFolder) {
  EXPECT_EQ(load(), AppConfig{});
  EXPECT_TRUE(fs::is_directory(dir()));
  EXPECT_EQ(mode_of(dir()), 0700u);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(config_file().value(), file());
}

// With no earlier file to merge or set aside, the output depends on the record alone, so the whole
// text can be compared.
TEST_F(Config, FirstSaveWritesTheDefaultTextExactly) {
  ASSERT_TRUE(save(AppConfig{}));
  EXPECT_EQ(text(), kDefaultText);
  EXPECT_EQ(load(), AppConfig{});
}

// An update that changes nothing still rewrites the file. Missing keys appear with their defaults,
// the values given survive, and the unknown keys "future" and "later" are gone afterwards, at the
// top level as well as inside a record.
TEST_F(Config, PartialFileIsCompletedByTheNextSave) {
  write(R"({"theme":"dark","future":{"x":[1,2]},"mcpServer":{"port":13201,"later":true}})");
  ASSERT_TRUE(update([](AppConfig&) {}));
  std::string expected(kDefaultText);
  // The word with its quotes is 8 characters long, and find returns the first match, which is the
  // theme; the pdf paper further down holds the same word and must stay as it is.
  expected.replace(expected.find("\"system\""), 8, "\"dark\"");
  expected.replace(expected.find("13200"), 5, "13201");
  EXPECT_EQ(text(), expected);
}

// The accepted cases come first, the refused ones after them. A refused case normally carries a
// vault path through with_vault, so a reader that skipped only the faulty key would return "/v"
// and fail the comparison with the defaults. Repeats are judged by kind: a known key given twice
// costs the file even if both values agree, while an unknown key such as "x" may repeat.
TEST_F(Config, ReadRules) {
  // In R"("theme":"Dark")" the outer quotes and parentheses belong to the raw string, so the text
  // passed on is "theme":"Dark" with its own quotes, ready to be placed between the braces that
  // with_vault adds.
  std::vector<ReadCase> cases = {
      {"empty object", "{}", {}},
      {"one key", R"({"theme":"dark"})", with([](AppConfig& c) { c.theme = Theme::dark; })},
      {"nested field default", R"({"typography":{"fontSize":"large"}})",
       with([](AppConfig& c) { c.typography.font_size = FontSize::large; })},
      {"null optionals", R"({"vaultPath":null,"palette":null,"backup":{"folder":null}})", {}},
      {"whitespace around", " \n\t" + with_vault("\"theme\":\"light\"") + "\r\n ", with([](AppConfig& c) {
         c.vault_path = "/v";
         c.theme = Theme::light;
       })},
      {"escapes", R"({"vaultPath":"/n\u00e9\"q\\"})", with([](AppConfig& c) { c.vault_path = "/n\xC3\xA9\"q\\"; })},
      {"unknown keys anywhere", with_vault(R"("x":{"deep":[1,{"y":null}]},"x":2,"mcpServer":{"enabled":true,"z":[]})"),
       with([](AppConfig& c) {
         c.vault_path = "/v";
         c.mcp_server.enabled = true;
       })},
      {"port bounds", R"({"mcpServer":{"port":0}})", with([](AppConfig& c) { c.mcp_server.port = 0; })},
      {"port max", R"({"mcpServer":{"port":65535}})", with([](AppConfig& c) { c.mcp_server.port = 65535; })},
      {"cliAccess later wins", R"({"cliAccess":{"/a":"full","/b":"off","/a":"readWrite"}})", with([](AppConfig& c) {
         // Keys of cliAccess are vault paths rather than fields, so a repeat overrides instead of
         // failing: "/a" is first full, then readWrite, and ends as read_write, while "/b" between
         // them is untouched.
         c.cli_access = {{"/a", CliAccess::read_write}, {"/b", CliAccess::off}};
       })},
      {"every field", R"({"vaultPath":"/v","theme":"light","lightPalette":"paper","darkPalette":"early-ember",
         "language":"zh-CN","outlineSound":false,"cursorAnimation":false,"typewriterScroll":false,
         "paragraphFocus":true,"imageUpload":{"mode":"custom","command":"up %s"},
         "typography":{"fontSize":"larger","lineWidth":"narrow","lineHeight":"loose"},
         "pdf":{"paper":"a5","margins":"wide"},"cliAccess":{"/v":"full"},
         "mcpServer":{"enabled":true,"port":1,"token":"t"},"usageStats":false})",
       with([](AppConfig& c) {
         c.vault_path = "/v";
         c.theme = Theme::light;
         c.light_palette = LightPalette::paper;
         c.dark_palette = DarkPalette::early_ember;
         c.language = Language::zh_cn;
         c.outline_sound = c.cursor_animation = c.typewriter_scroll = false;
         c.paragraph_focus = true;
         c.image_upload = {ImageUploadMode::custom, "up %s"};
         c.typography = {FontSize::larger, LineWidth::narrow, LineHeight::loose};
         c.pdf = {PaperSize::a5, PageMargins::wide};
         c.cli_access = {{"/v", CliAccess::full}};
         // Positional: enabled, port, token. Reordering the members of the record would silently
         // change what these braces mean wherever the types still convert.
         c.mcp_server = {true, 1, "t"};
         c.usage_stats = false;
       })},
      // Each of these costs the whole file.
      {"word in another case", with_vault(R"("theme":"Dark")"), {}},
      {"known key twice", with_vault(R"("theme":"dark","theme":"dark")"), {}},
      {"vaultPath twice", with_vault(R"("vaultPath":"/w")"), {}},
      {"nested key twice", with_vault(R"("typography":{"lineWidth":"wide","lineWidth":"narrow"})"), {}},
      {"null boolean", with_vault(R"("outlineSound":null)"), {}},
      {"null enumeration", with_vault(R"("language":null)"), {}},
      {"null record", with_vault(R"("typography":null)"), {}},
      {"string for boolean", with_vault(R"("usageStats":"false")"), {}},
      {"object for text", with_vault(R"("imageUpload":{"command":{}})"), {}},
      {"number for vault path", R"({"vaultPath":1})", {}},
      {"port too big", with_vault(R"("mcpServer":{"port":70000})"), {}},
      {"port negative", with_vault(R"("mcpServer":{"port":-1})"), {}},
      {"port fraction", with_vault(R"("mcpServer":{"port":13200.0})"), {}},
      {"port text", with_vault(R"("mcpServer":{"port":"13200"})"), {}},
      {"access word case", with_vault(R"("cliAccess":{"/a":"readonly"})"), {}},
      {"access null", with_vault(R"("cliAccess":{"/a":null})"), {}},
      {"access not a map", with_vault(R"("cliAccess":[])"), {}},
      {"palette word", with_vault(R"("lightPalette":"basalt")"), {}},
      {"record as array", with_vault(R"("typography":["large","wide","normal"])"), {}},
      {"word as object", with_vault(R"("theme":{"dark":null})"), {}},
      {"top-level array", "[]", {}},
      {"top-level string", "\"x\"", {}},
      {"trailing text", with_vault(R"("theme":"dark")") + " x", {}},
      {"second object", with_vault(R"("theme":"dark")") + "{}", {}},
      {"byte-order mark", "\xEF\xBB\xBF" + with_vault(R"("theme":"dark")"), {}},
      {"not UTF-8", with_vault("\"x\":\"\xFF\""), {}},
      {"comment", "// hi\n" + with_vault(R"("theme":"dark")"), {}},
      {"not JSON", "vaultPath = /v", {}},
      {"empty file", "", {}},
      {"too deep", with_vault("\"x\":" + std::string(300, '[') + std::string(300, ']')), {}},
  };
  // Two of the refusals are easy to lose in a change of parser: 13200.0 is refused as a port
  // although its value is whole, and 300 arrays nested under an unknown key cost the file although
  // they are well-formed JSON.
  expect_reads(cases, [this](std::string_view t) { write(t); });
}

// Covers the map of backup results by vault. Unlike typography, where an absent field takes its
// default, a record lacking its size or its time costs the whole file. Every record is checked
// even if a later one for the same vault replaces it, as the shadowed case shows.
TEST_F(Config, BackupRecordsRead) {
  const auto rec = backup::BackupRecord{1700000000000, true, "Notes 2024-01-01 0930.zip", 4096};
  std::vector<ReadCase> cases = {
      {"full",
       R"({"backup":{"folder":"/b","last":{"/v":{"atMs":1700000000000,"ok":true,"detail":"Notes 2024-01-01 0930.zip","size":4096}}}})",
       with([&](AppConfig& c) {
         c.backup = {"/b", {{"/v", rec}}};
       })},
      {"record with unknown key",
       R"({"backup":{"last":{"/v":{"size":4096,"x":[],"detail":"Notes 2024-01-01 0930.zip","ok":true,"atMs":1700000000000}}}})",
       with([&](AppConfig& c) {
         c.backup.last = {{"/v", rec}};
       })},
      {"negative time", R"({"backup":{"last":{"/v":{"atMs":-5,"ok":false,"detail":"e","size":0}}}})",
       with([](AppConfig& c) {
         // The time is signed and may lie before the epoch, here -5 ms; the size is not, and -1
         // there is among the refused cases below.
         c.backup.last = {{"/v", {-5, false, "e", 0}}};
       })},
      {"empty backup", R"({"backup":{}})", {}},
      {"no last", R"({"backup":{"folder":"/b"}})", with([](AppConfig& c) { c.backup.folder = "/b"; })},
      {"null folder", R"({"backup":{"folder":null,"last":{},"x":1}})", {}},
      {"vault twice: later wins",
       R"({"backup":{"last":{"/v":{"atMs":1,"ok":true,"detail":"a","size":1},"/v":{"atMs":2,"ok":false,"detail":"b","size":0}}}})",
       with([](AppConfig& c) {
         // Both records are complete, so the repeat is allowed and the second replaces the first
         // as a whole: time 2, not ok, detail "b", size 0, with nothing merged from the first.
         c.backup.last = {{"/v", {2, false, "b", 0}}};
       })},
      // Each of these costs the whole file.
      {"record without size", with_vault(R"("backup":{"last":{"/v":{"atMs":1,"ok":true,"detail":"a"}}})"), {}},
      {"record without atMs", with_vault(R"("backup":{"last":{"/v":{"ok":true,"detail":"a","size":1}}})"), {}},
      {"record key twice",
       with_vault(R"("backup":{"last":{"/v":{"atMs":1,"ok":true,"detail":"a","size":1,"ok":true}}})"),
       {}},
      {"bad record shadowed by a later one",
       with_vault(R"("backup":{"last":{"/v":{"atMs":1},"/v":{"atMs":2,"ok":false,"detail":"b","size":0}}})"),
       {}},
      {"size negative", with_vault(R"("backup":{"last":{"/v":{"atMs":1,"ok":true,"detail":"a","size":-1}}})"), {}},
      {"time fraction", with_vault(R"("backup":{"last":{"/v":{"atMs":1.5,"ok":true,"detail":"a","size":1}}})"), {}},
      {"ok as text", with_vault(R"("backup":{"last":{"/v":{"atMs":1,"ok":"true","detail":"a","size":1}}})"), {}},
      {"detail null", with_vault(R"("backup":{"last":{"/v":{"atMs":1,"ok":true,"detail":null,"size":1}}})"), {}},
      {"backup null", with_vault(R"("backup":null)"), {}},
      {"last null", with_vault(R"("backup":{"last":null})"), {}},
      {"folder twice", with_vault(R"("backup":{"folder":"/a","folder":"/b"})"), {}},
      {"folder not text", with_vault(R"("backup":{"folder":false})"), {}},
  };
  // The same rule for repeats as elsewhere applies inside backup: "folder" and "ok" are known keys
  // and may come once, whereas a vault path under "last" may come again.
  expect_reads(cases, [this](std::string_view t) { write(t); });
}

// Fixes the written form of a backup record twice over: compact, as dump gives it, and indented
// inside the file. Both must list the keys in the same order.
TEST_F(Config, BackupRecordForms) {
  // The message is taken from a real error, so the detail carries the "invalid input: " prefix in
  // front of the text given here.
  const backup::BackupRecord failed{1700000000123, false,
                                    AppError::invalid_input("choose a backup folder first").message(), 0};
  // ordered_json keeps keys in the order of insertion; a plain nlohmann::json object would sort
  // them and hide a change of order.
  EXPECT_EQ(nlohmann::ordered_json(failed).dump(),
            R"({"atMs":1700000000123,"ok":false,"detail":"invalid input: choose a backup folder first","size":0})");

  AppConfig c;
  c.backup.folder = "/backups";
  // The size is 2^64 - 1, the largest a 64-bit unsigned value can hold. A detour through a double
  // or a signed integer would change its digits.
  c.backup.last["/v"] = {1700000000000, true, "v 2023-11-14 2213.zip", 18446744073709551615u};
  c.backup.last["/w"] = failed;
  ASSERT_TRUE(save(c));
  // Starts with the indent of a top-level key and ends with the comma and line break after the
  // block, so the search also proves the nesting depth and that another key follows.
  const std::string block = R"(  "backup": {
    "folder": "/backups",
    "last": {
      "/v": {
        "atMs": 1700000000000,
        "ok": true,
        "detail": "v 2023-11-14 2213.zip",
        "size": 18446744073709551615
      },
      "/w": {
        "atMs": 1700000000123,
        "ok": false,
        "detail": "invalid input: choose a backup folder first",
        "size": 0
      }
    }
  },
)";
  EXPECT_NE(text().find(block), std::string::npos) << text();
  EXPECT_EQ(load(), c);
}

// The one legacy word, "paper-basalt", is split into a light and a dark palette, but only while
// both of the newer keys are at their defaults. With darkPalette at "neon-noir" the light one
// stays default instead of becoming paper_textured. An explicit "default" counts the same as an
// absent key, and other words, or the same word in another case, change nothing.
TEST_F(Config, LegacyPaletteMigration) {
  std::vector<ReadCase> cases = {
      {"both absent", R"({"palette":"paper-basalt"})", with([](AppConfig& c) {
         c.light_palette = LightPalette::paper_textured;
         c.dark_palette = DarkPalette::basalt;
       })},
      {"both default", R"({"palette":"paper-basalt","lightPalette":"default","darkPalette":"default"})",
       with([](AppConfig& c) {
         c.light_palette = LightPalette::paper_textured;
         c.dark_palette = DarkPalette::basalt;
       })},
      {"dark chosen", R"({"palette":"paper-basalt","darkPalette":"neon-noir"})",
       with([](AppConfig& c) { c.dark_palette = DarkPalette::neon_noir; })},
      {"light chosen", R"({"palette":"paper-basalt","lightPalette":"paper"})",
       with([](AppConfig& c) { c.light_palette = LightPalette::paper; })},
      {"other word", R"({"palette":"paper"})", {}},
      {"case differs", R"({"palette":"Paper-Basalt"})", {}},
  };
  expect_reads(cases, [this](std::string_view t) { write(t); });

  // Loading does not write the migration back; the next save does and drops
  // the legacy key.
  write(R"({"palette":"paper-basalt"})");
  // The legacy value is used up while loading, so callers see it as absent and find the result in
  // the two newer fields.
  EXPECT_EQ(load().palette, std::nullopt);
  EXPECT_EQ(text(), R"({"palette":"paper-basalt"})");
  ASSERT_TRUE(update([](AppConfig&) {}));
  EXPECT_EQ(text().find("\"palette\""), std::string::npos);
  EXPECT_NE(text().find(R"("lightPalette": "paper-textured")"), std::string::npos);
  EXPECT_NE(text().find(R"("darkPalette": "basalt")"), std::string::npos);
}

// A legacy value set in memory is neither written nor migrated by save: the text equals the
// defaults, with both palettes still "default". Migration belongs to reading.
TEST_F(Config, SaveNeverWritesPalette) {
  AppConfig c;
  c.palette = "paper-basalt";
  ASSERT_TRUE(save(c));
  EXPECT_EQ(text(), kDefaultText);
}

// Picks values that a careless writer or reader would alter: text outside ASCII, quotes,
// backslashes, control bytes, numbers at their limits and empty strings.
TEST_F(Config, RoundTripKeepsEveryValue) {
  AppConfig c;
  c.vault_path = "/Users/a/N\xC3\xB6tes \xE7\xAC\x94\xE8\xAE\xB0";
  c.theme = Theme::dark;
  c.light_palette = LightPalette::paper_textured;
  c.dark_palette = DarkPalette::tokyo_techno;
  c.language = Language::zh_cn;
  // An empty folder is a value of its own and must not come back as null, which is what an unset
  // folder is written as.
  c.backup.folder = "";
  // The key holds a quote and a line break, the detail a tab and control bytes, so escaping is
  // checked in both places. INT64_MIN is the lowest time the field can take.
  c.backup.last["/a\"b\n"] = {INT64_MIN, false, "tab\there \x01 \x7f", 0};
  c.outline_sound = false;
  c.image_upload = {ImageUploadMode::custom, "curl -F \"f=@$1\" \\ https://x"};
  c.typography = {FontSize::small, LineWidth::medium, LineHeight::compact};
  c.pdf = {PaperSize::letter, PageMargins::narrow};
  // Paths are kept as given: the empty key survives and the trailing slash is not trimmed. Tidying
  // them would make this round trip fail.
  c.cli_access = {{"", CliAccess::read_only}, {"/Users/a/Notes/", CliAccess::full}};
  c.mcp_server = {true, 65535, std::string(64, 'f')};
  c.usage_stats = false;
  ASSERT_TRUE(save(c));
  EXPECT_EQ(load(), c);
  EXPECT_FALSE(text().ends_with("\n"));
  EXPECT_TRUE(text().ends_with("}"));
}

// The first save also creates the folder here, so its bits are checked as save makes them, not
// only as load does. Group and other get nothing on either.
TEST_F(Config, FileIsPrivate) {
  ASSERT_TRUE(save(AppConfig{}));
  EXPECT_EQ(mode_of(file()), 0600u);
  // A file that had wider bits is narrowed by the next save.
  fs::permissions(file(), fs::perms(0644));
  ASSERT_TRUE(save(AppConfig{}));
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(mode_of(dir()), 0700u);
}

// Reading has no side effect on a file it refuses: the caller gets defaults while the bytes stay
// put and nothing is renamed. Only a save moves the file aside.
TEST_F(Config, LoadLeavesABadFileAlone) {
  write("{\"theme\":\"Dark\"}");
  EXPECT_EQ(load(), AppConfig{});
  EXPECT_EQ(text(), "{\"theme\":\"Dark\"}");
  EXPECT_TRUE(set_aside().empty());
}

// Each text fails for a different reason, from broken syntax to a word in the wrong case, and all
// must be handled alike. The update starts from the defaults, as nothing in the refused text can
// serve as a base.
TEST_F(Config, SaveKeepsABadFileAside) {
  const std::string bad[] = {
      "{not json", "\xEF\xBB\xBF{}", "{\"theme\":\"Dark\"}", "{\"x\":\"\xFF\"}", "{} trailing",
  };
  const AppConfig dark = with([](AppConfig& c) { c.theme = Theme::dark; });
  for (const auto& bytes : bad) {
    // Clears what the previous round left, so that the count below is exactly one per text.
    for (const auto& p : set_aside()) fs::remove(p);
    write(bytes);
    ASSERT_TRUE(update([](AppConfig& c) { c.theme = Theme::dark; })) << bytes;
    EXPECT_EQ(load(), dark) << bytes;
    const auto aside = set_aside();
    ASSERT_EQ(aside.size(), 1u) << bytes;
    // What follows the prefix must be digits alone and not empty; anything else in the name fails
    // here.
    std::string name = aside[0].filename().string().substr(std::string("config.json.bad-").size());
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << name;
    // The copy must match byte for byte, including a byte-order mark or bytes that are not UTF-8,
    // since it is what the user has left to recover from.
    EXPECT_EQ(home.read(fs::relative(aside[0], home.path()).string()), bytes);
    // The good file that replaced it is not set aside again.
    ASSERT_TRUE(save(dark));
    EXPECT_EQ(set_aside().size(), 1u);
  }
}

// The folder gets a child so that it is not empty. It has to be moved with its contents, which the
// check for "inner" in the set-aside entry confirms.
TEST_F(Config, UnreadableEntryIsSetAside) {
  // Not a file at all: set aside like a bad file rather than blocking saves.
  fs::create_directories(file() / "inner");
  ASSERT_TRUE(save(AppConfig{}));
  EXPECT_EQ(text(), kDefaultText);
  const auto aside = set_aside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(fs::is_directory(aside[0] / "inner"));
}

// A file that is there but denied may be perfectly good, so it is not treated as a bad one: both
// save and update report io and leave it under its name.
TEST_F(Config, RegularFileThatCannotBeReadIsLeftAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  write(R"({"theme":"dark"})");
  fs::permissions(file(), fs::perms::none);
  // Both calls run while the file is unreadable, and the bits are restored before the first
  // assertion. An ASSERT returns at once and would otherwise leave the file locked, and text()
  // below has to read it.
  auto s = save(AppConfig{});
  auto u = update([](AppConfig& c) { c.language = Language::zh_cn; });
  fs::permissions(file(), fs::perms(0600));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind(), ErrorKind::io);
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().kind(), ErrorKind::io);
  EXPECT_EQ(text(), R"({"theme":"dark"})");
  EXPECT_TRUE(set_aside().empty());
}

// The update reads the file that save has just written, so this also shows that the program's own
// output passes its strict reader.
TEST_F(Config, GoodOrMissingFileIsNotSetAside) {
  ASSERT_TRUE(save(AppConfig{}));
  ASSERT_TRUE(update([](AppConfig& c) { c.language = Language::zh_cn; }));
  EXPECT_TRUE(set_aside().empty());
  EXPECT_EQ(load().language, Language::zh_cn);
}

TEST_F(Config, SaveErrors) {
  write(R"({"theme":"light"})");
  // A record that is not UTF-8 cannot be written; the file stays as it was.
  AppConfig c;
  // The byte 0xFF occurs nowhere in valid UTF-8, so turning the record into JSON fails. That must
  // happen before the old file is touched, which the unchanged text below confirms.
  c.vault_path = "/v\xFF";
  auto s = save(c);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind(), ErrorKind::other);
  EXPECT_TRUE(s.error().message().starts_with("json: ")) << s.error().message();
  EXPECT_EQ(text(), R"({"theme":"light"})");
  EXPECT_TRUE(set_aside().empty());

  // No configuration folder can be made: io from save and update (which
  // then changes nothing), defaults from load.
  TempDir other;
  // HOME is pointed at a regular file, beneath which no folder can be created, not even by root.
  // That makes the failure independent of permission bits.
  other.write("home", "a file");
  ScopedEnv h("HOME", (other.path() / "home").string());
  auto s2 = save(AppConfig{});
  ASSERT_FALSE(s2);
  EXPECT_EQ(s2.error().kind(), ErrorKind::io);
  // The callback must not run when there is nowhere to save: a caller may have effects of its own
  // in it and would take them for stored.
  bool called = false;
  auto s3 = update([&](AppConfig&) { called = true; });
  EXPECT_EQ(s3.error().kind(), ErrorKind::io);
  EXPECT_FALSE(called);
  EXPECT_EQ(load(), AppConfig{});
}

// Eight threads make ten updates each, every one adding a key of its own, so 80 entries must be
// there at the end. An update that read the file before another's write and saved after it would
// drop that key and leave fewer.
TEST_F(Config, ConcurrentUpdatesLoseNothing) {
  // Seeds a theme that is not the default, so that a reader given the defaults can be told from
  // one given the real file.
  ASSERT_TRUE(update([](AppConfig& c) { c.theme = Theme::dark; }));
  constexpr int kThreads = 8, kEach = 10;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  // A reader that runs beside the writers must never meet a half-written
  // file (which would load as the defaults).
  std::thread reader([&] {
    while (!done) {
      // The default theme is system, so anything but dark here means that the load fell back to
      // defaults in the middle of a write.
      if (load().theme != Theme::dark) ++torn;
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, &failures] {
      for (int i = 0; i < kEach; ++i) {
        auto s = update([&](AppConfig& c) { c.cli_access[fmt::format("/vault-{}-{}", t, i)] = CliAccess::full; });
        if (!s) ++failures;
      }
    });
  }
  // The writers are joined before the flag is set, which keeps the reader loading for as long as
  // any update is under way.
  for (auto& w : writers) w.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  const auto c = load();
  EXPECT_EQ(c.cli_access.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(c.theme, Theme::dark);
  EXPECT_TRUE(set_aside().empty());
  // No temporary files are left behind; the lock file stays for the next.
  for (const auto& e : fs::directory_iterator(dir()))
    EXPECT_TRUE(e.path().filename() == "config.json" || e.path().filename() == "config.json.lock") << e.path();
}

// "Off" must stick: a second process (another window's host, the command
// line) saving its own change at the same moment never brings back what the
// user has just turned off.
TEST_F(Config, ProcessesTakeTurns) {
  // Both children start from a vault with full access, the level that a stale write would bring
  // back.
  ASSERT_TRUE(update([](AppConfig& c) { c.cli_access["/v"] = CliAccess::full; }));
  constexpr int kEach = 25;
  // Forks and returns the pid in the parent. The child leaves through _exit, so it runs neither
  // the remaining tests nor the fixture's destructors, which belong to the parent. Its exit status
  // is the number of failed updates, at most 25 and so within the 8 bits a status holds.
  auto child = [](char who) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    int failed = 0;
    for (int i = 0; i < kEach; ++i) {
      auto s = update([&](AppConfig& c) {
        c.cli_access[fmt::format("/{}-{}", who, i)] = CliAccess::read_only;
        // Process a turns the vault off in its round 12 of 0 to 24, while b is likely still
        // saving. If b worked from a copy read before that, its next save would restore full.
        if (who == 'a' && i == kEach / 2) c.cli_access["/v"] = CliAccess::off;
      });
      if (!s) ++failed;
    }
    ::_exit(failed);
  };
  const pid_t a = child('a'), b = child('b');
  for (pid_t pid : {a, b}) {
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  const auto c = load();
  // One seeded vault and 25 keys from each process make 51; a lost update lowers the count.
  EXPECT_EQ(c.cli_access.size(), 1u + 2 * kEach);
  EXPECT_EQ(c.cli_access.at("/v"), CliAccess::off);
}

// Settings kept in a folder of dotfiles: config.json stays a link, and the
// file it leads to is replaced, or set aside when it was bad.
TEST_F(Config, ALinkedFileStaysALink) {
  TempDir dotfiles;
  dotfiles.write("vaskel/config.json", R"({"theme":"light"})");
  // Nothing has been loaded yet, so the folder that is to hold the link has to be made by hand.
  fs::create_directories(dir());
  fs::create_symlink(dotfiles / "vaskel/config.json", file());
  ASSERT_TRUE(update([](AppConfig& c) { c.language = Language::zh_cn; }));
  // is_symlink looks at the entry itself. A save that renamed its temporary file onto the link
  // would leave a plain file here and the one in the dotfiles out of date.
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(load().theme, Theme::light);
  EXPECT_EQ(load().language, Language::zh_cn);
  // Replacing the target narrows its bits as well, just as for a file that is not linked.
  EXPECT_EQ(mode_of(dotfiles / "vaskel/config.json"), 0600u);

  dotfiles.write("vaskel/config.json", "{ not json");
  ASSERT_TRUE(update([](AppConfig& c) { c.theme = Theme::dark; }));
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(load().theme, Theme::dark);
  std::vector<std::string> aside;
  for (const auto& e : fs::directory_iterator(dotfiles / "vaskel"))
    if (e.path().filename().string().starts_with("config.json.bad-"))
      aside.push_back(dotfiles.read("vaskel/" + e.path().filename().string()));
  EXPECT_EQ(aside, std::vector<std::string>{"{ not json"}) << "kept aside beside the file it was";
  // The damaged text belongs beside the real file, so the folder that holds the link must show no
  // set-aside entry.
  EXPECT_TRUE(set_aside().empty());

  // A link whose file is not there yet gets it.
  fs::remove(dotfiles / "vaskel/config.json");
  ASSERT_TRUE(save(AppConfig{}));
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(dotfiles.read("vaskel/config.json"), kDefaultText);
}

// For the command line and the agent server: a file that exists but is no
// settings is an error naming it, never the defaults (which would give every
// vault read access).
TEST_F(Config, LoadCheckedRefusesWhatLoadWouldTakeForDefaults) {
  EXPECT_EQ(load_checked(), AppConfig{}) << "no file: the defaults";
  write(R"({"theme":"dark"})");
  EXPECT_EQ(load_checked()->theme, Theme::dark);
  // The last text is sound JSON with a word in the wrong case. Falling back to defaults there
  // would lose the user's wish to keep the vault off, so it has to be an error like the rest.
  const std::string bad[] = {
      "", "\xEF\xBB\xBF{}", R"({"theme":"dark",})", "{} trailing", "{\"x\":\"\xFF\"}", R"({"cliAccess":{"/v":"Off"}})"};
  for (const auto& bytes : bad) {
    write(bytes);
    auto r = load_checked();
    ASSERT_FALSE(r) << bytes;
    EXPECT_EQ(r.error().kind(), ErrorKind::other) << bytes;
    // Only the start and the end of the message are fixed; the reason between the parentheses
    // differs from text to text.
    EXPECT_TRUE(r.error().message().starts_with("the settings file " + file().string() + " cannot be read ("))
        << r.error().message();
    EXPECT_TRUE(r.error().message().ends_with("); fix it or remove it")) << r.error().message();
    EXPECT_EQ(text(), bytes) << "left as it is";
  }
  fs::remove(file());
  fs::create_directories(file());
  EXPECT_FALSE(load_checked()) << "a folder where the file goes";
}

// Words are matched exactly: no folding of case, no trimming of the space in "dark ", and no
// borrowing between types, so "basalt" is a dark palette but not a light one.
TEST(ConfigWords, ExactWordsOnly) {
  EXPECT_EQ(word(CliAccess::read_only), "readOnly");
  EXPECT_EQ(word(Language::zh_cn), "zh-CN");
  EXPECT_EQ(word(DarkPalette::neon_noir), "neon-noir");
  EXPECT_EQ(from_word<LightPalette>("paper-textured"), LightPalette::paper_textured);
  EXPECT_EQ(from_word<LightPalette>("basalt"), std::nullopt);
  EXPECT_EQ(from_word<Theme>("Dark"), std::nullopt);
  EXPECT_EQ(from_word<Theme>("dark "), std::nullopt);
  EXPECT_EQ(from_word<Language>("zh-cn"), std::nullopt);
  EXPECT_EQ(from_word<CliAccess>("full"), CliAccess::full);
}

// Records that arrive as parsed values, not as a file, obey the file's rules: absent fields take
// defaults, unknown ones such as "future" are ignored, and one wrong value refuses the whole
// record. Null is refused too and does not mean defaults.
TEST(ConfigArguments, RecordsReadLikeTheFile) {
  // The text passed in must be valid JSON, since nlohmann's parse throws on anything else; the
  // refusals tested below come from the readers, not from the syntax.
  auto arg = [](const char* text) { return json_strict::from_json(nlohmann::json::parse(text)); };
  EXPECT_EQ(read_typography(arg(R"({"fontSize":"large"})")).value(),
            (Typography{FontSize::large, LineWidth::wide, LineHeight::normal}));
  EXPECT_EQ(read_pdf_settings(arg("{}")).value(), PdfSettings{});
  EXPECT_EQ(read_pdf_settings(arg(R"({"paper":"a4","future":1})")).value(),
            (PdfSettings{PaperSize::a4, PageMargins::normal}));
  EXPECT_EQ(read_image_upload(arg(R"({"mode":"custom"})")).value(), (ImageUpload{ImageUploadMode::custom, ""}));

  auto refused = read_typography(arg(R"({"fontSize":"Large"})"));
  ASSERT_FALSE(refused);
  // The message names the field, quotes the word as given and lists the accepted ones in order, so
  // adding a font size changes this text.
  EXPECT_EQ(refused.error().message(),
            "json: fontSize: unknown FontSize \"Large\", expected one of \"small\", \"normal\", \"large\", \"larger\"");
  EXPECT_FALSE(read_pdf_settings(arg("null")));
  EXPECT_FALSE(read_image_upload(arg(R"({"mode":"local","command":7})")));

  EXPECT_EQ(read_word<Theme>(arg(R"("dark")"), "theme").value(), Theme::dark);
  EXPECT_FALSE(read_word<Theme>(arg("true"), "theme"));
}

// dump without an indent adds no spaces, and the keys must come in the same order as in the file.
TEST(ConfigArguments, RecordResultsAreCompactInOrder) {
  EXPECT_EQ(nlohmann::ordered_json(Typography{FontSize::large, LineWidth::wide, LineHeight::normal}).dump(),
            R"({"fontSize":"large","lineWidth":"wide","lineHeight":"normal"})");
  EXPECT_EQ(nlohmann::ordered_json(PdfSettings{}).dump(), R"({"paper":"system","margins":"normal"})");
  EXPECT_EQ(nlohmann::ordered_json(ImageUpload{ImageUploadMode::custom, "x"}).dump(),
            R"({"mode":"custom","command":"x"})");
}

namespace {

// Something at `p` that is not a regular file; false where it cannot be
// made here (a device node needs root).
using MakeEntry = bool (*)(const fs::path& p);

// A kind of entry that may sit where the settings file is expected, with the means to create it
// and the type bits by which to recognize it afterwards.
struct NotAFile {
  const char* name;
  MakeEntry make;
  mode_t type;  // S_IFMT of what must still be there after
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer
// MakeEntry. Their result tells whether the entry could be made, so the test can pass over a kind
// this user may not create.
const NotAFile kNotAFile[] = {
    {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
    {"a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0; }, S_IFCHR},
    {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, S_IFDIR},
};

// Uses lstat, so a link is reported as a link and not as what it leads to. A missing entry gives
// 0, which equals none of the types in the table.
mode_t type_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Sorted because a directory_iterator promises no order, and the lists are compared before and
// after a save.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// config.json a link to something that is not a file: no save may rename
// its temporary file over it, or set it aside (as root, /dev/zero would
// become a file of settings).
TEST_F(Config, ALinkToWhatIsNoFileIsNeverReplaced) {
  fs::create_directories(dir());
  (void)take_notices();  // what earlier tests of this process left queued
  for (const auto& c : kNotAFile) {
    TempDir elsewhere;
    const fs::path target = elsewhere / "target";
    // Creating a device fails for ordinary users and is skipped; for root the failure itself is
    // reported, as the case would otherwise vanish unnoticed.
    if (!c.make(target)) {
      EXPECT_NE(::geteuid(), 0u) << c.name << ": root can make it";
      continue;
    }
    // Directly and through a second link.
    fs::create_symlink(target, elsewhere / "hop");
    for (const fs::path& to : {target, elsewhere / "hop"}) {
      // Removes the link of the round before and not what it points to. In the first round there
      // is nothing to remove, which is no error.
      fs::remove(file());
      fs::create_symlink(to, file());
      // Taken once the target and the second link exist, so that any name added later comes from
      // the save or the update.
      const auto before = names_in(elsewhere.path());
      const auto s = save(AppConfig{});
      const auto u = update([](AppConfig& cfg) { cfg.theme = Theme::dark; });
      for (const auto& r : {s, u}) {
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().kind(), ErrorKind::io) << c.name;
        // The message names the end of the chain: with config.json leading to "hop" and that to
        // "target", it is the target that is reported, so the user learns which entry is in the
        // way.
        EXPECT_EQ(r.error().message(), "io error: the settings file " + file().string() + " leads to " +
                                           target.string() + ", which is not a regular file; nothing was written")
            << c.name;
      }
      EXPECT_EQ(type_of(target), c.type) << c.name;
      EXPECT_TRUE(fs::is_symlink(file())) << c.name;
      EXPECT_EQ(names_in(elsewhere.path()), before) << c.name << ": nothing set aside or left beside it";
      // The lock file appears even though nothing was written, since only the settings themselves
      // are withheld.
      EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"config.json", "config.json.lock"})) << c.name;
      // Neither reader may wait on the target: opening a FIFO for reading normally blocks until a
      // writer comes, and the test would then hang here.
      EXPECT_EQ(load(), AppConfig{}) << c.name;
      EXPECT_FALSE(load_checked()) << c.name;
    }
  }
  // A refused save moves nothing, so it has nothing to announce; the error is the only report.
  EXPECT_TRUE(take_notices().empty());
}

namespace {

// The settings of a user who turned one vault off, another to full, and
// started the agent endpoint.
constexpr std::string_view kOwnText = R"({
  "vaultPath": "/vaults/a",
  "backup": {
    "folder": "/backups",
    "last": {
      "/vaults/c": {"at": 1, "ok": true, "message": null}
    }
  },
  "imageUpload": {"mode": "custom", "command": "/usr/bin/upload"},
  "cliAccess": {
    "/vaults/a": "full",
    "/vaults/b": "off",
    "/vaults/\u00e9\ud83d\ude00": "readWrite"
  },
  "mcpServer": {"enabled": true, "port": 13201, "token": "secret"}
})";

const std::string kEveryVault[] = {"/vaults/a", "/vaults/c", "/vaults/b", "/vaults/\xC3\xA9\xF0\x9F\x98\x80"};

}  // namespace

// A damaged file is set aside; the record written in its place gives agents
// nothing the damaged text no longer shows: each vault it still names, and
// the vault being opened, is off, and the endpoint stays off.
TEST_F(Config, ADamagedFileTurnsAgentsOff) {
  const std::string own(kOwnText);
  // Ends just before the key "/vaults/b", so that vault and the one after it cannot be known from
  // the text; only "/vaults/a" and "/vaults/c" are left to find.
  const auto cut = own.substr(0, own.find("\"/vaults/b\""));
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // the damaged file; none: the entry named
    std::vector<std::string> named;    // the vaults still found in it
  };
  const std::vector<std::string> all(std::begin(kEveryVault), std::end(kEveryVault));
  const Case cases[] = {
      {"a byte-order mark", "\xEF\xBB\xBF" + own, all},
      {"a trailing comma", own.substr(0, own.size() - 1) + ",}", all},
      {"an empty file", "", {}},
      {"a file cut in half", cut, {"/vaults/a", "/vaults/c"}},
      {"NUL padding", own + std::string(64, '\0'), all},
      {"text after the object", own + "x", all},
      {"a word of another case", own.substr(0, own.rfind('}')) + R"(, "theme": "Dark"})", all},
      {"bytes that are not UTF-8", "\xFF" + own, all},
      {"a folder", std::nullopt, {}},
      {"a FIFO", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // Each case starts with an empty folder, without the set-aside entry of the last one, and with
    // a drained queue, so the counts of one below belong to this case alone.
    fs::remove_all(dir());
    fs::create_directories(dir());
    (void)take_notices();
    if (c.bytes) write(*c.bytes);
    else if (std::string_view(c.name) == "a folder") fs::create_directories(file());
    else ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    // The update opens a vault that the damaged text does not mention. It must be turned off as
    // well, since its level may have stood in a part that is lost.
    ASSERT_TRUE(update([](AppConfig& cfg) { cfg.vault_path = "/vaults/new"; })) << c.name;
    const auto cfg = load_checked();
    ASSERT_TRUE(cfg) << c.name << ": " << cfg.error().message();
    // The full expected map, not just a lower bound: the vault being opened and those named in the
    // text, each off. With the file cut in half that makes three entries: new, a and c.
    std::map<std::string, CliAccess> expected{{"/vaults/new", CliAccess::off}};
    for (const auto& v : c.named) expected[v] = CliAccess::off;
    EXPECT_EQ(cfg->cli_access, expected) << c.name;
    EXPECT_EQ(cfg->vault_path, "/vaults/new") << c.name;
    EXPECT_FALSE(cfg->mcp_server.enabled) << c.name;
    EXPECT_EQ(cfg->backup.folder, std::nullopt) << c.name << ": nothing else is taken from the damaged text";

    const auto aside = set_aside();
    ASSERT_EQ(aside.size(), 1u) << c.name;
    // A file is compared by its bytes. A folder or FIFO has none to compare, so its type shows
    // that the entry itself was moved.
    if (c.bytes) EXPECT_EQ(home.read(fs::relative(aside[0], home.path()).string()), *c.bytes) << c.name;
    else EXPECT_EQ(type_of(aside[0]), std::string_view(c.name) == "a folder" ? S_IFDIR : S_IFIFO) << c.name;
    const auto notices = take_notices();
    ASSERT_EQ(notices.size(), 1u) << c.name;
    EXPECT_EQ(notices[0].kind, Notice::Kind::set_aside);
    EXPECT_EQ(notices[0].file, file().string());
    EXPECT_EQ(notices[0].aside, aside[0].string());
    // Comparing dumps of ordered_json fixes the order kind, file, aside as well as the values.
    EXPECT_EQ(
        nlohmann::ordered_json(notices[0]).dump(),
        nlohmann::ordered_json({{"kind", "setAside"}, {"file", file().string()}, {"aside", aside[0].string()}}).dump());

    // The next save finds a good file: nothing more is turned off or told.
    ASSERT_TRUE(update([](AppConfig& next) { next.cli_access["/vaults/new"] = CliAccess::full; })) << c.name;
    // The level set by the user stands, because the file found by this second update is sound and
    // sealing applies only when a damaged one is replaced.
    EXPECT_EQ(load().cli_access.at("/vaults/new"), CliAccess::full) << c.name;
    EXPECT_TRUE(take_notices().empty()) << c.name;
  }
}

// A whole record saved over a damaged file is sealed the same way, and a
// level the writer sets itself stands.
TEST_F(Config, AWholeRecordSavedOverADamagedFileIsSealed) {
  // A comma after the closing brace is enough to make the text unacceptable while leaving every
  // vault in it readable.
  write(std::string(kOwnText) + ",");
  AppConfig c;
  c.vault_path = "/vaults/b";
  // The damaged text says full for this vault and the writer says read_only. The writer's explicit
  // level wins over both full and the forced off; only vaults it leaves out are turned off.
  c.cli_access["/vaults/a"] = CliAccess::read_only;
  ASSERT_TRUE(save(c));
  const auto got = load();
  EXPECT_EQ(got.cli_access.at("/vaults/a"), CliAccess::read_only);
  EXPECT_EQ(got.cli_access.at("/vaults/b"), CliAccess::off);
  EXPECT_EQ(got.cli_access.at("/vaults/c"), CliAccess::off);
  EXPECT_EQ(take_notices().size(), 1u);
}

// The search works on raw text that need not parse. It collects keys that begin with a slash and
// the value of "vaultPath", in the order they appear and without repeats. Other values are passed
// over, so "/backups" and "/y" are not found, nor is the relative key "rel".
TEST(ConfigRecovery, VaultPathsInADamagedText) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"keys and the vault path",
       R"({"vaultPath": "/a", "cliAccess": {"/b": "off", "/c" : "full"}})",
       {"/a", "/b", "/c"}},
      {"escapes", R"({"cliAccess": {"\/x\"y\\z\u0041\n": "off"}})", {"/x\"y\\zA\n"}},
      {"each once", R"({"vaultPath": "/a", "cliAccess": {"/a": "off"}})", {"/a"}},
      {"relative keys and other values",
       R"({"folder": "/backups", "command": "/bin/up", "x": "/y", "rel": "off"})",
       {}},
      {"a string cut off", R"({"cliAccess": {"/a": "off", "/b)", {"/a"}},
      {"a broken escape", R"({"cliAccess": {"/a\q": "off", "/b": "off"}})", {"/b"}},
      {"a lone surrogate", R"({"cliAccess": {"/a\ud800": "off", "/b": "off"}})", {"/b"}},
      {"a raw control byte", std::string("{\"cliAccess\": {\"/a\x01\": \"off\", \"/b\": \"off\"}}"), {"/b"}},
      {"bytes that are not UTF-8", "{\"cliAccess\": {\"/a\xFF\": \"off\", \"/b\": \"off\"}}", {"/b"}},
      {"nothing", "", {}},
  };
  // A string that cannot be decoded costs only itself: after a broken escape, a lone surrogate or
  // a stray byte in "/a", the search still reaches "/b". One cut off before its closing quote is
  // dropped, as half a path would name the wrong vault.
  for (const auto& c : cases) EXPECT_EQ(vault_paths_in(c.text), c.found) << c.name << ": " << c.text;
}
