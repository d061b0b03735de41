// Sending each finished day's usage counts once, with a settings summary.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "config_types.hpp"

namespace vaskel::usage_report {

using Summary = std::map<std::string, std::string>;
// Answers whether the endpoint accepted the report.
using Post = std::function<bool(const nlohmann::ordered_json&)>;

// Every value a string, the enumerations as their config.json words.
Summary settings(const config::AppConfig& c);

// {"counts", "day", "settings", "t", "v"} in this order.
nlohmann::ordered_json build_report(const std::string& day, const std::map<std::string, std::uint64_t>& counts,
                                    const Summary& summary);

// One pass over <config_dir>/usage: past days are posted and deleted when
// accepted, kept when not; days 15 or more days old or without counts are
// deleted unsent; with counting off every tally file is deleted.
void send_due(const std::filesystem::path& config_dir, const Summary& summary, const std::string& today,
              const Post& post);

}  // namespace vaskel::usage_report
