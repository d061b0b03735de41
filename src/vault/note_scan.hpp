// Reading every note of a walk on all cores while keeping the walk's order.
// The whole-vault readers (search, tags, tasks) have no index, so each call
// reads every note afresh; the walk lists the notes once, the pool reads and
// examines them in parallel, and the results come back in walk order.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/thread_pool.hpp"
#include "vault/vault.hpp"

namespace vaskel::note_scan {

namespace fs = std::filesystem;

struct Note {
  std::string path;
  std::string rel;
  // Orders the notes as the walk does: their position in the walk for
  // list(), and a key that grows along the walk, not by one, for scan().
  std::size_t index = 0;
  // The folder scan() started in, open, and where the path goes on below
  // it: the note is opened from there, and the system does not look up
  // every folder above the notes folder again for each note.
  int start_fd = -1;
  std::uint32_t below_start = 0;
};

// The notes under the notes folder (or under the folder `under`, a rel), in
// walk order.
std::vector<Note> list(const fs::path& vault, std::string_view under = {});

// The note's text, or the empty text when it cannot be read or is not UTF-8.
std::string text_or_empty(const fs::path& path);

// The same text, read into a buffer the thread keeps from note to note, for
// the scans that look at each note once: a vault-wide job then allocates
// nothing per note for its text, and the pool's workers do not meet on the
// allocator's locks. Valid while the object lives; one at a time per thread
// (a second one meanwhile reads into a buffer of its own).
class ReusedText {
 public:
  explicit ReusedText(const fs::path& path);
  // With `check_utf8` false the text is the file's bytes as read, for a
  // scan that finds nothing in most notes and asks valid_utf8 only of those
  // it keeps.
  explicit ReusedText(const std::string& path, bool check_utf8 = true);
  // The note's text, opened from the scan's starting folder when it has one.
  explicit ReusedText(const Note& note, bool check_utf8 = true);
  ~ReusedText();
  ReusedText(const ReusedText&) = delete;
  ReusedText& operator=(const ReusedText&) = delete;

  std::string_view text() const { return text_; }
  // Whether the file could be opened and read (its text may still be empty
  // for not being UTF-8).
  bool read() const { return read_; }

 private:
  ReusedText(int dir_fd, const char* path, bool check_utf8);
  std::string* buf_;
  bool read_ = false;
  std::string own_;  // when the thread's buffer is in use
  std::string_view text_;
};

// The file stem of a rel's last segment: without its last extension, empty
// when nothing is left before it.
std::string_view title_of(std::string_view rel);

// fn(note) for every note of a listed walk on the shared pool; slot i holds
// the result for notes[i]. fn must not throw.
template <class R, class F>
std::vector<R> map(const std::vector<Note>& notes, F&& fn) {
  std::vector<R> out(notes.size());
  ThreadPool::shared().parallel_for(notes.size(), [&](std::size_t i) { out[i] = fn(notes[i]); });
  return out;
}

namespace detail {

// The folder a scan starts in, open for the scan's length, so that its
// notes are opened below it.
class StartFolder {
 public:
  StartFolder(const fs::path& vault, std::string_view under);
  ~StartFolder();
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;

  // The note at `path` (as the walk wrote it), to be opened from here when
  // the path goes through here.
  Note note(const std::string& path, const std::string& rel, std::size_t index) const;

 private:
  int fd_ = -1;
  std::string path_;
};

// scan_each, telling total(n) the number of notes before the first sink.
template <class R, class F, class T, class S>
void scan(const fs::path& vault, std::string_view under, F&& fn, T&& total, S&& sink) {
  static_assert(sizeof(std::size_t) >= 8, "Note::index holds a segment and a place");
  constexpr int kSegmentShift = 40;
  constexpr std::size_t kBatch = 16;
  struct Batch {
    std::vector<Note> notes;
    std::vector<R> out;
  };
  // What one segment of the walk listed, read by the tasks of its own group.
  struct Segment {
    std::size_t base = 0;
    std::size_t count = 0;
    std::deque<Batch> batches;  // stable addresses while tasks run
    void add(const std::string& p, const std::string& rel, const StartFolder& start, TaskGroup& group, F& f) {
      if (batches.empty() || batches.back().notes.size() == kBatch) {
        if (!batches.empty()) launch(group, f);
        batches.emplace_back();
        batches.back().notes.reserve(kBatch);
      }
      batches.back().notes.push_back(start.note(p, rel, base + count++));
    }
    void launch(TaskGroup& group, F& f) {
      Batch& b = batches.back();
      group.run([&b, &f] {
        b.out.resize(b.notes.size());
        for (std::size_t i = 0; i < b.notes.size(); ++i) b.out[i] = f(b.notes[i]);
      });
    }
    void finish(TaskGroup& group, F& f) {
      if (!batches.empty()) launch(group, f);
    }
  };
  const StartFolder start(vault, under);
  std::deque<Segment> segments;  // stable addresses while tasks run
  {
    TaskGroup group;
    auto new_segment = [&]() -> Segment& {
      Segment& seg = segments.emplace_back();
      seg.base = (segments.size() - 1) << kSegmentShift;
      return seg;
    };
    Segment* notes_here = nullptr;  // the run of first-level notes being listed
    vault::WalkOptions opts;
    opts.under = under;
    vault::walk_first_level(
        vault,
        [&](const std::string& p, const std::string& rel) {
          if (!notes_here) notes_here = &new_segment();
          notes_here->add(p, rel, start, group, fn);
        },
        [&](vault::FolderWalk&& folder) {
          if (notes_here) notes_here->finish(group, fn);
          notes_here = nullptr;
          Segment& seg = new_segment();
          auto walk = std::make_shared<vault::FolderWalk>(std::move(folder));
          group.run([&seg, walk, &start, &fn] {
            TaskGroup reads;
            walk->walk([&](const std::string& p, const std::string& rel) {
              seg.add(p, rel, start, reads, fn);
              return true;
            });
            seg.finish(reads, fn);
            reads.wait();
          });
        },
        opts);
    if (notes_here) notes_here->finish(group, fn);
    group.wait();
  }
  std::size_t count = 0;
  for (const Segment& seg : segments) count += seg.count;
  total(count);
  for (auto& seg : segments)
    for (auto& b : seg.batches)
      for (auto& r : b.out) sink(std::move(r));
}

}  // namespace detail

// fn(note) for every note under the folder `under` (a rel; "" is the whole
// notes folder), on the shared pool while the walk goes on; then sink(result)
// for each, moved, in walk order on the calling thread. Listing the folders
// and reading the notes overlap, so a call costs about the longer of the two
// rather than their sum; and the subfolders of `under` are listed at the
// same time, since listing a large folder is mostly the file system's own
// work and would otherwise feed the readers from one thread. Note::index
// then orders the notes as the walk does without counting them in one place:
// the segment of the walk (a run of the first level's notes, or one
// subfolder) above, the place in it below. A scan that keeps few results
// takes them from the sink and never holds one slot per note.
template <class R, class F, class S>
void scan_each(const fs::path& vault, std::string_view under, F&& fn, S&& sink) {
  detail::scan<R>(
      vault, under, std::forward<F>(fn), [](std::size_t) {}, std::forward<S>(sink));
}

// The same with every result kept: slot i for the walk's i-th note.
template <class R, class F>
std::vector<R> scan(const fs::path& vault, std::string_view under, F&& fn) {
  std::vector<R> out;
  detail::scan<R>(
      vault, under, std::forward<F>(fn), [&](std::size_t n) { out.reserve(n); },
      [&](R&& r) { out.push_back(std::move(r)); });
  return out;
}

}  // namespace vaskel::note_scan
