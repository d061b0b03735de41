/*
 * Checks how the links of a whole vault become a graph of notes and directed edges. line_targets
 * turns a line into lower-cased keys; link_graph then looks each key up among the notes, first in
 * full and then by base name, and adds an edge when a note is found. The tests build vaults in a
 * TempVault and compare nodes and edges as ordered lists, so a change of order fails as surely as
 * a missing edge. The last ones cover the JSON form and very long inputs.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "links/graph.hpp"
#include "support/tempdir.hpp"

using namespace vaskel;
using vaskel::testing::TempVault;
namespace fs = std::filesystem;

namespace {

using Edges = std::vector<std::pair<std::string, std::string>>;

// Plain pairs compare and print without help from the graph's own edge type, and they keep the
// edges in graph order.
Edges edges_of(const graph::LinkGraph& g) {
  Edges out;
  for (const auto& e : g.edges) out.emplace_back(e.from, e.to);
  return out;
}

}  // namespace

// Markdown targets come before wiki targets whatever their place in the line, which later decides
// the order of edges. Blanks are trimmed before the cut at "#", so "[[Plan #goals]]" leaves "plan
// " with its blank. Targets that come out empty are dropped.
TEST(GraphLineTargets, MarkdownFirstThenWikiCutAtHash) {
  using V = std::vector<std::string>;
  EXPECT_EQ(graph::line_targets("[[B]] [x](a.md) [[C#sec|alias]]"), (V{"a", "b", "c"}));
  EXPECT_EQ(graph::line_targets("[[Plan #goals]]"), V{"plan "});
  EXPECT_EQ(graph::line_targets("[[]] [[#goals]] [[ |alias]] [x](#top) [y](https://x)"), V{});
  EXPECT_EQ(graph::line_targets("[[Ideas/Plan.MD]]"), V{"ideas/plan"});
}

// Edges are grouped by source in node order, then follow the first appearance of the target. On
// the first line of a.md the Markdown link to b precedes the wiki link to c, so b comes first.
// Upper.MD and the dot folder give no nodes, and bad.md is a node without edges.
TEST(Graph, NodesInRelOrderEdgesByFirstAppearance) {
  TempVault v;
  v.note("b.md", "[[a]]\n[[c]]\n");
  v.note("a.md", "[[c]] [x](b.md) [[a]] [x](a.md)\n[[C]] [[c.md]] [x](./c.md)\n");
  v.note("c.md", "nothing\n");
  v.note("Dir/d.md", "[[b]]\n");
  v.note("Upper.MD", "[[a]]\n");
  v.note(".hidden/h.md", "[[a]]\n");
  v.note("bad.md", "[[a]] \xff\n");

  auto g = graph::link_graph(v.root());
  ASSERT_TRUE(g) << g.error().message();
  std::vector<std::string> nodes;
  for (const auto& n : g->nodes) nodes.push_back(n.rel);
  // Byte order of rels: upper-case "Dir" first; the unreadable note is a node.
  EXPECT_EQ(nodes, (std::vector<std::string>{"Dir/d.md", "a.md", "b.md", "bad.md", "c.md"}));
  EXPECT_EQ(g->nodes[0].title, "d");
  // Self links are dropped; three links to c count once; Markdown before wiki.
  EXPECT_EQ(edges_of(*g),
            (Edges{{"Dir/d.md", "b.md"}, {"a.md", "b.md"}, {"a.md", "c.md"}, {"b.md", "a.md"}, {"b.md", "c.md"}}));
}

// A full key match wins; otherwise the last segment of the target must belong to exactly one note.
// Two notes named Plan in different folders therefore give no edge for "[[Plan]]". Markdown links
// fall back as well, so "old/place/Plan.md" reaches ideas/Plan.md.
TEST(Graph, FallsBackToAUniqueBaseName) {
  struct Case {
    std::vector<std::string> extra;  // notes besides the linking one
    std::string link;
    std::optional<std::string> to;
  };
  const Case cases[] = {
      {{"Plan.md", "ideas/Plan.md"}, "[[Plan]]", "Plan.md"},
      {{"ideas/Plan.md"}, "[[Plan]]", "ideas/Plan.md"},
      {{"ideas/Plan.md", "work/Plan.md"}, "[[Plan]]", std::nullopt},
      {{"ideas/Plan.md"}, "[x](old/place/Plan.md)", "ideas/Plan.md"},
      {{"ideas/Plan.md"}, "[[Plan#goals|see]]", "ideas/Plan.md"},
      {{"ideas/Plan.md"}, "[[Plan #goals]]", std::nullopt},
      {{"Plan.MD"}, "[[Plan]]", std::nullopt},
  };
  for (const auto& c : cases) {
    TempVault v;
    for (const auto& rel : c.extra) v.note(rel, "");
    v.note("src.md", c.link + "\n");
    auto g = graph::link_graph(v.root());
    ASSERT_TRUE(g);
    // Stays empty when the case expects no note, so an unwanted edge fails the comparison too.
    Edges want;
    if (c.to) want.emplace_back("src.md", *c.to);
    EXPECT_EQ(edges_of(*g), want) << c.link;
  }
}

TEST(Graph, SameKeyLaterRelWinsAndEmptyVaults) {
  TempVault v;
  // Both have the link key "plan"; "plan.md" sorts after "Plan.md" by bytes.
  v.note("Plan.md", "");
  // Needs a file system that tells letter cases apart; elsewhere the two names would be one file.
  v.note("plan.md", "");
  v.note("x.md", "[[PLAN]]\n");
  auto g = graph::link_graph(v.root());
  ASSERT_TRUE(g);
  EXPECT_EQ(edges_of(*g), (Edges{{"x.md", "plan.md"}}));

  TempVault empty;
  auto e = graph::link_graph(empty.root());
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->nodes.empty());
  EXPECT_TRUE(e->edges.empty());
  // A vault without notes and one without its notes folder both give an empty graph, not an error.
  fs::remove_all(empty.notes());
  auto missing = graph::link_graph(empty.root());
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->nodes.empty());
}

// Edges are written as they stand, without a check that "c.md" is among the nodes. Empty lists
// appear as "[]" and are not left out.
TEST(GraphJson, KeysInDeclaredOrder) {
  graph::LinkGraph g{{{"a/B.md", "B"}}, {{"a/B.md", "c.md"}}};
  nlohmann::ordered_json j = g;
  EXPECT_EQ(j.dump(), R"({"nodes":[{"rel":"a/B.md","title":"B"}],"edges":[{"from":"a/B.md","to":"c.md"}]})");
  nlohmann::ordered_json empty = graph::LinkGraph{};
  EXPECT_EQ(empty.dump(), R"({"nodes":[],"edges":[]})");
}

TEST(Graph, AngleBracketDestinationsAndPilesOfOpeners) {
  TempVault v;
  v.note("Plan.md", "");
  v.note("deep/Notes/Idea.md", "");
  const std::string long_name(100, 'a');
  v.note(long_name + ".md", "");
  v.note("my note.md", "");
  // Thousands of openers read to one far "]]": only the last one is short
  // enough to name a note.
  std::string pile;
  // All 20000 openers share one "]]", so copying each target in full would handle about 400
  // million bytes for a 40 KB line.
  for (int i = 0; i < 20000; ++i) pile += "[[";
  v.note("p.md", pile + "Plan]]\n");
  // One target far longer than any key, whose last segment names a note.
  std::string path = "[[";
  // The target is 10004 bytes long and matches no full key, yet its last segment "Idea" names one
  // note. Length alone must not rule a target out.
  for (int i = 0; i < 5000; ++i) path += "y/";
  v.note("q.md", path + "Idea]]\n");
  // A name of 100 characters must still match in full, so a limit on target length has to follow
  // the longest key in the vault.
  v.note("r.md", "[[" + long_name + "]]\n");
  v.note("s.md", "[a](<my note.md>)\n");

  auto g = graph::link_graph(v.root());
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_EQ(edges_of(*g), (Edges{{"p.md", "Plan.md"},
                                 {"q.md", "deep/Notes/Idea.md"},
                                 {"r.md", long_name + ".md"},
                                 {"s.md", "my note.md"}}));
}
