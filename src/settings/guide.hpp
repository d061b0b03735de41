// The getting-started notes written into a vault the first time it is
// opened: nine notes in English or in Chinese, the last one the issue file
// of an example project.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::guide {

namespace fs = std::filesystem;

// One stored note. Links between the guides are written "](note:<rel>)" so
// the texts stay readable here; seed turns them into ordinary hrefs.
struct GuideNote {
  std::string_view rel;
  std::string_view text;
};

// The nine notes of one language, in the order they are written.
std::span<const GuideNote> notes(bool chinese);

// The example project's folder rel; it gets the project marker.
std::string_view example_project(bool chinese);

// Every "](note:TARGET)" as "](href of TARGET)"; an occurrence without a
// closing ")" and the rest after it stay as they are.
std::string resolve_links(std::string_view text);

// Writes the notes of the chosen language under <vault>/notes and marks the
// example project. Anything already at a note's path is kept (the user's own
// note is never overwritten). The first failure (io) stops the seeding; the
// notes written before it stay.
Status seed(const fs::path& vault, bool chinese);

}  // namespace vaskel::guide
