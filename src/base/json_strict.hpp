// A JSON reader for files whose every fault must be seen: it keeps each
// member of an object in file order, duplicates included, so that a record
// reader can refuse a key given twice while a map reader lets the later entry
// win. It refuses a byte-order mark, comments, anything but whitespace after
// the value and nesting deeper than `max_depth`.
//
// Record readers are built from `Object` and the `expect_*` helpers; every
// failure is AppError other "json: <what>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace vaskel::json_strict {

// Deeper nesting is refused rather than risk the stack on a hostile file.
inline constexpr std::size_t max_depth = 256;

enum class Type : std::uint8_t { null, boolean, integer, number, string, array, object };

// The JSON name of a type, for messages: "null", "a boolean", ...
std::string_view type_name(Type t);

struct Member;

// One parsed JSON value. `integer` is a number written without fraction or
// exponent that fits a signed or unsigned 64-bit integer; every other number
// is `number`.
class Value {
 public:
  Value() = default;
  static Value null();
  static Value boolean(bool b);
  static Value integer(std::int64_t i);
  static Value unsigned_integer(std::uint64_t u);
  static Value number(double d);
  static Value string(std::string s);
  static Value array(std::vector<Value> items = {});
  static Value object(std::vector<Member> members = {});

  Type type() const { return type_; }
  bool is(Type t) const { return type_ == t; }

  // Accessors; each is meaningful only for its own type.
  bool as_bool() const { return bool_; }
  // An integer in range of the target type, else none.
  std::optional<std::int64_t> as_i64() const;
  std::optional<std::uint64_t> as_u64() const;
  double as_double() const;
  const std::string& as_string() const { return string_; }
  const std::vector<Value>& items() const { return items_; }
  // Members in file order; a key may occur more than once.
  const std::vector<Member>& members() const { return members_; }

  std::vector<Value>& items() { return items_; }
  std::vector<Member>& members() { return members_; }

 private:
  Type type_ = Type::null;
  bool bool_ = false;
  bool negative_ = false;  // integer: the sign; magnitude_ holds |value|
  std::uint64_t magnitude_ = 0;
  double number_ = 0;
  std::string string_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

struct Member {
  std::string key;
  Value value;
};

// Defined once Member is complete: returning a Value destroys its
// std::vector<Member>, which needs Member's size (clang refuses it before).
inline Value Value::null() { return {}; }

// Parses exactly one JSON text (RFC 8259), strictly as described above.
Result<Value> parse(std::string_view text);

// The same tree from an already parsed nlohmann value (for command arguments,
// which the dispatcher parses); such a value holds no duplicate keys.
Value from_json(const nlohmann::json& j);
Value from_json(const nlohmann::ordered_json& j);

// The members of a record, looked up by key. A key asked for that occurs
// more than once is an error; keys never asked for are simply ignored.
class Object {
 public:
  // Fails unless `v` is an object; `what` names it in the message.
  static Result<Object> of(const Value& v, std::string_view what);
  // The value of `key`, or nullptr when the key is absent.
  Result<const Value*> get(std::string_view key) const;
  const std::vector<Member>& members() const { return value_->members(); }

 private:
  explicit Object(const Value& v, std::string_view what) : value_(&v), what_(what) {}
  const Value* value_;
  std::string what_;
};

// Typed views of one value; `what` names the field in the message.
Result<bool> expect_bool(const Value& v, std::string_view what);
Result<std::string> expect_string(const Value& v, std::string_view what);
// A string, or none for null.
Result<std::optional<std::string>> expect_optional_string(const Value& v, std::string_view what);
// An integer from 0 to `hi`.
Result<std::uint64_t> expect_u64(const Value& v, std::string_view what, std::uint64_t hi = UINT64_MAX);
Result<std::int64_t> expect_i64(const Value& v, std::string_view what);

// A wrong-type error in the one wording all readers use.
AppError type_error(const Value& found, std::string_view expected, std::string_view what);

}  // namespace vaskel::json_strict
