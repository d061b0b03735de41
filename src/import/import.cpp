/*
 * Brings an outside folder of notes into the vault in passes whose order matters. `import` lists
 * the source with `collect`; one pass over that sorted list then has `Planner` choose a new path
 * for each note and puts each image into the store, which fills the `Plan` tables. Files of other
 * kinds are copied next. The notes are written last: `NoteLinks` answers link lookups from the
 * finished `Plan`, so a note can link to one that sorts after it. Table keys are source path
 * strings or lower-cased names, and a lookup must build its key the same way.
 */
#include "import/import.hpp"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include <fmt/core.h>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"
#include "media/image_store.hpp"
#include "vault/notes.hpp"
#include "vault/vault.hpp"

namespace vaskel::import {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool ends_with_ascii_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s = s.substr(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != suffix[i]) return false;
  }
  return true;
}

// Goes left to right and does not look again at what it put in: "a____b" with "___" to "/" gives
// "a/_b". `from` must not be empty, or the position would never advance.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const auto at = s.find(from, pos);
    out += s.substr(pos, at == npos ? npos : at - pos);
    if (at == npos) return out;
    out += to;
    pos = at + from.size();
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string_view after_last(std::string_view s, std::string_view any_of) {
  const auto at = s.find_last_of(any_of);
  return at == npos ? s : s.substr(at + 1);
}

bool is_eexist(const AppError& e) { return e == AppError::io_errno(EEXIST); }

// The regular files under the source, in path order.
std::vector<fs::path> collect(const fs::path& root, SourceKind kind) {
  std::vector<fs::path> files;
  walk_source(
      root,
      [&](const fs::path& dir, const std::string& name) {
        return name.starts_with('.') || name == "node_modules" ||
               (kind == SourceKind::logseq && name == "logseq" && dir == root);
      },
      [&](const fs::path& p, fs::file_type type) {
        if (type == fs::file_type::regular) files.push_back(p);
      });
  // Directory iteration has no set order. Sorting fixes which of two clashing notes gets the plain
  // name and which image wins a shared file name.
  std::sort(files.begin(), files.end());
  return files;
}

// Copies the bytes to a new file; an existing file is never replaced.
Status copy_new(const fs::path& from, const fs::path& to) {
  std::string bytes = VTRY(fileio::read_file(from));
  return fileio::create_exclusive(to, bytes);
}

Status make_parents(const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return fail(AppError::io(ec));
  return {};
}

// The first free name in the store for the image, then the copy under it.
Result<std::string> store_image(const fs::path& store, const fs::path& source) {
  // Cut at the last dot, which must exist: `import` passes only names that `is_image` accepted,
  // and `asset_name` keeps dots. "my pic.png" is tried as "my-pic.png", then "my-pic-2.png", then
  // "my-pic-3.png".
  const std::string base = asset_name(fileio::path_text(source.filename()));
  const auto dot = base.rfind('.');
  const std::string stem = base.substr(0, dot), ext = base.substr(dot + 1);
  std::string bytes = VTRY(fileio::read_file(source));
  for (std::uint64_t n = 1;; ++n) {
    std::string name = n == 1 ? base : fmt::format("{}-{}.{}", stem, n, ext);
    const fs::path target = store / name;
    if (fileio::exists_nofollow(target)) continue;
    Status made = fileio::create_exclusive(target, bytes);
    if (made) return name;
    // Taken between the look and the creation: the next number.
    if (!is_eexist(made.error())) return fail(std::move(made).error());
  }
}

// Gives each note a new path that no other note of this import has, compared in lower case.
// `counts` holds the last number tried for each wished path, `taken` every path given out, and
// both last for the whole pass.
struct Planner {
  Plan& plan;
  std::string folder;
  std::unordered_map<std::string, std::uint64_t> counts;
  std::unordered_set<std::string> taken;

  const convert::NoteTarget& add(const fs::path& source, const std::vector<std::string>& parts, SourceKind kind) {
    const std::string path = join(note_path(parts, kind), "/");
    const std::string key = util::lower(path);
    std::uint64_t& count = counts[key];
    ++count;
    // With "X", "x 2" and "x" arriving in that order, the first two keep their names; "x" is the
    // second of its key, finds "x 2" taken and becomes "x 3".
    std::string final_path = count > 1 ? fmt::format("{} {}", path, count) : path;
    // A numbered name may be another note's own name (x, X and "x 2"):
    // every note must end at a rel of its own, so count on past it.
    while (taken.contains(util::lower(final_path))) final_path = fmt::format("{} {}", path, ++count);
    const std::string final_key = util::lower(final_path);
    taken.insert(final_key);
    // The target's path holds the import folder and ".md", while the `by_path` key has neither, as
    // links name notes relative to the source.
    convert::NoteTarget target{fmt::format("{}/{}.md", folder, final_path), std::string(after_last(final_path, "/"))};
    plan.by_path.try_emplace(final_key, target);
    // Notes in different folders may share a title; the first in path order keeps it, as
    // `try_emplace` leaves an existing entry alone.
    plan.by_title.try_emplace(util::lower(target.title), target);
    // The returned reference stays good while later notes are added, since an unordered_map does
    // not move its elements on a rehash.
    return plan.by_source.insert_or_assign(source.string(), std::move(target)).first->second;
  }
};

}  // namespace

