#pragma once
// The state of one link and its phases. `run` drives the phases in their fixed order; each phase is a
// member function over this state that answers true, or false with its reason in `err` (empty when the
// phase has reported its errors itself). The phases live in one file per group:
//   LinkerIntake.cpp      declarations taken from the command line and command files
//   LinkerInputs.cpp      object files, libraries and the import of library members
//   LinkerChecks.cpp      processor, configuration words, section attributes and names
//   LinkerSymbols.cpp     merged string table, external definitions and references, symbol relocation
//   LinkerCallGraph.cpp   call graph, interference and the activation-record owners
//   LinkerPlacement.cpp   placement of sections, ROM images and the stack; file contributions
//   LinkerActRecs.cpp     activation records packed into data banks
//   LinkerInitTable.cpp   the .cinit table
//   LinkerErrorMap.cpp    the error map written when placement fails
//   LinkerRelocate.cpp    relocation checks and patching
//   LinkerOutput.cpp      the executable: numbering, symbols, contents, line numbers, headers
//   LinkerFill.cpp        fill sections for unused program memory
// with the helpers CallGraph (and its TargetSet), NameIndex, DirectoryListings, InputChecks and
// SymbolWalk.h.
#include "ArFile.h"
#include "CallGraph.h"
#include "Coff.h"
#include "DirectoryListings.h"
#include "FileAccess.h"
#include "InputChecks.h"
#include "LinkNames.h"
#include "MemTarg.h"
#include "NameIndex.h"
#include "Parser.h"
#include "RegionsBySpace.h"
#include "SecDesc.h"
#include "StkDesc.h"
#include "TextInterner.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Linker : public ParserClient {
public:
    // One function definition of the call graph.
    struct Func {
        const syment* cSymbol = nullptr;
        std::string cSymbolName;
        bool cHasActRec = false;
        uint32_t cInterrupt = 0;
        size_t cInput = 0;
        int cNode = -1;
    };

    Linker();
    ~Linker();
    Linker(const Linker&) = delete;
    Linker& operator=(const Linker&) = delete;

    // The whole link: true when the executable (and the map file, when asked for) has been written.
    bool run(std::string& err);
    // The command files the parser read, which no output may replace.
    void setCommandFiles(std::vector<std::string> files) { cCommandFiles = std::move(files); }
    // The link of objects and libraries already in memory, taken in the order given: the executable is
    // built and checked in memory and not written (the error map is, when a map file was declared).
    bool linkInMemory(std::vector<std::unique_ptr<Coff>> objects,
                      std::vector<std::unique_ptr<Archive>> libraries, std::string& err);
    // The executable, once a link has built it.
    const Coff& output() const { return cOutput; }
    void print(std::ostream& out) const;

    // Declaration intake.
    bool AddMinHeapSize(uint32_t size, std::string& err) override;
    bool AddMapFile(const std::string& name, std::string& err) override;
    bool AddOutputFile(const std::string& name, std::string& err) override;
    bool AddObjectFile(const std::string& name, std::string& err) override;
    bool AddLibraryFile(const std::string& name, std::string& err) override;
    bool AddCodePage(const Memory& region, std::string& err) override;
    bool AddDataBank(const Memory& region, std::string& err) override;
    bool AddShareBank(const Memory& region, std::string& err) override;
    bool AddAccessBank(const Memory& region, std::string& err) override;
    bool AddSectionDesc(const SectionDesc& section, std::string& err) override;
    bool AddStackDesc(const StackDesc& stack, std::string& err) override;
    bool AddLibPath(const std::string& directory, std::string& err) override;
    bool AddStrip(bool strip, std::string& err) override;

    // One input's string-table keys, old to new (LinkerSymbols.cpp).
    class KeyMap;

    // Program memory locations of the device description: the sizes of all CODEPAGE regions.
    uint32_t calcProgMemSize() const;

