// Usage counting: how often features are used per UTC day, never what they
// were used on. Each process keeps one tally and rewrites its own file
// usage/<day>.<id>.json in the configuration folder on every count; the
// desktop application's reporter later sums and sends past days.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::usage {

namespace fs = std::filesystem;

// Counts one event. Never fails and never reports: an invalid name, counting
// switched off (DO_NOT_TRACK, usageStats false), no configuration folder and
// unwritable files all end it silently. Safe from any thread.
void record(std::string_view name);
// Counts several events at once: one look at the settings, one write.
void record(std::initializer_list<std::string_view> names);

// False when DO_NOT_TRACK is set to anything but "" or "0", or when
// config.json's usageStats is the JSON boolean false; true otherwise,
// including when the file is missing or does not parse.
bool enabled(const fs::path& config_dir);

// The current UTC date, "YYYY-MM-DD".
std::string today();

// A short lower-case identifier for an outside name such as an MCP client's:
// ASCII letters and digits kept, every other run one "-", at most 32
// characters, "unknown" when nothing is left.
std::string slug(std::string_view name);

// 1 to 48 bytes: a lower-case ASCII letter, then lower-case letters, digits,
// "_", ":", "." or "-".
bool valid_event(std::string_view name);

// One process's counts for one day, and the file they go to.
struct Tally {
  fs::path folder;  // <config>/usage
  std::string day;
  fs::path file;  // <folder>/<day>.<12 hex>.json, its id drawn once
  std::map<std::string, std::uint64_t> counts;

  // A new, empty tally with a fresh id; touches no file.
  static Tally make(const fs::path& config_dir, std::string day);
};

// The front-end commands.
// Counts the event when it is one of the front end's own event names.
void record_usage(std::string_view event);
Status set_usage_stats(bool enabled);
bool get_usage_stats();

namespace detail {
// record's work for a given folder and day.
void count(const fs::path& config_dir, std::string_view name, const std::string& day);
void count(const fs::path& config_dir, std::initializer_list<std::string_view> names, const std::string& day);
// Drops the process's tally, as at process start.
void reset();
}  // namespace detail

}  // namespace vaskel::usage
