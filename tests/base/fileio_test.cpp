#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/fileio.hpp"
#include "base/stale_temps.hpp"
#include "support/stale_temps.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempDir;
namespace fs = std::filesystem;

// Renames that must not replace: whatever already sits at the target stays,
// for files and folders alike, and the source stays where it was.
TEST(FileioRenameNoReplace, RefusesAnExistingTargetAndKeepsBoth) {
  TempDir d;
  d.write("a.md", "mine");
  d.write("b.md", "theirs");
  d.write("dir/x.md", "x");
  d.write("other/y.md", "y");
  struct Case {
    const char* from;
    const char* to;
  };
  for (const Case& c : {Case{"a.md", "b.md"}, Case{"dir", "other"}, Case{"a.md", "other"}, Case{"dir", "b.md"}}) {
    auto r = fileio::rename_noreplace(d / c.from, d / c.to);
    ASSERT_FALSE(r) << c.from << " -> " << c.to;
    EXPECT_EQ(r.error(), AppError::io_errno(EEXIST)) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(d.read("a.md"), "mine");
  EXPECT_EQ(d.read("b.md"), "theirs");
  EXPECT_EQ(d.read("dir/x.md"), "x");
  EXPECT_EQ(d.read("other/y.md"), "y");

  ASSERT_TRUE(fileio::rename_noreplace(d / "dir", d / "free"));
  EXPECT_EQ(d.read("free/x.md"), "x");
  EXPECT_FALSE(fs::exists(d / "dir"));
}

// Rewriting in place leaves exactly the new bytes, shorter or longer than
// the old ones, and never creates a file.
TEST(FileioOverwrite, LeavesExactlyTheNewBytes) {
  TempDir d;
  d.write("n.md", "a long old text\n");
  EXPECT_EQ(fileio::overwrite_file(d / "n.md", "short\n"), true);
  EXPECT_EQ(d.read("n.md"), "short\n");
  EXPECT_EQ(fileio::overwrite_file(d / "n.md", "a text longer than the one before\n"), true);
  EXPECT_EQ(d.read("n.md"), "a text longer than the one before\n");
  // A file gone meanwhile is told apart from a failure, and not recreated.
  EXPECT_EQ(fileio::overwrite_file(d / "missing.md", "x"), false);
  EXPECT_FALSE(fs::exists(d / "missing.md"));
}

TEST(FileIo, LossyUtf8ReplacesEachBadRun) {
  EXPECT_EQ(fileio::lossy_utf8("a\xFF"
                               "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(fileio::lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_TRUE(fileio::valid_utf8("h\xC3\xA9llo"));
  EXPECT_FALSE(fileio::valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(fileio::valid_utf8("\xC0\xAF"));      // overlong
}

// ---- Replacing a file whole ----------------------------------------------

namespace {

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(FileioReplace, NewBytesWholeModeKeptNothingLeftBeside) {
  TempDir d;
  d.write("n.md", "a long old text that the new one is shorter than\n");
  ::chmod((d / "n.md").c_str(), 0640);
  ASSERT_TRUE(fileio::replace_file(d / "n.md", "short\n"));
  EXPECT_EQ(d.read("n.md"), "short\n");
  EXPECT_EQ(mode_of(d / "n.md"), 0640u) << "the note's mode is kept";
  EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"n.md"}) << "no temporary file is left";

  ASSERT_TRUE(fileio::replace_file(d / "n.md", "", {.mode = 0600}));
  EXPECT_EQ(d.read("n.md"), "");
  EXPECT_EQ(mode_of(d / "n.md"), 0600u);

  // A file that is not there yet is made.
  ASSERT_TRUE(fileio::replace_file(d / "new.md", "fresh"));
  EXPECT_EQ(d.read("new.md"), "fresh");
}

// A link is followed and stays a link, unless the caller replaces links
// (files of our own, where a planted link must lead nowhere).
TEST(FileioReplace, LinksFollowedOrReplaced) {
  TempDir d;
  d.write("real/target.md", "old");
  fs::create_directories(d / "links");
  fs::create_symlink("../real/target.md", d / "links/rel.md");
  fs::create_symlink(d / "links/rel.md", d / "chain.md");  // a link to a link
  ASSERT_TRUE(fileio::replace_file(d / "chain.md", "via chain"));
  EXPECT_TRUE(fs::is_symlink(d / "chain.md"));
  EXPECT_TRUE(fs::is_symlink(d / "links/rel.md"));
  EXPECT_EQ(d.read("real/target.md"), "via chain");

  fs::create_symlink(d / "real/target.md", d / "own.json");
  ASSERT_TRUE(fileio::replace_file(d / "own.json", "mine", {.mode = 0600, .follow_link = false}));
  EXPECT_FALSE(fs::is_symlink(d / "own.json"));
  EXPECT_EQ(d.read("own.json"), "mine");
  EXPECT_EQ(d.read("real/target.md"), "via chain") << "the planted link's target is untouched";

  fs::create_symlink("loop-b", d / "loop-a");
  fs::create_symlink("loop-a", d / "loop-b");
  EXPECT_EQ(fileio::replace_file(d / "loop-a", "x").error(), AppError::io_errno(ELOOP));
}

// A link is followed only to a file: a device, a pipe or a folder at its end
// is refused with both named and nothing written (root would otherwise turn
// /dev/zero into a file of the new bytes).
TEST(FileioReplace, ALinkToWhatIsNoFileIsRefused) {
  struct Case {
    const char* name;
    bool (*make)(const fs::path&);
    mode_t type;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
      {"a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0; }, S_IFCHR},
      {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, S_IFDIR},
  };
  for (const auto& c : cases) {
    TempDir d;
    if (!c.make(d / "end")) {
      EXPECT_NE(::geteuid(), 0u) << c.name << ": root can make it";
      continue;
    }
    fs::create_symlink(d / "end", d / "hop");
    fs::create_symlink("hop", d / "note.md");
    const auto r = fileio::replace_file(d / "note.md", "new");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind(), ErrorKind::io);
    EXPECT_EQ(r.error().message(), "io error: " + (d / "note.md").string() + " leads to " + (d / "end").string() +
                                       ", which is not a regular file; it is not replaced");
    struct stat st {};
    ASSERT_EQ(::lstat((d / "end").c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name;
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"end", "hop", "note.md"})) << c.name;
  }
  // A link whose end is not there yet still gets its file.
  TempDir d;
  fs::create_symlink(d / "later.md", d / "note.md");
  ASSERT_TRUE(fileio::replace_file(d / "note.md", "made"));
  EXPECT_EQ(d.read("later.md"), "made");
}

// The temporary files get names nobody can guess; the watcher knows them by
// their shape, and a prepared file that is never committed goes away.
TEST(FileioReplace, TemporaryNames) {
  TempDir d;
  d.write("n.md", "old");
  auto a = fileio::prepare_replace(d / "n.md", "new a");
  auto b = fileio::prepare_replace(d / "n.md", "new b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(d.read("n.md"), "old") << "nothing is in place before commit";
  const auto during = names_in(d.path());
  ASSERT_EQ(during.size(), 3u);
  std::vector<std::string> temps;
  for (const auto& n : during)
    if (n != "n.md") temps.push_back(n);
  ASSERT_EQ(temps.size(), 2u);
  EXPECT_NE(temps[0], temps[1]);
  for (const auto& t : temps) {
    EXPECT_TRUE(t.starts_with(fmt::format(".n.md.vaskel-tmp-{}-", ::getpid()))) << t;
    EXPECT_TRUE(fileio::is_replace_temp(t)) << t;
  }
  ASSERT_TRUE(b->commit());
  EXPECT_EQ(d.read("n.md"), "new b");
  *a = fileio::PreparedReplace();  // dropped uncommitted
  EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"n.md"});

  for (const char* name :
       {"n.md", ".n.md", ".n.md.vaskel-tmp-", ".n.md.vaskel-tmp-0123456789abcdeg", "n.md.vaskel-tmp-0123456789abcdef",
        ".n.md.vaskel-tmp-0123456789ABCDEF", ".n.md.vaskel-tmp-12-", ".n.md.vaskel-tmp-12-0123456789abcde",
        ".n.md.vaskel-tmp-012-0123456789abcdef", ".n.md.vaskel-tmp-x1-0123456789abcdef",
        ".n.md.vaskel-tmp--0123456789abcdef", ".n.md.vaskel-tmp-12+0123456789abcdef",
        ".n.md.vaskel-tmp-99999999999-0123456789abcdef"})
    EXPECT_FALSE(fileio::is_replace_temp(name)) << name;
  // With the writer's pid, and without it as older versions named them.
  for (const char* name : {".vaskel-tmp-0123456789abcdef", ".n.md.vaskel-tmp-0123456789abcdef",
                           ".n.md.vaskel-tmp-1-0123456789abcdef", ".vaskel-tmp-2147483647-0123456789abcdef"})
    EXPECT_TRUE(fileio::is_replace_temp(name)) << name;
  // A name past the short-string size names its temporary file as well
  // (the name was once read from a path already gone: heap-use-after-free).
  const std::string longer = "A note with a name past the short-string size.md";
  d.write(longer, "old");
  auto c = fileio::prepare_replace(d / longer, "new c");
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->target(), d / longer);
  bool named = false;
  for (const auto& n : names_in(d.path())) named = named || n.starts_with("." + longer + ".vaskel-tmp-");
  EXPECT_TRUE(named);
  ASSERT_TRUE(c->commit());
  EXPECT_EQ(d.read(longer), "new c");
  // A name too long to carry the note's name still gets a temporary file.
  const std::string long_name = std::string(250, 'x') + ".md";
  d.write(long_name, "old");
  ASSERT_TRUE(fileio::replace_file(d / long_name, "new"));
  EXPECT_EQ(d.read(long_name), "new");
}