std::string_view kind_word(SourceKind kind) { return kKindWords[static_cast<int>(kind)]; }

std::optional<SourceKind> parse_kind(std::string_view word) {
  for (int i = 0; i < 4; ++i)
    if (kKindWords[i] == word) return static_cast<SourceKind>(i);
  return std::nullopt;
}

nlohmann::ordered_json ImportReport::to_json() const {
  nlohmann::ordered_json j;
  j["folder"] = folder;
  j["notes"] = notes;
  j["images"] = images;
  j["files"] = files;
  j["unresolved"] = unresolved;
  return j;
}

void walk_source(const fs::path& root, const std::function<bool(const fs::path&, const std::string&)>& skip,
                 const std::function<void(const fs::path&, fs::file_type)>& visit) {
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    const fs::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (skip(dir, p.filename().string())) continue;
      std::error_code tec;
      const auto st = it->symlink_status(tec);
      // A link is never followed, so the walk cannot leave the folder or loop.
      if (tec || fs::is_symlink(st)) continue;
      if (fs::is_directory(st)) stack.push_back(p);
      else visit(p, st.type());
    }
  }
}

bool is_note(std::string_view name) { return ends_with_ascii_ci(name, ".md") || ends_with_ascii_ci(name, ".markdown"); }

std::vector<std::string> note_path(const std::vector<std::string>& parts, SourceKind kind) {
  if (parts.empty()) return {};
  const std::string& name = parts.back();
  const std::string stem = name.substr(0, name.rfind('.'));
  // Logseq's naming rules hold just for files directly in "journals" or "pages"; deeper files fall
  // through to the general rule at the end.
  const bool logseq = kind == SourceKind::logseq && parts.size() == 2;
  if (logseq && parts[0] == "journals") return {"journals", util::sanitize_name(replace_all(stem, "_", "-"))};
  std::vector<std::string> out;
  // The "pages" folder itself is dropped: "pages/a___b.md" gives the components "a" and "b".
  if (logseq && parts[0] == "pages") {
    // Logseq writes a page's namespace separators as "___".
    const std::string page = convert::decode(replace_all(stem, "___", "/"));
    // Split after decoding, so an encoded "%2F" separates as well, and cleaning sees each
    // component's real characters.
    std::size_t pos = 0;
    for (;;) {
      const auto slash = page.find('/', pos);
      out.push_back(util::sanitize_name(std::string_view(page).substr(pos, slash == npos ? npos : slash - pos)));
      if (slash == npos) return out;
      pos = slash + 1;
    }
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) out.push_back(util::sanitize_name(parts[i]));
  out.push_back(util::sanitize_name(stem));
  return out;
}

std::string asset_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    const std::size_t start = i;
    const char32_t cp = utf8::next(name, i);
    if (cp == '.' || cp == '_' || (cp != utf8::kReplacement && utf8::is_alphanumeric(cp)))
      out += name.substr(start, i - start);
    else out += '-';
  }
  return out;
}

// Purely textual, so it also works for a link target that does not exist, which then simply
// matches no key. "/src/a/../b.md" becomes "/src/b.md", and "/../b.md" stays under the root as
// "/b.md".
fs::path normalize(const fs::path& path) {
  fs::path out;
  std::size_t kept = 0;  // components after the root
  for (const auto& part : path) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (kept > 0) {
        out = out.parent_path();
        --kept;
      }
      continue;
    }
    if (part == path.root_name() || part == path.root_directory()) {
      out /= part;
      continue;
    }
    out /= part;
    ++kept;
  }
  return out;
}

namespace {

// `key` must be lower case with "/" separators. A full path wins; otherwise its last component is
// tried as a title, so "old/place/note" still finds "Note" wherever it went.
std::optional<convert::NoteTarget> by_key(const Plan& plan, const std::string& key) {
  if (auto it = plan.by_path.find(key); it != plan.by_path.end()) return it->second;
  if (auto it = plan.by_title.find(std::string(after_last(key, "/"))); it != plan.by_title.end()) return it->second;
  return std::nullopt;
}

// The key as the import cleaned the names it stands for: "What?" names the
// note that came in as "What".
std::string cleaned_key(std::string_view key) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const auto slash = key.find('/', pos);
    if (pos) out += '/';
    out += util::lower(util::sanitize_name(key.substr(pos, slash == npos ? npos : slash - pos)));
    if (slash == npos) return out;
    pos = slash + 1;
  }
}

}  // namespace

std::optional<convert::NoteTarget> NoteLinks::wiki(std::string_view target) {
  std::string_view t = util::trim(target);
  while (t.ends_with(".md")) t.remove_suffix(3);
  const std::string key = util::lower(replace_all(t, "\\", "/"));
  if (auto found = by_key(plan_, key)) return found;
  // Tried after the exact key, so a note whose new name equals the link's text wins over one that
  // matches through cleaning.
  if (const std::string cleaned = cleaned_key(key); cleaned != key) return by_key(plan_, cleaned);
  return std::nullopt;
}

