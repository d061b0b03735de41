/*
 * Turns JSON text, or an already parsed nlohmann document, into a tree of Value nodes, and gives
 * record readers checked access to it. For text, parse() screens the raw bytes, then lets nlohmann
 * drive Builder, whose events fill the tree in place; from_json() copies an existing document
 * through convert() instead. Readers wrap an object in Object, fetch members with get() and pass
 * them to the expect_* helpers, which report a wrong type through type_error().
 */
#include "base/json_strict.hpp"

#include <limits>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace vaskel::json_strict {

std::string_view type_name(Type t) {
  switch (t) {
    case Type::null: return "null";
    case Type::boolean: return "a boolean";
    case Type::integer: return "an integer";
    case Type::number: return "a number";
    case Type::string: return "a string";
    case Type::array: return "an array";
    case Type::object: return "an object";
  }
  // Reached only when t holds something outside the enumerators; the switch has no default.
  return "a value";
}

Value Value::boolean(bool b) {
  Value v;
  v.type_ = Type::boolean;
  v.bool_ = b;
  return v;
}

Value Value::integer(std::int64_t i) {
  // Non-negative input takes the unsigned path, so 5 has one representation whichever factory made
  // it, and negative_ implies a magnitude of at least 1.
  if (i >= 0) return unsigned_integer(static_cast<std::uint64_t>(i));
  Value v;
  v.type_ = Type::integer;
  v.negative_ = true;
  // Two's complement negation in unsigned arithmetic also holds INT64_MIN.
  v.magnitude_ = 0 - static_cast<std::uint64_t>(i);
  return v;
}

Value Value::unsigned_integer(std::uint64_t u) {
  Value v;
  v.type_ = Type::integer;
  v.magnitude_ = u;
  return v;
}

Value Value::number(double d) {
  Value v;
  v.type_ = Type::number;
  v.number_ = d;
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.type_ = Type::string;
  v.string_ = std::move(s);
  return v;
}

Value Value::array(std::vector<Value> items) {
  Value v;
  v.type_ = Type::array;
  v.items_ = std::move(items);
  return v;
}

Value Value::object(std::vector<Member> members) {
  Value v;
  v.type_ = Type::object;
  v.members_ = std::move(members);
  return v;
}

std::optional<std::int64_t> Value::as_i64() const {
  if (type_ != Type::integer) return std::nullopt;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative_) {
    if (magnitude_ > max) return std::nullopt;
    return static_cast<std::int64_t>(magnitude_);
  }
  // The negative side reaches one further than the positive: for INT64_MIN the magnitude is 2^63,
  // which is max + 1. Negating that in unsigned arithmetic gives 2^63 again, and the cast reads it
  // as INT64_MIN.
  if (magnitude_ > max + 1) return std::nullopt;
  return static_cast<std::int64_t>(0 - magnitude_);
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (type_ != Type::integer) return std::nullopt;
  // Zero is never stored as negative, so this refuses only values below 0.
  if (negative_) return std::nullopt;
  return magnitude_;
}

// Integers are converted too, so a reader wanting a number accepts both 3 and 3.0. Magnitudes
// above 2^53 may be rounded to the nearest double.
double Value::as_double() const {
  if (type_ == Type::integer) return negative_ ? -static_cast<double>(magnitude_) : static_cast<double>(magnitude_);
  return number_;
}

namespace {

// nlohmann prefixes its messages with "[json.exception.<kind>.<id>] ".
std::string plain_message(const char* what) {
  std::string_view s(what);
  if (s.starts_with("[json.exception.")) {
    auto end = s.find("] ");
    if (end != std::string_view::npos) s.remove_prefix(end + 2);
  }
  return std::string(s);
}

// Builds the tree from nlohmann's SAX events. Containers are reached through
// pointers into their parents' vectors; only the innermost open container
// grows, so those pointers stay valid while they are on the stack.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;
  std::string error;

  bool null() override { return place(Value::null()); }
  bool boolean(bool val) override { return place(Value::boolean(val)); }
  bool number_integer(number_integer_t val) override { return place(Value::integer(val)); }
  bool number_unsigned(number_unsigned_t val) override { return place(Value::unsigned_integer(val)); }
  bool number_float(number_float_t val, const string_t&) override { return place(Value::number(val)); }
  bool string(string_t& val) override { return place(Value::string(std::move(val))); }
  bool binary(binary_t&) override {
    error = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) override { return open(Value::object()); }
  // The member goes in with a null placeholder value, which the next value event overwrites
  // through slot(). Appending without looking for an equal key is what keeps duplicates.
  bool key(string_t& val) override {
    stack_.back()->members().push_back(Member{std::move(val), Value{}});
    return true;
  }
  bool end_object() override {
    // Only the pointer goes; the finished container already sits in its parent, or in root.
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Value::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  // Keeps the message for parse(); returning false makes sax_parse stop and report failure instead
  // of throwing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = plain_message(ex.what());
    return false;
  }

