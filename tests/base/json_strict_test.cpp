/*
 * Pins down what the strict JSON reader accepts, how it reports a refusal, and how the resulting
 * tree is read. Text goes through parse to a Value tree, which is then read directly, through
 * Object for lookups by key, or through the expect_ functions, whose errors carry a
 * caller-supplied name. Results are checked with ASSERT before being used, since reading a value
 * from a failure, or an error from a success, would be meaningless. The last test builds the same
 * kind of tree from an nlohmann document instead.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "base/json_strict.hpp"

using namespace vaskel;
namespace js = vaskel::json_strict;

TEST(JsonStrict, RefusesEveryFaultOfTheText) {
  // Elements are std::string so that a NUL can be part of the text. Those cases pass a length,
  // because construction from a bare literal would stop at the NUL and turn the refused "{}\0"
  // into the valid "{}".
  const std::string cases[] = {
      "",
      "   ",
      "{",
      "{} x",
      "{}{}",
      "{},",
      "\xEF\xBB\xBF{}",  // byte-order mark
      "{\"a\":1,}",      // trailing comma
      "[1,]",
      "// note\n{}",  // comments
      "{} /* */",
      "{'a':1}",
      "{\"a\" 1}",
      "NaN",
      "01",
      "tru",
      "\"\\ud800\"",           // lone surrogate
      "\"\xFF\"",              // not UTF-8
      "\"a\tb\"",              // raw control character in a string
      std::string("{}\0", 3),  // NUL after the value
      std::string("{}\0{", 4),
      std::string("\"a\0\"", 4),  // raw NUL in a string
  };
  for (const auto& text : cases) {
    auto v = js::parse(text);
    ASSERT_FALSE(v) << "accepted: " << text;
    EXPECT_EQ(v.error().kind(), ErrorKind::other);
    EXPECT_TRUE(v.error().message().starts_with("json: ")) << v.error().message();
  }
}

// Whitespace is allowed on both sides of the value, and a scalar or null is a complete document,
// not just an object or array.
TEST(JsonStrict, AcceptsWhitespaceAroundOneValue) {
  for (const char* text : {" \t\r\n{} \n\t\r", "[]", "null", "\"x\"", "1", "{\"a\":[{}, [], null]}"}) {
    EXPECT_TRUE(js::parse(text)) << text;
  }
}

// Parsing does not reject or merge repeated keys: both "a" members survive, at positions 0 and 2,
// with their own values.
TEST(JsonStrict, KeepsDuplicateMembersInOrder) {
  auto v = js::parse(R"({"a":1,"b":{"c":true},"a":"x"})");
  ASSERT_TRUE(v);
  const auto& m = v->members();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].key, "a");
  EXPECT_EQ(m[0].value.as_u64(), 1u);
  EXPECT_EQ(m[1].key, "b");
  EXPECT_TRUE(m[1].value.members().at(0).value.as_bool());
  EXPECT_EQ(m[2].key, "a");
  EXPECT_EQ(m[2].value.as_string(), "x");
}

// A repeated key becomes an error only when it is looked up, so "a" stays readable beside the
// doubled "b".
TEST(JsonStrict, ObjectGetRefusesOnlyTheDuplicateAskedFor) {
  auto v = js::parse(R"({"a":1,"b":2,"b":3})");
  ASSERT_TRUE(v);
  auto o = js::Object::of(*v, "thing");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->get("a").value()->as_u64(), 1u);
  // An absent key is a success holding nullptr, so callers must check the pointer as well as the
  // result.
  EXPECT_EQ(o->get("zzz").value(), nullptr);
  auto dup = o->get("b");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "json: duplicate key \"b\" in thing");

  auto not_object = js::Object::of(js::Value::array(), "thing");
  ASSERT_FALSE(not_object);
  EXPECT_EQ(not_object.error().message(), "json: thing: expected an object, found an array");
}

