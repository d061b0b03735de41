// The state every command shares: which vault is open, the Markdown files
// outside the vault the user let us touch, and the files the system asked us
// to open before the front end could take them. Three independent locks, so
// no operation waits on an unrelated one.
#pragma once

#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vaskel {

struct ExternalNote {
  std::string path;
  std::string title;
};

class AppState {
 public:
  // A copy of the open vault's root; no_vault when none is open.
  Result<std::filesystem::path> root() const;
  // Vault activation alone sets the root.
  Status set_root(std::filesystem::path root);

  Status allow_external(const std::string& path);
  Status revoke_external(const std::string& path);
  Status replace_external(const std::string& old_path, const std::string& new_path);
  Result<bool> is_external_allowed(const std::string& path) const;
  // A copy of the allow-list; empty when its lock is poisoned.
  std::vector<std::string> allowed_external() const;

  Status queue_opened(std::vector<ExternalNote> notes);
  Result<std::vector<ExternalNote>> take_opened();

  // For tests of the poisoned-lock answers: a holder that failed midway.
  void poison_for_test();

 private:
  mutable std::shared_mutex vault_mu_;
  std::optional<std::filesystem::path> open_vault_;
  bool vault_poisoned_ = false;

  mutable std::shared_mutex external_mu_;
  std::vector<std::string> allowed_external_;
  bool external_poisoned_ = false;

  mutable std::shared_mutex opened_mu_;
  std::vector<ExternalNote> opened_files_;
  bool opened_poisoned_ = false;
};

}  // namespace vaskel
