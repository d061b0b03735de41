/*
 * Lists the unticked checkbox lines of a vault's notes and ticks one of them on request. The
 * listing reads each note, skips fenced blocks, gives every open task its zero-based line number
 * and sorts the whole by note path and line. Completing a task takes that line number together
 * with the task's text: the note is read again and changed only if the same text still stands open
 * there, since a number alone could hit another line after an edit.
 */
#include "tasks.hpp"

#include <algorithm>

#include "note_scan.hpp"
#include "notes.hpp"
#include "sections.hpp"
#include "util.hpp"

namespace vaskel::tasks {

void to_json(nlohmann::json& j, const OpenTask& t) {
  j = nlohmann::json{{"rel", t.rel}, {"title", t.title}, {"line", t.line}, {"text", t.text}};
}

std::optional<std::string> open_task_text(std::string_view line) {
  std::string_view t = util::trim_start(line);
  while (t.starts_with('>')) t.remove_prefix(1);
  // Quote markers have to go before the bullet test, so ">> - [ ] call" gives "call".
  t = util::trim_start(t);
  if (!(t.starts_with("- [ ] ") || t.starts_with("* [ ] ") || t.starts_with("+ [ ] "))) return std::nullopt;
  t.remove_prefix(6);
  while (t.ends_with('\r')) t.remove_suffix(1);
  t = util::trim(t);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::vector<OpenTask> tasks_of(const std::string& rel, std::string_view text) {
  std::vector<OpenTask> out;
  const std::string title(note_scan::title_of(rel));
  bool fence = false;
  std::size_t start = 0, number = 0;
  for (;; ++number) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    // A fence line flips the flag and is no task itself; number still advances through fenced
    // lines, so it stays the position in the whole note.
    if (sections::fence_marker(line)) fence = !fence;
    else if (!fence && line.find("[ ] ") != std::string_view::npos)
      if (auto t = open_task_text(line)) out.push_back(OpenTask{rel, title, number, std::move(*t)});
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

Result<std::vector<OpenTask>> open_tasks(const fs::path& vault) {
  auto per_note = note_scan::scan<std::vector<OpenTask>>(
      vault, {}, [](const note_scan::Note& n) { return tasks_of(n.rel, note_scan::text_or_empty(n.path)); });
  struct Keyed {
    std::string key;
    OpenTask task;
  };
  std::vector<Keyed> all;
  for (auto& list : per_note) {
    if (list.empty()) continue;
    const std::string key = util::lower(list.front().rel);
    for (auto& t : list) all.push_back(Keyed{key, std::move(t)});
  }
  // Lower-cased paths make the order ignore case; entries equal in key and line keep the scan's
  // order.
  std::stable_sort(all.begin(), all.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.task.line < b.task.line;
  });
  std::vector<OpenTask> out;
  out.reserve(all.size());
  for (auto& k : all) out.push_back(std::move(k.task));
  return out;
}

Status complete_task(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text) {
  std::string note = VTRY(notes::read_note(vault, rel));
  // Find the piece `line` of the text split at line feeds.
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
  // The first "[ ]" is the task's own box, because open_task_text lets only white space, ">" and a
  // bullet stand before it. Three bytes replace three, so the rest of the note keeps its offsets.
  note.replace(start + piece.find("[ ]"), 3, "[x]");
  return notes::write_note_with_history(vault, rel, note, false);
}

}  // namespace vaskel::tasks
