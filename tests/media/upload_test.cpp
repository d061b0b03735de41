// The custom upload: picking the URL from the command's output, and real
// runs of shell commands through the user's login shell.
#include "media/upload.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/base64.hpp"
#include "support/scoped_env.hpp"
#include "support/shell_script.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using namespace vaskel;
using namespace std::chrono_literals;
using vaskel::testing::ScopedEnv;
using vaskel::testing::TempDir;
using vaskel::testing::write_script;

TEST(UploadUrl, TheLastCleanedAddressWins) {
  struct Case {
    std::string_view out;
    std::optional<std::string> url;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Uploading...\nhttps://img.example/a.png\n", "https://img.example/a.png"},
           {"https://one.example/1 https://two.example/2", "https://two.example/2"},
           {"https://first.example/x\ndone: https://last.example/y\r\n\n", "https://last.example/y"},
           {"saved at \"https://q.example/a.png\".", "https://q.example/a.png"},
           {"(https://p.example/a.png) ok", "https://p.example/a.png"},
           {"see https://p.example/a.png.", "https://p.example/a.png."},
           {"{\"url\": \"https://j.example/a.png\"}", "https://j.example/a.png"},
           {"{\"url\":\"https://j.example/a.png\"}", std::nullopt},
           {"![x](https://m.example/a.png)", std::nullopt},
           {"<https://angle.example/a.png>", "https://angle.example/a.png>"},
           {"HTTPS://CAPS.EXAMPLE/A.PNG", std::nullopt},
           {"http://", "http://"},
           {"https:/", std::nullopt},
           {"…https://u.example/ü.png", "https://u.example/ü.png"},
           {"", std::nullopt},
       })
    EXPECT_EQ(upload::extract_url(c.out), c.url) << c.out;
}

