// The day of a daily-note tool call.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::agents::dates {

// The "date" argument when it is a non-empty string shaped YYYY-MM-DD (the
// month and day are not range-checked); else today's local date as the
// system's `date` command prints it, or "1970-01-01" when that gives nothing.
// invalid_input "date must look like 2026-10-18" for a malformed date.
Result<std::string> day(const nlohmann::json& args);

}  // namespace vaskel::agents::dates