// A killed writer's temporary file is removed once no writer can finish it;
// one a writer may still rename into place, and anything that is not a
// temporary file of ours, stays.
TEST(FileioStaleTemps, OnlyFilesNoWriterWillFinishAreRemoved) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  using vaskel::testing::temp_name;
  const long me = ::getpid();
  const long dead = vaskel::testing::dead_pid();
  struct Case {
    std::string name;
    seconds age;
    bool removed;
  };
  const std::vector<Case> cases = {
      {temp_name("dead.md", dead), minutes(6), true},
      {temp_name("dead-young.md", dead), minutes(1), false},  // may be another pid namespace's writer
      {temp_name("old-style.md", 0), minutes(6), true},
      {temp_name("old-style-young.md", 0), seconds(10), false},
      // A writer of many files, still at work: the first process, started
      // before the file was written.
      {temp_name("live.md", 1), minutes(6), false},
      {temp_name("live-young.md", me), seconds(0), false},
      // Its pid came back as this test, which started after the file was written.
      {temp_name("pid-come-back.md", me), minutes(30), true},
      {temp_name("reused.md", me), hours(25), true},  // its pid is another process's by now
      {temp_name("in-the-future.md", dead), -minutes(10), false},
      {"n.md.vaskel-tmp-0123456789abcdef", hours(25), false},
      {".n.md.vaskel-tmp-0123456789ABCDEF", hours(25), false},
      {".n.md.vaskel-tmp-12-", hours(25), false},
      {"n.md", hours(25), false},
      {".hidden.md", hours(25), false},
  };
  TempDir d;
  for (const auto& c : cases) {
    d.write("sub/deeper/" + c.name, "x");
    vaskel::testing::backdate(d / ("sub/deeper/" + c.name), c.age);
  }
  // Named like one, but no regular file: a folder, a link and what it leads to.
  const std::string folder = temp_name("folder", dead), link = temp_name("link.md", dead);
  d.write("sub/" + folder + "/inside.md", "x");
  vaskel::testing::backdate(d / ("sub/" + folder), hours(1));
  d.write("outside/" + temp_name("target.md", dead), "x");
  vaskel::testing::backdate(d / ("outside/" + temp_name("target.md", dead)), hours(1));
  fs::create_symlink(d / ("outside/" + temp_name("target.md", dead)), d / ("sub/" + link));
  fs::create_symlink(d / "outside", d / "sub/linked-folder");
  vaskel::testing::backdate(d / ("sub/" + link), hours(1));

  // Not below the folder given when not recursive.
  EXPECT_EQ(fileio::remove_stale_replace_temps(d / "sub", /*recursive=*/false), 0u);
  EXPECT_EQ(fileio::remove_stale_replace_temps(d / "sub", /*recursive=*/true), 4u);
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(d / ("sub/deeper/" + c.name)), c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(d / ("sub/" + folder)));
  EXPECT_TRUE(fs::is_symlink(d / ("sub/" + link)));
  EXPECT_TRUE(fs::exists(d / ("outside/" + temp_name("target.md", dead)))) << "links are not followed";
  EXPECT_EQ(fileio::remove_stale_replace_temps(d / "missing", true), 0u);

  // What the stale rule says of each case's name and age.
  for (const auto& c : cases) EXPECT_EQ(fileio::is_stale_replace_temp(c.name, c.age), c.removed) << c.name;
}

