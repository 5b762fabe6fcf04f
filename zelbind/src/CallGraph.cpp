/*
 * Numbers symbols as nodes, records the calls between them and answers which targets a node
 * reaches. node() and addEdge() build the graph; close() then groups the nodes into strongly
 * connected components and unites target sets along the edges between them. reaches() and
 * relatedTargets() read those sets, so they need close() first. reachableWithSelf() walks the
 * edges themselves and works without it.
 */
#include "CallGraph.h"

#include "UtAssert.h"

#include <algorithm>

namespace {

constexpr const char* UNIT = "CallGraph";

} // namespace

int CallGraph::node(const syment* symbol) {
    // A new symbol gets the present length of cEdges as its number, so numbers start at 0 and
    // index cEdges directly. Symbols are told apart by address, not by name.
    auto [it, added] = cIndex.try_emplace(symbol, static_cast<int>(cEdges.size()));
    if (added)
        cEdges.emplace_back();
    return it->second;
}

int CallGraph::find(const syment* symbol) const {
    auto it = cIndex.find(symbol);
    return it == cIndex.end() ? -1 : it->second;
}

void CallGraph::addEdge(int from, int to) {
    ZEL_ASSERT(UNIT, from >= 0 && static_cast<size_t>(from) < cEdges.size());
    ZEL_ASSERT(UNIT, to >= 0 && static_cast<size_t>(to) < cEdges.size());
    cEdges[from].push_back(to);
}

std::vector<int> CallGraph::reachableWithSelf(int from) const {
    return reachableWithSelf(std::vector<int>{from});
}

std::vector<int> CallGraph::reachableWithSelf(const std::vector<int>& from) const {
    std::vector<int> order;
    std::vector<bool> seen(cEdges.size(), false);
    std::vector<int> pending;
    for (auto it = from.rbegin(); it != from.rend(); ++it)
        if (!seen[*it]) {
            // Marked when pushed, not when popped, so a node waits in pending at most once and
            // neither a call cycle nor a start node given twice repeats it.
            seen[*it] = true;
            pending.push_back(*it);
        }
    while (!pending.empty()) {
        int v = pending.back();
        pending.pop_back();
        order.push_back(v);
        // Pushed in reverse, so that callees are met in call-list order.
        for (auto it = cEdges[v].rbegin(); it != cEdges[v].rend(); ++it)
            if (!seen[*it]) {
                seen[*it] = true;
                pending.push_back(*it);
            }
    }
    return order;
}

// Tarjan's algorithm without recursion: an explicit stack of (node, next edge) frames.
void CallGraph::findComponents() {
    const size_t n = cEdges.size();
    std::vector<int> index(n, -1), low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<int> stack;
    std::vector<std::pair<int, size_t>> frames;
    int counter = 0;
    cComponent.assign(n, -1);
    cMembers.clear();
    cMembers.reserve(n);
    cMemberStart.assign(1, 0);
    for (size_t root = 0; root < n; ++root) {
        if (index[root] >= 0)
            continue;
        frames.emplace_back(static_cast<int>(root), 0);
        while (!frames.empty()) {
            auto& [v, next] = frames.back();
            if (next == 0 && index[v] < 0) {
                index[v] = low[v] = counter++;
                stack.push_back(v);
                onStack[v] = true;
            }
            if (next < cEdges[v].size()) {
                // The edge position moves on before a frame is added: emplace_back may move the
                // frames, and v and next must not be used after that.
                int w = cEdges[v][next++];
                if (index[w] < 0) {
                    frames.emplace_back(w, 0);
                } else if (onStack[w]) {
                    // A visited node off the stack belongs to a finished component that cannot
                    // lead back here, so it must not lower low[v].
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            int done = v;
            frames.pop_back();
            if (!frames.empty())
                low[frames.back().first] = std::min(low[frames.back().first], low[done]);
            if (low[done] != index[done])
                continue;
            // A node whose low equals its index was met first in its component, and the other
            // members lie above it on the stack. With calls 0 to 1, 1 to 2 and 2 to 1, node 1
            // closes component 0 with members 2, 1, then node 0 closes component 1: cMembers is 2,
            // 1, 0 and cMemberStart is 0, 2, 3.
            int component = static_cast<int>(componentCount());
            int w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[w] = false;
                cComponent[w] = component;
                cMembers.push_back(w);
            } while (w != done);
            cMemberStart.push_back(static_cast<uint32_t>(cMembers.size()));
        }
    }
}

void CallGraph::computeReach(const std::vector<int>& targets) {
    const size_t components = componentCount();
    const uint32_t bound = static_cast<uint32_t>(targets.size());
    cTargetBit.assign(cEdges.size(), -1);
    std::vector<TargetSet> own(components, TargetSet(bound));
    for (size_t bit = 0; bit < targets.size(); ++bit) {
        cTargetBit[targets[bit]] = static_cast<int>(bit);
        own[cComponent[targets[bit]]].insert(static_cast<uint32_t>(bit));
    }
    // The edges between components, both ways.
    std::vector<std::vector<int>> successors(components), predecessors(components);
    cCyclic.assign(components, false);
    for (size_t c = 0; c < components; ++c) {
        cCyclic[c] = memberCount(c) > 1;
        forEachMember(c, [&](int v) {
            for (int w : cEdges[v]) {
                int d = cComponent[w];
                // A call that stays inside the component makes it cyclic even with a single
                // member, as when a function calls itself.
                if (static_cast<size_t>(d) == c) {
                    cCyclic[c] = true;
                    continue;
                }
                successors[c].push_back(d);
                predecessors[d].push_back(static_cast<int>(c));
            }
        });
    }
    // Successors carry smaller numbers, so they are complete when their predecessors are reached; the
    // other way round for what reaches a component.
    cReach.assign(components, TargetSet(bound));
    // cReach[d] leaves out d's own targets, so own[d] is added beside it. When A calls B and B
    // calls C, B gets C; A then gets C from B's set and B from own.
    for (size_t c = 0; c < components; ++c)
        for (int d : successors[c]) {
            cReach[c].unite(cReach[d]);
            cReach[c].unite(own[d]);
        }
    cReachedFrom.assign(components, TargetSet(bound));
    for (size_t c = components; c-- > 0;)
        for (int d : predecessors[c]) {
            cReachedFrom[c].unite(cReachedFrom[d]);
            cReachedFrom[c].unite(own[d]);
        }
}

void CallGraph::close(const std::vector<int>& targets) {
    findComponents();
    computeReach(targets);
}

bool CallGraph::reaches(int from, int target) const {
    ZEL_ASSERT(UNIT, !cComponent.empty());
    int c = cComponent[from];
    int d = cComponent[target];
    // The sets leave out a component's own targets, so the cycle flag answers here: members of a
    // larger component reach each other, a lone node reaches itself just by calling itself.
    if (c == d)
        return cCyclic[c];
    int bit = cTargetBit[target];
    ZEL_ASSERT(UNIT, bit >= 0);
    return cReach[c].contains(static_cast<uint32_t>(bit));
}

std::vector<int> CallGraph::relatedTargets(int target) const {
    std::vector<int> related;
    forEachRelatedTarget(target, [&](int bit) { related.push_back(bit); });
    return related;
}

void CallGraph::clear() {
    cIndex.clear();
    cEdges.clear();
    cComponent.clear();
    cMembers.clear();
    cMemberStart.clear();
    cCyclic.clear();
    cTargetBit.clear();
    cReach.clear();
    cReachedFrom.clear();
}