std::optional<convert::NoteTarget> NoteLinks::note_at(std::string_view path) {
  const fs::path p{std::string(path)};
  // First as seen from the note's folder, then from the source root. The joined path is normalized
  // because `by_source` is keyed by plain paths without ".." parts.
  for (const fs::path* base : {static_cast<const fs::path*>(&dir_), &plan_.root})
    if (auto it = plan_.by_source.find(normalize(*base / p).string()); it != plan_.by_source.end()) return it->second;
  return wiki(path);
}

std::optional<std::string> NoteLinks::image(std::string_view path) {
  const fs::path p{std::string(path)};
  for (const fs::path* base : {static_cast<const fs::path*>(&dir_), &plan_.root})
    if (auto it = plan_.images_by_path.find(normalize(*base / p).string()); it != plan_.images_by_path.end())
      return it->second;
  // Last resort: the bare file name in any folder, where the first image in path order holds the
  // name.
  if (auto it = plan_.images_by_name.find(util::lower(after_last(path, "/\\"))); it != plan_.images_by_name.end())
    return it->second;
  return std::nullopt;
}

Result<ImportReport> import(const fs::path& vault, const fs::path& source, SourceKind kind) {
  std::error_code ec;
  const fs::path root = fs::canonical(source, ec);
  if (ec) return fail(AppError::not_found(fileio::path_text(source)));
  const fs::path vault_real = fs::canonical(vault, ec);
  if (ec) return fail(AppError::io(ec));
  if (!fileio::is_dir(root))
    return fail(AppError::invalid_input(fmt::format("{} is not a folder", fileio::path_text(root))));
  // Either nesting would have the import write into the tree it reads or read the vault's own
  // files. Both paths have their links resolved, so the test compares real places.
  if (paths::is_within(vault_real, root) || paths::is_within(root, vault_real))
    return fail(AppError::invalid_input("choose a folder outside this vault, and not one that holds it"));

  const std::vector<fs::path> files = collect(root, kind);
  if (std::none_of(files.begin(), files.end(), [](const fs::path& f) { return is_note(f.filename().string()); }))
    return fail(AppError::invalid_input(fmt::format("no Markdown notes in {}", fileio::path_text(root))));

  // Refused before anything is written, so a refusal leaves no half import.
  const fs::path store = VTRY(image_store::store_dir(vault));

  std::string name = kind == SourceKind::ia_writer ? "iA Writer" : fileio::path_text(root.filename());
  if (name.empty()) name = "Imported";
  ImportReport report;
  report.folder = VTRY(notes::create_folder(vault, "", name));

  Plan plan;
  plan.root = root;
  Planner planner{plan, report.folder, {}, {}};
  // Pointers into `plan.by_source`; they hold because the pass below adds entries and erases none.
  std::vector<std::pair<fs::path, const convert::NoteTarget*>> planned;
  std::vector<fs::path> others;
  for (const fs::path& file : files) {
    std::vector<std::string> parts;
    for (const auto& part : file.lexically_relative(root)) parts.push_back(fileio::path_text(part));
    const std::string& leaf = parts.back();
    if (is_note(leaf)) {
      planned.emplace_back(file, &planner.add(file, parts, kind));
    } else if (!convert::is_image(leaf)) {
      others.push_back(file);
    } else {
      fs::create_directories(store, ec);
      if (ec) return fail(AppError::io(ec));
      std::string stored = VTRY(store_image(store, file));
      // This copies `stored`, so it must come before the line that moves it away.
      plan.images_by_name.try_emplace(util::lower(fileio::path_text(file.filename())), stored);
      plan.images_by_path.insert_or_assign(file.string(), std::move(stored));
    }
  }

  const fs::path folder = vault::notes_dir(vault) / report.folder;
  for (const fs::path& file : others) {
    fs::path target = folder;
    for (const auto& part : file.lexically_relative(root)) target /= part;
    VCHECK(make_parents(target));
    VCHECK(copy_new(file, target));
  }

  for (const auto& [file, target] : planned) {
    const fs::path path = VTRY(vault::resolve_rel(vault, target->path));
    VCHECK(make_parents(path));
    std::string bytes = VTRY(fileio::read_file(file));
    // Bytes that are not valid UTF-8 are written as they came, their links unconverted and not
    // counted as unresolved.
    if (fileio::valid_utf8(bytes)) {
      // The lookup gets the note's source folder, since its relative links were written from
      // there.
      NoteLinks links(file.parent_path(), plan);
      auto [text, unresolved] = convert::convert(bytes, links);
      bytes = std::move(text);
      report.unresolved += unresolved;
    }
    // Never over a file that is already there: a note planned on a name is
    // that note's alone, and whatever else appeared there is kept.
    VCHECK(fileio::create_exclusive(path, bytes));
  }
  // Both maps hold one entry per source file. `images_by_name` would undercount, since files in
  // different folders can share a name.
  report.notes = plan.by_source.size();
  report.images = plan.images_by_path.size();
  report.files = others.size();
  return report;
}

}  // namespace vaskel::import
