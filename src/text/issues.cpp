/*
 * Reads Markdown task lines into Issue records and builds the text of new ones. parse_issues walks
 * a note line by line: task_line finds the bullet and box, tokens sorts the words into fields
 * through the word tests, and a stack of open tasks gives the depth and decides who owns a plain
 * bullet. Words that no test accepts stay in the title, so a mistyped marker is kept as text
 * instead of raising an error. new_issue_text writes the marks that stamp_token reads back, so the
 * two have to change together.
 */
#include "text/issues.hpp"

#include <array>
#include <ctime>
#include <utility>

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "base/util.hpp"

namespace vaskel::issues {

namespace {

// Read by enum value, so entry 2 has to stay the box of Done. task_line spells the boxes out again
// and must agree with this list.
constexpr std::array<std::string_view, 4> kStatusBoxes = {"[ ]", "[/]", "[x]", "[-]"};
constexpr std::array<std::string_view, 4> kPriorityTexts = {"!urgent", "!high", "!medium", "!low"};

constexpr std::string_view kCreatedMark = "\u25F7";   // ◷
constexpr std::string_view kDoneMark = "\u2713";      // ✓
constexpr std::string_view kCanceledMark = "\u2717";  // ✗
// Begins with kDoneMark, so stamp_token meets such a word first; "by:" starts no date, so it
// declines and done_by_token gets its turn.
constexpr std::string_view kDoneByMark = "\u2713by:";

// One character of UTF-8 text and its length in bytes; a malformed sequence
// decodes as U+FFFD, which belongs to no class the grammar names.
struct Cp {
  char32_t cp;
  std::size_t len;
};
// utf8::next moves j past the character, which makes j - i its length in bytes. Callers step by
// len and so stay on character boundaries; i must lie inside s.
Cp next_cp(std::string_view s, std::size_t i) {
  std::size_t j = i;
  char32_t c = utf8::next(s, j);
  return {c, j - i};
}

bool is_ws(char32_t c) { return util::is_white_space(c); }
bool is_alpha(char32_t c) { return utf8::is_alphabetic(c); }
bool is_alnum(char32_t c) { return utf8::is_alphanumeric(c); }
bool is_name_char(char32_t c) { return c == '-' || c == '/' || c == '_' || is_alnum(c); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A letter, then letters, digits, "-", "/" or "_".
bool valid_name(std::string_view s) {
  if (s.empty()) return false;
  auto first = next_cp(s, 0);
  // The stricter rule for the first character keeps words such as "+1" from counting as an agent.
  if (!is_alpha(first.cp)) return false;
  for (std::size_t i = first.len; i < s.size();) {
    auto c = next_cp(s, i);
    if (!is_name_char(c.cp)) return false;
    i += c.len;
  }
  return true;
}

// Looks at the first ten bytes and leaves the exact length to the caller, so one test serves a
// bare day and a day with a time. The digits are not held against the calendar: "2025-13-40" has
// the shape.
bool day_shape(std::string_view s) {
  return s.size() >= 10 && is_digit(s[0]) && is_digit(s[1]) && is_digit(s[2]) && is_digit(s[3]) && s[4] == '-' &&
         is_digit(s[5]) && is_digit(s[6]) && s[7] == '-' && is_digit(s[8]) && is_digit(s[9]);
}

bool valid_date(std::string_view s) {
  if (s.size() == 10) return day_shape(s);
  if (s.size() == 16)
    return day_shape(s) && s[10] == 'T' && is_digit(s[11]) && is_digit(s[12]) && s[13] == ':' && is_digit(s[14]) &&
           is_digit(s[15]);
  return false;
}

std::optional<std::string_view> due_token(std::string_view word) {
  // Eleven bytes are "@" plus a ten-byte day, so a due word with a time or a comma after it stays
  // in the title.
  if (word.size() != 11 || word[0] != '@') return std::nullopt;
  auto d = word.substr(1);
  if (!day_shape(d)) return std::nullopt;
  return d;
}

std::optional<std::string> tag_token(std::string_view word) {
  if (word.size() < 2 || word[0] != '#') return std::nullopt;
  auto rest = word.substr(1);
  // Trailing punctuation ("#bug," at the end of a clause) does not belong to the tag.
  std::vector<Cp> cps;
  for (std::size_t i = 0; i < rest.size();) {
    auto c = next_cp(rest, i);
    cps.push_back(c);
    i += c.len;
  }
  // keep counts bytes and shrinks by the encoded length of each removed character, so the cut
  // never splits one. For "#Bug," it starts at 4, loses the comma and yields "bug"; a trailing "-"
  // goes the same way. Punctuation left inside, as in "#a,b", rejects the word.
  std::size_t keep = rest.size();
  while (!cps.empty() && !is_alnum(cps.back().cp)) {
    keep -= cps.back().len;
    cps.pop_back();
  }
  if (cps.empty()) return std::nullopt;
  for (const auto& c : cps)
    if (!is_name_char(c.cp)) return std::nullopt;
  return util::lower(rest.substr(0, keep));
}

}  // namespace

// The returned views point into text, which must outlive them. start holds the first byte of the
// current word, or npos between words, so a run of white space yields no empty words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    auto c = next_cp(text, i);
    if (is_ws(c.cp)) {
      if (start != std::string_view::npos) out.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += c.len;
  }
  // A word that reaches the end of the text has no white space after it to close it.
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

namespace {

std::string_view strip_trailing_cr(std::string_view s) {
  while (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

template <std::size_t N>
std::string expected_words(const std::array<std::string_view, N>& ws) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", ws[i]);
  }
  return out;
}

template <typename E, std::size_t N>
Result<E> enum_from_json(const nlohmann::json& j, const std::array<std::string_view, N>& ws) {
  auto list = expected_words(ws);
  // The type is tested first because get_ref throws on a mismatch, while this function reports
  // failure through its Result.
  if (!j.is_string())
    return fail(AppError::json(fmt::format("invalid type: {}, expected one of {}", j.type_name(), list)));
  const auto& s = j.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i)
    if (s == ws[i]) return static_cast<E>(i);
  return fail(AppError::json(fmt::format("unknown variant `{}`, expected one of {}", s, list)));
}

}  // namespace

// These four index with the enum value itself, so a new enumerator needs an entry at the same
// position in each list.
std::string_view status_word(IssueStatus s) { return kStatusWords[static_cast<std::size_t>(s)]; }
std::string_view status_box(IssueStatus s) { return kStatusBoxes[static_cast<std::size_t>(s)]; }
std::string_view priority_word(Priority p) { return kPriorityWords[static_cast<std::size_t>(p)]; }
std::string_view priority_text(Priority p) { return kPriorityTexts[static_cast<std::size_t>(p)]; }

std::optional<IssueStatus> status_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kStatusWords.size(); ++i)
    if (word == kStatusWords[i]) return static_cast<IssueStatus>(i);
  return std::nullopt;
}

