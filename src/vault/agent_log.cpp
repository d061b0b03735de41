#include "vault/agent_log.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fileio.hpp"
#include "base/json_strict.hpp"
#include "base/util.hpp"
#include "text/issues.hpp"
#include "vault/vault.hpp"

namespace vaskel::agent_log {

namespace {

thread_local std::optional<std::string> t_agent;

using ojson = nlohmann::ordered_json;

ojson opt_json(const std::optional<std::string>& v) { return v ? ojson(*v) : ojson(nullptr); }
ojson opt_json(const std::optional<std::int64_t>& v) { return v ? ojson(*v) : ojson(nullptr); }

// JSON leaves DEL and the C1 controls raw; escape them as well so that no
// record carries a control character a terminal or a line tool could act on.
// Outside strings a dump is plain ASCII, so these bytes only occur in strings.
std::string escape_controls(std::string s) {
  bool any = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x7F || (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                      static_cast<unsigned char>(s[i + 1]) <= 0x9F)) {
      any = true;
      break;
    }
  }
  if (!any) return s;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 16);
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    unsigned cp = 0;
    if (b == 0x7F) {
      cp = 0x7F;
    } else if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      cp = static_cast<unsigned char>(s[++i]);
    } else {
      out += s[i];
      continue;
    }
    out += "\\u00";
    out += kHex[cp >> 4];
    out += kHex[cp & 0xF];
  }
  return out;
}

// ---- Strict reading of one record ----

template <typename T>
using R = Result<T>;

// The value of a required key, refusing duplicates.
R<const json_strict::Value*> required(const json_strict::Object& o, std::string_view key) {
  auto v = VTRY(o.get(key));
  if (!v) return fail(AppError::json(std::string("missing field `") + std::string(key) + "`"));
  return v;
}

R<std::string> req_string(const json_strict::Object& o, std::string_view key) {
  auto v = VTRY(required(o, key));
  return json_strict::expect_string(*v, key);
}

R<std::int64_t> req_i64(const json_strict::Object& o, std::string_view key) {
  auto v = VTRY(required(o, key));
  return json_strict::expect_i64(*v, key);
}

R<std::optional<std::int64_t>> opt_i64(const json_strict::Object& o, std::string_view key) {
  auto v = VTRY(o.get(key));
  if (!v || v->is(json_strict::Type::null)) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>(VTRY(json_strict::expect_i64(*v, key)));
}

R<std::optional<std::string>> opt_string(const json_strict::Object& o, std::string_view key) {
  auto v = VTRY(o.get(key));
  if (!v) return std::optional<std::string>{};
  return json_strict::expect_optional_string(*v, key);
}

R<Event> read_event(std::string_view line) {
  auto value = VTRY(json_strict::parse(line));
  auto o = VTRY(json_strict::Object::of(value, "event"));
  auto kind = VTRY(req_string(o, "kind"));
  if (kind == "claim") {
    Event::Claim c;
    c.at = VTRY(req_i64(o, "at"));
    c.agent = VTRY(req_string(o, "agent"));
    c.rel = VTRY(req_string(o, "rel"));
    c.title = VTRY(req_string(o, "title"));
    return Event{std::move(c)};
  }
  if (kind == "write") {
    Event::Write w;
    w.at = VTRY(req_i64(o, "at"));
    w.agent = VTRY(req_string(o, "agent"));
    w.rel = VTRY(req_string(o, "rel"));
    w.before = VTRY(opt_i64(o, "before"));
    return Event{std::move(w)};
  }
  if (kind == "call") {
    Event::Call c;
    c.at = VTRY(req_i64(o, "at"));
    c.agent = VTRY(req_string(o, "agent"));
    c.tool = VTRY(req_string(o, "tool"));
    c.rel = VTRY(opt_string(o, "rel"));
    auto ok = VTRY(required(o, "ok"));
    c.ok = VTRY(json_strict::expect_bool(*ok, "ok"));
    return Event{std::move(c)};
  }
  if (kind == "status") {
    Event::Status s;
    s.at = VTRY(req_i64(o, "at"));
    s.agent = VTRY(req_string(o, "agent"));
    s.text = VTRY(req_string(o, "text"));
    return Event{std::move(s)};
  }
  return fail(AppError::json("unknown variant `" + kind + "`"));
}

// ---- The locked log file ----

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the log for appending and holds an exclusive advisory lock on it, so
// that appends and trims of every process that serves this vault take turns.
// A trim replaces the file by a rename, so a lock won on a file that has just
// been replaced protects nothing: such a file is dropped and the new one
// opened and locked instead. A child forked during an append shares the
// locked descriptor until it execs (close-on-exec), so nothing may fork
// without exec and then append.
//
// The final component is not followed, and only a regular file is taken: a
// planted link must not make us append to a file elsewhere, and a FIFO of
// that name must not block the writer.
bool open_locked(const fs::path& path, Fd& out, struct stat& st) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    Fd f(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (f.fd < 0) return false;
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int r;
    do r = ::flock(f.fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    // A file system without advisory locks still gets its records, only
    // without the serialisation.
    if (r != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return false;
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0) continue;  // removed meanwhile: create anew
    if (!same_file(st, now)) continue;
    if (::fstat(f.fd, &st) != 0) return false;
    out.fd = f.fd;
    f.fd = -1;
    return true;
  }
  return false;
}

