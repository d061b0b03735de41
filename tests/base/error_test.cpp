/*
 * Checks both forms an AppError is shown in: the plain message, and a JSON object holding a kind
 * and that same message.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/error.hpp"

using namespace vaskel;

TEST(AppError, DisplayAndJsonForms) {
  struct Case {
    AppError e;
    const char* kind;
    const char* message;
  };
  // Most kinds put a fixed prefix before their detail; other() passes its text through bare, and
  // json() shares the kind "other" but prefixes "json: ".
  const Case cases[] = {
      {AppError::no_vault(), "no_vault", "no vault is open"},
      {AppError::vault_missing("/v"), "vault_missing", "vault folder is missing or unreadable: /v"},
      {AppError::not_found("a.md"), "not_found", "not found: a.md"},
      {AppError::invalid_path("../x"), "invalid_path", "invalid path: ../x"},
      {AppError::invalid_input("bad"), "invalid_input", "invalid input: bad"},
      {AppError::conflict("c"), "conflict", "conflict: c"},
      {AppError::network("n"), "network", "network error: n"},
      {AppError::other("a backup is already running"), "other", "a backup is already running"},
      {AppError::json("eof"), "other", "json: eof"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.message(), c.message);
    // Comparing dumped text rather than values also fixes the key order: kind first, then message.
    EXPECT_EQ(c.e.to_json().dump(), nlohmann::ordered_json({{"kind", c.kind}, {"message", c.message}}).dump());
  }
}

TEST(AppError, IoCarriesSystemText) {
  auto e = AppError::io_errno(ENOENT);
  EXPECT_EQ(e.kind(), ErrorKind::io);
  EXPECT_EQ(e.message(), "io error: No such file or directory (os error 2)");
}
