// Links without an index, against ripgrep over the same notes folder:
// backlinks of the most linked note (every note read, every link line
// tested) against `rg -l '\[\[Name'`, the whole link graph, and renaming a
// note with about 200 linking notes (every note read, the linking ones
// rewritten) on a private copy of the vault.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.hpp"
#include "links/backlinks.hpp"
#include "links/graph.hpp"
#include "links/notes_move.hpp"

namespace {

struct Row {
  std::string name;
  bench::Stats ours;
  bench::Stats rg;
};

// The regular expression rg needs for a literal "[[Name".
std::string rg_wiki_pattern(const std::string& title) {
  std::string out = "\\[\\[";
  for (char c : title) {
    if (std::string_view("\\.+*?()|[]{}^$#&-~").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string stem_of(const std::string& rel) {
  const auto slash = rel.rfind('/');
  std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  return name.size() > 3 ? name.substr(0, name.size() - 3) : name;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Options opt = bench::parse_options(argc, argv);
  bench::Vault v = bench::cached_vault(opt.notes, opt.seed);
  namespace fs = std::filesystem;
  using namespace vaskel;

  // Incoming linking notes per note, from the graph: the most linked note,
  // and the note whose count is nearest to 200.
  auto g = graph::link_graph(v.root);
  if (!g) {
    std::fprintf(stderr, "bench_links: link_graph failed: %s\n", g.error().message().c_str());
    return 1;
  }
  std::map<std::string, int> incoming;
  for (const auto& e : g->edges) ++incoming[e.to];
  std::string hub, near200;
  int hub_n = 0, near_n = 0;
  for (const auto& [rel, n] : incoming) {
    if (n > hub_n) hub = rel, hub_n = n;
    if (near200.empty() || std::abs(n - 200) < std::abs(near_n - 200)) near200 = rel, near_n = n;
  }
  const std::string hub_title = stem_of(hub);
  const std::vector<std::string> rg_hub = {"rg", "-l", rg_wiki_pattern(hub_title), "notes"};
  if (bench::run_quiet(rg_hub, v.root) < 0) {
    std::fprintf(stderr, "bench_links: rg is not installed\n");
    return 1;
  }
  auto first = backlinks::backlinks(v.root, hub);
  std::fprintf(stderr, "bench_links: \"%s\" is linked from %d notes (%zu backlinks); \"%s\" from %d\n", hub.c_str(),
               hub_n, first ? first->size() : 0, near200.c_str(), near_n);

  bool ok = true;
  std::vector<Row> rows;
  auto measure = [&](const std::string& name, auto&& ours, const std::vector<std::string>& rg) {
    std::vector<double> a, b;
    for (int i = 0; i < opt.reps; ++i) {
      // Interleaved, so a change of machine load hits both sides alike.
      a.push_back(bench::seconds(ours));
      b.push_back(bench::seconds([&] { bench::run_quiet(rg, v.root); }));
    }
    rows.push_back({name, bench::stats(a), bench::stats(b)});
  };

  measure(
      "note_backlinks " + hub_title, [&] { ok = backlinks::backlinks(v.root, hub).has_value() && ok; }, rg_hub);
  measure("link_graph", [&] { ok = graph::link_graph(v.root).has_value() && ok; },
          {"rg", "-c", "\\[\\[|\\]\\(", "notes"});

  // Renames go back and forth on a private copy, so each run rewrites the
  // same number of notes.
  const fs::path copy = v.root.parent_path() / (v.root.filename().string() + "-bench-links");
  bench::copy_vault(v.root, copy);
  // The copy's 100 MB are written out now, as a user's notes long have
  // been, not charged to whichever rename flushes first.
  ::sync();
  const std::string dir = near200.find('/') == std::string::npos ? "" : near200.substr(0, near200.rfind('/') + 1);
  std::string current = near200;
  std::size_t rewritten = 0;
  std::vector<double> rename_s, rename_rg;
  for (int i = 0; i < opt.reps; ++i) {
    const std::string name = i % 2 == 0 ? "Renamed by bench" : stem_of(near200);
    rename_s.push_back(bench::seconds([&] {
      auto r = notes::rename_entry(copy, current, name);
      ok = r.has_value() && ok;
      if (!r) std::fprintf(stderr, "bench_links: rename_entry %s: %s\n", current.c_str(), r.error().message().c_str());
      if (r) {
        current = r->next;
        rewritten = r->files.size();
      }
    }));
    rename_rg.push_back(bench::seconds([&] { bench::run_quiet({"rg", "-l", rg_wiki_pattern(name), "notes"}, copy); }));
  }
  rows.push_back({"rename_entry (" + std::to_string(rewritten) + " notes rewritten)", bench::stats(rename_s),
                  bench::stats(rename_rg)});
  std::error_code ec;
  fs::remove_all(copy, ec);

  if (!ok) {
    std::fprintf(stderr, "bench_links: a run failed\n");
    return 1;
  }
  std::printf("bench_links: %d notes, %.1f MB (%s)\n", v.summary.notes, static_cast<double>(v.summary.bytes) / 1e6,
              v.root.c_str());
  for (const auto& r : rows) {
    bench::print_stats(r.name.c_str(), r.ours);
    std::printf("    ratio to rg: %.2f (rg median %.2f ms)\n", r.ours.median / r.rg.median, r.rg.median * 1e3);
  }
  return 0;
}
