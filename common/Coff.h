#pragma once
// One object or executable file held wholly in memory, its sections keyed by name.
#include "ByteView.h"
#include "CoffFile.h"
#include "Data.h"
#include "ReadBudget.h"
#include "ReadOutcome.h"
#include "StringTable.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Coff {
public:
    enum ScnType { unknown = 0, code = 1, idata = 2, udata = 3, romdata = 4, actrec = 5 };

    using StringTable = ::StringTable;

    std::string cFileName;
    filehdr cFileHdr{};
    opthdr cOptHdr{};
    std::map<int, std::string> cScnNum;
    std::map<std::string, scnhdr> cScnHdr;
    std::map<std::string, Data> cRawData;
    std::map<std::string, std::vector<reloc>> cReloc;
    std::map<std::string, std::vector<coff_lineno>> cLineNum;
    std::vector<syment> cSymTbl;
    std::vector<int> cAuxType;
    StringTable cStrTbl;

    // Reading for the console programs (readCoff, below, reported through the reporter): a new model, or
    // null after the reason has been reported.
    static std::unique_ptr<Coff> make(const std::string& fileName);
    // The image that begins `offset` bytes into `file` (a whole file held in memory); positions inside
    // the image count from its first byte.
    static std::unique_ptr<Coff> make(const ByteView& file, uint64_t offset, const std::string& name);
    // The same, taking what it copies or zero-fills from a budget shared with other images of one file.
    static std::unique_ptr<Coff> make(const ByteView& file, uint64_t offset, const std::string& name,
                                      ReadBudget& budget);

    bool verify() const;
    // True when the section headers and the numbering name the same sections; else false after the
    // report that Coff::verify gives for such a model. Nothing lays out or writes a model that fails it.
    bool checkSectionCounts(const std::string& where) const;

    // Layout. False, after a report, when the model cannot be written (see checkSectionCounts, and a
    // count that does not fit its 16-bit field); the model is then left as it was.
    bool preWrite();
    void fixupAuxFcns();
    // preWrite for a model read from elsewhere: its time stamp stays, and its headers then describe the
    // bytes that the writer writes, whatever layout the model was read in. A model whose headers already
    // describe them is left as it is.
    bool layOutAgain();
    uint32_t size() const;

    // The image as the headers stand, appended to `out`; false after a report for a model that
    // cannot be written.
    bool writeImage(std::vector<uint8_t>& out) const;
    // Writing: to `cFileName`, which appears only complete, or at a position of an open file.
    bool write() const;
    bool write(std::FILE* file, int32_t position) const;
    // The message for an image whose bytes from `offset` on could not be written: the area there.
    std::string writeFailureText(uint64_t offset) const;

    void print(std::ostream& out) const;

    // Names of records, inline up to 8 characters, else by string-table key. A missing key is fatal.
    static bool needsString(const scnhdr& h) { return h._s_zeroes == 0; }
    static bool needsString(const syment& s) { return s._n_zeroes == 0; }
    static std::string getName(const scnhdr& h, const StringTable& strTbl);
    static std::string getName(const syment& s, const StringTable& strTbl);
    // getName without a copy, for a walk over every symbol: a view of the record or of the table.
    static std::string_view getNameView(const syment& s, const StringTable& strTbl);
    static std::string getName(const aux_file& f, const StringTable& strTbl);
    static std::string_view getNameView(const aux_file& f, const StringTable& strTbl);
    static void setName(scnhdr& h, const StringTable& strTbl, const std::string& name);
    static void setName(syment& s, const StringTable& strTbl, const std::string& name);

    static ScnType getScnType(const scnhdr& h);
    static bool isAbs(const scnhdr& h) { return h.s_flags & STYP_ABS; }
    static bool isShared(const scnhdr& h) { return h.s_flags & STYP_SHARED; }
    static bool isOverlay(const scnhdr& h) { return h.s_flags & STYP_OVERLAY; }
    static bool isAccess(const scnhdr& h) { return h.s_flags & STYP_ACCESS; }
    static void setScnFlags(scnhdr& h, ScnType type, bool abs, bool shared, bool access);
    static bool isExtDefinition(const syment& s) { return s.n_sclass == C_EXT && s.n_scnum > 0; }
    static bool isExtReference(const syment& s) { return s.n_sclass == C_EXT && s.n_scnum == 0; }
};

// Reads one image held in memory: the model, or none and the message a console program prints for it;
// `name` becomes cFileName and is quoted in the messages. Nothing is printed and nothing ends the run.
ReadOutcome<Coff> readCoff(ByteView image, std::string_view name);
// The same, taking what it copies or zero-fills from a budget shared with other images of one file.
ReadOutcome<Coff> readCoff(ByteView image, std::string_view name, ReadBudget& budget);

// A reverse index of a string table (string to its smallest key), for callers that name many records:
// one hashed lookup per name instead of a walk over the table.
class StringIndex {
public:
    explicit StringIndex(const Coff::StringTable& strTbl);
    // The smallest key holding `text`, or -1.
    int find(const std::string& text) const;
    const Coff::StringTable& table() const { return cTable; }

private:
    const Coff::StringTable& cTable;
    std::unordered_map<std::string, int> cKeys;
};

// Stores a name as Coff::setName does, looking long names up in the index.
void setName(scnhdr& h, const StringIndex& index, const std::string& name);
void setName(syment& s, const StringIndex& index, const std::string& name);
