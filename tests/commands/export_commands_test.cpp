// The print and export commands over the real table, with a shell that has
// windows, a printer and dialogs of the test's own: when dialogs open and
// with what name, when the print window is built or hidden, which events go
// to which window, and how a printer's reports end a PDF job.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/dispatcher.hpp"
#include "commands/runtime.hpp"
#include "platform/print.hpp"
#include "platform/scripted.hpp"
#include "session/print_export.hpp"
#include "session/reveal.hpp"
#include "session/settings_window.hpp"
#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::ScopedHome;
using testing::TempDir;
using testing::TempVault;

// How the test's printer answers: the bytes it leaves in the file and the
// reports it makes, in order.
struct Printing {
  // By default the printer leaves a small file and reports success once.
  std::optional<std::string> bytes = std::string("%PDF-1.4\n%%EOF\n");
  std::vector<bool> reports = {true};
  std::optional<std::string> refuse;  // the page cannot be reached
};

// One object plays the windows, the printer and the clipboard, so a single log shows the order of
// window and print requests. Tests set the answers beforehand through the public fields and read
// the recorded requests afterwards.
class TestShell : public platform::ScriptedShell,
                  public settings_window::Windows,
                  public platform::PrintBackend,
                  public platform::Clipboard {
 public:
  // Labels that exists() finds. create() adds to the list, while hide() leaves it alone, so a
  // hidden window still counts as existing.
  std::vector<std::string> open;
  std::vector<std::string> log;
  Printing printing;
  // Jobs the printer accepted; a refused one appears in the log but not here.
  std::vector<platform::PdfPrint> printed;
  std::optional<std::string> clipboard_refuses;
  std::vector<std::string> clipboard;

  // Stores the HTML first and the plain text second. A refusal returns before the assignment, so
  // the earlier content stays.
  Status put_rich_text(std::string html, std::string plain) override {
    if (clipboard_refuses) return fail(AppError::other(*clipboard_refuses));
    clipboard = {std::move(html), std::move(plain)};
    return {};
  }

  bool exists(std::string_view label) override { return std::ranges::find(open, label) != open.end(); }
  Status unminimize(std::string_view l) override { return note("unminimize", l); }
  Status show(std::string_view l) override { return note("show", l); }
  Status focus(std::string_view l) override { return note("focus", l); }
  Status hide(std::string_view l) override { return note("hide", l); }
  Status create(const platform::WindowSpec& s) override {
    log.push_back("create " + s.label + (s.visible ? "" : " hidden"));
    open.push_back(s.label);
    return {};
  }
  // Calls done before it returns, once for each scripted report, so a job can be told of its end
  // several times while it is still being started. A refusal comes back as the status instead,
  // with no file written and done not called.
  Status print_pdf(std::string_view label, const platform::PdfPrint& job, Done done) override {
    log.push_back("print " + std::string(label));
    if (printing.refuse) return fail(AppError::other(*printing.refuse));
    printed.push_back(job);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the first report is made.
    if (printing.bytes) std::ofstream(job.target, std::ios::binary) << *printing.bytes;
    for (bool r : printing.reports) done(r);
    return {};
  }

 private:
  Status note(const char* what, std::string_view l) {
    log.push_back(std::string(what) + " " + std::string(l));
    return {};
  }
};

// A vault that is already open, plus everything the export commands need. The context holds
// pointers to the other members, so it is declared after them, and a copied Fixture would still
// point into the one it was copied from.
struct Fixture {
  ScopedHome home;
  TempVault vault;
  TempDir files;
  AppState state;
  ExportedFiles exported;
  print_export::PrintState print;
  TestShell shell;
  commands::Context ctx{&state, nullptr, &shell, nullptr, &exported, &print};

  Fixture() { EXPECT_TRUE(state.set_root(vault.root())); }

