// An object built in memory, written, read back and written again keeps every byte.
#include "Coff.h"
#include "CoffBuilder.h"
#include "TestSupport.h"

#include <memory>

namespace {

// Builds one object that covers the awkward cases, then checks that its bytes survive reading and
// rewriting and that the model read back holds what was built. Its long names need the string
// table, .udata has a size but no file data, and the relocation offset is negative. The order of
// the calls fixes the symbol slots the tests index: file 0 and its aux 1, function 2 with aux 3
// and 4, then the two plain symbols.
CoffBuilder sampleObject() {
    CoffBuilder b("sample.o");
    b.processor(0x7A01, 14, 8).timestamp(1700000000);
    uint32_t file = b.fileSymbol("src/main_program.asm");
    int text = b.section(".text", STYP_TEXT, 0, words({0x3001, 0x2805, 0x0008}));
    int data = b.section("initialised_values", STYP_DATA, 0, {1, 2, 3});
    b.bssSection(".udata", 0, 0x20, 16);
    uint32_t fn = b.function("main_entry_point", 0, static_cast<int16_t>(text), {0xFFFFFFFFu});
    uint32_t ext = b.symbol("counter", 0, 0, C_EXT);
    b.symbol("local", 1, static_cast<int16_t>(data), C_STAT);
    b.relocation(".text", 2, ext, -1, RELOCT_GOTO);
    b.line(".text", file, 10, 0, 1, fn).line(".text", file, 11, 1);
    return b;
}

ByteView viewOf(const std::vector<uint8_t>& bytes) {
    return ByteView(bytes.data(), bytes.size());
}

} // namespace

TEST(CoffRoundTrip, WriteReadWriteKeepsEveryByte) {
    ReporterScope reporter;
    std::vector<uint8_t> first = sampleObject().image();
    std::unique_ptr<Coff> read(Coff::make(viewOf(first), 0, "sample.o"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->verify());
    // size() must predict the written length exactly, before anything is written again.
    EXPECT_EQ(read->size(), first.size());
    EXPECT_EQ(imageOf(*read), first);
    EXPECT_EQ(reporter.newErrors(), 0);
}

TEST(CoffRoundTrip, ModelReadBackMatchesWhatWasBuilt) {
    ReporterScope reporter;
    std::vector<uint8_t> bytes = sampleObject().image();
    std::unique_ptr<Coff> coff(Coff::make(viewOf(bytes), 0, "sample.o"));
    ASSERT_TRUE(coff);
    EXPECT_EQ(coff->cScnNum.at(2), "initialised_values");
    EXPECT_EQ(coff->cRawData.at(".udata").size(), 16u);
    // A zero file pointer marks the absence of stored bytes, although the model still holds 16 for
    // the section.
    EXPECT_EQ(+coff->cScnHdr.at(".udata").s_scnptr, 0u);
    EXPECT_EQ(+coff->cReloc.at(".text").at(0).r_offset, -1);
    EXPECT_EQ(coff->cLineNum.at(".text").size(), 2u);
    // Aux types run parallel to the symbol slots, so the lengths must agree before either is
    // indexed.
    ASSERT_EQ(coff->cAuxType.size(), coff->cSymTbl.size());
    EXPECT_EQ(Coff::getName(coff->cSymTbl[2], coff->cStrTbl), "main_entry_point");
    EXPECT_EQ(coff->cAuxType[3], AUX_FCN);
    EXPECT_EQ(coff->cAuxType[4], AUX_FCN_CALLS);
    // The function's aux record points at its flagged line entry.
    EXPECT_EQ(+auxOf<aux_fcn>(coff->cSymTbl[3]).x_lnnoptr, +coff->cScnHdr.at(".text").s_lnnoptr);
    EXPECT_EQ(Coff::getName(auxOf<aux_file>(coff->cSymTbl[1]), coff->cStrTbl), "src/main_program.asm");
}
