// zelsym on what zelbind writes: two modules with sources, symbols and line numbers linked for a Core14
// device, then converted; the same program linked stripped.
#include "Cod.h"
#include "Coff.h"
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The COFF symbol type keeps the basic type in its low four bits and the derived type above them:
// 2 << 4 = 0x20 is a function with no basic type.
constexpr uint16_t FUNCTION = 2 << 4;

const char* const MAIN_SOURCE = "; main\nmain    call    blink\n        goto    main\n";
const char* const BLINK_SOURCE = "; blink\nblink   bsf     3,5\n        return\n";

// One module: its source, a code section with a line number for each word from line 2, its function
// and the functions it calls.
void writeModule(const ScratchDir& dir, const std::string& name, const char* source,
                 const std::vector<uint16_t>& code, const std::string& function,
                 const std::vector<std::string>& callees) {
    dir.write(name + ".asm", source);
    CoffBuilder b(name + ".o");
    b.processor(CORE14_DEVICE, 14, 8).timestamp(1766102400);
    uint32_t file = sourceFile(b, name + ".asm");
    const std::string section = ".code_" + name;
    std::vector<uint8_t> bytes;
    // Words are stored low byte first, so 0x1683 becomes 83 16; wordAt puts them together the same
    // way.
    for (uint16_t word : code)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
    int16_t number = static_cast<int16_t>(b.section(section, STYP_TEXT, 0, bytes));
    uint32_t self = b.symbol(function, 0, number, C_EXT, FUNCTION);
    for (size_t k = 0; k < callees.size(); ++k) {
        uint32_t callee = b.symbol(callees[k], 0, 0, C_EXT, FUNCTION);
        // The k-th callee is called by the k-th word of the code, so calls must come first and in
        // the order of callees. The offset here counts bytes, two for each word.
        b.relocation(section, static_cast<uint32_t>(2 * k), callee, 0, RELOCT_CALL);
    }
    // The goto back to the start is the second word, at byte 2, which holds while main has exactly
    // one callee.
    if (function == "main")
        b.relocation(section, 2, self, 0, RELOCT_GOTO);
    endOfFile(b);
    for (size_t k = 0; k < code.size(); ++k)
        b.line(section, file, static_cast<uint16_t>(2 + k), static_cast<uint32_t>(k));
    ASSERT_TRUE(b.writeFile(dir / (name + ".o")));
}

void writeProgram(const ScratchDir& dir) {
    // The call and the goto carry a zero address that the linker fills in. The two words of blink
    // hold no program address, so they come through linking unchanged.
    writeModule(dir, "main", MAIN_SOURCE, {0x2000, 0x2800}, "main", {"blink"});
    writeModule(dir, "blink", BLINK_SOURCE, {0x1683, 0x0008}, "blink", {});
    dir.write("dev.lkr", "CODEPAGE NAME=page0 START=0x0 END=0x7FF\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n");
}

// Expects silence on the error stream but leaves the exit code to the caller, which can then show
// the output with it.
ProgramRun run(const char* program, const ScratchDir& dir, const std::vector<std::string>& arguments) {
    ProgramRun result = runProgram(program, arguments, dir.path());
    EXPECT_EQ(result.errorText, "") << program;
    return result;
}

// The width is a minimum, padded with zeros: hex(5, 6) gives 000005, while a width of 1 adds no
// padding.
std::string hex(uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", width, value);
    return text;
}

// The index counts words, not bytes; a section that is absent throws and so fails the test.
uint16_t wordAt(const Coff& coff, const std::string& section, uint32_t index) {
    const Data& data = coff.cRawData.at(section);
    return static_cast<uint16_t>(data.bytes()[2 * index] | data.bytes()[2 * index + 1] << 8);
}

