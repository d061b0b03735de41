// Reading the dev host's answer lines in tests: the value of an answer that
// must succeed, the error of one that must fail; a mismatch fails the test
// and shows the whole line.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vaskel::testing {

inline nlohmann::ordered_json ok(const nlohmann::ordered_json& answer) {
  EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
  return answer.value("value", nlohmann::ordered_json());
}

inline nlohmann::ordered_json err(const nlohmann::ordered_json& answer) {
  EXPECT_FALSE(answer.value("ok", true)) << answer.dump();
  return answer.value("error", nlohmann::ordered_json());
}

}  // namespace vaskel::testing
