/*
 * Guards the vault root, the list of external paths and the queue of opened notes, each with its
 * own reader-writer lock and poisoned flag. Apart from the test hook, a method takes just the lock
 * its data needs and checks the flag before touching that data. Callers get copies or moved-out
 * values, so nothing they hold depends on a lock.
 */
#include "session/app_state.hpp"

#include <algorithm>
#include <mutex>

#include "base/paths.hpp"

namespace vaskel {

namespace {
AppError poisoned() { return AppError::other("state lock poisoned"); }
}  // namespace

Result<std::filesystem::path> AppState::root() const {
  std::shared_lock lock(vault_mu_);
  if (vault_poisoned_) return fail(poisoned());
  if (!open_vault_) return fail(AppError::no_vault());
  return *open_vault_;
}

Status AppState::set_root(std::filesystem::path root) {
  std::unique_lock lock(vault_mu_);
  if (vault_poisoned_) return fail(poisoned());
  open_vault_ = std::move(root);
  return {};
}

Status AppState::allow_external(const std::string& path) {
  std::unique_lock lock(external_mu_);
  if (external_poisoned_) return fail(poisoned());
  // Only the comparison uses the normalised form; the list keeps the path as given. Another
  // spelling of a listed path adds nothing and still succeeds.
  const auto key = paths::normalize_components(path);
  for (const auto& p : allowed_external_)
    if (paths::normalize_components(p) == key) return {};
  allowed_external_.push_back(path);
  return {};
}

Status AppState::revoke_external(const std::string& path) {
  std::unique_lock lock(external_mu_);
  if (external_poisoned_) return fail(poisoned());
  const auto key = paths::normalize_components(path);
  std::erase_if(allowed_external_, [&](const std::string& p) { return paths::normalize_components(p) == key; });
  return {};
}

Status AppState::replace_external(const std::string& old_path, const std::string& new_path) {
  std::unique_lock lock(external_mu_);
  if (external_poisoned_) return fail(poisoned());
  const auto old_key = paths::normalize_components(old_path);
  // Removal and insertion share one lock, so no reader sees the list between them. The new path is
  // added even when the old one was not listed.
  std::erase_if(allowed_external_, [&](const std::string& p) { return paths::normalize_components(p) == old_key; });
  const auto new_key = paths::normalize_components(new_path);
  for (const auto& p : allowed_external_)
    if (paths::normalize_components(p) == new_key) return {};
  allowed_external_.push_back(new_path);
  return {};
}

std::vector<std::string> AppState::allowed_external() const {
  std::shared_lock lock(external_mu_);
  // The return type has no room for an error, unlike is_external_allowed, which reports the
  // poisoned lock.
  if (external_poisoned_) return {};
  return allowed_external_;
}

Result<bool> AppState::is_external_allowed(const std::string& path) const {
  std::shared_lock lock(external_mu_);
  if (external_poisoned_) return fail(poisoned());
  const auto key = paths::normalize_components(path);
  return std::any_of(allowed_external_.begin(), allowed_external_.end(),
                     [&](const std::string& p) { return paths::normalize_components(p) == key; });
}

Status AppState::queue_opened(std::vector<ExternalNote> notes) {
  std::unique_lock lock(opened_mu_);
  if (opened_poisoned_) return fail(poisoned());
  for (auto& n : notes) opened_files_.push_back(std::move(n));
  return {};
}

Result<std::vector<ExternalNote>> AppState::take_opened() {
  std::unique_lock lock(opened_mu_);
  if (opened_poisoned_) return fail(poisoned());
  std::vector<ExternalNote> out;
  // The swap empties the queue under the lock, so each note is handed out once.
  out.swap(opened_files_);
  return out;
}

void AppState::poison_for_test() {
  std::scoped_lock lock(vault_mu_, external_mu_, opened_mu_);
  vault_poisoned_ = external_poisoned_ = opened_poisoned_ = true;
}

}  // namespace vaskel
