// Reachability over the call graph: components with and without cycles, both directions, and the
// related targets that decide which activation records may share bytes.
#include "CallGraph.h"
#include "TargetSet.h"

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

TEST(TargetSet, SparseListsBecomeBitsWhenDense) {
    TargetSet a(256), b(256);
    for (uint32_t v : {7u, 3u, 200u, 3u})
        a.insert(v);
    for (uint32_t v : {5u, 7u})
        b.insert(v);
    a.unite(b);
    std::vector<uint32_t> members;
    a.forEach([&](uint32_t v) { members.push_back(v); });
    EXPECT_EQ(members, (std::vector<uint32_t>{3, 5, 7, 200}));
    EXPECT_TRUE(a.contains(200));
    EXPECT_FALSE(a.contains(4));

    // More members than a list should hold (256 / 32): the same members as bits.
    TargetSet dense(256);
    for (uint32_t v = 0; v < 20; ++v)
        dense.insert(v * 10);
    dense.unite(a);
    members.clear();
    dense.forEach([&](uint32_t v) { members.push_back(v); });
    EXPECT_EQ(members.size(), 24u); // 0, 10, ..., 190, and 3, 5, 7 and 200
    EXPECT_TRUE(dense.contains(190));
    EXPECT_TRUE(dense.contains(5));
    EXPECT_FALSE(dense.contains(191));
    // A list joined with bits.
    TargetSet sparse(256);
    sparse.insert(255);
    sparse.unite(dense);
    EXPECT_TRUE(sparse.contains(255));
    EXPECT_TRUE(sparse.contains(10));
    EXPECT_TRUE(TargetSet(256).empty());
}
