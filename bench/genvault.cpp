/*
 * Writes a synthetic vault whose content follows from the note count and the seed. Planner first
 * settles folders, titles, sizes, headings and tags, because a link may point to a note written
 * later; Writer then turns one planned note at a time into Markdown, and generate() puts it on
 * disk. Planning, file times and the text of each note draw from separate random streams. Within a
 * stream, adding or moving a draw changes what follows it. A change to the output needs a new
 * kVersion, or cached_vault() goes on serving the old files.
 */
#include "genvault.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace genvault {
namespace {

namespace fs = std::filesystem;
using std::string;
using std::string_view;

// splitmix64. Only integer arithmetic and exact floating-point steps are used
// below (no libm, no standard distributions), so the same seed gives the same
// bytes with any compiler or library version.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  // Steps the state by a constant and returns a scrambled copy, so the state itself is a plain
  // counter and any seed works, zero included.
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  std::uint64_t below(std::uint64_t n) {
    // The upper half of the 128-bit product scales the draw without a division: a draw of 2^63
    // with n = 10 gives 5. n = 0 gives 0 and uses up no draw.
    return n == 0 ? 0 : static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
  }
  // Both ends are included, so range(1, 3) can give 1, 2 or 3; hi must not be below lo.
  int range(int lo, int hi) { return lo + static_cast<int>(below(static_cast<std::uint64_t>(hi - lo + 1))); }
  // Uniform in [0, 1), exactly representable.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uses one draw whatever p is; 0.0 is never true and 1.0 always.
  bool chance(double p) { return unit() < p; }
  template <class C>
  const auto& pick(const C& c) {
    // c must not be empty: below(0) gives 0, and there would be no element to refer to.
    return c[below(c.size())];
  }

 private:
  std::uint64_t s_;
};

// Derives the seed of a separate stream from the vault seed and a stream number: 1 for planning, 2
// for file times, 1000 + index for the text of a note.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  Rng r(a ^ (b * 0xd1342543de82ef95ULL));
  r.next();
  return r.next();
}

// Integer weights 2^40/(rank+1): a Zipf law with exponent 1, sampled by
// binary search over the running sums.
class Zipf {
 public:
  // The running sums start with 2^40 and 2^40 + 2^39, so rank 0 is drawn twice as often as rank 1.
  // n must be at least 1, since sample() reads the last sum.
  explicit Zipf(std::size_t n) {
    cum_.reserve(n);
    std::uint64_t total = 0;
    for (std::size_t r = 0; r < n; ++r) {
      total += (std::uint64_t{1} << 40) / (r + 1);
      cum_.push_back(total);
    }
  }
  std::size_t sample(Rng& rng) const {
    std::uint64_t x = rng.below(cum_.back());
    // Finds the first sum greater than x: 2^40 - 1 still gives rank 0, 2^40 gives rank 1. x stays
    // below the last sum, so the result is a valid rank.
    return static_cast<std::size_t>(std::upper_bound(cum_.begin(), cum_.end(), x) - cum_.begin());
  }

 private:
  std::vector<std::uint64_t> cum_;
};

constexpr auto kWords = std::to_array<string_view>({
    "system",   "garden",   "river",    "signal",   "market",    "network",  "memory",   "window",   "engine",
    "archive",  "budget",   "canvas",   "cluster",  "compass",   "context",  "current",  "design",   "draft",
    "energy",   "estimate", "feature",  "field",    "filter",    "focus",    "forest",   "format",   "frame",
    "future",   "gateway",  "goal",     "graph",    "habit",     "harbor",   "history",  "horizon",  "index",
    "insight",  "journal",  "kernel",   "ladder",   "language",  "layer",    "lecture",  "library",  "limit",
    "logic",    "machine",  "margin",   "method",   "metric",    "mirror",   "model",    "module",   "moment",
    "motion",   "mountain", "notebook", "object",   "ocean",     "option",   "orbit",    "outline",  "pattern",
    "picture",  "pipeline", "planet",   "platform", "pocket",    "policy",   "portal",   "practice", "prism",
    "process",  "profile",  "program",  "project",  "prompt",    "protocol", "puzzle",   "query",    "question",
    "reader",   "reason",   "record",   "region",   "release",   "report",   "request",  "research", "review",
    "rhythm",   "ritual",   "routine",  "sample",   "schema",    "scope",    "season",   "second",   "section",
    "sensor",   "sequence", "server",   "session",  "shadow",    "shelf",    "signal",   "sketch",   "source",
    "spark",    "spectrum", "sprint",   "stack",    "station",   "story",    "strategy", "stream",   "structure",
    "studio",   "summary",  "surface",  "symbol",   "syntax",    "table",    "target",   "teacher",  "template",
    "theory",   "thread",   "ticket",   "timeline", "token",     "topic",    "tower",    "trace",    "track",
    "trail",    "travel",   "tree",     "trigger",  "tunnel",    "update",   "value",    "vector",   "version",
    "village",  "vision",   "voice",    "volume",   "wave",      "weather",  "widget",   "winter",   "workflow",
    "writer",   "yard",     "zone",     "quiet",    "rapid",     "simple",   "careful",  "honest",   "gentle",
    "hidden",   "silent",   "bright",   "distant",  "early",     "late",     "fresh",    "steady",   "open",
    "closed",   "shared",   "local",    "remote",   "public",    "private",  "minor",    "major",    "broken",
    "stable",   "rough",    "smooth",   "narrow",   "wide",      "small",    "large",    "first",    "final",
    "daily",    "weekly",   "annual",   "manual",   "automatic", "careful",  "clear",    "common",   "complex",
    "direct",   "formal",   "general",  "global",   "green",     "blue",     "amber",    "silver",   "golden",
    "build",    "measure",  "connect",  "explore",  "collect",   "compare",  "review",   "write",    "read",
    "plan",     "test",     "ship",     "refactor", "migrate",   "sketch",   "gather",   "sort",     "follow",
    "question", "balance",  "improve",  "reduce",   "expand",    "observe",  "note",     "capture",  "link",
    "organize", "publish",  "schedule", "prepare",  "the",       "a",        "of",       "and",      "to",
    "in",       "for",      "with",     "on",       "from",      "about",    "before",   "after",    "while",
    "because",  "without",  "between",  "under",    "over",      "every",    "each",     "some",     "many",
    "few",      "this",     "that",     "these",    "our",       "their",    "is",       "are",      "was",
    "will",     "can",      "should",   "might",    "must",      "has",      "have",     "seems",    "needs",
    "keeps",    "makes",    "takes",    "gives",    "shows",     "tells",
});

