/*
 * Checks how arguments are read from a call's JSON payload, how a command table looks up names,
 * and how an answer turns into reply text. The argument tests pair a command name with an optional
 * payload, then look at the value or error that one typed getter gives. Optional getters answer in
 * two layers: the outer result says whether reading worked, the inner optional whether there was a
 * value. The table tests share a handler that answers null, since lookup never calls it. The reply
 * tests compare whole strings, so spacing and key order count.
 */
#include <gtest/gtest.h>

#include <array>

#include "commands/dispatcher.hpp"

using nlohmann::json;
using vaskel::commands::Answer;
using vaskel::commands::Args;
using vaskel::commands::Call;
using vaskel::commands::Context;
using vaskel::commands::Json;
using vaskel::commands::Runs;
using vaskel::commands::Table;

namespace {

// Errors are JSON values, so the text must be taken out as a string before it can be compared.
// Call it on a failed result, since a successful one has no error to read.
std::string err(const auto& r) { return r.error().template get<std::string>(); }

}  // namespace

TEST(DispatcherArgs, MissingRequiredKeyNamesKeyAndCommand) {
  std::optional<json> payload = json::object();
  Args a("read_note", payload);
  auto r = a.str("rel");
  ASSERT_FALSE(r);
  EXPECT_EQ(err(r), "invalid args `rel` for command `read_note`: command read_note missing required key rel");
}

TEST(DispatcherArgs, BytesPayloadFailsEveryKey) {
  std::optional<json> payload;  // raw bytes
  Args a("save_note", payload);
  // Even an optional getter fails here, so a bytes call is not mistaken for a JSON call that left
  // the key out.
  auto r = a.opt_str("base");
  ASSERT_FALSE(r);
  EXPECT_EQ(err(r),
            "invalid args `base` for command `save_note`: command save_note expected a value for key base but the "
            "IPC call used a bytes payload");
}

