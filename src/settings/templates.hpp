// Note templates, .vaskel/templates/<name>.md. The template "daily" is the
// text of new daily notes; the PRD and bug-report templates are seeded once
// per vault, the first time a folder becomes a project.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace vaskel::templates {

namespace fs = std::filesystem;

// <vault>/.vaskel/templates.
fs::path templates_dir(const fs::path& vault);

// The names of the regular files ending in ".md" (exactly), without it,
// hidden names left out, sorted by bytes. A folder that cannot be listed
// gives the empty list.
std::vector<std::string> list_templates(const fs::path& vault);

// The template's text. invalid_input "empty template name" for a blank name;
// not_found carrying the name as given; io for an unreadable file. The name
// is cleaned with util::sanitize_name first, so it cannot leave the folder.
Result<std::string> read_template(const fs::path& vault, std::string_view name);

// Creates or replaces a template (same name rules); other "templates: ..."
// when the folder cannot be made, io when the write fails.
Status write_template(const fs::path& vault, std::string_view name, std::string_view content);

// Writes the PRD and bug-report templates in the chosen language, once in a
// vault's life: the marker .vaskel/templates/.project-seeded stops every
// later call, and a template the user already has is left as it is.
Status seed_project_templates(const fs::path& vault, bool chinese);

}  // namespace vaskel::templates
