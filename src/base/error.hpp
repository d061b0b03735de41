// The one error type of the back end. Every fallible operation returns
// Result<T> (std::expected<T, AppError>); nothing throws across a module
// boundary.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace vaskel {

enum class ErrorKind : std::uint8_t {
  no_vault,
  vault_missing,
  not_found,
  invalid_path,
  invalid_input,
  io,
  conflict,
  network,
  other,
};

class AppError {
 public:
  AppError() : kind_(ErrorKind::other) {}
  AppError(ErrorKind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

  static AppError no_vault() { return {ErrorKind::no_vault, {}}; }
  static AppError vault_missing(std::string p) { return {ErrorKind::vault_missing, std::move(p)}; }
  static AppError not_found(std::string p) { return {ErrorKind::not_found, std::move(p)}; }
  static AppError invalid_path(std::string p) { return {ErrorKind::invalid_path, std::move(p)}; }
  static AppError invalid_input(std::string p) { return {ErrorKind::invalid_input, std::move(p)}; }
  static AppError conflict(std::string p) { return {ErrorKind::conflict, std::move(p)}; }
  static AppError network(std::string p) { return {ErrorKind::network, std::move(p)}; }
  static AppError other(std::string p) { return {ErrorKind::other, std::move(p)}; }
  // An I/O failure of the system, described as the platform describes it:
  // its message followed by the operating-system error number.
  static AppError io(const std::error_code& ec);
  static AppError io_errno(int err);
  // A failure of the JSON reader or writer: kind other, "json: {}".
  static AppError json(std::string_view what);

  ErrorKind kind() const { return kind_; }
  const std::string& payload() const { return payload_; }
  // The display text: what the command line prints and agent tools carry.
  std::string message() const;
  // The kind word as it goes into the JSON form.
  std::string_view kind_word() const;
  // {"kind": ..., "message": ...} in this order.
  nlohmann::ordered_json to_json() const;

  bool operator==(const AppError&) const = default;

 private:
  ErrorKind kind_;
  std::string payload_;
};

std::string_view kind_word(ErrorKind kind);

// The value or the error of a fallible operation. Marked nodiscard so that
// an error cannot be dropped by ignoring it: a call whose result is left
// unused does not build warning-free (write `(void)` where dropping it is the
// point). Everything of std::expected applies.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, AppError> {
 public:
  using Base = std::expected<T, AppError>;
  using Base::Base;
  using Base::operator=;
  Result() = default;
  // What std::expected's own operations (and_then, transform, ...) return.
  Result(Base e) : Base(std::move(e)) {}
  // Compared as the std::expected it is; without this, std's comparison
  // with any value would take a Result as that value and recurse.
  friend bool operator==(const Result& a, const Result& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};
using Status = Result<void>;

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected(std::move(e)); }

// Ends the program: a broken invariant of the platform.
[[noreturn]] void fatal(std::string_view message);

}  // namespace vaskel

// Early return of the error of an expected value; the expression's value
// otherwise. Keeps call chains reading straight down.
#define VTRY(expr)                                                              \
  ({                                                                            \
    auto&& vtry_result_ = (expr);                                               \
    if (!vtry_result_) return std::unexpected(std::move(vtry_result_).error()); \
    std::move(vtry_result_).value();                                            \
  })

// The same for expected<void>.
#define VCHECK(expr)                                                            \
  do {                                                                          \
    auto&& vtry_result_ = (expr);                                               \
    if (!vtry_result_) return std::unexpected(std::move(vtry_result_).error()); \
  } while (0)
