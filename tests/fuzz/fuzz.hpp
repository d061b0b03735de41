// Fuzz targets for the entry points of the note grammars, after the manner
// of libFuzzer: each target takes one input of arbitrary bytes, runs the
// readers on it and checks what must hold for every input (spans inside
// the text, agreement with a plain reading of the grammar done the slow
// way). A failed check prints the input and aborts, so the sanitizer build
// reports it like any other fault.
//
// The driver (fuzz_main.cpp) feeds each target seeded random inputs built
// from the grammars' own tokens; `vaskel-fuzz --help` tells how to run a
// target longer or on files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vaskel::fuzz {

using Target = void (*)(std::string_view input);

struct Registration {
  Registration(const char* name, Target target);
};

struct Entry {
  const char* name;
  Target target;
};
std::vector<Entry>& targets();

// The input being run, for the failure report.
void set_current(std::string_view input);
[[noreturn]] void fail(const char* file, int line, const std::string& what);

}  // namespace vaskel::fuzz

#define VASKEL_FUZZ_TARGET(name)                                                                \
  static void vaskel_fuzz_##name(std::string_view input);                                       \
  static const ::vaskel::fuzz::Registration vaskel_fuzz_reg_##name(#name, &vaskel_fuzz_##name); \
  static void vaskel_fuzz_##name(std::string_view input)

// Checks a condition; on failure reports the expression, the message and
// the input, then aborts.
#define FUZZ_CHECK(cond, what)                                                                 \
  do {                                                                                         \
    if (!(cond)) ::vaskel::fuzz::fail(__FILE__, __LINE__, std::string(#cond) + ": " + (what)); \
  } while (0)
