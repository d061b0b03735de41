/*
 * Builds the catalogue entries for working on one section of a note, in the order an agent is
 * meant to use them: outline, read, edit. The outline supplies the lines and the rev that the
 * later calls take, and the edit hands the rev back so that a note changed in between is refused.
 * Only the edit is at write level.
 */
#include "cli/section_tools.hpp"

namespace vaskel::cli::section_tools {

using nlohmann::json;

std::vector<tools::Tool> definitions() {
  const json path = {{"description", "Note path relative to the vault's notes folder, e.g. projects/app.md"},
                     {"type", "string"}};
  const json heading = {{"description", "The heading's text, without the #s (any case)"}, {"type", "string"}};
  // Needed only for repeated headings, where the text alone does not pick one section.
  const json line = {{"description", "The heading's line from get_outline; picks one when several headings share a name"},
                     {"type", "integer"}};
  const json content = {{"description", "Markdown, without the heading"}, {"type", "string"}};
  const json mode = {{"enum", {"replace", "append", "prepend"}}, {"type", "string"}};
  // Optional in the schema; an edit sent without it names no revision to compare with.
  const json expected_rev = {{"description", "The rev you read; refused with a conflict if the note changed since"},
                             {"type", "string"}};
  const json dry_run = {{"description", "Only return the diff the edit would make"}, {"type", "boolean"}};

  std::vector<tools::Tool> out;
  out.push_back({"get_outline",
                 "A note's headings with their level, line and size in lines, and the note's rev. Read this first "
                 "for a long note, then read only the sections you need.",
                 tools::object({{"path", path}}, {"path"}), Level::read});
  // Only path is required: the schema leaves both heading and line optional, since either can
  // point at the section.
  out.push_back({"read_section",
                 "Read one section of a note: the heading and everything under it up to the next heading of the "
                 "same or a higher level (its subsections included). Returns the note's rev.",
                 tools::object({{"path", path}, {"heading", heading}, {"line", line}}, {"path"}), Level::read});
  // The write level covers the whole tool, so a call with dryRun needs it too. The argument keys
  // are camelCase, unlike the local names that hold their schemas.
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
                 Level::write});
  return out;
}

}  // namespace vaskel::cli::section_tools