std::optional<Priority> priority_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kPriorityWords.size(); ++i)
    if (word == kPriorityWords[i]) return static_cast<Priority>(i);
  return std::nullopt;
}

Result<IssueStatus> status_from_json(const nlohmann::json& j) { return enum_from_json<IssueStatus>(j, kStatusWords); }
Result<Priority> priority_from_json(const nlohmann::json& j) { return enum_from_json<Priority>(j, kPriorityWords); }

// json and ordered_json are distinct types, and nlohmann finds these overloads by
// argument-dependent lookup; without them an enum would be written as its number.
void to_json(nlohmann::json& j, IssueStatus s) { j = std::string(status_word(s)); }
void to_json(nlohmann::ordered_json& j, IssueStatus s) { j = std::string(status_word(s)); }
void to_json(nlohmann::json& j, Priority p) { j = std::string(priority_word(p)); }
void to_json(nlohmann::ordered_json& j, Priority p) { j = std::string(priority_word(p)); }

// "  - buy" gives indent 2, body_start 4 and body "buy". The indent is in bytes, so a tab counts
// as one, and body is a view into line.
std::optional<ListItem> list_body(std::string_view line) {
  auto rest = util::trim_start(line);
  std::size_t indent = line.size() - rest.size();
  if (rest.size() < 2 || rest[1] != ' ' || (rest[0] != '-' && rest[0] != '*' && rest[0] != '+')) return std::nullopt;
  return ListItem{indent, indent + 2, rest.substr(2)};
}

std::optional<TaskLine> task_line(std::string_view line) {
  auto item = list_body(line);
  if (!item) return std::nullopt;
  auto body = item->body;
  if (body.size() < 3) return std::nullopt;
  std::optional<IssueStatus> status;
  auto box = body.substr(0, 3);
  if (box == "[ ]") status = IssueStatus::Todo;
  else if (box == "[/]") status = IssueStatus::Doing;
  else if (box == "[x]" || box == "[X]") status = IssueStatus::Done;
  else if (box == "[-]") status = IssueStatus::Canceled;
  // The space after the box tells a task from a link such as "- [x](page)".
  if (!status || body.size() < 4 || body[3] != ' ') return std::nullopt;
  auto text = util::trim(strip_trailing_cr(body.substr(4)));
  // A box with nothing after it is no task; parse_issues then treats the line as a plain bullet.
  if (text.empty()) return std::nullopt;
  return TaskLine{std::string(text), item->indent, item->indent + 2, *status};
}

