// Shared libraries that only some work needs, loaded on first use instead of
// at start-up: a command-line run that never meets them (most runs of an
// agent's loop) does not pay for mapping and relocating them and all they
// bring along. They are installed with the program as if linked.
#pragma once

namespace vaskel::dynlib {

// A function of the library `soname`, which is loaded once and kept. The
// library is one the program cannot work without: when it or the function
// is missing, the process ends with a message naming both, as it would have
// ended at start-up had the library been linked.
void* require(const char* soname, const char* symbol);

template <class F>
F require_fn(const char* soname, const char* symbol) {
  return reinterpret_cast<F>(require(soname, symbol));
}

}  // namespace vaskel::dynlib

// The function `fn` of the library `soname`, typed as its header declares
// it. The name is taken after macro expansion, so a header that renames its
// functions (ICU appends its version: u_tolower is u_tolower_72) is followed.
#define VASKEL_DYNLIB_FN(soname, fn) ::vaskel::dynlib::require_fn<decltype(&::fn)>(soname, VASKEL_DYNLIB_NAME_(fn))
#define VASKEL_DYNLIB_NAME_(fn) VASKEL_DYNLIB_NAME__(fn)
#define VASKEL_DYNLIB_NAME__(fn) #fn
