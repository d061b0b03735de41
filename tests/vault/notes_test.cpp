/*
 * Checks reading, overwriting and creating notes and folders against real files in temporary
 * vaults. An overwrite first puts the old bytes into the history and then replaces the note, so a
 * failure at either step has to leave the old text in place. Checkpoint writes made on behalf of
 * an agent also add an entry to the agent log. The creating tests cover how names are cleaned and
 * numbered until a free one is found. Pipes, links, file modes and a file size limit bring out
 * cases that plain files would not show.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/fileio.hpp"
#include "support/permissions.hpp"
#include "support/tempdir.hpp"
#include "vault/agent_log.hpp"
#include "vault/history.hpp"
#include "vault/notes.hpp"

using namespace vaskel;
using vaskel::testing::as_nobody;
using vaskel::testing::kUnreachable;
using vaskel::testing::TempDir;
using vaskel::testing::TempVault;
namespace fs = std::filesystem;

namespace {

// The raw bytes of every snapshot of a note, oldest first.
std::vector<std::string> snapshot_bytes(const TempVault& v, std::string_view rel) {
  // The files are read directly because read_snapshot refuses bytes that are not valid UTF-8, and
  // some tests store just such bytes.
  const fs::path dir = history::history_dir(v.root(), rel);
  std::vector<std::string> out;
  for (auto stamp : history::list_timestamps(dir))
    out.push_back(fileio::read_file(dir / std::to_string(stamp)).value());
  return out;
}

// Picks the write events out of the agent log and keeps their order, so tests can match them by
// position.
std::vector<agent_log::Event::Write> writes(const TempVault& v) {
  std::vector<agent_log::Event::Write> out;
  for (const auto& e : agent_log::read_events(v.root()))
    if (auto w = e.as<agent_log::Event::Write>()) out.push_back(*w);
  return out;
}

}  // namespace

// ---- Reading -----------------------------------------------------------

TEST(NotesReadNote, ExactBytes) {
  TempVault v;
  // The carriage return and the blank last line would be lost if reading normalised line ends or
  // trimmed the text.
  v.note("dir/a.md", "line\r\nnext\n\n");
  EXPECT_EQ(notes::read_note(v.root(), "dir/a.md").value(), "line\r\nnext\n\n");
  v.note("empty.md", "");
  EXPECT_EQ(notes::read_note(v.root(), "empty.md").value(), "");
}

TEST(NotesReadNote, Failures) {
  TempVault v;
  fs::create_directories(v.notes() / "folder");
  v.note("bad.md", "ok \xff\xfe");
  ASSERT_EQ(::mkfifo((v.notes() / "pipe.md").c_str(), 0644), 0);
  // The target is missing, so following the link finds nothing and the note counts as not found.
  fs::create_symlink("nowhere.md", v.notes() / "dead.md");

  struct Case {
    const char* rel;
    AppError want;
  };
  const Case cases[] = {
      {"folder", AppError::not_found("folder")},
      {"", AppError::not_found("")},
      {"missing.md", AppError::not_found("missing.md")},
      {"pipe.md", AppError::not_found("pipe.md")},  // never opened, so it cannot hang
      {"dead.md", AppError::not_found("dead.md")},
      {"../x.md", AppError::invalid_path("../x.md")},
  };
  for (const auto& c : cases) {
    auto r = notes::read_note(v.root(), c.rel);
    ASSERT_FALSE(r) << c.rel;
    EXPECT_EQ(r.error(), c.want) << c.rel;
  }
  // Kept out of the table because only the kind of this error is compared, not its message.
  auto bad = notes::read_note(v.root(), "bad.md");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::io);
}

// ---- Writing -----------------------------------------------------------

TEST(NotesWrite, ReplacesTextAndKeepsTheOldOne) {
  TempVault v;
  v.note("a.md", "old");
  ASSERT_TRUE(notes::write_note_with_history(v.root(), "a.md", "new\r\n", false));
  EXPECT_EQ(v.note_text("a.md"), "new\r\n");
  // The history holds the text that was replaced; the new text is on disk alone until a later
  // write replaces it.
  EXPECT_EQ(snapshot_bytes(v, "a.md"), (std::vector<std::string>{"old"}));
}

TEST(NotesWrite, NeverCreatesANote) {
  TempVault v;
  fs::create_directories(v.notes() / "folder");
  ASSERT_EQ(::mkfifo((v.notes() / "pipe.md").c_str(), 0644), 0);
  // A missing file, a missing parent folder, a folder and a pipe all give the same error, since
  // none of them is an existing regular note.
  for (const char* rel : {"missing.md", "sub/missing.md", "folder", "pipe.md"}) {
    auto r = notes::write_note_with_history(v.root(), rel, "x", false);
    ASSERT_FALSE(r) << rel;
    EXPECT_EQ(r.error(), AppError::not_found(rel));
  }
  // A refused write must leave no trace: no file, no parent folder made on the way, and no history
  // folder.
  EXPECT_FALSE(fs::exists(v.notes() / "missing.md"));
  EXPECT_FALSE(fs::exists(v.notes() / "sub"));
  EXPECT_FALSE(fs::exists(v.root() / ".vaskel" / "history"));
  EXPECT_EQ(notes::write_note_with_history(v.root(), "../x.md", "x", false).error(), AppError::invalid_path("../x.md"));
}

TEST(NotesWrite, InvalidUtf8ContentIsKeptBeforeTheOverwrite) {
  TempVault v;
  // A lone byte E9 followed by a space is not valid UTF-8, so reading this note as text would
  // fail. The overwrite has to save the old content as raw bytes.
  const std::string raw = "caf\xe9 latin-1\n";
  v.note("legacy.md", raw);
  ASSERT_TRUE(notes::write_note_with_history(v.root(), "legacy.md", "café\n", false));
  EXPECT_EQ(v.note_text("legacy.md"), "café\n");
  EXPECT_EQ(snapshot_bytes(v, "legacy.md"), (std::vector<std::string>{raw}));
}

TEST(NotesWrite, NoSecondSnapshotOfTheSameText) {
  TempVault v;
  v.note("a.md", "one");
  // The history already holds "one" as its newest snapshot, so the write below finds its old text
  // stored and adds nothing, although it is a checkpoint.
  ASSERT_TRUE(history::snapshot_note(v.root(), "a.md", "one", true));
  ASSERT_TRUE(notes::write_note_with_history(v.root(), "a.md", "two", true));
  EXPECT_EQ(snapshot_bytes(v, "a.md"), (std::vector<std::string>{"one"}));
}

TEST(NotesWrite, EmptyOldTextMakesNoSnapshot) {
  TempVault v;
  v.note("a.md", "");
  ASSERT_TRUE(notes::write_note_with_history(v.root(), "a.md", "first", false));
  EXPECT_TRUE(snapshot_bytes(v, "a.md").empty());
}

TEST(NotesWrite, HistoryFailureLeavesTheNoteUntouched) {
  TempVault v;
  v.note("a.md", "precious");
  // A regular file occupies the folder's name, so no snapshot can be stored. The write must stop
  // there, because going on would destroy the only copy of the old text.
  v.write(".vaskel/history", "a file where the history folder goes");
  auto r = notes::write_note_with_history(v.root(), "a.md", "new", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(v.note_text("a.md"), "precious");
}

TEST(NotesWrite, UnreadableContentIsNotOverwritten) {
  TempVault v;
  v.note("a.md", "precious");
  // Opening both folders to everyone leaves the note's own mode as the obstacle, so a failure
  // comes from reading it and not from reaching it.
  for (auto p : {v.root(), v.notes()}) fs::permissions(p, fs::perms::all, fs::perm_options::replace);
  // Writable but not readable for the writer: its content cannot be kept.
  const fs::path note = v.notes() / "a.md";
  // The owner bits set below apply to the file's owner, so the note is handed to another user
  // first. Giving a file away needs privileges, hence the assertion.
  ASSERT_EQ(::chown(note.c_str(), 65534, 65534), 0);
  fs::permissions(note, fs::perms::owner_write, fs::perm_options::replace);
  // The callback reports through its return value: 0 means the write failed with an io error, 1
  // means it succeeded or failed in some other way.
  const int rc = as_nobody(v.root(), [&] {
    auto r = notes::write_note_with_history(v.root(), "a.md", "new", false);
    return !r && r.error().kind() == ErrorKind::io ? 0 : 1;
  });
  if (rc == kUnreachable) GTEST_SKIP() << "the test folder is not reachable by an unprivileged user";
  EXPECT_EQ(rc, 0);
  fs::permissions(note, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(v.note_text("a.md"), "precious");
}

// A note that is a link, or lies in a linked folder, is written where it
// really is, so the link stays; one that really lies outside the notes
// folder is never written.
TEST(NotesWrite, ThroughLinksOnlyInsideTheNotesFolder) {
  TempVault v;
  TempDir outside;
  outside.write("ext.md", "outside text");
  outside.write("dir/in.md", "outside folder");
  v.note("real/target.md", "inside text");
  // One link is relative and the next absolute; both lead to the same real note inside the notes
  // folder.
  fs::create_symlink("real/target.md", v.notes() / "alias.md");
  fs::create_symlink(v.notes() / "real", v.notes() / "shortcut");
  fs::create_symlink(outside / "ext.md", v.notes() / "ext.md");
  fs::create_symlink(outside / "dir", v.notes() / "linked");
  struct Case {
    const char* rel;
    bool written;
  };
  for (const Case c :
       {Case{"alias.md", true}, Case{"shortcut/target.md", true}, Case{"ext.md", false}, Case{"linked/in.md", false}}) {
    auto r = notes::write_note_with_history(v.root(), c.rel, std::string("new via ") + c.rel, false);
    if (c.written) {
      EXPECT_TRUE(r) << c.rel;
      // Both permitted paths end at the same file. The text names the path used, so the second
      // case cannot pass on what the first one wrote.
      EXPECT_EQ(v.note_text("real/target.md"), std::string("new via ") + c.rel);
    } else {
      ASSERT_FALSE(r) << c.rel;
      EXPECT_EQ(r.error(), AppError::invalid_path(std::string(c.rel) + " points outside the vault"));
    }
  }
  // Replacing the file at the link's own path would have turned the link into a regular file.
  EXPECT_TRUE(fs::is_symlink(v.notes() / "alias.md"));
  EXPECT_EQ(outside.read("ext.md"), "outside text");
  EXPECT_EQ(outside.read("dir/in.md"), "outside folder");
}

TEST(NotesWrite, KeepsTheNotesMode) {
  TempVault v;
  v.note("private.md", "old");
  ::chmod((v.notes() / "private.md").c_str(), 0600);
  // A write that puts a new file in place of the old one must carry the mode over, or a private
  // note could become readable to others.
  ASSERT_TRUE(notes::write_note_with_history(v.root(), "private.md", "new", false));
  struct stat st {};
  ASSERT_EQ(::stat((v.notes() / "private.md").c_str(), &st), 0);
  // The mask drops the file type and compares the permission bits together with the set-id and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A disk that fills up in the middle of a write fails the write and leaves
// the note as it was, not cut short. A file size limit stands in for the
// full disk: the write runs into it the same way.
TEST(NotesWrite, AFullDiskLeavesTheNoteWhole) {
  TempVault v;
  // 126,000 bytes is well above the limit of 64 * 1024 = 65,536 set below, so the write is bound
  // to hit the limit partway.
  const std::string old_text(126'000, 'o');
  v.note("big.md", old_text);
  // Already kept, so the write needs no snapshot that could fail first.
  ASSERT_TRUE(history::snapshot_note(v.root(), "big.md", old_text, true));
  // The limit and the ignored signal apply to the whole process, so they are set in a child and
  // the parent can go on writing files normally.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Crossing the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call returns an error that the code under test can handle.
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child hands its verdict over as an exit code. It leaves through _exit, which runs no
    // destructors or exit handlers, so objects copied by the fork do not clean up what the parent
    // still uses.
    auto r = notes::write_note_with_history(v.root(), "big.md", std::string(126'000, 'n'), false);
    ::_exit(!r && r.error().kind() == ErrorKind::io ? 0 : 1);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A child killed by a signal has no exit code to read, so a normal exit is established first.
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << "the write is reported as failed";
  EXPECT_EQ(v.note_text("big.md"), old_text);
  for (const auto& e : fs::directory_iterator(v.notes()))
    EXPECT_EQ(e.path().filename(), "big.md") << "no temporary file stays behind";
}

TEST(NotesWrite, CheckpointRecordsTheAgentsWrite) {
  TempVault v;
  v.note("empty.md", "");
  v.note("full.md", "before");
  // as_agent names the writer for the duration of the callback; the write itself takes no agent
  // argument.
  auto w1 = agent_log::as_agent("bot", [&] { return notes::write_note_with_history(v.root(), "empty.md", "x", true); });
  ASSERT_TRUE(w1);
  auto w2 = agent_log::as_agent("bot", [&] { return notes::write_note_with_history(v.root(), "full.md", "y", true); });
  ASSERT_TRUE(w2);
  auto ws = writes(v);
  ASSERT_EQ(ws.size(), 2u);
  EXPECT_EQ(ws[0].rel, "empty.md");
  EXPECT_EQ(ws[0].agent, "bot");
  EXPECT_FALSE(ws[0].before.has_value());  // no snapshot stamp for an empty old text
  EXPECT_EQ(ws[1].rel, "full.md");
  // The entry points at the snapshot this write made of "before", which links the agent's change
  // to the text it replaced.
  EXPECT_EQ(ws[1].before, history::newest(v.root(), "full.md"));
  // Two empty optionals would also compare equal above, so this makes sure there really is a
  // stamp.
  ASSERT_TRUE(ws[1].before.has_value());
}

// Each write lacks one of the two conditions: the first is a checkpoint with no agent, the second
// has an agent but is no checkpoint.
TEST(NotesWrite, NoRecordWithoutCheckpointOrAgent) {
  TempVault v;
  v.note("a.md", "x");
  ASSERT_TRUE(notes::write_note_with_history(v.root(), "a.md", "y", true));  // no agent on this thread
  ASSERT_TRUE(agent_log::as_agent("bot", [&] { return notes::write_note_with_history(v.root(), "a.md", "z", false); }));
  EXPECT_TRUE(writes(v).empty());
}

// ---- Creating ----------------------------------------------------------

TEST(NotesCreateNote, CleanedUniqueNames) {
  TempVault v;
  struct Case {
    const char* folder;
    const char* name;
    const char* rel;
  };
  // The rows share one vault and depend on their order. "a/b:c" is cleaned to "a b c", so the
  // second row gets the suffix 2 and the plain "a b c" in the third gets 3. A name of dots is
  // cleaned to nothing and falls back to Untitled, and a typed ".md" counts as part of the name.
  const Case cases[] = {
      {"", "a/b:c", "a b c.md"}, {"", "a/b:c", "a b c 2.md"},  {"", "a b c", "a b c 3.md"},
      {"", "", "Untitled.md"},   {"", "...", "Untitled 2.md"}, {"", "Plan.md", "Plan.md.md"},
  };
  for (const auto& c : cases) {
    auto r = notes::create_note(v.root(), c.folder, c.name);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.rel);
    EXPECT_TRUE(fs::is_regular_file(v.notes() / c.rel));
    EXPECT_EQ(v.note_text(c.rel), "");
  }
  fs::create_directories(v.notes() / "dir" / "sub");
  EXPECT_EQ(notes::create_note(v.root(), "dir/sub", "Plan").value(), "dir/sub/Plan.md");
  // Another spelling of the same folder must find the Plan.md made above, and the returned path
  // comes back in its normal form.
  EXPECT_EQ(notes::create_note(v.root(), "./dir/sub/", "Plan").value(), "dir/sub/Plan 2.md");
  EXPECT_FALSE(fs::exists(v.root() / ".vaskel" / "history"));
}

TEST(NotesCreateNote, FolderMustExist) {
  TempVault v;
  v.note("file.md", "");
  for (const char* folder : {"missing", "file.md"}) {
    auto r = notes::create_note(v.root(), folder, "x");
    ASSERT_FALSE(r);
    // The error names the folder that was asked for, not the note that would have gone into it.
    EXPECT_EQ(r.error(), AppError::not_found(folder));
  }
  EXPECT_EQ(notes::create_note(v.root(), "..", "x").error(), AppError::invalid_path(".."));
  EXPECT_FALSE(fs::exists(v.root() / "x.md"));
}

TEST(NotesCreateNote, NeverWritesThroughADanglingLink) {
  TempVault v;
  TempDir outside;
  // The link's target does not exist, so a check that follows links would call the name free, and
  // creating the note would then make planted.md outside the vault. The link itself has to count
  // as taking the name.
  fs::create_symlink(outside / "planted.md", v.notes() / "Plan.md");
  EXPECT_EQ(notes::create_note(v.root(), "", "Plan").value(), "Plan 2.md");
  EXPECT_FALSE(fs::exists(outside / "planted.md"));
  EXPECT_TRUE(fs::is_symlink(v.notes() / "Plan.md"));
}

TEST(NotesCreateFolder, CleanedUniqueNames) {
  TempVault v;
  EXPECT_EQ(notes::create_folder(v.root(), "", "Plan").value(), "Plan");
  EXPECT_EQ(notes::create_folder(v.root(), "", "Plan").value(), "Plan 2");
  // Numbers 3 and 4 are taken by a file and a dead link, so the next folder becomes Plan 5:
  // whatever holds the name blocks it, not just another folder.
  v.note("Plan 3", "a file takes the name too");
  fs::create_symlink("nowhere", v.notes() / "Plan 4");
  EXPECT_EQ(notes::create_folder(v.root(), "", "Plan").value(), "Plan 5");
  // Spaces and dots at both ends are trimmed and the slash becomes a space, so this makes one
  // folder and not a nested pair.
  EXPECT_EQ(notes::create_folder(v.root(), "Plan", " .x/y. ").value(), "Plan/x y");
  EXPECT_TRUE(fs::is_directory(v.notes() / "Plan" / "x y"));
  EXPECT_EQ(notes::create_folder(v.root(), "nope", "x").error(), AppError::not_found("nope"));
}

TEST(NotesAvailablePath, FirstFreeName) {
  TempDir d;
  EXPECT_EQ(notes::available_path(d.path(), "Plan", "md"), d / "Plan.md");
  d.write("Plan.md", "");
  d.write("Plan 2.md", "");
  // The number goes before the extension, and counting starts at 2 because the plain name stands
  // for the first.
  EXPECT_EQ(notes::available_path(d.path(), "Plan", "md"), d / "Plan 3.md");
  // Without an extension the candidate is the bare name, which Plan.md does not occupy.
  EXPECT_EQ(notes::available_path(d.path(), "Plan", std::nullopt), d / "Plan");
  d.write("Plan", "");
  EXPECT_EQ(notes::available_path(d.path(), "Plan", std::nullopt), d / "Plan 2");
  fs::create_symlink("nowhere", d / "Dead.md");
  EXPECT_EQ(notes::available_path(d.path(), "Dead", "md"), d / "Dead 2.md");
}
