#include "commands/dispatcher.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <unordered_map>

#include <fmt/core.h>

#include "base/json_text.hpp"
#include "commands/runtime.hpp"

namespace vaskel::commands {

namespace {

std::string describe_value(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::string: return fmt::format("string \"{}\"", v.get<std::string>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_value(v), expected);
}

}  // namespace

Json Args::missing(std::string_view key) const {
  return Json(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, command_,
                          command_, key));
}

Json Args::mismatch(std::string_view key, std::string_view description) const {
  return Json(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, description));
}

std::expected<const nlohmann::json*, Json> Args::lookup(std::string_view key) const {
  if (!payload_) {
    return std::unexpected(Json(fmt::format(
        "invalid args `{}` for command `{}`: command {} expected a value for key {} but the IPC call used a bytes payload",
        key, command_, command_, key)));
  }
  if (!payload_->is_object()) return static_cast<const nlohmann::json*>(nullptr);
  auto it = payload_->find(key);
  if (it == payload_->end()) return static_cast<const nlohmann::json*>(nullptr);
  return &*it;
}

#define VASKEL_OPTIONAL_READER(NAME, OPT_NAME, TYPE)                                         \
  std::expected<TYPE, Json> Args::NAME(std::string_view key) const {                         \
    auto v = OPT_NAME(key);                                                                  \
    if (!v) return std::unexpected(v.error());                                               \
    if (!*v) {                                                                               \
      auto raw = lookup(key);                                                                \
      if (*raw) return std::unexpected(mismatch(key, invalid_type(**raw, expected_##NAME))); \
      return std::unexpected(missing(key));                                                  \
    }                                                                                        \
    return std::move(**v);                                                                   \
  }

namespace {
constexpr std::string_view expected_str = "a string";
constexpr std::string_view expected_boolean = "a boolean";
constexpr std::string_view expected_u64 = "u64";
constexpr std::string_view expected_i64 = "i64";
}  // namespace

std::expected<std::optional<std::string>, Json> Args::opt_str(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::optional<std::string>();
  if (!(*v)->is_string()) return std::unexpected(mismatch(key, invalid_type(**v, expected_str)));
  return std::optional<std::string>((*v)->get<std::string>());
}

std::expected<std::optional<bool>, Json> Args::opt_boolean(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::optional<bool>();
  if (!(*v)->is_boolean()) return std::unexpected(mismatch(key, invalid_type(**v, expected_boolean)));
  return std::optional<bool>((*v)->get<bool>());
}

std::expected<std::optional<std::uint64_t>, Json> Args::opt_u64(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::optional<std::uint64_t>();
  const auto& j = **v;
  if (j.is_number_unsigned()) return std::optional<std::uint64_t>(j.get<std::uint64_t>());
  if (j.is_number_integer()) {
    if (j.get<std::int64_t>() >= 0)
      return std::optional<std::uint64_t>(static_cast<std::uint64_t>(j.get<std::int64_t>()));
    return std::unexpected(
        mismatch(key, fmt::format("invalid value: integer `{}`, expected u64", j.get<std::int64_t>())));
  }
  return std::unexpected(mismatch(key, invalid_type(j, expected_u64)));
}

std::expected<std::optional<std::int64_t>, Json> Args::opt_i64(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::optional<std::int64_t>();
  const auto& j = **v;
  if (j.is_number_integer() && !j.is_number_unsigned()) return std::optional<std::int64_t>(j.get<std::int64_t>());
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::optional<std::int64_t>(static_cast<std::int64_t>(u));
    return std::unexpected(mismatch(key, fmt::format("invalid value: integer `{}`, expected i64", u)));
  }
  return std::unexpected(mismatch(key, invalid_type(j, expected_i64)));
}

VASKEL_OPTIONAL_READER(str, opt_str, std::string)
VASKEL_OPTIONAL_READER(boolean, opt_boolean, bool)
VASKEL_OPTIONAL_READER(u64, opt_u64, std::uint64_t)
VASKEL_OPTIONAL_READER(i64, opt_i64, std::int64_t)
#undef VASKEL_OPTIONAL_READER

std::expected<std::vector<std::string>, Json> Args::strings(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::unexpected(missing(key));
  const auto& j = **v;
  if (!j.is_array()) return std::unexpected(mismatch(key, invalid_type(j, "a sequence")));
  std::vector<std::string> out;
  out.reserve(j.size());
  for (const auto& e : j) {
    if (!e.is_string()) return std::unexpected(mismatch(key, invalid_type(e, expected_str)));
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::expected<std::optional<std::string>, Json> Args::opt_word(std::string_view key,
                                                               std::span<const std::string_view> words) const {
  auto s = opt_str(key);
  if (!s) return std::unexpected(s.error());
  if (!*s) return std::optional<std::string>();
  for (auto w : words)
    if (w == **s) return s;
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) list += fmt::format("{}`{}`", i ? ", " : "", words[i]);
  return std::unexpected(mismatch(key, fmt::format("unknown variant `{}`, expected one of {}", **s, list)));
}

std::expected<std::string, Json> Args::word(std::string_view key, std::span<const std::string_view> words) const {
  auto v = opt_word(key, words);
  if (!v) return std::unexpected(v.error());
  if (!*v) {
    auto raw = lookup(key);
    if (*raw) return std::unexpected(mismatch(key, invalid_type(**raw, expected_str)));
    return std::unexpected(missing(key));
  }
  return std::move(**v);
}

void Table::add(std::string name, Runs runs, Handler handler) {
  index_.emplace(name, commands_.size());
  commands_.push_back(Command{std::move(name), runs, std::move(handler)});
}

const Command* Table::find(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : &commands_[it->second];
}

std::vector<std::string> Table::names() const {
  std::vector<std::string> out;
  for (const auto& c : commands_) out.push_back(c.name);
  return out;
}

namespace {

// Marks a binary value as JSON text written ahead.
constexpr std::uint8_t kRawSubtype = 0x4a;

bool holds_raw(const Json& v) {
  if (is_raw_json(v)) return true;
  if (v.is_structured())
    for (const auto& e : v)
      if (holds_raw(e)) return true;
  return false;
}

}  // namespace

Json raw_json(std::string text) {
  return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kRawSubtype);
}

bool is_raw_json(const Json& v) {
  return v.is_binary() && v.get_binary().has_subtype() && v.get_binary().subtype() == kRawSubtype;
}

void append_json(std::string& out, const Json& v) {
  if (is_raw_json(v)) {
    const auto& bytes = v.get_binary();
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } else if (!holds_raw(v)) {
    out += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else if (v.is_object()) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : v.items()) {
      if (!first) out.push_back(',');
      first = false;
      json_text::append_string(out, key);
      out.push_back(':');
      append_json(out, value);
    }
    out.push_back('}');
  } else {
    out.push_back('[');
    bool first = true;
    for (const auto& e : v) {
      if (!first) out.push_back(',');
      first = false;
      append_json(out, e);
    }
    out.push_back(']');
  }
}

std::string reply_text(const Answer& answer) {
  std::string out = answer ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  append_json(out, answer ? *answer : answer.error());
  out.push_back('}');
  return out;
}

Json not_found_answer(std::string_view name) { return Json(fmt::format("Command {} not found", name)); }

namespace {

Answer run_guarded(const Command& cmd, Context& ctx, const Call& call) {
  try {
    Args args(cmd.name, call.payload);
    return cmd.handler(ctx, args, call);
  } catch (const std::exception& e) {
    return std::unexpected(AppError::other(e.what()).to_json());
  } catch (...) {
    return std::unexpected(AppError::other("command failed").to_json());
  }
}

}  // namespace

bool dispatch_command(Context& ctx, Call call) {
  const Command* cmd = table().find(call.name);
  if (!cmd) return false;
  if (cmd->runs == Runs::sync) {
    auto ans = run_guarded(*cmd, ctx, call);
    call.reply(std::move(ans));
    return true;
  }
  spawn_task([cmd, &ctx, call = std::move(call)]() mutable {
    auto ans = run_guarded(*cmd, ctx, call);
    call.reply(std::move(ans));
  });
  return true;
}

}  // namespace vaskel::commands
