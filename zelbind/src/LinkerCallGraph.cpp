// Which functions can be active at the same time, for the records of functions whose locals are
// overlaid: the call graph of every function definition, the interrupt handlers as if everything they can
// interrupt called them, its transitive closure, and the owner of every activation-record section.
// Functions are taken in input order, so every message and every result is the same from run to run.
#include "Linker.h"

#include "SymbolWalk.h"
#include "UtMisc.h"

namespace {

constexpr uint32_t CALL_THROUGH_POINTER = 0xFFFFFFFFu;

// The keys of the nodes that call every interrupt handler of one kind: no symbol of any input.
syment gCallsKind1{};
syment gCallsKind2{};

bool isFunctionDefinition(const syment& s) {
    return isFcn(s) && !Coff::isExtReference(s);
}

int16_t actRecSectionOf(const std::vector<syment>& table, size_t index) {
    const syment* first = auxEntry(table, index, 1);
    return first ? auxOf<aux_fcn>(*first).x_actscnum : 0;
}

// Which entries the walk over n_numaux takes for primary entries.
std::vector<bool> primaryEntries(const std::vector<syment>& table) {
    std::vector<bool> primary(table.size(), false);
    for (size_t i = 0; i < table.size(); i = nextSymbol(table, i))
        primary[i] = true;
    return primary;
}

} // namespace

// Asked of each input as it joins, while its table is at hand: a walk over all inputs' tables after the
// import would bring each back from memory. The fields asked stay as read until the output is built.
bool Linker::definesActRecFunction(const Coff& coff) {
    const std::vector<syment>& table = coff.cSymTbl;
    for (size_t i = 0; i < table.size(); i = nextSymbol(table, i))
        if (isFunctionDefinition(table[i]) && actRecSectionOf(table, i) != 0)
            return true;
    return false;
}

bool Linker::actRecScnExists() const {
    return cActRecFunctionMet;
}

bool Linker::buildCallGraph(std::string& err) {
    cFuncs.clear();
    cCallGraph.clear();
    bool callThroughPointer = false;
    if (!collectFunctionCalls(callThroughPointer, err))
        return false;
    const Func* root = findMain();
    if (!root) {
        err = "unable to resolve symbol 'main'";
        return false;
    }
    addInterruptHandlerEdges(*root);
    if (callThroughPointer) {
        err = "higher order function calls not supported yet in the presence of the overlay storage class";
        return false;
    }
    return true;
}

// Every function definition of every input, in input and symbol-table order, with the edges of its
// call list.
bool Linker::collectFunctionCalls(bool& callThroughPointer, std::string& err) {
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const Coff& coff = *cCoff[input];
        const std::vector<syment>& table = coff.cSymTbl;
        const std::vector<bool> primary = primaryEntries(table);
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            if (!isFunctionDefinition(table[i]))
                continue;
            Func f;
            f.cSymbol = &table[i];
            f.cSymbolName = nameOf(coff, table[i]);
            f.cHasActRec = actRecSectionOf(table, i) != 0;
            f.cInput = input;
            f.cNode = cCallGraph.node(f.cSymbol);
            if (!addCallEdges(coff, primary, i, f, callThroughPointer, err))
                return false;
            cFuncs.push_back(std::move(f));
        }
    }
    return true;
}

// The call list follows the function's first auxiliary entry. An interrupt mark makes the function a
// handler of its kind and is no call; a call through a pointer is only remembered.
bool Linker::addCallEdges(const Coff& coff, const std::vector<bool>& primary, size_t index, Func& f,
                          bool& callThroughPointer, std::string& err) {
    const std::vector<syment>& table = coff.cSymTbl;
    auto where = [&] {
        return "file '" + printableText(coff.cFileName) + "', function '" + printableText(f.cSymbolName) +
               "' ";
    };
    for (size_t k = 2; const syment* slot = auxEntry(table, index, k); ++k) {
        aux_fcn_calls call = auxOf<aux_fcn_calls>(*slot);
        if (call.x_is_interrupt != 0) {
            f.cInterrupt = call.x_is_interrupt;
            continue;
        }
        if (call.x_calleendx == CALL_THROUGH_POINTER) {
            callThroughPointer = true;
            continue;
        }
        if (call.x_calleendx >= table.size() || !primary[call.x_calleendx]) {
            err = where() + "calls symbol index " + std::to_string(call.x_calleendx) +
                  ", which is no symbol of the file.";
            return false;
        }
        const syment* callee = &table[call.x_calleendx];
        if (Coff::isExtReference(*callee)) {
            const syment* definition = isSectionReference(coff, *callee) ? nullptr : definitionOf(*callee);
            if (!definition) {
                err = where() + "calls '" + printableText(nameOf(coff, *callee)) +
                      "', a section reference, not a function.";
                return false;
            }
            callee = definition;
        }
        cCallGraph.addEdge(f.cNode, cCallGraph.node(callee));
    }
    return true;
}

// Of several functions named main, a global one is the program's.
const Linker::Func* Linker::findMain() const {
    const Func* root = nullptr;
    for (const Func& f : cFuncs)
        if (f.cSymbolName == "main" &&
            (!root || (root->cSymbol->n_sclass != C_EXT && f.cSymbol->n_sclass == C_EXT)))
            root = &f;
    return root;
}

