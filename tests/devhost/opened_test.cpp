// Files and links the system hands us, and revealing exports, through the
// dev host: its "system_open" line stands in for the system's open request
// and its "exported" line for an export just written.
#include <gtest/gtest.h>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

using json = nlohmann::ordered_json;
using vaskel::testing::DevHost;
using vaskel::testing::ok;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;

namespace {

std::string system_open(const std::vector<std::string>& urls) { return json{{"system_open", urls}}.dump(); }

// The events of one kind received so far.
std::vector<json> events_named(const DevHost& host, const std::string& name) {
  std::vector<json> out;
  for (const auto& e : host.events())
    if (e["event"] == name) out.push_back(e);
  return out;
}

}  // namespace

TEST(DevHostOpened, MarkdownFilesAreQueuedAndAnnouncedOthersDropped) {
  TempDir home;
  TempDir outside;
  outside.write("My note.md", "# Mine\n");
  outside.write("picture.png", "png");
  const std::string dir = outside.path().string();
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});

  // Only the image: nothing is queued and nothing is said.
  host.send(system_open({"file://" + dir + "/picture.png"}));
  EXPECT_EQ(host.call("take_opened_external_notes"), (json{{"ok", true}, {"value", json::array()}}));
  EXPECT_TRUE(events_named(host, "open-markdown").empty());

  // A note with a localhost host and an encoded space, the image, and the
  // same note named on another host (dropped).
  host.send(system_open({"file://localhost" + dir + "/My%20note.md", "file://" + dir + "/picture.png",
                         "file://elsewhere" + dir + "/My%20note.md"}));
  const json note{{"path", dir + "/My note.md"}, {"title", "My note"}};
  auto taken = host.call("take_opened_external_notes");
  EXPECT_EQ(taken, (json{{"ok", true}, {"value", json::array({note})}}));
  const auto sent = events_named(host, "open-markdown");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["window"], nullptr);
  EXPECT_EQ(sent[0]["payload"], json::array({note}));
  // Taken once.
  EXPECT_EQ(host.call("take_opened_external_notes")["value"], json::array());
}

TEST(DevHostOpened, AVaskelLinkFromTheSystemIsQueuedAsADeepLink) {
  TempDir home;
  TempVault v;
  v.note("projects/app.md", "# App\n- [ ] Buy milk\n");
  DevHost host(v.root(), {"HOME=" + home.path().string()});
  host.clear_events();
  host.send(system_open({"vaskel://open?note=projects%2Fapp&line=2", "vaskel"}));
  auto links = host.call("take_open_links");
  EXPECT_EQ(links["value"], json::parse(R"([{"kind":"note","rel":"projects/app.md","text":"Buy milk"}])"));
  EXPECT_EQ(events_named(host, "vaskel-open-link").size(), 1u);
  EXPECT_TRUE(events_named(host, "open-markdown").empty());
}

// What a web page can make the system hand us: only a file URL is a file.
// A vaskel: URL goes to the deep-link handling, which says why it cannot be
// used; any other scheme is ignored. After each refused form the file is
// off the allow-list and its folder out of the web views' asset scope.
TEST(DevHostOpened, OnlyFileUrlsOpenFilesWhateverAVaskelLinkLooksLike) {
  TempDir home, outside;
  TempVault v;
  v.note("Plan.md", "# Plan\n");
  outside.write("u/anything.md", "# Anything\n");
  outside.write("u/secret.txt", "secret");
  const std::string dir = std::filesystem::canonical(outside / "u").string();
  const std::string file = dir + "/anything.md";
  const json unknown_action = {{"kind", "invalid"}, {"reason", "unknown action (open or search)"}};
  struct Case {
    std::string url;
    bool opens;
    json links;  // what take_open_links gives afterwards
  };
  const std::vector<Case> cases = {
      {"vaskel://" + file, false, json::array({unknown_action})},
      {"vaskel://localhost" + file, false, json::array({unknown_action})},
      {"vaskel:" + file, false, json::array({unknown_action})},
      {"https://localhost" + file, false, json::array()},
      {"http:" + file, false, json::array()},
      {"smb://localhost" + file, false, json::array()},
      {"file://localhost" + file, true, json::array()},
      {"file://" + file, true, json::array()},
      {"vaskel://open?note=Plan", false, json::parse(R"([{"kind":"note","rel":"Plan.md","text":null}])")},
  };
  for (const auto& c : cases) {
    DevHost host(v.root(), {"HOME=" + home.path().string()});
    host.clear_events();
    host.send(system_open({c.url}));
    EXPECT_EQ(ok(host.call("take_open_links")), c.links) << c.url;
    EXPECT_EQ(events_named(host, "vaskel-open-link").size(), c.links.empty() ? 0u : 1u) << c.url;
    const auto taken = ok(host.call("take_opened_external_notes"));
    const auto read = host.call("read_external_note", {{"path", file}});
    host.send(json{{"asset", dir + "/secret.txt"}}.dump());
    const auto secret = host.next_answer();
    if (c.opens) {
      EXPECT_EQ(taken, json::array({{{"path", file}, {"title", "anything"}}})) << c.url;
      EXPECT_EQ(events_named(host, "open-markdown").size(), 1u) << c.url;
      EXPECT_EQ(read["value"], "# Anything\n") << c.url;
      EXPECT_EQ(secret["value"], 200) << c.url;
    } else {
      EXPECT_EQ(taken, json::array()) << c.url;
      EXPECT_TRUE(events_named(host, "open-markdown").empty()) << c.url;
      EXPECT_EQ(read["error"],
                (json{{"kind", "invalid_path"}, {"message", "invalid path: external file has not been authorized"}}))
          << c.url;
      EXPECT_EQ(secret["value"], 403) << c.url;
    }
  }
}

TEST(DevHostOpened, RevealExportOnlyShowsRememberedExportsThatStillExist) {
  TempDir home;
  TempDir out;
  out.write("note.pdf", "%PDF");
  DevHost host(std::nullopt, {"HOME=" + home.path().string()});
  const std::string pdf = (out.path() / "note.pdf").string();

  auto not_exported = host.call("reveal_export", {{"path", pdf}});
  EXPECT_EQ(not_exported,
            (json{{"ok", false},
                  {"error", {{"kind", "invalid_path"}, {"message", "invalid path: not an exported file"}}}}));

  host.send(json{{"exported", pdf}}.dump());
  // Spelled with a doubled and a trailing separator, it is the same file.
  const std::string spelled = out.path().string() + "//note.pdf/";
  EXPECT_EQ(host.call("reveal_export", {{"path", spelled}}), (json{{"ok", true}, {"value", nullptr}}));

  std::filesystem::remove(pdf);
  EXPECT_EQ(host.call("reveal_export", {{"path", pdf}}),
            (json{{"ok", false}, {"error", {{"kind", "not_found"}, {"message", "not found: " + pdf}}}}));
  EXPECT_TRUE(host.call("reveal_export")["error"].is_string());
}
