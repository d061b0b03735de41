/*
 * Turns vaskel: URLs into checked Link values for the front end, and also builds and launches such
 * URLs. receive queues incoming links, announces them with an event that carries no payload and
 * raises the main window; take_open_links later empties the queue and resolves each link against
 * the open vault. Resolving goes from a length limit through a small URL parser and a query
 * splitter to the rules of each action. A refused link comes back as an invalid Link with a
 * reason, not as an error. note_url writes the query in the form the splitter reads.
 */
#include "session/deep_link.hpp"

#include <fmt/core.h>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/percent.hpp"
#include "base/process.hpp"
#include "base/util.hpp"
#include "platform/platform.hpp"
#include "session/settings_window.hpp"
#include "text/plain_line.hpp"
#include "text/sections.hpp"
#include "vault/notes.hpp"
#include "vault/vault.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel {

void PendingLinks::append(const std::vector<std::string>& links) {
  std::lock_guard lock(mu_);
  links_.insert(links_.end(), links.begin(), links.end());
}

std::vector<std::string> PendingLinks::take() {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  // The swap empties the queue under the lock, so a link goes to one taker only.
  out.swap(links_);
  return out;
}

namespace deep_link {

namespace fs = std::filesystem;

nlohmann::ordered_json Link::to_json() const {
  nlohmann::ordered_json j;
  switch (kind) {
    case Kind::note:
      j["kind"] = "note";
      j["rel"] = rel;
      j["text"] = text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
      break;
    case Kind::folder:
      j["kind"] = "folder";
      j["rel"] = rel;
      break;
    case Kind::search:
      j["kind"] = "search";
      j["query"] = query;
      break;
    case Kind::invalid:
      j["kind"] = "invalid";
      j["reason"] = reason;
      break;
  }
  return j;
}

void receive(PendingLinks& pending, platform::Shell& shell, const std::vector<std::string>& urls) {
  std::vector<std::string> kept;
  for (const auto& u : urls)
    if (u.size() > 6 && u.starts_with("vaskel:")) kept.push_back(u);
  if (kept.empty()) return;
  // Queued before the event goes out, so a front end that answers at once finds the links there.
  pending.append(kept);
  shell.events().emit("vaskel-open-link", nullptr, std::nullopt);
  if (auto* w = settings_window::windows_of(shell)) settings_window::raise(*w, "main");
}

std::vector<Link> take_open_links(const AppState& state, PendingLinks& pending) {
  const auto links = pending.take();
  std::optional<fs::path> root;
  // An error leaves `root` empty, and resolve then answers each link with "open a vault first".
  if (auto r = state.root()) root = *r;
  std::vector<Link> out;
  out.reserve(links.size());
  for (const auto& l : links) out.push_back(resolve(root, l));
  return out;
}

namespace {

struct Parsed {
  std::string scheme;
  // Unset when the authority is missing or empty; resolve treats both as an unknown action.
  std::optional<std::string> host;
  std::string query;
};

// Enough of URL syntax for this scheme: scheme, optional authority (its
// host), query. Spaces and control characters make it no URL.
std::optional<Parsed> parse_url(std::string_view s) {
  // Read as unsigned, so the bytes of non-ASCII text are not mistaken for control characters.
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7F) return std::nullopt;
  Parsed p;
  p.scheme = paths::url_scheme(s);
  if (p.scheme.empty()) return std::nullopt;
  std::string_view rest = s.substr(p.scheme.size() + 1);
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string_view before_query = rest;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    p.query = std::string(rest.substr(q + 1));
    before_query = rest.substr(0, q);
  }
  if (before_query.starts_with("//")) {
    std::string_view auth = before_query.substr(2);
    auth = auth.substr(0, auth.find('/'));
    // User information and port are dropped: "u@open:80" gives "open", while a port with a
    // non-digit makes the whole text no URL.
    if (auto at = auth.rfind('@'); at != std::string_view::npos) auth = auth.substr(at + 1);
    if (auto port = auth.rfind(':'); port != std::string_view::npos) {
      for (char c : auth.substr(port + 1))
        if (c < '0' || c > '9') return std::nullopt;
      auth = auth.substr(0, port);
    }
    if (!auth.empty()) p.host = std::string(auth);
  }
  return p;
}

std::string form_decode(std::string_view s) { return fileio::lossy_utf8(percent::decode(s, {.plus_is_space = true})); }

std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view q) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  // Splitting comes before decoding, so an encoded '&' or '=' stays inside its value. "a=1&&b"
  // gives a with "1" and b with an empty value; the empty piece is skipped.
  while (i <= q.size()) {
    auto amp = q.find('&', i);
    if (amp == std::string_view::npos) amp = q.size();
    auto piece = q.substr(i, amp - i);
    if (!piece.empty()) {
      auto eq = piece.find('=');
      out.emplace_back(form_decode(piece.substr(0, eq)),
                       eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1)));
    }
    i = amp + 1;
  }
  return out;
}

std::string trim_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

