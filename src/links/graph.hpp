// The link graph of the whole vault for the graph view: a node per note and
// an edge per pair of notes where the first links to the second. Read afresh
// on every call.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace vaskel::graph {

namespace fs = std::filesystem;

struct GraphNode {
  std::string rel;
  std::string title;  // last segment of rel without ".md", in its own case
  bool operator==(const GraphNode&) const = default;
};

struct GraphEdge {
  std::string from;
  std::string to;
  bool operator==(const GraphEdge&) const = default;
};

struct LinkGraph {
  std::vector<GraphNode> nodes;  // in rel order
  std::vector<GraphEdge> edges;  // in order of first appearance
  bool operator==(const LinkGraph&) const = default;
};

// {"rel","title"}, {"from","to"}, {"nodes","edges"}, keys in this order.
void to_json(nlohmann::ordered_json& j, const GraphNode& n);
void to_json(nlohmann::ordered_json& j, const GraphEdge& e);
void to_json(nlohmann::ordered_json& j, const LinkGraph& g);

// The link keys a line links to, as the graph reads them: Markdown hrefs
// first, then wiki targets cut at "#" (empty ones skipped).
std::vector<std::string> line_targets(std::string_view line);

// Links resolve by the full link key, else by the last path segment when
// exactly one note has that base key. Errors only from vault::rel_of.
Result<LinkGraph> link_graph(const fs::path& vault);

}  // namespace vaskel::graph
