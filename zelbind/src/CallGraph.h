#pragma once
// Functions and the calls between them as a directed graph over node numbers, given in the order the
// nodes are met, and which nodes reach which. Reachability is computed once, over the strongly
// connected components in reverse topological order, as one set per component of the nodes of interest
// (the functions with activation records) that it reaches and one of those it is reached from, never a
// walk per pair.
#include "CoffFile.h"
#include "TargetSet.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CallGraph {
public:
    // The node of a symbol, made when the symbol is new.
    int node(const syment* symbol);
    // The node of a symbol, or -1.
    int find(const syment* symbol) const;
    void addEdge(int from, int to);
    size_t size() const { return cEdges.size(); }

    // `from` and every node it reaches through calls, in the order a depth-first walk meets them.
    std::vector<int> reachableWithSelf(int from) const;
    // The same for several nodes together: each node once.
    std::vector<int> reachableWithSelf(const std::vector<int>& from) const;

    // Computes reachability towards `targets`; the graph must not change afterwards.
    void close(const std::vector<int>& targets);
    // Whether `from` reaches `target` through one or more calls; `target` is one of the closed targets.
    bool reaches(int from, int target) const;
    // The position of a node among the closed targets, or -1.
    int targetBit(int node) const { return cTargetBit[node]; }
    // The positions of the targets that a target reaches or is reached from, other than itself when it
    // lies on no cycle: those whose records must not share its bytes.
    std::vector<int> relatedTargets(int target) const;
    // Calls f(position) for each of the same positions, in the same order, without making a list.
    template <class F> void forEachRelatedTarget(int target, F f) const {
        const size_t c = static_cast<size_t>(cComponent[target]);
        cReach[c].forEach([&](uint32_t bit) { f(static_cast<int>(bit)); });
        cReachedFrom[c].forEach([&](uint32_t bit) { f(static_cast<int>(bit)); });
        if (cCyclic[c])
            forEachMember(c, [&](int member) {
                if (cTargetBit[member] >= 0)
                    f(cTargetBit[member]);
            });
    }

    void clear();

private:
    void findComponents();
    size_t componentCount() const { return cMemberStart.empty() ? 0 : cMemberStart.size() - 1; }
    size_t memberCount(size_t c) const { return cMemberStart[c + 1] - cMemberStart[c]; }
    // Calls f(member) for every member of component c.
    template <class F> void forEachMember(size_t c, F f) const {
        for (uint32_t k = cMemberStart[c]; k < cMemberStart[c + 1]; ++k)
            f(cMembers[k]);
    }
    void computeReach(const std::vector<int>& targets);

    std::unordered_map<const syment*, int> cIndex;
    std::vector<std::vector<int>> cEdges;
    // Strongly connected components, numbered in reverse topological order (a component's successors
    // have smaller numbers).
    std::vector<int> cComponent;
    // The members of every component, component after component: those of component c from
    // cMemberStart[c] up to cMemberStart[c + 1].
    std::vector<int> cMembers;
    std::vector<uint32_t> cMemberStart;
    std::vector<bool> cCyclic;
    std::vector<int> cTargetBit;
    // Per component, the targets it reaches through one or more calls, and those that reach it.
    std::vector<TargetSet> cReach;
    std::vector<TargetSet> cReachedFrom;
};