 private:
  // Where the next value belongs: root when no container is open, a fresh element at the end of an
  // open array, or the value of the member key() just added. It grows an array when called, so
  // call it exactly once per value. In {"a":[1,2]}, the array lands in the placeholder of "a",
  // then 1 and 2 each get a new element.
  Value* slot() {
    if (stack_.empty()) return &root;
    Value* top = stack_.back();
    if (top->is(Type::array)) {
      top->items().emplace_back();
      return &top->items().back();
    }
    return &top->members().back().value;
  }
  bool place(Value v) {
    *slot() = std::move(v);
    return true;
  }
  bool open(Value v) {
    // Checked before anything is stored: with 256 containers open, a 257th is refused, while
    // scalars inside the innermost one are still accepted.
    if (stack_.size() >= max_depth) {
      error = fmt::format("nesting deeper than {} levels", max_depth);
      return false;
    }
    // The slot must be found before the push, while the parent is still on top of the stack. The
    // pushed pointer refers to the node in the tree, not to the moved-from argument.
    Value* s = slot();
    *s = std::move(v);
    stack_.push_back(s);
    return true;
  }

  std::vector<Value*> stack_;
};

// A template because json and ordered_json are distinct types. Members come out in the order the
// source iterates them: sorted by key for json, in insertion order for ordered_json.
template <typename J>
Value convert(const J& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return Value::null();
    case nlohmann::json::value_t::boolean: return Value::boolean(j.template get<bool>());
    case nlohmann::json::value_t::number_integer: return Value::integer(j.template get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return Value::unsigned_integer(j.template get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return Value::number(j.template get<double>());
    case nlohmann::json::value_t::string: return Value::string(j.template get<std::string>());
    case nlohmann::json::value_t::array: {
      std::vector<Value> items;
      items.reserve(j.size());
      for (const auto& item : j) items.push_back(convert(item));
      return Value::array(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      std::vector<Member> members;
      members.reserve(j.size());
      for (const auto& [k, v] : j.items()) members.push_back(Member{k, convert(v)});
      return Value::object(std::move(members));
    }
    // These two kinds have no JSON counterpart and become null, whereas binary() in Builder fails
    // the parse.
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded: return Value::null();
  }
  return Value::null();
}

}  // namespace

Result<Value> parse(std::string_view text) {
  // nlohmann skips a byte-order mark silently; the file format has none.
  if (text.starts_with("\xEF\xBB\xBF")) return fail(AppError::json("byte-order mark before the JSON text"));
  // nlohmann takes a NUL byte for the end of the input, which would let
  // anything after one pass; valid JSON never holds a raw NUL.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return fail(AppError::json(fmt::format("NUL byte at offset {}", nul)));
  Builder b;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b, nlohmann::json::input_format_t::json,
                                   /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& e) {
    return fail(AppError::json(plain_message(e.what())));
  }
  if (!ok) return fail(AppError::json(b.error.empty() ? "parse error" : b.error));
  return std::move(b.root);
}

Value from_json(const nlohmann::json& j) { return convert(j); }
Value from_json(const nlohmann::ordered_json& j) { return convert(j); }

// The result keeps a pointer to v and copies only the name, so v must outlive the Object and stay
// in place.
Result<Object> Object::of(const Value& v, std::string_view what) {
  if (!v.is(Type::object)) return fail(type_error(v, "an object", what));
  return Object(v, what);
}

Result<const Value*> Object::get(std::string_view key) const {
  const Value* found = nullptr;
  for (const auto& m : value_->members()) {
    // The scan goes on after a match, since only a full pass can show that the key is unique. With
    // {"a":1,"a":2}, get("a") fails, while get("b") succeeds with nullptr. The pointer returned
    // leads into the Value behind this Object.
    if (m.key != key) continue;
    if (found) {
      return fail(AppError::json(what_.empty() ? fmt::format("duplicate key \"{}\"", key)
                                               : fmt::format("duplicate key \"{}\" in {}", key, what_)));
    }
    found = &m.value;
  }
  return found;
}

AppError type_error(const Value& found, std::string_view expected, std::string_view what) {
  return AppError::json(fmt::format("{}: expected {}, found {}", what, expected, type_name(found.type())));
}

Result<bool> expect_bool(const Value& v, std::string_view what) {
  if (!v.is(Type::boolean)) return fail(type_error(v, "a boolean", what));
  return v.as_bool();
}

Result<std::string> expect_string(const Value& v, std::string_view what) {
  if (!v.is(Type::string)) return fail(type_error(v, "a string", what));
  return v.as_string();
}

// None stands for an explicit null only. An absent key reaches the caller of get() as nullptr and
// has to be dealt with before this call.
Result<std::optional<std::string>> expect_optional_string(const Value& v, std::string_view what) {
  if (v.is(Type::null)) return std::optional<std::string>{};
  if (!v.is(Type::string)) return fail(type_error(v, "a string or null", what));
  return std::optional<std::string>{v.as_string()};
}

Result<std::uint64_t> expect_u64(const Value& v, std::string_view what, std::uint64_t hi) {
  if (!v.is(Type::integer)) return fail(type_error(v, "an integer", what));
  auto u = v.as_u64();
  // A negative integer has no unsigned form, so -1 gets the same range message as a value above
  // hi; hi itself is accepted.
  if (!u || *u > hi) {
    return fail(AppError::json(fmt::format("{}: integer out of range 0 to {}", what, hi)));
  }
  return *u;
}

Result<std::int64_t> expect_i64(const Value& v, std::string_view what) {
  if (!v.is(Type::integer)) return fail(type_error(v, "an integer", what));
  auto i = v.as_i64();
  // An integer may still not fit: 9223372036854775808 is held as unsigned, one above the signed
  // maximum. A value written 1.0 has already failed above, being a number and not an integer.
  if (!i) return fail(AppError::json(fmt::format("{}: integer out of the signed 64-bit range", what)));
  return *i;
}

}  // namespace vaskel::json_strict