// A deferred flush: nothing is in place until commit, commit flushes what
// was not flushed yet, and a prepared file dropped unflushed goes away with
// its descriptor.
TEST(FileioReplace, DeferredFlush) {
  TempDir d;
  d.write("a.md", "old a");
  d.write("b.md", "old b");
  const auto open_fds = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const std::size_t fds_before = open_fds();
  auto a = fileio::prepare_replace(d / "a.md", "new a", {.defer_flush = true});
  auto b = fileio::prepare_replace(d / "b.md", "new b", {.defer_flush = true});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(open_fds(), fds_before + 2) << "each deferred flush keeps its file open";
  EXPECT_EQ(d.read("a.md"), "old a");
  ASSERT_TRUE(a->flush());
  ASSERT_TRUE(a->flush()) << "a second flush has nothing left to do";
  ASSERT_TRUE(a->commit());
  ASSERT_TRUE(b->commit()) << "commit flushes first";
  EXPECT_EQ(d.read("a.md"), "new a");
  EXPECT_EQ(d.read("b.md"), "new b");
  EXPECT_EQ(open_fds(), fds_before);

  auto c = fileio::prepare_replace(d / "a.md", "never", {.defer_flush = true});
  ASSERT_TRUE(c);
  *c = fileio::PreparedReplace();
  EXPECT_EQ(open_fds(), fds_before);
  EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_EQ(d.read("a.md"), "new a");
}

