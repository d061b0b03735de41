// Writing JSON text straight into a buffer, for replies too large to build
// as a document first. The bytes are those nlohmann's compact dump gives for
// the same values (no ASCII escaping; invalid UTF-8 replaced).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vaskel::json_text {

// `s` as a JSON string, quotes included.
void append_string(std::string& out, std::string_view s);

// The bytes of `s` escaped as inside a JSON string, without the quotes and
// without looking at UTF-8, so `s` may end or start inside a character.
void append_escaped(std::string& out, std::string_view s);

void append_int(std::string& out, std::int64_t v);

// Text written in pieces, so a reply need not be held whole: writers append
// to out() and call flush_if_full() between items; what collects goes on to
// drain() a chunk at a time.
class Writer {
 public:
  virtual ~Writer() = default;
  std::string& out() { return buf_; }
  void flush_if_full() {
    if (buf_.size() >= kChunk) flush();
  }
  void flush() {
    if (buf_.empty()) return;
    drain(buf_);
    buf_.clear();
  }

 protected:
  virtual void drain(std::string_view bytes) = 0;

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 16;
  std::string buf_;
};

// A writer that keeps everything it was given.
class StringWriter final : public Writer {
 public:
  // Everything written so far, taken out.
  std::string take() {
    flush();
    return std::move(text_);
  }

 private:
  void drain(std::string_view bytes) override { text_ += bytes; }
  std::string text_;
};

}  // namespace vaskel::json_text
