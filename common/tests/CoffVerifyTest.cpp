// Cross-reference checks: each broken reference is reported once, in the order of the checks.
#include "Coff.h"
#include "CoffBuilder.h"
#include "TestSupport.h"

namespace {

// Damages a sound model in one place at a time and compares everything verify prints with the
// expected report. The model starts with two sections and ten symbols without aux entries, so
// slots 0 to 9 are valid and 10 is the first index out of range. Each case gets a fresh model,
// which keeps one fault from showing up in the next report.
Coff base() {
    CoffBuilder b("v.o");
    int text = b.section(".text", STYP_TEXT, 0, words({1}));
    b.section(".data", STYP_DATA, 0, {1});
    for (int i = 0; i < 10; ++i)
        b.symbol("s" + std::to_string(i), 0, static_cast<int16_t>(text), C_STAT);
    return b.build();
}

// Quiet mode is off so that the reports can be captured; the result of verify is checked inside
// the capture.
std::string verifyOutput(const Coff& coff, bool expected) {
    ReporterScope reporter(false);
    return capturedStdout([&] { EXPECT_EQ(coff.verify(), expected); });
}

} // namespace

TEST(CoffVerify, SoundModelsPass) {
    EXPECT_EQ(verifyOutput(Coff(), true), "");
    EXPECT_EQ(verifyOutput(base(), true), "");
}

TEST(CoffVerify, EachBrokenReferenceIsReported) {
    struct Case {
        const char* label;
        void (*damage)(Coff&);
        const char* report;
    } cases[] = {
        {"section number -3", [](Coff& c) { c.cSymTbl[0].n_scnum = -3; },
         "Error - Coff file 'v.o' symbol[0] has an invalid n_scnum.\n"},
        {"section number without a section", [](Coff& c) { c.cSymTbl[9].n_scnum = 7; },
         "Error - Coff file 'v.o' symbol[9] has an invalid n_scnum.\n"},
        {"symbol name key",
         [](Coff& c) {
             c.cSymTbl[1]._n_zeroes = 0;
             c.cSymTbl[1]._n_offset = 40;
         },
         "Error - Coff file 'v.o' symbol[1] has an invalid n_offset.\n"},
        {"section name key in name order",
         [](Coff& c) {
             // Headers are counted from zero in name order, and .data sorts before .text, hence
             // section[1] in the report.
             c.cScnHdr[".text"]._s_zeroes = 0;
             c.cScnHdr[".text"]._s_offset = 40;
         },
         "Error - Coff file 'v.o' section[1] has an invalid s_offset.\n"},
        {"relocation index",
         [](Coff& c) {
             c.cReloc[".text"].push_back(reloc{0, 10, 0, 1});
         },
         "Error - Coff file 'v.o', section '.text' reloc[0] has an invalid r_symndx.\n"},
        {"line indexes",
         [](Coff& c) {
             // One entry with two bad indexes, 10 and 11, gives two messages, source first.
             c.cLineNum[".data"].push_back(coff_lineno{10, 1, 0, 0, 11});
         },
         "Error - Coff file 'v.o', section '.data' line[0] has an invalid l_srcndx.\n"
         "Error - Coff file 'v.o', section '.data' line[0] has an invalid l_fcnndx.\n"},
        {"function aux indexes",
         [](Coff& c) {
             aux_fcn f{};
             f.x_tagndx = 10;
             f.x_endndx = 12;
             // The slot's bytes do not tell what it holds, so its aux type must change with it.
             // Although 10 and 12 both lie past the last slot, one message covers the record.
             c.cSymTbl[3] = slotOf(f);
             c.cAuxType[3] = AUX_FCN;
         },
         "Error - Coff file 'v.o' symbol[3] has an invalid index.\n"},
        {"section counts", [](Coff& c) { c.cScnNum[3] = ".text"; },
         "Error - Coff file 'v.o', cScnHdr.size() != cScnNum.size() . \n"},
    };
    for (const Case& c : cases) {
        Coff coff = base();
        c.damage(coff);
        EXPECT_EQ(verifyOutput(coff, false), c.report) << c.label;
    }
}

TEST(CoffVerify, CallThroughPointerAndEmptyTables) {
    Coff calls = base();
    aux_fcn_calls call{};
    // This value names no callee slot and must escape the range check.
    call.x_calleendx = 0xFFFFFFFFu;
    calls.cSymTbl[4] = slotOf(call);
    calls.cAuxType[4] = AUX_FCN_CALLS;
    EXPECT_EQ(verifyOutput(calls, true), "");

    Coff noSymbols;
    noSymbols.cFileName = "e.o";
    // The report comes once for each section that has relocations, not for each relocation: .a
    // gives one, .b one and the empty .c none.
    noSymbols.cReloc[".a"] = {reloc{}, reloc{}};
    noSymbols.cReloc[".b"] = {reloc{}};
    noSymbols.cReloc[".c"] = {};
    EXPECT_EQ(verifyOutput(noSymbols, false),
              "Error - Coff file 'e.o' has relocation entries but an empty symbol table.\n"
              "Error - Coff file 'e.o' has relocation entries but an empty symbol table.\n");
}
