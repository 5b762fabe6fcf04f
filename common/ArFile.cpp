/*
 * Reads, indexes, copies and writes a library: the ar magic string followed by COFF members, each
 * behind an ar_hdr. Reading collects messages and a fatal flag in a ReadOutcome, and the make()
 * functions hand that on for reporting. An Archive owns its members in cObjects, while cSymbols
 * maps each external symbol to a pointer into them, so the index has to be rebuilt whenever the
 * members are replaced. Writing builds the whole image in memory first and notes where each member
 * begins, and the file itself is touched only in the last step.
 */
#include "ArFile.h"

#include "FileIo.h"
#include "ReadReport.h"
#include "ReadingNote.h"
#include "UtDebug.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>

namespace {

// For example, 1234 becomes "1234l" followed by NULs; readNumber() stops at the letter and gets
// 1234 back.
void fillNumber(char* field, size_t fieldSize, unsigned long value) {
    // "%ul": the digits and the letter l, cut to leave the field's last byte NUL.
    char text[32];
    std::snprintf(text, sizeof text, "%lul", value);
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text, std::min(std::strlen(text), fieldSize - 1));
}

// Bounded by the field size because a header field need not end in a NUL. Leading blanks are
// skipped and the first non-digit ends the number; a field without digits gives 0.
unsigned long readNumber(const char* field, size_t fieldSize) {
    size_t i = 0;
    while (i < fieldSize && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    unsigned long value = 0;
    for (; i < fieldSize && field[i] >= '0' && field[i] <= '9'; ++i)
        value = value * 10 + static_cast<unsigned long>(field[i] - '0');
    return value;
}

} // namespace

// Each member is copied, so the two libraries share none. The symbol index is built anew because
// the other's pointers lead to the other's members.
Archive::Archive(const Archive& other) : cFileName(other.cFileName) {
    for (const auto& member : other.cObjects)
        cObjects.push_back(std::make_unique<Coff>(*member));
    makeSymbols();
}

Archive& Archive::operator=(const Archive& other) {
    // The temporary is taken over by move assignment; without one, this line would call itself.
    // Moving the unique_ptrs leaves the members at their addresses, so the temporary's symbol
    // pointers stay right.
    if (this != &other)
        *this = Archive(other);
    return *this;
}

std::unique_ptr<Archive> Archive::make(const std::string& fileName) {
    ReadingNote note(fileName);
    FileBytes bytes;
    if (!readWholeFile(fileName, bytes)) {
        Error::report(Error::error, "Archive::make()",
                      "Could not open library file '" + printableText(fileName) + "' for reading.");
        return nullptr;
    }
    return make(ByteView(bytes.data(), bytes.size()), fileName);
}

std::unique_ptr<Archive> Archive::make(const ByteView& file, const std::string& fileName) {
    return reported(readArchive(file, fileName), "Archive::make()");
}

// Reports nothing itself: each message goes into the outcome, and a model is present only if
// nothing fatal happened. The length is tested before the magic is compared, since the comparison
// reads SARMAG bytes.
ReadOutcome<Archive> readArchive(ByteView file, std::string_view name) {
    ReadOutcome<Archive> outcome;
    const std::string fileName(name);
    if (file.size() < SARMAG)
        return std::move(outcome.fail("Could not read archive magic string in library file '" +
                                      printableText(fileName) + "'."));
    if (std::memcmp(file.data(), ARMAG, SARMAG) != 0)
        return std::move(outcome.fail("File '" + printableText(fileName) + "' is not a valid library file."));
    auto library = std::make_unique<Archive>();
    library->cFileName = fileName;
    // One budget for all members: the images of a sound library never share bytes.
    ReadBudget budget(file.size(), ReadBudget::LIBRARY_ZERO_FILL);
    uint64_t offset = SARMAG;
    ar_hdr header;
    // Members stand back to back without padding. With a 60-byte header and a first member of 500
    // bytes, the header is at 8, the COFF data at 68 and the next header at 568.
    while (file.readRecord(offset, header)) {
        offset += sizeof(ar_hdr);
        std::string member = Archive::getName(header);
        budget.beginMember();
        ReadOutcome<Coff> coff = readCoff(file.from(offset), member, budget);
        // Taken before the fatal test, so that the messages of a failed member reach the caller
        // too.
        outcome.take(coff.messages);
        if (coff.fatal) {
            outcome.fatal = true;
            return outcome;
        }
        // A member in the older layout is shorter in the file than its converted model, so the next
        // header could not be found; such a library is refused.
        if (!coff.model || coff.model->cFileHdr.f_opthdr != OPTHDR_SIZE)
            return std::move(outcome.fail("Could not build member '" + printableText(member) +
                                          "' in library file '" + printableText(fileName) + "'. "));
        // The step comes from the model and not from the header's size field, so size() must equal
        // the bytes the member takes up in the file. It is read before the model is moved away.
        offset += coff.model->size();
        library->cObjects.push_back(std::move(coff.model));
    }
    std::vector<std::string> messages;
    bool fatal = false;
    // A symbol defined twice only adds a message and the library is still delivered; a name
    // missing from the string table is fatal and leaves the outcome without a model.
    library->indexSymbols(messages, fatal);
    outcome.take(messages);
    outcome.fatal = fatal;
    if (!fatal)
        outcome.model = std::move(library);
    return outcome;
}