// A kind-1 handler counts as called by everything main reaches, a kind-2 handler also by everything a
// kind-1 handler reaches. What each function reaches is taken before any handler edge is added: the edges
// made for one handler are never followed for another. One node per kind stands for "calls every handler
// of the kind", so that the edges grow with the callers plus the handlers, not with their product; what
// reaches what is the same.
void Linker::addInterruptHandlerEdges(const Func& root) {
    std::vector<int> kind1, kind2;
    for (const Func& f : cFuncs) {
        if (f.cInterrupt == 1)
            kind1.push_back(f.cNode);
        else if (f.cInterrupt == 2)
            kind2.push_back(f.cNode);
    }
    const std::vector<int> fromMain = cCallGraph.reachableWithSelf(root.cNode);
    const std::vector<int> fromKind1 = cCallGraph.reachableWithSelf(kind1);
    if (!kind1.empty()) {
        const int callsKind1 = cCallGraph.node(&gCallsKind1);
        for (int handler : kind1)
            cCallGraph.addEdge(callsKind1, handler);
        for (int caller : fromMain)
            cCallGraph.addEdge(caller, callsKind1);
    }
    if (!kind2.empty()) {
        const int callsKind2 = cCallGraph.node(&gCallsKind2);
        for (int handler : kind2)
            cCallGraph.addEdge(callsKind2, handler);
        std::vector<bool> linked(cCallGraph.size(), false);
        for (const std::vector<int>* callers : {&fromMain, &fromKind1})
            for (int caller : *callers)
                if (!linked[caller]) {
                    linked[caller] = true;
                    cCallGraph.addEdge(caller, callsKind2);
                }
    }
}

bool Linker::buildInterferenceGraph(std::string& err) {
    std::vector<int> owners;
    for (const Func& f : cFuncs)
        if (f.cHasActRec)
            owners.push_back(f.cNode);
    cCallGraph.close(owners);
    for (const Func& f : cFuncs) {
        if (f.cHasActRec && cCallGraph.reaches(f.cNode, f.cNode)) {
            err = "Recursion not supported for functions with locals of \"overlay\" storage class: " +
                  printableText(f.cSymbolName);
            return false;
        }
    }
    cFuncs.clear();
    return true;
}

bool Linker::buildScnActivationRecordMap(std::string& err) {
    // The owner of each record so far: its input and its symbol, named only in a message.
    std::unordered_map<const Section*, std::pair<size_t, const syment*>> owners;
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const Coff& coff = *cCoff[input];
        const std::vector<syment>& table = coff.cSymTbl;
        for (size_t i = 0; i < table.size(); i = nextSymbol(table, i)) {
            int16_t number = isFunctionDefinition(table[i]) ? actRecSectionOf(table, i) : 0;
            if (number == 0)
                continue;
            auto where = [&] {
                return "file '" + printableText(coff.cFileName) + "', function '" +
                       printableText(nameOf(coff, table[i])) + "' ";
            };
            const Part* part =
                number > 0 && static_cast<size_t>(number) < cParts[input].size() && cParts[input][number].name
                    ? &cParts[input][number]
                    : nullptr;
            if (!part) {
                err = where() + "names section number " + std::to_string(number) +
                      " for its activation record, which the file does not have.";
                return false;
            }
            const std::string& name = *part->name;
            if (part->kind != Coff::actrec) {
                err = where() + "names section '" + printableText(name) +
                      "' for its activation record, which is no activation-record section.";
                return false;
            }
            auto [owner, added] = owners.try_emplace(part->section, input, &table[i]);
            if (!added) {
                const Coff& earlier = *cCoff[owner->second.first];
                err = "activation-record section '" + printableText(name) + "' belongs to function '" +
                      printableText(nameOf(earlier, *owner->second.second)) + "' in file '" +
                      printableText(earlier.cFileName) + "' and to function '" +
                      printableText(nameOf(coff, table[i])) + "' in file '" + printableText(coff.cFileName) +
                      "'.";
                return false;
            }
            cScnActivationRecordMap[name] = &table[i];
        }
    }
    return true;
}

// Placement puts only the records that a function owns, each into one block; every other case would
// leave a section without a place or load parts past its end.
bool Linker::verifyActivationRecords(std::string& err) {
    std::unordered_map<const Section*, size_t> firstInput;
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const auto& coff = cCoff[input];
        for (const Part& part : cParts[input]) {
            if (!part.name || part.kind != Coff::actrec)
                continue;
            const std::string& name = *part.name;
            if (!cScnActivationRecordMap.count(name)) {
                err = "activation-record section '" + printableText(name) + "' in file '" +
                      printableText(coff->cFileName) + "' belongs to no function.";
                return false;
            }
            auto [first, added] = firstInput.try_emplace(part.section, input);
            if (!added && part.section->overlay) {
                err = "overlay activation-record section '" + printableText(name) +
                      "' is contributed by file '" + printableText(cCoff[first->second]->cFileName) +
                      "' and by file '" + printableText(coff->cFileName) + "'.";
                return false;
            }
        }
    }
    return true;
}
