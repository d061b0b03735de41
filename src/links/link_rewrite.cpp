#include "links/link_rewrite.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/thread_pool.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"
#include "links/backlinks.hpp"
#include "links/link_scan.hpp"
#include "links/rewrite_scan.hpp"
#include "vault/note_scan.hpp"
#include "vault/vault.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::link_rewrite {

namespace {

constexpr std::size_t npos = std::string_view::npos;

struct Edit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
};

// The text after its first k "/"-separated components. The old folder key
// and the link it matched have the same components whatever lower-casing did
// to their lengths, so cutting by components never cuts a name in half.
std::string_view after_components(std::string_view s, std::size_t k) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t slash = s.find('/', pos);
    if (slash == npos) return {};
    pos = slash + 1;
  }
  return s.substr(pos);
}

std::size_t components(std::string_view key) {
  return static_cast<std::size_t>(std::count(key.begin(), key.end(), '/')) + 1;
}

bool under_folder(std::string_view key, std::string_view folder) {
  return key.size() > folder.size() && key.starts_with(folder) && key[folder.size()] == '/';
}

// An href whose parentheses do not balance would end the link early (the
// link's ")" is found by counting them); such an href gets them encoded.
std::string href_for(std::string_view rel) {
  std::string h = rel_to_href(rel);
  long depth = 0;
  bool balanced = true;
  for (char c : h) {
    if (c == '(') ++depth;
    else if (c == ')' && --depth < 0) balanced = false;
  }
  if (balanced && depth == 0) return h;
  std::string out;
  for (char c : h) {
    if (c == '(') out += "%28";
    else if (c == ')') out += "%29";
    else out += c;
  }
  return out;
}

// Where the path of an href ends: at "#" or "?", or at white space, so that
// a link title after the path survives the rewrite with the fragment.
std::size_t path_end(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '#' || s[i] == '?') return i;
    std::size_t j = i;
    if (util::is_white_space(utf8::next(s, j))) return i;
    i = j;
  }
  return s.size();
}

// Does the lower-cased form of `raw` lie under the folder key ("key/...")?
bool raw_under_folder(std::string_view raw, std::string_view folder) {
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) return under_folder(util::lower(raw), folder);
  return raw.size() > folder.size() && raw[folder.size()] == '/' &&
         link_scan::equals_key(raw.substr(0, folder.size()), folder);
}

