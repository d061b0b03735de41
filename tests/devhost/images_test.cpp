// The image commands through the real dispatcher in a dev host: the image
// store, loading and saving images, the upload setting and a real upload.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/image_server.hpp"
#include "support/shell_script.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::app_error;
using vaskel::testing::DevHost;
using vaskel::testing::dialog;
using vaskel::testing::err;
using vaskel::testing::ImageServer;
using vaskel::testing::ok;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;
using vaskel::testing::write_script;

namespace {

// The explicit length keeps all 16 bytes: built from the bare literal, the string would end at the
// first zero byte and hold just 8.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
// Base64 of the same 16 bytes as kPng: 24 characters, the last two padding. Tests send this text
// and compare the stored file with kPng, so the two constants must change together.
const std::string kPngB64 = "iVBORw0KGgoAAAANSUhEUg==";

// Each test declares this before its DevHost, so it is destroyed after the host that works in its
// folders.
struct Env {
  TempDir home;
  // Points the child's home, temporary and data folders into the test's own directory, so settings
  // and upload files never come from or reach the real ones.
  std::vector<std::string> env() const {
    return {"HOME=" + home.path().string(), "TMPDIR=" + (home / "tmp").string(),
            "XDG_DATA_HOME=" + (home / "data").string()};
  }
  Env() { fs::create_directories(home / "tmp"); }
  // A folder that was never created counts as empty, so true means no upload file remains, not
  // that an upload took place.
  bool upload_folder_empty() const {
    const fs::path f = home / "tmp/vaskel-upload";
    return !fs::exists(f) || fs::is_empty(f);
  }
  std::string script(std::string_view name, std::string_view body) const { return write_script(home / name, body); }
};

}  // namespace

TEST(DevHostImages, StoreCommandsNeedAVault) {
  Env e;
  TempDir files;
  files.write("pic.png", kPng);
  // A nullopt root starts the host with no vault open.
  DevHost host(std::nullopt, e.env());
  const json no_vault = app_error("no_vault", "no vault is open");
  EXPECT_EQ(err(host.call("save_image_asset", {{"data", kPngB64}, {"extension", "png"}})), no_vault);
  EXPECT_EQ(err(host.call("list_unused_assets")), no_vault);
  // The named image exists nowhere, yet the answer is about the vault: that check comes first.
  EXPECT_EQ(err(host.call("trash_assets", {{"names", json::array({"a.png"})}})), no_vault);
  // Opening and reading an image need none.
  EXPECT_EQ(ok(host.call("open_local_image", {{"path", "file://" + (files / "pic.png").string()}})), nullptr);
  EXPECT_EQ(ok(host.call("read_image", {{"source", (files / "pic.png").string()}}))["extension"], "png");
  // With a fresh home nothing has been stored yet, so these are the defaults.
  EXPECT_EQ(ok(host.call("get_image_upload")), (json{{"mode", "local"}, {"command", ""}}));
}

TEST(DevHostImages, SaveListAndTrashInTheStore) {
  Env e;
  TempVault v;
  DevHost host(v.root(), e.env());
  EXPECT_EQ(ok(host.call("list_unused_assets")), json::array());
  // Covers two lenient inputs at once: the data URL prefix is stripped before decoding, and ".PNG"
  // loses its dot and its case, which is why the extension below is ".png".
  const json saved =
      ok(host.call("save_image_asset", {{"data", "data:image/png;base64," + kPngB64}, {"extension", ".PNG"}}));
  ASSERT_TRUE(saved.is_string());
  const fs::path path = saved.get<std::string>();
  EXPECT_EQ(path.parent_path(), v.root() / ".vaskel/assets");
  EXPECT_EQ(path.extension(), ".png");
  EXPECT_EQ(v.read(".vaskel/assets/" + path.filename().string()), kPng);
  // The bytes are still a valid PNG start; the extension argument alone gets this refused.
  EXPECT_EQ(err(host.call("save_image_asset", {{"data", kPngB64}, {"extension", "bmp"}})),
            app_error("invalid_input", "invalid input: unsupported image type: bmp"));
  // Just written, so too young to be offered or moved.
  EXPECT_EQ(ok(host.call("list_unused_assets")), json::array());
  // The answer is the number of images moved. A name that leads out of the store is passed over
  // and not counted, rather than failing the whole call.
  EXPECT_EQ(ok(host.call("trash_assets", {{"names", json::array({path.filename().string(), "../x"})}})), 0);
  EXPECT_TRUE(fs::exists(path));
  // A wrong argument type is the dispatcher's plain-string error.
  EXPECT_TRUE(err(host.call("trash_assets", {{"names", "a.png"}})).is_string());
}