std::optional<Priority> priority_token(std::string_view word) {
  // Every priority word begins with "!", which no other character lower-cases to.
  if (word.empty() || word[0] != '!') return std::nullopt;
  // "!HIGH" and the short "!med" pass here, though priority_from_word takes neither. The whole
  // word must match, so "!high," stays title text.
  auto low = util::lower(word);
  if (low == "!urgent") return Priority::Urgent;
  if (low == "!high") return Priority::High;
  if (low == "!medium" || low == "!med") return Priority::Medium;
  if (low == "!low") return Priority::Low;
  return std::nullopt;
}

std::optional<Stamp> stamp_token(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, StampKind>, 3> kMarks = {{
      {kCreatedMark, StampKind::Created},
      {kDoneMark, StampKind::Done},
      {kCanceledMark, StampKind::Canceled},
  }};
  for (const auto& [mark, kind] : kMarks) {
    // No mark in this table is a prefix of another, so once one matches, its date alone decides
    // the result.
    if (!word.starts_with(mark)) continue;
    auto date = word.substr(mark.size());
    // valid_date only accepts ASCII digits and separators, so it also
    // enforces that the date is pure ASCII.
    if (!valid_date(date)) return std::nullopt;
    return Stamp{kind, std::string(date)};
  }
  return std::nullopt;
}

std::optional<std::string> agent_token(std::string_view word) {
  if (word.empty() || word[0] != '+' || !valid_name(word.substr(1))) return std::nullopt;
  return std::string(word.substr(1));
}

std::optional<std::string> done_by_token(std::string_view word) {
  if (!word.starts_with(kDoneByMark)) return std::nullopt;
  auto name = word.substr(kDoneByMark.size());
  if (!valid_name(name)) return std::nullopt;
  return std::string(name);
}

Tokens tokens(std::string_view text) {
  Tokens t;
  std::string title;
  // The first word of a kind wins: "!low !high" gives Low. The later one does not return to the
  // title, because its test has already claimed it.
  auto fill = [](auto& field, auto value) {
    if (!field) field = std::move(value);
  };
  for (auto w : words(text)) {
    if (auto p = priority_token(w)) {
      fill(t.priority, *p);
    } else if (auto s = stamp_token(w)) {
      // Done and canceled stamps share one field, so the kind is lost here; parse_issues takes the
      // status from the box alone.
      if (s->kind == StampKind::Created) fill(t.created, std::move(s->date));
      else fill(t.closed, std::move(s->date));
    } else if (auto a = agent_token(w)) {
      fill(t.agent, std::move(*a));
    } else if (auto d = done_by_token(w)) {
      fill(t.done_by, std::move(*d));
    } else if (auto due = due_token(w)) {
      fill(t.due, std::string(*due));
    } else if (auto tag = tag_token(w)) {
      // Tags collect in text order, repeats included.
      t.tags.push_back(std::move(*tag));
    } else {
      // Single spaces join what is left: "Fix  !high login" becomes the title "Fix login".
      if (!title.empty()) title += ' ';
      title += w;
    }
  }
  t.title = std::move(title);
  return t;
}

