/*
 * Finds note folders of other applications and lists those worth importing. detect takes candidate
 * paths from Obsidian's JSON lists, from Logseq's graph file names and, on macOS, from one fixed
 * folder, and passes each to offer, which alone decides what enters the list. Missing or
 * unreadable places give no candidates instead of an error. The order of the calls matters,
 * because the first kind to claim a folder keeps it.
 */
#include "import/sources.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/fileio.hpp"
#include "base/paths.hpp"

namespace vaskel::import::sources {

namespace {

std::optional<fs::path> home() {
  // The first variable that is set wins, so USERPROFILE counts only where HOME is absent.
  for (const char* var : {"HOME", "USERPROFILE"})
    if (const char* v = std::getenv(var)) return fs::path(v);
  return std::nullopt;
}

// Where Obsidian keeps its list of vaults: on Linux the native, Flatpak and
// Snap installs each keep their own.
std::vector<fs::path> obsidian_lists(const fs::path& home) {
#ifdef __APPLE__
  return {home / "Library/Application Support/obsidian/obsidian.json"};
#else
  return {home / ".config/obsidian/obsidian.json", home / ".var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json",
          home / "snap/obsidian/current/.config/obsidian/obsidian.json"};
#endif
}

std::vector<fs::path> logseq_graphs(const fs::path& home) {
  static constexpr std::string_view prefix = "logseq_local_", suffix = ".transit";
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(home / ".logseq/graphs", ec), end;
  // A missing graphs folder sets ec, so the loop does not run and the list is empty; an error on
  // the way ends it with the graphs found so far.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = fileio::path_text(it->path().filename());
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    // The graph's folder path, with every "/" written as "++".
    const std::string_view encoded =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::string path;
    for (std::size_t i = 0; i < encoded.size();) {
      // "++home++ann++notes" becomes "/home/ann/notes". Pairs are taken from the left and a single
      // "+" is kept, so "a+++b" reads as "a/+b".
      if (encoded.substr(i, 2) == "++") {
        path += '/';
        i += 2;
      } else {
        path += encoded[i++];
      }
    }
    out.emplace_back(path);
  }
  // A directory is read in no fixed order; sorting keeps the result the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

fs::path canonical_or_same(const fs::path& p) {
  std::error_code ec;
  // Resolves links and ".." so that two spellings of one folder compare equal. It fails for a path
  // that does not exist, which is then returned unchanged.
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

// A preview: every entry with a note's name counts, whatever its type.
std::uint64_t count_notes(const fs::path& root) {
  std::uint64_t n = 0;
  walk_source(
      root, [](const fs::path&, const std::string& name) { return name.starts_with('.'); },
      [&](const fs::path& p, fs::file_type) { n += is_note(p.filename().string()) ? 1 : 0; });
  return n;
}

}  // namespace

nlohmann::ordered_json Source::to_json() const {
  nlohmann::ordered_json j;
  // The ordered type keeps the order of insertion; plain nlohmann::json would sort the keys and
  // put "notes" before "path".
  j["kind"] = kind_word(kind);
  j["name"] = name;
  j["path"] = path;
  j["notes"] = notes;
  return j;
}

std::vector<fs::path> obsidian_vaults(const fs::path& home) {
  std::vector<fs::path> out;
  for (const fs::path& list : obsidian_lists(home)) {
    auto text = fileio::read_text(list);
    if (!text) continue;
    // nlohmann's object keeps its keys in byte order, the order wanted here.
    const auto doc = nlohmann::json::parse(*text, nullptr, false);
    // With exceptions turned off, a malformed file parses to a discarded value, and the next list
    // is tried.
    if (doc.is_discarded() || !doc.is_object()) continue;
    const auto vaults = doc.find("vaults");
    if (vaults == doc.end() || !vaults->is_object()) continue;
    for (const auto& entry : *vaults) {
      if (!entry.is_object()) continue;
      const auto path = entry.find("path");
      // The type is checked first because get throws on a value that is not a string. A vault
      // named in two lists comes out twice here; offer drops the second.
      if (path != entry.end() && path->is_string()) out.emplace_back(path->get<std::string>());
    }
  }
  return out;
}

void offer(SourceKind kind, const fs::path& candidate, const fs::path& vault, std::vector<Source>& list) {
  const fs::path path = canonical_or_same(candidate);
  const fs::path root = canonical_or_same(vault);
  if (!fileio::is_dir(path)) return;
  // Tested both ways: with the vault at /a/b, neither /a nor /a/b/c is offered.
  if (paths::is_within(root, path) || paths::is_within(path, root)) return;
  if (std::any_of(list.begin(), list.end(), [&](const Source& s) { return fs::path(s.path) == path; })) return;
  // Counting walks the whole folder, so it comes after the cheaper tests.
  const std::uint64_t notes = count_notes(path);
  if (notes == 0) return;
  Source s;
  s.kind = kind;
  // The iA Writer folder is itself called "Documents", which would tell the user nothing, so it
  // gets a fixed name.
  s.name = kind == SourceKind::ia_writer ? "iA Writer" : fileio::path_text(path.filename());
  s.path = fileio::path_text(path);
  s.notes = notes;
  list.push_back(std::move(s));
}

std::vector<Source> detect(const fs::path& vault) {
  std::vector<Source> list;
  // Without a home folder no candidates are looked for, and the list stays empty.
  if (auto h = home())
    for (const auto& p : obsidian_vaults(*h)) offer(SourceKind::obsidian, p, vault, list);
  if (auto h = home())
    for (const auto& p : logseq_graphs(*h)) offer(SourceKind::logseq, p, vault, list);
#ifdef __APPLE__
  // iA Writer keeps its documents in iCloud, which has no folder elsewhere.
  if (auto h = home())
    offer(SourceKind::ia_writer, *h / "Library/Mobile Documents/27N4MQEA55~pro~writer/Documents", vault, list);
#endif
  return list;
}

}  // namespace vaskel::import::sources
