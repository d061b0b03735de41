/*
 * Runs a user-configured shell command on an image and returns the web address it prints. The
 * base64 data is decoded and written to a private folder under a name no other file holds. A login
 * shell then runs the command on that file with a time-out. Both output texts are made valid UTF-8
 * and clipped before use: a non-zero exit turns them into an error message, and success searches
 * the out text backwards for an address. The temporary file lasts as long as the guard object in
 * the upload function, so it is there for the whole run and goes on every return path.
 */
#include "media/upload.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/fileio.hpp"
#include "base/process.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"
#include "media/image_store.hpp"

namespace vaskel::upload {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kClipChars = 20'000;

// Deletes the temporary image when the upload ends, whatever the outcome.
struct TempImage {
  fs::path path;
  explicit TempImage(fs::path p) : path(std::move(p)) {}
  // The moved-from guard is left with an empty path, which its destructor skips. Otherwise handing
  // the guard out of write_temp would delete the file before the command ran.
  TempImage(TempImage&& other) noexcept : path(std::exchange(other.path, {})) {}
  TempImage& operator=(TempImage&&) = delete;
  ~TempImage() {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
  }
};

// Accepts null, so an unset variable can be passed straight in. Relative paths are refused.
bool executable(const char* p) { return p && *p == '/' && ::access(p, X_OK) == 0; }

// Letters and digits only, so the name stays one plain file name.
std::string clean_extension(std::string_view extension) {
  const std::string norm = image_store::normalize_extension(extension);
  std::string out;
  for (std::size_t i = 0; i < norm.size();) {
    const std::size_t start = i;
    const char32_t c = utf8::next(norm, i);
    // Copies the whole byte range of the character, so a multi-byte letter is kept intact.
    if (utf8::is_alphanumeric(c)) out.append(norm, start, i - start);
  }
  return out;
}

Result<TempImage> write_temp(const fs::path& folder, std::string_view bytes, const std::string& ext) {
  // Attempts 0 to 16 give at most seventeen tries, each with a fresh time in the name. A clash on
  // the last one is returned as an error.
  for (int attempt = 0;; ++attempt) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const fs::path path = folder / fmt::format("{}-{}.{}", ::getpid(), ns < 0 ? 0 : ns, ext);
    auto made = fileio::create_exclusive(path, bytes);
    if (made) return TempImage{path};
    // Two uploads in one nanosecond: take the next moment.
    if (made.error() != AppError::io_errno(EEXIST) || attempt >= 16) {
      std::error_code ec;
      // On a clash the file belongs to another upload and must stay. After any other failure it
      // may be our own, half written.
      if (made.error() != AppError::io_errno(EEXIST)) fs::remove(path, ec);
      return fail(made.error());
    }
  }
}

std::string first_line(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  if (text.ends_with('\r')) text.remove_suffix(1);
  return std::string(text);
}

// Leading characters go up to the first letter, digit or "["; the word
// ends before a quote or a closing parenthesis or bracket.
std::string_view clean_word(std::string_view w) {
  std::size_t i = 0;
  while (i < w.size()) {
    std::size_t next = i;
    const char32_t c = utf8::next(w, next);
    if (c == '[' || utf8::is_alphanumeric(c)) break;
    i = next;
  }
  w.remove_prefix(i);
  return w.substr(0, w.find_first_of("\"')]"));
}

// The words of a line, split at Unicode white space.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  // npos means that no word is open. The views returned point into the line, so its text must
  // outlive them.
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t at = i;
    const bool space = util::is_white_space(utf8::next(line, i));
    if (space && start != std::string_view::npos) {
      words.push_back(line.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) words.push_back(line.substr(start));
  return words;
}

}  // namespace

std::string clip(std::string_view text) {
  std::size_t i = 0, chars = 0;
  while (i < text.size() && chars < kClipChars) {
    utf8::next(text, i);
    ++chars;
  }
  // Text of exactly kClipChars characters ends here too and gets no mark. The cut below falls
  // between characters, never inside one.
  if (i >= text.size()) return std::string(text);
  return std::string(text.substr(0, i)) + "…[truncated]";
}

