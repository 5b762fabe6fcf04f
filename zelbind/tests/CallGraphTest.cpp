// Reachability over the call graph: components with and without cycles, both directions, and the
// related targets that decide which activation records may share bytes.
#include "CallGraph.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A graph of `nodes` symbols and the given edges; every node is a target.
struct Graph {
    std::vector<syment> symbols;
    CallGraph graph;

    Graph(size_t nodes, const std::vector<std::pair<int, int>>& edges) : symbols(nodes) {
        for (const syment& s : symbols)
            graph.node(&s);
        for (const auto& [from, to] : edges)
            graph.addEdge(from, to);
        std::vector<int> targets(nodes);
        for (size_t k = 0; k < nodes; ++k)
            targets[k] = static_cast<int>(k);
        graph.close(targets);
    }

    std::vector<int> related(int node) {
        std::vector<int> r = graph.relatedTargets(node);
        std::sort(r.begin(), r.end());
        return r;
    }
};

} // namespace

TEST(CallGraph, ReachesThroughOneOrMoreCalls) {
    // 0 -> 1 -> 2 -> 3 and 1 -> 3; 4 -> 5 -> 4 (a cycle); 6 -> 6 (calls itself); 7 alone.
    Graph g(8, {{0, 1}, {1, 2}, {2, 3}, {1, 3}, {4, 5}, {5, 4}, {6, 6}});
    EXPECT_TRUE(g.graph.reaches(0, 3));
    EXPECT_TRUE(g.graph.reaches(1, 3));
    EXPECT_FALSE(g.graph.reaches(3, 0));
    EXPECT_FALSE(g.graph.reaches(0, 0));
    EXPECT_TRUE(g.graph.reaches(4, 4));
    EXPECT_TRUE(g.graph.reaches(5, 4));
    EXPECT_TRUE(g.graph.reaches(6, 6));
    EXPECT_FALSE(g.graph.reaches(7, 7));
    EXPECT_FALSE(g.graph.reaches(0, 4));

    EXPECT_EQ(g.related(2), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(g.related(0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(g.related(4), (std::vector<int>{4, 5}));
    EXPECT_EQ(g.related(7), (std::vector<int>{}));
}

TEST(CallGraph, DeepChainsNeedNoDeepStack) {
    const size_t n = 200000;
    std::vector<std::pair<int, int>> edges;
    for (size_t k = 0; k + 1 < n; ++k)
        edges.emplace_back(static_cast<int>(k), static_cast<int>(k + 1));
    edges.emplace_back(static_cast<int>(n - 1), 0);
    std::vector<syment> symbols(n);
    CallGraph graph;
    for (const syment& s : symbols)
        graph.node(&s);
    for (const auto& [from, to] : edges)
        graph.addEdge(from, to);
    EXPECT_EQ(graph.reachableWithSelf(0).size(), n);
    graph.close({0, static_cast<int>(n / 2)});
    EXPECT_TRUE(graph.reaches(0, 0));
    EXPECT_TRUE(graph.reaches(static_cast<int>(n - 1), static_cast<int>(n / 2)));
}
