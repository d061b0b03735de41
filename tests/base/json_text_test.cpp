#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/json_text.hpp"

using namespace vaskel;

namespace {

std::string dumped(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string written(const std::string& s) {
  std::string out = "x";  // appended to, never replaced
  json_text::append_string(out, s);
  return out.substr(1);
}

}  // namespace

// The same bytes as nlohmann's dump, wherever the byte that needs an escape
// falls against the eight-byte runs that are copied whole.
TEST(JsonTextString, SameBytesAsTheDocumentDumpAtEveryPosition) {
  const std::vector<std::string> specials = {
      "\"",   "\\",  "\n", "\t", "\x01", "\x1f", "\x7f", " ", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80",
      "\xff", "\xc3"};
  for (const auto& sp : specials) {
    for (std::size_t len = 0; len <= 20; ++len) {
      for (std::size_t at = 0; at <= len; ++at) {
        std::string s(len, 'a');
        s.insert(at, sp);
        EXPECT_EQ(written(s), dumped(s)) << "special " << testing::PrintToString(sp) << " at " << at << " of " << len;
      }
    }
  }
  // Several escapes in one run, and runs of them.
  for (const std::string& s :
       std::vector<std::string>{"\"\"\"\"\"\"\"\"\"", "ab\\cd\"ef\ngh\x02ij", std::string(17, '\x05'), std::string()})
    EXPECT_EQ(written(s), dumped(s));
}

TEST(JsonTextInt, Digits) {
  for (std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1700000000005}, INT64_MIN, INT64_MAX}) {
    std::string out;
    json_text::append_int(out, v);
    EXPECT_EQ(out, nlohmann::json(v).dump());
  }
}
