/*
 * Builds errors from system failures and turns them into text and JSON. The kind picks the prefix
 * and the payload gives the detail; the JSON form carries the same text as the display message.
 * The fatal exit stands apart, as it ends the process instead of giving an error back.
 */
#include "base/error.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace vaskel {

std::string_view kind_word(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::no_vault: return "no_vault";
    case ErrorKind::vault_missing: return "vault_missing";
    case ErrorKind::not_found: return "not_found";
    case ErrorKind::invalid_path: return "invalid_path";
    case ErrorKind::invalid_input: return "invalid_input";
    case ErrorKind::io: return "io";
    case ErrorKind::conflict: return "conflict";
    case ErrorKind::network: return "network";
    case ErrorKind::other: return "other";
  }
  // Reached only by a value outside the enumeration; with no default case, the compiler can warn
  // about a kind left out.
  return "other";
}

AppError AppError::io(const std::error_code& ec) {
  // Codes of these two categories are errno values here; other categories number their errors
  // differently, so they give only their message.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) return io_errno(ec.value());
  return {ErrorKind::io, ec.message()};
}

AppError AppError::io_errno(int err) {
  char buf[256];
  // The GNU form returns the text, which may lie outside buf, so the returned pointer is used.
  const char* text = ::strerror_r(err, buf, sizeof buf);
  return {ErrorKind::io, fmt::format("{} (os error {})", text, err)};
}

AppError AppError::json(std::string_view what) { return {ErrorKind::other, fmt::format("json: {}", what)}; }

// Unqualified, the name would find this member and not the free function.
std::string_view AppError::kind_word() const { return vaskel::kind_word(kind_); }

std::string AppError::message() const {
  switch (kind_) {
    case ErrorKind::no_vault: return "no vault is open";
    case ErrorKind::vault_missing: return "vault folder is missing or unreadable: " + payload_;
    case ErrorKind::not_found: return "not found: " + payload_;
    case ErrorKind::invalid_path: return "invalid path: " + payload_;
    case ErrorKind::invalid_input: return "invalid input: " + payload_;
    case ErrorKind::io: return "io error: " + payload_;
    case ErrorKind::conflict: return "conflict: " + payload_;
    case ErrorKind::network: return "network error: " + payload_;
    case ErrorKind::other: return payload_;
  }
  return payload_;
}

nlohmann::ordered_json AppError::to_json() const {
  nlohmann::ordered_json j;
  j["kind"] = std::string(kind_word());
  j["message"] = message();
  return j;
}

void fatal(std::string_view message) {
  // The length is passed because a string_view need not end in a null byte.
  std::fprintf(stderr, "vaskel: fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace vaskel
