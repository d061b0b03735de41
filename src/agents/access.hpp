// The access level of one agent connection (a stdio MCP process, an HTTP MCP
// session, one command-line run) and the level each agent tool needs.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vaskel::agents {

class Level {
 public:
  // Ordered: a connection may use a tool when its level is at least the tool's.
  enum Value : std::uint8_t { off = 0, read = 1, write = 2, full = 3 };

  constexpr Level() = default;
  constexpr Level(Value v) : value_(v) {}  // NOLINT: a Level is its value

  constexpr Value value() const { return value_; }

  // The words a user may type for a level, matched exactly (case-sensitive);
  // none for anything else, and the caller words its own refusal.
  static std::optional<Level> parse(std::string_view word);

  // "off", "read-only", "read & write", "full access".
  std::string_view text() const;

  friend constexpr bool operator==(Level, Level) = default;
  friend constexpr std::strong_ordering operator<=>(Level a, Level b) { return a.value_ <=> b.value_; }

 private:
  Value value_ = off;
};

}  // namespace vaskel::agents
