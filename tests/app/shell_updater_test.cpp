// The updater's shell commands as a page calls them: the handle check
// gives, progress to the window that downloads, and the refusals.
#include <gtest/gtest.h>

#include "app/shell_commands.hpp"
#include "platform/scripted.hpp"
#include "support/image_server.hpp"
#include "support/minisign_signer.hpp"
#include "support/tar_writer.hpp"
#include "support/tempdir.hpp"

namespace vaskel::app {
namespace {

using commands::Json;

// A host with a real updater over the curl client, so that check and download go through HTTP to
// the test's own server. Window and process actions just answer null, since these tests look at
// events and at the installed file.
class UpdaterHost : public ShellHost {
 public:
  explicit UpdaterHost(updater::Settings s) : updater_(std::move(s), platform::curl_client()) {}
  platform::Events& events() override { return shell.events(); }
  platform::Opener& opener() override { return shell.opener(); }
  commands::Answer window_action(std::string_view, std::string_view, const nlohmann::json&) override {
    return Json(nullptr);
  }
  commands::Answer exit(int) override { return Json(nullptr); }
  commands::Answer restart() override { return Json(nullptr); }
  // Gives out the same updater on each call, so that a handle made by one command is known to the
  // next.
  updater::Updater* updater() override { return &updater_; }
  platform::ScriptedShell shell;

 private:
  updater::Updater updater_;
};

TEST(ShellUpdater, CheckGivesAHandleThatDownloadsWithProgressAndInstalls) {
  testing::TempDir dir;
  // This is the program to be replaced. Its contents show at the end whether install wrote over
  // it.
  dir.write("vaskel", "old");
  testing::MinisignSigner signer;
  const std::string archive = testing::ustar({{"vaskel", "new"}});
  testing::ImageServer server;
  // The handlers capture by reference. The archive and the signer are declared before the server
  // and so are destroyed after it.
  server.routes().Get("/products/vaskel-tolvo/channels/stable/latest.json", [&](const httplib::Request&,
                                                                                httplib::Response& res) {
    res.set_content(Json{{"version", "0.18.0"},
                         {"notes", "Notes."},
                         {"platforms",
                          {{"linux-x86_64",
                            {{"url", server.url("/u.tar")}, {"signature", signer.manifest_signature(archive)}}}}}}
                        .dump(),
                    "application/json");
  });
  // Sends the same bytes that the manifest's signature was made over. A different archive here
  // would no longer match that signature.
  server.routes().Get("/u.tar", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(archive, "application/x-tar");
  });
  server.start();
  updater::Settings s;
  s.host = server.url("");
  s.public_key = signer.public_key_setting();
  s.current_version = "0.17.0";
  // Together with the platform this selects the "linux-x86_64" entry of the manifest.
  s.arch = "x86_64";
  s.program = dir / "vaskel";
  // The test server speaks plain HTTP on this machine, which the updater has to be told to accept.
  s.allow_loopback_http = true;
  UpdaterHost h(s);

  auto offer = run_shell_command(h, "shell:updater.check", Json::object(), "settings", true);
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ((*offer)["version"], "0.18.0");
  EXPECT_EQ((*offer)["currentVersion"], "0.17.0");
  // The manifest has no date, and the offer says so with a null instead of leaving the key out or
  // failing.
  EXPECT_EQ((*offer)["date"], nullptr);
  EXPECT_EQ((*offer)["body"], "Notes.");
  const Json rid = (*offer)["rid"];

  ASSERT_TRUE(run_shell_command(h, "shell:updater.download", Json{{"rid", rid}}, "settings", true));
  const auto sent = h.shell.recorded_events().sent();
  // At least one Started, one Progress and one Finished. The number of chunks depends on the
  // transfer, so no exact count is expected.
  ASSERT_GE(sent.size(), 3u);
  std::uint64_t bytes = 0;
  for (const auto& e : sent) {
    EXPECT_EQ(e.name, kUpdateProgressEvent);
    EXPECT_EQ(e.window, "settings");
    EXPECT_EQ(e.payload["rid"], rid);
    // However the download is split, the chunk lengths must add up to the archive's size.
    if (e.payload["event"] == "Progress") bytes += e.payload["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(sent.front().payload,
            (Json{{"rid", rid}, {"event", "Started"}, {"data", {{"contentLength", archive.size()}}}}));
  EXPECT_EQ(sent.back().payload, (Json{{"rid", rid}, {"event", "Finished"}, {"data", Json::object()}}));
  EXPECT_EQ(bytes, archive.size());

  // Installs from another window than the one that checked and downloaded: the handle is not bound
  // to a window.
  ASSERT_TRUE(run_shell_command(h, "shell:updater.install", Json{{"rid", rid}}, "main", true));
  EXPECT_EQ(dir.read("vaskel"), "new");
}

TEST(ShellUpdater, RefusalsAreTheShellsPlainText) {
  updater::Settings s;
  // No host is set, which is what turns updates off for the check below.
  s.current_version = "0.17.0";
  UpdaterHost h(s);
  auto r = run_shell_command(h, "shell:updater.check", Json::object(), "main", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), Json("Updates are off in this build: it names no update server"));
  // An absent handle, a string and a negative number all count as missing.
  for (const Json& args : {Json::object(), Json{{"rid", "1"}}, Json{{"rid", -1}}}) {
    r = run_shell_command(h, "shell:updater.download", args, "main", true);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().get<std::string>().find("missing required key rid"), std::string::npos) << args;
  }
  // A well-formed handle that no check gave out passes the argument check and fails at the lookup,
  // with a text that tells the user what to do.
  r = run_shell_command(h, "shell:updater.install", Json{{"rid", 7}}, "main", true);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().get<std::string>().find("check for updates again"), std::string::npos);
}

}  // namespace
}  // namespace vaskel::app
