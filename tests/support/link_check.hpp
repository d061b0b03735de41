// Checks imported notes with the application's own link reading: every
// Markdown link must lead to a note that exists (by its link key), every
// image destination under .vaskel/assets to a stored file.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/fileio.hpp"
#include "base/util.hpp"
#include "links/backlinks.hpp"
#include "vault/vault.hpp"

namespace vaskel::testing {

struct LinkCheck {
  std::size_t notes = 0;   // links to notes that resolve
  std::size_t images = 0;  // images found in the store
  std::vector<std::string> dangling;
};

inline LinkCheck check_links(const std::filesystem::path& vault, const std::string& under) {
  std::set<std::string> keys;
  vault::walk_notes(vault, [&](const std::filesystem::path&, const std::string& rel) {
    keys.insert(backlinks::link_key(rel));
  });
  LinkCheck out;
  vault::walk_notes(
      vault,
      [&](const std::filesystem::path& path, const std::string& rel) {
        auto text = fileio::read_text(path);
        if (!text) return;
        for (auto line : util::split_lines(*text, util::LineEnds::editor)) {
          for (auto href : backlinks::markdown_hrefs(line)) {
            if (href.starts_with("<")) href = href.substr(1, href.size() - 2);
            if (href.starts_with(".vaskel/assets/")) {
              if (fileio::is_regular(vault / std::string(href))) ++out.images;
              else out.dangling.push_back(rel + ": " + std::string(href));
              continue;
            }
            auto key = backlinks::href_to_rel(href);
            if (!key) continue;
            if (keys.contains(*key)) ++out.notes;
            else out.dangling.push_back(rel + ": " + std::string(href));
          }
        }
      },
      vault::WalkOptions{.under = under});
  return out;
}

}  // namespace vaskel::testing
