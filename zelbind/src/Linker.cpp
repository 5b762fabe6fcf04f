/*
 * Drives one link from inputs to executable, as a chain of phases that share the linker's state
 * and stop at the first failure. Files named by path and objects already in memory enter
 * separately, then meet in linkInputs, which imports library members, checks, merges names,
 * places, relocates and builds the output. The order is fixed, because each phase reads what
 * earlier ones stored.
 */
#include "Linker.h"

#include "InputChecks.h"
#include "UtMisc.h"

Linker::Linker() {
    cOutput.preWrite();
}

Linker::~Linker() = default;

bool Linker::run(std::string& err) {
    if (cOutputFile.empty())
        cOutputFile = "a.out";
    // The outputs are compared with the inputs before linkInputs, since even a failed link can
    // write the error map.
    if (!buildCoffs(err) || !buildLibs(err) || !verifyOutputsReplaceNoInput(err) || !linkInputs(err) ||
        !writeOutput(err))
        return false;
    // The map comes last, so a false here can follow an executable that is already written.
    return cMapFile.empty() || writeMapFile();
}

bool Linker::linkInputs(std::string& err) {
    if (!importLibraryMembers(err))
        return false;
    if (!verifyProcessor(err) || !verifyConfigurationSettings(err))
        return false;
    if (!buildSectionAttribs(err) || !verifySectionDesc(err) || !verifySectionNames(err))
        return false;
    // Definitions are filed under keys of the merged table, so the merge precedes both symbol
    // phases, and follows the import so that library members take part.
    mergeStringTbls();
    if (!buildExtSymDef(err) || !buildExtRefDef(err)) {
        writeErrorMapFile();
        return false;
    }
    if (actRecScnExists() &&
        (!buildCallGraph(err) || !buildInterferenceGraph(err) || !buildScnActivationRecordMap(err)))
        return false;
    if (!verifyActivationRecords(err))
        return false;

    // The result is kept rather than tested at once, so that the map is written on both outcomes.
    bool placed = mapSections(err);
    // Whatever placement achieved is shown, also when it failed part way.
    writeErrorMapFile();
    if (!placed)
        return false;
    // Gives each input part its final location, which symbol relocation and patching then read.
    if (!loadSections(err) || !buildInitTable(err))
        return false;

    if (!relocateSymbols(err) || !relocateLineInfo(err) || !resolveExternals(err))
        return false;
    if (!verifyRelocations(err) || !patchSections(err))
        return false;

    return buildOutputScnNum(err) && buildOutputSymbolTbl(err) && buildOutputRawData(err) &&
           buildOutputLineInfo(err) && addInitScnNames(err) && buildOutputScnHdrs(err) &&
           buildOutputHdrs(err) && buildOutputHoles(err);
}

bool Linker::linkInMemory(std::vector<std::unique_ptr<Coff>> objects,
                          std::vector<std::unique_ptr<Archive>> libraries, std::string& err) {
    if (cOutputFile.empty())
        cOutputFile = "a.out";
    if (objects.empty()) {
        err = "no input object files specified.";
        return false;
    }
    for (auto& coff : objects) {
        // One zero-fill budget runs across all objects and libraries, so an input can be refused
        // for what earlier ones took. These checks do not receive `err`, which stays as it was.
        if (!coff->verify() || !cZeroFill.take(*coff) || !verifySymbolWalk(*coff))
            return false;
        appendInput(std::move(coff));
    }
    for (auto& library : libraries) {
        if (!cZeroFill.take(*library))
            return false;
        cArchives.push_back(std::move(library));
    }
    return linkInputs(err) && buildExecutable(err);
}

void Linker::print(std::ostream& out) const {
    out << "Linker:" << '\n';
    out << "  cHeapSizeSet=" << cHeapSizeSet << '\n';
    out << "  cStackSet=" << cStackSet << '\n';
    out << "  cMinHeapSize=" << cMinHeapSize << '\n';
    out << "  cStackDesc=";
    cStackDesc.print(out);
    out << '\n';
    out << "  cMapFile=" << printableText(cMapFile) << '\n';
    out << "  cOutputFile=" << printableText(cOutputFile) << '\n';
    for (size_t i = 0; i < cObjectFile.size(); ++i)
        out << "  cObjectFile[" << i << "]=" << printableText(cObjectFile[i]) << '\n';
    for (size_t i = 0; i < cLibraryFile.size(); ++i)
        out << "  cLibraryFile[" << i << "]=" << printableText(cLibraryFile[i]) << '\n';
    for (const auto* list : {&cCodePage, &cDataBanks, &cShareBanks, &cAccessBanks})
        for (const Memory& region : *list)
            region.print(out);
    for (const SectionDesc& desc : cSectionDescs)
        desc.print(out);
    for (const std::string& path : cLibPath)
        out << "  cLibPath=" << printableText(path) << '\n';
    out << "  cStrip=" << cStrip << '\n';
    out << "  cOutput=" << '\n';
    cOutput.print(out);
    out << "------- Linker Internals: " << '\n';
    for (const auto& [name, sec] : cSections) {
        out << "cScnSize[" << printableText(name) << "]=" << sec.size << '\n';
        out << "cScnType[" << printableText(name) << "]=" << sec.type << '\n';
        // Null until placement, so printing an unlinked or partly placed state skips the region.
        if (sec.mem)
            out << "cScnMem[" << printableText(name) << "]=" << printableText(sec.mem->getName()) << '\n';
    }
}
