/*
 * Converts between typed words and access levels; text is for display and need not parse back, as
 * "read & write" shows.
 */
#include "agents/access.hpp"

namespace vaskel::agents {

std::optional<Level> Level::parse(std::string_view word) {
  if (word == "off") return Level::off;
  if (word == "read" || word == "readonly" || word == "read-only") return Level::read;
  if (word == "write" || word == "readwrite" || word == "read-write") return Level::write;
  if (word == "full" || word == "destructive") return Level::full;
  return std::nullopt;
}

std::string_view Level::text() const {
  switch (value_) {
    case off: return "off";
    case read: return "read-only";
    case write: return "read & write";
    case full: return "full access";
  }
  // Reached only when value_ matches no enumerator, and then reports the lowest level.
  return "off";
}

}  // namespace vaskel::agents