TEST(DevHostImages, ReadAndSaveImagesFromEverySource) {
  Env e;
  TempDir files;
  files.write("my pic.png", kPng);
  files.write("notes.txt", "secret");
  ImageServer server;
  // Routes are registered before start(), so the server has them from its first request.
  server.routes().Get("/img/cat.png",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content(kPng, "image/png"); });
  server.routes().Get("/gone.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.start();
  DevHost host(std::nullopt, e.env());

  // The file on disk has a blank in its name, so this passes only if %20 in the file URL is
  // decoded.
  const json local = ok(host.call("read_image", {{"source", "file://" + (files / "my%20pic.png").string()}}));
  // Comparing the dumps also fixes the order of the keys.
  EXPECT_EQ(local.dump(), (json{{"data", "data:image/png;base64," + kPngB64}, {"extension", "png"}}).dump());
  EXPECT_EQ(ok(host.call("read_image", {{"source", server.url("/img/cat.png")}}))["data"],
            "data:image/png;base64," + kPngB64);
  // Only the kind is compared, which leaves the wording of the network message free.
  EXPECT_EQ(err(host.call("read_image", {{"source", server.url("/gone.png")}}))["kind"], "network");
  EXPECT_EQ(err(host.call("read_image", {{"source", (files / "notes.txt").string()}})),
            app_error("invalid_input", "invalid input: not an image: " + (files / "notes.txt").string()));

  // The save dialog proposes the downloaded image's name.
  const fs::path target = files / "saved.png";
  // The dialog's answer is sent ahead of the call that opens the dialog, because call() then waits
  // for the command's own result.
  host.send(dialog(target.string()));
  EXPECT_EQ(ok(host.call("save_image_as", {{"source", server.url("/img/cat.png?s=1")}})), target.string());
  EXPECT_EQ(files.read("saved.png"), kPng);
  // A null answer stands for a cancelled dialog: the command succeeds with null and writes nothing
  // to report.
  host.send(dialog(nullptr));
  EXPECT_EQ(ok(host.call("save_image_as", {{"source", "data:image/png;base64," + kPngB64}})), nullptr);
  // A source that cannot be loaded fails before any dialog.
  EXPECT_EQ(err(host.call("save_image_as", {{"source", "relative.png"}})),
            app_error("invalid_path", "invalid path: relative.png"));
}

TEST(DevHostImages, OpenLocalImageServesImagesOnly) {
  Env e;
  TempDir files;
  files.write("a b.png", kPng);
  files.write("run.sh", "#!/bin/sh\necho hi\n");
  DevHost host(std::nullopt, e.env());
  EXPECT_EQ(ok(host.call("open_local_image", {{"path", "file://" + (files / "a%20b.png").string()}})), nullptr);
  // The script exists, so the refusal is about its type. The missing none.png below has an image's
  // name and gets not_found instead.
  EXPECT_EQ(err(host.call("open_local_image", {{"path", (files / "run.sh").string()}})),
            app_error("invalid_input", "invalid input: not an image: " + (files / "run.sh").string()));
  // A relative path is refused for its form, with invalid_path, not looked up and reported as
  // not_found.
  EXPECT_EQ(err(host.call("open_local_image", {{"path", "x.png"}})), app_error("invalid_path", "invalid path: x.png"));
  EXPECT_EQ(err(host.call("open_local_image", {{"path", (files / "none.png").string()}})),
            app_error("not_found", "not found: " + (files / "none.png").string()));
}

