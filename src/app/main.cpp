// The one program: a command-line run when the first argument is a command
// word of the command line (or help or version), the desktop application
// otherwise. The desktop shell is a module beside the program, loaded only
// then, so that command-line runs start without GTK and WebKit.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/thread_pool.hpp"
#include "cli/commands.hpp"

namespace {

std::vector<std::filesystem::path> module_candidates() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const auto dir = exe.parent_path();
  return {dir / "vaskel-desktop.so", dir / ".." / "lib" / "vaskel" / "vaskel-desktop.so"};
}

int run_desktop(int argc, char** argv) {
  std::string why = "vaskel-desktop.so not found beside the program";
  for (const auto& path : module_candidates()) {
    if (::access(path.c_str(), R_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* e = ::dlerror();
      why = e ? e : path.string();
      continue;
    }
    using Entry = int (*)(int, char**);
    if (auto entry = reinterpret_cast<Entry>(::dlsym(module, "vaskel_desktop_run"))) return entry(argc, argv);
    why = "vaskel-desktop.so has no entry";
  }
  std::fprintf(stderr, "vaskel: cannot start the desktop application: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  vaskel::limit_malloc_arenas();
  if (auto status = vaskel::cli::run(argc, argv)) return *status;
  return run_desktop(argc, argv);
}
