#pragma once
// A library file: "!<arch>\n", then per member a 280-byte header and the member's COFF image.
#include "Coff.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct ar_hdr {
    char ar_name[256];
    char ar_date[12];
    char ar_size[10];
    char ar_fmag[2];
};
#pragma pack(pop)
static_assert(sizeof(ar_hdr) == 280);

constexpr char ARMAG[] = "!<arch>\n";
constexpr uint32_t SARMAG = 8;

class Archive {
public:
    using MemberList = std::list<std::unique_ptr<Coff>>;
    // A member header keeps this many characters of a name; setName cuts a longer one.
    static constexpr size_t MAX_NAME_LENGTH = 255;

    std::string cFileName;
    // The members in library order, owned by the library.
    MemberList cObjects;
    // External symbol name to the member that defines it; valid after makeSymbols.
    std::map<std::string, Coff*> cSymbols;

    Archive() = default;
    // A deep copy: every member is copied and the index rebuilt over the copies.
    Archive(const Archive& other);
    Archive& operator=(const Archive& other);
    Archive(Archive&&) noexcept = default;
    Archive& operator=(Archive&&) noexcept = default;
    ~Archive() = default;

    // Reading for the console programs (readArchive, below, reported through the reporter): a new
    // library, or null after the reason has been reported.
    static std::unique_ptr<Archive> make(const std::string& fileName);
    // A library held in memory; `fileName` names it in messages and becomes cFileName.
    static std::unique_ptr<Archive> make(const ByteView& file, const std::string& fileName);
    // The library's bytes appended to `out`, each member laid out again first; false after a report.
    bool writeImage(std::vector<uint8_t>& out);
    bool write();
    // Rebuilds the index; false after the report of a name defined twice.
    bool makeSymbols();
    // makeSymbols with its messages given back instead of reported; `fatal` when the last one names a
    // string the member's table does not hold, after which the index is incomplete.
    bool indexSymbols(std::vector<std::string>& messages, bool& fatal);
    bool hasExtDefinition(const std::string& symbol) const { return cSymbols.count(symbol) != 0; }
    // A new copy of the member that defines `symbol`, or null.
    std::unique_ptr<Coff> getCoff(const std::string& symbol) const;
    void print(std::ostream& out) const;

    static std::string getName(const ar_hdr& h);
    static void setName(ar_hdr& h, const std::string& name);
    static void setDate(ar_hdr& h, int32_t date);
    static void setSize(ar_hdr& h, uint32_t size);
    static void setMagic(ar_hdr& h);
    static int32_t getDate(const ar_hdr& h);
    static uint32_t getSize(const ar_hdr& h);
};

// Reads a library held in memory: the library with its index, or none and the message a console program
// prints for it; `name` becomes cFileName and is quoted in the messages. Nothing is printed and nothing
// ends the run.
ReadOutcome<Archive> readArchive(ByteView file, std::string_view name);
