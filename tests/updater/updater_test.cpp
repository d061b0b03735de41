// The updater against a loopback update server of the test's own, through
// the real HTTP client: checks, downloads with progress, signatures and
// installs into a copy of a program in a temporary folder.
#include "updater/updater.hpp"

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/image_server.hpp"
#include "support/minisign_signer.hpp"
#include "support/permissions.hpp"
#include "support/tar_writer.hpp"
#include "support/tempdir.hpp"

namespace vaskel::updater {
namespace {

namespace fs = std::filesystem;
using testing::MinisignSigner;

// Both programs are scripts that print their version, so running the file shows which one is
// installed.
const std::string kOldProgram = "#!/bin/sh\necho 0.17.0\n";
const std::string kNewProgram = "#!/bin/sh\necho 0.18.0\n";

// Gives each test its own folder, key, archive and server, with a valid newer release already
// published. Request handlers run on the server's threads, so mu guards manifest, served and
// queries, while archive belongs to the test's thread alone. A test that changes archive must call
// set_manifest again before the server hands out the new bytes.
class UpdaterTest : public ::testing::Test {
 protected:
  // Routes are registered before the server starts. The manifest comes last because it contains an
  // address taken from the running server.
  void SetUp() override {
    fs::create_directories(dir.path() / "app");
    program = dir.path() / "app" / "vaskel";
    dir.write("app/vaskel", kOldProgram);
    ::chmod(program.c_str(), 0750);
    archive = testing::ustar({{"vaskel", kNewProgram}});

    auto& r = server.routes();
    r.Get("/products/vaskel-tolvo/channels/stable/latest.json",
          [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu);
            // Recorded before the status is looked at, so requests answered with an error are
            // noted too.
            queries.push_back(req.get_param_value("v") + " " + req.get_param_value("t"));
            if (manifest_status != 200) {
              res.status = manifest_status.load();
              return;
            }
            res.set_content(manifest, "application/json");
          });
    r.Get("/update.tar", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(*served_now(), "application/x-tar");
    });
    // No length declared: the body comes in chunks.
    r.Get("/chunked.tar", [this](const httplib::Request&, httplib::Response& res) {
      // The provider runs after the handler has returned, so it holds its own shared pointer to
      // the bytes. A later set_manifest then cannot change a download under way.
      res.set_chunked_content_provider("application/x-tar",
                                       [bytes = served_now()](std::size_t offset, httplib::DataSink& sink) {
                                         // The end has to be signalled by done(), since no length
                                         // was declared.
                                         if (offset >= bytes->size()) {
                                           sink.done();
                                           return true;
                                         }
                                         // Pieces of 4096 bytes, the last one shorter if the size
                                         // is no multiple of that.
                                         const std::size_t n = std::min<std::size_t>(4096, bytes->size() - offset);
                                         return sink.write(bytes->data() + offset, n);
                                       });
    });
    // Declares the whole archive, then the connection drops halfway.
    r.Get("/truncated.tar", [this](const httplib::Request&, httplib::Response& res) {
      auto bytes = served_now();
      res.set_content_provider(bytes->size(), "application/x-tar",
                               [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The first call sends half the archive at offset 0. The next one
                                 // starts at that half and returns false, which breaks off the
                                 // response with the rest still owed.
                                 if (offset >= bytes->size() / 2) return false;
                                 return sink.write(bytes->data(), bytes->size() / 2);
                               });
    });
    server.start();
    set_manifest("0.18.0", "/update.tar", signer.manifest_signature(archive));
  }