TEST(UploadUrl, ClipCountsCharacters) {
  EXPECT_EQ(upload::clip("short"), "short");
  // Exactly 20,000 characters is still within the limit and comes back without the marker.
  const std::string exact(20'000, 'a');
  EXPECT_EQ(upload::clip(exact), exact);
  std::string wide;
  for (int i = 0; i < 20'001; ++i) wide += "é";
  const std::string clipped = upload::clip(wide);
  EXPECT_TRUE(clipped.ends_with("é…[truncated]"));
  // Each é takes two bytes, so the 20,000 characters kept make 40,000 bytes, plus the marker. A
  // limit counted in bytes would have cut after 10,000 of them.
  EXPECT_EQ(clipped.size(), 40'000 + std::string("…[truncated]").size());
}

namespace {

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// A temporary folder of the test's own, so that what the upload leaves
// behind can be seen, and a home without the user's login scripts.
struct UploadEnv {
  // Must stay the first member: the two variables below are initialised from it, and members are
  // destroyed in reverse order, so the folder outlives both.
  TempDir dir;
  ScopedEnv tmpdir;
  ScopedEnv home;
  explicit UploadEnv(std::string_view sub = "tmp")
      : tmpdir("TMPDIR", (dir / sub).string()), home("HOME", dir.path().string()) {
    // The variable merely names the folder; it has to exist before an upload can create its own
    // folder inside.
    fs::create_directories(dir / sub);
  }
  fs::path folder() const { return fs::path(std::getenv("TMPDIR")) / "vaskel-upload"; }
  // A folder never created and one left empty both mean that no image stayed behind.
  bool folder_empty() const { return !fs::exists(folder()) || fs::is_empty(folder()); }
  // An executable script; its path is the command.
  std::string script(std::string_view name, std::string_view body) const { return write_script(dir / name, body); }
};

// Running, not merely a zombie waiting for a parent that is gone; a
// process just killed is given a moment to die.
bool still_runs(int pid) {
  // Up to 100 looks with 20 ms between them, so a process gets about two seconds to disappear.
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // Signal 0 delivers nothing and just tests whether the process exists.
    if (::kill(pid, 0) != 0 || !std::getline(stat, line)) return false;
    // The line reads like "812 (sleep) Z 1": the state letter stands two places after the closing
    // bracket. The program name may contain brackets or blanks itself, so the search runs from the
    // end.
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X'))
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

Result<std::string> run(std::string_view command, std::chrono::milliseconds timeout = 20s,
                        std::string_view ext = "png") {
  // The image goes in as a data URL, so the runs through this helper also cover removing that
  // prefix before decoding.
  return upload::upload_image("data:image/png;base64," + base64::encode(kPng), ext, command, {timeout});
}

}  // namespace

TEST(Upload, PassesThePrivateFileAsOneArgumentAndReturnsTheUrl) {
  // The folder name holds both kinds of quote, blanks and a command substitution. A path pasted
  // unquoted into the shell line would be split or run.
  UploadEnv env("it's a \"tmp\" $(x)");
  const fs::path seen = env.dir / "seen";
  // The script copies its input aside because the upload deletes the file afterwards, and it
  // records the argument count and the path on separate lines. Its progress line must not be taken
  // for the address.
  const std::string cmd =
      env.script("up.sh", "cp \"$1\" '" + seen.string() +
                              "'\n"
                              "printf '%s\\n' \"$#\" \"$1\" > '" +
                              seen.string() +
                              ".args'\n"
                              "echo 'uploading...'\necho \"https://img.example/$(basename \"$1\")\"");
  auto url = run("  " + cmd + "  \n", 20s, "..PNG");
  ASSERT_TRUE(url) << url.error().message();
  std::ifstream args(seen.string() + ".args");
  std::string count, path;
  std::getline(args, count);
  std::getline(args, path);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(fs::path(path).parent_path(), env.folder());
  EXPECT_TRUE(fs::path(path).filename().string().ends_with(".png"));
  EXPECT_EQ(*url, "https://img.example/" + fs::path(path).filename().string());
  std::ifstream copy(seen, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), kPng);
  struct stat st {};
  ASSERT_EQ(::stat(env.folder().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: access for the owner and nobody
  // else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(env.folder_empty());
}

TEST(Upload, ExtensionsAreCleanedToLettersAndDigits) {
  UploadEnv env;
  const std::string cmd = env.script("name.sh", "echo \"https://x.example/$(basename \"$1\")\"");
  // Of "../../b m;p" the letters b, m and p remain. The upload takes bmp, a type that the image
  // store refuses.
  auto url = run(cmd, 20s, "../../b m;p");
  ASSERT_TRUE(url) << url.error().message();
  EXPECT_TRUE(url->ends_with(".bmp")) << *url;
  EXPECT_TRUE(env.folder_empty());
}

TEST(Upload, FailuresAreReportedAndTheFileIsGone) {
  UploadEnv env;
  struct Case {
    std::string body;
    std::string message;
  };
  // A non-zero exit fails even when an address was printed. The message quotes the first line of
  // the error output, or of the standard output if there is none, without its "\r". Death by a
  // signal is shown as exit -1. In the last case read fails at once with status 1, which shows
  // that the command gets no input to wait for.
  for (const Case& c : std::vector<Case>{
           {"echo done", "upload command printed no image URL — check that it prints the hosted URL on success"},
           {"echo https://ok.example/a.png >&2",
            "upload command printed no image URL — check that it prints the hosted URL on success"},
           {"echo https://x.example/a.png; echo 'bad token' >&2; echo second >&2; exit 2",
            "upload command failed (exit 2): bad token"},
           {"printf 'only stdout\\r\\nmore\\n'; exit 1", "upload command failed (exit 1): only stdout"},
           {"exit 3", "upload command failed (exit 3): "},
           {"kill -9 $$", "upload command failed (exit -1): "},
           {"read line; echo \"https://stdin.example/$?\"; exit 4",
            "upload command failed (exit 4): https://stdin.example/1"},
       }) {
    auto r = run(env.script("fail.sh", c.body));
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error(), AppError::network(c.message)) << c.body;
    EXPECT_TRUE(env.folder_empty()) << c.body;
  }
  EXPECT_EQ(run(" \n\t").error(), AppError::invalid_input("no upload command is configured"));
  // The command "true" would end in a network error for printing no address, so this error shows
  // that decoding comes first.
  EXPECT_EQ(upload::upload_image("ab-c", "png", "true").error(), AppError::invalid_input("invalid base64 image"));
}

TEST(Upload, ATimeOutEndsTheWholeProcessGroup) {
  UploadEnv env;
  const fs::path pids = env.dir / "pids";
  // The shell starts a child that would outlive it; both must end.
  const std::string cmd =
      env.script("slow.sh", "sleep 60 & echo $! > '" + pids.string() + "'\necho $$ >> '" + pids.string() + "'\nwait");
  const auto start = std::chrono::steady_clock::now();
  auto r = run(cmd, 3s);
  // The bound lies well above the 3 s limit and far below the 60 s sleep, so waiting for the child
  // would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AppError::network("upload timed out after 3s"));
  EXPECT_TRUE(env.folder_empty());
  std::ifstream in(pids);
  int pid = 0, count = 0;
  while (in >> pid) {
    ++count;
    EXPECT_FALSE(still_runs(pid)) << "process " << pid;
  }
  // Without the count, an empty file would pass the loop above unnoticed.
  EXPECT_EQ(count, 2);
}

TEST(Upload, TheTemporaryFolderMustBeOurs) {
  UploadEnv env;
  TempDir elsewhere;
  // A link already stands where the upload wants its folder. Following it would put the image in a
  // place somebody else chose.
  fs::create_directory_symlink(elsewhere.path(), env.folder());
  auto r = run("true");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::io);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  fs::remove(env.folder());
  fs::create_directory(env.folder());
  fs::permissions(env.folder(), fs::perms::all);
  // The file path is appended to the command, so the closing ":" takes it as an argument and
  // ignores it, leaving echo with the address alone.
  EXPECT_EQ(run("echo https://ok.example/a.png;: ").value_or("?"), "https://ok.example/a.png");
  // The folder was open to everyone before the run; the upload narrows an existing folder as well
  // as a new one.
  EXPECT_EQ(fs::status(env.folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}