TEST(JsonStrict, IntegersKeepTheirRange) {
  struct Case {
    const char* text;
    js::Type type;
    std::optional<std::uint64_t> u;
    std::optional<std::int64_t> i;
  };
  // An empty optional means the integer does not fit that view. INT64_MAX fits both; UINT64_MAX
  // fits only u. One more, 18446744073709551616, fits neither and becomes a number. A fraction or
  // exponent also makes a number, even for a whole value such as 1e2.
  const Case cases[] = {
      {"0", js::Type::integer, 0u, 0},
      {"-0", js::Type::integer, 0u, 0},
      {"-1", js::Type::integer, std::nullopt, -1},
      {"18446744073709551615", js::Type::integer, UINT64_MAX, std::nullopt},
      {"9223372036854775807", js::Type::integer, INT64_MAX, INT64_MAX},
      {"-9223372036854775808", js::Type::integer, std::nullopt, INT64_MIN},
      {"18446744073709551616", js::Type::number, std::nullopt, std::nullopt},
      {"1.0", js::Type::number, std::nullopt, std::nullopt},
      {"1e2", js::Type::number, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = js::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->type(), c.type) << c.text;
    EXPECT_EQ(v->as_u64(), c.u) << c.text;
    EXPECT_EQ(v->as_i64(), c.i) << c.text;
  }
  EXPECT_EQ(js::parse("1e2")->as_double(), 100.0);
}

TEST(JsonStrict, TypedViewsNameTheField) {
  const auto s = js::Value::string("x");
  EXPECT_EQ(js::expect_bool(s, "flag").error().message(), "json: flag: expected a boolean, found a string");
  // The limit is inclusive: with 65535 as the maximum, 70000 is refused and 65535 itself passes.
  EXPECT_EQ(js::expect_u64(js::Value::unsigned_integer(70000), "port", 65535).error().message(),
            "json: port: integer out of range 0 to 65535");
  EXPECT_EQ(js::expect_u64(js::Value::unsigned_integer(65535), "port", 65535).value(), 65535u);
  EXPECT_FALSE(js::expect_u64(js::Value::integer(-1), "size"));
  EXPECT_FALSE(js::expect_u64(js::Value::number(3.0), "size"));
  EXPECT_FALSE(js::expect_i64(js::Value::unsigned_integer(UINT64_MAX), "atMs"));
  // Null is a success holding nullopt here, while expect_string refuses it. A value of another
  // type, such as a boolean, fails in both.
  EXPECT_EQ(js::expect_optional_string(js::Value::null(), "p").value(), std::nullopt);
  EXPECT_EQ(js::expect_optional_string(s, "p").value(), "x");
  EXPECT_FALSE(js::expect_optional_string(js::Value::boolean(true), "p"));
  EXPECT_FALSE(js::expect_string(js::Value::null(), "p"));
}

TEST(JsonStrict, NestingIsLimitedWithoutCrashing) {
  // Builds balanced arrays, so nest(3) is "[[[]]]" and depth is the sole reason for a refusal.
  auto nest = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(js::parse(nest(js::max_depth)));
  auto too_deep = js::parse(nest(js::max_depth + 1));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message(), "json: nesting deeper than 256 levels");
  // Far deeper than any stack would bear if the tree were built recursively.
  EXPECT_FALSE(js::parse(std::string(1'000'000, '[')));
  EXPECT_FALSE(js::parse("{\"a\":" + std::string(100'000, '{')));
}

TEST(JsonStrict, StringsAreDecoded) {
  auto v = js::parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000")");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->as_string(), std::string("a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\0", 16));
}

TEST(JsonStrict, FromParsedNlohmannValue) {
  const auto j = nlohmann::json::parse(R"({"b":[true,null,-2,3,1.5,"s"],"a":{}})");
  const auto v = js::from_json(j);
  ASSERT_TRUE(v.is(js::Type::object));
  auto o = js::Object::of(v, "args").value();
  const auto& items = o.get("b").value()->items();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_TRUE(items[0].as_bool());
  EXPECT_TRUE(items[1].is(js::Type::null));
  EXPECT_EQ(items[2].as_i64(), -2);
  EXPECT_EQ(items[3].as_u64(), 3u);
  EXPECT_EQ(items[4].as_double(), 1.5);
  EXPECT_EQ(items[5].as_string(), "s");
  EXPECT_TRUE(o.get("a").value()->is(js::Type::object));

  // ordered_json keeps insertion order, whereas the default nlohmann::json sorts its keys. Finding
  // "z" first shows that the conversion does not reorder members.
  const auto ordered = nlohmann::ordered_json::parse(R"({"z":1,"a":2})");
  const auto ov = js::from_json(ordered);
  EXPECT_EQ(ov.members().at(0).key, "z");
}
