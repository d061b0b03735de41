// Print and export jobs through a dev host: the main window starts a job,
// the print window gets it and reports it ready, and the main window hears
// how it ended; the PDF step is the dev host's text printer, so the files
// are read back with the PDF tools.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/child.hpp"
#include "support/devhost_answers.hpp"
#include "support/devhost_client.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vaskel::testing::app_error;
using vaskel::testing::DevHost;
using vaskel::testing::DevHostEnv;
using vaskel::testing::dialog;
using vaskel::testing::err;
using vaskel::testing::ok;
using vaskel::testing::run_child;
using vaskel::testing::TempDir;

namespace {

// The length is given because the text holds zero bytes, at the first of which a plain C string
// would end: 8 bytes, then 4, then the 4 letters make 16.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
// What an exported page shows in place of an image it may not embed. Being a gif, it never matches
// a search for "image/png".
const std::string kBlank = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

// The last event of that name, with the window it went to.
json last_event(const DevHost& host, const std::string& name) {
  // Stays null when no such event has come, so callers wait for the event before reading fields
  // from it.
  json found;
  for (const auto& e : host.events())
    if (e["event"] == name) found = e;
  return found;
}

// The root is passed as the page would claim it and need not be the vault the host has open; one
// test below relies on that.
json start(DevHost& host, const std::string& kind, const fs::path& root, const std::string& markdown = "# Note") {
  return host.call("start_print_export",
                   {{"markdown", markdown}, {"vaultRoot", root.string()}, {"defaultName", "Note"}, {"kind", kind}});
}

// Sent as the print window, since the command refuses other windows. The id has to be that of the
// current job.
json ready(DevHost& host, std::uint64_t id, const std::string& body, const json& headings = json::array()) {
  return host.call("print_view_ready", {{"id", id}, {"bodyHtml", body}, {"pageCss", ".x{}"}, {"headings", headings}},
                   "print");
}

// The path is not percent-encoded here, so a caller with a space in a name writes %20 itself.
std::string asset(const fs::path& p) { return "asset://localhost" + p.string(); }

// Writes the tree on one line, children in braces after their parent: Intro with Setup and Usage
// below it becomes "Intro{Setup,Usage}".
std::string outline_shape(const json& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ",";
    out += item["title"].get<std::string>();
    if (!item["kids"].empty()) out += "{" + outline_shape(item["kids"]) + "}";
  }
  return out;
}

}  // namespace

// Follows one job through both windows: the start returns null, the print window receives the
// source, its answer produces the rich text for the main window, and the job is then gone.
TEST(DevHostExport, ClipboardJobGoesToThePrintWindowAndBackToMain) {
  DevHostEnv e;
  DevHost host(e.vault.root(), e.env());
  EXPECT_EQ(ok(host.call("current_print_job")), nullptr);
  EXPECT_EQ(ok(start(host, "clipboard", e.vault.root())), nullptr);
  ASSERT_TRUE(host.wait_event("vaskel-print", 10));
  const json print = last_event(host, "vaskel-print");
  EXPECT_EQ(print["window"], "print");
  // Ids count from 1 in each host. The margin is null here, while a PDF job carries a number.
  const json source = {{"id", 1},
                       {"markdown", "# Note"},
                       {"vaultRoot", e.vault.root().string()},
                       {"pageMarginMm", nullptr}};
  EXPECT_EQ(print["payload"], source);
  // The print window can also ask for its job, and gets the same source the event brought.
  EXPECT_EQ(ok(host.call("current_print_job", json::object(), "print")), source);

  // The main window cannot answer for the print window.
  EXPECT_EQ(err(host.call("print_view_ready",
                          {{"id", 1}, {"bodyHtml", "<p>x</p>"}, {"pageCss", ""}, {"headings", json::array()}})),
            app_error("other", "print_view_ready is only accepted from the print window"));
  EXPECT_EQ(ok(ready(host, 1, "<h1>Note</h1>")), nullptr);
  ASSERT_TRUE(host.wait_event("vaskel-rich-text", 10));
  const json rich = last_event(host, "vaskel-rich-text");
  EXPECT_EQ(rich["window"], "main");
  EXPECT_EQ(rich["payload"]["plain"], "# Note");
  EXPECT_TRUE(rich["payload"]["html"].get<std::string>().starts_with("<!doctype html>\n<html>")) << rich.dump();
  // Finishing clears the job, so a second ready with the same id finds none instead of a stale
  // one.
  EXPECT_EQ(ok(host.call("current_print_job")), nullptr);
  EXPECT_EQ(err(ready(host, 1, "")), app_error("other", "no print job"));
}