namespace {

// Where each member of a library image begins, so that a failed write names what it could not write.
struct MemberSpan {
    uint64_t headerStart;
    // Borrowed from the library, so the spans are good only as long as its members stay in place.
    const Coff* member;
};

// Finds the last member starting at or before the offset; the spans must be in ascending order.
// With headers of 60 bytes at 8 and 568, offset 600 lies 32 bytes into the second header, while
// offset 700 is byte 72 of that member's own data. As the first header starts at SARMAG, the check
// above it ensures that std::prev has an element to step back to.
std::string libraryWriteFailure(const Archive& library, const std::vector<MemberSpan>& members,
                                uint64_t offset) {
    if (offset < SARMAG || members.empty())
        return "Could not write archive magic string in library file '" + printableText(library.cFileName) +
               "'. ";
    auto after = std::upper_bound(members.begin(), members.end(), offset,
                                  [](uint64_t at, const MemberSpan& span) { return at < span.headerStart; });
    const MemberSpan& span = *std::prev(after);
    uint64_t inMember = offset - span.headerStart;
    if (inMember < sizeof(ar_hdr))
        return "Could not write member header for '" + printableText(span.member->cFileName) +
               "' in library file '" + printableText(library.cFileName) + "'. ";
    return span.member->writeFailureText(inMember - sizeof(ar_hdr));
}

// The library's bytes, and where each member begins.
bool libraryImage(const Archive& library, std::vector<uint8_t>& image, std::vector<MemberSpan>& spans) {
    image.insert(image.end(), ARMAG, ARMAG + SARMAG);
    for (const auto& member : library.cObjects) {
        // Laid out again so that its headers describe the bytes written, whatever layout it was read in.
        if (!member->layOutAgain())
            return false;
        ar_hdr header;
        Archive::setName(header, member->cFileName);
        Archive::setDate(header, static_cast<int32_t>(member->cFileHdr.f_timdat));
        Archive::setSize(header, member->size());
        Archive::setMagic(header);
        // Noted before the header is appended, so the start is the header's. It is an offset in
        // the file only if the image was empty at the beginning, as it is in write().
        spans.push_back({image.size(), member.get()});
        const uint8_t* headerBytes = reinterpret_cast<const uint8_t*>(&header);
        image.insert(image.end(), headerBytes, headerBytes + sizeof header);
        if (!member->writeImage(image))
            return false;
    }
    return true;
}

} // namespace

// Appends to what the buffer already holds; on false it may be left with part of a library.
bool Archive::writeImage(std::vector<uint8_t>& out) {
    std::vector<MemberSpan> spans;
    return libraryImage(*this, out, spans);
}

namespace {

// Zero-filled contents take no room in the file, and a reader gives them to all members together only up to
// the library's cap: a library beyond it would be written but refused by every reader, the librarian too.
uint64_t zeroFillOf(const Archive& library) {
    // Summed in 64 bits, as the sections of many members together can exceed 32 bits.
    uint64_t total = 0;
    for (const auto& member : library.cObjects)
        for (const auto& [name, header] : member->cScnHdr)
            if (isZeroFilledScn(header))
                total += header.s_size;
    return total;
}

} // namespace

// Both refusals come before commitFile(), so a library that cannot be built or read back leaves
// the existing file alone. A total exactly at the cap is still written.
bool Archive::write() {
    std::vector<uint8_t> image;
    std::vector<MemberSpan> spans;
    if (!libraryImage(*this, image, spans))
        return false;
    if (zeroFillOf(*this) > ReadBudget::LIBRARY_ZERO_FILL) {
        Error::report(Error::error, "Archive::write()",
                      "Library file '" + printableText(cFileName) + "' would hold more than " +
                          hexPrint(ReadBudget::LIBRARY_ZERO_FILL, 4) +
                          " bytes of uninitialized data in its members; it was not written.");
        return false;
    }
    return commitFile(cFileName, ByteView(image.data(), image.size()),
                      {"Archive::write()",
                       "Could not open library file '" + printableText(cFileName) + "' for writing.",
                       [&](uint64_t offset) { return libraryWriteFailure(*this, spans, offset); }});
}

