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

std::optional<std::string> open_task_text(std::string_view line) {
  std::string_view t = util::trim_start(line);
  while (t.starts_with('>')) t.remove_prefix(1);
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
    if (sections::fence_marker(line)) fence = !fence;
    else if (!fence && line.find("[ ] ") != std::string_view::npos)
      if (auto t = open_task_text(line)) out.push_back(OpenTask{rel, title, number, std::move(*t)});
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

Result<std::vector<OpenTask>> open_tasks(const fs::path& vault) {
  auto per_note = note_scan::scan<std::vector<OpenTask>>(vault, {}, [](const note_scan::Note& n) {
    return tasks_of(n.rel, note_scan::text_or_empty(n.path));
  });
  // Each note's tasks are in line order already: sort the notes by their
  // lower-cased rel and only interleave by line where two rels lower-case
  // alike, which gives the order of a stable sort of every task by
  // (lower-cased rel, line) at a fraction of the cost.
  struct Group {
    std::string key;
    std::vector<OpenTask>* tasks;
  };
  std::vector<Group> groups;
  std::size_t total = 0;
  for (auto& list : per_note) {
    if (list.empty()) continue;
    groups.push_back(Group{util::lower(list.front().rel), &list});
    total += list.size();
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.key < b.key; });
  std::vector<OpenTask> out;
  out.reserve(total);
  for (std::size_t g = 0; g < groups.size();) {
    std::size_t end = g + 1;
    while (end < groups.size() && groups[end].key == groups[g].key) ++end;
    const std::size_t from = out.size();
    for (std::size_t k = g; k < end; ++k)
      for (auto& t : *groups[k].tasks) out.push_back(std::move(t));
    if (end - g > 1)
      std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                       [](const OpenTask& a, const OpenTask& b) { return a.line < b.line; });
    g = end;
  }
  return out;
}

Status complete_task(const fs::path& vault, std::string_view rel, std::size_t line, std::string_view text) {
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
  note.replace(start + piece.find("[ ]"), 3, "[x]");
  return notes::write_note_with_history(vault, rel, note, false);
}

}  // namespace vaskel::tasks
