#include "links/graph.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/thread_pool.hpp"
#include "base/util.hpp"
#include "links/backlinks.hpp"
#include "links/link_scan.hpp"
#include "vault/note_scan.hpp"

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

// A note's link targets, packed: the keys one after another in `keys`,
// each ending where `ends` says. Thousands of small strings per call would
// cost more than reading the notes.
struct Targets {
  std::string keys;
  std::vector<std::uint32_t> ends;
  void close() { ends.push_back(static_cast<std::uint32_t>(keys.size())); }
  std::string_view at(std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends[i - 1];
    return std::string_view(keys).substr(from, ends[i] - from);
  }
};

// How long a target may be and still resolve: its lower-cased form must be
// some note's link key, or its last segment some note's base key.
struct Reach {
  std::size_t key = std::numeric_limits<std::size_t>::max() / 4;
  std::size_t base = std::numeric_limits<std::size_t>::max() / 4;
};

void append_targets(std::string_view line, Targets& out, const Reach& reach) {
  link_scan::for_each_href(line, [&](std::size_t s, std::size_t e) {
    if (link_scan::append_href_key(out.keys, util::trim(line.substr(s, e - s)))) out.close();
    return true;
  });
  link_scan::Ahead hash(line, '#');
  link_scan::for_each_wiki_target(line, [&](std::size_t s, std::size_t e) {
    // Cut at "#" without trimming again: "[[Plan #goals]]" keeps its blank
    // and resolves to nothing.
    const std::size_t h = hash.from(s);
    std::string_view t = line.substr(s, (h < e ? h : e) - s);
    if (t.empty()) return true;
    t = backlinks::strip_md(t);
    if (link_scan::may_lower_to(t.size(), reach.key)) {
      link_scan::append_lower(out.keys, t);
      out.close();
      return true;
    }
    // Too long for any key: only its last segment may still name a note.
    // It is kept as "/segment", which equals no key (no rel starts with
    // "/") and whose base key is the segment. A pile of "[[" openers that
    // all read to one far "]]" thus costs what the key lengths allow, never
    // the length of the line for each of them.
    const std::size_t window = std::min(t.size(), 3 * reach.base + 1);
    const std::string_view tail = t.substr(t.size() - window);
    const std::size_t slash = tail.rfind('/');
    if (slash == std::string_view::npos) return true;
    out.keys += '/';
    link_scan::append_lower(out.keys, tail.substr(slash + 1));
    out.close();
    return true;
  });
}

std::string title_of(std::string_view rel) {
  const auto slash = rel.rfind('/');
  return std::string(backlinks::strip_md(slash == std::string_view::npos ? rel : rel.substr(slash + 1)));
}

}  // namespace

std::vector<std::string> line_targets(std::string_view line) {
  Targets t;
  append_targets(line, t, Reach{});
  std::vector<std::string> out;
  out.reserve(t.ends.size());
  for (std::size_t i = 0; i < t.ends.size(); ++i) out.emplace_back(t.at(i));
  return out;
}

Result<LinkGraph> link_graph(const fs::path& vault) {
  struct Source {
    std::string rel;
    Targets targets;
  };
  const auto notes = note_scan::list(vault);
  Reach reach{0, 0};
  for (const auto& n : notes) {
    const std::string key = backlinks::link_key(n.rel);
    reach.key = std::max(reach.key, key.size());
    reach.base = std::max(reach.base, backlinks::base_key(key).size());
  }
  auto sources = note_scan::map<Source>(notes, [&](const note_scan::Note& n) {
    Source s{n.rel, {}};
    const std::string text = note_scan::text_or_empty(n.path);
    link_scan::for_each_candidate_line(text, [&](std::string_view line) { append_targets(line, s.targets, reach); });
    return s;
  });
  std::stable_sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.rel < b.rel; });

  // Exact map (the later note in rel order wins a shared key) and, per base
  // key, how many notes have it and the last of them. Keys are views into
  // `keys`, which holds them for the whole call.
  std::vector<std::string> keys(sources.size());
  std::unordered_map<std::string_view, std::uint32_t> exact;
  struct Base {
    std::uint32_t count = 0;
    std::uint32_t note = 0;
  };
  std::unordered_map<std::string_view, Base> bases;
  exact.reserve(sources.size());
  bases.reserve(sources.size());
  LinkGraph g;
  g.nodes.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    keys[i] = backlinks::link_key(sources[i].rel);
    const auto idx = static_cast<std::uint32_t>(i);
    Base& b = bases[backlinks::base_key(keys[i])];
    ++b.count;
    b.note = idx;
    exact[keys[i]] = idx;
    g.nodes.push_back({sources[i].rel, title_of(sources[i].rel)});
  }

  // Each note's edges depend only on its own targets, so notes resolve in
  // parallel and their edges are joined in rel order afterwards.
  std::vector<std::vector<GraphEdge>> per_note(sources.size());
  ThreadPool::shared().parallel_for(sources.size(), [&](std::size_t from) {
    const Targets& targets = sources[from].targets;
    std::vector<std::uint32_t> tos;
    tos.reserve(targets.ends.size());
    for (std::size_t t = 0; t < targets.ends.size(); ++t) {
      const std::string_view target = targets.at(t);
      std::uint32_t to;
      if (auto it = exact.find(target); it != exact.end()) {
        to = it->second;
      } else {
        auto b = bases.find(backlinks::base_key(target));
        if (b == bases.end() || b->second.count != 1) continue;
        to = b->second.note;
      }
      if (to != from) tos.push_back(to);
    }
    // The first link to each note makes its edge; later ones are repeats.
    std::vector<std::uint32_t> order(tos.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return tos[a] < tos[b]; });
    std::vector<bool> first(tos.size(), false);
    for (std::size_t i = 0; i < order.size(); ++i)
      if (i == 0 || tos[order[i]] != tos[order[i - 1]]) first[order[i]] = true;
    auto& edges = per_note[from];
    for (std::size_t i = 0; i < tos.size(); ++i)
      if (first[i]) edges.push_back({sources[from].rel, sources[tos[i]].rel});
  });
  std::size_t edges = 0;
  for (const auto& e : per_note) edges += e.size();
  g.edges.reserve(edges);
  for (auto& e : per_note) std::move(e.begin(), e.end(), std::back_inserter(g.edges));
  return g;
}

}  // namespace vaskel::graph