  // Finds the command in the real table and calls its handler directly on the test's thread,
  // whichever way the table says it runs. The window argument is the label the call claims to come
  // from, which some commands check.
  commands::Answer run(const std::string& name, nlohmann::json args, const std::string& window = "main") {
    const auto* cmd = commands::table().find(name);
    EXPECT_NE(cmd, nullptr) << name;
    commands::Call call{name, std::move(args), window, {}};
    // The arguments are read from call.payload because args has been moved into the call by now.
    commands::Args a(name, call.payload);
    auto answer = cmd->handler(ctx, a, call);
    commands::drain();  // what a PDF job hands to the blocking pool
    return answer;
  }
  // Starts a job whose markdown is always "# Trip". For the kinds that open a save dialog, an
  // answer has to be queued first, or the dialog counts as cancelled.
  commands::Answer start(const std::string& kind, const std::string& name = "Trip") {
    return run("start_print_export",
               {{"markdown", "# Trip"}, {"vaultRoot", vault.root().string()}, {"defaultName", name}, {"kind", kind}});
  }
  // Plays the print window's part by handing back the rendered page for the job with this id. Pass
  // another window label to see the call refused.
  commands::Answer ready(std::uint64_t id, const std::string& window = "print") {
    return run("print_view_ready",
               {{"id", id}, {"bodyHtml", "<h1>Trip</h1>"}, {"pageCss", ""}, {"headings", Json::array()}}, window);
  }
  // Gives each event as "name to window", or "to all" when it was sent without a target window.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& e : shell.recorded_events().sent()) out.push_back(e.name + " to " + e.window.value_or("all"));
    return out;
  }
  // The proposed name of each dialog shown so far, in order, so the length also tells how many
  // were opened.
  std::vector<std::string> dialog_names() {
    std::vector<std::string> out;
    for (const auto& d : shell.scripted_dialogs().shown()) out.push_back(d.default_name.value_or("-"));
    return out;
  }
  // Needs at least one sent event, as back() on an empty list is undefined.
  Json last_payload() const { return Json(shell.recorded_events().sent().back().payload); }
};

// A success is recorded as a test failure and gives an empty string, so the caller's comparison
// can still run without reading an error that is not there.
std::string error_message(const commands::Answer& a) {
  EXPECT_FALSE(a.has_value());
  return a ? std::string() : a.error()["message"].get<std::string>();
}

TEST(ExportCommands, CancelledSaveDialogStoresNothingAndTouchesNoWindow) {
  Fixture f;
  // A clipboard job comes first so that there is an earlier job to lose. Building its window
  // writes to the log, which is why the log is cleared before the two cancelled exports.
  ASSERT_TRUE(f.start("clipboard"));
  f.shell.log.clear();
  for (const char* kind : {"pdf", "html"}) {
    // An empty queue of dialog answers is a cancel.
    EXPECT_EQ(f.start(kind, "Earlier"), Json(nullptr));
  }
  EXPECT_EQ(f.dialog_names(), (std::vector<std::string>{"Earlier.pdf", "Earlier.html"}));
  EXPECT_TRUE(f.shell.log.empty());
  // The one event belongs to the clipboard job; the cancelled exports sent none.
  EXPECT_EQ(f.events(), std::vector<std::string>{"vaskel-print to print"});
  EXPECT_EQ(f.print.current()->id, 1u);  // the earlier job stays
}

