// The front end's command layer: finds a command by its exact name, takes its
// arguments out of the JSON payload by key, runs it in place or as a task,
// and answers exactly once with the value or the error.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel {

class AppState;
class ExportedFiles;
class PendingLinks;
class SelfWrites;
namespace platform {
class Shell;
}
namespace print_export {
class PrintState;
}

namespace commands {

using Json = nlohmann::ordered_json;

// An answer: the value, or the error value (an AppError's object, or the
// plain string of an argument failure).
using Answer = std::expected<Json, Json>;

// The shared state objects registered at start-up, and the application.
struct Context {
  AppState* state = nullptr;
  SelfWrites* self_writes = nullptr;
  platform::Shell* shell = nullptr;
  PendingLinks* pending_links = nullptr;
  ExportedFiles* exported_files = nullptr;
  print_export::PrintState* print_state = nullptr;
};

struct Call {
  std::string name;
  // None when the shell delivered raw bytes instead of JSON.
  std::optional<nlohmann::json> payload;
  std::string window = "main";
  std::function<void(Answer)> reply;
};

// In place on the caller's thread, or as a task on the command pool (whose
// handler moves blocking work and dialogs to the blocking pool itself).
enum class Runs { sync, task };

// Reads one command's arguments; each reader fails with the shell's own
// argument-error string, naming the key and the command.
class Args {
 public:
  Args(std::string_view command, const std::optional<nlohmann::json>& payload) : command_(command), payload_(payload) {}

  std::expected<std::string, Json> str(std::string_view key) const;
  std::expected<std::optional<std::string>, Json> opt_str(std::string_view key) const;
  std::expected<bool, Json> boolean(std::string_view key) const;
  std::expected<std::optional<bool>, Json> opt_boolean(std::string_view key) const;
  std::expected<std::uint64_t, Json> u64(std::string_view key) const;
  std::expected<std::optional<std::uint64_t>, Json> opt_u64(std::string_view key) const;
  std::expected<std::int64_t, Json> i64(std::string_view key) const;
  std::expected<std::optional<std::int64_t>, Json> opt_i64(std::string_view key) const;
  std::expected<std::vector<std::string>, Json> strings(std::string_view key) const;
  // A named enumeration: one of `words`.
  std::expected<std::string, Json> word(std::string_view key, std::span<const std::string_view> words) const;
  std::expected<std::optional<std::string>, Json> opt_word(std::string_view key,
                                                           std::span<const std::string_view> words) const;
  // A named record: the raw JSON value, checked by `convert`, which returns
  // the reader's description of a mismatch on failure.
  template <typename T>
  std::expected<T, Json> record(
      std::string_view key, const std::function<std::expected<T, std::string>(const nlohmann::json&)>& convert) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(v.error());
    if (!*v) return std::unexpected(missing(key));
    auto r = convert(**v);
    if (!r) return std::unexpected(mismatch(key, r.error()));
    return std::move(*r);
  }

  Json missing(std::string_view key) const;
  Json mismatch(std::string_view key, std::string_view description) const;

 private:
  // The value under the key (null pointer when absent), or the bytes-payload failure.
  std::expected<const nlohmann::json*, Json> lookup(std::string_view key) const;

  std::string_view command_;
  const std::optional<nlohmann::json>& payload_;
};

using Handler = std::function<Answer(Context&, const Args&, const Call&)>;

struct Command {
  std::string name;
  Runs runs;
  Handler handler;
};

// The whole table. Each area of the program adds its commands here.
class Table {
 public:
  void add(std::string name, Runs runs, Handler handler);
  // Exact, byte for byte; the first command added under a name.
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Command> commands_;
  // Positions in commands_ by name, kept by this table as it grows.
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

// The table of every command built so far.
const Table& table();

// True when the name is a command (the call is then answered, now or later);
// false otherwise, and the shell answers "Command {} not found".
bool dispatch_command(Context& ctx, Call call);

// A value whose JSON text is already written (a large reply streamed from a
// walk): reply_text copies its bytes as they are. Only transports look
// inside answers, and they all go through reply_text.
Json raw_json(std::string text);
// The same for items written ahead, joined by commas between a head and a
// tail straight into the value.
Json raw_json_joined(std::string_view head, const std::vector<std::string>& items, std::string_view tail);
bool is_raw_json(const Json& v);

// The reply of a transport, compact, invalid UTF-8 replaced:
// {"ok":true,"value":...} or {"ok":false,"error":...}.
std::string reply_text(const Answer& answer);
// The same text handed to `out` in pieces: a raw value's text goes out from
// where it is, without being copied into a reply first.
void write_reply(const Answer& answer, const std::function<void(std::string_view)>& out);
// Any value as compact JSON text, raw parts included.
void append_json(std::string& out, const Json& v);

// The shell's answer for a name that is no command.
Json not_found_answer(std::string_view name);

// Turns a domain result into an answer: the value as JSON (null for nothing
// and for an empty optional), or the AppError's object.
template <typename T>
Json to_json_value(const T& v);

template <typename T>
Answer answer(const Result<T>& r) {
  if (!r) return std::unexpected(r.error().to_json());
  if constexpr (std::is_void_v<T>) return Json(nullptr);
  else return to_json_value(*r);
}

inline Answer answer(const Status& r) {
  if (!r) return std::unexpected(r.error().to_json());
  return Json(nullptr);
}

template <typename T>
Json to_json_value(const T& v) {
  if constexpr (requires { v.to_json(); }) {
    return Json(v.to_json());
  } else if constexpr (requires {
                         v.has_value();
                         *v;
                       } &&
                       !std::is_same_v<T, std::string>) {
    return v ? to_json_value(*v) : Json(nullptr);
  } else if constexpr (requires {
                         v.begin();
                         v.end();
                         typename T::value_type;
                       } &&
                       !std::is_same_v<T, std::string>) {
    Json arr = Json::array();
    for (const auto& e : v) arr.push_back(to_json_value(e));
    return arr;
  } else {
    return Json(v);
  }
}

}  // namespace commands
}  // namespace vaskel

// Early return of an argument failure: VTRY, named for what it checks.
#define VARG(expr) VTRY_AS_(expr, VASKEL_UNIQUE(varg_result_))

// Early return of an AppError as its JSON object.
#define VAPP(expr) VAPP_AS_(expr, VASKEL_UNIQUE(vapp_result_))
#define VAPP_AS_(expr, r)                                \
  ({                                                     \
    auto&& r = (expr);                                   \
    if (!r) return std::unexpected(r.error().to_json()); \
    std::move(r).value();                                \
  })
