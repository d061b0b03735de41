// Reading the dev host's answer lines in tests: the value of a success, the
// error of a failure (each checked), and the request lines that queue a
// dialog's answer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

// An AppError's JSON object.
inline nlohmann::ordered_json app_error(std::string_view kind, std::string_view message) {
  return {{"kind", kind}, {"message", message}};
}

inline std::string dialog(const nlohmann::ordered_json& answer) {
  return nlohmann::ordered_json{{"dialog", answer}}.dump();
}

}  // namespace vaskel::testing
