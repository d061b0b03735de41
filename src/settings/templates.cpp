/*
 * Keeps note templates as Markdown files in one folder of the vault's data directory, with no
 * cache, so a call sees what is on disk at that moment. Reading and writing refuse a blank name
 * and then build the path through the same helper, which is why a template can be read back under
 * the name it was saved with. Seeding adds the two starter templates and finishes with a marker
 * file that turns later calls into no-ops.
 */
#include "settings/templates.hpp"

#include <algorithm>
#include <system_error>

#include "base/fileio.hpp"
#include "base/util.hpp"
#include "vault/vault.hpp"

namespace vaskel::templates {

namespace {

constexpr std::string_view seeded_marker = ".project-seeded";

struct Template {
  std::string_view file;
  std::string_view text;
};

constexpr Template prd_en{"PRD.md",
                          "# PRD: \n\n## Problem\n\n## Goals\n\n## Non-goals\n\n## Solution\n\n## Tasks\n\n- [ ] \n"};
constexpr Template bug_en{"Bug report.md",
                          "# Bug: \n\n## What happens\n\n## Steps to reproduce\n\n1. \n\n## Expected\n\n"
                          "## Environment\n\n## Cause\n\n## Fix\n\n- [ ] Fix it #bug !high\n"};
constexpr Template prd_zh{"PRD.md",
                          "# PRD：\n\n## 背景与问题\n\n## 目标\n\n## 不做什么\n\n## 方案\n\n## 任务\n\n- [ ] \n"};
constexpr Template bug_zh{"Bug 报告.md",
                          "# Bug：\n\n## 现象\n\n## 复现步骤\n\n1. \n\n## 期望\n\n## 环境\n\n## 原因\n\n## 修复\n\n"
                          "- [ ] 修复 #bug !high\n"};

bool blank(std::string_view name) { return util::trim(name).empty(); }

// The extension is added after the cleaning, so callers pass "daily", not "daily.md". This is also
// the form list_templates returns.
fs::path template_file(const fs::path& vault, std::string_view name) {
  return templates_dir(vault) / (util::sanitize_name(name) + ".md");
}

}  // namespace

fs::path templates_dir(const fs::path& vault) { return vault::data_dir(vault) / "templates"; }

std::vector<std::string> list_templates(const fs::path& vault) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(templates_dir(vault), ec);
  if (ec) return names;
  // A failed increment sets ec and ends the walk; the names gathered until then are still sorted
  // and returned.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const auto name = fileio::lossy_utf8(it->path().filename().native());
    if (!name.ends_with(".md")) continue;
    std::string stem = name.substr(0, name.size() - 3);
    // ".md" itself is hidden too, and its empty name could never be read.
    if (stem.empty() || stem.starts_with(".")) continue;
    if (!fileio::is_regular(it->path())) continue;
    names.push_back(std::move(stem));
  }
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::string> read_template(const fs::path& vault, std::string_view name) {
  if (blank(name)) return fail(AppError::invalid_input("empty template name"));
  const auto path = template_file(vault, name);
  if (!fileio::is_regular(path)) return fail(AppError::not_found(std::string(name)));
  return fileio::read_text(path);
}

Status write_template(const fs::path& vault, std::string_view name, std::string_view content) {
  if (blank(name)) return fail(AppError::invalid_input("empty template name"));
  std::error_code ec;
  fs::create_directories(templates_dir(vault), ec);
  if (ec) return fail(AppError::other("templates: " + AppError::io(ec).payload()));
  return fileio::replace_file(template_file(vault, name), content);
}

Status seed_project_templates(const fs::path& vault, bool chinese) {
  const auto dir = templates_dir(vault);
  std::error_code ec;
  if (fs::exists(dir / seeded_marker, ec)) return {};
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::io(ec));
  // Both branches must have the same type, here an array of two, so a template added for one
  // language needs its counterpart in the other or this does not compile.
  for (const auto& t : chinese ? std::to_array({prd_zh, bug_zh}) : std::to_array({prd_en, bug_en})) {
    const auto path = dir / t.file;
    // A dangling link counts as taken: writing through it would put the
    // template wherever the link points.
    if (fileio::exists_nofollow(path)) continue;
    VCHECK(fileio::write_file(path, t.text));
  }
  // Written last on purpose: if a template fails, no marker exists, and the next call tries again,
  // skipping the files already there.
  return fileio::write_file(dir / seeded_marker, "");
}

}  // namespace vaskel::templates
