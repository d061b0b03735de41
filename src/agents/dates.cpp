/*
 * Settles which day a daily-note call means: a date argument is checked for shape alone, and
 * without one the system's date command is asked, with a fixed day as the last resort.
 */
#include "agents/dates.hpp"

#include "base/fileio.hpp"
#include "base/process.hpp"
#include "base/util.hpp"

namespace vaskel::agents::dates {

namespace {

// Digits everywhere but hyphens at indexes 4 and 7: "2026-13-99" passes, "2026-1-05" fails with
// its nine characters.
bool day_shaped(std::string_view s) {
  if (s.size() != 10) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 4 || i == 7) {
      if (s[i] != '-') return false;
    } else if (s[i] < '0' || s[i] > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<std::string> day(const nlohmann::json& args) {
  if (args.is_object()) {
    const auto it = args.find("date");
    if (it != args.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      const auto& date = it->get_ref<const std::string&>();
      if (!day_shaped(date)) return fail(AppError::invalid_input("date must look like 2026-10-18"));
      return date;
    }
  }
  // The exit status is not looked at: whatever the command printed counts.
  if (auto run = process::run({"date", "+%Y-%m-%d"}); run && fileio::valid_utf8(run->out)) {
    // The command ends its output with a newline, which must not reach the caller.
    const auto today = util::trim(run->out);
    if (!today.empty()) return std::string(today);
  }
  return std::string("1970-01-01");
}

}  // namespace vaskel::agents::dates
