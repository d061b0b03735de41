// The driver of the fuzz targets: seeded random inputs made of the
// grammars' tokens (brackets, fences, task boxes, query filters, JSON
// punctuation, blanks of every kind, NUL and broken UTF-8), piled up,
// repeated and mutated. The same seed gives the same inputs, so a failure
// in CI is repeated with the seed it prints.
//
//   vaskel-fuzz TARGET|all [--runs N] [--seed S] [FILE...]
//
// With files, each file is one input (a reproduction); otherwise N random
// inputs per target.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz.hpp"

namespace vaskel::fuzz {

// Built at the first call, so a Registration made during the static initialisation of another file
// finds the list ready, whatever the order of the files.
std::vector<Entry>& targets() {
  static std::vector<Entry> all;
  return all;
}

Registration::Registration(const char* name, Target target) { targets().push_back({name, target}); }

namespace {

// What fail() prints about the run at hand. main sets the target and seed before a target's first
// input, and the input before each call.
std::string current;
std::uint64_t current_seed = 0;
const char* current_target = "";

// Keeps the input on one line with each byte still recognisable: a backslash is doubled and bytes
// outside printable ASCII become two hex digits.
std::string escaped(std::string_view s) {
  std::string out;
  // Unsigned, because a negative char would be widened with its sign and a byte such as 0x80 would
  // print as ffffff80.
  for (unsigned char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// Pieces the readers treat specially, and a few that they must not.
const std::vector<std::string>& tokens() {
  // clang-format off
  static const std::vector<std::string> all = {
      "[[", "]]", "[", "]", "(", ")", "](", "![", "<", ">", "|", "#", "##", "###### ", "`", "``", "```", "~~~",
      "\n", "\n", "\n", "\r\n", "\r", " ", " ", " ", "  ", "\t", "\u3000", "\u00a0", std::string(1, '\0'), "\xff",
      "\x80", "\xe4\xb8", "\xc3", "\u00e4", "\u212a", "\u0130", "\u03a3", "\u4e2d", "---", "---\n", "...", "- ",
      "* ", "+ ", "1. ", "12. ", "> ", "- [ ] ", "- [x] ", "- [/] ", "- [-] ", "* [ ] ", "!high", "!urgent",
      "!Med", "@2026-01-01", "\u25f72026-01-01T10:00", "\u27132026-01-02", "\u2717", "\u2713by:", "+agent",
      "#tag", "#a/b", "#-", "tags:", "tags: [a, b]", "$task", "$task:done", "$words:>3", "$words:2..5",
      "$updated:<2d", "$updated:today", "\"", "Plan", "plan", "Plan.md", "plan.MD", "Work/", "work/", "x y",
      "Road map", "road map", "Caf\u00e9", "%20", "%", "%2F", "%+A", "./", "/", ":", "http://", "https://x",
      "mailto:a", "note:", "aaa", "_", "{", "}", ",", "\"a\":", "true", "null", "-1", "1e5", "\\", "\\u0000",
      "\xef\xbb\xbf", "?", "=", "\"Title\"", "<Work/x y.md>", "[c](<Work/x y.md>)", "[p](Plan.md)", "[[Plan]]",
      "[[Work/x y|alias]]", "`code`",
  };
  // clang-format on
  return all;
}

// Makes the inputs of one target, each choice drawn from rng_. The same seed therefore gives the
// same sequence with the same standard library, and one draw more or less changes the inputs that
// follow.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  std::string next() {
    std::string out;
    // 0 to 5 give loose tokens, 6 and 7 a piece repeated between two short runs of tokens, 8 and 9
    // a changed copy of an earlier input. The first input is made of loose tokens, since there is
    // nothing to copy yet.
    const int mode = pick(10);
    if (mode < 6 || corpus_.empty()) {
      soup(out, 1 + pick(40));
    } else if (mode < 8) {
      soup(out, pick(8));
      std::string piece;
      soup(piece, 1 + pick(3));
      // Half of the draws allow up to 64 repeats and half up to 3000; the loop stops sooner once
      // the text reaches kMaxBytes.
      const std::size_t times = 1 + pick(pick(2) ? 64 : 3000);
      for (std::size_t i = 0; i < times && out.size() < kMaxBytes; ++i) out += piece;
      soup(out, pick(8));
    } else {
      out = corpus_[pick(corpus_.size())];
      mutate(out, 1 + pick(4));
    }
    // The cut may fall within a token or a character, which is one more broken input for the
    // readers.
    if (out.size() > kMaxBytes) out.resize(kMaxBytes);
    // Holds up to 256 inputs, then replaces one at random. Changed copies go in too, so mutations
    // pile up over the rounds.
    if (corpus_.size() < 256) corpus_.push_back(out);
    else corpus_[pick(corpus_.size())] = out;
    return out;
  }

 private:
  static constexpr std::size_t kMaxBytes = 16 << 10;

  // Draws from 0 to n - 1. For n of 0 that bound would wrap to the largest number, so 0 is given
  // without a draw.
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  void soup(std::string& out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      // About one piece in twelve is a random byte, so byte values that no token holds turn up
      // too.
      if (pick(12) == 0) out += static_cast<char>(pick(256));
      else out += tokens()[pick(tokens().size())];
    }
  }

