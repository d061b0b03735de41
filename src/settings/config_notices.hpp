// What the writers of config.json have to tell the user, and the lenient
// reading of a damaged file behind it. A save that finds config.json
// damaged sets it aside (config.hpp) and writes a record that turns agent
// access off for every vault the damaged text still names and for the
// vault the record holds, so that nothing the text no longer shows widens
// what agents may do; the user is told. A config.json that is a link to
// something other than a regular file refuses every save (io naming both;
// nothing is written or set aside).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace vaskel::config {

// What the user should hear of from the settings' writers: a damaged file
// set aside (agents then lost their access), or a save that failed where
// its caller went on without it (the vault opened on a read-only
// configuration folder).
struct Notice {
  enum class Kind : std::uint8_t { set_aside, save_failed } kind;
  std::string file;     // config.json
  std::string aside;    // set_aside: where the damaged file now is
  std::string message;  // save_failed: why
};

// The notices since the last call, oldest first; a few at most are kept.
std::vector<Notice> take_notices();

// Queues a save_failed notice for config.json.
void report_failed_save(const AppError& error);

// {"kind":"setAside","file","aside"} or {"kind":"saveFailed","file","message"}.
void to_json(nlohmann::ordered_json& j, const Notice& n);

// The vault paths a damaged settings text still shows, read leniently: each
// complete JSON string that starts with "/" and is a key (of cliAccess or
// of the backup records) or the value of "vaultPath". Strings cut off or
// broken are dropped; each path once, in the order found.
std::vector<std::string> vault_paths_in(std::string_view damaged);

}  // namespace vaskel::config