// A commit that holds the replaced file keeps it open (gone from the folder)
// until the prepared file is dropped; nothing is held when there was no file
// to replace, nor after a rename that failed.
TEST(FileioReplace, HoldReplacedUntilDropped) {
  TempDir d;
  d.write("a.md", "old a");
  const auto open_fds = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const auto held_deleted = [] {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(e.path(), ec).string().ends_with("a.md (deleted)")) ++n;
    }
    return n;
  };
  const std::size_t fds_before = open_fds();

  auto a = fileio::prepare_replace(d / "a.md", "new a", {.defer_flush = true});
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->commit(/*sync_folder=*/false, /*hold_replaced=*/true));
  EXPECT_EQ(d.read("a.md"), "new a");
  EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"a.md"});
  EXPECT_EQ(open_fds(), fds_before + 1);
  EXPECT_EQ(held_deleted(), 1u) << "the old file is held, not the new one";
  fileio::PreparedReplace moved = std::move(*a);
  *a = fileio::PreparedReplace();
  EXPECT_EQ(open_fds(), fds_before + 1) << "the hold moves with the object";
  moved = fileio::PreparedReplace();
  EXPECT_EQ(open_fds(), fds_before);
  EXPECT_EQ(d.read("a.md"), "new a");

  auto fresh = fileio::prepare_replace(d / "b.md", "new b");
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(fresh->commit(false, true));
  EXPECT_EQ(open_fds(), fds_before) << "no file was replaced";
  EXPECT_EQ(d.read("b.md"), "new b");

  // A folder took the name meanwhile: the rename fails and holds nothing.
  auto c = fileio::prepare_replace(d / "c.md", "new c");
  ASSERT_TRUE(c);
  fs::create_directory(d / "c.md");
  EXPECT_FALSE(c->commit(false, true));
  EXPECT_EQ(open_fds(), fds_before);
  *c = fileio::PreparedReplace();
  EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"a.md", "b.md", "c.md"}));
}

