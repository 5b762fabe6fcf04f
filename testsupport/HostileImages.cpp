/*
 * Builds object and library images as plain bytes, mostly by letting CoffBuilder produce a regular
 * image and then overwriting single header or symbol fields, so that the image claims something
 * its contents do not bear out. The older layout is written entry by entry instead. Library
 * fixtures pass their finished members to libraryOf, and offsets computed beforehand depend on how
 * it lays them out. The functions share no state, and each returns a fresh byte vector.
 */
#include "HostileImages.h"

#include "ArFile.h"
#include "CoffBuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace hostile {

namespace {

// Byte offsets inside the file header and a section header. The first section header lies at 36,
// behind 20 bytes of file header and 16 of optional header.
constexpr size_t F_SYMPTR = 8, F_NSYMS = 12;
constexpr size_t FIRST_SECTION = 36;
constexpr size_t S_NAME = 0, S_SIZE = 16, S_SCNPTR = 20;

// A file header of the older layout: no optional header, `symbols` symbol entries right behind it.
std::vector<uint8_t> oldLayoutHeader(uint32_t symbols) {
    // Zeros stand for no sections and no optional header, which is why the symbol table can start
    // at byte 20, directly behind this header.
    std::vector<uint8_t> image(20, 0);
    set16(image, 0, COFF_MAGIC);
    set32(image, F_SYMPTR, 20);
    set32(image, F_NSYMS, symbols);
    return image;
}

} // namespace

std::vector<uint8_t> oldLayoutFileNames(const std::vector<std::string>& names, bool terminated) {
    // Each name takes two table entries, the file entry and its aux entry, and the header counts
    // both.
    std::vector<uint8_t> image = oldLayoutHeader(static_cast<uint32_t>(2 * names.size()));
    for (const std::string& name : names) {
        syment file{};
        if (terminated) {
            std::memcpy(file._n_name, ".file", 5);
        } else {
            // No zero byte anywhere: a name, a value, a section number and a type without one.
            std::memcpy(file._n_name, ".filexyz", 8);
            file.n_value = 0x01010101;
            file.n_scnum = 0x0101;
            file.n_type = 0x0101;
        }
        file.n_sclass = C_FILE;
        file.n_numaux = 1;
        syment aux;
        std::memset(&aux, terminated ? 0 : 'a', sizeof aux);
        // With `terminated` the copy stops at 17 of the entry's 18 bytes, so the zero fill leaves
        // an end mark. Otherwise all 18 may be used, and a shorter name is followed by the fill
        // letter rather than by zeros.
        std::memcpy(&aux, name.data(), std::min<size_t>(name.size(), terminated ? 17 : 18));
        for (const syment* entry : {&file, &aux}) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(entry);
            image.insert(image.end(), bytes, bytes + sizeof(syment));
        }
    }
    // An empty string table: its length field counts its own four bytes.
    image.insert(image.end(), {4, 0, 0, 0});
    return image;
}

std::vector<uint8_t> runOnFileNames(uint32_t count) {
    return oldLayoutFileNames(std::vector<std::string>(count, std::string(18, 'a')), false);
}

std::vector<uint8_t> twinSections(uint32_t fillBytes) {
    CoffBuilder b("twin.o");
    b.processor(0x4E01, 14, 8);
    b.section(".code", STYP_TEXT, 0, {1, 2});
    b.section(".codf", STYP_TEXT, 0x100, {3, 4});
    b.symbol("x", 0, 1, C_EXT);
    std::vector<uint8_t> image = b.image();
    // The second header starts one header length behind the first. Its name is short enough to lie
    // inline, so changing the fifth letter turns .codf into a second .code without touching the
    // string table.
    size_t second = FIRST_SECTION + sizeof(scnhdr);
    image.at(second + S_NAME + 4) = 'e';
    set32(image, second + S_SIZE, fillBytes);
    set32(image, second + S_SCNPTR, 0);
    return image;
}

std::vector<uint8_t> libraryOfSharedBss(uint32_t members) {
    CoffBuilder b("m.o");
    b.processor(0x4E01, 14, 8);
    b.bssSection(".udata", 0, 0x20, 1);
    b.symbol("x", 0, 1, C_STAT);
    const std::vector<uint8_t> member = b.image();
    const uint64_t stride = sizeof(ar_hdr) + member.size();
    // Holds only as long as libraryOf puts members back to back without padding; the section sizes
    // below are computed from this total.
    const uint64_t total = SARMAG + stride * members;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
    for (uint32_t k = 0; k < members; ++k) {
        std::vector<uint8_t> image = member;
        // The contents lie right behind the section header, and reach to the end of the library.
        uint32_t position = static_cast<uint32_t>(FIRST_SECTION + sizeof(scnhdr));
        uint64_t start = SARMAG + stride * k + sizeof(ar_hdr);
        set32(image, FIRST_SECTION + S_SCNPTR, position);
        // What is left between the section's contents and the end of the library. For the last
        // member that is the rest of its own image; each earlier member claims one stride more
        // than the one behind it.
        set32(image, FIRST_SECTION + S_SIZE, static_cast<uint32_t>(total - start - position));
        all.emplace_back("m" + std::to_string(k) + ".o", image);
    }
    return libraryOf(all);
}

