// A backup of the whole vault (notes and data folder, one ZIP archive)
// against `zip -r -6` of the same folders, and the sizes of both archives.
//
//   bench_backup [--notes N] [--reps N]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "settings/backup.hpp"

int main(int argc, char** argv) {
  bench::Options opt = bench::parse_options(argc, argv, bench::Options{10000, 1, 5});
  bench::Vault v = bench::cached_vault(opt.notes, opt.seed);
  namespace fs = std::filesystem;

  const fs::path out = fs::temp_directory_path() / ("vaskel-bench-backup-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out);
  const fs::path reference = out / "reference.zip";
  const std::vector<std::string> zip = {"zip", "-r", "-6", "-q", reference.string(), "notes", ".vaskel"};
  if (bench::run_quiet({"zip", "-v"}, v.root) != 0) {
    std::fprintf(stderr, "bench_backup: zip is not installed\n");
    return 1;
  }

  bool ok = true;
  std::uintmax_t ours_size = 0, zip_size = 0;
  std::vector<double> ours, ref;
  // Each run gets a minute of its own, so no archive replaces another and
  // the retention keeps them all (they are removed as they are measured).
  auto when = std::chrono::system_clock::now();
  for (int i = 0; i < opt.reps; ++i) {
    // Interleaved, so a change of machine load hits both sides alike.
    const fs::path folder = out / ("run-" + std::to_string(i));
    ours.push_back(bench::seconds([&] {
      auto r = vaskel::backup::run_at(v.root, "Bench", folder, when + std::chrono::minutes(i));
      if (!r) std::fprintf(stderr, "bench_backup: %s\n", r.error().message().c_str());
      ok = ok && r.has_value();
    }));
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().extension() == ".zip") ours_size = e.file_size(ec);
    fs::remove_all(folder, ec);
    fs::remove(reference, ec);
    ref.push_back(bench::seconds([&] { ok = ok && bench::run_quiet(zip, v.root) == 0; }));
    zip_size = fs::file_size(reference, ec);
  }
  fs::remove_all(out, ec);
  if (!ok) {
    std::fprintf(stderr, "bench_backup: a run failed\n");
    return 1;
  }
  const auto o = bench::stats(ours), z = bench::stats(ref);
  std::printf("bench_backup: %d notes, %.1f MB (%s)\n", v.summary.notes, static_cast<double>(v.summary.bytes) / 1e6,
              v.root.c_str());
  bench::print_stats("backup run", o);
  bench::print_stats("zip -r -6", z);
  std::printf("  backup/zip time ratio (median) %.2f; size %.1f MB against %.1f MB (%.2f)\n", o.median / z.median,
              ours_size / 1e6, zip_size / 1e6, static_cast<double>(ours_size) / static_cast<double>(zip_size));
  return 0;
}
