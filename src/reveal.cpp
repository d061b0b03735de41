/*
 * Resolves the rel against the vault root and checks that something exists there before asking the
 * opener, whose failure is passed on as text only.
 */
#include "reveal.hpp"

#include <sys/stat.h>

#include "vault.hpp"

namespace vaskel::reveal {

Status reveal_entry(const AppState& state, platform::Opener& opener, std::string_view rel) {
  auto root = VTRY(state.root());
  auto path = VTRY(vault::resolve_rel(root, rel));
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return fail(AppError::not_found(std::string(rel)));
  auto r = opener.reveal(path);
  if (!r) return fail(AppError::other(r.error().message()));
  return {};
}

}  // namespace vaskel::reveal