nlohmann::ordered_json to_json(const Issue& issue) {
  auto opt = [](const std::optional<std::string>& v) -> nlohmann::ordered_json {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  // ordered_json keeps insertion order, so moving an assignment moves its key in the output.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["rel"] = issue.rel;
  j["line"] = issue.line;
  j["text"] = issue.text;
  j["title"] = issue.title;
  j["status"] = std::string(status_word(issue.status));
  j["priority"] = issue.priority ? nlohmann::ordered_json(std::string(priority_word(*issue.priority)))
                                 : nlohmann::ordered_json(nullptr);
  j["due"] = opt(issue.due);
  j["tags"] = issue.tags;
  j["agent"] = opt(issue.agent);
  j["doneBy"] = opt(issue.done_by);
  j["created"] = opt(issue.created);
  j["closed"] = opt(issue.closed);
  j["notes"] = issue.notes;
  j["depth"] = issue.depth;
  return j;
}

// Lets nlohmann convert an Issue, or a vector of them, by plain assignment.
void to_json(nlohmann::ordered_json& j, const Issue& issue) { j = to_json(issue); }

std::vector<Issue> parse_issues(std::string_view rel, std::string_view text) {
  std::vector<Issue> out;
  if (text.empty()) return out;
  // Holds a position in out rather than a pointer, because push_back may move the records.
  struct Open {
    std::size_t indent;
    std::size_t index;
  };
  std::vector<Open> stack;
  bool fenced = false;
  // Every push follows a pop of the entries at or deeper than the new one,
  // so indents rise strictly along the stack and popping from the back
  // removes exactly the entries at or deeper than `indent`.
  auto pop_to = [&](std::size_t indent) {
    while (!stack.empty() && stack.back().indent >= indent) stack.pop_back();
  };

  // Zero-based, and raised for blank and fenced lines too, so it is the line's place in the whole
  // note.
  std::size_t number = 0;
  std::size_t pos = 0;
  while (true) {
    auto nl = text.find('\n', pos);
    auto line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    auto rest = util::trim_start(line);

    // Fences are tested before anything else, so headings and bullets inside a code block neither
    // add issues nor end the nesting.
    if (rest.size() >= 3 && (rest.starts_with("```") || rest.starts_with("~~~"))) {
      fenced = !fenced;
    } else if (rest.empty() || fenced) {
      // Blank and fenced lines keep the nesting as it is.
    } else if (std::size_t h = line.find_first_not_of('#'); h >= 1 && h <= 6 && h < line.size() && line[h] == ' ') {
      // h counts the "#" characters at the very start of the line, 2 for "## Next". Clearing here
      // keeps an indented bullet below a heading from joining a task above it.
      stack.clear();
    } else if (auto task = task_line(line)) {
      // Closing siblings and deeper tasks first leaves only ancestors, and their count is the
      // depth: indents 0, 2, 4, 2 give depths 0, 1, 2, 1.
      pop_to(task->indent);
      Issue issue;
      issue.rel = std::string(rel);
      issue.line = number;
      // Has to run before the text is moved out below. The tokens own their strings, so that move
      // does not disturb them.
      auto tok = tokens(task->text);
      issue.text = std::move(task->text);
      issue.title = std::move(tok.title);
      issue.status = task->status;
      issue.priority = tok.priority;
      issue.due = std::move(tok.due);
      issue.tags = std::move(tok.tags);
      issue.agent = std::move(tok.agent);
      issue.done_by = std::move(tok.done_by);
      issue.created = std::move(tok.created);
      issue.closed = std::move(tok.closed);
      issue.depth = stack.size();
      out.push_back(std::move(issue));
      stack.push_back({task->indent, out.size() - 1});
    } else if (auto item = list_body(line)) {
      // A plain bullet belongs to the nearest open task indented less than itself. After "- [ ]
      // a", the line "  - why" becomes a note of a, while "- b" closes a and is recorded nowhere.
      pop_to(item->indent);
      if (!stack.empty()) {
        auto note = util::trim(strip_trailing_cr(item->body));
        if (!note.empty()) out[stack.back().index].notes.emplace_back(note);
      }
    } else if (rest.size() == line.size()) {
      // Unindented prose ends the nesting; indented prose matches no branch and leaves it open.
      stack.clear();
    }

    // Tested after the line is handled, so a last line without a line feed still counts.
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
    ++number;
  }
  return out;
}

std::string claim_name(std::string_view name) {
  auto s = util::trim(name);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto c = next_cp(s, i);
    // Each white-space character becomes its own "-", so two in a row give "--". "Code Bot (v2)"
    // comes out as "Code-Bot-v2".
    if (is_ws(c.cp)) out += '-';
    else if (is_name_char(c.cp)) out.append(s.substr(i, c.len));
    i += c.len;
  }
  return out;
}

std::string now_stamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's tm, avoiding the static buffer that localtime may share between
  // threads.
  localtime_r(&t, &tm);
  char buf[32];
  // A four-digit year makes 16 characters, the longer of the two forms valid_date accepts.
  auto n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M", &tm);
  return std::string(buf, n);
}

std::string new_issue_text(std::string_view text, IssueStatus status) {
  return new_issue_text(text, status, now_stamp());
}

// No space goes between mark and stamp, since stamp_token reads the date straight after the mark.
// "Fix" with Done and "2025-03-04T09:30" gives "Fix ◷2025-03-04T09:30 ✓2025-03-04T09:30". The
// stamp goes in as given, and bullet and box are left to the caller.
std::string new_issue_text(std::string_view text, IssueStatus status, std::string_view stamp) {
  std::string out(util::trim(text));
  out += ' ';
  out += kCreatedMark;
  out += stamp;
  if (status == IssueStatus::Done || status == IssueStatus::Canceled) {
    out += ' ';
    out += status == IssueStatus::Done ? kDoneMark : kCanceledMark;
    out += stamp;
  }
  return out;
}

}  // namespace vaskel::issues
