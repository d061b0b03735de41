// The two records the settings keep about backups (module backup): the
// outcome of one attempt, and the `backup` key of config.json. Archives are
// written elsewhere; this header is only the records and their JSON forms.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "base/json_strict.hpp"

namespace vaskel::backup {

// The outcome of one backup attempt. JSON: {"atMs", "ok", "detail", "size"}
// in this order; compact toward the front end, indented inside config.json.
struct BackupRecord {
  // Success: when the run started (the instant named in the archive's file
  // name). Failure: when the failure was recorded. Milliseconds since epoch.
  std::int64_t at_ms = 0;
  bool ok = false;
  // Success: the archive's file name (no folder). Failure: the error's
  // display text (AppError::message()).
  std::string detail;
  // The archive's size in bytes once it had its final name; 0 for a failure.
  std::uint64_t size = 0;

  bool operator==(const BackupRecord&) const = default;
};

// The settings key `backup`. JSON: {"folder", "last"} in this order; `folder`
// is written as null when none is chosen.
struct BackupConfig {
  // The backup folder as path text; none means backups are off.
  std::optional<std::string> folder;
  // The last attempt per vault, keyed by the vault's path text exactly as the
  // vault was opened (lossy UTF-8, not canonical). Entries are only added or
  // replaced, never removed.
  std::map<std::string, BackupRecord> last;

  bool operator==(const BackupConfig&) const = default;
};

void to_json(nlohmann::ordered_json& j, const BackupRecord& r);
void to_json(nlohmann::ordered_json& j, const BackupConfig& c);

// Readers with the settings file's rules: a record needs all four keys, each
// once; `backup` may omit either key but never repeat one; unknown keys are
// ignored; in `last` a vault given twice takes the later record.
Result<BackupRecord> read_record(const json_strict::Value& v);
Result<BackupConfig> read_config(const json_strict::Value& v);

}  // namespace vaskel::backup
