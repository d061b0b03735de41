// PDF export in the desktop's own machinery, under a display (xvfb-run -a):
// the hidden print window of the embedded front end renders the job, WebKit
// prints it, the outline is added. Timed from the export command (what
// start_print_export does once the save dialog has answered) to the file
// written and announced, for the longest getting-started note and for a
// note of 200 headings with code and formulas, against chromium printing
// the same HTML (the standalone document an HTML export of the note gives)
// with --headless --print-to-pdf in the same run. Then the outline step
// alone against a qpdf copy of the same file. Prints medians and ratios;
// asserts nothing.
//
//   xvfb-run -a build-bench/bench_export [--reps N]
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>

#include "app/context.hpp"
#include "app/startup.hpp"
#include "app/web_assets.hpp"
#include "bench_support.hpp"
#include "commands/dispatcher.hpp"
#include "commands/vault_commands.hpp"
#include "desktop/main_thread.hpp"
#include "desktop/shell.hpp"
#include "import/pdf_outline.hpp"
#include "session/app_state.hpp"
#include "session/deep_link.hpp"
#include "session/print_export.hpp"
#include "session/reveal.hpp"
#include "session/self_writes.hpp"

namespace fs = std::filesystem;
using namespace vaskel;

namespace {

struct Bench {
  AppState state;
  SelfWrites self_writes;
  PendingLinks links;
  ExportedFiles exported;
  print_export::PrintState print;
  std::optional<app::AppContext> context;
  std::unique_ptr<desktop::GtkShell> shell;
  commands::Context ctx;
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The headings as the print view lists them: a stack of open levels.
std::vector<OutlineEntry> headings_of(const std::string& markdown) {
  std::vector<OutlineEntry> out;
  std::vector<std::pair<int, std::int64_t>> open;
  bool fence = false;
  std::size_t start = 0;
  while (start < markdown.size()) {
    auto end = markdown.find('\n', start);
    if (end == std::string::npos) end = markdown.size();
    const std::string line = markdown.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("```")) fence = !fence;
    if (fence) continue;
    int level = 0;
    while (level < static_cast<int>(line.size()) && line[level] == '#') ++level;
    if (level == 0 || level > 6 || level >= static_cast<int>(line.size()) || line[level] != ' ') continue;
    while (!open.empty() && open.back().first >= level) open.pop_back();
    out.push_back({line.substr(level + 1), open.empty() ? -1 : open.back().second});
    open.emplace_back(level, static_cast<std::int64_t>(out.size() - 1));
  }
  return out;
}

std::string long_note() {
  std::string md = "# Two hundred sections\n\n";
  for (int i = 1; i <= 200; ++i)
    md += fmt::format(
        "## Section {0} of the long note\n\nA paragraph for section {0} with a formula $x_{{{0}}}^2 + y = {0}$ inline.\n\n"
        "```python\ndef section_{0}(x):\n    return x * {0} + sum(range({0}))\n```\n\n$$\\int_0^{{{0}}} t^2 \\, dt = "
        "\\frac{{{0}^3}}{{3}}$$\n\n",
        i);
  return md;
}

// One export through the print window, from the job to the file announced
// (remembered for revealing, which a target of its own shows).
double export_once(Bench& b, const std::string& markdown, print_export::ExportKind kind, const fs::path& target) {
  const auto t0 = std::chrono::steady_clock::now();
  const auto source =
      print_export::store_job(b.print, b.state, kind, markdown, b.state.root()->string(), "Note", target);
  if (!print_export::ensure_window(*b.shell)) std::exit(1);
  b.shell->events().emit("vaskel-print", source.to_json(), std::string("print"));
  while (!b.exported.contains(target.string())) {
    if (std::chrono::steady_clock::now() - t0 > std::chrono::minutes(2)) {
      std::fprintf(stderr, "bench_export: the export of %s never ended\n", target.c_str());
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void run(Bench& b, int reps) {
  const fs::path dir = fs::temp_directory_path() / fmt::format("vaskel-bench-export-{}", getpid());
  fs::remove_all(dir);
  fs::create_directories(dir / "vault");
  fs::create_directories(dir / "out");
  if (!commands::activate_vault(b.ctx, dir / "vault")) std::exit(1);

  // The longest of the getting-started notes the activation seeded.
  fs::path longest;
  for (const auto& e : fs::recursive_directory_iterator(dir / "vault/notes"))
    if (e.is_regular_file() && (longest.empty() || e.file_size() > fs::file_size(longest))) longest = e.path();
  struct Note {
    std::string name, markdown;
  } notes[] = {{longest.stem().string(), read(longest)}, {"200 headings", long_note()}};

  int n = 0;
  const auto fresh = [&](const char* ext) { return dir / fmt::format("out/note-{}.{}", ++n, ext); };
  for (const auto& note : notes) {
    export_once(b, note.markdown, print_export::ExportKind::pdf, fresh("pdf"));  // warms the window up
    std::vector<double> ours, chromium, outline, copy;
    fs::path pdf;
    for (int r = 0; r < reps; ++r) {
      pdf = fresh("pdf");
      ours.push_back(export_once(b, note.markdown, print_export::ExportKind::pdf, pdf));
    }
    const fs::path html = fresh("html");
    export_once(b, note.markdown, print_export::ExportKind::html, html);
    for (int r = 0; r < reps; ++r)
      chromium.push_back(bench::seconds([&] {
        bench::run_quiet({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
                          "--print-to-pdf=" + (dir / "out/chromium.pdf").string(), "file://" + html.string()},
                         dir);
      }));
    const auto headings = headings_of(note.markdown);
    for (int r = 0; r < reps; ++r) {
      fs::copy_file(pdf, dir / "out/copy.pdf", fs::copy_options::overwrite_existing);
      outline.push_back(bench::seconds([&] { (void)pdf_outline::add_outline(dir / "out/copy.pdf", headings); }));
      copy.push_back(bench::seconds([&] {
        bench::run_quiet({"qpdf", pdf.string(), (dir / "out/qpdf.pdf").string()}, dir);
      }));
    }
    const auto o = bench::stats(ours), c = bench::stats(chromium), l = bench::stats(outline), q = bench::stats(copy);
    std::printf("%s (%zu bytes, %zu headings, %ju KB of PDF)\n", note.name.c_str(), note.markdown.size(),
                headings.size(), static_cast<std::uintmax_t>(fs::file_size(pdf) / 1024));
    bench::print_stats("export to PDF", o);
    bench::print_stats("chromium --print-to-pdf", c);
    bench::print_stats("outline step", l);
    bench::print_stats("qpdf copy", q);
    std::printf("  export/chromium ratio: %.2f\n  outline/qpdf copy ratio: %.2f\n", o.median / c.median,
                l.median / q.median);
  }
  commands::stop_vault_services();
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = bench::parse_options(argc, argv, {.notes = 1, .seed = 1, .reps = 5});
  if (!std::getenv("DISPLAY")) {
    std::fputs("bench_export: needs a display: xvfb-run -a bench_export\n", stderr);
    return 2;
  }
  static Bench b;
  GtkApplication* application = gtk_application_new("app.vaskel.bench", G_APPLICATION_NON_UNIQUE);
  static int reps = options.reps;
  using Activate = void (*)(GtkApplication*, gpointer);
  const Activate activate = [](GtkApplication* app, gpointer) {
    g_application_hold(G_APPLICATION(app));
    app::run_on_large_stack("vaskel-context", [] { b.context = app::build_context(app::embedded_assets()); });
    b.shell = std::make_unique<desktop::GtkShell>(app, *b.context);
    b.ctx = commands::Context{&b.state, &b.self_writes, b.shell.get(), &b.links, &b.exported, &b.print};
    b.shell->set_commands(&b.ctx);
    std::thread([app] {
      run(b, reps);
      desktop::later_on_main([app] { g_application_quit(G_APPLICATION(app)); });
    }).detach();
  };
  g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
  char* args[] = {argv[0], nullptr};
  return g_application_run(G_APPLICATION(application), 1, args);
}
