/*
 * Builds the graph of links between the notes of a vault. link_graph first collects the raw
 * targets of each note, then sorts the notes and indexes them by key, and only then resolves
 * targets to edges, since a link may point to a note that comes later. Nodes and edges follow the
 * sorted order, and the to_json functions write their keys in the order set here.
 */
#include "graph.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "backlinks.hpp"
#include "link_scan.hpp"
#include "note_scan.hpp"
#include "util.hpp"

namespace vaskel::graph {

void to_json(nlohmann::ordered_json& j, const GraphNode& n) {
  j = nlohmann::ordered_json::object();
  j["rel"] = n.rel;
  j["title"] = n.title;
}

void to_json(nlohmann::ordered_json& j, const GraphEdge& e) {
  j = nlohmann::ordered_json::object();
  j["from"] = e.from;
  j["to"] = e.to;
}

void to_json(nlohmann::ordered_json& j, const LinkGraph& g) {
  j = nlohmann::ordered_json::object();
  j["nodes"] = g.nodes;
  j["edges"] = g.edges;
}

namespace {

// Appends href targets first and wiki targets after them, so the order is not that of the line.
// For a wiki link the inner text "Plan|the plan" gives "plan", and "#goals" gives nothing, as no
// name is left before the "#".
void append_targets(std::string_view line, std::vector<std::string>& out) {
  link_scan::for_each_href(line, [&](std::size_t s, std::size_t e) {
    if (auto key = backlinks::href_to_rel(util::trim(line.substr(s, e - s)))) out.push_back(std::move(*key));
    return true;
  });
  link_scan::for_each_wiki(line, [&](std::size_t s, std::size_t e) {
    std::string_view t = line.substr(s, e - s);
    if (const auto bar = t.find('|'); bar != std::string_view::npos) t = t.substr(0, bar);
    t = util::trim(t);
    // Cut at "#" without trimming again: "[[Plan #goals]]" keeps its blank
    // and resolves to nothing.
    if (const auto hash = t.find('#'); hash != std::string_view::npos) t = t.substr(0, hash);
    if (!t.empty()) out.push_back(util::lower(backlinks::strip_md(t)));
    return true;
  });
}

// The title comes from the path alone, never from the note's text: "work/Plan.md" gives "Plan".
std::string title_of(std::string_view rel) {
  const auto slash = rel.rfind('/');
  return std::string(backlinks::strip_md(slash == std::string_view::npos ? rel : rel.substr(slash + 1)));
}

}  // namespace

std::vector<std::string> line_targets(std::string_view line) {
  std::vector<std::string> out;
  append_targets(line, out);
  return out;
}

Result<LinkGraph> link_graph(const fs::path& vault) {
  struct Source {
    std::string rel;
    std::vector<std::string> targets;
  };
  const auto notes = note_scan::list(vault);
  // A note whose text comes back empty still becomes a node, only without outgoing edges.
  auto sources = note_scan::map<Source>(notes, [](const note_scan::Note& n) {
    Source s{n.rel, {}};
    const std::string text = note_scan::text_or_empty(n.path);
    link_scan::for_each_candidate_line(text, [&](std::string_view line) { append_targets(line, s.targets); });
    return s;
  });
  // The indexes used from here on are positions in this order, and so is the rule for which note
  // wins a shared key. Sorting later would leave them pointing at other notes.
  std::stable_sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.rel < b.rel; });

  // Exact map (the later note in rel order wins a shared key) and, per base
  // key, how many notes have it and the last of them.
  std::unordered_map<std::string, std::size_t> exact;
  struct Base {
    std::size_t count = 0;
    std::size_t note = 0;
  };
  std::unordered_map<std::string, Base> bases;
  exact.reserve(sources.size());
  bases.reserve(sources.size());
  LinkGraph g;
  g.nodes.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::string key = backlinks::link_key(sources[i].rel);
    Base& b = bases[std::string(backlinks::base_key(key))];
    ++b.count;
    b.note = i;
    // The key is moved away last, after its base key has been taken from it.
    exact[std::move(key)] = i;
    g.nodes.push_back({sources[i].rel, title_of(sources[i].rel)});
  }

  std::unordered_set<std::uint64_t> seen;
  for (std::size_t from = 0; from < sources.size(); ++from) {
    for (const std::string& target : sources[from].targets) {
      std::size_t to;
      if (auto it = exact.find(target); it != exact.end()) {
        to = it->second;
      } else {
        auto b = bases.find(std::string(backlinks::base_key(target)));
        // Without an exact match, the base key counts only when a single note has it. With two
        // such notes the link is ambiguous and gives no edge.
        if (b == bases.end() || b->second.count != 1) continue;
        to = b->second.note;
      }
      if (to == from) continue;
      // Packs the pair into one number, from in the high half and to in the low half: 2 and 5 give
      // 0x0000000200000005. This needs note indexes below 2^32. Repeated links yield one edge,
      // while the opposite direction is a separate one.
      if (!seen.insert((static_cast<std::uint64_t>(from) << 32) | to).second) continue;
      g.edges.push_back({sources[from].rel, sources[to].rel});
    }
  }
  return g;
}

}  // namespace vaskel::graph
