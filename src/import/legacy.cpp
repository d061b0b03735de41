/*
 * Turns an old JSON list into a Markdown note and sets its files aside. `archive_collections` runs
 * `migrate` once per list, passing it the parser and line formatter of one record type;
 * `read_list` and `read_record` do the shared parsing. The steps in `migrate` keep a fixed order:
 * parse, rename the list, write the note, rename the tags file. An error stops the steps after it,
 * while a missing list, or one that does not parse, ends the work on its kind as a success.
 */
#include "import/legacy.hpp"

#include <fmt/core.h>

#include "base/fileio.hpp"
#include "base/json_strict.hpp"
#include "base/util.hpp"
#include "vault/notes.hpp"
#include "vault/vault.hpp"

namespace vaskel::legacy {

namespace fs = std::filesystem;
namespace js = json_strict;

namespace {

Result<std::vector<std::string>> read_tags(const js::Value& v) {
  if (!v.is(js::Type::array)) return fail(js::type_error(v, "an array", "tags"));
  std::vector<std::string> tags;
  for (const auto& t : v.items()) tags.push_back(VTRY(js::expect_string(t, "tags")));
  return tags;
}

// One record, written as an object or as the array of its field values in
// declared order; `first` is required, the two after it have defaults.
template <class Record, class Second>
Result<Record> read_record(const js::Value& v, std::string Record::*head, std::string_view first,
                           std::string_view second, Second read_second) {
  // A null entry means the field was not given. The pointers lead into `v`, which has to outlive
  // them.
  const js::Value* fields[3] = {nullptr, nullptr, nullptr};
  if (v.is(js::Type::array)) {
    // A shorter array is fine: ["milk"] sets the first field and leaves the others at their
    // defaults, while [] fails below as a missing field.
    if (v.items().size() > 3) return fail(AppError::json("invalid length"));
    for (std::size_t i = 0; i < v.items().size(); ++i) fields[i] = &v.items()[i];
  } else {
    auto obj = VTRY(js::Object::of(v, "record"));
    fields[0] = VTRY(obj.get(first));
    fields[1] = VTRY(obj.get(second));
    fields[2] = VTRY(obj.get("tags"));
  }
  if (!fields[0]) return fail(AppError::json(fmt::format("missing field `{}`", first)));
  Record r;
  r.*head = VTRY(js::expect_string(*fields[0], first));
  if (fields[1]) VCHECK(read_second(r, *fields[1]));
  if (fields[2]) r.tags = VTRY(read_tags(*fields[2]));
  return r;
}

template <class Record, class Read>
Result<std::vector<Record>> read_list(std::string_view text, Read read) {
  const js::Value doc = VTRY(js::parse(text));
  if (!doc.is(js::Type::array)) return fail(js::type_error(doc, "an array", "list"));
  std::vector<Record> out;
  for (const auto& item : doc.items()) out.push_back(VTRY(read(item)));
  return out;
}

// A file that is not there counts as success, so a list without its tags file still migrates.
Status rename_if_regular(const fs::path& dir, const std::string& name) {
  const fs::path from = dir / name;
  if (!fileio::is_regular(from)) return {};
  std::error_code ec;
  fs::rename(from, dir / (name + ".archived"), ec);
  if (ec) return fail(AppError::io(ec));
  return {};
}

template <class Record, class Parse, class Line>
Status migrate(const fs::path& vault, std::string_view kind, std::string_view title, Parse parse, Line line) {
  const fs::path data = vault::data_dir(vault);
  const std::string list_name = fmt::format("{}.json", kind);
  const fs::path list = data / list_name;
  if (!fileio::is_regular(list)) return {};
  const std::string text = VTRY(fileio::read_text(list));
  auto records = parse(text);
  // A list that does not parse stays for a later version to read.
  if (!records) return {};
  // The list is set aside before its note is written, so a failure further
  // on cannot make a new note from the same list at every activation.
  VCHECK(rename_if_regular(data, list_name));
  if (!records->empty()) {
    std::vector<std::string> lines;
    for (const auto& r : *records) lines.push_back(line(r));
    std::string body;
    // The last line gets no newline here, as the format below adds it.
    for (std::size_t i = 0; i < lines.size(); ++i) body += (i ? "\n" : "") + lines[i];
    const std::string rel = VTRY(notes::create_note(vault, "", title));
    VCHECK(notes::write_note_with_history(vault, rel, fmt::format("# {}\n\n{}\n", title, body), false));
  }
  return rename_if_regular(data, fmt::format("{}_tags.json", kind.substr(0, kind.size() - 1)));
}

}  // namespace

std::string tag_suffix(const std::vector<std::string>& tags) {
  std::string out;
  for (const auto& t : tags) out += fmt::format(" #{}", t);
  return out;
}

std::string todo_line(const LegacyTodo& todo) {
  return fmt::format("- [{}] {}{}", todo.done ? "x" : " ", util::trim(todo.text), tag_suffix(todo.tags));
}

std::string bookmark_line(const LegacyBookmark& b) {
  // A title of nothing but white space counts as missing, and the URL then serves as the link's
  // text.
  const std::string_view title = util::trim(b.title);
  return fmt::format("- [{}]({}){}", title.empty() ? std::string_view(b.url) : title, b.url, tag_suffix(b.tags));
}

Result<std::vector<LegacyTodo>> parse_todos(std::string_view text) {
  return read_list<LegacyTodo>(text, [](const js::Value& v) {
    return read_record<LegacyTodo>(v, &LegacyTodo::text, "text", "done",
                                   [](LegacyTodo& r, const js::Value& f) -> Status {
                                     r.done = VTRY(js::expect_bool(f, "done"));
                                     return {};
                                   });
  });
}

Result<std::vector<LegacyBookmark>> parse_bookmarks(std::string_view text) {
  return read_list<LegacyBookmark>(text, [](const js::Value& v) {
    return read_record<LegacyBookmark>(v, &LegacyBookmark::url, "url", "title",
                                       [](LegacyBookmark& r, const js::Value& f) -> Status {
                                         r.title = VTRY(js::expect_string(f, "title"));
                                         return {};
                                       });
  });
}

Status archive_collections(const fs::path& vault) {
  VCHECK(migrate<LegacyTodo>(vault, "todos", "Todos", parse_todos, todo_line));
  return migrate<LegacyBookmark>(vault, "bookmarks", "Bookmarks", parse_bookmarks, bookmark_line);
}

}  // namespace vaskel::legacy