  void mutate(std::string& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      // May equal s.size(), where insert appends; erasing and overwriting are skipped there, so
      // such a round leaves the text as it is.
      const std::size_t at = pick(s.size() + 1);
      switch (pick(4)) {
        case 0: s.insert(at, tokens()[pick(tokens().size())]); break;
        case 1:
          if (at < s.size()) s.erase(at, 1 + pick(8));
          break;
        case 2:
          if (at < s.size()) s[at] = static_cast<char>(pick(256));
          break;
        default: {
          // A slice of the text again elsewhere: openers far from closers.
          const std::size_t from = pick(s.size() + 1);
          // substr makes its own copy first, so putting the text into itself does not disturb the
          // source. The slice has up to 63 bytes and may be empty.
          s.insert(at, s.substr(from, pick(64)));
        }
      }
    }
  }

  std::mt19937_64 rng_;
  std::vector<std::string> corpus_;
};

// Mixes in one byte at a time, and the multiplication wraps at 64 bits. std::hash promises no
// fixed value across libraries, and the generator's seed depends on this one.
std::uint64_t name_hash(std::string_view s) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
  return h;
}

// Returns the exit status 2, so main can hand it straight on.
int usage() {
  std::cerr << "usage: vaskel-fuzz TARGET|all [--runs N] [--seed S] [FILE...]\ntargets:";
  for (const auto& t : targets()) std::cerr << ' ' << t.name;
  std::cerr << '\n';
  return 2;
}

}  // namespace

void set_current(std::string_view input) { current.assign(input); }

// Ends the process, so nothing after a failed check runs. The seed repeats the failure only if the
// run is long enough to reach the same input; the printed input stands by itself.
void fail(const char* file, int line, const std::string& what) {
  std::cerr << "fuzz " << current_target << ": check failed at " << file << ":" << line << ": " << what << "\n  seed "
            << current_seed << "\n  input (" << current.size() << " bytes): \"" << escaped(current) << "\"\n";
  std::cerr.flush();
  std::abort();
}

}  // namespace vaskel::fuzz

int main(int argc, char** argv) {
  using namespace vaskel::fuzz;
  if (argc < 2) return usage();
  const std::string which = argv[1];
  std::uint64_t runs = 2000, seed = 1;
  std::vector<std::string> files;
  // An option needs a value behind it: "--runs" as the last argument fails the first test, is
  // caught by the "--" test and gives the usage text.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::stoull(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = std::stoull(argv[++i]);
    else if (a.starts_with("--")) return usage();
    else files.push_back(a);
  }
  bool found = false;
  for (const auto& t : targets()) {
    if (which != "all" && which != t.name) continue;
    found = true;
    current_target = t.name;
    current_seed = seed;
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t done = 0;
    // Files replace the random inputs. The seed is still printed then, but has no part in the run.
    if (!files.empty()) {
      for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        set_current(ss.str());
        // The temporary string lives until the call returns, so a view of it holds for the whole
        // run of the target.
        t.target(ss.str());
        ++done;
      }
    } else {
      // Mixing in the name gives each target its own sequence. The generator is made anew for each
      // target, so that sequence is the same whether the target runs alone or under "all".
      Generator gen(seed ^ name_hash(t.name));
      for (; done < runs; ++done) {
        const std::string input = gen.next();
        set_current(input);
        t.target(input);
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("fuzz %s: %llu inputs, seed %llu, %.2f s\n", t.name, static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(seed), took.count());
  }
  // A failed check aborts and never gets here; a name that matches no target gives the usage text
  // and status 2.
  return found ? 0 : usage();
}
