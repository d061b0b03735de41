/*
 * Checks the table that tools() returns, mostly as plain data: names and order, access levels, and
 * the JSON schemas given to agents. Tests copy the table and pick entries through by_name,
 * comparing either JSON values or the exact dumped text. The last test sends each entry through
 * call() on a temporary vault, so a listed name is also shown to reach the dispatcher.
 */
#include "agents/tools_catalogue.hpp"

#include <set>

#include <gtest/gtest.h>

#include "agents/tools.hpp"
#include "support/scoped_env.hpp"
#include "support/tempdir.hpp"

namespace vaskel::agents::tools {
namespace {

using nlohmann::json;

// Returns a reference into the vector passed in, so that vector has to outlive it; callers here
// keep it in a local. An unknown name records a failure without ending the test and yields an
// empty static entry, since a reference must refer to something.
const Tool& by_name(const std::vector<Tool>& all, std::string_view name) {
  for (const auto& t : all)
    if (t.name == name) return t;
  static Tool none;
  ADD_FAILURE() << "no tool " << name;
  return none;
}

// Compares the whole list, so moving a tool fails just as adding or dropping one does. A new tool
// needs a place here, and the totals in this test and the next move with it.
TEST(CliCatalogue, ThirtyUniqueToolsInFixedOrder) {
  const auto all = tools();
  const std::vector<std::string> want = {
      "vault_info",        "list_notes",       "read_note",          "search_notes",  "open_in_app",  "set_status",
      "get_backlinks",     "list_tasks",       "get_daily_note",     "create_note",   "update_note",  "append_to_note",
      "add_to_daily_note", "complete_task",    "create_folder",      "rename_note",   "move_note",    "delete_note",
      "get_outline",       "read_section",     "edit_section",       "list_projects", "list_issues",  "next_issue",
      "claim_issue",       "set_issue_status", "set_issue_priority", "move_issue",    "add_decision", "add_issue",
  };
  std::vector<std::string> names;
  for (const auto& t : all) names.push_back(t.name);
  EXPECT_EQ(names, want);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 30u);
}

// The totals are cumulative, as a level includes the tools of the levels below it: 14 at read, 13
// more at write make 27, and 3 more at full make 30.
TEST(CliCatalogue, LevelsGiveFourteenTwentySevenThirty) {
  const auto all = tools();
  auto count = [&](Level l) {
    std::size_t n = 0;
    // The comparison adds 0 or 1 and relies on the levels being ordered off, read, write, full.
    for (const auto& t : all) n += t.level <= l;
    return n;
  };
  EXPECT_EQ(count(Level::off), 0u);
  EXPECT_EQ(count(Level::read), 14u);
  EXPECT_EQ(count(Level::write), 27u);
  EXPECT_EQ(count(Level::full), 30u);
  std::vector<std::string> full;
  for (const auto& t : all)
    if (t.level == Level::full) full.push_back(t.name);
  EXPECT_EQ(full, (std::vector<std::string>{"rename_note", "move_note", "delete_note"}));
  std::vector<std::string> read;
  for (const auto& t : all)
    if (t.level == Level::read) read.push_back(t.name);
  EXPECT_EQ(read,
            (std::vector<std::string>{"vault_info", "list_notes", "read_note", "search_notes", "open_in_app",
                                      "set_status", "get_backlinks", "list_tasks", "get_daily_note", "get_outline",
                                      "read_section", "list_projects", "list_issues", "next_issue"}));
}

TEST(CliCatalogue, ObjectSchemaShape) {
  EXPECT_EQ(object(json::object(), {}).dump(), R"({"properties":{},"required":[],"type":"object"})");
  // Object keys are dumped sorted, so a precedes b although b was given first, while the required
  // array keeps the order of the call.
  EXPECT_EQ(object({{"b", {{"type", "string"}}}, {"a", {{"type", "integer"}}}}, {"b", "a"}).dump(),
            R"({"properties":{"a":{"type":"integer"},"b":{"type":"string"}},"required":["b","a"],"type":"object"})");
}

TEST(CliCatalogue, SchemasAgentsRelyOn) {
  const auto all = tools();
  EXPECT_EQ(by_name(all, "vault_info").input_schema.dump(), R"({"properties":{},"required":[],"type":"object"})");
  EXPECT_EQ(by_name(all, "list_tasks").input_schema.dump(), R"({"properties":{},"required":[],"type":"object"})");
  EXPECT_EQ(by_name(all, "update_note").input_schema, by_name(all, "append_to_note").input_schema);
  EXPECT_EQ(by_name(all, "update_note").input_schema["required"], json({"path", "content"}));
  EXPECT_EQ(by_name(all, "move_note").input_schema["required"], json({"path"}));
  // Whole objects are compared, so a description added beside the type would fail here.
  EXPECT_EQ(by_name(all, "open_in_app").input_schema["properties"]["line"], json({{"type", "integer"}}));
  EXPECT_EQ(by_name(all, "complete_task").input_schema["properties"]["line"], json({{"type", "integer"}}));
  EXPECT_EQ(by_name(all, "complete_task").input_schema["required"], json({"path", "line", "text"}));
  EXPECT_EQ(by_name(all, "search_notes").input_schema["properties"]["query"], json({{"type", "string"}}));
  EXPECT_EQ(by_name(all, "search_notes").input_schema["properties"]["limit"].dump(),
            R"({"description":"Default 20, max 100","type":"integer"})");
  // add_to_daily_note's text shares the content schema.
  EXPECT_EQ(by_name(all, "add_to_daily_note").input_schema["properties"]["text"],
            by_name(all, "create_note").input_schema["properties"]["content"]);
  EXPECT_EQ(by_name(all, "edit_section").input_schema["properties"]["mode"].dump(),
            R"({"enum":["replace","append","prepend"],"type":"string"})");
  EXPECT_EQ(by_name(all, "edit_section").input_schema["required"], json({"path", "content"}));
  EXPECT_EQ(by_name(all, "move_issue").input_schema["properties"]["position"].dump(),
            R"({"description":"Default after","enum":["before","after"],"type":"string"})");
  EXPECT_EQ(by_name(all, "move_issue").input_schema["required"],
            json({"path", "line", "text", "target_line", "target_text"}));
  EXPECT_EQ(by_name(all, "set_issue_priority").input_schema["properties"]["priority"]["enum"],
            json({"urgent", "high", "medium", "low", "none"}));
  EXPECT_EQ(by_name(all, "add_decision").input_schema["properties"]["decision"], json({{"type", "string"}}));
}

TEST(CliCatalogue, EveryPropertyHasATypeAndEveryRequiredNameExists) {
  for (const auto& t : tools()) {
    ASSERT_EQ(t.input_schema["type"], "object") << t.name;
    const auto& props = t.input_schema["properties"];
    ASSERT_TRUE(props.is_object()) << t.name;
    for (const auto& [name, schema] : props.items()) EXPECT_TRUE(schema.contains("type")) << t.name << "." << name;
    // A required name missing from the properties would demand an argument that the schema never
    // describes.
    for (const auto& r : t.input_schema["required"]) EXPECT_TRUE(props.contains(r.get<std::string>())) << t.name;
    EXPECT_FALSE(t.description.empty()) << t.name;
    EXPECT_NE(t.level, Level::off) << t.name;
  }
}

// Near misses that a prefix or case-blind lookup would accept: one letter more and a capital first
// letter. A miss is a null pointer.
TEST(CliCatalogue, FindIsExact) {
  EXPECT_NE(find("get_outline"), nullptr);
  EXPECT_EQ(find("get_outlines"), nullptr);
  EXPECT_EQ(find("Get_outline"), nullptr);
  EXPECT_EQ(find(""), nullptr);
}

// Every entry carries the handler that runs it (or, for the tools that write
// their own result, the streamer), and the dispatcher reaches each one by its
// name: a call may fail on its arguments, never as unknown.
TEST(CliCatalogue, EveryEntryDispatchesToItsOwnHandler) {
  vaskel::testing::TempVault v;
  vaskel::testing::ScopedHome home;
  for (const auto& t : tools()) {
    ASSERT_TRUE(t.handler || t.streamer) << t.name;
    // Full access keeps the level check from refusing first. Success and argument errors both
    // pass; the unknown tool message is what fails.
    const auto r = call(v.root(), Level::full, t.name, json::object());
    if (!r) {
      EXPECT_EQ(r.error().message().find("unknown tool"), std::string::npos) << t.name << ": " << r.error().message();
    }
  }
  // Pins the wording the loop searches for. Were the message to change, the loop would find
  // nothing and prove nothing.
  const auto unknown = call(v.root(), Level::full, "no_such_tool", json::object());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "invalid input: unknown tool: no_such_tool");
}

}  // namespace
}  // namespace vaskel::agents::tools