TEST(LinkedProgram, ListingAndCodFileOfTheLinkedExecutable) {
    ScratchDir dir;
    writeProgram(dir);
    ProgramRun link = run(ZELBIND_PATH, dir, {"-q", "dev.lkr", "main.o", "blink.o", "/o", "prog.out"});
    ASSERT_EQ(link.exitCode, 0) << link.output;
    ProgramRun convert = run(ZELSYM_PATH, dir, {"-q", "prog.out"});
    ASSERT_EQ(convert.exitCode, 0) << convert.output;

    std::unique_ptr<Coff> out(Coff::make(dir / "prog.out"));
    ASSERT_TRUE(out);
    // Where the linker puts each section is not assumed: the expected words and listing lines are
    // built from the addresses in the executable.
    const uint32_t main = out->cScnHdr.at(".code_main").s_paddr;
    const uint32_t blink = out->cScnHdr.at(".code_blink").s_paddr;
    const uint16_t call = wordAt(*out, ".code_main", 0);
    const uint16_t jump = wordAt(*out, ".code_main", 1);
    // The code page ends at 0x7FF, so an address fits in the low 11 bits and can be ORed in
    // without touching the opcode: blink at 2 would give 0x2002.
    EXPECT_EQ(call, 0x2000 | blink);
    EXPECT_EQ(jump, 0x2800 | main);
    const std::string expected =
        listingBanner(true) + bodyLine("", "", "", "; main", "main.asm") +
        bodyLine(hex(main, 6), hex(call, 4), "CALL      0x" + hex(blink, 1), "main    call    blink",
                 "main.asm") +
        bodyLine(hex(main + 1, 6), hex(jump, 4), "GOTO      0x" + hex(main, 1), "        goto    main",
                 "main.asm") +
        bodyLine("", "", "", "; blink", "blink.asm") +
        bodyLine(hex(blink, 6), "1683", "BSF       0x3,0x5", "blink   bsf     3,5", "blink.asm") +
        bodyLine(hex(blink + 1, 6), "0008", "RETURN    ", "        return", "blink.asm");
    EXPECT_EQ(maskListingTime(readText(dir / "prog.lst")), expected);

    std::unique_ptr<Cod> cod = Cod::make((dir / "prog.cod").c_str());
    ASSERT_TRUE(cod);
    ASSERT_EQ(cod->cSourceNameList.size(), 2u);
    EXPECT_EQ(std::string(cod->cSourceNameList[0].FileName), "main.asm");
    EXPECT_EQ(std::string(cod->cSourceNameList[1].FileName), "blink.asm");
    // The block is indexed by byte, twice the word address, so these checks need both modules to
    // lie in the first block, below word 0x100.
    const Block& block = cod->cRawDataMaps.at(0).at(0);
    EXPECT_EQ(block.Bytes[2 * main], call & 0xFF);
    EXPECT_EQ(block.Bytes[2 * main + 1], call >> 8);
    EXPECT_EQ(block.Bytes[2 * blink], 0x83);
    std::vector<std::pair<std::string, uint32_t>> symbols;
    for (const LongSymbol& s : cod->cLongSymbolList)
        symbols.emplace_back(s.Name, s.Value);
    // Searched by name and value together, so the order of the symbols and any further ones do not
    // matter.
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), std::make_pair(std::string("main"), main)),
              symbols.end());
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), std::make_pair(std::string("blink"), blink)),
              symbols.end());
}

TEST(LinkedProgram, StrippedExecutable) {
    ScratchDir dir;
    writeProgram(dir);
    ProgramRun link = run(ZELBIND_PATH, dir, {"-q", "dev.lkr", "main.o", "blink.o", "/s", "/o", "prog.out"});
    ASSERT_EQ(link.exitCode, 0) << link.output;
    ProgramRun convert = run(ZELSYM_PATH, dir, {"prog.out"});
    EXPECT_EQ(convert.exitCode, 0) << convert.output;
    // Without line numbers there is nothing to list under the banner, yet the code itself must
    // still reach the COD file, as the last check shows.
    EXPECT_EQ(maskListingTime(readText(dir / "prog.lst")), listingBanner(true));
    std::unique_ptr<Cod> cod = Cod::make((dir / "prog.cod").c_str());
    ASSERT_TRUE(cod);
    EXPECT_TRUE(cod->cSymbolList.empty());
    EXPECT_TRUE(cod->cSourceNameList.empty());
    EXPECT_FALSE(cod->cRawDataMaps.at(0).empty());
}

} // namespace