TEST(ExportCommands, JobsGoToTheHiddenPrintWindowBuiltOnce) {
  Fixture f;
  // One answer is enough for two jobs, because the clipboard job opens no dialog.
  f.shell.scripted_dialogs().queue((f.files / "Trip.html").string());
  ASSERT_EQ(f.start("clipboard"), Json(nullptr));
  ASSERT_EQ(f.start("html"), Json(nullptr));
  // The first job finds no print window and builds it hidden. The second finds it open and hides
  // it rather than building another.
  EXPECT_EQ(f.shell.log, (std::vector<std::string>{"create print hidden", "hide print"}));
  EXPECT_EQ(f.dialog_names(), std::vector<std::string>{"Trip.html"});  // none for the clipboard
  EXPECT_EQ(f.events(), (std::vector<std::string>{"vaskel-print to print", "vaskel-print to print"}));
  // The payload is compared as text, so key order counts too. The margin is null because this is
  // not a PDF job.
  EXPECT_EQ(f.last_payload().dump(),
            R"({"id":2,"markdown":"# Trip","vaultRoot":")" + f.vault.root().string() + R"(","pageMarginMm":null})");
  // Asking for the current job gives the same document that the event carried.
  EXPECT_EQ(f.run("current_print_job", {}).value(), f.last_payload());
}

TEST(ExportCommands, OnlyThePrintWindowReportsAJobReady) {
  Fixture f;
  ASSERT_TRUE(f.start("clipboard"));
  // The window is checked before the job is touched, so a refused call leaves it for the print
  // window to finish.
  EXPECT_EQ(error_message(f.ready(1, "main")), "print_view_ready is only accepted from the print window");
  EXPECT_EQ(error_message(f.ready(1, "settings")), "print_view_ready is only accepted from the print window");
  ASSERT_TRUE(f.print.current());  // untouched
  ASSERT_EQ(f.ready(1), Json(nullptr));
  EXPECT_EQ(f.events().back(), "vaskel-rich-text to main");
  // The plain half of the rich text is the markdown as it was sent, not text taken from the
  // rendered body.
  EXPECT_EQ(f.last_payload()["plain"], "# Trip");
  EXPECT_TRUE(f.last_payload()["html"].get<std::string>().starts_with("<!doctype html>\n"));
  EXPECT_EQ(f.shell.log.back(), "hide print");
  // The accepted call took the job, so repeating it with the same id finds nothing.
  EXPECT_EQ(error_message(f.ready(1)), "no print job");
}

TEST(ExportCommands, ASecondJobMakesTheFirstStale) {
  Fixture f;
  ASSERT_TRUE(f.start("clipboard"));
  ASSERT_TRUE(f.start("clipboard"));
  // Ids count up from 1, and starting job 2 replaced job 1. A late answer for job 1 is refused
  // without taking job 2, which can then finish normally.
  EXPECT_EQ(error_message(f.ready(1)), "stale print job");
  EXPECT_EQ(f.print.current()->id, 2u);
  EXPECT_EQ(f.ready(2), Json(nullptr));
}

// Follows one PDF job through two versions of the config file, to show which setting is read when
// the job starts and which when the page is ready.
TEST(ExportCommands, PdfJobPrintsThePrintWindowWithTheSettingsOfItsTime) {
  Fixture f;
  const fs::path config = f.home.config_dir() / "config.json";
  fs::create_directories(config.parent_path());
  // The unnamed stream closes at the end of the statement, so the settings are on disk before the
  // command reads them.
  std::ofstream(config) << R"({"pdf": {"paper": "a4", "margins": "wide"}})";
  const fs::path target = f.files / "Trip.pdf";
  f.shell.scripted_dialogs().queue(target.string());
  ASSERT_EQ(f.start("pdf"), Json(nullptr));
  // The "wide" margins become 20 mm at the start and travel with the job.
  EXPECT_EQ(f.print.current()->page_margin_mm, 20.0);
  // The paper is read when the page is ready, the margins were fixed before.
  std::ofstream(config) << R"({"pdf": {"paper": "letter", "margins": "narrow"}})";
  ASSERT_EQ(f.ready(1), Json(nullptr));
  ASSERT_EQ(f.shell.printed.size(), 1u);
  // Letter comes from the second config file, while the 20 mm below still come from the first,
  // although that file now says "narrow".
  EXPECT_EQ(f.shell.printed[0].paper, platform::Paper::letter);
  EXPECT_EQ(f.shell.printed[0].margin_mm, 20.0);
  EXPECT_EQ(f.shell.printed[0].title, "Trip");
  EXPECT_EQ(f.shell.printed[0].target, target);
  EXPECT_EQ(f.shell.log.back(), "print print");
  EXPECT_EQ(f.events().back(), "vaskel-export-done to main");
  EXPECT_EQ(f.last_payload(), target.string());
  // A finished export is remembered, which is what later lets reveal_export accept its path.
  EXPECT_TRUE(f.exported.contains(target.string()));
}

// The first report settles the job and later ones change nothing: false then true stays a failure,
// and true twice sends one event. A report of success is not enough by itself, since a missing or
// empty file still counts as failed.
TEST(ExportCommands, APdfJobEndsOnceWhateverThePrinterReports) {
  struct Case {
    Printing printing;
    std::vector<std::string> events;
    std::optional<std::string> message;
    const char* why;
  } cases[] = {
      {{.reports = {false, true}, .refuse = {}},
       {"vaskel-export-failed to main"},
       "PDF export failed",
       "failed, then finished"},
      {{.reports = {true, true}, .refuse = {}}, {"vaskel-export-done to main"}, std::nullopt, "finished twice"},
      {{.bytes = std::string(), .reports = {true}, .refuse = {}},
       {"vaskel-export-failed to main"},
       "PDF export failed",
       "an empty file"},
      {{.bytes = std::nullopt, .reports = {true}, .refuse = {}},
       {"vaskel-export-failed to main"},
       "PDF export failed",
       "no file"},
      {{.bytes = std::string("not a pdf"), .reports = {true}, .refuse = {}},
       {"vaskel-export-done to main"},
       std::nullopt,
       "an outline that cannot be written fails nothing"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh fixture, so job ids start at 1 again and events do not carry over.
    Fixture f;
    f.shell.printing = c.printing;
    const fs::path target = f.files / "Trip.pdf";
    f.shell.scripted_dialogs().queue(target.string());
    ASSERT_TRUE(f.start("pdf"));
    // One heading is sent so that there is an outline to write; the "not a pdf" case depends on
    // it.
    ASSERT_EQ(f.run("print_view_ready",
                    {{"id", 1},
                     {"bodyHtml", ""},
                     {"pageCss", ""},
                     {"headings", Json::array({{{"text", "Trip"}, {"parent", -1}}})}},
                    "print"),
              Json(nullptr))
        << c.why;
    auto events = f.events();
    events.erase(events.begin());  // vaskel-print
    EXPECT_EQ(events, c.events) << c.why;
    if (c.message) {
      EXPECT_EQ(f.last_payload(), *c.message) << c.why;
    }
    // The path is remembered only when the export succeeded, so a failed one cannot be revealed.
    EXPECT_EQ(f.exported.contains(target.string()), !c.message) << c.why;
  }
}

TEST(ExportCommands, APrintWindowOutOfReachFailsTheCommandAndTellsTheMainWindow) {
  Fixture f;
  f.shell.printing.refuse = "no window labelled print";
  f.shell.scripted_dialogs().queue((f.files / "Trip.pdf").string());
  ASSERT_TRUE(f.start("pdf"));
  // The printer's refusal gets a "pdf export: " prefix, and the same text goes out twice: as the
  // command's error and as the event to the main window.
  EXPECT_EQ(error_message(f.ready(1)), "pdf export: no window labelled print");
  EXPECT_EQ(f.events(), (std::vector<std::string>{"vaskel-print to print", "vaskel-export-failed to main"}));
  EXPECT_EQ(f.last_payload(), Json("pdf export: no window labelled print"));
  EXPECT_EQ(f.print.current(), std::nullopt);  // taken all the same
}

// The print view drops what print_view_ready answers, so a failure there
// would otherwise reach nobody.
TEST(ExportCommands, AFailedHtmlWriteConsumesTheJobAndTellsTheMainWindow) {
  Fixture f;
  // The parent folders do not exist, which makes the write fail after the dialog was answered
  // normally.
  f.shell.scripted_dialogs().queue((f.files / "missing/folder/Trip.html").string());
  ASSERT_TRUE(f.start("html"));
  // Drops the entry for building the print window, so anything logged from here on comes from the
  // failed write.
  f.shell.log.clear();
  const auto message = error_message(f.ready(1));
  EXPECT_TRUE(message.starts_with("html export: ")) << message;
  EXPECT_EQ(f.print.current(), std::nullopt);
  EXPECT_TRUE(f.shell.log.empty());  // the print window stays as it was
  EXPECT_EQ(f.events(), (std::vector<std::string>{"vaskel-print to print", "vaskel-export-failed to main"}));
  EXPECT_EQ(f.last_payload(), Json(message));
  // The missing folders are not created for the user.
  EXPECT_FALSE(fs::exists(f.files / "missing"));
}

// The second case needs its own fixture, because the events are compared as a whole list. A
// refused clipboard sends the failure event in place of the rich text event.
TEST(ExportCommands, ClipboardJobsFillTheClipboardOrSayTheyCouldNot) {
  {
    Fixture f;
    ASSERT_TRUE(f.start("clipboard"));
    ASSERT_TRUE(f.ready(1));
    ASSERT_EQ(f.shell.clipboard.size(), 2u);
    EXPECT_TRUE(f.shell.clipboard[0].starts_with("<!doctype html>"));
    EXPECT_EQ(f.shell.clipboard[1], "# Trip");
    EXPECT_EQ(f.events(), (std::vector<std::string>{"vaskel-print to print", "vaskel-rich-text to main"}));
  }
  {
    Fixture f;
    f.shell.clipboard_refuses = "no display";
    ASSERT_TRUE(f.start("clipboard"));
    EXPECT_EQ(error_message(f.ready(1)), "clipboard: no display");
    // Never "copied" when nothing was.
    EXPECT_EQ(f.events(), (std::vector<std::string>{"vaskel-print to print", "vaskel-export-failed to main"}));
    EXPECT_EQ(f.last_payload(), Json("clipboard: no display"));
  }
}

TEST(ExportCommands, MarkdownExportsProposeTheFileNameAndWriteTheGivenText) {
  Fixture f;
  // The text on disk differs from the text sent, so the check on the exported file shows which of
  // the two was written.
  f.vault.note("Trips/Lisbon.md", "# on disk\n");
  const fs::path target = f.files / "Lisbon copy.md";
  f.shell.scripted_dialogs().queue(target.string());
  EXPECT_EQ(f.run("export_note", {{"rel", "Trips/Lisbon.md"}, {"content", "# sent\n"}}).value(), target.string());
  EXPECT_EQ(f.files.read("Lisbon copy.md"), "# sent\n");
  // Accepted because the export just above recorded this path.
  EXPECT_EQ(f.run("reveal_export", {{"path", target.string()}}).value(), Json(nullptr));
  EXPECT_EQ(f.shell.recording_opener().requests().back().target, target.string());
  // A file the user did not export cannot be revealed that way.
  EXPECT_EQ(error_message(f.run("reveal_export", {{"path", (f.vault.notes() / "Trips/Lisbon.md").string()}})),
            "invalid path: not an exported file");

  // Cancelled: nothing written.
  EXPECT_EQ(f.run("export_note", {{"rel", "Trips/Lisbon.md"}, {"content", "other"}}).value(), Json(nullptr));
  EXPECT_EQ(f.files.read("Lisbon copy.md"), "# sent\n");

  // Refused before any dialog opens.
  EXPECT_EQ(error_message(f.run("export_note", {{"rel", "Nope.md"}, {"content", ""}})), "not found: Nope.md");
  // A separate folder outside the vault, so its note needs authorization before it can be
  // exported.
  TempDir loose;
  loose.write("Loose.md", "x");
  EXPECT_EQ(error_message(f.run("export_external_note", {{"path", (loose / "Loose.md").string()}, {"content", ""}})),
            "invalid path: external file has not been authorized");
  // Two dialogs for four calls: the first export and the cancelled one. The unknown note and the
  // unauthorized file were refused earlier.
  EXPECT_EQ(f.dialog_names(), (std::vector<std::string>{"Lisbon.md", "Lisbon.md"}));

  // Authorizing the canonical path is enough for the command to accept the path built from the
  // folder.
  ASSERT_TRUE(f.state.allow_external(fs::canonical(loose / "Loose.md").string()));
  f.shell.scripted_dialogs().queue((f.files / "L.md").string());
  EXPECT_EQ(f.run("export_external_note", {{"path", (loose / "Loose.md").string()}, {"content", "new"}}).value(),
            (f.files / "L.md").string());
  EXPECT_EQ(f.dialog_names().back(), "Loose.md");
  EXPECT_EQ(f.files.read("L.md"), "new");

  // Swaps in a state with no vault by changing the context's pointer; f.state itself stays open.
  // The dialog count of 3 below shows that this call was refused before asking for a file name.
  AppState closed;
  f.ctx.state = &closed;
  EXPECT_EQ(error_message(f.run("export_note", {{"rel", "Trips/Lisbon.md"}, {"content", ""}})), "no vault is open");
  EXPECT_EQ(f.dialog_names().size(), 3u);
}

}  // namespace
}  // namespace vaskel