std::optional<std::string> extract_url(std::string_view output) {
  std::size_t end = output.size();
  for (;;) {
    // The search starts before end, so the newline that closed the previous pass is not found
    // again. For "a\nb\n" the lines seen are "", "b", "a". At end 0 the subtraction would wrap
    // round and search the whole text again, hence the test.
    const std::size_t nl = end == 0 ? std::string_view::npos : output.rfind('\n', end - 1);
    const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
    std::string_view line = output.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto words = split_words(line);
    for (auto w = words.rbegin(); w != words.rend(); ++w) {
      const std::string_view word = clean_word(*w);
      if ((word.size() >= 7 && word.starts_with("http://")) || (word.size() >= 8 && word.starts_with("https://")))
        return std::string(word);
    }
    if (nl == std::string_view::npos) return std::nullopt;
    end = nl;
  }
}

std::string login_shell() {
  // The entry's string lives in storage owned by the C library; returning a std::string copies it.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && executable(pw->pw_shell)) return pw->pw_shell;
  if (const char* shell = std::getenv("SHELL"); executable(shell)) return shell;
  return "/bin/sh";
}

Result<fs::path> temp_folder() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return fail(AppError::io(ec));
  fs::create_directories(base, ec);
  if (ec) return fail(AppError::io(ec));
  fs::path folder = base / "vaskel-upload";
  // An existing entry is accepted for now; the checks below decide whether it can be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(AppError::io_errno(errno));
  // Images may be private: the folder must be ours alone, never a link
  // someone else put there.
  struct stat st {};
  // lstat describes a link itself rather than its target, so a link fails the directory test that
  // follows.
  if (::lstat(folder.c_str(), &st) != 0) return fail(AppError::io_errno(errno));
  if (!S_ISDIR(st.st_mode)) return fail(AppError::io_errno(ENOTDIR));
  if (st.st_uid != ::geteuid()) return fail(AppError::io_errno(EPERM));
  // Tightens a folder that already existed with wider rights, such as 0755. It comes after the
  // type and owner checks, so only our own real folder is changed.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return fail(AppError::io_errno(errno));
  return folder;
}

Result<std::string> upload_image(std::string_view data, std::string_view extension, std::string_view command,
                                 Options options) {
  const std::string_view cmd = util::trim(command);
  if (cmd.empty()) return fail(AppError::invalid_input("no upload command is configured"));
  const std::string bytes = VTRY(base64::decode(data));
  const std::string ext = clean_extension(extension);
  const fs::path folder = VTRY(temp_folder());
  const TempImage image = VTRY(write_temp(folder, bytes, ext));

  // The file reaches the command as a positional parameter, never inside
  // the script text, so no character of its path is read by the shell.
  const std::string script = fmt::format("{} \"$1\"", cmd);
  // The argument after the script becomes $0 and the next one $1, so the fixed name has to stand
  // before the image path.
  auto run =
      process::run_captured({login_shell(), "-l", "-c", script, "vaskel-upload", image.path.string()}, options.timeout);
  if (!run) return fail(AppError::network(fmt::format("failed to run upload command: {}", run.error().payload())));
  if (run->timed_out) {
    // Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 60000 ms stays 60.
    const auto secs = (options.timeout.count() + 999) / 1000;
    return fail(AppError::network(fmt::format("upload timed out after {}s", secs)));
  }
  const std::string out = clip(fileio::lossy_utf8(run->out));
  const std::string err = clip(fileio::lossy_utf8(run->err));
  if (run->status != 0) {
    // The err text is preferred, with out as the fallback when it is blank. Trimming first keeps
    // leading blank lines from making the reported first line empty.
    std::string_view detail = util::trim(err);
    if (detail.empty()) detail = util::trim(out);
    return fail(AppError::network(fmt::format("upload command failed (exit {}): {}", run->status, first_line(detail))));
  }
  auto url = extract_url(out);
  if (!url)
    return fail(
        AppError::network("upload command printed no image URL — check that it prints the hosted URL on success"));
  return *url;
}

}  // namespace vaskel::upload
