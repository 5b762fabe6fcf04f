#include "CallGraph.h"

#include "UtAssert.h"

#include <algorithm>
#include <bit>

namespace {

constexpr const char* UNIT = "CallGraph";

size_t wordsFor(size_t bits) {
    return (bits + 63) / 64;
}

} // namespace

int CallGraph::node(const syment* symbol) {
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
    std::vector<int> order;
    std::vector<bool> seen(cEdges.size(), false);
    std::vector<int> pending{from};
    seen[from] = true;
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
                int w = cEdges[v][next++];
                if (index[w] < 0) {
                    frames.emplace_back(w, 0);
                } else if (onStack[w]) {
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
            int component = static_cast<int>(cMembers.size());
            cMembers.emplace_back();
            int w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[w] = false;
                cComponent[w] = component;
                cMembers.back().push_back(w);
            } while (w != done);
        }
    }
}

namespace {

void unite(std::vector<uint64_t>& into, const std::vector<uint64_t>& part, size_t words) {
    if (part.empty())
        return;
    into.resize(words, 0);
    for (size_t k = 0; k < words; ++k)
        into[k] |= part[k];
}

} // namespace

void CallGraph::computeReach(const std::vector<int>& targets) {
    const size_t words = wordsFor(targets.size());
    const size_t components = cMembers.size();
    cTargetBit.assign(cEdges.size(), -1);
    std::vector<std::vector<uint64_t>> own(components);
    for (size_t bit = 0; bit < targets.size(); ++bit) {
        int target = targets[bit];
        cTargetBit[target] = static_cast<int>(bit);
        auto& set = own[cComponent[target]];
        set.resize(words, 0);
        set[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    // The edges between components, both ways.
    std::vector<std::vector<int>> successors(components), predecessors(components);
    cCyclic.assign(components, false);
    for (size_t c = 0; c < components; ++c) {
        cCyclic[c] = cMembers[c].size() > 1;
        for (int v : cMembers[c])
            for (int w : cEdges[v]) {
                int d = cComponent[w];
                if (static_cast<size_t>(d) == c) {
                    cCyclic[c] = true;
                    continue;
                }
                successors[c].push_back(d);
                predecessors[d].push_back(static_cast<int>(c));
            }
    }
    // Successors carry smaller numbers, so they are complete when their predecessors are reached; the
    // other way round for what reaches a component.
    cReach.assign(components, {});
    for (size_t c = 0; c < components; ++c)
        for (int d : successors[c]) {
            unite(cReach[c], cReach[d], words);
            unite(cReach[c], own[d], words);
        }
    cReachedFrom.assign(components, {});
    for (size_t c = components; c-- > 0;)
        for (int d : predecessors[c]) {
            unite(cReachedFrom[c], cReachedFrom[d], words);
            unite(cReachedFrom[c], own[d], words);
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
    if (c == d)
        return cCyclic[c];
    int bit = cTargetBit[target];
    ZEL_ASSERT(UNIT, bit >= 0);
    const std::vector<uint64_t>& reach = cReach[c];
    return !reach.empty() && (reach[bit / 64] >> (bit % 64) & 1) != 0;
}

std::vector<int> CallGraph::relatedTargets(int target) const {
    const size_t c = static_cast<size_t>(cComponent[target]);
    std::vector<int> related;
    const std::vector<uint64_t>& forward = cReach[c];
    const std::vector<uint64_t>& backward = cReachedFrom[c];
    const size_t words = std::max(forward.size(), backward.size());
    for (size_t k = 0; k < words; ++k) {
        uint64_t bits = (k < forward.size() ? forward[k] : 0) | (k < backward.size() ? backward[k] : 0);
        while (bits) {
            int low = std::countr_zero(bits);
            related.push_back(static_cast<int>(64 * k) + low);
            bits &= bits - 1;
        }
    }
    if (cCyclic[c])
        for (int member : cMembers[c])
            if (cTargetBit[member] >= 0)
                related.push_back(cTargetBit[member]);
    return related;
}

void CallGraph::clear() {
    cIndex.clear();
    cEdges.clear();
    cComponent.clear();
    cMembers.clear();
    cCyclic.clear();
    cTargetBit.clear();
    cReach.clear();
    cReachedFrom.clear();
}
