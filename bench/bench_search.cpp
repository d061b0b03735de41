// The whole-vault readers without an index, against ripgrep over the same
// notes folder: full search for plain words (common, and absent), quick
// search for a three-letter prefix, the tag list and the open tasks. Every
// call reads every note, so the ratio to `rg -c` says how close to the
// machine's limit reading and matching run.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "search/full_search.hpp"
#include "search/quick_search.hpp"
#include "search/tags.hpp"
#include "search/tasks.hpp"

namespace {

struct Row {
  std::string name;
  bench::Stats ours;
  bench::Stats rg;  // runs == 0: no rg counterpart
};

}  // namespace

int main(int argc, char** argv) {
  bench::Options opt = bench::parse_options(argc, argv);
  bench::Vault v = bench::cached_vault(opt.notes, opt.seed);
  namespace vs = vaskel::full_search;

  bool ok = true;
  auto full = [&](const std::string& q) {
    auto r = vs::search(v.root, q, vs::Filters{});
    ok = ok && r.has_value();
    return r ? r->total_notes : 0;
  };

  // Warm the page cache, and show what each query finds.
  for (const char* w : {"garden", "zebra"}) {
    std::uint64_t notes = full(w);
    std::fprintf(stderr, "bench_search: \"%s\" is in %llu notes\n", w, static_cast<unsigned long long>(notes));
  }
  if (bench::run_quiet({"rg", "-c", "garden", "notes"}, v.root) < 0) {
    std::fprintf(stderr, "bench_search: rg is not installed\n");
    return 1;
  }

  std::vector<Row> rows;
  auto measure = [&](const std::string& name, auto&& ours, const std::vector<std::string>& rg) {
    std::vector<double> a, b;
    for (int i = 0; i < opt.reps; ++i) {
      // Interleaved, so a change of machine load hits both sides alike.
      a.push_back(bench::seconds(ours));
      if (!rg.empty()) b.push_back(bench::seconds([&] { bench::run_quiet(rg, v.root); }));
    }
    rows.push_back({name, bench::stats(a), b.empty() ? bench::Stats{} : bench::stats(b)});
  };

  for (const char* w : {"garden", "zebra"}) {
    const std::string word = w;
    measure("search_vault " + word, [&] { full(word); }, {"rg", "-c", word, "notes"});
    measure("search_vault " + word + " (rg -i)", [&] { full(word); }, {"rg", "-c", "-i", word, "notes"});
  }
  measure("search_notes gar", [&] { ok = ok && vaskel::quick_search::search_notes(v.root, "gar", 12).has_value(); },
          {"rg", "-c", "-i", "gar", "notes"});
  measure("list_tags", [&] { ok = ok && vaskel::tags::list_tags(v.root).has_value(); }, {"rg", "-c", "#", "notes"});
  measure("open_tasks", [&] { ok = ok && vaskel::tasks::open_tasks(v.root).has_value(); }, {});

  if (!ok) {
    std::fprintf(stderr, "bench_search: a run failed\n");
    return 1;
  }
  std::printf("bench_search: %d notes, %.1f MB (%s)\n", v.summary.notes, static_cast<double>(v.summary.bytes) / 1e6,
              v.root.c_str());
  for (const auto& r : rows) {
    bench::print_stats(r.name.c_str(), r.ours);
    if (r.rg.runs > 0)
      std::printf("    ratio to rg: %.2f (rg median %.2f ms)\n", r.ours.median / r.rg.median, r.rg.median * 1e3);
  }
  return 0;
}