// A second start replaces the waiting job without an error. The late answer for id 1 is refused
// and leaves job 2 in place to be finished.
TEST(DevHostExport, TwoJobsThenAReadyForTheFirstIsStale) {
  DevHostEnv e;
  DevHost host(e.vault.root(), e.env());
  ASSERT_EQ(ok(start(host, "clipboard", e.vault.root(), "first")), nullptr);
  ASSERT_EQ(ok(start(host, "clipboard", e.vault.root(), "second")), nullptr);
  EXPECT_EQ(err(ready(host, 1, "")), app_error("other", "stale print job"));
  EXPECT_EQ(ok(host.call("current_print_job"))["markdown"], "second");
  EXPECT_EQ(ok(ready(host, 2, "")), nullptr);
}

TEST(DevHostExport, HtmlExportEmbedsTheVaultsImagesOnly) {
  DevHostEnv e;
  TempDir outside, out;
  // The space in the name makes the export decode the %20 in the address before it can find the
  // file.
  e.vault.write(".vaskel/assets/in vault.png", kPng);
  outside.write("private.png", kPng);
  DevHost host(e.vault.root(), e.env());
  const fs::path target = out / "Note.html";
  const std::string body = "<p><img src=\"" + asset(e.vault / ".vaskel/assets/in%20vault.png") + "\"><img src=\"" +
                           asset(outside / "private.png") + "\"></p>";

  // A cancelled dialog: nothing stored, nothing sent.
  host.send(dialog(nullptr));
  EXPECT_EQ(ok(start(host, "html", e.vault.root())), nullptr);
  // This wait is meant to run out, so it is kept short.
  EXPECT_FALSE(host.wait_event("vaskel-print", 0.5));
  EXPECT_EQ(ok(host.call("current_print_job")), nullptr);

  host.send(dialog(target.string()));
  ASSERT_EQ(ok(start(host, "html", e.vault.root())), nullptr);
  // The id is still 1: the cancelled start used none up.
  ASSERT_EQ(ok(ready(host, 1, body)), nullptr);
  ASSERT_TRUE(host.wait_event("vaskel-export-done", 10));
  EXPECT_EQ(last_event(host, "vaskel-export-done")["payload"], target.string());
  const std::string doc = out.read("Note.html");
  EXPECT_TRUE(doc.starts_with("<!doctype html>\n")) << doc.substr(0, 40);
  // The base64 text is exactly the 16 bytes of kPng, so the image went in unchanged.
  EXPECT_NE(doc.find("<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==\">"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<img src=\"" + kBlank + "\">"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("asset://"), std::string::npos);

  // Only the exported file can be revealed.
  EXPECT_EQ(ok(host.call("reveal_export", {{"path", target.string()}})), nullptr);
  // This file exists, so the refusal comes from its not having been exported.
  EXPECT_EQ(err(host.call("reveal_export", {{"path", (outside / "private.png").string()}})),
            app_error("invalid_path", "invalid path: not an exported file"));
}

// The root a page names must not widen what it can embed. The first root holds the private image
// and "/" holds both, yet neither image may appear, not even the one in the open vault.
TEST(DevHostExport, APageNamingAFolderOutsideTheVaultEmbedsNothing) {
  DevHostEnv e;
  TempDir outside, out;
  outside.write("private.png", kPng);
  e.vault.write(".vaskel/assets/pic.png", kPng);
  DevHost host(e.vault.root(), e.env());
  for (const fs::path& root : {outside.path(), fs::path("/")}) {
    // Both rounds share a host; without this the waits below would be met by the first round's
    // events.
    host.clear_events();
    host.send(dialog((out / "Note.html").string()));
    ASSERT_EQ(ok(start(host, "html", root)), nullptr);
    ASSERT_TRUE(host.wait_event("vaskel-print", 10));
    // The id is read from the event because it differs from round to round.
    const std::uint64_t job = last_event(host, "vaskel-print")["payload"]["id"];
    ASSERT_EQ(ok(ready(host, job,
                       "<img src=\"" + asset(outside / "private.png") + "\"><img src=\"" +
                           asset(e.vault / ".vaskel/assets/pic.png") + "\">")),
              nullptr);
    ASSERT_TRUE(host.wait_event("vaskel-export-done", 10));
    const std::string doc = out.read("Note.html");
    EXPECT_EQ(doc.find("image/png"), std::string::npos) << root;
  }
}

TEST(DevHostExport, PdfExportHasTheSettingsPaperAndTheHeadingsAsItsOutline) {
  DevHostEnv e;
  TempDir out;
  // The body ends this heading in "?" and the list in "!", so the outline shows which of the two
  // its titles came from.
  const std::string forty = "A heading of forty characters, all told!";
  ASSERT_EQ(forty.size(), 40u);
  const std::string body =
      "<h1>Intro</h1><p>First words.</p><h2>Setup</h2><p>Install.</p><h2>Usage</h2><p>Use.</p>"
      "<h1>End</h1><h2>A heading of forty characters, all told?</h2>";
  // A parent is an index into this same array, and -1 is the top level: Setup's 0 points at Intro,
  // the last heading's 3 at End.
  const json headings = json::array({{{"text", "Intro"}, {"parent", -1}},
                                     {{"text", "Setup"}, {"parent", 0}},
                                     {{"text", "Usage"}, {"parent", 0}},
                                     {{"text", "End"}, {"parent", -1}},
                                     {{"text", forty}, {"parent", 3}}});
  struct Case {
    const char* paper;
    const char* size;
  } cases[] = {{"a4", "595.276 x 841.89 pts (A4)"}, {"letter", "612 x 792 pts (letter)"}};
  for (const auto& c : cases) {
    // Written before the host starts, so that each host runs with its own paper size.
    e.home.write("Library/Application Support/app.vaskel/config.json",
                 std::string(R"({"pdf": {"paper": ")") + c.paper + R"(", "margins": "narrow"}})");
    // A new host for each paper starts its ids again, which is why the ready call below can use 1.
    DevHost host(e.vault.root(), e.env());
    const fs::path target = out / (std::string(c.paper) + ".pdf");
    host.send(dialog(target.string()));
    ASSERT_EQ(ok(start(host, "pdf", e.vault.root())), nullptr);
    ASSERT_TRUE(host.wait_event("vaskel-print", 10));
    // The "narrow" margins from the settings reach the print window as 10 millimetres.
    EXPECT_EQ(last_event(host, "vaskel-print")["payload"]["pageMarginMm"], 10.0);
    ASSERT_EQ(ok(ready(host, 1, body, headings)), nullptr);
    ASSERT_TRUE(host.wait_event("vaskel-export-done", 20)) << c.paper;
    EXPECT_EQ(last_event(host, "vaskel-export-done")["window"], "main");
    EXPECT_EQ(last_event(host, "vaskel-export-done")["payload"], target.string());

    const auto info = run_child({"pdfinfo", target.string()});
    EXPECT_NE(info.out.find(std::string(c.size)), std::string::npos) << info.out;
    // qpdf lists the outline as nested items with "title" and "kids", the two fields outline_shape
    // reads.
    const auto outline = run_child({"qpdf", "--json", "--json-key=outlines", target.string()});
    ASSERT_EQ(outline.status, 0) << outline.err;
    EXPECT_EQ(outline_shape(nlohmann::json::parse(outline.out)["outlines"]), "Intro{Setup,Usage},End{" + forty + "}");
    EXPECT_EQ(ok(host.call("reveal_export", {{"path", target.string()}})), nullptr);
  }
}
