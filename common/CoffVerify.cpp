// Cross-reference checks of one model: every index and key it holds points at something that exists.
#include "Coff.h"

#include "UtError.h"

#include <sstream>

namespace {

const char* const SECTION_COUNT_TEXT = "', cScnHdr.size() != cScnNum.size() . ";

class CoffVerifier {
public:
    explicit CoffVerifier(const Coff& coff) : cCoff(coff), cSymbols(coff.cSymTbl.size()) {}

    bool run() {
        checkSectionNumbers();
        checkLongSymbolNames();
        checkLongSectionNames();
        checkRelocations();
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
        message << "Coff file '" << cCoff.cFileName << text;
        Error::report(Error::error, "Coff::verify()", message.str());
        cPassed = false;
    }

    static std::string symbolText(size_t i, const char* what) {
        return "' symbol[" + std::to_string(i) + "] has an invalid " + what + ".";
    }
    static std::string sectionEntryText(const std::string& section, const char* list, size_t j,
                                        const char* what) {
        return "', section '" + section + "' " + list + "[" + std::to_string(j) + "] has an invalid " + what +
               ".";
    }

    void checkSectionNumbers() {
        for (size_t i = 0; i < cSymbols; ++i) {
            if (kindOf(i) != AUX_NONE)
                continue;
            int scnum = cCoff.cSymTbl[i].n_scnum;
            if (scnum != 0 && scnum != -1 && scnum != -2 && !cCoff.cScnNum.count(scnum))
                fail(symbolText(i, "n_scnum"));
        }
    }

    void checkLongSymbolNames() {
        for (size_t i = 0; i < cSymbols; ++i) {
            const syment& s = cCoff.cSymTbl[i];
            if (kindOf(i) == AUX_NONE && Coff::needsString(s) && !hasKey(s._n_offset))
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

    bool hasKey(uint32_t key) const {
        return key <= 0x7FFFFFFFu && cCoff.cStrTbl.count(static_cast<int>(key));
    }

    const Coff& cCoff;
    const size_t cSymbols;
    bool cPassed = true;
};

} // namespace

bool Coff::verify() const {
    return CoffVerifier(*this).run();
}

// Two headers of one name share a key of cScnHdr but keep two numbers; writing such a model would write
// the shared contents once per number.
bool Coff::checkSectionCounts(const std::string& where) const {
    bool matching = cScnHdr.size() == cScnNum.size();
    for (auto it = cScnNum.begin(); matching && it != cScnNum.end(); ++it)
        matching = cScnHdr.count(it->second) != 0;
    if (!matching)
        Error::report(Error::error, where, "Coff file '" + cFileName + SECTION_COUNT_TEXT);
    return matching;
}
