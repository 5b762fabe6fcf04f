// Cross-reference checks of one model: every index and key it holds points at something that exists.
#include "Coff.h"

#include "CoffSections.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <sstream>
#include <vector>

namespace {

const char* const SECTION_COUNT_TEXT = "', cScnHdr.size() != cScnNum.size() . ";

class CoffVerifier {
public:
    explicit CoffVerifier(const Coff& coff) : cCoff(coff), cSymbols(coff.cSymTbl.size()) {
        // Sections numbered 1 to n, as the reader and the linker number them, are told by their range.
        const size_t sections = coff.cScnNum.size();
        cNumbersFromOne = sections == 0 || (coff.cScnNum.begin()->first == 1 &&
                                            static_cast<size_t>(coff.cScnNum.rbegin()->first) == sections);
        // A section number is 16 bits, so that a count beyond that range answers as well as the count.
        cSectionCount = static_cast<uint32_t>(std::min<size_t>(sections, UINT16_MAX + 1u));
        if (!cNumbersFromOne)
            for (const auto& entry : coff.cScnNum)
                cSectionNumbers.push_back(entry.first);
        // Keys of a table as the reader or the linker makes it lie a few bytes apart: one bit per byte
        // of the table answers every check without a search.
        const StringTable& strings = coff.cStrTbl;
        if (!strings.empty() && strings.begin()->first >= 0 &&
            static_cast<uint64_t>(strings.rbegin()->first) < 64 * uint64_t{strings.size()} + 4096) {
            const size_t words = static_cast<size_t>(strings.rbegin()->first) / 64 + 1;
            uint64_t* bits = cLocalKeyBits;
            if (words <= LOCAL_KEY_WORDS) {
                std::fill_n(bits, words, 0);
            } else {
                cHeapKeyBits.assign(words, 0);
                bits = cHeapKeyBits.data();
            }
            cKeyBits = std::span<uint64_t>(bits, words);
            // Every key is at least the first, which is not negative.
            for (const auto& entry : strings) {
                const auto key = static_cast<uint32_t>(entry.first);
                cKeyBits[key / 64] |= uint64_t{1} << (key % 64);
            }
        }
    }
    // The key bits may lie in the verifier itself, which a copy's view would still point into.
    CoffVerifier(const CoffVerifier&) = delete;
    CoffVerifier& operator=(const CoffVerifier&) = delete;

    bool run() {
        // The symbols are walked once to see that all is well; only a table with a fault is walked again
        // check by check, so that the reports come in their order.
        if (!symbolsAreSound()) {
            checkSectionNumbers();
            checkLongSymbolNames();
        }
        checkLongSectionNames();
        checkRelocations();
        if (!cSymbolsSound)
            checkAuxIndexes();
        checkLineNumbers();
        checkSectionCounts();
        return cPassed;
    }

private:
    bool isValid(uint32_t index) const { return index < cSymbols; }
    int kindOf(size_t i) const { return i < cCoff.cAuxType.size() ? cCoff.cAuxType[i] : AUX_NONE; }

    void fail(const std::string& text) {
        std::ostringstream message;
        message << "Coff file '" << printableText(cCoff.cFileName) << text;
        Error::report(Error::error, "Coff::verify()", message.str());
        cPassed = false;
    }

    static std::string symbolText(size_t i, const char* what) {
        return "' symbol[" + std::to_string(i) + "] has an invalid " + what + ".";
    }
    static std::string sectionEntryText(const std::string& section, const char* list, size_t j,
                                        const char* what) {
        return "', section '" + printableText(section) + "' " + list + "[" + std::to_string(j) +
               "] has an invalid " + what + ".";
    }

    // What checkSectionNumbers, checkLongSymbolNames and checkAuxIndexes check, in one walk.
    bool symbolsAreSound() {
        const size_t kinds = std::min(cSymbols, cCoff.cAuxType.size());
        const syment* symbols = cCoff.cSymTbl.data();
        const int* kindOf = cCoff.cAuxType.data();
        for (size_t i = 0; i < kinds; ++i)
            if (!isSound(kindOf[i], symbols[i]))
                return false;
        for (size_t i = kinds; i < cSymbols; ++i)
            if (!isSound(AUX_NONE, symbols[i]))
                return false;
        cSymbolsSound = true;
        return true;
    }
    bool isSound(int kind, const syment& s) const {
        return kind == AUX_NONE ? isSymbolSectionNumber(s.n_scnum) && hasLongNameKey(s)
                                : auxIndexesValid(kind, s);
    }

    void checkSectionNumbers() {
        for (size_t i = 0; i < cSymbols; ++i) {
            if (kindOf(i) != AUX_NONE)
                continue;
            if (!isSymbolSectionNumber(cCoff.cSymTbl[i].n_scnum))
                fail(symbolText(i, "n_scnum"));
        }
    }

    void checkLongSymbolNames() {
        for (size_t i = 0; i < cSymbols; ++i) {
            if (kindOf(i) == AUX_NONE && !hasLongNameKey(cCoff.cSymTbl[i]))
                fail(symbolText(i, "n_offset"));
        }
    }

