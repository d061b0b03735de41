// The search query language and the strict JSON reader.
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <string_view>

#include "base/json_strict.hpp"
#include "base/util.hpp"
#include "fuzz/fuzz.hpp"
#include "search/full_search.hpp"
#include "search/quick_search.hpp"
#include "search/search_query.hpp"

namespace {

using namespace vaskel;

// Nesting depth of a parsed value, without recursion.
std::size_t depth_of(const nlohmann::json& root) {
  // Each value waits on the stack with the number of containers around it. In [[1]] the outer
  // array gives 1, the inner one 2, and the number is passed over, so the depth is 2. A bare
  // scalar has depth 0, an empty array 1.
  std::size_t deepest = 0;
  std::vector<std::pair<const nlohmann::json*, std::size_t>> todo{{&root, 0}};
  while (!todo.empty()) {
    // Copied out, since pop_back destroys the element a reference would point at.
    auto [j, d] = todo.back();
    todo.pop_back();
    if (!j->is_structured()) continue;
    deepest = std::max(deepest, d + 1);
    for (const auto& child : *j) todo.push_back({&child, d + 1});
  }
  return deepest;
}

// Members are compared in order, which is why the reference is read as ordered_json. The recursion
// goes as deep as the tree, and it is called only on trees already checked against max_depth.
bool same_tree(const json_strict::Value& a, const json_strict::Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json_strict::Type::null: return true;
    case json_strict::Type::boolean: return a.as_bool() == b.as_bool();
    case json_strict::Type::integer: return a.as_i64() == b.as_i64() && a.as_u64() == b.as_u64();
    // A NaN differs even from itself, so the second test is there to let one pass.
    case json_strict::Type::number: return a.as_double() == b.as_double() || (a.as_double() != a.as_double());
    case json_strict::Type::string: return a.as_string() == b.as_string();
    case json_strict::Type::array:
      if (a.items().size() != b.items().size()) return false;
      for (std::size_t i = 0; i < a.items().size(); ++i)
        if (!same_tree(a.items()[i], b.items()[i])) return false;
      return true;
    case json_strict::Type::object:
      if (a.members().size() != b.members().size()) return false;
      for (std::size_t i = 0; i < a.members().size(); ++i)
        if (a.members()[i].key != b.members()[i].key || !same_tree(a.members()[i].value, b.members()[i].value))
          return false;
      return true;
  }
  return false;
}

}  // namespace

VASKEL_FUZZ_TARGET(query) {
  const auto parsed = search_query::parse(input);
  // The words and phrases that remain read the same when parsed again, and
  // hold no filter any more.
  const auto again = search_query::parse(parsed.text);
  FUZZ_CHECK(again.text == parsed.text, "parse(parse(q).text).text == parse(q).text: " + again.text);
  FUZZ_CHECK(!again.filters.any(), "no filter is left in the text");
  (void)search_query::word_count(input);
  (void)search_query::span(input);
  std::set<std::string> seen;
  for (const auto& t : quick_search::terms_of(input)) {
    // insert gives false in second for a term it already holds, so this finds repeats as well as
    // empty terms.
    FUZZ_CHECK(!t.empty() && seen.insert(t).second, "terms are distinct and not empty");
    // An unchanged length shows that trim found nothing to take off at either end.
    FUZZ_CHECK(util::trim(t).size() == t.size(), "terms hold no outer blank");
  }
  const std::string visible = full_search::visible(input);
  FUZZ_CHECK(visible.size() <= input.size(), "the visible text is a part of the line");
}

VASKEL_FUZZ_TARGET(strict_json) {
  const auto strict = json_strict::parse(input);
  // nlohmann skips a leading byte order mark, so its accept alone would take such a text. Here a
  // mark or a NUL byte counts as not JSON, and the strict reader has to refuse both.
  const bool bom = input.starts_with("\xEF\xBB\xBF");
  const bool nul = input.find('\0') != std::string_view::npos;
  const bool accepted = !bom && !nul && nlohmann::json::accept(input);
  if (!accepted) {
    FUZZ_CHECK(!strict, "only JSON is read");
    return;
  }
  // nlohmann keeps the last of duplicate keys; compare only without them.
  const auto j = nlohmann::ordered_json::parse(input);
  // Read a second time as plain json, because ordered_json is another type than the one depth_of
  // takes. At exactly max_depth the text must still be read.
  const std::size_t depth = depth_of(nlohmann::json::parse(input));
  FUZZ_CHECK(strict.has_value() == (depth <= json_strict::max_depth),
             "JSON is read unless nested too deep: " + (strict ? std::string("read") : strict.error().message()));
  if (!strict) return;
  bool duplicates = false;
  std::vector<const json_strict::Value*> todo{&*strict};
  while (!todo.empty()) {
    const auto* v = todo.back();
    todo.pop_back();
    // Fresh for each value, because only a key repeated within the same object is a duplicate; the
    // same key in two objects is not.
    std::set<std::string> keys;
    for (const auto& m : v->members()) {
      // Once a duplicate is found the insert is skipped, which no longer matters as the flag stays
      // set.
      duplicates = duplicates || !keys.insert(m.key).second;
      todo.push_back(&m.value);
    }
    for (const auto& item : v->items()) todo.push_back(&item);
  }
  if (!duplicates) FUZZ_CHECK(same_tree(*strict, json_strict::from_json(j)), "the same tree as nlohmann's");
}
