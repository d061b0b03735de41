// Sending each finished day's usage counts once, with a settings summary.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/http.hpp"
#include "settings/config_types.hpp"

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

// The maker's usage endpoint (scheme and host), a setting of the build.
std::string_view endpoint();

// POST <base>/usage with the report as compact JSON, 20 s at most; true
// exactly when the answer's status is 200 to 299.
bool post(platform::HttpClient& http, std::string_view base, const nlohmann::ordered_json& report);

struct Schedule {
  std::chrono::milliseconds first{std::chrono::seconds(60)};
  std::chrono::milliseconds every{std::chrono::hours(6)};
};

// One pass of the report thread: the configuration folder, the settings
// summary and today's date, then send_due. Nothing without a folder.
void report_pass(const Post& post);

// Counts "app_open", then starts the report thread for the rest of the run:
// a pass after `schedule.first`, then one every `schedule.every`.
void start(platform::HttpClient& http, Schedule schedule = {}, std::string base = std::string(endpoint()));

}  // namespace vaskel::usage_report