    void checkLongSectionNames() {
        size_t position = 0;
        for (const auto& [name, h] : cCoff.cScnHdr) {
            if (Coff::needsString(h) && !hasKey(h._s_offset))
                fail("' section[" + std::to_string(position) + "] has an invalid s_offset.");
            ++position;
        }
    }

    void checkRelocations() {
        for (const auto& [section, relocs] : cCoff.cReloc) {
            if (cSymbols == 0) {
                if (!relocs.empty())
                    fail("' has relocation entries but an empty symbol table.");
                continue;
            }
            for (size_t j = 0; j < relocs.size(); ++j)
                if (!isValid(relocs[j].r_symndx))
                    fail(sectionEntryText(section, "reloc", j, "r_symndx"));
        }
    }

    bool auxIndexesValid(int kind, const syment& slot) const {
        // Every record that holds an index holds it at byte 0 or 12, where aux_fcn has its two.
        const aux_fcn indexes = auxOf<aux_fcn>(slot);
        const uint32_t at0 = indexes.x_tagndx;
        const uint32_t at12 = indexes.x_endndx;
        switch (kind) {
        case AUX_TAG:
        case AUX_BOBF:
            return isValid(at12);
        case AUX_EOS:
        case AUX_ARR:
        case AUX_VAR:
            return isValid(at0);
        case AUX_FCN:
            return isValid(at0) && isValid(at12);
        case AUX_FCN_CALLS:
            return at0 == 0xFFFFFFFFu || isValid(at0);
        default:
            return true;
        }
    }

    void checkAuxIndexes() {
        for (size_t i = 0; i < cSymbols; ++i)
            if (!auxIndexesValid(kindOf(i), cCoff.cSymTbl[i]))
                fail("' symbol[" + std::to_string(i) + "] has an invalid index.");
    }

    void checkLineNumbers() {
        for (const auto& [section, lines] : cCoff.cLineNum) {
            for (size_t j = 0; j < lines.size(); ++j) {
                if (!isValid(lines[j].l_srcndx))
                    fail(sectionEntryText(section, "line", j, "l_srcndx"));
                if (!isValid(lines[j].l_fcnndx))
                    fail(sectionEntryText(section, "line", j, "l_fcnndx"));
            }
        }
    }

    void checkSectionCounts() {
        if (cCoff.cScnHdr.size() != cCoff.cScnNum.size())
            fail(SECTION_COUNT_TEXT);
        // Only a model built in memory can get this wrong; the reader keeps the two in step.
        if (cCoff.cAuxType.size() != cSymbols)
            fail("', cAuxType.size() != cSymTbl.size() . ");
    }

    // A symbol's section: none (0), absolute (-1), debugging (-2) or one of the model's.
    bool isSymbolSectionNumber(int number) const {
        if (cNumbersFromOne) // -2 to the count in one comparison
            return static_cast<uint32_t>(number + 2) <= cSectionCount + 2;
        return number == 0 || number == -1 || number == -2 || isSectionNumber(number);
    }
    // A name too long to stand in the symbol has its key in the string table.
    bool hasLongNameKey(const syment& s) const { return !Coff::needsString(s) || hasKey(s._n_offset); }

    // Every symbol is checked: a lookup in the model's tables per symbol would cost a search each.
    bool isSectionNumber(int number) const {
        if (cNumbersFromOne)
            return number >= 1 && static_cast<uint32_t>(number) <= cSectionCount;
        return std::binary_search(cSectionNumbers.begin(), cSectionNumbers.end(), number);
    }
    // The bits end at the largest key, below 2^31, so that they refuse a key above without a test of its own.
    bool hasKey(uint32_t key) const {
        if (!cKeyBits.empty())
            return key / 64 < cKeyBits.size() && (cKeyBits[key / 64] >> (key % 64) & 1u);
        return key <= 0x7FFFFFFFu && cCoff.cStrTbl.contains(static_cast<int>(key));
    }

    const Coff& cCoff;
    const size_t cSymbols;
    bool cNumbersFromOne = true;
    uint32_t cSectionCount = 0;
    std::vector<int> cSectionNumbers;
    // The bits of an object file's table fit in the verifier; a larger table's are on the heap.
    static constexpr size_t LOCAL_KEY_WORDS = 32;
    uint64_t cLocalKeyBits[LOCAL_KEY_WORDS];
    std::vector<uint64_t> cHeapKeyBits;
    std::span<uint64_t> cKeyBits;
    bool cSymbolsSound = false;
    bool cPassed = true;
};

} // namespace

bool Coff::verify() const {
    return CoffVerifier(*this).run();
}

// Two headers of one name share a key of cScnHdr but keep two numbers; writing such a model would write
// the shared contents once per number.
bool Coff::checkSectionCounts(const std::string& where) const {
    return sectionCountsMatch(*this, where, numberedSections(*this));
}

void reportSectionCountMismatch(const Coff& coff, const std::string& where) {
    Error::report(Error::error, where, "Coff file '" + printableText(coff.cFileName) + SECTION_COUNT_TEXT);
}
