/*
 * Lists a note's headings, reads one section and edits one section, as three agent tools. Each
 * tool first loads the note as a snapshot of text, rev and outline, and the two that work on one
 * section then pick a heading from it. The rev that the readers return can come back as
 * expectedRev, which ties an edit to the text the agent saw. The edit holds the notes lock from
 * before the load until after the write.
 */
#include "agents/section_tools.hpp"

#include "agents/agent_tools.hpp"
#include "agents/tools.hpp"
#include "agents/tools_catalogue.hpp"
#include "base/json_text.hpp"
#include "text/line_diff.hpp"
#include "text/revision.hpp"
#include "text/sections.hpp"
#include "vault/notes.hpp"
#include "vault/vault_guard.hpp"

namespace vaskel::agents::section_tools {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A snapshot of one note: rev and outline are both computed from text, so all three belong
// together and must be rebuilt if text ever changes.
struct Note {
  std::string path;
  std::string text;
  std::string rev;
  std::vector<sections::Heading> outline;
};

// The steps every section tool starts with.
Result<Note> open(const fs::path& root, const json& args) {
  Note n;
  n.path = VTRY(tools::arg(args, "path"));
  // Every write reachable by an agent checks containment itself, whoever
  // called it.
  VCHECK(vault_guard::contained_rel(root, n.path));
  n.text = VTRY(notes::read_note(root, n.path));
  n.rev = revision::of(n.text);
  n.outline = sections::outline(n.text);
  return n;
}

// Turns the optional heading and line arguments into one outline entry. A missing heading is
// passed on as empty text and an unusable line as none, leaving the choice to sections::find:
// {"line": 12} passes 12, while {"line": "12"} and {"line": -1} pass none.
Result<sections::Heading> pick(const Note& n, const json& args) {
  const std::string heading = tools::opt(args, "heading");
  std::optional<std::size_t> line;
  if (const auto l = tools::count(args, "line")) line = static_cast<std::size_t>(*l);
  return sections::find(n.outline, std::string_view(heading), line);
}

// Written as dump(2) writes {"headings", "path", "rev"}: a long note's
// headings are never built as JSON values, and its text is gone before the
// reply is written.
Result<tools::Pretty> get_outline(const fs::path& root, const json& args) {
  Note n = VTRY(open(root, args));
  // The writer runs after this function has returned, so it owns its three values by move and must
  // not refer to n or args.
  return tools::Pretty(
      [path = std::move(n.path), rev = std::move(n.rev), headings = std::move(n.outline)](json_text::Writer& w) {
        std::string& out = w.out();
        out += "{\n  \"headings\": ";
        if (headings.empty()) out += "[]";
        for (std::size_t i = 0; i < headings.size(); ++i) {
          const auto& h = headings[i];
          // The first heading opens the array, later ones put a comma before their object, and the
          // last closes the array below. With no headings the "[]" above stands alone. Members are
          // in ascending order, as a dump would sort them.
          out += i == 0 ? "[\n    {\n      \"level\": " : ",\n    {\n      \"level\": ";
          json_text::append_int(out, h.level);
          out += ",\n      \"line\": ";
          json_text::append_int(out, static_cast<std::int64_t>(h.line));
          out += ",\n      \"lines\": ";
          json_text::append_int(out, static_cast<std::int64_t>(h.lines));
          out += ",\n      \"title\": ";
          json_text::append_string(out, h.title);
          out += "\n    }";
          if (i + 1 == headings.size()) out += "\n  ]";
          w.flush_if_full();
        }
        out += ",\n  \"path\": ";
        json_text::append_string(out, path);
        out += ",\n  \"rev\": ";
        json_text::append_string(out, rev);
        out += "\n}";
      });
}

Result<json> read_section(const fs::path& root, const json& args) {
  const Note n = VTRY(open(root, args));
  const auto h = VTRY(pick(n, args));
  return json{
      {"content", sections::read(n.text, h)}, {"level", h.level}, {"line", h.line}, {"path", n.path}, {"rev", n.rev}};
}

Result<json> edit_section(const fs::path& root, const json& args) {
  // Taken before the note is read: locking only after open would let another writer's change slip
  // in between and be overwritten.
  const auto held = VTRY(notes::lock(root));
  const Note n = VTRY(open(root, args));
  const auto expected = agent_tools::expected_rev(args);
  // Checked before the heading is picked, so a line number from an older outline meets the
  // conflict first instead of selecting a different section.
  VCHECK(revision::check(n.path, n.text, expected ? std::optional<std::string_view>(*expected) : std::nullopt));
  const auto h = VTRY(pick(n, args));
  const auto mode = VTRY(sections::Mode::parse(tools::opt(args, "mode")));
  const std::string edited = sections::edit(n.text, h, mode, tools::opt(args, "content"));
  // A dry run stops after the edit has been worked out, so its diff comes from the same steps as a
  // real write. Its rev is that of the unchanged note.
  if (tools::flag(args, "dryRun"))
    return json{{"diff", line_diff::diff(n.text, edited)}, {"dryRun", true}, {"path", n.path}, {"rev", n.rev}};
  // An edit that changes nothing leaves no snapshot and no log entry.
  if (edited != n.text) VCHECK(notes::write_note_with_history(root, n.path, edited, /*checkpoint=*/true));
  // The rev is computed from the edited text, so an agent can pass it as expectedRev for its next
  // edit without reading the note again.
  return json{{"line", h.line}, {"path", n.path}, {"rev", revision::of(edited)}};
}

}  // namespace

std::vector<tools::Tool> definitions() {
  const json path = tools::note_path_prop();
  const json heading = tools::prop("string", "The heading's text, without the #s (any case)");
  const json line =
      tools::prop("integer", "The heading's line from get_outline; picks one when several headings share a name");
  const json content = tools::prop("string", "Markdown, without the heading");
  json mode = tools::prop("string");
  mode["enum"] = sections::kModeWords;
  const json expected_rev =
      tools::prop("string", "The rev you read; refused with a conflict if the note changed since");
  const json dry_run = tools::prop("boolean", "Only return the diff the edit would make");

  std::vector<tools::Tool> out;
  // The null handler sends the dispatcher to the streamer that follows; the other two entries set
  // only a handler.
  out.push_back({"get_outline",
                 "A note's headings with their level, line and size in lines, and the note's rev. Read this first "
                 "for a long note, then read only the sections you need.",
                 tools::object({{"path", path}}, {"path"}), Level::read, nullptr,
                 [](const tools::Call& c) { return get_outline(c.vault, c.args); }});
  out.push_back({"read_section",
                 "Read one section of a note: the heading and everything under it up to the next heading of the "
                 "same or a higher level (its subsections included). Returns the note's rev.",
                 tools::object({{"path", path}, {"heading", heading}, {"line", line}}, {"path"}), Level::read,
                 [](const tools::Call& c) { return read_section(c.vault, c.args); }});
  out.push_back({"edit_section",
                 "Edit one section of a note. mode replace (default) puts content under the kept heading in place "
                 "of what was there; append adds it at the end of the section, after its subsections; prepend adds "
                 "it right under the heading. Pass expectedRev from read_section or get_outline; dryRun returns the "
                 "diff without writing.",
                 tools::object({{"path", path},
                                {"heading", heading},
                                {"line", line},
                                {"content", content},
                                {"mode", mode},
                                {"expectedRev", expected_rev},
                                {"dryRun", dry_run}},
                               {"path", "content"}),
                 Level::write, [](const tools::Call& c) { return edit_section(c.vault, c.args); }});
  return out;
}

}  // namespace vaskel::agents::section_tools