  // The manifest, and `archive` as it is now for the downloads: the
  // server's threads read only what was published here.
  void set_manifest(const std::string& version, const std::string& path, const std::string& signature) {
    std::lock_guard lock(mu);
    // A fresh copy is published each time instead of overwriting the old one, which running
    // responses may still be reading.
    served = std::make_shared<const std::string>(archive);
    // A path is completed to this server's address, while a full address is used as given, so that
    // tests can name other hosts.
    const std::string url = path.starts_with("http") ? path : server.url(path);
    manifest = R"({"version": ")" + version + R"(", "pub_date": "2026-12-20T09:00:00Z", "notes": "Faster.",
      "platforms": {"linux-x86_64": {"url": ")" +
               url + R"(", "signature": ")" + signature + "\"}}}";
  }

  // Settings that work as they stand; tests change one field to see that field's effect. Loopback
  // http must be allowed because the test server does not use TLS.
  Settings settings() {
    Settings s;
    s.host = server.url("");
    s.public_key = signer.public_key_setting();
    s.current_version = "0.17.0";
    s.arch = "x86_64";
    s.program = program;
    s.allow_loopback_http = true;
    return s;
  }

  std::vector<ProgressEvent> events;
  // Appends to events without a lock, so it suits one download at a time. Events also pile up
  // across downloads until a test clears them.
  ProgressSink sink() {
    return [this](const ProgressEvent& e) { events.push_back(e); };
  }
  // Adds up the lengths of the progress events alone; over a complete download this must equal the
  // archive's size.
  std::uint64_t progress_sum() const {
    std::uint64_t n = 0;
    for (const auto& e : events)
      if (e.kind == ProgressEvent::Kind::progress) n += e.chunk_length;
    return n;
  }

  testing::TempDir dir;
  fs::path program;
  MinisignSigner signer;
  std::string archive;
  std::shared_ptr<const std::string> served;
  // The lock covers only the copying of the pointer. The bytes are const and kept alive by that
  // copy, so they can be sent after it is released.
  std::shared_ptr<const std::string> served_now() {
    std::lock_guard lock(mu);
    return served;
  }
  testing::ImageServer server;
  std::mutex mu;
  std::string manifest;
  // Atomic because tests set it without taking mu while handlers read it.
  std::atomic<int> manifest_status{200};
  std::vector<std::string> queries;
};

// check has two layers: the outer result says whether the server gave a usable answer, the inner
// optional whether that answer is a newer version.
TEST_F(UpdaterTest, OffersOnlyAVersionNewerThanTheRunningOne) {
  Updater up(settings(), platform::curl_client());
  struct Case {
    // Versions are compared part by part as numbers, with missing parts as zero. So 0.17 equals
    // the running 0.17.0, and 0.9.0 is older because 9 is less than 17, although it would sort
    // later as text.
    const char* version;
    bool offered;
  } cases[] = {{"0.18.0", true}, {"0.17.1", true},  {"v1.0", true},  {"0.17.0", false},
               {"0.17", false},  {"0.16.9", false}, {"0.9.0", false}};
  for (const auto& c : cases) {
    set_manifest(c.version, "/update.tar", signer.manifest_signature(archive));
    const auto offer = up.check();
    ASSERT_TRUE(offer) << c.version << ": " << offer.error().message();
    EXPECT_EQ(offer->has_value(), c.offered) << c.version;
  }
  set_manifest("0.18.0", "/update.tar", signer.manifest_signature(archive));
  const auto offer = up.check();
  ASSERT_TRUE(offer && *offer);
  EXPECT_EQ((*offer)->version, "0.18.0");
  EXPECT_EQ((*offer)->current_version, "0.17.0");
  EXPECT_EQ((*offer)->date, "2026-12-20T09:00:00Z");
  EXPECT_EQ((*offer)->body, "Faster.");
  {
    // The handler adds to queries on a server thread, so reading it needs the lock as well.
    std::lock_guard lock(mu);
    EXPECT_EQ(queries.back(), "0.17.0 linux-x86_64");
  }
  // The server's way of saying "nothing new".
  manifest_status = 204;
  const auto none = up.check();
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST_F(UpdaterTest, ChecksThatCannotBeTrustedOrAnsweredFail) {
  {
    manifest_status = 500;
    auto r = Updater(settings(), platform::curl_client()).check();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("HTTP 500"), std::string::npos);
    manifest_status = 200;
  }
  // Each case gets a new Updater, so no state carries over. A failed ASSERT leaves only this
  // lambda, and the cases after it still run.
  auto refused = [&](Settings s, const char* why) {
    auto r = Updater(std::move(s), platform::curl_client()).check();
    ASSERT_FALSE(r) << why;
    EXPECT_NE(r.error().message().find(why), std::string::npos) << r.error().message();
  };
  Settings s = settings();
  s.host.clear();
  refused(s, "names no update server");
  s = settings();
  s.public_key.clear();
  refused(s, "carries no key");
  s = settings();
  // Unlike the empty key before it, this one is present but unreadable, and the message has to say
  // so.
  s.public_key = "bm90IGEga2V5";
  refused(s, "not a minisign public key");
  // Plain http only to the loopback address, and only where allowed.
  s = settings();
  s.allow_loopback_http = false;
  refused(s, "not an https address");
  // The loopback exception applies to the download address too, not only to the update server's
  // host.
  set_manifest("0.18.0", "http://example.com/update.tar", signer.manifest_signature(archive));
  refused(settings(), "not an https address");
  // This host name merely begins like the loopback address. Comparing prefixes instead of whole
  // hosts would let it through.
  set_manifest("0.18.0", "http://127.0.0.1.example.com/update.tar", signer.manifest_signature(archive));
  refused(settings(), "not an https address");
  {
    // Written directly, since set_manifest always puts quotes around the version.
    std::lock_guard lock(mu);
    manifest = "{\"version\": 1}";
  }
  refused(settings(), "update manifest");
}

TEST_F(UpdaterTest, AGoodUpdateDownloadsWithProgressAndReplacesTheProgram) {
  // The filler is a shell comment, so the script still prints 0.18.0 while the archive grows past
  // 300,000 bytes.
  archive = testing::ustar({{"vaskel", kNewProgram + "# " + std::string(300'000, 'x') + "\n"}});
  set_manifest("0.18.0", "/update.tar", signer.manifest_signature(archive));
  Updater up(settings(), platform::curl_client());
  const auto offer = up.check();
  ASSERT_TRUE(offer && *offer);
  const auto rid = (*offer)->rid;
  ASSERT_TRUE(up.download(rid, sink()));
  // One started, at least one progress and one finished event.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, ProgressEvent::Kind::started);
  EXPECT_EQ(events.front().content_length, archive.size());
  EXPECT_EQ(events.back().kind, ProgressEvent::Kind::finished);
  EXPECT_EQ(progress_sum(), archive.size());
  // Downloaded is not installed.
  EXPECT_EQ(testing::run_child({program.string()}).out, "0.17.0\n");

  ASSERT_TRUE(up.install(rid));
  EXPECT_TRUE(up.installed());
  // The restart runs what is now at the program's path.
  EXPECT_EQ(testing::run_child({program.string()}).out, "0.18.0\n");
  // SetUp gave the old program mode 0750, and its replacement must keep it.
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  // Nothing left beside it.
  std::vector<std::string> names;
  // A temporary or backup file left by the install would show up as a second name here.
  for (const auto& e : fs::directory_iterator(dir / "app")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"vaskel"});
  // One install until the restart.
  auto again = up.install(rid);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message().find("restart"), std::string::npos);
}

// Without a declared length the started event carries no total, and the chunk lengths are the only
// measure of progress.
TEST_F(UpdaterTest, ADownloadOfUnknownLengthCountsItsBytes) {
  set_manifest("0.18.0", "/chunked.tar", signer.manifest_signature(archive));
  Updater up(settings(), platform::curl_client());
  const auto offer = up.check();
  ASSERT_TRUE(offer && *offer);
  ASSERT_TRUE(up.download((*offer)->rid, sink()));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, ProgressEvent::Kind::started);
  EXPECT_EQ(events.front().content_length, std::nullopt);
  EXPECT_EQ(progress_sum(), archive.size());
  EXPECT_EQ(events.back().kind, ProgressEvent::Kind::finished);
}

// Each row passes the check and must then fail during the download. That includes the correctly
// signed archive without a program, so the contents are examined before the download counts as
// done.
TEST_F(UpdaterTest, WhatDoesNotVerifyIsNeverInstalled) {
  MinisignSigner stranger;
  struct Case {
    const char* what;
    std::string path;
    std::string signature;
    const char* why;
  } cases[] = {
      {"signature over other bytes", "/update.tar", signer.manifest_signature(archive + "x"), "does not verify"},
      {"another key", "/update.tar", stranger.manifest_signature(archive), "signed with key"},
      {"cut-off download", "/truncated.tar", signer.manifest_signature(archive), "network error"},
      {"signed archive without a program", "/update.tar", "", "no vaskel"},
  };
  for (auto& c : cases) {
    // An empty signature marks the row that needs another archive. It has to stay last: it
    // replaces archive, and the signatures of the rows above were made over the earlier bytes.
    if (c.signature.empty()) {
      archive = testing::ustar({{"other", kNewProgram}});
      c.signature = signer.manifest_signature(archive);
    }
    set_manifest("0.18.0", c.path, c.signature);
    // Otherwise events of the previous row would be judged with this one.
    events.clear();
    Updater up(settings(), platform::curl_client());
    const auto offer = up.check();
    ASSERT_TRUE(offer && *offer) << c.what;
    auto fetched = up.download((*offer)->rid, sink());
    ASSERT_FALSE(fetched) << c.what;
    EXPECT_NE(fetched.error().message().find(c.why), std::string::npos) << c.what << ": " << fetched.error().message();
    // A started event is fine here, but finished would tell the listener that a refused update is
    // ready.
    for (const auto& e : events) EXPECT_NE(e.kind, ProgressEvent::Kind::finished) << c.what;
    // The failed download must leave nothing behind that install would accept under the same
    // handle.
    auto installed = up.install((*offer)->rid);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_NE(installed.error().message().find("not been downloaded"), std::string::npos);
    EXPECT_EQ(dir.read("app/vaskel"), kOldProgram) << c.what;
    EXPECT_FALSE(up.installed());
  }
}

// Checking needs no write access, so the offer still appears. The download is refused before it
// begins, which the empty event list confirms.
TEST_F(UpdaterTest, AnInstallationThatCannotBeReplacedSaysSoBeforeDownloading) {
  testing::Frozen frozen(dir / "app");
  if (!frozen.ok() && ::geteuid() == 0) GTEST_SKIP() << "no immutable flag here";
  // Root is not stopped by permission bits, so taking away write access only helps for other
  // users; root relies on Frozen instead and skips the test where that fails.
  if (::geteuid() != 0) fs::permissions(dir / "app", fs::perms::owner_read | fs::perms::owner_exec);
  Updater up(settings(), platform::curl_client());
  const auto offer = up.check();
  ASSERT_TRUE(offer && *offer) << "checking still works";
  auto fetched = up.download((*offer)->rid, sink());
  // Restored before the assertions, since a failing one returns at once and would leave a folder
  // whose contents cannot be removed.
  if (::geteuid() != 0) fs::permissions(dir / "app", fs::perms::owner_all);
  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().message().find("is not writable"), std::string::npos) << fetched.error().message();
  EXPECT_TRUE(events.empty());

  Settings none = settings();
  // Without a known program path there is nothing to replace, but checking still works.
  none.program.clear();
  Updater nowhere(none, platform::curl_client());
  const auto offer2 = nowhere.check();
  ASSERT_TRUE(offer2 && *offer2);
  fetched = nowhere.download((*offer2)->rid, sink());
  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().message().find("cannot update itself"), std::string::npos);
}

// Four handles stand for four windows, each with its download complete before a thread starts, so
// the threads compete only over install. Exactly one may succeed.
TEST_F(UpdaterTest, OneInstallAtATimeAcrossWindows) {
  Updater up(settings(), platform::curl_client());
  std::vector<std::uint64_t> rids;
  for (int i = 0; i < 4; ++i) {
    const auto offer = up.check();
    ASSERT_TRUE(offer && *offer);
    // An empty sink, as these events are of no interest here.
    auto fetched = up.download((*offer)->rid, [](const ProgressEvent&) {});
    ASSERT_TRUE(fetched) << fetched.error().message();
    rids.push_back((*offer)->rid);
  }
  std::atomic<int> ok{0};
  std::vector<std::thread> windows;
  // rid is captured by value because the loop variable is gone by the time the thread may read it.
  for (auto rid : rids) windows.emplace_back([&, rid] { ok += up.install(rid).has_value() ? 1 : 0; });
  for (auto& w : windows) w.join();
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(dir.read("app/vaskel"), kNewProgram);
}

// Program and module must change together. The first archive downloads without complaint, as it is
// valid in itself; install is what finds an existing module with no replacement, and it must
// refuse before touching either file.
TEST_F(UpdaterTest, ADesktopInstallationIsReplacedWithItsModuleOrNotAtAll) {
  dir.write("app/vaskel-desktop.so", "old module");
  Updater up(settings(), platform::curl_client());
  // An update of the program alone would leave a module of another version.
  auto offer = up.check();
  ASSERT_TRUE(offer && *offer);
  ASSERT_TRUE(up.download((*offer)->rid, sink()));
  auto refused = up.install((*offer)->rid);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("desktop module"), std::string::npos);
  EXPECT_EQ(dir.read("app/vaskel"), kOldProgram);
  EXPECT_EQ(dir.read("app/vaskel-desktop.so"), "old module");