TEST(DispatcherArgs, NullIsNoneForOptionalAndAMismatchForRequired) {
  std::optional<json> payload = json{{"rel", nullptr}, {"limit", nullptr}};
  Args a("read_note", payload);
  auto rel = a.str("rel");
  ASSERT_FALSE(rel);
  // With a start position of 0, rfind can match only at the front, which makes this a prefix test.
  EXPECT_EQ(err(rel).rfind("invalid args `rel` for command `read_note`: ", 0), 0u);
  EXPECT_NE(err(rel).find("null"), std::string::npos);
  // Null and a missing key read alike: the outer result succeeds and the inner optional is empty.
  auto limit = a.opt_u64("limit");
  ASSERT_TRUE(limit);
  EXPECT_FALSE(*limit);
  auto absent = a.opt_u64("other");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

TEST(DispatcherArgs, IntegerConversions) {
  struct Case {
    json value;
    bool u64_ok;
    bool i64_ok;
  };
  // The edges of both types: -1 fits only the signed one, and 18446744073709551615, which is 2^64
  // - 1, only the unsigned one. A fraction, a numeric string and a boolean are refused, not
  // converted.
  const Case cases[] = {
      {json(0), true, true},
      {json(42), true, true},
      {json(-1), false, true},
      {json(1.5), false, false},
      {json("3"), false, false},
      {json(true), false, false},
      {json(18446744073709551615ull), true, false},
  };
  for (const auto& c : cases) {
    std::optional<json> payload = json{{"line", c.value}};
    Args a("move_issue", payload);
    EXPECT_EQ(bool(a.u64("line")), c.u64_ok) << c.value.dump();
    EXPECT_EQ(bool(a.i64("line")), c.i64_ok) << c.value.dump();
  }
  std::optional<json> payload = json{{"targetLine", -1}};
  Args a("move_issue", payload);
  EXPECT_EQ(err(a.u64("targetLine")).rfind("invalid args `targetLine` for command `move_issue`: ", 0), 0u);
}

TEST(DispatcherArgs, StringsAndWords) {
  // The list {"a", 1} becomes a JSON array, as its elements are not pairs themselves. Its one
  // number makes strings() refuse the whole list, with no partial result.
  std::optional<json> payload = json{{"keys", {"a", "b"}}, {"bad", {"a", 1}}, {"theme", "dark"}, {"nope", "blue"}};
  Args a("set_theme", payload);
  EXPECT_EQ(*a.strings("keys"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(a.strings("bad"));
  constexpr std::array<std::string_view, 3> themes{"system", "light", "dark"};
  EXPECT_EQ(*a.word("theme", themes), "dark");
  auto w = a.word("nope", themes);
  ASSERT_FALSE(w);
  EXPECT_NE(err(w).find("blue"), std::string::npos);
  constexpr std::array<std::string_view, 1> x{"x"};
  auto absent = a.opt_word("missing", x);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

TEST(DispatcherArgs, UnknownKeysAreIgnored) {
  std::optional<json> payload = json{{"rel", "a.md"}, {"whatever", 1}};
  Args a("read_note", payload);
  EXPECT_EQ(*a.str("rel"), "a.md");
}

// Each table answers from its own commands: a second table is never served
// the first one's index.
TEST(DispatcherTable, EachTableFindsItsOwnCommands) {
  auto handler = [](Context&, const Args&, const Call&) -> Answer { return Json(nullptr); };
  Table first;
  first.add("alpha", Runs::sync, handler);
  first.add("beta", Runs::task, handler);
  ASSERT_NE(first.find("alpha"), nullptr);
  EXPECT_EQ(first.find("beta")->runs, Runs::task);
  // Lookup is case-sensitive.
  EXPECT_EQ(first.find("Alpha"), nullptr);

  Table second;
  second.add("gamma", Runs::sync, handler);
  // Adding a name twice is allowed, but the later entry does not replace the earlier one.
  second.add("gamma", Runs::task, handler);
  EXPECT_EQ(second.find("alpha"), nullptr);
  ASSERT_NE(second.find("gamma"), nullptr);
  EXPECT_EQ(second.find("gamma")->runs, Runs::sync) << "the first command under a name";
  EXPECT_EQ(first.find("gamma"), nullptr);
  // Growing a table keeps what it found before.
  for (int i = 0; i < 100; ++i) first.add("c" + std::to_string(i), Runs::sync, handler);
  // The table now holds 102 commands: alpha, beta and c0 to c99.
  EXPECT_EQ(first.find("alpha")->name, "alpha");
  EXPECT_EQ(first.find("c99")->name, "c99");
}

namespace vaskel::commands {
namespace {

TEST(DispatcherReplyText, RawValuesGoOutAsWritten) {
  EXPECT_EQ(reply_text(Json(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_text(std::unexpected(Json("Command x not found"))), R"({"ok":false,"error":"Command x not found"})");
  EXPECT_EQ(reply_text(raw_json(R"([{"a":1}])")), R"({"ok":true,"value":[{"a":1}]})");
  // Raw text nested in a document, next to values that need escaping.
  Json v;
  // The byte ff is not valid UTF-8, so the reply carries the replacement character U+FFFD in its
  // place, the bytes ef bf bd.
  v["na\"me"] = "t\xffx";
  v["tree"] = raw_json("[]");
  v["list"] = Json::array({1, raw_json("{}"), "z"});
  EXPECT_EQ(reply_text(v),
            "{\"ok\":true,\"value\":{\"na\\\"me\":\"t\xef\xbf\xbdx\",\"tree\":[],\"list\":[1,{},\"z\"]}}");
  // Items joined between a head and a tail: none, one, and enough bytes to
  // be copied on the pool.
  EXPECT_EQ(reply_text(raw_json_joined("[", {}, "]")), R"({"ok":true,"value":[]})");
  EXPECT_EQ(reply_text(raw_json_joined("{\"n\":[", {"1"}, "]}")), R"({"ok":true,"value":{"n":[1]}})");
  std::vector<std::string> items;
  std::string expected = "[";
  // Lengths run from 2 to 201 bytes, about 4 MB in all. Both end characters are overwritten with
  // quotes, so each item is a JSON string; when i is 0 it is the empty one.
  for (int i = 0; i < 40000; ++i) {
    std::string item(static_cast<std::size_t>(i % 200 + 2), static_cast<char>('a' + i % 26));
    item.front() = item.back() = '"';
    if (i > 0) expected += ',';
    expected += item;
    // The move comes after item has been added to expected, because its content cannot be relied
    // on afterwards.
    items.push_back(std::move(item));
  }
  expected += "]";
  EXPECT_EQ(reply_text(raw_json_joined("[", items, "]")), R"({"ok":true,"value":)" + expected + "}");
  // Without raw parts the text is the document's own dump.
  Json plain = {{"b", 2}, {"a", Json::array({"\n"})}};
  std::string out;
  append_json(out, plain);
  EXPECT_EQ(out, plain.dump());
}

}  // namespace
}  // namespace vaskel::commands