// The bytes `keep` refuses written as "%XX".
template <class Keep>
std::string percent_encoded(std::string_view s, Keep keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// A path written inside angle brackets keeps its blanks and its letters as
// they are ("<Jobs/x y.md>"); only what would end or garble the
// destination, or change when it is decoded again, is percent-encoded.
std::string angle_href_for(std::string_view rel) {
  return percent_encoded(rel,
                         [](unsigned char c) { return c != '<' && c != '>' && c != '%' && c >= 0x20 && c != 0x7F; });
}

std::optional<Edit> markdown_edit(const scan::HrefSpan& span, const MatchCtx& ctx) {
  const std::string_view trimmed = util::trim(span.text);
  if (!ctx.folder) {
    if (!link_scan::href_matches(trimmed, ctx.old_key)) return std::nullopt;
  } else {
    std::string key;
    if (!link_scan::append_href_key(key, trimmed) || !under_folder(key, ctx.old_folder_key)) return std::nullopt;
  }
  // A destination in angle brackets is rewritten inside them, and what
  // follows the ">" (a title) stays as it was.
  const auto angle = link_scan::angle_destination(trimmed);
  const std::string_view dest = angle ? *angle : trimmed;
  const std::string_view prefix = dest.starts_with("./") ? "./" : dest.starts_with("/") ? "/" : "";
  const std::string_view after = dest.substr(prefix.size());
  const std::size_t cut = angle ? after.find_first_of("#?") : path_end(after);
  const std::string_view suffix = cut == npos ? std::string_view{} : after.substr(cut);
  std::string written = backlinks::percent_decode(after.substr(0, cut));
  if (written.starts_with("./")) written.erase(0, 2);
  if (written.starts_with("/")) written.erase(0, 1);

  std::string next;
  if (!ctx.folder) {
    next = ctx.new_rel;
  } else {
    // The same steps href_to_rel took to reach the key, so the components
    // line up with it.
    std::string_view q = written;
    if (!angle) {
      while (!q.empty() && q.front() == '<') q.remove_prefix(1);
      while (!q.empty() && q.back() == '>') q.remove_suffix(1);
    }
    q = link_scan::strip_leading_dots(q);
    next = ctx.new_folder + "/" + std::string(after_components(q, components(ctx.old_folder_key)));
  }
  if (next == written) return std::nullopt;
  if (!angle) return Edit{span.start, span.end, std::string(prefix) + href_for(next) + std::string(suffix)};
  const std::size_t close = static_cast<std::size_t>(angle->data() + angle->size() - trimmed.data());
  return Edit{span.start, span.end,
              "<" + std::string(prefix) + angle_href_for(next) + std::string(suffix) +
                  std::string(trimmed.substr(close))};
}

std::optional<Edit> wiki_edit(const scan::WikiSpan& span, const MatchCtx& ctx) {
  const std::string_view t = util::trim(span.text);
  const std::size_t hash = t.find('#');
  const std::string_view name = backlinks::strip_md(t.substr(0, hash));
  const std::string_view hash_part = hash == npos ? std::string_view{} : t.substr(hash);

  std::string target;
  if (!ctx.folder) {
    if (link_scan::equals_key(name, ctx.old_key)) target = std::string(backlinks::strip_md(ctx.new_rel));
    else if (ctx.bare && link_scan::equals_key(name, ctx.bare->first)) target = ctx.bare->second;
    else return std::nullopt;
  } else {
    if (!raw_under_folder(name, ctx.old_folder_key)) return std::nullopt;
    target = ctx.new_folder + "/" + std::string(after_components(name, components(ctx.old_folder_key)));
  }
  // "[[Name]]]" would read back as "Name" and a stray bracket; the
  // extension keeps the closing bracket inside the target.
  if (hash_part.empty() && !target.empty() && target.back() == ']') target += ".md";
  return Edit{span.start, span.end, target + std::string(hash_part)};
}

bool ends_with_md(std::string_view rel) { return backlinks::strip_md(rel).size() != rel.size(); }

// The replaced notes' files are closed, and their blocks freed, on the pool
// while the caller goes on.
void release_later(std::vector<fileio::PreparedReplace> committed) {
  if (committed.empty()) return;
  ThreadPool& pool = ThreadPool::shared();
  constexpr std::size_t kPerJob = 16;
  const std::size_t jobs = std::min(pool.size(), (committed.size() + kPerJob - 1) / kPerJob);
  auto files = std::make_shared<std::vector<fileio::PreparedReplace>>(std::move(committed));
  for (std::size_t j = 0; j < jobs; ++j)
    (void)pool.submit([files, j, jobs] {
      for (std::size_t i = j; i < files->size(); i += jobs) (*files)[i] = fileio::PreparedReplace();
    });
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const LinkRewrite& r) {
  j = nlohmann::ordered_json::object();
  j["from"] = r.from;
  j["to"] = r.to;
}

void to_json(nlohmann::json& j, const LinkRewrite& r) {
  j = nlohmann::json::object();
  j["from"] = r.from;
  j["to"] = r.to;
}

std::string encode_component(std::string_view segment) {
  return percent_encoded(segment, [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!'()*-._~").find(static_cast<char>(c)) != npos;
  });
}

std::string rel_to_href(std::string_view rel) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t slash = rel.find('/', pos);
    out += encode_component(rel.substr(pos, slash == npos ? npos : slash - pos));
    if (slash == npos) break;
    out += '/';
    pos = slash + 1;
  }
  return out;
}

MatchCtx note_move(std::string_view old_rel, std::string_view new_rel,
                   const std::unordered_set<std::string>& base_keys) {
  MatchCtx ctx;
  ctx.new_rel = std::string(new_rel);
  ctx.old_key = backlinks::link_key(old_rel);
  const std::string old_base(backlinks::base_key(ctx.old_key));
  const std::string_view new_stem = backlinks::strip_md(new_rel);
  const auto slash = new_stem.rfind('/');
  const std::string new_base(slash == npos ? new_stem : new_stem.substr(slash + 1));
  if (old_base != util::lower(new_base) && !base_keys.contains(old_base)) ctx.bare = {{old_base, new_base}};
  return ctx;
}