// False means a duplicate definition or an unreadable name; the messages are reported here,
// whereas readArchive() collects them.
bool Archive::makeSymbols() {
    std::vector<std::string> messages;
    bool fatal = false;
    bool unique = indexSymbols(messages, fatal);
    reportReadMessages(messages, fatal, "Archive::makeSymbols()");
    return unique;
}

bool Archive::indexSymbols(std::vector<std::string>& messages, bool& fatal) {
    cSymbols.clear();
    bool unique = true;
    for (const auto& member : cObjects) {
        for (size_t i = 0; i < member->cSymTbl.size(); ++i) {
            // An auxiliary entry occupies a slot in the symbol table but is no symbol, so its
            // bytes must not be read as one. Slots beyond the end of cAuxType count as ordinary
            // symbols.
            if (i < member->cAuxType.size() && member->cAuxType[i] != AUX_NONE)
                continue;
            const syment& s = member->cSymTbl[i];
            if (!Coff::isExtDefinition(s))
                continue;
            // Tested before getName() looks the string up. Returning here leaves the index
            // incomplete.
            if (Coff::needsString(s) && !member->cStrTbl.count(static_cast<int>(s._n_offset))) {
                messages.push_back("Unable to find symbol name in string table.");
                fatal = true;
                return false;
            }
            std::string name = Coff::getName(s, member->cStrTbl);
            // emplace() keeps the earlier entry: if members 0 and 2 both define a symbol, it stays
            // with member 0. The loop goes on so that every duplicate is named.
            if (!cSymbols.emplace(name, member.get()).second) {
                messages.push_back("Symbol '" + printableText(name) + "' has multiple external definitions.");
                unique = false;
            }
        }
    }
    if (Debug("Archive::makeSymbols")) {
        std::cout << "  Symbols: " << std::endl;
        for (const auto& [name, member] : cSymbols)
            std::cout << "    " << std::setw(15) << ("'" + printableText(name) + "'") << " -> "
                      << printableText(member->cFileName) << std::endl;
        std::cout << std::endl;
    }
    return unique;
}

// Gives the caller a copy of its own, so changes to it do not reach the library; null if no member
// defines the symbol.
std::unique_ptr<Coff> Archive::getCoff(const std::string& symbol) const {
    auto it = cSymbols.find(symbol);
    return it == cSymbols.end() ? nullptr : std::make_unique<Coff>(*it->second);
}

void Archive::print(std::ostream& out) const {
    out << "Archive: " << std::endl << "  Symbols: " << std::endl;
    for (const auto& [name, member] : cSymbols)
        out << "    '" << printableText(name) << "' -> " << printableText(member->cFileName) << std::endl;
    out << std::endl << "  Members: " << std::endl;
    int number = 0;
    for (const auto& member : cObjects) {
        out << "    Member[" << number++ << "] = " << std::endl;
        member->print(out);
        out << std::endl;
    }
}

// The name ends at the slash, at a NUL or at the end of the field. Blanks are kept if no slash
// precedes them.
std::string Archive::getName(const ar_hdr& h) {
    size_t length = 0;
    while (length < sizeof h.ar_name && h.ar_name[length] != '/' && h.ar_name[length] != '\0')
        ++length;
    return std::string(h.ar_name, length);
}

// "main.o" is stored as "main.o/" and padded with blanks. Longer names are cut to MAX_NAME_LENGTH,
// which must be less than the field's size to leave room for the slash.
void Archive::setName(ar_hdr& h, const std::string& name) {
    size_t length = std::min(name.size(), MAX_NAME_LENGTH);
    std::memset(h.ar_name, ' ', sizeof h.ar_name);
    std::memcpy(h.ar_name, name.data(), length);
    h.ar_name[length] = '/';
}

void Archive::setDate(ar_hdr& h, int32_t date) {
    // Going through uint32_t keeps a negative date to ten digits: -1 is written as 4294967295, and
    // getDate() turns that back into -1.
    fillNumber(h.ar_date, sizeof h.ar_date, static_cast<uint32_t>(date));
}

void Archive::setSize(ar_hdr& h, uint32_t size) {
    fillNumber(h.ar_size, sizeof h.ar_size, size);
}

void Archive::setMagic(ar_hdr& h) {
    // A backquote and a newline, the standard end mark of an ar header.
    h.ar_fmag[0] = 0x60;
    h.ar_fmag[1] = 0x0A;
}

int32_t Archive::getDate(const ar_hdr& h) {
    return static_cast<int32_t>(readNumber(h.ar_date, sizeof h.ar_date));
}

uint32_t Archive::getSize(const ar_hdr& h) {
    return static_cast<uint32_t>(readNumber(h.ar_size, sizeof h.ar_size));
}
