#pragma once
// Shared pieces of the relocation patcher tests: one relocation entry against a few instruction words,
// run through the dispatcher for a device of our table, and the words or the message it must leave.
#include "CaseName.h"
#include "Patcher.h"
#include "dvinst.h"
#include "dvproc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The processor index of a device of our table, by name.
inline unsigned deviceIndex(const char* name) {
    int index = 0;
    EXPECT_EQ(convertDvsProcName(name, &index), 1) << name;
    return static_cast<unsigned>(index);
}

inline PatchContext contextFor(const char* device) {
    PatchContext context;
    context.procType = deviceIndex(device);
    context.instSet = context.procType ? getInstSet(static_cast<int>(context.procType)) : 0;
    return context;
}

// A symbol with a value; names of up to 8 characters lie inline, longer ones in `strings`.
inline syment makeSymbol(uint32_t value, const std::string& name = "target",
                         Coff::StringTable* strings = nullptr) {
    syment s;
    std::memset(&s, 0, sizeof s);
    if (name.size() <= 8) {
        std::memcpy(s._n_name, name.data(), name.size());
    } else {
        if (!strings)
            throw std::logic_error("a name of more than 8 characters needs a string table");
        const int key = strings->empty() ? 4
                                         : strings->rbegin()->first + 1 +
                                               static_cast<int>(strings->rbegin()->second.size());
        strings->insert_or_assign(key, name);
        s._n_offset = static_cast<uint32_t>(key);
    }
    s.n_value = value;
    s.n_scnum = 1;
    s.n_sclass = 2;
    return s;
}

inline reloc makeReloc(uint16_t type, uint32_t vaddr = 0, int16_t offset = 0, uint32_t symndx = 0) {
    return reloc{vaddr, symndx, offset, type};
}

// Instruction words as a section's little-endian bytes, and back.
inline Data wordsToData(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return Data(static_cast<uint32_t>(bytes.size()), bytes.data());
}

inline std::vector<uint16_t> dataToWords(const Data& d) {
    std::vector<uint16_t> words;
    for (uint32_t i = 0; i + 1 < d.size(); i += 2)
        words.push_back(static_cast<uint16_t>(d.bytes()[i] | d.bytes()[i + 1] << 8));
    return words;
}

inline std::string wordsText(const std::vector<uint16_t>& words) {
    std::ostringstream text;
    text << std::hex;
    for (uint16_t w : words)
        text << " 0x" << w;
    return text.str();
}

// One relocation entry: the symbol's value and name, the entry, the words before and what must follow,
// either the words after or the message.
struct PatchCase {
    const char* label;
    const char* device;
    uint16_t type;
    uint32_t value;
    std::vector<uint16_t> before;
    std::vector<uint16_t> after; // ignored when `message` is set: a failing entry writes nothing
    const char* message = nullptr;
    int16_t offset = 0;
    uint32_t vaddr = 0;
    std::string name = "target";
    uint32_t loadStart = 0;
};

inline void PrintTo(const PatchCase& c, std::ostream* out) {
    *out << c.label;
}

// Runs the case on its device, with the section sizes and access banks of `links`, and checks the words
// and the result.
inline void checkPatchCase(const PatchCase& c, const PatchContext& links = {}) {
    SCOPED_TRACE(std::string(c.label) + ", " + c.device + ", type " + std::to_string(c.type));
    PatchContext context = links;
    const PatchContext device = contextFor(c.device);
    context.procType = device.procType;
    context.instSet = device.instSet;
    const Patcher patcher(context);
    Coff::StringTable strings;
    std::vector<syment> symbols = {makeSymbol(c.value, c.name, &strings)};
    Data d = wordsToData(c.before);
    std::string err;
    const bool done =
        patcher.doPatch(c.loadStart, d, makeReloc(c.type, c.vaddr, c.offset), symbols, strings, err);
    if (c.message) {
        EXPECT_FALSE(done);
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(wordsText(dataToWords(d)), wordsText(c.before)) << "a failing entry writes nothing";
    } else {
        EXPECT_TRUE(done) << err;
        EXPECT_EQ(wordsText(dataToWords(d)), wordsText(c.after));
    }
}

// Every type that `accepted` names has a case, and every other type up to 40 is refused.
inline void expectAcceptedTypes(const char* device, const std::vector<PatchCase>& cases,
                                const std::set<uint16_t>& accepted) {
    std::set<uint16_t> covered;
    for (const PatchCase& c : cases)
        if (!c.message || std::string(c.message) != "unsupported relocation type.")
            covered.insert(c.type);
    EXPECT_EQ(covered, accepted) << "each accepted type has a case";
    for (uint16_t type = 0; type <= 40; ++type) {
        if (accepted.count(type))
            continue;
        checkPatchCase(
            {"refused type", device, type, 0x1234, {0x1111, 0x2222}, {}, "unsupported relocation type."});
    }
    checkPatchCase(
        {"refused type", device, 0xFFFF, 0x1234, {0x1111, 0x2222}, {}, "unsupported relocation type."});
}
