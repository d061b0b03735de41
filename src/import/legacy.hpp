// Older versions kept a todo list and a bookmark list as JSON files in the
// data folder. At every activation any such list becomes an ordinary note and
// its files are set aside with ".archived", so it is migrated once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vaskel::legacy {

struct LegacyTodo {
  std::string text;
  bool done = false;
  std::vector<std::string> tags;
};

struct LegacyBookmark {
  std::string url;
  std::string title;
  std::vector<std::string> tags;
};

// " #tag" for each tag, as stored.
std::string tag_suffix(const std::vector<std::string>& tags);
// "- [x] text #tag" / "- [title](url) #tag".
std::string todo_line(const LegacyTodo& todo);
std::string bookmark_line(const LegacyBookmark& bookmark);

// A list file's records; any fault in the file fails the whole list.
Result<std::vector<LegacyTodo>> parse_todos(std::string_view text);
Result<std::vector<LegacyBookmark>> parse_bookmarks(std::string_view text);

// Turns .vaskel/todos.json and .vaskel/bookmarks.json into the notes
// "Todos" and "Bookmarks" at the top of the notes folder.
Status archive_collections(const std::filesystem::path& vault);

}  // namespace vaskel::legacy