std::size_t scalar_count(std::string_view s) {
  std::size_t n = 0;
  // Counts the bytes that do not continue a UTF-8 sequence, so a two-byte "é" adds one.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::optional<std::uint64_t> parse_line_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // The overflow test is turned round so that it cannot overflow itself: 1844674407370955161 may
    // still take a 5 as its next digit, but not a 6.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

Link note(const fs::path& root, std::string_view rel, const std::optional<std::string>& line,
          const std::optional<std::string>& heading) {
  std::string rel_md(rel);
  // "Plan" becomes "Plan.md", while "Plan.MD" stays as it is. The size test must come first, as
  // the subtraction would wrap for a shorter rel.
  if (!(rel.size() >= 3 && util::lower(rel.substr(rel.size() - 3)) == ".md")) rel_md += ".md";
  const std::string missing = fmt::format("no note {} in this vault", rel_md);
  // Checked before anything is read; a rel outside the vault and an unreadable note get the same
  // message.
  if (!vault_guard::contained_rel(root, rel_md)) return Link::invalid(missing);
  auto text = notes::read_note(root, rel_md);
  if (!text) return Link::invalid(missing);
  Link l;
  l.kind = Link::Kind::note;
  l.rel = rel_md;
  if (!line && !heading) return l;
  if (line && heading) return Link::invalid("give line or heading, not both");
  if (line) {
    auto n = parse_line_number(*line);
    if (!n) return Link::invalid("line must be a number");
    const std::uint64_t index = *n == 0 ? 0 : *n - 1;
    std::uint64_t at = 0;
    std::size_t start = 0;
    while (at < index) {
      auto nl = text->find('\n', start);
      if (nl == std::string::npos) return Link::invalid(fmt::format("{} has no line {}", rel_md, *n));
      start = nl + 1;
      ++at;
    }
    auto end = text->find('\n', start);
    std::string_view the_line =
        std::string_view(*text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto plain = plain_line::plain_line(the_line);
    // A line with no plain text leaves `text` unset, which becomes null in the JSON; the link
    // still opens the note.
    if (!plain.empty()) l.text = std::move(plain);
    return l;
  }
  auto found = sections::find(sections::outline(*text), std::string_view(*heading), std::nullopt);
  if (!found) return Link::invalid(fmt::format("no heading {} in {}", *heading, rel_md));
  // Takes the title of the section found, not the wording in the link.
  l.text = found->title;
  return l;
}

Link resolve(const std::optional<fs::path>& root, std::string_view url) {
  if (!root) return Link::invalid("open a vault first");
  // This limit also bounds the duplicate check below, which compares each key with all earlier
  // ones.
  if (url.size() > 2048) return Link::invalid("the link is too long");
  auto parsed = parse_url(url);
  if (!parsed) return Link::invalid("not a link");
  if (parsed->scheme != "vaskel") return Link::invalid("not an vaskel:// link");
  const auto pairs = query_pairs(parsed->query);
  // Keys are compared after decoding, so "note" and "n%6Fte" count as the same. Once this passes,
  // the first match in `get` is the only one.
  for (std::size_t i = 0; i < pairs.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (pairs[j].first == pairs[i].first) return Link::invalid(fmt::format("{} is given twice", pairs[i].first));
  const std::string host = parsed->host.value_or("");
  if (host != "open" && host != "search") return Link::invalid("unknown action (open or search)");
  for (const auto& [k, v] : pairs) {
    const bool allowed = host == "open" ? (k == "note" || k == "line" || k == "heading" || k == "folder") : k == "q";
    if (!allowed) return Link::invalid(fmt::format("unknown parameter {}", k));
  }
  auto get = [&](std::string_view key) -> std::optional<std::string> {
    for (const auto& [k, v] : pairs)
      if (k == key) return v;
    return std::nullopt;
  };
  if (host == "search") {
    auto q = std::string(util::trim(get("q").value_or("")));
    const auto n = scalar_count(q);
    // A missing q and a blank one both count zero here. The upper limit is in characters, so 200
    // accented letters pass although they take more bytes.
    if (n == 0 || n > 200) return Link::invalid("q must be 1\u2013200 characters");
    Link l;
    l.kind = Link::Kind::search;
    l.query = std::move(q);
    return l;
  }
  auto note_v = get("note");
  auto folder_v = get("folder");
  // True when both are given and when neither is. A parameter with an empty value counts as given.
  if (bool(note_v) == bool(folder_v)) return Link::invalid("give one note or one folder");
  if (folder_v) {
    Link l;
    l.kind = Link::Kind::folder;
    l.rel = trim_slashes(*folder_v);
    // An empty value, or one of slashes only, is accepted without a lookup and leaves rel empty.
    if (l.rel.empty()) return l;
    auto path = vault::resolve_rel(*root, l.rel);
    if (!path || !fileio::is_dir(*path) || !vault_guard::rel_inside(*root, l.rel))
      return Link::invalid(fmt::format("no folder {} in this vault", l.rel));
    return l;
  }
  return note(*root, trim_slashes(*note_v), get("line"), get("heading"));
}

std::string note_url(std::string_view rel, std::optional<std::uint64_t> line) {
  auto encode = [](std::string_view s) {
    std::string out;
    // Works on unsigned bytes so that each escape has exactly two hex digits: "My note/é.md"
    // becomes "My+note%2F%C3%A9.md", and form_decode turns the plus back into a space.
    for (unsigned char c : s) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
          c == '.' || c == '_')
        out.push_back(static_cast<char>(c));
      else if (c == ' ') out.push_back('+');
      else out += fmt::format("%{:02X}", c);
    }
    return out;
  };
  std::string url = "vaskel://open?note=" + encode(rel);
  // Written unchanged, so callers must count from 1, as `note` does when it reads the link.
  if (line) url += fmt::format("&line={}", *line);
  return url;
}

Status launch(const std::string& url) {
  // The desktop's opener for URLs.
  if (VTRY(process::run_detached({"xdg-open", url})) != 0) return fail(AppError::other("could not open the link"));
  return {};
}

}  // namespace deep_link
}  // namespace vaskel