  // The same Updater is used again: a refused install does not count as the one allowed until the
  // restart.
  archive = testing::ustar({{"vaskel", kNewProgram}, {"vaskel-desktop.so", "new module"}});
  set_manifest("0.18.0", "/update.tar", signer.manifest_signature(archive));
  offer = up.check();
  ASSERT_TRUE(offer && *offer);
  ASSERT_TRUE(up.download((*offer)->rid, sink()));
  ASSERT_TRUE(up.install((*offer)->rid));
  EXPECT_EQ(dir.read("app/vaskel"), kNewProgram);
  EXPECT_EQ(dir.read("app/vaskel-desktop.so"), "new module");
  // The module's backup must be gone once both files are in place.
  EXPECT_FALSE(fs::exists(dir / "app" / "vaskel-desktop.so.before-update"));
}

// Each check hands out a new handle, and old ones are dropped so they cannot pile up. The exact
// limit is left open: after twelve checks the second handle must be gone and the last still
// usable.
TEST_F(UpdaterTest, OnlyTheNewerHandlesOfManyChecksAreKept) {
  Updater up(settings(), platform::curl_client());
  std::vector<std::uint64_t> rids;
  for (int i = 0; i < 12; ++i) {
    const auto offer = up.check();
    ASSERT_TRUE(offer && *offer);
    rids.push_back((*offer)->rid);
    // The first one downloaded: kept, whatever came after.
    if (i == 0) {
      ASSERT_TRUE(up.download(rids[0], sink()));
    }
  }
  // Never downloaded and followed by ten more checks, this handle has been dropped, and the
  // message tells the caller to check again.
  auto dropped = up.download(rids[1], sink());
  ASSERT_FALSE(dropped);
  EXPECT_NE(dropped.error().message().find("check for updates again"), std::string::npos);
  EXPECT_TRUE(up.download(rids.back(), sink()));
  // The first handle installs although it is the oldest and another download has finished since.
  EXPECT_TRUE(up.install(rids[0]));
}

// No check has been made, so no handle exists yet. Both calls must return an error for an invented
// number.
TEST_F(UpdaterTest, AnUnknownHandleIsRefused) {
  Updater up(settings(), platform::curl_client());
  auto r = up.download(99, sink());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("check for updates again"), std::string::npos);
  EXPECT_FALSE(up.install(99));
}

}  // namespace
}  // namespace vaskel::updater
