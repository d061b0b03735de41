/*
 * Checks the commands that deal with the application's own windows: reading settings, showing a
 * dialog in the main window, opening the settings window, and taking in markdown files from
 * outside the vault. Some tests go through the command table with a context built on the spot,
 * others call the session functions directly. Both kinds use a shell that logs window requests and
 * records events, so a test can tell what was asked for and in which order. That shell's raise
 * requests fail by design, and the code under test has to carry on regardless.
 */
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "platform/scripted.hpp"
#include "session/opened_files.hpp"
#include "session/settings_window.hpp"
#include "settings/config.hpp"
#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

namespace vaskel {
namespace {

using Json = nlohmann::ordered_json;
using testing::ScopedHome;
using testing::TempDir;

// A shell with windows that records every window request in order.
class WindowShell : public platform::ScriptedShell, public settings_window::Windows {
 public:
  std::vector<std::string> open;
  std::vector<std::string> log;
  // When set, create() still logs the request but fails with this error and adds no window.
  std::optional<AppError> create_fails;

  bool exists(std::string_view label) override { return std::ranges::find(open, label) != open.end(); }
  Status unminimize(std::string_view l) override { return note("unminimize", l); }
  Status show(std::string_view l) override { return note("show", l); }
  Status focus(std::string_view l) override { return note("focus", l); }
  Status hide(std::string_view l) override { return note("hide", l); }
  Status create(const settings_window::WindowSpec& s) override {
    log.push_back("create " + s.label);
    if (create_fails) return fail(*create_fails);
    open.push_back(s.label);
    return {};
  }

