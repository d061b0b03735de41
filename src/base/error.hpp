// The one error type of the back end. Every fallible operation returns
// Result<T> (std::expected<T, AppError>); nothing throws across a module
// boundary.
#pragma once

#include <concepts>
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
  // Two results compare as the std::expected they are: std's comparison
  // with a value would otherwise take the second Result for that value and
  // recurse. A template in both sides, so that nothing converts to a Result
  // to use it, not even reversed (`result == "text"` stays std's comparison
  // with a value).
  template <std::same_as<Result> L, std::same_as<Result> R>
  friend bool operator==(const L& a, const R& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};
using Status = Result<void>;

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected(std::move(e)); }

// Ends the program: a broken invariant of the platform.
[[noreturn]] void fatal(std::string_view message);

}  // namespace vaskel

// Each expansion names its own variable (VASKEL_UNIQUE), so that one early
// return nested inside another shadows nothing.
#define VASKEL_CAT_(a, b) a##b
#define VASKEL_CAT(a, b) VASKEL_CAT_(a, b)
#define VASKEL_UNIQUE(prefix) VASKEL_CAT(prefix, __COUNTER__)

// Early return of the error of an expected value; the expression's value
// otherwise. Keeps call chains reading straight down.
// NOLINTBEGIN(bugprone-macro-parentheses): `r` is the name of the variable declared
#define VTRY(expr) VTRY_AS_(expr, VASKEL_UNIQUE(vtry_result_))
#define VTRY_AS_(expr, r)                                 \
  ({                                                      \
    auto&& r = (expr);                                    \
    if (!r) return std::unexpected(std::move(r).error()); \
    std::move(r).value();                                 \
  })

// The same for expected<void>.
#define VCHECK(expr) VCHECK_AS_(expr, VASKEL_UNIQUE(vcheck_result_))
#define VCHECK_AS_(expr, r)                               \
  do {                                                    \
    auto&& r = (expr);                                    \
    if (!r) return std::unexpected(std::move(r).error()); \
  } while (0)
// NOLINTEND(bugprone-macro-parentheses)