// Words outside ASCII, so titles and text exercise Unicode folding and
// sorting as in a real vault.
constexpr auto kUnicodeWords = std::to_array<string_view>({
    "Café",
    "Überblick",
    "Zürich",
    "naïve",
    "Ñandú",
    "Øresund",
    "Straße",
    "déjà vu",
    "会议记录",
    "读书笔记",
    "设计",
    "想法",
    "Ελληνικά",
    "Кратко",
});

constexpr auto kCommonHeadings = std::to_array<string_view>({
    "Summary",
    "Background",
    "Open questions",
    "Next steps",
    "Notes",
    "References",
    "Design",
    "Decisions",
    "Ideas",
    "Context",
    "Details",
    "Examples",
    "Risks",
    "Timeline",
    "Resources",
    "Log",
});

constexpr auto kTopFolders = std::to_array<string_view>({
    "Areas",
    "Reading",
    "Research",
    "Meetings",
    "Archive",
    "Resources",
    "Ideas",
    "People",
});

constexpr auto kAgents =
    std::to_array<string_view>({"scout", "builder", "archivist", "reviewer", "planner", "helper-2"});
constexpr auto kPriorities = std::to_array<string_view>({"!urgent", "!high", "!medium", "!low"});
constexpr auto kIssueVerbs = std::to_array<string_view>({"fix", "add", "remove", "improve", "investigate"});
constexpr auto kLanguages = std::to_array<string_view>({"python", "cpp", "bash", "js", "json", "sql", ""});

// Joins strings evaluated strictly left to right (a braced list guarantees
// the order; the operands of + do not), so the draws from the generator
// come in the same order with any compiler.
string cat(std::initializer_list<string_view> parts) {
  // The views may point into temporaries that end with the calling expression, so the text is
  // copied here.
  string s;
  for (string_view p : parts) s += p;
  return s;
}

