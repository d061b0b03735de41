#include "base/dynlib.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace vaskel::dynlib {

void* require(const char* soname, const char* symbol) {
  // dlopen keeps one handle per library and counts the calls: a library
  // that is already loaded (by the desktop module, say) is only looked up.
  void* lib = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  void* fn = lib ? ::dlsym(lib, symbol) : nullptr;
  if (!fn) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "vaskel: cannot load %s from %s: %s\n", symbol, soname, why ? why : "not found");
    std::_Exit(127);  // what the loader does for a library missing at start-up
  }
  return fn;
}

}  // namespace vaskel::dynlib
