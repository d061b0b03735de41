/*
 * Finds Markdown lines with an empty checkbox and ticks one off. Reading goes through one line
 * scanner, which is fed either a single text or each note of a vault walk. The walk yields one
 * compact record per note; these are then ordered and, in open_tasks, expanded to one value per
 * task. Ticking reads the note again under the vault lock and compares the line's text with the
 * caller's, since a line number from an earlier scan may have shifted.
 */
#include "search/tasks.hpp"

#include <algorithm>

#include "base/util.hpp"
#include "text/sections.hpp"
#include "vault/note_scan.hpp"
#include "vault/notes.hpp"

namespace vaskel::tasks {

void to_json(nlohmann::json& j, const OpenTask& t) {
  j = nlohmann::json{{"rel", t.rel}, {"title", t.title}, {"line", t.line}, {"text", t.text}};
}

namespace {

// The returned view points into `line`, so it lasts only as long as the caller's buffer.
std::optional<std::string_view> task_text_of(std::string_view line) {
  std::string_view t = util::trim_start(line);
  while (t.starts_with('>')) t.remove_prefix(1);
  t = util::trim_start(t);
  if (!(t.starts_with("- [ ] ") || t.starts_with("* [ ] ") || t.starts_with("+ [ ] "))) return std::nullopt;
  // Each of the three accepted prefixes is six bytes, so one cut fits them: "- [ ] buy milk"
  // leaves "buy milk".
  t.remove_prefix(6);
  while (t.ends_with('\r')) t.remove_suffix(1);
  t = util::trim(t);
  // A box with nothing but white space after it is no task.
  if (t.empty()) return std::nullopt;
  return t;
}

// fn(line number, task text) for the open tasks of a note's text.
template <class F>
void scan_tasks(std::string_view text, F&& fn) {
  bool fence = false;
  std::size_t start = 0, number = 0;
  // The piece after the last line feed is scanned too, so `number` matches the line count that
  // complete_task uses when it steps over line feeds.
  for (;; ++number) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    // A marker line only flips the state and is not itself read as a task. The cheap search for "[
    // ] " spares most lines the full parse.
    if (sections::fence_marker(line)) fence = !fence;
    else if (!fence && line.find("[ ] ") != std::string_view::npos)
      if (auto t = task_text_of(line)) fn(number, *t);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

}  // namespace

std::optional<std::string> open_task_text(std::string_view line) {
  if (auto t = task_text_of(line)) return std::string(*t);
  return std::nullopt;
}

std::vector<OpenTask> tasks_of(const std::string& rel, std::string_view text) {
  std::vector<OpenTask> out;
  const std::string title(note_scan::title_of(rel));
  scan_tasks(text, [&](std::size_t line, std::string_view t) {
    out.push_back(OpenTask{rel, title, line, std::string(t)});
  });
  return out;
}

std::string_view NoteTasks::text(std::size_t i) const {
  // With ends 3 and 5, text(1) starts at 3 and is 2 bytes long. `i` must be below tasks.size(),
  // and the view holds only while `texts` is unchanged.
  const std::size_t from = i == 0 ? 0 : tasks[i - 1].end;
  return std::string_view(texts).substr(from, tasks[i].end - from);
}

Result<std::vector<NoteTasks>> open_tasks_by_note(const fs::path& vault) {
  auto per_note = note_scan::scan<NoteTasks>(vault, {}, [](const note_scan::Note& n) {
    NoteTasks out;
    scan_tasks(note_scan::text_or_empty(n.path), [&](std::size_t line, std::string_view t) {
      out.texts += t;
      // The size is taken after the append, so it is this text's end and the next one's start.
      out.tasks.push_back({line, out.texts.size()});
    });
    if (!out.tasks.empty()) {
      out.rel = n.rel;
      out.title = std::string(note_scan::title_of(n.rel));
      out.texts.shrink_to_fit();
      out.tasks.shrink_to_fit();
    }
    return out;
  });
  // The scan also gives a record for a note without tasks; its rel was left unset, and it is
  // dropped here.
  std::erase_if(per_note, [](const NoteTasks& n) { return n.tasks.empty(); });
  return per_note;
}

void for_each_in_order(const std::vector<NoteTasks>& notes,
                       const std::function<void(const NoteTasks&, std::size_t)>& fn) {
  // Each note's tasks are in line order already: sort the notes by their
  // lower-cased rel and only interleave by line where two rels lower-case
  // alike, which gives the order of a stable sort of every task by
  // (lower-cased rel, line) at a fraction of the cost.
  struct Group {
    std::string key;
    // Points into the caller's `notes`, so `fn` must not change that vector.
    const NoteTasks* note;
  };
  std::vector<Group> groups;
  groups.reserve(notes.size());
  for (const auto& n : notes) groups.push_back(Group{util::lower(n.rel), &n});
  // Stable, so rels that differ only in case keep their order in `notes`, which later breaks ties
  // on equal lines.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.key < b.key; });
  for (std::size_t g = 0; g < groups.size();) {
    std::size_t end = g + 1;
    while (end < groups.size() && groups[end].key == groups[g].key) ++end;
    if (end - g == 1) {
      for (std::size_t i = 0; i < groups[g].note->tasks.size(); ++i) fn(*groups[g].note, i);
    } else {
      std::vector<std::pair<const NoteTasks*, std::size_t>> merged;
      for (std::size_t k = g; k < end; ++k)
        for (std::size_t i = 0; i < groups[k].note->tasks.size(); ++i) merged.emplace_back(groups[k].note, i);
      std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) {
        return a.first->tasks[a.second].line < b.first->tasks[b.second].line;
      });
      for (const auto& [note, i] : merged) fn(*note, i);
    }
    g = end;
  }
}

Result<std::vector<OpenTask>> open_tasks(const fs::path& vault) {
  const auto notes = VTRY(open_tasks_by_note(vault));
  std::size_t total = 0;
  for (const auto& n : notes) total += n.tasks.size();
  std::vector<OpenTask> out;
  out.reserve(total);
  for_each_in_order(notes, [&](const NoteTasks& n, std::size_t i) {
    out.push_back(OpenTask{n.rel, n.title, n.tasks[i].line, std::string(n.text(i))});
  });
  return out;
}

Status complete_task(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text) {
  // Held until the function returns, so the read, the comparison and the write form one step for
  // everyone who takes this lock.
  const auto held = VTRY(notes::lock(vault));
  std::string note = VTRY(notes::read_note(vault, rel));
  // Find line number `line` of the text split at line feeds.
  std::size_t start = 0;
  for (std::size_t i = 0; i < line; ++i) {
    const std::size_t nl = note.find('\n', start);
    if (nl == std::string::npos) return fail(AppError::invalid_input("task no longer exists"));
    start = nl + 1;
  }
  const std::size_t nl = note.find('\n', start);
  const std::string_view piece =
      std::string_view(note).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
  const auto current = open_task_text(piece);
  if (!current || *current != text) return fail(AppError::invalid_input("task no longer exists"));
  // The first "[ ]" is the box, because only white space, quote marks and the bullet can stand
  // before it. The replacement has the same length, so no other byte of the note moves.
  note.replace(start + piece.find("[ ]"), 3, "[x]");
  return notes::write_note_with_history(vault, rel, note, false);
}

}  // namespace vaskel::tasks
