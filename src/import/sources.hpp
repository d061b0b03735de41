// The note collections of other applications on this computer that can be
// imported: Obsidian's vaults, Logseq's graphs and iA Writer's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "import/import.hpp"

namespace vaskel::import::sources {

namespace fs = std::filesystem;

struct Source {
  SourceKind kind = SourceKind::markdown;
  std::string name;
  std::string path;
  std::uint64_t notes = 0;
  // {"kind","name","path","notes"} in this order.
  nlohmann::ordered_json to_json() const;
};

// Every folder worth offering, Obsidian's first, then Logseq's, then iA
// Writer's; none twice, none that overlaps the vault. Never fails.
std::vector<Source> detect(const fs::path& vault);

// The folders listed in Obsidian's vault lists under the home folder, each
// list's vaults in the byte order of their keys.
std::vector<fs::path> obsidian_vaults(const fs::path& home);

// Appends the candidate when it is a folder apart from the vault, not yet
// listed, holding at least one note.
void offer(SourceKind kind, const fs::path& candidate, const fs::path& vault, std::vector<Source>& list);

}  // namespace vaskel::import::sources
