// The note tree of a 10,000-note vault against a plain `find` over the same
// folder: the ratio says how much the tree costs beyond listing the files.
#include <cstdio>
#include <functional>

#include "bench_support.hpp"
#include "vault/vault.hpp"

namespace {

std::size_t count_notes(const std::vector<vaskel::vault::TreeNode>& nodes) {
  std::size_t n = 0;
  for (const auto& node : nodes) {
    if (node.kind == vaskel::vault::NodeKind::note) ++n;
    else if (node.children) n += count_notes(*node.children);
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Options opt = bench::parse_options(argc, argv);
  bench::Vault v = bench::cached_vault(opt.notes, opt.seed);
  const std::vector<std::string> find = {"find", "notes", "-name", "*.md"};

  // Warm the page cache and check both sides see the same vault.
  auto tree = vaskel::vault::scan_tree(v.root);
  if (!tree) {
    std::fprintf(stderr, "bench_tree: scan_tree failed: %s\n", tree.error().message().c_str());
    return 1;
  }
  std::size_t seen = count_notes(*tree);
  if (seen != static_cast<std::size_t>(v.summary.notes))
    std::fprintf(stderr, "bench_tree: warning: the tree holds %zu notes, the vault %d\n", seen, v.summary.notes);
  if (bench::run_quiet(find, v.root) != 0) {
    std::fprintf(stderr, "bench_tree: find failed\n");
    return 1;
  }

  std::vector<double> scan, listing;
  bool ok = true;
  for (int i = 0; i < opt.reps; ++i) {
    // Interleaved, so a change of machine load hits both sides alike.
    scan.push_back(bench::seconds([&] { ok = ok && vaskel::vault::scan_tree(v.root).has_value(); }));
    listing.push_back(bench::seconds([&] { ok = ok && bench::run_quiet(find, v.root) == 0; }));
  }
  if (!ok) {
    std::fprintf(stderr, "bench_tree: a run failed\n");
    return 1;
  }
  auto s = bench::stats(scan);
  auto f = bench::stats(listing);
  std::printf("bench_tree: %d notes, %.1f MB, %d folders (%s)\n", v.summary.notes,
              static_cast<double>(v.summary.bytes) / 1e6, v.summary.folders, v.root.c_str());
  bench::print_stats("scan_tree", s);
  bench::print_stats("find", f);
  std::printf("load_tree/find ratio: %.2f\n", s.median / f.median);
  return 0;
}
