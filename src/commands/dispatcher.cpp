/*
 * Keeps the table of commands, reads their typed arguments from a JSON payload, runs their
 * handlers and writes the answers as JSON text. A call goes from dispatch_command through the
 * table to run_guarded, which wraps the payload in Args for the handler, and the answer leaves
 * through call.reply. A handler may answer with JSON text it has already written; that text
 * travels inside a marked value, and the reply writers copy it out unparsed.
 */
#include "commands/dispatcher.hpp"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <unordered_map>

#include <fmt/core.h>

#include "base/json_text.hpp"
#include "base/thread_pool.hpp"
#include "commands/runtime.hpp"

namespace vaskel::commands {

namespace {

// Names the kind of a value for error messages, with the value itself for scalars: 5 gives
// "integer `5`", while an array gives just "sequence".
std::string describe_value(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::string: return fmt::format("string \"{}\"", v.get<std::string>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    // dump keeps the decimal point, so 2.0 is not shown as if it were an integer.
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

// Has three outcomes: an error when the call carries no JSON payload, a null pointer when the key
// is absent or the payload is not an object, and otherwise a pointer into the payload. A key that
// is present with the value null gives a real pointer, which lets callers tell it from an absent
// one.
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

// Makes a required reader out of an optional one. The optional reader gives the same empty result
// for an absent key and for null, so a second lookup separates them: null reports "invalid type:
// null, expected a string", an absent key reports the missing key. That lookup needs no error
// check, as the first one on the same key succeeded.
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
// The reader macro pastes its NAME onto "expected_", so these names must match the names of the
// readers.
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
  // The unsigned test comes first because is_number_integer is also true for unsigned values, and
  // a large one would not fit the signed read below.
  if (j.is_number_unsigned()) return std::optional<std::uint64_t>(j.get<std::uint64_t>());
  if (j.is_number_integer()) {
    // A signed value can still be non-negative when it was built in code and not parsed. -1 is
    // refused as an invalid value, and 1.0 falls through to the type error.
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
    // 9223372036854775807 passes; one more is refused instead of wrapping to a negative number.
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
  // Unlike the optional readers, null is not taken as absent here: it fails as a wrong type. An
  // empty array is a valid empty list, and a single element that is not a string refuses the whole
  // argument.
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
  // The match is exact, including case. On failure the message lists the choices, as in "unknown
  // variant `x`, expected one of `a`, `b`".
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
    // Separates null from an absent key in the same way as the reader macro.
    auto raw = lookup(key);
    if (*raw) return std::unexpected(mismatch(key, invalid_type(**raw, expected_str)));
    return std::unexpected(missing(key));
  }
  return std::move(**v);
}

void Table::add(std::string name, Runs runs, Handler handler) {
  // The size before the push is the position the command is about to take. The name is copied into
  // the index first, because the next line moves it away.
  index_.emplace(name, commands_.size());
  commands_.push_back(Command{std::move(name), runs, std::move(handler)});
}

// The result points at the table's own entry, and a task command holds on to it until it has run,
// so the entry must stay in place.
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

// Marks JSON text written ahead: an array of this marker and the text as a
// string, so that the text moves into the value and out without a copy.
constexpr std::uint8_t kRawSubtype = 0x4a;

// Tells whether written text sits anywhere inside the value. The marker check comes before the
// walk because a marked value is itself an array.
bool holds_raw(const Json& v) {
  if (is_raw_json(v)) return true;
  if (v.is_structured())
    for (const auto& e : v)
      if (holds_raw(e)) return true;
  return false;
}

// Only for values that passed is_raw_json. Returning a reference avoids copying the text.
const std::string& raw_text(const Json& v) { return v[1].get_ref<const std::string&>(); }

}  // namespace

// The text is not parsed or checked, so the caller must pass one complete JSON value. Parsing JSON
// text never yields a binary value, so parsed data cannot be mistaken for the marker.
Json raw_json(std::string text) {
  Json v = Json::array();
  v.push_back(Json::binary(std::vector<std::uint8_t>{}, kRawSubtype));
  v.push_back(Json(std::move(text)));
  return v;
}

Json raw_json_joined(std::string_view head, const std::vector<std::string>& items, std::string_view tail) {
  // Where each item goes, so that the items are copied in place on the
  // pool: the text of a large answer is megabytes.
  std::vector<std::size_t> at(items.size() + 1);
  // at[i] is the offset of item i and the last entry that of the tail. Head "[", items "1" and
  // "22" and tail "]" give offsets 1, 3 and 5 and the text "[1,22]"; the comma sits at 3 - 1 = 2.
  // Without items the tail follows the head directly.
  at[0] = head.size();
  for (std::size_t i = 0; i < items.size(); ++i) at[i + 1] = at[i] + items[i].size() + (i + 1 < items.size());
  std::string text;
  // The buffer is not zeroed first, so the head, the items, the commas and the tail must together
  // fill every byte of it.
  text.resize_and_overwrite(at.back() + tail.size(), [&](char* p, std::size_t n) {
    std::memcpy(p, head.data(), head.size());
    std::memcpy(p + at.back(), tail.data(), tail.size());
    // Each call writes only its own item and the comma after it, so calls for different items can
    // run at the same time without a lock.
    auto put = [&](std::size_t i) {
      std::memcpy(p + at[i], items[i].data(), items[i].size());
      if (i + 1 < items.size()) p[at[i + 1] - 1] = ',';
    };
    // 2 MiB; shorter texts are copied on the calling thread, without handing work to the pool.
    constexpr std::size_t kLarge = std::size_t{1} << 21;
    if (n < kLarge) {
      for (std::size_t i = 0; i < items.size(); ++i) put(i);
    } else {
      ThreadPool::shared().parallel_for(items.size(), put);
    }
    return n;
  });
  return raw_json(std::move(text));
}

bool is_raw_json(const Json& v) {
  // The size check protects the two index reads that follow.
  if (!v.is_array() || v.size() != 2 || !v[1].is_string()) return false;
  const Json& mark = v[0];
  return mark.is_binary() && mark.get_binary().has_subtype() && mark.get_binary().subtype() == kRawSubtype;
}

// Writes a value in one of three ways: marked text is copied as it stands, a value with no marked
// text inside goes to dump whole, and a container around marked text is written by hand so that
// its parts can take either route.
void append_json(std::string& out, const Json& v) {
  if (is_raw_json(v)) {
    const std::string& text = raw_text(v);
    // Into room made at once, without zeroing it first: see copy_bytes.
    const std::size_t at = out.size();
    // The first `at` bytes are the text already in out, which the resize keeps; only the part
    // after them is written.
    out.resize_and_overwrite(at + text.size(), [&](char* p, std::size_t n) {
      copy_bytes(p + at, text.data(), text.size());
      return n;
    });
  } else if (!holds_raw(v)) {
    // Invalid UTF-8 is replaced instead of making dump throw, so a bad byte in a string does not
    // lose the reply.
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
    // Only an array can get here: a scalar holds no marked text and has already gone to dump.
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

// Wraps the answer in its envelope: a value of 5 becomes {"ok":true,"value":5}, and a failure
// carries "error" instead of "value".
std::string reply_text(const Answer& answer) {
  std::string out = answer ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  const Json& v = answer ? *answer : answer.error();
  // Room for all of a large raw reply at once: growing to it would copy
  // megabytes again.
  if (is_raw_json(v)) out.reserve(out.size() + raw_text(v).size() + 1);
  append_json(out, v);
  out.push_back('}');
  return out;
}

// Hands a large written answer over in three pieces without copying it into a new string. The
// pieces form one reply, so the receiver must join them in order. Errors and ordinary values
// arrive as one piece.
void write_reply(const Answer& answer, const std::function<void(std::string_view)>& out) {
  if (answer && is_raw_json(*answer)) {
    out(R"({"ok":true,"value":)");
    out(raw_text(*answer));
    out("}");
  } else {
    out(reply_text(answer));
  }
}

Json not_found_answer(std::string_view name) { return Json(fmt::format("Command {} not found", name)); }

namespace {

// Turns whatever a handler throws into an error answer, so the caller still has something to reply
// with and the exception does not escape into the task runner.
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

// Returns false for an unknown name without calling reply, which leaves the answer to the caller.
// True means only that the command was taken on; its failure is reported through the reply.
bool dispatch_command(Context& ctx, Call call) {
  const Command* cmd = table().find(call.name);
  if (!cmd) return false;
  // A sync command runs on the calling thread, and its reply is made before this returns.
  if (cmd->runs == Runs::sync) {
    auto ans = run_guarded(*cmd, ctx, call);
    call.reply(std::move(ans));
    return true;
  }
  // The call is moved into the task because this function returns before the task needs it. The
  // command and the context are only referred to, so both must outlive the task.
  spawn_task([cmd, &ctx, call = std::move(call)]() mutable {
    auto ans = run_guarded(*cmd, ctx, call);
    call.reply(std::move(ans));
  });
  return true;
}

}  // namespace vaskel::commands