string capitalize(string_view w) {
  string s(w);
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// Serves comparisons of names and titles as well as text. Bytes outside A-Z pass unchanged, so
// UTF-8 sequences stay whole, but a letter such as Ü keeps its case.
string lower_ascii(string_view w) {
  string s(w);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Content words only: the first 200 entries are nouns, adjectives and verbs.
string_view content_word(Rng& r) { return kWords[r.below(200)]; }

string title_words(Rng& r, int lo, int hi) {
  int n = r.range(lo, hi);
  string t;
  for (int i = 0; i < n; ++i) {
    if (i) t += ' ';
    t += capitalize(content_word(r));
  }
  return t;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
string date_text(std::int64_t days) {
  // Counts from 1 March of year 0, so that a leap day ends its year. Day 0 becomes 719468, which
  // gives era 4, doe 135080, yoe 369 and doy 306, then mp 10, which is January.
  days += 719468;
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  auto doe = static_cast<unsigned>(days - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year: for day 0, 1969 becomes 1970.
  y += m <= 2;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(y), m, d);
  return buf;
}

constexpr std::int64_t kDay2024 = 19723;  // 2024-01-01

string random_date(Rng& r) { return date_text(kDay2024 + r.range(0, 1000)); }

// Percent-encodes a path for a Markdown link target, keeping "/".
string url_path(string_view p) {
  static constexpr char hex[] = "0123456789ABCDEF";
  string out;
  // Read as unsigned bytes, so that c >> 4 stays within hex for UTF-8: é, the bytes C3 A9, becomes
  // %C3%A9, and a space becomes %20.
  for (unsigned char c : p) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The parts are views into rel, which must outlive them. An empty rel gives no parts, so links
// from notes/ itself get no ../ steps.
std::vector<string_view> split_rel(string_view rel) {
  std::vector<string_view> parts;
  while (!rel.empty()) {
    auto slash = rel.find('/');
    parts.push_back(rel.substr(0, slash));
    if (slash == string_view::npos) break;
    rel.remove_prefix(slash + 1);
  }
  return parts;
}

// The path of note `to` as seen from folder `from`, both relative to notes/.
string relative_link(string_view from_folder, string_view to_rel) {
  auto a = split_rel(from_folder);
  auto b = split_rel(to_rel);
  // Counts the shared leading folders and keeps the target's file name out of them, so that a path
  // always remains. From Areas/River to Areas/Goal/Plan.md one folder is shared, which gives
  // ../Goal/Plan.md.
  std::size_t common = 0;
  while (common < a.size() && common + 1 < b.size() && a[common] == b[common]) ++common;
  string out;
  for (std::size_t i = common; i < a.size(); ++i) out += "../";
  for (std::size_t i = common; i < b.size(); ++i) {
    if (i > common) out += '/';
    out += b[i];
  }
  return out;
}

enum class Kind { plain, daily, tasks, backlog, issue };

// Referred to by its index in Plan::folders, since a reference would not survive the growth of
// that vector.
struct Folder {
  string rel;  // "" for notes/ itself
  int depth = 0;
  bool project = false;
  bool topic = false;
};

// A note as planned, before it has text. headings and levels run in parallel, one level for each
// heading.
struct Note {
  string title;
  string rel;  // with ".md"
  int folder = 0;
  Kind kind = Kind::plain;
  std::size_t target = 0;  // approximate size in bytes
  std::vector<string> headings;
  std::vector<int> levels;
  bool unique_title = true;  // false for the per-project Tasks and Backlog
};

// Complete before the first note is written; Writer keeps a reference to it. The order of tags is
// their popularity, the first being the likeliest.
struct Plan {
  std::vector<Folder> folders;
  std::vector<Note> notes;
  std::vector<std::size_t> by_rank;  // link popularity rank -> note index
  std::vector<string> tags;
  std::vector<string> projects;  // project folder rels
};

class Planner {
 public:
  Planner(int n, std::uint64_t seed) : n_(n), r_(mix(seed, 1)) {}

  // Call once, as the plan is moved out at the end. Folders come before notes, which refer to them
  // by index, and notes before ranks. The steps share r_, so even make_tags() cannot move without
  // changing the vault.
  Plan make() {
    plan_.folders.push_back({"", 0, false, false});
    make_tags();
    make_folders();
    make_notes();
    make_ranks();
    return std::move(plan_);
  }

 private:
  int add_folder(int parent, string name, bool project, bool topic) {
    // p points into the vector that push_back may reallocate, so it is read only before the new
    // folder is in place.
    const Folder& p = plan_.folders[static_cast<std::size_t>(parent)];
    string rel = p.rel.empty() ? name : p.rel + "/" + name;
    plan_.folders.push_back({rel, p.depth + 1, project, topic});
    if (project) plan_.projects.push_back(rel);
    return static_cast<int>(plan_.folders.size() - 1);
  }

  // Numbers a name already taken under the same parent, ignoring ASCII case: Goal, then Goal 2,
  // then Goal 3. Otherwise two planned folders would share one directory.
  string unique_child(int parent, string name) {
    string base = name;
    for (int i = 2; !child_names_.insert(std::to_string(parent) + "/" + lower_ascii(name)).second; ++i)
      name = base + " " + std::to_string(i);
    return name;
  }

  void make_tags() {
    std::set<string> seen;
    static constexpr std::array<string_view, 6> parents = {"project", "area", "status", "type", "topic", "source"};
    // Runs until there are 80 different tags. A duplicate is dropped, but its draws are spent.
    while (plan_.tags.size() < 80) {
      string t = r_.chance(0.3) ? cat({r_.pick(parents), "/", content_word(r_)}) : string(content_word(r_));
      if (r_.chance(0.15)) t += "-" + string(content_word(r_));
      if (seen.insert(t).second) plan_.tags.push_back(t);
    }
  }

  void make_folders() {
    // Small vaults lack some parts: no journal below 20 notes and no projects below 50. At 10000
    // notes there are 20 projects, about half of them with an issues folder, and 250 topic
    // folders.
    if (n_ >= 20) journal_ = add_folder(0, "journal", false, false);
    if (n_ >= 50) {
      int projects = add_folder(0, "Projects", false, false);
      int count = std::max(1, n_ / 500);
      for (int i = 0; i < count; ++i) {
        int f = add_folder(projects, unique_child(projects, title_words(r_, 1, 2)), true, false);
        project_folders_.push_back(f);
        if (r_.chance(0.5)) issue_folders_.push_back({f, add_folder(f, "issues", false, false)});
      }
    }
    int topics = std::max(2, n_ / 40);
    std::vector<int> topic_ids;
    for (int i = 0; i < topics; ++i) {
      int parent = 0;
      string name;
      if (i < static_cast<int>(kTopFolders.size())) {
        name = string(kTopFolders[static_cast<std::size_t>(i)]);
      } else {
        // Mostly below an existing topic folder, which grows trees up to four
        // levels deep.
        if (!r_.chance(0.1)) {
          // Only a parent at depth 3 or less is accepted, so the child is at depth 4 at most;
          // after eight misses the folder goes directly under notes/. topic_ids is not empty here,
          // as the fixed top folders came first.
          for (int tries = 0; tries < 8; ++tries) {
            int cand = topic_ids[r_.below(topic_ids.size())];
            if (plan_.folders[static_cast<std::size_t>(cand)].depth < 4) {
              parent = cand;
              break;
            }
          }
        }
        name = r_.chance(0.03) ? string(r_.pick(kUnicodeWords)) : title_words(r_, 1, 2);
      }
      topic_ids.push_back(add_folder(0 + parent, unique_child(parent, name), false, true));
    }
    topic_ids_ = topic_ids;
  }

  std::size_t note_size() {
    // 1 % long notes of 50-100 KB; the rest 1.2-26 KB skewed small: the
    // average comes to about 10 KB.
    if (r_.chance(0.01)) return static_cast<std::size_t>(r_.range(50'000, 100'000));
    // Squaring favours small notes: u = 0.5 adds 6250 bytes, not 12500. The mean of u * u is 1/3,
    // so these notes average about 9.5 KB and the rare long ones lift that to 10.
    double u = r_.unit();
    return 1200 + static_cast<std::size_t>(25'000.0 * u * u);
  }

  void headings_for(Note& n) {
    // One heading for each 1400 bytes: a note of 10000 gets 7, one of 800 still gets 1, and one of
    // 100000 stops at 40.
    int count = std::clamp(static_cast<int>(n.target / 1400), 1, 40);
    std::set<string> seen;
    int level = 2;
    for (int i = 0; i < count; ++i) {
      string h = r_.chance(0.4) ? string(r_.pick(kCommonHeadings)) : title_words(r_, 1, 4);
      // Headings within a note differ even when ASCII case is ignored, so a link to one of them is
      // unambiguous.
      for (int k = 2; !seen.insert(lower_ascii(h)).second; ++k) h += " " + std::to_string(k);
      // The first heading has level 2. Later ones move by at most one step between 2 and 4, and
      // each seventh may reach 5.
      if (i > 0) level = std::clamp(level + r_.range(-1, 1), 2, i % 7 == 6 ? 6 : 4);
      n.headings.push_back(std::move(h));
      n.levels.push_back(level);
    }
  }

  // A [[title]] link names no folder, so titles passed through here are made unique across the
  // whole vault, ignoring ASCII case.
  string unique_title(string t) {
    string base = t;
    for (int i = 2; !titles_.insert(lower_ascii(t)).second; ++i) t = base + " " + std::to_string(i);
    return t;
  }

  // A target of 0 leaves the size to add_note().
  static Note spec(string title, int folder, Kind kind, std::size_t target = 0, bool unique = true) {
    Note n;
    n.title = std::move(title);
    n.folder = folder;
    n.kind = kind;
    n.target = target;
    n.unique_title = unique;
    return n;
  }

  void add_note(Note n) {
    const Folder& f = plan_.folders[static_cast<std::size_t>(n.folder)];
    n.rel = (f.rel.empty() ? "" : f.rel + "/") + n.title + ".md";
    // The size has to be settled first, as headings_for() derives the number of headings from it.
    if (n.target == 0) n.target = note_size();
    headings_for(n);
    plan_.notes.push_back(std::move(n));
  }

  void make_notes() {
    // Each group below stops at n_ and the last one fills up to it, so the plan has exactly n_
    // notes: project lists, issues, daily notes, then plain notes.
    for (int f : project_folders_) {
      if (static_cast<int>(plan_.notes.size()) >= n_) break;
      add_note(spec("Tasks", f, Kind::tasks, 0, false));
      if (static_cast<int>(plan_.notes.size()) < n_ && r_.chance(0.5))
        add_note(spec("Backlog", f, Kind::backlog, 0, false));
    }
    for (auto [project, issues] : issue_folders_) {
      (void)project;
      for (int i = r_.range(3, 8); i > 0 && static_cast<int>(plan_.notes.size()) < n_; --i)
        add_note(spec(unique_title(cat({capitalize(r_.pick(kIssueVerbs)), " ", lower_ascii(title_words(r_, 2, 3))})),
                      issues, Kind::issue));
    }
    if (journal_ >= 0) {
      int dailies = n_ * 6 / 100;
      std::int64_t day = kDay2024;
      for (int i = 0; i < dailies && static_cast<int>(plan_.notes.size()) < n_; ++i) {
        // Moves forward by at least one day, so no date repeats and the title needs no number; it
        // is still recorded in titles_ against later notes.
        day += r_.range(1, 3);
        string t = date_text(day);
        titles_.insert(t);
        add_note(spec(t, journal_, Kind::daily, static_cast<std::size_t>(r_.range(800, 6000))));
      }
    }
    // Folder sizes vary a lot: a few big folders, many small ones.
    std::vector<std::uint64_t> cum;
    // Runs parallel to cum: homes[i] is the folder whose share ends at cum[i].
    std::vector<int> homes;
    std::uint64_t total = 0;
    auto home = [&](int folder, std::uint64_t w) {
      total += w;
      cum.push_back(total);
      homes.push_back(folder);
    };
    home(0, 2000);
    for (int f : project_folders_) home(f, 800);
    for (int f : topic_ids_) {
      // The product of two draws is mostly small, so weights run from 50 to 4042 with few near the
      // top, against a fixed 800 for a project and 2000 for notes/ itself.
      std::uint64_t a = r_.below(1000);
      home(f, 50 + a * r_.below(1000) / 250);
    }
    while (static_cast<int>(plan_.notes.size()) < n_) {
      // Picks a folder in proportion to its weight. notes/ comes first with 2000, so x = 1999
      // falls there and x = 2000 in the next folder.
      std::uint64_t x = r_.below(total);
      int folder = homes[static_cast<std::size_t>(std::upper_bound(cum.begin(), cum.end(), x) - cum.begin())];
      string t = title_words(r_, r_.chance(0.1) ? 1 : 2, 4);
      if (r_.chance(0.03)) t += " " + string(r_.pick(kUnicodeWords));
      add_note(spec(unique_title(t), folder, Kind::plain));
    }
  }

  void make_ranks() {
    // Any note may become a hub; the project issue files are linked by path.
    for (std::size_t i = 0; i < plan_.notes.size(); ++i)
      if (plan_.notes[i].unique_title) plan_.by_rank.push_back(i);
    // Shuffled by hand, since std::shuffle may use the generator differently in another library.
    // The order it leaves is the popularity: by_rank[0] is the note most likely to be linked.
    for (std::size_t i = plan_.by_rank.size(); i > 1; --i) std::swap(plan_.by_rank[i - 1], plan_.by_rank[r_.below(i)]);
    // Writer builds a Zipf over by_rank, which needs at least one entry.
    if (plan_.by_rank.empty()) plan_.by_rank.push_back(0);
  }

  int n_;
  Rng r_;
  Plan plan_;
  // Stays -1 when there is no journal folder, as in a vault under 20 notes.
  int journal_ = -1;
  std::vector<int> project_folders_;
  std::vector<std::pair<int, int>> issue_folders_;
  std::vector<int> topic_ids_;
  std::unordered_set<string> child_names_;
  std::unordered_set<string> titles_;
};

class Writer {
 public:
  // Keeps a reference to plan, which must outlive the writer. Nothing is drawn from the first r_,
  // as note() replaces it before use.
  Writer(const Plan& plan, std::uint64_t seed)
      : plan_(plan), seed_(seed), link_zipf_(plan.by_rank.size()), tag_zipf_(plan.tags.size()), r_(0) {}

  // A running total over the notes written so far, so read it after the last one. It includes
  // links to unwritten notes, but not link-like text in code blocks.
  std::uint64_t links() const { return links_; }

  string note(std::size_t index) {
    // A fresh stream for each note makes its text independent of the notes before it. self_ and
    // folder_ must be set before any block is written, because links depend on both.
    r_ = Rng(mix(seed_, 1000 + index));
    self_ = index;
    const Note& n = plan_.notes[index];
    folder_ = plan_.folders[static_cast<std::size_t>(n.folder)].rel;
    string out;
    // Leaves room beyond the target, because the last block may run past it.
    out.reserve(n.target + 2048);
    switch (n.kind) {
      case Kind::plain: plain(out, n); break;
      case Kind::daily: daily(out, n); break;
      case Kind::tasks:
      case Kind::backlog: issue_file(out, n); break;
      case Kind::issue: issue_note(out, n); break;
    }
    return out;
  }

 private:
  // ---- inline elements ----

  const Note& link_target() {
    // Three tries to avoid a link from the note to itself. After that the top-ranked note is taken
    // even if it is this one, so a vault with a single note works too.
    for (int tries = 0; tries < 3; ++tries) {
      // Three in ten picks follow popularity, which creates hubs; the others are spread evenly
      // over the linkable notes.
      std::size_t rank = r_.chance(0.3) ? link_zipf_.sample(r_) : r_.below(plan_.by_rank.size());
      std::size_t i = plan_.by_rank[rank];
      if (i != self_) return plan_.notes[i];
    }
    return plan_.notes[plan_.by_rank[0]];
  }

  string link() {
    ++links_;
    // Points to a note that does not exist: no generated title contains parentheses.
    if (r_.chance(0.02)) return "[[" + title_words(r_, 2, 3) + " (unwritten)]]";
    const Note& t = link_target();
    string stem = t.rel.substr(0, t.rel.size() - 3);
    // Picks the form by cumulative limits: 0.60 lies between 0.52 and 0.64 and gives an alias. The
    // shares are 52 % title, 12 % alias, 10 % heading, 3 % heading with alias, 3 % path, 2 % embed
    // and 18 % Markdown links.
    double u = r_.unit();
    string hd = t.headings.empty() ? string() : t.headings[r_.below(t.headings.size())];
    if (u < 0.52) return "[[" + t.title + "]]";
    if (u < 0.64) return "[[" + t.title + "|" + lower_ascii(title_words(r_, 1, 3)) + "]]";
    if (u < 0.74 && !hd.empty()) return "[[" + t.title + "#" + hd + "]]";
    if (u < 0.77 && !hd.empty()) return "[[" + t.title + "#" + hd + "|" + lower_ascii(hd) + "]]";
    if (u < 0.80) return "[[" + stem + "]]";
    if (u < 0.82) return "![[" + t.title + "]]";
    string text = r_.chance(0.5) ? t.title : lower_ascii(title_words(r_, 1, 3));
    // This form is relative to the folder of the note that contains it, so the path depends on
    // folder_, unlike in the [[...]] forms.
    return "[" + text + "](" + url_path(relative_link(folder_, t.rel)) + ")";
  }

  string tag() { return "#" + plan_.tags[tag_zipf_.sample(r_)]; }

  // link_p is the chance of a link in the whole sentence, not for each word; 0.0 rules it out.
  string sentence(double link_p = 0.12) {
    int n = r_.range(6, 18);
    string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += ' ';
      string_view w = kWords[r_.below(kWords.size())];
      double u = r_.unit();
      if (i == 0) {
        s += capitalize(w);
      } else if (u < 0.015) {
        s += "**" + string(w) + " " + string(content_word(r_)) + "**";
      } else if (u < 0.03) {
        s += "*" + string(w) + "*";
      } else if (u < 0.037) {
        s += cat({"`", content_word(r_), "_", content_word(r_), "()`"});
      } else {
        s += w;
      }
      // With at least 6 words, the two positions tested here exist and differ: for n = 6 they are
      // 3 and 4. A link and a tag therefore never follow the same word.
      if (i == n / 2 && r_.chance(link_p)) s += " " + link();
      if (i == n - 2 && r_.chance(0.04)) s += " " + tag();
    }
    if (r_.chance(0.01))
      s += cat({" (see https://example.org/", content_word(r_), "/", std::to_string(r_.range(1, 999)), ")"});
    if (r_.chance(0.006)) s += " cc @" + string(r_.pick(kAgents));
    s += r_.chance(0.08) ? "?" : ".";
    return s;
  }

  string task_text(bool issue) {
    string t = cat({capitalize(content_word(r_)), " ", kWords[r_.below(kWords.size())], " ", content_word(r_)});
    if (r_.chance(0.4)) t += " " + string(content_word(r_));
    if (r_.chance(0.12)) t += " " + link();
    // Scales the chance of the tokens below: a priority appears in 40 % of issue tasks but in 14 %
    // of ordinary ones.
    double tok = issue ? 1.0 : 0.35;
    if (r_.chance(0.4 * tok)) t += " " + string(r_.pick(kPriorities));
    if (r_.chance(0.3 * tok)) t += " #" + plan_.tags[tag_zipf_.sample(r_)];
    if (r_.chance(0.3 * tok)) t += " @" + random_date(r_);
    if (r_.chance(0.25 * tok)) t += " +" + string(r_.pick(kAgents));
    if (issue && r_.chance(0.5)) {
      t += " ◷" + random_date(r_);
      // The fixed 0 before the hour and minutes from 10 upwards keep both parts at two digits, as
      // in T07:45.
      if (r_.chance(0.3)) t += cat({"T0", std::to_string(r_.range(0, 9)), ":", std::to_string(r_.range(10, 59))});
    }
    return t;
  }

  // ---- blocks ----

  void paragraph(string& out) {
    int n = r_.range(2, 7);
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      out += sentence();
    }
    // Like the other blocks, ends with a blank line, so that what follows starts afresh. A ---
    // straight below text would turn that text into a heading.
    out += "\n\n";
  }

  void bullets(string& out, bool numbered) {
    int n = r_.range(3, 7);
    for (int i = 0; i < n; ++i) {
      // The first item is never nested, as there is no item above it to belong to.
      bool nested = i > 0 && r_.chance(0.2);
      out += nested ? "    " : "";
      out += numbered && !nested ? std::to_string(i + 1) + ". " : "- ";
      out += sentence(0.2);
      out += '\n';
    }
    out += '\n';
  }

  void tasks(string& out, int lo, int hi, bool issue) {
    int n = r_.range(lo, hi);
    for (int i = 0; i < n; ++i) {
      bool nested = i > 0 && r_.chance(0.15);
      if (nested) out += "  ";
      double u = r_.unit();
      // Cumulative limits again: 60 % [ ], 28 % [x], then 6, 4 and 2 % for the remaining boxes.
      string_view box = u < 0.6 ? "[ ]" : u < 0.88 ? "[x]" : u < 0.94 ? "[/]" : u < 0.98 ? "[-]" : "[X]";
      out += "- ";
      out += box;
      out += ' ';
      out += task_text(issue);
      // Of the five boxes only [x] can get a completion mark, and only in issue tasks; [X] stays
      // without.
      if (box[1] == 'x' && issue && r_.chance(0.5)) {
        out += " ✓" + random_date(r_);
        if (r_.chance(0.5)) out += " ✓by:" + string(r_.pick(kAgents));
      }
      out += '\n';
      // Indented two spaces deeper than its task, so that it belongs to that item.
      if (issue && r_.chance(0.1)) out += (nested ? "    " : "  ") + sentence(0.0) + "\n";
    }
    out += '\n';
  }

  void code(string& out) {
    string_view lang = r_.pick(kLanguages);
    out += "```";
    out += lang;
    out += '\n';
    int n = r_.range(3, 18);
    for (int i = 0; i < n; ++i) {
      // Both words are drawn for every line, whatever the language. Some languages put [[...]] or
      // #word inside the fence, which links_ does not count.
      string a(content_word(r_)), b(content_word(r_));
      if (lang == "python") {
        out += i == 0 ? "def " + a + "_" + b + "(items):\n"
                      : "    " + a + " = [x for x in items if x." + b + "]  # " + string(content_word(r_)) + "\n";
      } else if (lang == "cpp") {
        out += i == 0 ? "#include <vector>\n" : "auto " + a + " = " + b + ".find(\"[[" + capitalize(a) + "]]\");\n";
      } else if (lang == "bash") {
        out += i % 3 == 0 ? "# " + a + " the " + b + "\n" : a + " --" + b + " ./" + a + "/" + b + ".md | sort\n";
      } else if (lang == "js") {
        out += "const " + a + " = await " + b + "(`#" + a + "`, { limit: " + std::to_string(r_.range(1, 99)) + " });\n";
      } else if (lang == "json") {
        out += (i == 0 ? "{ " : "  ") + ("\"" + a + "\": \"" + b + "\"") + (i + 1 == n ? " }\n" : ",\n");
      } else if (lang == "sql") {
        out += "SELECT " + a + ", " + b + " FROM notes WHERE tag = '#" + a + "';\n";
      } else {
        out += a + " " + b + " [" + a + "](" + b + ".md)\n";
      }
    }
    out += "```\n\n";
  }

  void quote(string& out) {
    if (r_.chance(0.3))
      out += "> [!" + string(r_.pick(std::array<string_view, 4>{"note", "tip", "warning", "info"})) + "]\n";
    int n = r_.range(1, 3);
    for (int i = 0; i < n; ++i) out += "> " + sentence() + "\n";
    out += '\n';
  }

  void table(string& out) {
    out += cat({"| ", capitalize(content_word(r_)), " | ", capitalize(content_word(r_)), " | Notes |\n"});
    out += "|---|---|---|\n";
    // Counting down lets the number of rows be drawn once, in the initialiser.
    for (int i = r_.range(2, 6); i > 0; --i)
      out += cat({"| ", content_word(r_), " | ", std::to_string(r_.range(1, 5000)), " | ",
                  r_.chance(0.3) ? link() : string(content_word(r_)), " |\n"});
    out += '\n';
  }

  void block(string& out) {
    // One draw against cumulative limits: the last three values also give a paragraph, which makes
    // 49 % in all. Each choice adds text, and the size loops in the callers rely on that to end.
    int w = r_.range(0, 99);
    if (w < 46) paragraph(out);
    else if (w < 60) bullets(out, false);
    else if (w < 66) bullets(out, true);
    else if (w < 76) tasks(out, 2, 8, false);
    else if (w < 85) code(out);
    else if (w < 92) quote(out);
    else if (w < 96) table(out);
    else if (w < 97) out += "---\n\n";
    else paragraph(out);
  }

  void heading(string& out, const Note& n, std::size_t i) {
    out += string(static_cast<std::size_t>(n.levels[i]), '#') + " " + n.headings[i] + "\n\n";
  }

  // ---- notes ----

  void front_matter(string& out) {
    // Front matter counts only at the very start of a file, so this must run before anything else
    // is written. Tags stand here without the #.
    out += "---\ncreated: " + random_date(r_) + "\ntags: [";
    for (int i = r_.range(1, 3); i > 0; --i) out += plan_.tags[tag_zipf_.sample(r_)] + (i > 1 ? ", " : "");
    out += "]\n";
    if (r_.chance(0.3)) out += "aliases: [" + title_words(r_, 1, 2) + "]\n";
    out += "---\n\n";
  }

  void plain(string& out, const Note& n) {
    if (r_.chance(0.3)) front_matter(out);
    if (r_.chance(0.7)) out += "# " + n.title + "\n\n";
    if (r_.chance(0.4)) {
      out += "Tags:";
      for (int i = r_.range(1, 4); i > 0; --i) out += " " + tag();
      out += "\n\n";
    }
    paragraph(out);
    // Shares the target between the opening and the sections: 9800 bytes with 7 headings gives
    // 1225 each.
    std::size_t per = n.target / (n.headings.size() + 1);
    for (std::size_t i = 0; i < n.headings.size(); ++i) {
      heading(out, n, i);
      std::size_t end = std::min(n.target, out.size() + per);
      // Writes at least one block even when the target is already passed, so each planned heading
      // appears with text below it and links to it have a place to go.
      do block(out);
      while (out.size() < end);
    }
    if (r_.chance(0.4)) {
      out += "Related: ";
      for (int i = r_.range(2, 6); i > 0; --i) out += link() + (i > 1 ? ", " : "\n");
    }
  }

  void daily(string& out, const Note& n) {
    out += "# " + n.title + "\n\n## Log\n\n";
    bullets(out, false);
    out += "## Tasks\n\n";
    tasks(out, 2, 6, false);
    // The fixed sections may already exceed the target, and then nothing is added. Once the
    // planned headings are used up, blocks alone fill the rest.
    for (std::size_t i = 0; out.size() < n.target; ++i) {
      if (i < n.headings.size()) heading(out, n, i);
      block(out);
    }
  }

  void issue_file(string& out, const Note& n) {
    out += "# " + n.title + "\n\n";
    // A backlog has no sections and is a plain run of tasks up to its size. Neither kind writes
    // its planned headings, and by_rank leaves both out as link targets.
    if (n.kind == Kind::tasks) {
      static constexpr std::array<string_view, 3> sections = {"Doing", "Todo", "Done"};
      for (string_view s : sections) {
        out += "## " + string(s) + "\n\n";
        tasks(out, 8, 30, true);
      }
    }
    while (out.size() < n.target) tasks(out, 5, 20, true);
  }

  void issue_note(string& out, const Note& n) {
    out += "# " + n.title + "\n\n";
    paragraph(out);
    out += "## Acceptance\n\n";
    tasks(out, 2, 6, true);
    for (std::size_t i = 0; out.size() < n.target; ++i) {
      if (i < n.headings.size()) heading(out, n, i);
      block(out);
    }
  }

  const Plan& plan_;
  std::uint64_t seed_;
  Zipf link_zipf_;
  Zipf tag_zipf_;
  // Replaced for each note, as are self_ and folder_; links_ alone adds up across notes.
  Rng r_;
  std::size_t self_ = 0;
  string folder_;
  std::uint64_t links_ = 0;
};

std::string errtext(const std::string& what, const fs::path& p, int err) {
  return what + " " + p.string() + ": " + std::strerror(err);
}

// Creates new files only: O_EXCL makes an existing path an error, so two notes planned at the same
// path could not silently overwrite each other. The folder must exist, and err is set only on
// failure.
bool write_file(const fs::path& p, std::string_view data, std::int64_t mtime_s, std::string& err) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    err = errtext("cannot create", p, errno);
    return false;
  }
  const char* q = data.data();
  std::size_t left = data.size();
  // write() may accept just part of the data, so the loop goes on with the rest; a call
  // interrupted by a signal is repeated.
  while (left > 0) {
    ssize_t w = ::write(fd, q, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Built before close(), which could change errno.
      err = errtext("cannot write", p, errno);
      ::close(fd);
      return false;
    }
    q += w;
    left -= static_cast<std::size_t>(w);
  }
  // Fixed times keep modifiedMs, and any order by time, reproducible.
  struct timespec ts[2] = {{mtime_s, 0}, {mtime_s, 0}};
  ::futimens(fd, ts);
  // Some file systems report a failed write only on closing, so this result counts too. The times
  // are set after the last write, which would otherwise replace them.
  if (::close(fd) != 0) {
    err = errtext("cannot write", p, errno);
    return false;
  }
  return true;
}

}  // namespace

