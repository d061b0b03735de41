// Sets or unsets one environment variable for the life of the object and
// puts the old value back afterwards, and a home folder of its own so that
// the configuration folder, usage tallies and presence files of a test never
// touch the real ones.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "settings/usage.hpp"
#include "support/tempdir.hpp"

namespace vaskel::testing {

class ScopedEnv {
 public:
  // `value` none unsets the variable.
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// HOME pointed at a fresh folder, USERPROFILE, DO_NOT_TRACK and VASKEL_VAULT
// unset, and the process's usage tally dropped before and after.
class ScopedHome {
 public:
  ScopedHome()
      : home_env_("HOME", home_.path().string()),
        profile_env_("USERPROFILE", std::nullopt),
        dnt_env_("DO_NOT_TRACK", std::nullopt),
        vault_env_("VASKEL_VAULT", std::nullopt) {
    usage::detail::reset();
  }
  ~ScopedHome() { usage::detail::reset(); }

  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path config_dir() const { return home_.path() / "Library" / "Application Support" / "app.vaskel"; }

 private:
  TempDir home_;
  ScopedEnv home_env_;
  ScopedEnv profile_env_;
  ScopedEnv dnt_env_;
  ScopedEnv vault_env_;
};

}  // namespace vaskel::testing
