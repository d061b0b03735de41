#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

#include "agents/mcp.hpp"
#include "agents/presence.hpp"
#include "base/fileio.hpp"
#include "base/json_text.hpp"
#include "base/thread_pool.hpp"
#include "base/util.hpp"

namespace vaskel::agents::mcp {

using nlohmann::json;

namespace {

// Deeper nesting is answered as a parse error: writing a response echoes the
// id, and a hostile id nested a million deep would exhaust the stack.
constexpr std::size_t kMaxDepth = 512;

bool too_deep(std::string_view line) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// What the reader hands out: a line, or word that one was over the cap.
struct Line {
  std::string text;
  bool too_long = false;
};

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its "\n" and one "\r" before it; none at the end.
  // A line longer than kMaxMessage is never held whole: its bytes are
  // dropped as they come, up to its end.
  Result<std::optional<Line>> next() {
    for (;;) {
      if (const auto nl = buf_.find('\n', scanned_); nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        scanned_ = 0;
        if (skipping_) {
          skipping_ = false;
          return std::optional<Line>(Line{{}, true});
        }
        return finish(std::move(line));
      }
      if (skipping_) {
        buf_.clear();
      } else if (buf_.size() > kMaxMessage + 1) {
        // Over the cap even with a "\r" before its end.
        skipping_ = true;
        buf_.clear();
      }
      scanned_ = buf_.size();
      if (eof_) {
        if (skipping_) {
          skipping_ = false;
          return std::optional<Line>(Line{{}, true});
        }
        if (buf_.empty()) return std::optional<Line>();
        std::string line = std::move(buf_);
        buf_.clear();
        scanned_ = 0;
        return finish(std::move(line));
      }
      char chunk[65536];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(AppError::io_errno(errno));
      }
      if (n == 0) {
        eof_ = true;
      } else {
        buf_.append(chunk, static_cast<std::size_t>(n));
      }
    }
  }

 private:
  static Result<std::optional<Line>> finish(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxMessage) return std::optional<Line>(Line{{}, true});
    if (!fileio::valid_utf8(line)) return fail(AppError(ErrorKind::io, "stream did not contain valid UTF-8"));
    return std::optional<Line>(Line{std::move(line), false});
  }

  int fd_;
  std::string buf_;
  std::size_t scanned_ = 0;
  bool eof_ = false;
  bool skipping_ = false;
};

// Writes a response to the output a chunk at a time; after the first
// failed write it drops the rest and keeps the error.
class FdWriter final : public json_text::Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  Status status() const { return status_; }

 private:
  void drain(std::string_view bytes) override {
    if (status_) status_ = fileio::write_all(fd_, bytes);
  }
  int fd_;
  Status status_;
};

}  // namespace

Status serve(int in_fd, int out_fd, const std::filesystem::path& vault, Level level, presence::Presence* presence) {
  ::signal(SIGPIPE, SIG_IGN);
  LineReader reader(in_fd);
  std::string client;
  bool large = false;
  for (;;) {
    auto next = VTRY(reader.next());
    if (!next) return {};
    if (next->too_long) {
      VCHECK(
          fileio::write_all(out_fd, dump(error(nullptr, kParseError, "message too long: the limit is 2 MiB")) + "\n"));
      continue;
    }
    const std::string& line = next->text;
    if (util::trim(line).empty()) continue;

    const auto t0 = std::chrono::steady_clock::now();
    FdWriter out(out_fd);
    bool responded = true;
    json message =
        too_deep(line) ? json(json::value_t::discarded) : json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded()) {
      out.out() += dump(error(nullptr, kParseError, "parse error"));
    } else {
      if (message.is_object()) {
        const auto method = message.find("method");
        if (method != message.end() && method->is_string() && method->get_ref<const std::string&>() == "initialize") {
          client = "unknown";
          const auto params = message.find("params");
          if (params != message.end() && params->is_object()) {
            const auto info = params->find("clientInfo");
            if (info != params->end() && info->is_object()) {
              const auto name = info->find("name");
              if (name != info->end() && name->is_string()) client = name->get<std::string>();
            }
          }
          if (presence) presence->set_client(client);
        }
      }
      // The response goes out as it is written: a tool's result as large
      // as a note is never held whole.
      responded = handle_to(vault, level, client, message, out);
      large = std::chrono::steady_clock::now() - t0 >= kLargeJob;
    }
    if (responded) {
      out.out().push_back('\n');
      out.flush();
      VCHECK(out.status());
    }
    // After a vault-wide call the process keeps running: its memory goes back.
    if (std::exchange(large, false)) release_free_memory();
  }
}

}  // namespace vaskel::agents::mcp
