/*
 * Checks the backup of a vault folder into ZIP archives: how archives are named and recognised,
 * which folders are accepted, which files go in, which old archives are pruned and which cloud
 * folders are suggested. Tests of whole runs build a vault in a TempDir, pass run_at a chosen
 * instant instead of the current time, and then look at the backup folder and read the archive
 * back with libzip. Naming and retention are also tested as plain functions without files. The
 * archive comment links these parts: it carries the vault's owner mark, which decides whether an
 * existing archive may be replaced or pruned.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <zip.h>

#include "settings/backup.hpp"
#include "support/permissions.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
namespace chr = std::chrono;
namespace backup = vaskel::backup;
using vaskel::ErrorKind;
using vaskel::testing::TempDir;

// POSIX leaves the declaration of environ to the program; run_child hands it on so that the child
// gets this process's environment.
extern char** environ;

namespace {

// Counts minutes on the local calendar with no time zone involved, so daylight saving cannot shift
// a stamp. With the defaults, at(2025, 3, 7) is 09:30 on that day.
backup::LocalMinute at(int y, unsigned mo, unsigned d, int h = 9, int mi = 30) {
  return backup::LocalMinute(chr::local_days(chr::year(y) / mo / d).time_since_epoch() + chr::hours(h) +
                             chr::minutes(mi));
}

chr::year_month_day ymd(int y, unsigned mo, unsigned d) { return chr::year(y) / mo / d; }

// That local date and time as an instant (the run reads local time back).
chr::system_clock::time_point instant(int y, int mo, int d, int h, int mi) {
  // The tm structure counts years from 1900 and months from 0, so March 2025 becomes tm_year 125
  // and tm_mon 2.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  // A value of -1 makes mktime work out whether daylight saving holds on that date; a fixed 0
  // would shift summer times by an hour.
  tm.tm_isdst = -1;
  return chr::system_clock::from_time_t(std::mktime(&tm));
}

// The parent folder must exist already, as ofstream does not create it. An existing file is
// replaced, not appended to.
void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A ZIP with no entries carrying `comment`, as the backup writes for an
// empty vault: enough for the retention's ownership check.
void write_marked_zip(const fs::path& path, std::string_view comment) {
  // The whole file is a ZIP end-of-central-directory record: the 4-byte signature, 16 zero bytes
  // for the disk numbers, entry counts and the directory's size and offset, then the comment's
  // length and text.
  std::string bytes("PK\x05\x06", 4);
  bytes.append(16, '\0');
  // The length takes two bytes, the low one first: a comment of 300 bytes is stored as 44 and 1,
  // since 300 = 1 * 256 + 44. The comment may therefore be at most 65535 bytes long.
  bytes.push_back(static_cast<char>(comment.size() & 0xff));
  bytes.push_back(static_cast<char>(comment.size() >> 8));
  bytes.append(comment);
  write_bytes(path, bytes);
}

// One archive entry as libzip reports it, with its unpacked data. The meaning of attributes
// depends on opsys: for Unix the upper 16 bits are the file mode.
struct Entry {
  std::string name;
  std::string data;
  time_t mtime;
  std::uint16_t method;
  std::uint8_t opsys;
  std::uint32_t attributes;
};

struct Archive {
  std::vector<Entry> entries;
  std::string comment;
};

Archive read_zip(const fs::path& path) {
  int err = 0;
  // ZIP_CHECKCONS adds consistency checks on opening, so an archive whose directory and entries
  // disagree is refused here and not read halfway.
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) {
    // The ASSERT macros return without a value and cannot be used in a function that returns one.
    // ADD_FAILURE marks the test as failed and lets the caller go on with an empty archive.
    ADD_FAILURE() << "cannot open " << path << ": " << err;
    return {};
  }
  Archive out;
  int len = 0;
  // The raw flag gives the stored bytes without character set conversion, so the owner mark can be
  // compared byte for byte. An archive without a comment leaves the string empty.
  if (const char* c = zip_get_archive_comment(za, &len, ZIP_FL_ENC_RAW))
    out.comment.assign(c, static_cast<std::size_t>(len));
  const auto n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    Entry e{st.name, {}, st.mtime, st.comp_method, 0, 0};
    zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &e.opsys, &e.attributes);
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    char buf[4096];
    // zip_fread returns 0 at the end and -1 on an error, and both end the loop. A read error
    // therefore shows up as data that is too short when the test compares it.
    for (zip_int64_t got; (got = zip_fread(f, buf, sizeof buf)) > 0;) e.data.append(buf, static_cast<std::size_t>(got));
    zip_fclose(f);
    out.entries.push_back(std::move(e));
  }
  zip_close(za);
  return out;
}

// Keeps the order of the archive, so comparing with fixture_entries checks the order as well as
// the names.
std::vector<std::string> names_of(const Archive& a) {
  std::vector<std::string> out;
  for (const auto& e : a.entries) out.push_back(e.name);
  return out;
}

// Directory iteration has no fixed order, so the names go into a set. Hidden files, subfolders and
// links are listed too, each under its own name, which lets a test prove that nothing else was
// left behind.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// The vault of the fixtures: notes, data and history, with the traps a walk
// must step around.
void fill_vault(const TempDir& v) {
  // b.md and B.md are two separate files only on a file system that distinguishes case.
  v.write("notes/b.md", "lower b");
  v.write("notes/B.md", "upper B");
  v.write("notes/Sub/a.md", "in sub");
  v.write("notes/Sub/.DS_Store", "x");
  v.write("notes/.DS_Store", "x");
  v.write("notes/.vaskel-project", "");
  v.write("notes/history/h.md", "a history folder outside .vaskel is a notes folder");
  // The empty folder must leave no entry, and the two links after it are neither followed nor
  // stored: none of the three appears in fixture_entries.
  fs::create_directories(v.path() / "notes/Empty");
  fs::create_symlink(v.path() / "notes/b.md", v.path() / "notes/link.md");
  fs::create_symlink(v.path() / "notes/Sub", v.path() / "notes/LinkedSub");
  v.write(".vaskel/templates/daily.md", "# {{date}}\n");
  v.write(".vaskel/history/b.md/100.keep", "old");
  v.write(".vaskel/agent-log.jsonl", "{}\n");
  v.write(".vaskel/pinned.json", "[]");
  v.write(".vaskel/assets/.DS_Store", "x");
  // What writes under way, or killed ones, have beside their files.
  v.write("notes/.b.md.vaskel-tmp-4242-0123456789abcdef", "half a text");
  // Temporary names are covered with and without a number before the sixteen hex digits; both
  // forms must be left out.
  v.write("notes/Sub/.a.md.vaskel-tmp-0123456789abcdef", "half a text");
  v.write(".vaskel/.pinned.json.vaskel-tmp-17-0123456789abcdef", "[");
}

// What remains of fill_vault, in archive order: notes first, then .vaskel, each sorted by byte
// value, so B.md and Sub come before b.md and history. A leading dot alone does not exclude a
// file, as .vaskel-project shows, and a folder called history is dropped under .vaskel but kept
// under notes.
const std::vector<std::string> fixture_entries = {
    "notes/.vaskel-project", "notes/B.md",
    "notes/Sub/a.md",        "notes/b.md",
    "notes/history/h.md",    ".vaskel/agent-log.jsonl",
    ".vaskel/pinned.json",   ".vaskel/templates/daily.md",
};

// Runs a program with its output thrown away and returns its exit code, or -1 if it could not be
// started or was ended by a signal. The argv pointers lead into the strings of args, which is why
// args is this function's own copy and has to outlive the spawn.
int run_child(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument must be a full path. It reports
  // failure through its return value, in which case there is no child to wait for.
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(BackupNames, ArchiveNamesAndTheirStamps) {
  EXPECT_EQ(backup::archive_name("Notes", at(2025, 3, 7, 9, 30)), "Notes-2025-03-07-0930.zip");
  // The colon is dropped because it does not survive the cleaning of the name; hours and minutes
  // are joined without a separator.
  EXPECT_EQ(backup::archive_name("Work: Notes", at(2025, 12, 31, 23, 59)), "Work Notes-2025-12-31-2359.zip");
  // A name of nothing but dots leaves nothing to use, so Untitled takes its place. Month, day,
  // hour and minute are padded to two digits: five past midnight is 0005.
  EXPECT_EQ(backup::archive_name("...", at(2025, 1, 2, 0, 5)), "Untitled-2025-01-02-0005.zip");

  EXPECT_EQ(backup::parse_archive_name("Notes-2025-03-07-0930.zip", "Notes"), at(2025, 3, 7, 9, 30));
  // The prefix is the cleaned name, so "Work: Notes" and "Work Notes" share it.
  EXPECT_EQ(backup::parse_archive_name("Work Notes-2025-12-31-2359.zip", "Work: Notes"), at(2025, 12, 31, 23, 59));
  // These near misses cover a further suffix, a different letter case, another vault's name, extra
  // text before the stamp, missing digits, 30 February, month 13, hour 24 and minute 60. The plus
  // sign is there because a lenient number parser would take +025 as a year.
  for (const char* other : {"Notes-2025-03-07-0930.zip.part", "Notes-2025-03-07-0930.ZIP", "notes-2025-03-07-0930.zip",
                            "Other-2025-03-07-0930.zip", "Notes-x-2025-03-07-0930.zip", "Notes-2025-3-07-0930.zip",
                            "Notes-2025-02-30-0930.zip", "Notes-2025-13-01-0930.zip", "Notes-2025-03-07-2400.zip",
                            "Notes-2025-03-07-0960.zip", "Notes-2025-03-07-0930 2.zip", "Notes-+025-03-07-0930.zip",
                            "Notes-2025-03-07-093.zip", "Notes-.zip", "Notes.zip", "Notes-garbage.zip"})
    EXPECT_FALSE(backup::parse_archive_name(other, "Notes")) << other;
}

TEST(BackupFolder, CreatedProbedAndRefusedInsideTheVault) {
  TempDir root;
  const auto vault = root.path() / "vault";
  fs::create_directories(vault / "notes");
  const auto folder = root.path() / "cloud/deep/Vaskel Backups";
  // Three levels are missing here, cloud, deep and Vaskel Backups, and the check has to create
  // them all.
  ASSERT_TRUE(backup::check_folder(vault, folder));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));  // the probe is gone

  // This link lies beside the vault but leads into its notes, so into-vault/b is caught only if
  // links are resolved before the paths are compared.
  fs::create_symlink(vault / "notes", root.path() / "into-vault");
  for (const auto& inside : {vault, vault / "backups", vault / "notes" / "x", root.path() / "into-vault" / "b"}) {
    auto s = backup::check_folder(vault, inside);
    ASSERT_FALSE(s) << inside;
    EXPECT_EQ(s.error(), vaskel::AppError::invalid_input("the backup folder can't be inside the vault")) << inside;
    EXPECT_TRUE(fs::is_directory(inside)) << "made and probed before the refusal";
  }
  // A sibling whose name merely begins like the vault's is outside.
  EXPECT_TRUE(backup::check_folder(vault, root.path() / "vault-backups"));

  root.write("a-file", "x");
  auto not_dir = backup::check_folder(vault, root.path() / "a-file");
  ASSERT_FALSE(not_dir);
  EXPECT_EQ(not_dir.error().kind(), ErrorKind::other);
  // Only the start of the message is compared, since the rest depends on the system's own error
  // text.
  EXPECT_TRUE(not_dir.error().message().starts_with("can't use the backup folder: ")) << not_dir.error().message();

  if (::geteuid() != 0) {  // root writes anywhere
    const auto ro = root.path() / "read-only";
    fs::create_directories(ro);
    // Read and execute let the folder be entered and listed, but no file can be created in it, so
    // the probe fails and not the creation of the folder.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    auto s = backup::check_folder(vault, ro);
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().message().starts_with("the backup folder isn't writable: ")) << s.error().message();
  }
}

// On a full disk the probe is made but cannot be filled; it goes all the
// same. A file may grow by one byte here, which fails the probe's second.
TEST(BackupFolder, AProbeThatCannotBeWrittenIsRemoved) {
  TempDir root;
  const auto vault = root.path() / "vault";
  fs::create_directories(vault / "notes");
  const auto folder = root.path() / "b";
  fs::create_directories(folder);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Growing a file past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the
  // signal ignored the write fails with an error instead, which check_folder can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be restored without
  // privileges.
  tiny.rlim_cur = 1;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  // The limit applies to the whole process. It and the signal handler are restored straight after
  // this call and before the assertions, because an ASSERT that returned early would otherwise
  // leave both in force for later tests.
  auto s = backup::check_folder(vault, folder);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().message().starts_with("the backup folder isn't writable: ")) << s.error().message();
  EXPECT_EQ(files_in(folder), std::set<std::string>{});
}

TEST(BackupCollect, OrderAndWhatIsLeftOut) {
  TempDir v;
  fill_vault(v);
  std::vector<std::pair<fs::path, std::string>> files;
  // walk appends pairs of the path on disk and the name in the archive, the second argument being
  // the start of that name. Both calls fill one vector, so the order of the calls is the order of
  // the two parts.
  backup::collect::walk(v.path() / "notes", "notes", files);
  backup::collect::walk(v.path() / ".vaskel", ".vaskel", files);
  std::vector<std::string> names;
  for (const auto& [path, name] : files) {
    names.push_back(name);
    EXPECT_EQ(path, v.path() / name);
  }
  EXPECT_EQ(names, fixture_entries);

  std::vector<std::pair<fs::path, std::string>> none;
  // A folder that does not exist adds nothing and raises no error.
  backup::collect::walk(v.path() / "missing", "notes", none);
  EXPECT_TRUE(none.empty());
}

TEST(BackupRun, ArchiveHoldsTheVaultWithFixedTimesAndModes) {
  TempDir root;
  TempDir v;
  fill_vault(v);
  ::chmod((v.path() / "notes/b.md").c_str(), 0600);  // the file's own mode is not carried
  const auto folder = root.path() / "backups";
  const auto now = instant(2025, 3, 7, 9, 30);
  auto rec = backup::run_at(v.path(), "My: Vault", folder, now);
  ASSERT_TRUE(rec) << rec.error().message();
  EXPECT_TRUE(rec->ok);
  EXPECT_EQ(rec->detail, "My Vault-2025-03-07-0930.zip");
  EXPECT_EQ(rec->at_ms, chr::duration_cast<chr::milliseconds>(now.time_since_epoch()).count());
  // The finished archive is the only file in the folder, so neither the probe nor a temporary
  // archive outlives a successful run.
  EXPECT_EQ(files_in(folder), (std::set<std::string>{rec->detail}));
  EXPECT_EQ(rec->size, fs::file_size(folder / rec->detail));

  const auto zip = read_zip(folder / rec->detail);
  EXPECT_EQ(names_of(zip), fixture_entries);
  EXPECT_EQ(zip.comment, backup::owner_mark(v.path()));
  // ZIP stores DOS times, which begin on 1 January 1980: tm_year 80, and tm_mon is already 0 for
  // January. They carry no time zone and libzip reads them as local time, so the expected value
  // goes through mktime as well.
  std::tm epoch{};
  epoch.tm_year = 80;
  epoch.tm_mday = 1;
  epoch.tm_isdst = -1;
  const time_t dos_epoch = std::mktime(&epoch);
  for (const auto& e : zip.entries) {
    EXPECT_EQ(e.data, v.read(e.name)) << e.name;
    EXPECT_EQ(e.mtime, dos_epoch) << e.name;
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    EXPECT_EQ(e.opsys, ZIP_OPSYS_UNIX) << e.name;
    // The upper half of the attributes is the Unix mode. 0100644 means a regular file with
    // rw-r--r--, and it is expected for b.md too, although that file was set to 0600 above.
    EXPECT_EQ(e.attributes >> 16, 0100644u) << e.name;
  }
  // This gives a second reading by a program that does not share libzip's view of the format; -t
  // checks the stored checksums. Where unzip is not installed the step is skipped.
  if (fs::exists("/usr/bin/unzip")) {
    EXPECT_EQ(run_child({"/usr/bin/unzip", "-t", (folder / rec->detail).string()}), 0);
  }
}

TEST(BackupRun, EmptyVaultStillGivesAnArchive) {
  TempDir root;
  TempDir v;  // neither notes nor .vaskel
  auto rec = backup::run_at(v.path(), "Empty", root.path() / "b", instant(2025, 3, 7, 9, 30));
  ASSERT_TRUE(rec) << rec.error().message();
  const auto zip = read_zip(root.path() / "b" / rec->detail);
  EXPECT_TRUE(zip.entries.empty());
  EXPECT_EQ(zip.comment, backup::owner_mark(v.path()));
  // The mark must also be found in an archive without entries, the shape that write_marked_zip
  // gives its files in the retention tests.
  EXPECT_TRUE(backup::owned_by(root.path() / "b" / rec->detail, backup::owner_mark(v.path())));
}

TEST(BackupRun, SpecialFilesDoNotHangTheRun) {
  TempDir root;
  TempDir v;
  v.write("notes/a.md", "a");
  // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
  // here, so a run that opened it like a note would never return; the pipe is left out and the run
  // still succeeds.
  ASSERT_EQ(::mkfifo((v.path() / "notes/pipe.md").c_str(), 0644), 0);
  auto rec = backup::run_at(v.path(), "V", root.path() / "b", instant(2025, 3, 7, 9, 30));
  ASSERT_TRUE(rec) << rec.error().message();
  EXPECT_EQ(names_of(read_zip(root.path() / "b" / rec->detail)), (std::vector<std::string>{"notes/a.md"}));
}

TEST(BackupRun, SameMinuteReplacesOwnArchiveButNeverAnotherFile) {
  TempDir root;
  TempDir v;
  v.write("notes/a.md", "first");
  const auto folder = root.path() / "b";
  const auto now = instant(2025, 3, 7, 9, 30);
  ASSERT_TRUE(backup::run_at(v.path(), "V", folder, now));
  v.write("notes/a.md", "second");
  // Twenty seconds later it is still 09:30, so the run arrives at the same name. The archive there
  // carries this vault's mark and is replaced instead of being refused.
  auto again = backup::run_at(v.path(), "V", folder, now + chr::seconds(20));
  ASSERT_TRUE(again);
  EXPECT_EQ(files_in(folder), (std::set<std::string>{"V-2025-03-07-0930.zip"}));
  EXPECT_EQ(read_zip(folder / again->detail).entries.at(0).data, "second");

  // A file of the user, another vault's archive, or a link, under the name
  // this run would take stays; the run fails, names what is in the way and
  // leaves no temporary file.
  root.write("b/V-2025-03-07-0931.zip", "the user's own file");
  // The link leads to an archive that does carry this vault's mark, so it must be refused for
  // being a link; a check of the content behind it would let it pass.
  fs::create_symlink(folder / "V-2025-03-07-0930.zip", folder / "V-2025-03-07-0932.zip");
  // Taken before the two runs, so the comparison in the loop catches both a lost file and a
  // leftover one.
  std::set<std::string> there = files_in(folder);
  for (const auto& name : {"V-2025-03-07-0931.zip", "V-2025-03-07-0932.zip"}) {
    // The minute is chosen to fit the name, 31 or 32, so that each run wants exactly the name
    // already taken.
    const int minute = name == std::string_view("V-2025-03-07-0931.zip") ? 31 : 32;
    auto clash = backup::run_at(v.path(), "V", folder, instant(2025, 3, 7, 9, minute));
    ASSERT_FALSE(clash) << name;
    EXPECT_EQ(clash.error().kind(), ErrorKind::io) << name;
    EXPECT_EQ(clash.error().payload(),
              (folder / name).string() +
                  " is in the way: it is no backup of this vault; move it away or choose another backup folder");
    EXPECT_EQ(files_in(folder), there) << name;
  }
  EXPECT_EQ(root.read("b/V-2025-03-07-0931.zip"), "the user's own file");
  EXPECT_TRUE(fs::is_symlink(folder / "V-2025-03-07-0932.zip"));
}

TEST(BackupRun, FolderInsideTheVaultWritesNothing) {
  TempDir v;
  v.write("notes/a.md", "a");
  auto rec = backup::run_at(v.path(), "V", v.path() / "notes" / "backups", instant(2025, 3, 7, 9, 30));
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error().kind(), ErrorKind::invalid_input);
  // The folder exists because the check creates it before refusing; what matters is that no
  // archive or probe is in it.
  EXPECT_TRUE(fs::is_empty(v.path() / "notes" / "backups"));
}

TEST(BackupRetention, DailyArchivesOverSixMonths) {
  // One archive a day at 09:30, 200 days up to today.
  std::vector<std::pair<std::string, backup::LocalMinute>> archives;
  // Both ends count: 4 days of August, then 30, 31, 30, 31, 31 and 28 for September to February,
  // and 15 of March make 200.
  for (auto day = chr::sys_days(ymd(2024, 8, 28)); day <= chr::sys_days(ymd(2025, 3, 15)); day += chr::days(1)) {
    const chr::year_month_day d(day);
    const auto stamp = at(static_cast<int>(d.year()), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    archives.emplace_back(backup::archive_name("Notes", stamp), stamp);
  }
  ASSERT_EQ(archives.size(), 200u);
  const auto doomed = backup::plan_retention(archives, ymd(2025, 3, 15));
  std::set<std::string> kept;
  for (const auto& [name, stamp] : archives) kept.insert(name);
  for (const auto& name : doomed) kept.erase(name);
  // Three rules overlap here. The last seven days keep 9 to 15 March. The newest of each ISO week
  // adds the Sundays 16 February, 23 February and 2 March; the next Sunday, 9 March, is already
  // kept as a day. The newest of each month adds 28 February, 31 January, 31 December, 30 November
  // and 31 October. That makes 7 + 3 + 5 = 15 kept, and 185 of the 200 go.
  std::set<std::string> want;
  for (const char* d :
       {"2025-03-09", "2025-03-10", "2025-03-11", "2025-03-12", "2025-03-13", "2025-03-14", "2025-03-15", "2025-02-16",
        "2025-02-23", "2025-03-02", "2025-02-28", "2025-01-31", "2024-12-31", "2024-11-30", "2024-10-31"})
    want.insert(std::string("Notes-") + d + "-0930.zip");
  EXPECT_EQ(kept, want);
  EXPECT_EQ(doomed.size(), 185u);
  // Deletions come in the order the archives were given.
  EXPECT_EQ(doomed.front(), "Notes-2024-08-28-0930.zip");
}

TEST(BackupRetention, BucketEdges) {
  using A = std::vector<std::pair<std::string, backup::LocalMinute>>;
  // The first string of each archive is only a label: plan_retention decides by the stamp and
  // hands back the labels of what is to go, so readable words can stand in for file names.
  struct Case {
    const char* what;
    A archives;
    std::vector<std::string> doomed;
  };
  const auto today = ymd(2025, 3, 15);
  // Ages are counted in calendar days before 15 March 2025, a Saturday. 16 February is 27 days old
  // and the newest of its ISO week, so it stays; 15 February is 28 days old, past the weekly rule,
  // and loses its month to feb28. Of the two future dates only 1 April stays, being the newest of
  // all. In the last case with archives, October is the sixth month counting March as the first,
  // so 1 October stays and 30 September, one day earlier, goes.
  const Case cases[] = {
      {"yesterday at 23:59 is one day old, whatever the hour now",
       {{"late", at(2025, 3, 14, 23, 59)}, {"early", at(2025, 3, 14, 0, 1)}, {"now", at(2025, 3, 15, 8, 0)}},
       {"early"}},
      {"27 days old still counts for its ISO week",
       {{"feb28", at(2025, 2, 28)}, {"d27", at(2025, 2, 16)}, {"now", at(2025, 3, 15)}},
       {}},
      {"28 days old counts only for its month",
       {{"feb28", at(2025, 2, 28)}, {"d28", at(2025, 2, 15)}, {"now", at(2025, 3, 15)}},
       {"d28"}},
      {"an archive dated after today is deleted unless it is the newest",
       {{"future", at(2025, 3, 20)}, {"later", at(2025, 4, 1)}, {"now", at(2025, 3, 15)}},
       {"future"}},
      {"the newest archive stays however old", {{"old", at(2024, 1, 1)}, {"older", at(2023, 6, 1)}}, {"older"}},
      {"six months back is the last month kept",
       {{"m5", at(2024, 10, 1)}, {"m6", at(2024, 9, 30)}, {"now", at(2025, 3, 15)}},
       {"m6"}},
      {"nothing to do", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(backup::plan_retention(c.archives, today), c.doomed) << c.what;
}

TEST(BackupRetention, PrunesOnlyThisVaultsArchivesInTheFolder) {
  TempDir root;
  const auto vault = root.path() / "Notes";
  fs::create_directories(vault / "notes");
  const auto folder = root.path() / "backups";
  fs::create_directories(folder);
  // The archives below are written directly and not by a run, so they need the very mark that the
  // run will look for; without it they would count as foreign and none would be pruned.
  const auto mark = backup::owner_mark(vault);
  for (auto day = chr::sys_days(ymd(2024, 8, 28)); day < chr::sys_days(ymd(2025, 3, 15)); day += chr::days(1)) {
    const chr::year_month_day d(day);
    write_marked_zip(folder /
                         backup::archive_name("Notes", at(static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                                                          static_cast<unsigned>(d.day()))),
                     mark);
  }
  // The two Notes archives of September are old enough to be pruned if the name alone decided.
  // That they survive shows that the mark is checked as well.
  const std::set<std::string> foreign = {
      "Notes-2024-09-02-1015.zip",  // right name, another vault's mark
      "Notes-2024-09-03-1015.zip",  // right name, no mark at all
      "Notes-garbage.zip",          // the prefix without a stamp
      "Other-2024-09-01-0930.zip",  // another vault name
      "notes.txt",
  };
  write_marked_zip(folder / "Notes-2024-09-02-1015.zip", "Vaskel backup of /elsewhere/Notes");
  write_marked_zip(folder / "Notes-2024-09-03-1015.zip", "");
  for (const char* f : {"Notes-2025-03-14-0930.zip.part", "Notes-garbage.zip", "notes.txt"})
    write_bytes(folder / f, "x");  // the first: what an interrupted run left, cleared by the next
  write_marked_zip(folder / "Other-2024-09-01-0930.zip", "Vaskel backup of /elsewhere/Other");

  // The 200th archive, today.
  auto rec = backup::run_at(vault, "Notes", folder, instant(2025, 3, 15, 9, 30));
  ASSERT_TRUE(rec) << rec.error().message();
  // The fifteen dates are those of DailyArchivesOverSixMonths, now as real files next to the
  // foreign ones. The .part file is not in the set because the run has to clear it.
  std::set<std::string> want = foreign;
  for (const char* d :
       {"2025-03-09", "2025-03-10", "2025-03-11", "2025-03-12", "2025-03-13", "2025-03-14", "2025-03-15", "2025-02-16",
        "2025-02-23", "2025-03-02", "2025-02-28", "2025-01-31", "2024-12-31", "2024-11-30", "2024-10-31"})
    want.insert(std::string("Notes-") + d + "-0930.zip");
  EXPECT_EQ(files_in(folder), want);
}

TEST(BackupRetention, VaultsWithTheSameNameKeepTheirOwnArchives) {
  TempDir root;
  // Both names are cleaned to "My Notes", so the two vaults write archives with the same prefix,
  // and only the mark, which differs with the vault's path, tells them apart.
  const auto a = root.path() / "one" / "My:Notes";
  const auto b = root.path() / "two" / "My Notes";
  fs::create_directories(a / "notes");
  fs::create_directories(b / "notes");
  // Either way round: the second vault's pruning would drop the first one's
  // old archive, were it counted as its own.
  for (const auto& [first, second] : {std::pair{a, b}, std::pair{b, a}}) {
    // Each direction gets a folder of its own, shared-one or shared-two, so the second pass does
    // not find archives of the first.
    const auto folder = root.path() / ("shared-" + first.parent_path().filename().string());
    ASSERT_TRUE(backup::run_at(first, first.filename().string(), folder, instant(2023, 1, 1, 10, 0)));
    ASSERT_TRUE(backup::run_at(second, second.filename().string(), folder, instant(2025, 3, 15, 10, 0)));
    EXPECT_EQ(files_in(folder),
              (std::set<std::string>{"My Notes-2023-01-01-1000.zip", "My Notes-2025-03-15-1000.zip"}));
    // The first vault's own next run does prune it.
    ASSERT_TRUE(backup::run_at(first, first.filename().string(), folder, instant(2025, 3, 16, 10, 0)));
    // The first vault now owns two archives. The one of 16 March is the newest, the one of 2023 is
    // far past six months and goes, and the second vault's archive of 15 March is left alone.
    EXPECT_EQ(files_in(folder),
              (std::set<std::string>{"My Notes-2025-03-15-1000.zip", "My Notes-2025-03-16-1000.zip"}));
  }
}

TEST(BackupRetention, TheArchiveJustWrittenIsNeverPruned) {
  // The clock read earlier than it did at the last backup of the same day
  // (a move west, the hour that repeats in autumn): the new archive holds
  // the newer notes, yet by its name it is not the newest of its day.
  TempDir root;
  TempDir v;
  const auto folder = root.path() / "b";
  v.write("notes/a.md", "before");
  ASSERT_TRUE(backup::run_at(v.path(), "V", folder, instant(2025, 3, 15, 14, 0)));
  v.write("notes/a.md", "after");
  // By the stamps alone, 15 March would keep 14:00 and drop 10:00, so the run has to exempt the
  // file it has just written from its own pruning.
  auto rec = backup::run_at(v.path(), "V", folder, instant(2025, 3, 15, 10, 0));
  ASSERT_TRUE(rec) << rec.error().message();
  ASSERT_EQ(rec->detail, "V-2025-03-15-1000.zip");
  ASSERT_TRUE(fs::exists(folder / rec->detail)) << "the record names an archive that was pruned";
  EXPECT_EQ(read_zip(folder / rec->detail).entries.at(0).data, "after");
  EXPECT_EQ(files_in(folder), (std::set<std::string>{"V-2025-03-15-1000.zip", "V-2025-03-15-1400.zip"}));

  // Once it is no longer the one just written, retention decides as ever.
  ASSERT_TRUE(backup::run_at(v.path(), "V", folder, instant(2025, 3, 16, 9, 0)));
  // A day keeps its newest archive by stamp, so 14:00 now wins for 15 March and 10:00 goes,
  // although 10:00 holds the later notes.
  EXPECT_EQ(files_in(folder), (std::set<std::string>{"V-2025-03-15-1400.zip", "V-2025-03-16-0900.zip"}));
}

TEST(BackupSuggestions, CloudFoldersInTheHomeFolder) {
  TempDir home;
  EXPECT_TRUE(backup::suggestions(home.path()).empty());

  fs::create_directories(home.path() / "iCloudDrive");
  fs::create_directories(home.path() / "Library/CloudStorage/Dropbox-Personal");
  fs::create_directories(home.path() / "Library/CloudStorage/GoogleDrive");
  // Only a folder counts, so this file is passed over and the Dropbox suggestion comes from
  // CloudStorage instead. GoogleDrive beside it yields no suggestion.
  home.write("Dropbox", "a file, not the Dropbox folder");
  auto s = backup::suggestions(home.path());
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].label, "iCloud Drive");
  EXPECT_EQ(s[0].path, home.path() / "iCloudDrive/Vaskel Backups");
  EXPECT_EQ(s[1].label, "Dropbox");
  EXPECT_EQ(s[1].path, home.path() / "Library/CloudStorage/Dropbox-Personal/Vaskel Backups");
  EXPECT_FALSE(fs::exists(s[0].path));  // suggested, not created

  // The macOS iCloud folder and a plain Dropbox folder come first.
  TempDir mac;
  fs::create_directories(mac.path() / "Library/Mobile Documents/com~apple~CloudDocs");
  fs::create_directories(mac.path() / "iCloudDrive");
  fs::create_directories(mac.path() / "Dropbox");
  fs::create_directories(mac.path() / "Library/CloudStorage/Dropbox-Work");
  s = backup::suggestions(mac.path());
  // Four folders exist for two services, yet each service is suggested once, from the place that
  // is looked at first.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].path, mac.path() / "Library/Mobile Documents/com~apple~CloudDocs/Vaskel Backups");
  EXPECT_EQ(s[1].path, mac.path() / "Dropbox/Vaskel Backups");
}

// ---- Planted links, killed runs, unreadable files ---------------------------

namespace {

// Matches .part anywhere in the name, so files ending in .partial and folders with text after
// .part are found too. A test must therefore list those it expects to stay.
std::set<std::string> leftovers_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".part") != std::string::npos) out.insert(e.path().filename().string());
  return out;
}

// Lets other users into a folder and every folder below it.
void open_to_all(const fs::path& dir) {
  // The mode is replaced as a whole, not added to. Links are passed over below because setting
  // permissions follows a link and would change its target; plain files keep the modes they have.
  fs::permissions(dir, fs::perms(0755), fs::perm_options::replace);
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms(0755), fs::perm_options::replace);
}

}  // namespace

// Links planted in the backup folder under the names a run uses lead
// nowhere: the files they point to are never emptied or written.
TEST(BackupRun, PlantedLinksInTheFolderLeadNowhere) {
  TempDir root;
  TempDir v;
  v.write("notes/a.md", "a");
  root.write("precious.txt", "the user's text");
  root.write("also-precious.txt", "more of it");
  const auto folder = root.path() / "b";
  fs::create_directories(folder);
  // Opening either of these two names for writing would follow the link and empty its target. The
  // temporary archive must therefore be made under another name, and the probe must remove the
  // link before it creates its file.
  fs::create_symlink(root.path() / "precious.txt", folder / "V-2025-03-07-0930.zip.part");
  fs::create_symlink(root.path() / "also-precious.txt", folder / ".vaskel-write-test");
  auto rec = backup::run_at(v.path(), "V", folder, instant(2025, 3, 7, 9, 30));
  ASSERT_TRUE(rec) << rec.error().message();
  EXPECT_EQ(root.read("precious.txt"), "the user's text");
  EXPECT_EQ(root.read("also-precious.txt"), "more of it");
  EXPECT_EQ(names_of(read_zip(folder / rec->detail)), (std::vector<std::string>{"notes/a.md"}));
  // The probe's name was taken by the link and is free again; the link named
  // like an old temporary archive is no file of ours and stays.
  EXPECT_EQ(files_in(folder), (std::set<std::string>{"V-2025-03-07-0930.zip", "V-2025-03-07-0930.zip.part"}));
  EXPECT_TRUE(fs::is_symlink(folder / "V-2025-03-07-0930.zip.part"));
}

// A run killed in the middle leaves its temporary archive behind; the next
// run of the same vault removes it, and what older versions left, but
// nothing of another vault or of the user.
TEST(BackupRun, WhatKilledRunsLeftIsRemovedByTheNext) {
  TempDir root;
  TempDir v;
  // Enough bytes that cannot be compressed for the run to take a while.
  std::mt19937_64 random(7);
  for (int i = 0; i < 8; ++i) {
    // Each file is 1 MiB, filled in words of 8 bytes; 2^20 is a multiple of 8, so the last copy
    // ends exactly at the end of the string. Eight such files give about 8 MiB of archive.
    std::string bytes(1 << 20, '\0');
    for (std::size_t k = 0; k < bytes.size(); k += 8) {
      const std::uint64_t word = random();
      std::memcpy(bytes.data() + k, &word, 8);
    }
    v.write("notes/big" + std::to_string(i) + ".md", bytes);
  }
  const auto folder = root.path() / "b";
  fs::create_directories(folder);
  // The run gets a process of its own so that it can be killed without any chance to clean up. The
  // child leaves through _exit, which skips the exit handlers and buffered output it inherited
  // from the test program.
  const pid_t pid = ::fork();
  if (pid == 0) {
    (void)backup::run_at(v.path(), "V", folder, instant(2025, 3, 7, 9, 0));
    ::_exit(0);
  }
  // Killed once its temporary archive has begun to grow.
  const auto give_up = chr::steady_clock::now() + chr::seconds(30);
  bool growing = false;
  while (!growing && chr::steady_clock::now() < give_up) {
    // The run's probe and temporary files come and go while they are listed.
    std::error_code ec;
    // Each step reports through an error code, because an entry may vanish between being listed
    // and being examined. An error ends this pass only, and the outer loop lists the folder again.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code size_ec;
      const auto size = it->is_regular_file(size_ec) ? it->file_size(size_ec) : 0;
      // 256 KiB is far more than the probe holds and a small part of the roughly 8 MiB to come, so
      // the kill falls in the middle of the writing.
      if (!size_ec && size > (256u << 10)) growing = true;
    }
    if (!growing) std::this_thread::sleep_for(chr::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // The child has been killed and waited for before this first assertion, so a failure here leaves
  // no process behind.
  ASSERT_TRUE(growing) << "the run never got going";
  // A run that had finished before the kill would also have shown a large file; the absence of a
  // leftover is what would give that away.
  ASSERT_FALSE(leftovers_in(folder).empty()) << "the killed run left nothing to clear";

  // What older versions left, another vault's, and the user's own files.
  root.write("b/V-2025-03-06-0800.zip.part", "an old version's temporary archive");
  root.write("b/V-2025-03-06-0800.zip.part.Ab12Cd", "its writer's temporary file");
  root.write("b/Other-2025-03-06-0800.zip.part", "another vault's");
  // Here the .part name belongs to a folder with an archive in it. It begins with this vault's
  // name and a valid stamp and still has to stay, so the beginning of a name must not be enough
  // for removal.
  root.write("b/V-2025-03-06-0800.zip.part-00000000-abcdef/V-2025-03-06-0800.zip", "a vault of the same name");
  root.write("b/V-2025-03-06-0800.zip.partial", "the user's");
  root.write("b/V-notes.zip.part", "the user's");

  v.write("notes/big0.md", "small now");
  auto rec = backup::run_at(v.path(), "V", folder, instant(2025, 3, 7, 9, 30));
  ASSERT_TRUE(rec) << rec.error().message();
  // The killed run's leftover, the plain .zip.part file and the one ending in Ab12Cd are gone. The
  // four that stay differ by vault name, by the tag after .part, by the ending .partial, or by
  // having no stamp.
  EXPECT_EQ(leftovers_in(folder),
            (std::set<std::string>{"Other-2025-03-06-0800.zip.part", "V-2025-03-06-0800.zip.part-00000000-abcdef",
                                   "V-2025-03-06-0800.zip.partial", "V-notes.zip.part"}));
}

// A file that exists but cannot be read makes the run a failure that says
// so: the archive of everything else stays, and no older archive, which may
// hold the only copy of that file, is pruned.
TEST(BackupRun, AnUnreadableFileFailsTheRunAndPrunesNothing) {
  TempDir root;
  TempDir v;
  v.write("notes/a.md", "readable");
  v.write("notes/secret.md", "unreadable");
  v.write(".vaskel/pinned.json", "[]");
  const auto folder = root.path() / "b";
  fs::create_directories(folder);
  // This archive is fourteen months older than the run and carries the vault's mark, so an
  // ordinary successful run would prune it. Its survival at the end is therefore due to the
  // failure.
  write_marked_zip(folder / "V-2024-01-01-0930.zip", backup::owner_mark(v.path()));
  // The run below happens under another user, who must be able to enter the vault, write to the
  // backup folder and read and replace the old archive. Otherwise the run would fail for a reason
  // other than the one file meant.
  open_to_all(v.path());
  fs::permissions(root.path(), fs::perms(0755), fs::perm_options::replace);
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  fs::permissions(folder / "V-2024-01-01-0930.zip", fs::perms(0666), fs::perm_options::replace);
  ::chown((v.path() / "notes/secret.md").c_str(), 0, 0);
  // With no permission bits left, any user but root is refused, whoever owns the file.
  fs::permissions(v.path() / "notes/secret.md", fs::perms::none, fs::perm_options::replace);

  // Run by a user who cannot read that one file (root reads everything).
  const int st = vaskel::testing::as_nobody_where(
      [&] { return ::access(v.path().c_str(), R_OK | X_OK) == 0 && ::access(folder.c_str(), W_OK) == 0; },
      [&] {
        // The result travels back as an exit code, since a failed check inside the child would not
        // reach the test in the parent: 0 is the expected error, 1 a success, 2 a different error.
        auto rec = backup::run_at(v.path(), "V", folder, instant(2025, 3, 7, 9, 30));
        if (rec) return 1;
        return rec.error() ==
                       vaskel::AppError::other("1 file could not be read and is left out of V-2025-03-07-0930.zip")
                   ? 0
                   : 2;
      });
  ASSERT_NE(st, -1) << "the child did not exit";
  if (st == vaskel::testing::kUnreachable) GTEST_SKIP() << "the test folder is not reachable by an unprivileged user";
  EXPECT_EQ(st, 0) << "1: reported as success; 2: another error";
  // Although the run reported an error, its archive stands under the final name, and secret.md is
  // the only file missing from it.
  EXPECT_EQ(names_of(read_zip(folder / "V-2025-03-07-0930.zip")),
            (std::vector<std::string>{"notes/a.md", ".vaskel/pinned.json"}));
  EXPECT_TRUE(fs::exists(folder / "V-2024-01-01-0930.zip")) << "not pruned";
}