private:
    // The phases, in the order `run` calls them; nothing else calls them.

    // Inputs.
    bool buildCoffs(std::string& err);
    bool buildLibs(std::string& err);
    bool importLibraryMembers(std::string& err);

    // Checks.
    bool verifyProcessor(std::string& err);
    bool verifyConfigurationSettings(std::string& err);
    bool buildSectionAttribs(std::string& err);
    bool verifySectionDesc(std::string& err);
    bool verifySectionNames(std::string& err);

    // Names and symbols.
    void mergeStringTbls();
    bool buildExtSymDef(std::string& err);
    bool buildExtRefDef(std::string& err);

    // Overlaid activation records.
    static bool definesActRecFunction(const Coff& coff);
    bool actRecScnExists() const;
    bool buildCallGraph(std::string& err);
    bool buildInterferenceGraph(std::string& err);
    bool buildScnActivationRecordMap(std::string& err);
    bool verifyActivationRecords(std::string& err);

    // Placement.
    bool mapSections(std::string& err);
    bool loadSections(std::string& err);
    bool buildInitTable(std::string& err);
    void writeErrorMapFile() const;

    // Relocation and patching.
    bool relocateSymbols(std::string& err);
    bool relocateLineInfo(std::string& err);
    bool resolveExternals(std::string& err);
    bool verifyRelocations(std::string& err);
    bool patchSections(std::string& err);

    // The executable.
    bool buildOutputScnNum(std::string& err);
    bool buildOutputSymbolTbl(std::string& err);
    bool buildOutputRawData(std::string& err);
    bool buildOutputLineInfo(std::string& err);
    bool addInitScnNames(std::string& err);
    bool buildOutputScnHdrs(std::string& err);
    bool buildOutputHdrs(std::string& err);
    bool buildOutputHoles(std::string& err);
    bool buildExecutable(std::string& err);
    bool writeOutput(std::string& err);
    bool writeMapFile();

    // ROM images of initialised data: named after their section, twice as long where a program word
    // holds one data byte.
    std::string getInitImageName(const std::string& name) const { return name + "_i"; }
    uint32_t getInitImageSize(uint32_t n) const;
    std::string getInitRamName(const std::string& name) const;

    // Bytes of one location of program (rom) or data (ram) memory.
    uint32_t bytesPerLocation(MemType memType) const;

    using RegionList = std::list<Memory>;
    // Which directive declared a region; data regions are searched in this order.
    enum class RegionKind { dataBank, shareBank, accessBank, codePage };

    // Every section the link places, by name: those of the inputs with their attributes merged over the
    // inputs, and those the linker makes (ROM images, .cinit, .stack) once they are placed.
    struct Section {
        bool input = false;                 // a section of the inputs
        Coff::ScnType type = Coff::unknown; // the merged kind; romdata for a placed ROM image
        int32_t size = 0;                   // merged size in bytes (sections of the inputs)
        bool abs = false;
        bool share = false;
        bool overlay = false;
        bool access = false;
        uint32_t absStart = 0; // of an absolute section
        uint32_t absSize = 0;
        Memory* mem = nullptr;    // the region placement put it in; points into the region lists
        Range* run = nullptr;     // its run there; null for activation records, found by name
        uint64_t loaded = 0;      // locations given to the inputs' parts so far, during loadSections
        uint32_t start = 0;       // where placement put it, from loadSections on (sections of the inputs)
        int outputNumber = 0;     // in the executable, from buildOutputScnNum on; 0 before
        Data* contents = nullptr; // in the executable, from buildOutputRawData on (sections of the inputs)
    };
    // One section of one input, and where its part of the merged section went. Later phases read these
    // instead of looking each name up again.
    struct Part {
        const std::string* name = nullptr; // a key of cSections
        Section* section = nullptr;
        Coff::ScnType kind = Coff::unknown; // the merged kind
        uint32_t base = 0;                  // s_paddr in the input
        uint32_t size = 0;                  // s_size in the input
        Memory* region = nullptr;           // from loadSections on
        uint32_t loadStart = 0;             // the part's first location, from loadSections on
        uint32_t offset = 0;                // loadStart minus the section's start, in locations
        int16_t outputNumber = 0;           // the section's number in the executable
    };

    // Section attributes.
    struct SectionsMet;
    bool mergeInputSections(SectionsMet& met, std::string& err);
    static bool takeSectionAttribs(Section& section, const scnhdr& header, const std::string& name,
                                   const std::string& file, std::string& err);
    static bool matchSectionAttribs(const Section& section, const scnhdr& header, const std::string& name,
                                    std::string& err);
    static bool mergeSectionSize(Section& section, const scnhdr& header, bool first, const std::string& name,
                                 std::string& err);
    void publishSections(SectionsMet& met);

    // Intake.
    bool verifyUnique(const Memory& region, bool isShareBank, std::string& err) const;
    bool verifyCodeNonoverlap(const Memory& region, std::string& err) const;
    bool verifyDataNonoverlap(const Memory& region, std::string& err) const;
    bool verifyOutputsReplaceNoInput(std::string& err) const;
    bool hasDataRegion(const std::string& name) const;
    RegionList& regionListOf(RegionKind kind);
    void keepRegion(RegionList& regions, const Memory& region, RegionKind kind);
    Memory* regionNamed(RegionList& regions, const std::string& name);
    Memory* regionHolding(RegionList& regions, uint32_t address);
    RegionsBySpace& queuedSpaceOf(RegionList& regions);

    // Every phase after the inputs are in memory, up to the executable built in memory.
    bool linkInputs(std::string& err);

    // Inputs.
    bool locateFiles(std::vector<std::string>& names, bool searchCurrentDir, std::string& err,
                     std::vector<FileBytes>* contents = nullptr);
    void appendInput(std::unique_ptr<Coff> coff);

    // Placement.
    RegionList& bankListFor(const std::string& section);
    bool hasSectionDesc(const std::string& name) const;
    const SectionDesc* findSectionDesc(const std::string& name) const;
    unsigned short alignmentOf(const std::string& section) const;
    unsigned short sectionAlignment(const Section* sec) const;
    // `known` is the section of that name when the caller has it, else null: it is then looked up.
    bool allocateRelAssigned(RegionList& regions, const std::string& regionName, const std::string& section,
                             uint32_t length, bool overlay, std::string& err, Section* known = nullptr);
    bool allocateRelUnassigned(RegionList& regions, const std::string& section, uint32_t length, bool overlay,
                               std::string& err, Section* known = nullptr);
    bool allocateAbsAssigned(RegionList& regions, const std::string& regionName, const std::string& section,
                             uint32_t start, uint32_t length, bool overlay, std::string& err);
    bool allocateAbsUnassigned(RegionList& regions, const std::string& section, uint32_t start,
                               uint32_t length, bool overlay, std::string& err);
    bool allocateInitSection(const std::string& name, std::string& err);
    bool allocateAbsSections(std::string& err);
    bool allocateDirectedSections(std::string& err);
    bool allocateQueuedSections(std::string& err);
    bool allocateByKind(const std::string& name, Section& sec, uint32_t size, const SectionDesc* directive,
                        std::string& err);
    bool isStackAssigned() const;
    bool allocateStack(std::string& err);
    bool isInitTableAssigned() const;
    uint32_t getInitTableSize() const;
    bool initTableIsLong() const;
    bool allocateInitTable(std::string& err);
    // An activation record to place, with its owner's node in the call graph (-1 for none).
    struct ActRec {
        const std::string* name; // a key of cScnActivationRecordMap
        Section* section;
        uint32_t size;
        int node;
    };
    // In placement order from the end: the largest last.
    using ActRecList = std::vector<ActRec>;
    bool allocateActUnassigned(ActRecList& records, RegionList& regions, std::string& err);
    Memory& regionOf(const std::string& section) const;

    // Symbols and names.
    std::string nameOf(const Coff& coff, const syment& symbol) const;
    bool isSectionReference(const Coff& coff, const syment& symbol) const;
    // The definition of an external reference, or null when there is none.
    const syment* definitionOf(const syment& reference) const;
    // The key under which the external names are kept: one per text, whether a file keeps the text in
    // the symbol or in its string table.
    uint64_t externalNameKey(const syment& symbol) const;
    uint64_t shortTableNameKey(const syment& symbol) const;
    void replaceStringTbl(Coff& coff, const KeyMap& keys);
    uint32_t appendString(const std::string& text);
    // The key of a section name in the output's string table; a name given before keeps its key.
    void addOutputStringKey(std::string_view name, uint32_t key);
    void nameHeader(scnhdr& h, const std::string& name);
    bool isInputSection(const std::string& name) const;
    // The section of that name, or null.
    const Section* findSection(const std::string& name) const { return cSectionIndex.find(name); }
    Section* findSection(const std::string& name) { return cSectionIndex.find(name); }
    // The section of that name, a new one (of no input) when there was none.
    Section& sectionNamed(const std::string& name);
    // Records where placement put a section.
    void placeIn(const std::string& section, Memory& region, Range& run) {
        placeIn(sectionNamed(section), region, run);
    }
    static void placeIn(Section& section, Memory& region, Range& run) {
        section.mem = &region;
        section.run = &run;
    }
    // placeIn, for the section `name` when `sec` is null.
    void placeSection(Section* sec, const std::string& name, Memory& region, Range& run) {
        sec ? placeIn(*sec, region, run) : placeIn(name, region, run);
    }

    // Line numbers: calls `visit`(input, part, lines) with the line table of every code part of every
    // input, in the order of the inputs and their sections.
    template <typename Visit> void forEachCodeLineTable(Visit visit);

    // Call graph.
    bool collectFunctionCalls(bool& callThroughPointer, std::string& err);
    bool addCallEdges(const Coff& coff, const std::vector<bool>& primary, size_t index, Func& f,
                      bool& callThroughPointer, std::string& err);
    const Func* findMain() const;
    void addInterruptHandlerEdges(const Func& root);

    // Output.
    // The next number of the executable, for a section of that name.
    int appendOutputSection(const std::string& name);
    void numberOutputSection(const std::string& name, Section& section);
    void numberOutputSection(const std::string& name);
    Data initImageOf(const Data& bytes) const;
    static void fillCB(void* linker, const std::string& memory, uint32_t start, uint32_t end,
                       const std::string& fill);
    void buildOutputHole(const std::string& memory, uint32_t start, uint32_t end, const std::string& fill);

    // Declarations.
    bool cHeapSizeSet = false;
    bool cStackSet = false;
    uint32_t cMinHeapSize = 32;
    StackDesc cStackDesc{0, ""};
    const std::string cStackScnName = ".stack";
    std::string cMapFile;
    std::string cOutputFile;
    std::vector<std::string> cObjectFile;
    std::unordered_set<std::string> cObjectFileNames;
    std::vector<std::string> cLibraryFile;
    std::unordered_set<std::string> cLibraryFileNames;
    // The files the objects and libraries were read from, in their order (unknown for one that was not
    // read ahead), so that the outputs are checked against them without a look at each name.
    std::vector<FileIdentity> cObjectRead;
    std::vector<FileIdentity> cLibraryRead;
    std::vector<std::string> cCommandFiles;
    RegionList cCodePage;
    RegionList cDataBanks;
    RegionList cShareBanks;
    RegionList cAccessBanks;
    // The names and spans of the regions accepted so far, so that each declaration is checked, and each
    // section finds its region by name or by address, without a walk over the others.
    struct RegionSpan {
        uint32_t end;
        RegionKind kind;
        size_t order; // in its own list
        std::string name;
        Memory* region;
    };
    // The kind of each name and its first region.
    struct NamedRegion {
        RegionKind kind;
        Memory* first;
    };
    std::unordered_map<std::string, NamedRegion> cRegionKinds;
    std::unordered_map<std::string, uint32_t> cShareBankSizes;
    std::map<uint32_t, RegionSpan> cCodeSpans;
    std::map<uint32_t, RegionSpan> cDataSpans;
    // What the inputs read so far took of the zeros that one link may hold.
    ZeroFillBudget cZeroFill;
    std::list<SectionDesc> cSectionDescs;
    std::unordered_map<std::string, const SectionDesc*> cSectionDescByName;
    std::vector<std::string> cLibPath;
    std::unordered_set<std::string> cLibPathNames;
    bool cStrip = false;

    // What the searched directories hold, read once for the objects' search and the libraries'.
    DirectoryEntries cDirectoryEntries;
    // Inputs, in load order: the object files, then the library members in the order of their import.
    std::vector<std::unique_ptr<Archive>> cArchives;
    std::vector<std::unique_ptr<Coff>> cCoff;
    // The inputs' names, numbered as the inputs join.
    LinkNames cNames{cCoff};
    // Per input: the name under which its contributions are loaded into the regions. Unique, so that an
    // object and a library member of the same file name never share a contribution.
    std::deque<std::string> cLoadKey;
    TextInterner cLoadKeys;
    // Whether some input defines a function whose locals have an activation-record section.
    bool cActRecFunctionMet = false;
    // Per input: the output index of its first symbol.
    std::vector<uint32_t> cSymbolBase;
    // Per input, indexed by section number (0 and numbers the input lacks stay unnamed).
    std::vector<std::vector<Part>> cParts;
    Coff cOutput;
    // The output string-table keys of the long section names and the names added after the merge, by
    // name. The names are copied side by side: the headers look each one up, and a view of an input's
    // section name would be compared where that input's map keeps it.
    TextPool cOutputStringKeyNames;
    std::vector<uint32_t> cOutputStringKeys;

    // The device.
    unsigned short cRomWidthBits = 0;
    unsigned short cRamWidthBits = 0;
    int cProcType = 0;
    int cInstSet = 0;
    bool cExtendedMode = false;

    std::map<std::string, Section> cSections;
    // The same sections found by hashing their names, views of cSections' keys.
    NamedThings<Section> cSectionIndex;
    // The entries of cSections that are sections of the inputs, in name order: the phases after the
    // merge walk these, a list of pointers instead of a tree of thousands of nodes.
    std::vector<std::pair<const std::string, Section>*> cInputSections;
    std::map<std::string, const syment*> cScnActivationRecordMap;

    // External name (by the key of its name field, after the merge) to its definition; as many names as
    // the import counted, when it ran.
    NameIndex cExtSymDef;
    size_t cDefinedNames = 0;
    // How many external references the import met, when it ran.
    size_t cReferenceCount = 0;
    // The definition of every external reference that is no section reference, in the order of the
    // inputs and their symbol tables.
    std::vector<const syment*> cReferenceDefinitions;
    // Every external reference, section references too, in the same order, met by the walk that
    // gathers the definitions: the later phases look at these symbols only.
    struct ExternalReference {
        uint32_t input;
        uint32_t index; // in the input's symbol table
    };
    std::vector<ExternalReference> cExternalReferences;
    // The keys in the merged table of the long names that begin with '.', the section references: they
    // follow each other in byte order, from the first such key up to, not including, the end.
    uint32_t cDotNamesBegin = 0;
    uint32_t cDotNamesEnd = 0;
    // By key in the merged table: the texts of at most eight characters, which a symbol can also hold
    // itself.
    std::vector<bool> cShortTableNames;
    // The key of the text ".file" in the merged table; 0 when no table holds it.
    uint32_t cFileNameKey = 0;
    bool cStringsMerged = false;
    size_t cMergedStrings = 0; // the output's first strings, the merged ones in byte order
    std::vector<Func> cFuncs;
    CallGraph cCallGraph;

    const std::string cInitTableName = ".cinit";
    Data cInitTable;
    syment cCinitSym{};
    syment cStackSym{};
    syment cStksizeSym{};
    uint32_t cFillCount = 0;
    // While the queued sections are placed nothing else changes the regions, so each list's order by
    // space is kept from one section to the next instead of being made again for each.
    bool cPlacingQueued = false;
    std::unordered_map<const RegionList*, RegionsBySpace> cQueuedSpace;
};

template <typename Visit> void Linker::forEachCodeLineTable(Visit visit) {
    for (size_t input = 0; input < cCoff.size(); ++input) {
        auto& tables = cCoff[input]->cLineNum;
        if (tables.empty())
            continue;
        for (const Part& part : cParts[input]) {
            if (!part.name || part.kind != Coff::code)
                continue;
            auto lines = tables.find(*part.name);
            if (lines != tables.end())
                visit(input, part, lines->second);
        }
    }
}