// One flush of the whole file system stands only for the files written on
// it after it was set up and before it ran; every other file is still
// flushed on its own, and where syncfs cannot stand for a file's flush
// (a RAM file system here) it claims nothing.
TEST(FileioReplace, OneFlushStandsOnlyForTheFilesItCovers) {
  TempDir d;
  for (const char* n : {"early.md", "a.md", "b.md", "now.md", "late.md"}) d.write(n, "old");
  // No limit on the dirty data, so that a busy machine cannot change the way.
  constexpr auto kAnyDirt = std::numeric_limits<std::uint64_t>::max();
  auto early = fileio::prepare_replace(d / "early.md", "new early", {.defer_flush = true});
  fileio::FileSystemFlush whole(d.path(), kAnyDirt);
  auto a = fileio::prepare_replace(d / "a.md", "new a", {.defer_flush = true});
  auto b = fileio::prepare_replace(d / "b.md", "new b", {.defer_flush = true});
  auto now = fileio::prepare_replace(d / "now.md", "new now");  // flushed as written
  ASSERT_TRUE(early && a && b && now);
  EXPECT_FALSE(whole.covers(*a)) << "nothing is covered before the flush";

  // A folder on a RAM file system, when the machine has one.
  struct Ram {
    fs::path dir;
    ~Ram() {
      std::error_code ec;
      if (!dir.empty()) fs::remove_all(dir, ec);
    }
  } ram;
  std::optional<Result<fileio::PreparedReplace>> elsewhere;
  if (std::string tmpl = "/dev/shm/vaskel-fileio-XXXXXX"; fileio::is_dir("/dev/shm") && ::mkdtemp(tmpl.data())) {
    ram.dir = tmpl;
    ASSERT_TRUE(fileio::write_file(ram.dir / "x.md", "old"));
    elsewhere = fileio::prepare_replace(ram.dir / "x.md", "new x", {.defer_flush = true});
    ASSERT_TRUE(*elsewhere);
    fileio::FileSystemFlush in_ram(ram.dir, kAnyDirt);
    EXPECT_FALSE(in_ram.flush()) << "syncfs is no flush on a RAM file system";
    EXPECT_FALSE(in_ram.covers(**elsewhere));
  }

  if (!whole.flush()) GTEST_SKIP() << "one flush cannot stand for each file's on this system";
  auto late = fileio::prepare_replace(d / "late.md", "new late", {.defer_flush = true});
  ASSERT_TRUE(late);
  EXPECT_TRUE(whole.covers(*a));
  EXPECT_TRUE(whole.covers(*b));
  EXPECT_FALSE(whole.covers(*early)) << "written before the flush was set up: its failures may go unseen";
  EXPECT_FALSE(whole.covers(*now)) << "not deferred";
  EXPECT_FALSE(whole.covers(*late)) << "written after the flush";
  if (elsewhere) {
    EXPECT_FALSE(whole.covers(**elsewhere)) << "on another file system";
  }

  for (fileio::PreparedReplace* f : {&*early, &*a, &*b, &*now, &*late}) {
    ASSERT_TRUE(f->flush(&whole));
    ASSERT_TRUE(f->commit());
  }
  if (elsewhere) {
    ASSERT_TRUE((**elsewhere).commit());
  }
  for (const char* n : {"early", "a", "b", "now", "late"})
    EXPECT_EQ(d.read(std::string(n) + ".md"), std::string("new ") + n);
  if (elsewhere) {
    EXPECT_EQ(fileio::read_file(ram.dir / "x.md").value_or(""), "new x");
  }
  EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"a.md", "b.md", "early.md", "late.md", "now.md"}));
}

// A file the user made read-only stays refused, although the folder would
// allow a rename over it.
TEST(FileioReplace, ReadOnlyFileRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  TempDir d;
  d.write("n.md", "keep");
  ::chmod((d / "n.md").c_str(), 0444);
  EXPECT_EQ(fileio::replace_file(d / "n.md", "new").error(), AppError::io_errno(EACCES));
  EXPECT_EQ(d.read("n.md"), "keep");
}