MatchCtx folder_move(std::string_view old_rel, std::string_view new_rel) {
  MatchCtx ctx;
  ctx.folder = true;
  ctx.old_folder_key = util::lower(old_rel);
  while (!ctx.old_folder_key.empty() && ctx.old_folder_key.back() == '/') ctx.old_folder_key.pop_back();
  ctx.new_folder = std::string(new_rel);
  return ctx;
}

std::optional<std::string> rewrite_content(std::string_view text, const MatchCtx& ctx) {
  const std::size_t front = scan::front_matter_end(text);
  const std::string_view body = text.substr(front);

  // Markdown spans follow one another without overlap, and so do wiki
  // spans; both lists come in body order.
  std::vector<Edit> md, wiki;
  for (const auto& span : scan::markdown_spans(body))
    if (auto e = markdown_edit(span, ctx)) md.push_back(std::move(*e));
  for (const auto& span : scan::wiki_spans(body))
    if (auto e = wiki_edit(span, ctx)) wiki.push_back(std::move(*e));
  if (md.empty() && wiki.empty()) return std::nullopt;

  // A Markdown link written inside a wiki target gives two edits over the
  // same bytes; applying both would garble the line. The Markdown edit
  // keeps the bytes, and the wiki edit is dropped.
  std::vector<Edit> kept;
  kept.reserve(md.size() + wiki.size());
  std::size_t m = 0;
  for (auto& w : wiki) {
    while (m < md.size() && md[m].end <= w.start) kept.push_back(std::move(md[m++]));
    // The first Markdown edit that ends after the wiki edit starts.
    if (m < md.size() && md[m].start < w.end) continue;
    kept.push_back(std::move(w));
  }
  while (m < md.size()) kept.push_back(std::move(md[m++]));
  // The edits stand in body order: the new body is built in one pass.
  std::string out(text.substr(0, front));
  out.reserve(text.size());
  std::size_t at = 0;
  for (const Edit& e : kept) {
    out.append(body.substr(at, e.start - at));
    out.append(e.text);
    at = e.end;
  }
  out.append(body.substr(at));
  return out;
}

namespace {

// What sits at the new place decides: a folder named like a note ("x.md")
// is still a folder, and its links are not those of a note "x".
bool moved_a_folder(const fs::path& vault, std::string_view old_rel, std::string_view new_rel) {
  const auto new_path = vault::resolve_rel(vault, new_rel);
  return (new_path && fileio::is_dir(*new_path)) || !ends_with_md(old_rel);
}

// The rewriting of every note that links into a move.
//
// Every note is read and rewritten on the pool while the walk goes on, and
// each new text is written beside its note there with its writeback
// started. Only when every file is written are they flushed, all with one
// flush of the file system where that stands for each file's
// (fileio::FileSystemFlush), else each on its own, in parallel, so that
// they share the journal's commits. Then the renames, and the folders
// flushed the same way. The first note (in rel order) that could not be
// written or flushed ends the rewriting: only the notes before it are
// replaced, each with its old or its new text whole. Links are followed to
// read, but a note whose real path lies outside the notes folder is never
// written, nor listed.
class NotesRewrite {
 public:
  // Made before any file is written, so that the flush of the whole file
  // system reports their failed writes.
  NotesRewrite(const fs::path& vault, MatchCtx ctx)
      : vault_(vault), ctx_(std::move(ctx)), whole_(vault::notes_dir(vault)) {}

  // Every note of the vault, its new text written beside it where its links
  // change, in rel order.
  void prepare_every_note() {
    std::deque<Batch> batches;  // stays where it is while the walk adds more
    walk_in_batches(batches);
    gather_in_rel_order(batches);
  }

  // The base keys of every note the walk met.
  const std::unordered_set<std::string>& base_keys() const { return base_keys_; }

  // A bare "[[Name]]" follows a renamed note only when no other note still
  // answers to the old name, which only the whole walk tells: the notes were
  // rewritten as if none did, and are rewritten again when one does (their
  // new texts were not put in place yet).
  void rematch(MatchCtx walked) {
    if (walked.bare == ctx_.bare) return;
    for (Slot& slot : slots_) slot = Slot{};  // their temporary files go
    deferred_ = 0;
    ctx_ = std::move(walked);
    ThreadPool::shared().parallel_for(notes_.size(), [&](std::size_t i) { prepare(notes_[i], slots_[i]); });
  }

