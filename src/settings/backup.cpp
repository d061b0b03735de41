#include "settings/backup.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <fmt/core.h>
#include <zip.h>

#include "base/dynlib.hpp"
#include "base/fileio.hpp"
#include "base/util.hpp"
#include "vault/vault.hpp"

namespace vaskel::backup {

namespace chr = std::chrono;

namespace {

// libzip, loaded by the first backup: the command line and the servers
// start without it and the compression and crypto libraries it brings.
struct Zip {
  decltype(&::zip_close) close;
  decltype(&::zip_discard) discard;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_error_init) error_init;
  decltype(&::zip_error_init_with_code) error_init_with_code;
  decltype(&::zip_error_set) error_set;
  decltype(&::zip_error_strerror) error_strerror;
  decltype(&::zip_error_to_data) error_to_data;
  decltype(&::zip_file_add) file_add;
  decltype(&::zip_file_set_dostime) file_set_dostime;
  decltype(&::zip_file_set_external_attributes) file_set_external_attributes;
  decltype(&::zip_open) open;
  decltype(&::zip_set_archive_comment) set_archive_comment;
  decltype(&::zip_set_file_compression) set_file_compression;
  decltype(&::zip_source_free) source_free;
  decltype(&::zip_source_function) source_function;
  decltype(&::zip_source_make_command_bitmap) source_make_command_bitmap;
  decltype(&::zip_stat_init) stat_init;
  decltype(&::zip_strerror) strerror;
};

const Zip& zip() {
  static const Zip lib = [] {
    constexpr const char* so = "libzip.so.4";
    return Zip{
        .close = VASKEL_DYNLIB_FN(so, zip_close),
        .discard = VASKEL_DYNLIB_FN(so, zip_discard),
        .error_fini = VASKEL_DYNLIB_FN(so, zip_error_fini),
        .error_init = VASKEL_DYNLIB_FN(so, zip_error_init),
        .error_init_with_code = VASKEL_DYNLIB_FN(so, zip_error_init_with_code),
        .error_set = VASKEL_DYNLIB_FN(so, zip_error_set),
        .error_strerror = VASKEL_DYNLIB_FN(so, zip_error_strerror),
        .error_to_data = VASKEL_DYNLIB_FN(so, zip_error_to_data),
        .file_add = VASKEL_DYNLIB_FN(so, zip_file_add),
        .file_set_dostime = VASKEL_DYNLIB_FN(so, zip_file_set_dostime),
        .file_set_external_attributes = VASKEL_DYNLIB_FN(so, zip_file_set_external_attributes),
        .open = VASKEL_DYNLIB_FN(so, zip_open),
        .set_archive_comment = VASKEL_DYNLIB_FN(so, zip_set_archive_comment),
        .set_file_compression = VASKEL_DYNLIB_FN(so, zip_set_file_compression),
        .source_free = VASKEL_DYNLIB_FN(so, zip_source_free),
        .source_function = VASKEL_DYNLIB_FN(so, zip_source_function),
        .source_make_command_bitmap = VASKEL_DYNLIB_FN(so, zip_source_make_command_bitmap),
        .stat_init = VASKEL_DYNLIB_FN(so, zip_stat_init),
        .strerror = VASKEL_DYNLIB_FN(so, zip_strerror),
    };
  }();
  return lib;
}

// The system's description of an errno, as the error texts carry it.
std::string system_text(const std::error_code& ec) { return AppError::io(ec).payload(); }

// Opens a file for streaming into the archive. Never follows a link (the
// walk left links out; one swapped in since must not lead elsewhere), and
// refuses anything but a regular file: a FIFO named like a note would block
// the run for ever, and with it every later backup.
int open_regular(const fs::path& path, std::uint64_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -errno;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = EINVAL;
  if (err) {
    ::close(fd);
    return -err;
  }
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

// ---- Names and dates -------------------------------------------------------

bool digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// "YYYY-MM-DD-HHMM", every field its exact width, a real date and time.
std::optional<LocalMinute> parse_stamp(std::string_view s) {
  if (s.size() != 15 || s[4] != '-' || s[7] != '-' || s[10] != '-') return std::nullopt;
  const auto y = s.substr(0, 4), mo = s.substr(5, 2), d = s.substr(8, 2), h = s.substr(11, 2), mi = s.substr(13, 2);
  if (!digits(y) || !digits(mo) || !digits(d) || !digits(h) || !digits(mi)) return std::nullopt;
  const chr::year_month_day date{chr::year(number(y)), chr::month(static_cast<unsigned>(number(mo))),
                                 chr::day(static_cast<unsigned>(number(d)))};
  if (!date.ok() || number(h) > 23 || number(mi) > 59) return std::nullopt;
  return LocalMinute(chr::local_days(date).time_since_epoch() + chr::hours(number(h)) + chr::minutes(number(mi)));
}

chr::year_month_day date_of(LocalMinute t) { return chr::year_month_day(chr::floor<chr::days>(t)); }

// The ISO week-numbering year and week of a date.
std::pair<int, unsigned> iso_week(chr::year_month_day date) {
  const chr::sys_days day(date);
  // The Thursday of the date's week (weeks start on Monday) decides the year.
  const unsigned from_monday = (chr::weekday(day).c_encoding() + 6) % 7;
  const chr::sys_days thursday = day - chr::days(from_monday) + chr::days(3);
  const chr::year iso_year = chr::year_month_day(thursday).year();
  const chr::sys_days jan1(iso_year / chr::January / 1);
  return {static_cast<int>(iso_year), static_cast<unsigned>((thursday - jan1).count() / 7 + 1)};
}

struct Now {
  std::int64_t ms = 0;
  LocalMinute local;
};

// One reading of the clock serves the name, the record and the retention.
Now read_now(chr::system_clock::time_point now) {
  Now out;
  out.ms = chr::duration_cast<chr::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = chr::system_clock::to_time_t(now);
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  const chr::year_month_day date{chr::year(tm.tm_year + 1900), chr::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                 chr::day(static_cast<unsigned>(tm.tm_mday))};
  out.local = LocalMinute(chr::local_days(date).time_since_epoch() + chr::hours(tm.tm_hour) + chr::minutes(tm.tm_min));
  return out;
}

// ---- Writing the archive ---------------------------------------------------

// The fixed time of every entry, 1980-01-01 00:00:00 in DOS form: archives
// of unchanged notes stay byte-identical whatever the files' own times.
constexpr zip_uint16_t dos_date_1980 = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t dos_time_midnight = 0;
// A regular file, mode 644, in the Unix external attributes.
constexpr zip_uint32_t unix_file_644 = (S_IFREG | 0644u) << 16;

// One file, opened only while libzip copies it, so a vault of any size
// holds one descriptor at a time and no file is ever read into memory whole.
struct FileSource {
  fs::path path;
  std::uint64_t size = 0;
  int fd = -1;
  int failed_errno = 0;
  zip_error_t error{};

  FileSource() { zip().error_init(&error); }
  ~FileSource() { zip().error_fini(&error); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  void fail_with(int err, int zip_code) {
    failed_errno = err;
    zip().error_set(&error, zip_code, err);
  }
};

zip_int64_t file_source(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* src = static_cast<FileSource*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: {
      const int fd = open_regular(src->path, nullptr);
      if (fd < 0) {
        src->fail_with(-fd, ZIP_ER_OPEN);
        return -1;
      }
      src->fd = fd;
      return 0;
    }
    case ZIP_SOURCE_READ: {
      for (;;) {
        const ssize_t n = ::read(src->fd, data, len);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        src->fail_with(errno, ZIP_ER_READ);
        return -1;
      }
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      if (src->fd >= 0) ::close(src->fd);
      src->fd = -1;
      return 0;
    case ZIP_SOURCE_STAT: {
      // ZIP_SOURCE_GET_ARGS, with libzip's function taken from the table.
      if (len < sizeof(zip_stat_t)) {
        zip().error_set(&src->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* st = static_cast<zip_stat_t*>(data);
      zip().stat_init(st);
      st->valid = ZIP_STAT_SIZE;
      st->size = src->size;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip().error_to_data(&src->error, data, len);
    case ZIP_SOURCE_SUPPORTS:
      return zip().source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip().error_set(&src->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

AppError zip_failure(zip_t* za) { return AppError::other(zip().strerror(za)); }

// An archive without entries, which libzip declines to write: the end
// record alone, with the comment.
Status write_empty_zip(const fs::path& path, std::string_view comment) {
  std::string bytes("PK\x05\x06", 4);
  bytes.append(16, '\0');
  bytes.push_back(static_cast<char>(comment.size() & 0xff));
  bytes.push_back(static_cast<char>((comment.size() >> 8) & 0xff));
  bytes.append(comment);
  return fileio::write_file(path, bytes);
}

// A file that vanished since the walk, or turned into something that is no
// regular file, is no loss; any other failure to open one is.
bool lost(int err) { return err != ENOENT && err != ENOTDIR && err != ELOOP && err != EINVAL; }

// Writes the collected files into the archive at `path` (which exists,
// empty). Files that cannot be opened now are left out; those that exist
// but could not be read are counted in `unreadable`.
Status write_zip(const fs::path& path, const std::vector<std::pair<fs::path, std::string>>& files,
                 std::string_view comment, std::size_t& unreadable) {
  int code = 0;
  zip_t* za = zip().open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t err;
    zip().error_init_with_code(&err, code);
    auto e = AppError::other(zip().error_strerror(&err));
    zip().error_fini(&err);
    return fail(e);
  }
  // libzip owns the sources; their contexts must outlive zip_close/discard.
  std::vector<std::unique_ptr<FileSource>> sources;
  auto give_up = [&](AppError e) {
    zip().discard(za);
    return fail(std::move(e));
  };
  for (const auto& [file, entry] : files) {
    std::uint64_t size = 0;
    const int fd = open_regular(file, &size);
    if (fd < 0) {
      if (lost(-fd)) ++unreadable;
      continue;
    }
    ::close(fd);
    auto ctx = std::make_unique<FileSource>();
    ctx->path = file;
    ctx->size = size;
    zip_source_t* src = zip().source_function(za, file_source, ctx.get());
    if (!src) return give_up(zip_failure(za));
    const zip_int64_t idx = zip().file_add(za, entry.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip().source_free(src);
      return give_up(zip_failure(za));
    }
    sources.push_back(std::move(ctx));
    const auto i = static_cast<zip_uint64_t>(idx);
    if (zip().set_file_compression(za, i, ZIP_CM_DEFLATE, 0) != 0 ||
        zip().file_set_dostime(za, i, dos_time_midnight, dos_date_1980, 0) != 0 ||
        zip().file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, unix_file_644) != 0)
      return give_up(zip_failure(za));
  }
  if (sources.empty()) {
    zip().discard(za);
    return write_empty_zip(path, comment);
  }
  if (zip().set_archive_comment(za, comment.data(), static_cast<zip_uint16_t>(comment.size())) != 0)
    return give_up(zip_failure(za));
  if (zip().close(za) != 0) {
    // A file that failed while it was copied is an I/O failure; anything
    // else is the writer's own.
    for (const auto& s : sources)
      if (s->failed_errno) return give_up(AppError::io_errno(s->failed_errno));
    return give_up(zip_failure(za));
  }
  return {};
}

// The folder a run writes its archive in before the archive gets its final
// name: "<archive>.part-<owner>-XXXXXX" in the backup folder, made by the run
// alone (exclusive, unpredictable, mode 0700), so that nothing planted in the
// backup folder can redirect the write, and the ZIP writer's own temporary
// file stays inside it. Locked while the run lasts; removed with whatever is
// left in it when the run ends, and by a later run when a crash left it.
struct PartDir {
  fs::path path;
  int fd = -1;
  ~PartDir() {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
    if (fd >= 0) ::close(fd);
  }
};

// A short mark of the vault in the names of its temporary folders, so a run
// clears what a crashed run of the same vault left and nothing of another.
std::string owner_tag(std::string_view mark) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : mark) h = (h ^ c) * 0x100000001b3ULL;
  return fmt::format("{:08x}", static_cast<std::uint32_t>(h >> 32));
}

Status make_part_dir(const fs::path& folder, const std::string& name, std::string_view mark, PartDir& out) {
  std::string tmpl = (folder / fmt::format("{}.part-{}-XXXXXX", name, owner_tag(mark))).string();
  if (!::mkdtemp(tmpl.data())) return fail(AppError::io_errno(errno));
  out.path = tmpl;
  out.fd = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (out.fd < 0) return fail(AppError::io_errno(errno));
  (void)::flock(out.fd, LOCK_EX | LOCK_NB);
  return {};
}

// True when a run holds the folder's lock now.
bool in_use(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

// What runs of this vault that were killed left in the backup folder: their
// temporary folders, and the temporary files of the versions that wrote
// "<archive>.part" and the ZIP writer's "<archive>.part.XXXXXX" beside it.
// Only names made from this vault's archive names are looked at, never a
// link, and never the folder of a run still going.
void remove_leftovers(const fs::path& folder, std::string_view vault_name, std::string_view mark) {
  const std::string own = ".zip.part-" + owner_tag(mark) + "-";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<fs::path> doomed;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = fileio::lossy_utf8(it->path().filename().native());
    const auto zip = name.find(".zip.part");
    if (zip == std::string::npos || !parse_archive_name(name.substr(0, zip + 4), vault_name)) continue;
    const std::string_view rest = std::string_view(name).substr(zip);
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    const bool ours = S_ISDIR(st.st_mode) && rest.starts_with(own) && !in_use(it->path());
    const bool older = S_ISREG(st.st_mode) && (rest == ".zip.part" || rest.starts_with(".zip.part."));
    if (ours || older) doomed.push_back(it->path());
  }
  for (const auto& p : doomed) fs::remove_all(p, ec);
}

bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

std::string archive_name(std::string_view vault_name, LocalMinute at) {
  const auto date = date_of(at);
  const auto minutes = (at - chr::floor<chr::days>(at)).count();
  return fmt::format("{}-{:04}-{:02}-{:02}-{:02}{:02}.zip", util::sanitize_name(vault_name),
                     static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), minutes / 60, minutes % 60);
}

std::optional<LocalMinute> parse_archive_name(std::string_view name, std::string_view vault_name) {
  const std::string prefix = util::sanitize_name(vault_name) + "-";
  if (!name.starts_with(prefix) || !name.ends_with(".zip") || name.size() < prefix.size() + 4) return std::nullopt;
  return parse_stamp(name.substr(prefix.size(), name.size() - prefix.size() - 4));
}

Status check_folder(const fs::path& vault, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(AppError::other("can't use the backup folder: " + system_text(ec)));
  // Made anew, never through whatever is there: a link planted under the
  // probe's name is removed, not written through.
  const auto probe = folder / ".vaskel-write-test";
  auto w = fileio::create_exclusive(probe, "ok");
  if (!w && w.error() == AppError::io_errno(EEXIST) && !fileio::is_dir(probe) && ::unlink(probe.c_str()) == 0)
    w = fileio::create_exclusive(probe, "ok");
  if (!w) {
    // Not an existing name, so whatever is there now is our own probe, made
    // and not filled (a full disk).
    if (w.error() != AppError::io_errno(EEXIST)) ::unlink(probe.c_str());
    return fail(AppError::other("the backup folder isn't writable: " + w.error().payload()));
  }
  ::unlink(probe.c_str());
  std::error_code e1, e2;
  const auto canon_vault = fs::canonical(vault, e1);
  const auto canon_folder = fs::canonical(folder, e2);
  if (!e1 && !e2 && is_within(canon_folder, canon_vault))
    return fail(AppError::invalid_input("the backup folder can't be inside the vault"));
  return {};
}

std::string owner_mark(const fs::path& vault) {
  std::error_code ec;
  auto canon = fs::canonical(vault, ec);
  return "Vaskel backup of " + fileio::path_text(ec ? vault : canon);
}

bool owned_by(const fs::path& archive, std::string_view mark) {
  std::uint64_t size = 0;
  const int fd = open_regular(archive, &size);
  if (fd < 0) return false;
  // Our archives end with the end record and the mark, nothing after it.
  const std::size_t want = 22 + mark.size();
  std::string tail(want, '\0');
  bool ok = size >= want;
  if (ok) {
    const ssize_t n = ::pread(fd, tail.data(), want, static_cast<off_t>(size - want));
    ok = n == static_cast<ssize_t>(want);
  }
  ::close(fd);
  if (!ok || tail.compare(0, 4, "PK\x05\x06", 4) != 0) return false;
  const auto len = static_cast<std::size_t>(static_cast<unsigned char>(tail[20])) |
                   (static_cast<std::size_t>(static_cast<unsigned char>(tail[21])) << 8);
  return len == mark.size() && std::string_view(tail).substr(22) == mark;
}

Result<BackupRecord> run(const fs::path& vault, std::string_view vault_name, const fs::path& folder) {
  return run_at(vault, vault_name, folder, chr::system_clock::now());
}

Result<BackupRecord> run_at(const fs::path& vault, std::string_view vault_name, const fs::path& folder,
                            chr::system_clock::time_point now_tp) {
  VCHECK(check_folder(vault, folder));
  const Now now = read_now(now_tp);
  const std::string name = archive_name(vault_name, now.local);
  const fs::path final_path = folder / name;
  const std::string mark = owner_mark(vault);
  remove_leftovers(folder, vault_name, mark);
  PartDir part;
  VCHECK(make_part_dir(folder, name, mark, part));
  const fs::path archive = part.path / name;
  VCHECK(fileio::create_exclusive(archive, ""));

  std::vector<std::pair<fs::path, std::string>> files;
  collect::walk(vault::notes_dir(vault), "notes", files);
  collect::walk(vault::data_dir(vault), ".vaskel", files);
  std::size_t unreadable = 0;
  VCHECK(write_zip(archive, files, mark, unreadable));
  VCHECK(fileio::sync_path(archive));

  // Our own archive of the same minute is replaced, as a second run should;
  // another vault's archive, or a file of the user, never is.
  if (fileio::exists_nofollow(final_path) && !owned_by(final_path, mark))
    return fail(AppError(ErrorKind::io, fmt::format("{} is in the way: it is no backup of this vault; move it away or "
                                                    "choose another backup folder",
                                                    fileio::path_text(final_path))));
  if (::rename(archive.c_str(), final_path.c_str()) != 0) return fail(AppError::io_errno(errno));
  (void)fileio::sync_path(folder);
  struct stat st {};
  if (::stat(final_path.c_str(), &st) != 0) return fail(AppError::io_errno(errno));

  // The archive holds everything else and stays, but the run is no success:
  // the user must learn that a file is missing from it. Older archives are
  // not pruned, since they may hold the only copy of what is missing.
  if (unreadable > 0)
    return fail(AppError::other(fmt::format("{} {} could not be read and {} left out of {}", unreadable,
                                            unreadable == 1 ? "file" : "files", unreadable == 1 ? "is" : "are", name)));

  prune(folder, vault_name, mark, date_of(now.local), name);

  BackupRecord record;
  record.at_ms = now.ms;
  record.ok = true;
  record.detail = name;
  record.size = static_cast<std::uint64_t>(st.st_size);
  return record;
}

std::vector<Suggestion> suggestions(const fs::path& home) {
  std::vector<Suggestion> out;
  for (const char* rel : {"Library/Mobile Documents/com~apple~CloudDocs", "iCloudDrive"}) {
    if (fileio::is_dir(home / rel)) {
      out.push_back({"iCloud Drive", home / rel / "Vaskel Backups"});
      break;
    }
  }
  std::vector<fs::path> dropbox{home / "Dropbox"};
  std::error_code ec;
  fs::directory_iterator it(home / "Library" / "CloudStorage", ec);
  if (!ec) {
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      if (fileio::lossy_utf8(it->path().filename().native()).starts_with("Dropbox")) dropbox.push_back(it->path());
    }
  }
  for (const auto& candidate : dropbox) {
    if (fileio::is_dir(candidate)) {
      out.push_back({"Dropbox", candidate / "Vaskel Backups"});
      break;
    }
  }
  return out;
}

namespace collect {

void walk(const fs::path& folder, std::string_view prefix, std::vector<std::pair<fs::path, std::string>>& out) {
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  for (const auto& path : entries) {
    const std::string name = fileio::lossy_utf8(path.filename().native());
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode) || name == ".DS_Store") continue;
    // A write's temporary file holds text that is either in its note already
    // or was never saved.
    if (S_ISREG(st.st_mode) && fileio::is_replace_temp(path.filename().native())) continue;
    std::string entry = fmt::format("{}/{}", prefix, name);
    if (S_ISDIR(st.st_mode)) {
      if (entry != ".vaskel/history") walk(path, entry, out);
      continue;
    }
    out.emplace_back(path, std::move(entry));
  }
}

}  // namespace collect

std::vector<std::string> plan_retention(const std::vector<std::pair<std::string, LocalMinute>>& archives,
                                        chr::year_month_day today) {
  std::vector<const std::pair<std::string, LocalMinute>*> newest_first;
  for (const auto& a : archives) newest_first.push_back(&a);
  std::stable_sort(newest_first.begin(), newest_first.end(),
                   [](const auto* a, const auto* b) { return a->second > b->second; });

  std::set<std::string> kept;
  if (!newest_first.empty()) kept.insert(newest_first.front()->first);
  std::set<chr::local_days> days_seen;
  std::set<std::pair<int, unsigned>> weeks_seen;
  std::set<std::pair<int, unsigned>> months_seen;
  const chr::local_days today_days(today);
  for (const auto* a : newest_first) {
    const auto date = date_of(a->second);
    const auto d = (today_days - chr::local_days(date)).count();
    if (d < 0) continue;
    const int m = 12 * (static_cast<int>(today.year()) - static_cast<int>(date.year())) +
                  (static_cast<int>(static_cast<unsigned>(today.month())) -
                   static_cast<int>(static_cast<unsigned>(date.month())));
    if (d <= 6 && days_seen.insert(chr::local_days(date)).second) kept.insert(a->first);
    if (d <= 27 && weeks_seen.insert(iso_week(date)).second) kept.insert(a->first);
    if (m <= 5 && months_seen.insert({static_cast<int>(date.year()), static_cast<unsigned>(date.month())}).second)
      kept.insert(a->first);
  }
  std::vector<std::string> doomed;
  for (const auto& a : archives)
    if (!kept.contains(a.first)) doomed.push_back(a.first);
  return doomed;
}

void prune(const fs::path& folder, std::string_view vault_name, std::string_view mark, chr::year_month_day today,
           std::string_view written) {
  std::vector<std::pair<std::string, LocalMinute>> candidates;
  std::map<std::string, fs::path> paths;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = fileio::lossy_utf8(it->path().filename().native());
    auto stamp = parse_archive_name(name, vault_name);
    if (!stamp || !owned_by(it->path(), mark)) continue;
    paths.emplace(name, it->path());
    candidates.emplace_back(std::move(name), *stamp);
  }
  for (const auto& name : plan_retention(candidates, today)) {
    // A clock that went back since the day's last backup dates the new
    // archive before it; it holds the newest notes all the same.
    if (name == written) continue;
    std::error_code ignored;
    fs::remove(paths.at(name), ignored);
  }
}

}  // namespace vaskel::backup