TEST(DevHostImages, UploadSettingAndRealUploads) {
  Env e;
  DevHost host(std::nullopt, e.env());
  // The image's path arrives as $1. "test -s" makes the script fail on a missing or empty file,
  // and the "stored: " prefix checks that the URL is picked out of the printed text.
  const std::string good =
      e.script("up.sh", "test -s \"$1\" && echo \"stored: https://img.example/$(basename \"$1\")\"");
  const json image{{"data", "data:image/png;base64," + kPngB64}, {"extension", "png"}};
  // Works on a copy, so `image` itself never carries a command and can be used for the calls that
  // rely on the stored setting.
  auto with = [&](std::string cmd) {
    json a = image;
    a["command"] = std::move(cmd);
    return a;
  };
  const json off = app_error("invalid_input", "invalid input: upload service is off");

  // Stored mode local: nothing is uploaded unless the settings window tries
  // out a command; a command sent from the main window is not run.
  EXPECT_EQ(err(host.call("upload_image", image)), off);
  EXPECT_EQ(err(host.call("upload_image", with(good))), off);
  // Same arguments as the refused call above; the window named in the third parameter makes the
  // difference.
  const json tried = ok(host.call("upload_image", with(good), "settings"));
  ASSERT_TRUE(tried.is_string());
  EXPECT_TRUE(tried.get<std::string>().starts_with("https://img.example/")) << tried;
  EXPECT_TRUE(tried.get<std::string>().ends_with(".png"));

  // The blanks and line breaks around the command are trimmed on storing, as the next read shows.
  EXPECT_EQ(ok(host.call("set_image_upload", {{"upload", {{"mode", "custom"}, {"command", " \n" + good + " \t\n"}}}})),
            nullptr);
  EXPECT_EQ(ok(host.call("get_image_upload")), (json{{"mode", "custom"}, {"command", good}}));
  EXPECT_TRUE(ok(host.call("upload_image", image)).get<std::string>().starts_with("https://img.example/"));
  // The main window's command is ignored in favour of the stored one.
  EXPECT_TRUE(ok(host.call("upload_image", with("echo https://evil.example/x")))
                  .get<std::string>()
                  .starts_with("https://img.example/"));

  // The script ends with status 0, so success of the command is not enough: without a URL in its
  // output the upload fails.
  const std::string quiet = e.script("quiet.sh", "echo uploaded");
  EXPECT_EQ(
      err(host.call("upload_image", with(quiet), "settings")),
      app_error("network",
                "network error: upload command printed no image URL — check that it prints the hosted URL on success"));
  // Both the exit status and the text from standard error must reach the message.
  const std::string bad = e.script("bad.sh", "echo 'quota exceeded' >&2; exit 7");
  EXPECT_EQ(err(host.call("upload_image", with(bad), "settings")),
            app_error("network", "network error: upload command failed (exit 7): quota exceeded"));

  // A blank command can be stored. It is refused at upload time, with another message than the one
  // for mode local.
  EXPECT_EQ(ok(host.call("set_image_upload", {{"upload", {{"mode", "custom"}, {"command", "   "}}}})), nullptr);
  EXPECT_EQ(err(host.call("upload_image", image)),
            app_error("invalid_input", "invalid input: no upload command is configured"));
  // An unknown mode fails while the arguments are read, so the error is not a kind and message
  // object.
  EXPECT_FALSE(err(host.call("set_image_upload", {{"upload", {{"mode", "cloud"}}}})).is_object());
  // Checked last, after successful and failed uploads alike.
  EXPECT_TRUE(e.upload_folder_empty());
}