  // The new texts on disk: with one flush of the file system where that
  // covers them, each on its own otherwise.
  void flush_new_texts() {
    const fileio::FileSystemFlush* flushed = deferred_.load() > 0 && whole_.flush() ? &whole_ : nullptr;
    ThreadPool::shared().parallel_for(notes_.size(), [&](std::size_t i) {
      auto& next = slots_[i].next;
      if (!next || !*next) return;
      if (auto done = (*next)->flush(flushed); !done) next = fail(std::move(done).error());
    });
  }

  // The new texts renamed over the notes before the first that failed.
  // Each rename replaces a note of its own, and each waits on the journal:
  // they run in parallel, so those waits overlap. A failed rename stops the
  // ones not yet begun.
  void replace_notes_before_first_failure() {
    std::size_t written = 0;
    while (written < slots_.size() && !failed(slots_[written])) ++written;
    std::atomic<bool> stop{false};
    // Each replaced note is held open until after the answer, so that the
    // renames do not wait for its blocks to be freed; as many as there may
    // be deferred flushes, whose descriptors are closed by now.
    std::atomic<std::size_t> holding{0};
    ThreadPool::shared().parallel_for(written, [&](std::size_t i) {
      auto& next = slots_[i].next;
      if (!next || stop.load(std::memory_order_relaxed)) return;
      // A note deleted meanwhile has no links left to follow: it is not
      // brought back, and the other notes are still rewritten.
      if (!fileio::exists_nofollow((*next)->target())) return;
      const bool hold = holding.fetch_add(1, std::memory_order_relaxed) < kDeferredFlushes;
      if (auto done = (*next)->commit(/*sync_folder=*/false, hold); !done) {
        stop.store(true, std::memory_order_relaxed);
        next = fail(std::move(done).error());
        return;
      }
      slots_[i].replaced = true;
    });
  }