// Stops at the first error and returns it as text, leaving what is already written in place. An
// existing notes folder must be empty, while out itself may hold other things.
std::expected<Summary, std::string> generate(const std::filesystem::path& out, int notes, std::uint64_t seed) {
  if (notes < 1) return std::unexpected("the note count must be at least 1");
  std::error_code ec;
  fs::path root = out / "notes";
  if (fs::exists(root, ec) && !fs::is_empty(root, ec))
    return std::unexpected(root.string() + " already exists and is not empty");
  fs::create_directories(root, ec);
  if (ec) return std::unexpected("cannot create " + root.string() + ": " + ec.message());
  fs::create_directories(out / ".vaskel", ec);
  if (ec) return std::unexpected("cannot create " + (out / ".vaskel").string() + ": " + ec.message());

  Plan plan = Planner(notes, seed).make();
  Summary sum;
  std::string err;
  for (const Folder& f : plan.folders) {
    // This is notes/ itself, created above and left out of the folder count.
    if (f.rel.empty()) continue;
    fs::create_directories(root / f.rel, ec);
    if (ec) return std::unexpected("cannot create " + (root / f.rel).string() + ": " + ec.message());
    ++sum.folders;
    if (f.project) {
      if (!write_file(root / f.rel / ".vaskel-project", "", 1735689600, err)) return std::unexpected(err);
      ++sum.projects;
      ++sum.other_files;
    }
  }

  Writer w(plan, seed);
  // Each note takes two draws from this stream, one for its time and one for the attachment, so
  // both stay the same when the text changes.
  Rng times(mix(seed, 2));
  for (std::size_t i = 0; i < plan.notes.size(); ++i) {
    std::string text = w.note(i);
    // Spreads the times over 400 days from a fixed start.
    std::int64_t mtime = 1735689600 + static_cast<std::int64_t>(times.below(400 * 86400));
    if (!write_file(root / plan.notes[i].rel, text, mtime, err)) return std::unexpected(err);
    ++sum.notes;
    // Counts note text only; attachments and project markers go into other_files without their
    // size.
    sum.bytes += text.size();
    // A few attachments beside the notes, which the tree must leave out.
    if (times.chance(0.004)) {
      static constexpr unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0};
      fs::path img = root / plan.notes[i].rel;
      img.replace_extension(".png");
      // The length is passed along because the data contains zero bytes, where a plain C string
      // would end.
      if (!write_file(img, std::string_view(reinterpret_cast<const char*>(png), sizeof png), mtime, err))
        return std::unexpected(err);
      ++sum.other_files;
    }
  }
  // Complete only now, as the writer counts links while it produces the text.
  sum.links = w.links();
  return sum;
}

}  // namespace genvault
