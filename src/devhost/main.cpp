// vaskel-devhost: the real dispatcher and shared state with recorded events
// and scripted dialogs, driven one JSON line at a time. It is how the front
// end's commands are exercised from outside the process.
//
//   run [--vault DIR]   requests on stdin, answers and events on stdout
//   serve --port N ...  the same over loopback HTTP (devhost/serve.hpp)
//
// Both take the updater's stand-ins: --update-host URL (a test's server,
// plain http on the loopback address allowed), --update-key KEY (the Base64
// text of the minisign public key file its updates are signed for) and
// --update-program FILE (the copy of a program an install replaces).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include "base/paths.hpp"
#include "base/thread_pool.hpp"
#include "devhost/serve.hpp"
#include "devhost/session.hpp"
#include "session/open_guard.hpp"

namespace {

std::mutex out_mu;

void print_text(const std::string& s) {
  std::lock_guard lock(out_mu);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A reply line written out from the answer's own text: a vault-wide answer
// is megabytes.
void print_answer(const vaskel::commands::Answer& answer) {
  std::lock_guard lock(out_mu);
  vaskel::commands::write_reply(answer,
                                [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int usage() {
  std::fputs(
      "usage: vaskel-devhost run [--vault DIR] [UPDATER]\n"
      "       vaskel-devhost serve --port N [--vault DIR] [--web DIR] [UPDATER]\n"
      "UPDATER: [--update-host URL] [--update-key KEY] [--update-program FILE]\n",
      stderr);
  return 2;
}

// One of the updater's options at argv[i] (and its value after it).
bool updater_option(int argc, char** argv, int& i, vaskel::devhost::UpdaterOptions& o) {
  if (i + 1 >= argc) return false;
  if (std::strcmp(argv[i], "--update-host") == 0) {
    o.host = argv[++i];
  } else if (std::strcmp(argv[i], "--update-key") == 0) {
    o.public_key = argv[++i];
  } else if (std::strcmp(argv[i], "--update-program") == 0) {
    std::error_code ec;
    o.program = std::filesystem::absolute(argv[++i], ec);
    if (ec) return false;
  } else {
    return false;
  }
  return true;
}

int run(const char* vault_dir, const vaskel::devhost::UpdaterOptions& updates) {
  vaskel::devhost::Session session(print_text, updates);
  if (vault_dir) {
    if (auto opened = session.open_vault(vault_dir); !opened) {
      std::fprintf(stderr, "vaskel-devhost: %s\n", opened.error().message().c_str());
      return 1;
    }
  }
  // Kept in step with C stdio, std::cin reads one byte per call: a 1 MiB
  // request would cost a million reads. Nothing else here reads stdin.
  std::ios::sync_with_stdio(false);
  // A pipe of 1 MB (the system's usual most) rather than 64 kB: a reply of
  // megabytes then goes to the reader in a few turns, not in hundreds.
  (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty() || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (auto answer = session.answer_line(line)) print_answer(*answer);
  }
  // The end of the requests is the program's normal exit.
  if (auto dir = vaskel::paths::config_dir()) vaskel::open_guard::close(*dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vaskel::limit_malloc_arenas();
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "run") == 0) {
    const char* vault = nullptr;
    vaskel::devhost::UpdaterOptions updates;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--vault") == 0 && i + 1 < argc) vault = argv[++i];
      else if (!updater_option(argc, argv, i, updates)) return usage();
    }
    return run(vault, updates);
  }
  if (std::strcmp(argv[1], "serve") == 0) {
    vaskel::devhost::ServeOptions options;
    bool has_port = false;
    for (int i = 2; i < argc; ++i) {
      const bool has_value = i + 1 < argc;
      if (std::strcmp(argv[i], "--port") == 0 && has_value) {
        char* end = nullptr;
        const long port = std::strtol(argv[++i], &end, 10);
        if (*end != '\0' || port < 0 || port > 65535) return usage();
        options.port = static_cast<int>(port);
        has_port = true;
      } else if (std::strcmp(argv[i], "--vault") == 0 && has_value) {
        options.vault = argv[++i];
      } else if (std::strcmp(argv[i], "--web") == 0 && has_value) {
        options.web = argv[++i];
      } else if (!updater_option(argc, argv, i, options.updates)) {
        return usage();
      }
    }
    if (!has_port) return usage();
    return vaskel::devhost::serve(options);
  }
  return usage();
}
