// Markdown files the system asks us to open: admitted as external notes,
// queued for a front end that is not listening yet, and announced.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "platform/platform.hpp"
#include "session/app_state.hpp"
#include "session/deep_link.hpp"

namespace vaskel::opened_files {

// {"path", "title"} in this order.
nlohmann::ordered_json to_json(const ExternalNote& note);
nlohmann::ordered_json to_json(const std::vector<ExternalNote>& notes);

// Canonical path of an existing regular .md/.markdown file, put on the
// allow-list; the note carries that path and the file's stem.
Result<ExternalNote> admit(AppState& state, const std::string& path);

// Paths refused by admit are skipped; with none admitted nothing happens.
void open_external(platform::Shell& shell, AppState& state, const std::vector<std::string>& paths);

// What the system asked us to open, as URLs: vaskel: links are queued as
// deep links, whatever they look like; each file: URL that reads as a local
// path becomes a path for open_external (which also gets an empty list);
// every other scheme is dropped.
void system_open(platform::Shell& shell, AppState& state, PendingLinks& links, const std::vector<std::string>& urls);

}  // namespace vaskel::opened_files