 private:
  // Raising fails on purpose: the commands must ignore it.
  Status note(const char* what, std::string_view l) {
    log.push_back(std::string(what) + " " + std::string(l));
    return fail(AppError::other("window busy"));
  }
};

// Runs a command as if the main window had called it, with an empty argument object by default.
// The handler is called directly, so its answer is ready on return.
commands::Answer run(commands::Context& ctx, const std::string& name, nlohmann::json args = nlohmann::json::object()) {
  const auto* cmd = commands::table().find(name);
  EXPECT_NE(cmd, nullptr) << name;
  commands::Call call{name, args, "main", {}};
  commands::Args a(name, call.payload);
  return cmd->handler(ctx, a, call);
}

TEST(HostCommands, GetSettingsWithoutVaultHasNullVaultAndDefaults) {
  // The scoped home has no config file, so what comes back are the defaults. Comparing the dumped
  // text also fixes the order of the keys.
  ScopedHome home;
  AppState state;
  EXPECT_EQ(settings_window::get_settings(state).dump(),
            R"({"theme":"system","lightPalette":"default","darkPalette":"default","language":"en",)"
            R"("outlineSound":true,"cursorAnimation":true,"imageUpload":{"mode":"local","command":""},)"
            R"("vaultPath":null,"vaultName":null})");
}

TEST(HostCommands, GetSettingsReadsTheFileAndTheOpenVaultNotTheSettingsKey) {
  ScopedHome home;
  ASSERT_TRUE(config::update([](config::AppConfig& c) {
    c.theme = config::Theme::dark;
    c.dark_palette = config::DarkPalette::neon_noir;
    c.language = config::Language::zh_cn;
    c.cursor_animation = false;
    c.image_upload = {config::ImageUploadMode::custom, "up $1"};
    // A stored path that differs from the roots opened below. If it turned up in the answer, the
    // vault would have been read from the config and not from the state.
    c.vault_path = "/elsewhere/Old";
  }));
  struct Case {
    std::string root;
    Json name;
  };
  // The name is the last part of the root. "/data/Notes/" gives "Notes" despite the trailing
  // slash, while vaultPath keeps that slash; "/" has no last part, so its name is null.
  for (const Case& c : {Case{"/data/My Vault", "My Vault"}, Case{"/data/Notes/", "Notes"}, Case{"/", nullptr}}) {
    AppState state;
    ASSERT_TRUE(state.set_root(c.root));
    auto j = settings_window::get_settings(state);
    EXPECT_EQ(j["theme"], "dark");
    EXPECT_EQ(j["darkPalette"], "neon-noir");
    EXPECT_EQ(j["language"], "zh-CN");
    EXPECT_EQ(j["cursorAnimation"], false);
    EXPECT_EQ(j["imageUpload"].dump(), R"({"mode":"custom","command":"up $1"})");
    EXPECT_EQ(j["vaultPath"], c.root);
    EXPECT_EQ(j["vaultName"], c.name) << c.root;
  }
}

TEST(HostCommands, ShowInMainRefusesUnknownDialogsWithoutTouchingWindows) {
  // Words must match exactly: wrong case, an empty string and a trailing space are all refused.
  for (const std::string what : {"WhatsNew", "", "Import", "whatsnew "}) {
    WindowShell shell;
    shell.open = {"main"};
    AppState state;
    commands::Context ctx{&state, nullptr, &shell, nullptr};
    auto r = run(ctx, "show_in_main", {{"what", what}});
    ASSERT_FALSE(r) << what;
    EXPECT_EQ(r.error().dump(),
              Json({{"kind", "invalid_input"}, {"message", "invalid input: unknown dialog: " + what}}).dump());
    // The word is checked before any window is raised, so a refusal has no visible effect.
    EXPECT_TRUE(shell.log.empty()) << what;
    EXPECT_TRUE(shell.recorded_events().sent().empty()) << what;
  }
}

TEST(HostCommands, ShowInMainRaisesMainThenSendsTheWordToMainOnly) {
  for (const std::string what : {"import", "whatsNew"}) {
    WindowShell shell;
    shell.open = {"main", "settings"};
    AppState state;
    commands::Context ctx{&state, nullptr, &shell, nullptr};
    auto r = run(ctx, "show_in_main", {{"what", what}});
    ASSERT_TRUE(r) << r.error().dump();
    EXPECT_EQ(*r, Json(nullptr));
    // All three steps are tried although each one fails in this shell, and the event is still sent
    // afterwards.
    EXPECT_EQ(shell.log, (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
    auto sent = shell.recorded_events().sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "vaskel-show");
    EXPECT_EQ(sent[0].payload, Json(what));
    // The event names its window, so the open settings window is not addressed.
    EXPECT_EQ(sent[0].window, std::optional<std::string>("main"));
  }
}

TEST(HostCommands, OpenSettingsWindowRaisesAnExistingOneAndBuildsOnlyWhenAbsent) {
  WindowShell shell;
  shell.open = {"main", "settings"};
  ASSERT_TRUE(settings_window::open_settings_window(shell));
  EXPECT_EQ(shell.log, (std::vector<std::string>{"unminimize settings", "show settings", "focus settings"}));

  // Starts with no windows: the first call builds the settings window, and the second finds it and
  // raises it. A newly built window is not raised as well, hence a single create followed by three
  // raise steps.
  WindowShell fresh;
  ASSERT_TRUE(settings_window::open_settings_window(fresh));
  ASSERT_TRUE(settings_window::open_settings_window(fresh));
  EXPECT_EQ(fresh.log,
            (std::vector<std::string>{"create settings", "unminimize settings", "show settings", "focus settings"}));
  const auto& spec = settings_window::settings_spec();
  EXPECT_EQ(spec.page, "index.html");
  EXPECT_EQ(spec.title, "Settings");
  // Comparing tuples checks the size and the minimum size in one go, in the order width, height,
  // minimum width, minimum height.
  EXPECT_EQ(std::tuple(spec.width, spec.height, spec.min_width, spec.min_height), std::tuple(920, 660, 640, 460));
  EXPECT_TRUE(spec.resizable && spec.centered && spec.overlay_title_bar);
}

TEST(HostCommands, OpenSettingsWindowFailureCarriesTheShellText) {
  WindowShell shell;
  shell.create_fails = AppError::other("no display");
  auto r = settings_window::open_settings_window(shell);
  ASSERT_FALSE(r);
  // The shell's own text is kept after a prefix that says what was being attempted.
  EXPECT_EQ(r.error(), AppError::other("failed to open settings window: no display"));
  // This shell lacks the Windows interface that WindowShell adds, so opening fails with an
  // ordinary error.
  platform::ScriptedShell bare;
  EXPECT_EQ(settings_window::open_settings_window(bare).error().kind(), ErrorKind::other);
}

TEST(HostCommands, OpenExternalAdmitsOnlyMarkdownFilesThenQueuesSendsAndRaises) {
  TempDir dir;
  dir.write("Plan.md", "# plan\n");
  dir.write("Shout.MARKDOWN", "x\n");
  dir.write("pic.png", "png");
  // A folder whose name ends like a markdown file, to show that the extension alone does not admit
  // a path.
  dir.write("folder.md/inner.md", "x\n");
  // Files are reported and authorized by canonical path, so the expected values are built the same
  // way.
  const std::string canon = std::filesystem::canonical(dir / "Plan.md").string();
  const std::string shout = std::filesystem::canonical(dir / "Shout.MARKDOWN").string();

  WindowShell shell;
  shell.open = {"main"};
  AppState state;
  // Five paths go in and two are admitted. The first is spelled with "//./" and still comes out
  // canonical, and the upper-case extension of the last is accepted. The image, the folder and the
  // missing file are dropped without stopping the rest.
  opened_files::open_external(shell, state,
                              {dir.path().string() + "//./Plan.md", (dir / "pic.png").string(),
                               (dir / "folder.md").string(), (dir / "gone.md").string(),
                               (dir / "Shout.MARKDOWN").string()});
  auto sent = shell.recorded_events().sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "open-markdown");
  // Both notes travel in one event, in the order they were given, and the title is the file name
  // without its extension.
  EXPECT_EQ(sent[0].payload.dump(),
            Json::array({Json{{"path", canon}, {"title", "Plan"}}, Json{{"path", shout}, {"title", "Shout"}}}).dump());
  // No target window: this event goes to all, unlike vaskel-show.
  EXPECT_EQ(sent[0].window, std::nullopt);
  EXPECT_EQ(shell.log, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
  // Admission also authorizes the file for later external access; the rejected image gets no such
  // right.
  EXPECT_EQ(state.is_external_allowed(canon), Result<bool>(true));
  EXPECT_EQ(state.is_external_allowed(std::filesystem::canonical(dir / "pic.png").string()), Result<bool>(false));

  // The queue hands the notes over once.
  commands::Context ctx{&state, nullptr, &shell, nullptr};
  auto taken = run(ctx, "take_opened_external_notes");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->dump(), sent[0].payload.dump());
  // The first call emptied the queue, so the second answers with an empty list, not an error.
  EXPECT_EQ(run(ctx, "take_opened_external_notes")->dump(), "[]");
}

TEST(HostCommands, OpenExternalWithNothingAdmittedDoesNothing) {
  TempDir dir;
  dir.write("pic.png", "png");
  WindowShell shell;
  shell.open = {"main"};
  AppState state;
  opened_files::open_external(shell, state, {(dir / "pic.png").string()});
  EXPECT_TRUE(shell.recorded_events().sent().empty());
  EXPECT_TRUE(shell.log.empty());
  // Nothing was queued either, so a later take_opened finds no notes.
  EXPECT_EQ(state.take_opened()->size(), 0u);
}

}  // namespace
}  // namespace vaskel