// Cuts the log to its newer half. Works on the raw bytes: one line that is not
// UTF-8 must not keep the file growing without bound.
void trim(const fs::path& path, mode_t mode) {
  auto bytes = fileio::read_file(path);
  if (!bytes) return;
  std::string_view text = *bytes;
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    auto line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = nl + 1;
  }
  std::string kept;
  kept.reserve(text.size() / 2 + 64);
  for (std::size_t i = lines.size() / 2; i < lines.size(); ++i) {
    kept += lines[i];
    kept += '\n';
  }
  (void)fileio::replace_file(path, kept, {.mode = mode & 07777, .follow_link = false});
}

}  // namespace

fs::path log_path(const fs::path& vault) { return vault::data_dir(vault) / "agent-log.jsonl"; }

std::string_view Event::kind() const {
  static constexpr std::string_view kKinds[] = {"claim", "write", "call", "status"};
  return kKinds[record.index()];
}

std::int64_t Event::at() const {
  return std::visit([](const auto& r) { return r.at; }, record);
}

const std::string& Event::agent() const {
  return std::visit([](const auto& r) -> const std::string& { return r.agent; }, record);
}

ojson to_json(const Event& e) {
  ojson j = ojson::object();
  j["kind"] = std::string(e.kind());
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        j["at"] = r.at;
        j["agent"] = r.agent;
        if constexpr (std::is_same_v<T, Event::Claim>) {
          j["rel"] = r.rel;
          j["title"] = r.title;
        } else if constexpr (std::is_same_v<T, Event::Write>) {
          j["rel"] = r.rel;
          j["before"] = opt_json(r.before);
        } else if constexpr (std::is_same_v<T, Event::Call>) {
          j["tool"] = r.tool;
          j["rel"] = opt_json(r.rel);
          j["ok"] = r.ok;
        } else {
          j["text"] = r.text;
        }
      },
      e.record);
  return j;
}

void to_json(ojson& j, const Event& e) { j = to_json(e); }

std::string to_line(const Event& e) {
  return escape_controls(to_json(e).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<Event> parse_line(std::string_view line) {
  auto e = read_event(line);
  if (!e) return std::nullopt;
  return std::move(*e);
}

void append(const fs::path& vault, const Event& e) {
  auto path = log_path(vault);
  std::string line = to_line(e);
  line += '\n';

  Fd f;
  struct stat st {};
  if (!open_locked(path, f, st)) return;
  auto size = static_cast<off_t>(st.st_size);
  // A line left unfinished by a writer that died must not swallow this record.
  if (size > 0) {
    char last = 0;
    if (::pread(f.fd, &last, 1, size - 1) == 1 && last != '\n') line.insert(line.begin(), '\n');
  }
  // A write that stops halfway would glue the next record onto a broken line:
  // take the partial line back out.
  if (!fileio::write_all(f.fd, line)) (void)::ftruncate(f.fd, size);
  if (::fstat(f.fd, &st) != 0) return;
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxLogBytes) trim(path, st.st_mode);
}  // closing the file releases the lock

std::optional<std::string> current_agent() { return t_agent; }

namespace detail {
AgentScope::AgentScope(std::string_view agent) {
  auto name = issues::claim_name(agent);
  if (name.empty()) name = "agent";
  saved_ = std::exchange(t_agent, std::move(name));
}
AgentScope::~AgentScope() { t_agent = std::move(saved_); }
}  // namespace detail

void record_claim(const fs::path& vault, std::string_view agent, std::string_view rel, std::string_view title) {
  append(vault, Event{Event::Claim{util::now_ms(), issues::claim_name(agent), std::string(rel), std::string(title)}});
}

void record_write(const fs::path& vault, std::string_view rel, std::optional<std::int64_t> before) {
  if (!t_agent) return;
  append(vault, Event{Event::Write{util::now_ms(), *t_agent, std::string(rel), before}});
}

void record_status(const fs::path& vault, std::string_view text) {
  if (!t_agent) return;
  append(vault, Event{Event::Status{util::now_ms(), *t_agent, std::string(text)}});
}

void record_call(const fs::path& vault, std::string_view tool, std::optional<std::string> rel, bool ok) {
  if (!t_agent) return;
  append(vault, Event{Event::Call{util::now_ms(), *t_agent, std::string(tool), std::move(rel), ok}});
}

}  // namespace vaskel::agent_log
