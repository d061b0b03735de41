// The note tree's reply (load_tree) against `find` printing the same
// information (modification time and path of every note): as it was built
// before, a document of nodes dumped to text, and as it is written now,
// straight from the walk. Both replies are checked byte for byte.
//
//   bench_tree [--notes N] [--reps N] [--dump FILE]     e.g. --notes 100000
//
// --dump writes the streamed reply to FILE, to compare builds with cmp.
#include <cstdio>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "bench_support.hpp"
#include "vault/vault.hpp"

namespace {

std::string document_reply(const std::filesystem::path& root) {
  auto tree = vaskel::vault::scan_tree(root);
  if (!tree) return {};
  return vaskel::vault::to_json(*tree).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int main(int argc, char** argv) {
  // --dump is this benchmark's own; the rest go to the common parser.
  const char* dump = nullptr;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) dump = argv[++i];
    else args.push_back(argv[i]);
  }
  bench::Options opt = bench::parse_options(static_cast<int>(args.size()), args.data());
  bench::Vault v = bench::cached_vault(opt.notes, opt.seed);
  const std::vector<std::string> find = {"find", "notes", "-name", "*.md", "-printf", "%T@ %p\n"};

  // Warm the page cache and check both replies are the same bytes.
  const std::string before = document_reply(v.root);
  const auto now = vaskel::vault::tree_json(v.root);
  if (before.empty() || !now) {
    std::fprintf(stderr, "bench_tree: the tree could not be read\n");
    return 1;
  }
  const bool identical = before == *now;
  if (dump) {
    std::ofstream out(dump, std::ios::binary);
    out.write(now->data(), static_cast<std::streamsize>(now->size()));
    if (!out.flush()) {
      std::fprintf(stderr, "bench_tree: cannot write %s\n", dump);
      return 1;
    }
  }
  if (bench::run_quiet(find, v.root) != 0) {
    std::fprintf(stderr, "bench_tree: find failed\n");
    return 1;
  }

  std::vector<double> document, streamed, listing;
  bool ok = true;
  for (int i = 0; i < opt.reps; ++i) {
    // Interleaved, so a change of machine load hits every side alike.
    document.push_back(bench::seconds([&] { ok = ok && !document_reply(v.root).empty(); }));
    streamed.push_back(bench::seconds([&] { ok = ok && vaskel::vault::tree_json(v.root).has_value(); }));
    listing.push_back(bench::seconds([&] { ok = ok && bench::run_quiet(find, v.root) == 0; }));
  }
  if (!ok) {
    std::fprintf(stderr, "bench_tree: a run failed\n");
    return 1;
  }
  const auto d = bench::stats(document), s = bench::stats(streamed), f = bench::stats(listing);
  std::printf("bench_tree: %d notes, %.1f MB, %d folders; reply %.1f MB, identical: %s\n", v.summary.notes,
              static_cast<double>(v.summary.bytes) / 1e6, v.summary.folders, static_cast<double>(now->size()) / 1e6,
              identical ? "yes" : "NO");
  bench::print_stats("load_tree as a document", d);
  bench::print_stats("load_tree streamed", s);
  bench::print_stats("find -printf", f);
  std::printf("load_tree/find ratio: document %.2f, streamed %.2f\n", d.median / f.median, s.median / f.median);
  return identical ? 0 : 1;
}