  // The renames made safe on disk; the rels of the replaced notes, or the
  // first failure in rel order.
  Result<std::vector<std::string>> make_renames_durable() {
    // A second flush of the file system stands for the renames; the folders
    // it does not stand for are flushed each once.
    const bool renames_flushed =
        std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.replaced; }) && whole_.flush();
    std::vector<std::string> files;
    std::vector<fs::path> folders;
    Status first_failure;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      auto& next = slots_[i].next;
      if (first_failure && failed(slots_[i])) first_failure = fail(std::move(*next).error());
      if (!slots_[i].replaced) continue;
      files.push_back(notes_[i].rel);
      if (renames_flushed && whole_.covers(**next)) continue;
      const fs::path parent = (*next)->target().parent_path();
      if (std::find(folders.begin(), folders.end(), parent) == folders.end()) folders.push_back(parent);
    }
    std::vector<fileio::PreparedReplace> committed;
    for (auto& slot : slots_)
      if (slot.replaced) committed.push_back(std::move(**slot.next));
    slots_.clear();  // uncommitted temporary files go
    // Flushed together, so the journal commits they wait for are shared. A
    // folder that cannot be flushed fails the call: its renames may not
    // outlive a power cut.
    std::vector<Status> synced(folders.size());
    ThreadPool::shared().parallel_for(folders.size(),
                                      [&](std::size_t i) { synced[i] = fileio::sync_path(folders[i]); });
    release_later(std::move(committed));
    VCHECK(first_failure);
    for (auto& folder_synced : synced) VCHECK(std::move(folder_synced));
    return files;
  }

 private:
  struct Slot {
    std::optional<Result<fileio::PreparedReplace>> next;
    bool replaced = false;
  };
  struct Batch {
    std::vector<note_scan::Note> notes;
    std::vector<Slot> slots;
  };

  // Each deferred flush holds its file open: past this many, a file is
  // flushed as it is written, as the descriptors are not unlimited.
  static constexpr std::size_t kDeferredFlushes = 512;
  static constexpr std::size_t kBatch = 32;

  static bool failed(const Slot& slot) { return slot.next && !*slot.next; }

  // The note's new text written beside it, when its links change.
  void prepare(const note_scan::Note& note, Slot& slot) {
    auto text = rewrite_content(note_scan::text_or_empty(note.path), ctx_);
    if (!text) return;
    // Gone meanwhile, or not ours to write: passed over.
    const auto real = vault_guard::real_path(vault_, note.rel);
    if (!real) return;
    const bool defer = deferred_.fetch_add(1, std::memory_order_relaxed) < kDeferredFlushes;
    slot.next = fileio::prepare_replace(*real, *text, {.defer_flush = defer});
  }

  // The walk, handing each batch of notes to the pool as it fills.
  void walk_in_batches(std::deque<Batch>& batches) {
    TaskGroup group;
    const auto send = [&] {
      Batch& b = batches.back();
      b.slots.resize(b.notes.size());
      group.run([this, &b] {
        for (std::size_t i = 0; i < b.notes.size(); ++i) prepare(b.notes[i], b.slots[i]);
      });
    };
    vault::walk_notes(
        vault_,
        [&](const fs::path& p, const std::string& rel) {
          base_keys_.emplace(backlinks::base_key(backlinks::link_key(rel)));
          if (batches.empty() || batches.back().notes.size() == kBatch) {
            if (!batches.empty()) send();
            batches.emplace_back();
          }
          batches.back().notes.push_back({p, rel});
        },
        vault::WalkOptions{.any_case_md = true});
    if (!batches.empty()) send();
    group.wait();
  }

  void gather_in_rel_order(std::deque<Batch>& batches) {
    std::vector<note_scan::Note> notes;
    std::vector<Slot> slots;
    for (Batch& b : batches) {
      std::move(b.notes.begin(), b.notes.end(), std::back_inserter(notes));
      std::move(b.slots.begin(), b.slots.end(), std::back_inserter(slots));
    }
    batches.clear();
    std::vector<std::size_t> order(notes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return notes[a].rel < notes[b].rel; });
    notes_.reserve(order.size());
    slots_.reserve(order.size());
    for (const std::size_t k : order) {
      notes_.push_back(std::move(notes[k]));
      slots_.push_back(std::move(slots[k]));
    }
  }

  const fs::path& vault_;
  MatchCtx ctx_;
  fileio::FileSystemFlush whole_;
  std::atomic<std::size_t> deferred_{0};
  std::unordered_set<std::string> base_keys_;
  std::vector<note_scan::Note> notes_;
  std::vector<Slot> slots_;
};

// The pairs of a folder move: each note now under the new folder, from the
// rel it had under the old one, ordered by the old rel.
std::vector<LinkRewrite> folder_rewrites(const fs::path& vault, std::string_view old_rel, std::string_view new_rel) {
  std::vector<LinkRewrite> rewrites;
  const std::string prefix = paths::normalize_components(std::string(new_rel)) + "/";
  vault::walk_notes(
      vault,
      [&](const fs::path&, const std::string& rel) {
        const std::string rest = rel.starts_with(prefix) ? rel.substr(prefix.size()) : rel;
        rewrites.push_back({std::string(old_rel) + "/" + rest, rel});
      },
      vault::WalkOptions{.under = new_rel, .any_case_md = true});
  std::stable_sort(rewrites.begin(), rewrites.end(),
                   [](const LinkRewrite& a, const LinkRewrite& b) { return a.from < b.from; });
  return rewrites;
}

}  // namespace

Result<RewriteOutcome> rewrite_after_move(const fs::path& vault, std::string_view old_rel, std::string_view new_rel) {
  RewriteOutcome result;
  if (backlinks::strip_md(old_rel) == backlinks::strip_md(new_rel)) return result;
  const bool folder = moved_a_folder(vault, old_rel, new_rel);

  NotesRewrite rewrite(vault, folder ? folder_move(old_rel, new_rel) : note_move(old_rel, new_rel, {}));
  rewrite.prepare_every_note();
  if (!folder) rewrite.rematch(note_move(old_rel, new_rel, rewrite.base_keys()));
  rewrite.flush_new_texts();
  rewrite.replace_notes_before_first_failure();
  result.files = VTRY(rewrite.make_renames_durable());

  if (folder) result.rewrites = folder_rewrites(vault, old_rel, new_rel);
  else result.rewrites.push_back({std::string(old_rel), std::string(new_rel)});
  return result;
}

}  // namespace vaskel::link_rewrite