std::vector<uint8_t> manyFunctions(uint32_t functions, uint32_t lines) {
    CoffBuilder b("functions.o");
    b.processor(0x4E01, 14, 8);
    uint32_t file = b.fileSymbol("f.c");
    int text = b.section(".text", STYP_TEXT, 0, {0, 0});
    std::vector<uint32_t> indexes;
    // The remainder keeps names to eight characters, an f and at most seven digits, so that they
    // fit inline; from ten million functions on, names repeat.
    for (uint32_t k = 0; k < functions; ++k)
        indexes.push_back(b.function("f" + std::to_string(k % 10000000), 0, static_cast<int16_t>(text)));
    // The first entries are flagged, one per function, so `lines` must be at least `functions` for
    // each function to get one. Line numbers are cut to 16 bits and go from 65535 on to 0.
    for (uint32_t k = 0; k < lines; ++k) {
        bool flagged = k < functions;
        b.line(".text", file, static_cast<uint16_t>(k + 1), 0, flagged ? 1 : 0, flagged ? indexes[k] : 0);
    }
    return b.image();
}

// Each header is followed directly by its image, with no fill byte after an odd length.
// libraryOfSharedBss computes its positions from that layout.
std::vector<uint8_t> libraryOf(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
    std::vector<uint8_t> bytes(ARMAG, ARMAG + SARMAG);
    for (const auto& [name, image] : members) {
        ar_hdr header;
        Archive::setName(header, name);
        Archive::setDate(header, 0);
        Archive::setSize(header, static_cast<uint32_t>(image.size()));
        Archive::setMagic(header);
        const uint8_t* headerBytes = reinterpret_cast<const uint8_t*>(&header);
        bytes.insert(bytes.end(), headerBytes, headerBytes + sizeof header);
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    return bytes;
}

namespace {

CoffBuilder core14Object(const std::string& name) {
    CoffBuilder b(name);
    b.processor(0x4E01, 14, 8);
    return b;
}

// Entry `index` of an image's symbol table.
size_t symbolAt(const std::vector<uint8_t>& image, uint32_t index) {
    // The index is widened to size_t before the multiplication, so the product is not cut to 32
    // bits where size_t is wider.
    return get32(image, F_SYMPTR) + SYMENT_SIZE * size_t{index};
}

// Gives entry `index` one aux entry without changing the entries after it.
void claimNextEntry(std::vector<uint8_t>& image, uint32_t index) {
    image[symbolAt(image, index) + offsetof(syment, n_numaux)] = 1;
}

} // namespace

std::vector<uint8_t> auxEntryTakenAsSymbol() {
    CoffBuilder b = core14Object("a.o");
    int code = b.section(".code", STYP_TEXT, 0, words({0, 0}));
    b.symbol("main", 0, static_cast<int16_t>(code), C_EXT); // 0
    b.symbol("pad", 0, static_cast<int16_t>(code), C_STAT); // 1
    b.fileSymbol("src.c");                                  // 2, its aux entry 3
    std::vector<uint8_t> image = b.image();
    // A walk that trusts n_numaux now visits 0 and 1, skips 2 and lands on 3, the aux entry of
    // src.c. The next two writes give that entry a section number and a storage class, which makes
    // it look like an external symbol.
    claimNextEntry(image, 1);
    set16(image, symbolAt(image, 3) + offsetof(syment, n_scnum), 500);
    image[symbolAt(image, 3) + offsetof(syment, n_sclass)] = C_EXT;
    return image;
}

std::vector<uint8_t> definitionsHiddenFromTheImport() {
    CoffBuilder m = core14Object("m.o");
    int code = m.section(".mcode", STYP_TEXT, 0, words({0, 0}));
    for (const char* name : {"X", "Y"}) {
        m.symbol(std::string("pad") + name, 0, static_cast<int16_t>(code), C_STAT);
        m.symbol(name, 0, static_cast<int16_t>(code), C_EXT);
    }
    // Section number 0 makes these two references. The table is then padX, X, padY, Y, X, Y at
    // indexes 0 to 5, and the claims on 0 and 2 lead a walk over n_numaux through 0, 2, 4 and 5,
    // past both definitions.
    m.symbol("X", 0, 0, C_EXT);
    m.symbol("Y", 0, 0, C_EXT);
    std::vector<uint8_t> member = m.image();
    claimNextEntry(member, 0);
    claimNextEntry(member, 2);
    return libraryOf({{"m.o", member}});
}

} // namespace hostile
