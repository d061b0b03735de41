#include "projects/projects.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/fileio.hpp"
#include "base/util.hpp"
#include "vault/notes.hpp"
#include "vault/vault.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::projects {

namespace {

using issues::Issue;
using issues::IssueStatus;

// The folders on the current walk path, by device and inode, so that a
// folder link pointing back up cannot make a walk go round for ever.
class Ancestors {
 public:
  // False when the folder is already on the path (or cannot be looked at).
  bool enter(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    const std::pair key{st.st_dev, st.st_ino};
    if (std::find(path_.begin(), path_.end(), key) != path_.end()) return false;
    path_.push_back(key);
    return true;
  }
  void leave() { path_.pop_back(); }

 private:
  std::vector<std::pair<dev_t, ino_t>> path_;
};

bool names_root(std::string_view rel) {
  std::string_view rest = rel;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    if (!part.empty() && part != ".") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

bool is_note_name(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "md";
}

Result<fs::path> marked_project(const fs::path& vault, std::string_view rel) {
  fs::path folder = VTRY(project_dir(vault, rel));
  if (!is_project(folder)) return fail(AppError::not_found(std::string(rel)));
  return folder;
}

Status summarize(const fs::path& vault, const Entry& e, std::vector<ProjectSummary>& out) {
  ProjectSummary p{VTRY(vault::rel_of(vault, e.path)), e.name};
  for (const auto& i : VTRY(issues_in(vault, e.path, true))) {
    switch (i.status) {
      case IssueStatus::Todo: ++p.todo; break;
      case IssueStatus::Doing: ++p.doing; break;
      case IssueStatus::Done: ++p.done; break;
      case IssueStatus::Canceled: ++p.canceled; break;
    }
  }
  out.push_back(std::move(p));
  return {};
}

Status collect(const fs::path& vault, const fs::path& folder, bool top, bool stop, Ancestors& seen,
               std::vector<Issue>& out) {
  if (!top && stop && is_project(folder)) return {};
  if (!seen.enter(folder)) return {};
  Status result;
  std::vector<Entry> dirs;
  for (auto& e : visible_entries(folder)) {
    if (fileio::is_dir(e.path)) {
      dirs.push_back(std::move(e));
    } else if (is_note_name(e.name)) {
      const std::string text = fileio::read_text(e.path).value_or(std::string());
      auto rel = vault::rel_of(vault, e.path);
      if (!rel) {
        result = fail(rel.error());
        break;
      }
      auto found = issues::parse_issues(*rel, text);
      out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
  }
  for (std::size_t i = 0; result && i < dirs.size(); ++i) result = collect(vault, dirs[i].path, false, stop, seen, out);
  seen.leave();
  return result;
}

// Walks the sub-folders of `folder`, which is on the path already. A folder
// that is an ancestor of itself through a link is skipped before it is
// looked at, so it is neither listed twice nor walked round.
Status walk_projects(const fs::path& vault, const fs::path& folder, Ancestors& seen, std::vector<ProjectSummary>& out) {
  for (const auto& e : visible_entries(folder)) {
    if (!fileio::is_dir(e.path) || !seen.enter(e.path)) continue;
    Status result;
    if (is_project(e.path)) result = summarize(vault, e, out);
    if (result) result = walk_projects(vault, e.path, seen, out);
    seen.leave();
    if (!result) return result;
  }
  return {};
}

}  // namespace

nlohmann::ordered_json to_json(const ProjectSummary& p) {
  nlohmann::ordered_json j;
  j["rel"] = p.rel;
  j["name"] = p.name;
  j["todo"] = p.todo;
  j["doing"] = p.doing;
  j["done"] = p.done;
  j["canceled"] = p.canceled;
  return j;
}

void to_json(nlohmann::ordered_json& j, const ProjectSummary& p) { j = to_json(p); }

void to_json(nlohmann::json& j, const ProjectSummary& p) {
  j = nlohmann::json{{"rel", p.rel},     {"name", p.name}, {"todo", p.todo},
                     {"doing", p.doing}, {"done", p.done}, {"canceled", p.canceled}};
}

std::vector<Entry> visible_entries(const fs::path& folder) {
  std::vector<Entry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = fileio::path_text(it->path().filename());
    if (name.starts_with('.')) continue;
    out.push_back({it->path(), std::move(name)});
  }
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(util::lower(out[i].name), i);
  // UTF-8 bytes compare in code-point order; the index keeps equal names stable.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Entry> sorted;
  sorted.reserve(out.size());
  for (const auto& k : keys) sorted.push_back(std::move(out[k.second]));
  return sorted;
}

bool is_project(const fs::path& folder) { return fileio::is_regular(folder / kMarker); }

Result<fs::path> project_dir(const fs::path& vault, std::string_view rel) {
  if (names_root(rel)) return fail(AppError::invalid_input("the notes root cannot be a project"));
  fs::path folder = VTRY(vault::resolve_rel(vault, rel));
  if (!fileio::is_dir(folder)) return fail(AppError::not_found(std::string(rel)));
  return folder;
}

Status set_project(const fs::path& vault, std::string_view rel, bool on) {
  const fs::path marker = VTRY(project_dir(vault, rel)) / kMarker;
  const bool present = fileio::is_regular(marker);
  if (on && !present) {
    // Exclusive and without following links: a dangling link named like the
    // marker must not make us create a file wherever it points.
    return fileio::create_exclusive(marker, "");
  }
  if (!on && present) {
    if (::unlink(marker.c_str()) != 0) return fail(AppError::io_errno(errno));
  }
  return {};
}

Result<std::vector<ProjectSummary>> list_projects(const fs::path& vault) {
  std::vector<ProjectSummary> out;
  Ancestors seen;
  const fs::path notes = vault::notes_dir(vault);
  if (!seen.enter(notes)) return out;
  VCHECK(walk_projects(vault, notes, seen, out));
  return out;
}

Result<std::vector<Issue>> project_issues(const fs::path& vault, std::string_view rel) {
  const fs::path folder = VTRY(marked_project(vault, rel));
  return issues_in(vault, folder, true);
}

Result<std::vector<Issue>> issues_in(const fs::path& vault, const fs::path& folder, bool stop_at_projects) {
  std::vector<Issue> out;
  Ancestors seen;
  VCHECK(collect(vault, folder, true, stop_at_projects, seen, out));
  return out;
}

Result<std::string> add_issue(const fs::path& vault, std::string_view project, std::string_view text,
                              IssueStatus status) {
  const auto trimmed = util::trim(text);
  if (trimmed.empty() || trimmed.find('\n') != std::string_view::npos)
    return fail(AppError::invalid_input("invalid task text"));
  const fs::path folder = VTRY(marked_project(vault, project));
  // From the choice of the file to the write: two processes adding issues at
  // once must both find the note the other just made and keep its line.
  const auto held = VTRY(notes::lock(vault));

  fs::path file = folder / "Backlog.md";
  if (!fileio::is_regular(file)) file = folder / "Tasks.md";
  std::string rel = VTRY(vault::rel_of(vault, file));
  // Agents reach this too: an issue file linked out of the notes folder is
  // never read or written.
  VCHECK(vault_guard::contained_rel(vault, rel));

  std::string body;
  if (fileio::is_regular(file)) {
    body = VTRY(fileio::read_text(file));
  } else {
    // The note made is the one written to, also when something that is no
    // file holds the name Tasks.md and the new note gets a free name.
    rel = VTRY(notes::create_note(vault, project, "Tasks"));
    body = "# Tasks\n\n";
  }
  if (!body.empty() && !body.ends_with('\n')) body += '\n';
  body += "- ";
  body += issues::status_box(status);
  body += ' ';
  body += issues::new_issue_text(trimmed, status);
  body += '\n';
  VCHECK(notes::write_note_with_history(vault, rel, body, /*checkpoint=*/false));
  return rel;
}

Result<std::string> create_issue_note(const fs::path& vault, std::string_view project, std::string_view title,
                                      std::string_view body) {
  const auto rest = util::trim(body);
  std::string text = "# " + std::string(util::trim(title)) + "\n\n";
  if (!rest.empty()) text += std::string(rest) + "\n\n";

  const fs::path folder = VTRY(marked_project(vault, project));
  const fs::path dir = folder / "issues";
  if (!fileio::is_dir(dir) && ::mkdir(dir.c_str(), 0777) != 0) return fail(AppError::io_errno(errno));
  const std::string dir_rel = VTRY(vault::rel_of(vault, dir));
  std::string rel = VTRY(notes::create_note(vault, dir_rel, title));
  VCHECK(notes::write_note_with_history(vault, rel, text, /*checkpoint=*/false));
  return rel;
}

std::optional<Issue> next_issue(std::vector<Issue> list) {
  struct Key {
    bool not_doing;
    int rank;
    std::string due;
    auto operator<=>(const Key&) const = default;
  };
  std::optional<std::size_t> best;
  Key best_key{};
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Issue& is = list[i];
    if (is.status != IssueStatus::Todo && is.status != IssueStatus::Doing) continue;
    Key k{is.status != IssueStatus::Doing, is.priority ? static_cast<int>(*is.priority) : 4, is.due.value_or("9999")};
    if (!best || k < best_key) {
      best = i;
      best_key = std::move(k);
    }
  }
  if (!best) return std::nullopt;
  return std::move(list[*best]);
}

}  // namespace vaskel::projects
