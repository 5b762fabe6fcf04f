// The linker among the other programs: a library made by zelarc serves a link, zelimg converts what the
// linker wrote (also stripped), repeated links give the same files, and a failing link leaves the files
// of an earlier one as they were, and a run whose report cannot be printed fails.
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

// One page of 0x800 words means that each code address fits in the low 11 bits of an instruction,
// which the checks on patched calls rely on.
const std::string COMMANDS =
    "CODEPAGE NAME=page0 START=0x0 END=0x7FF\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n"
    "STACK SIZE=0x8\n";

// main calls blink from the library; blink calls delay, also in the library; vals is initialised data.
void writeProgram(const LinkDir& dir) {
    CoffBuilder main = objectFor("main.o");
    main.fileSymbol("main.c");
    // Both instructions have a zero address field, which the relocations below have the linker
    // fill in.
    int code = main.section(".code_main", STYP_TEXT, 0, words({0x2000, 0x2800}));
    uint32_t self = main.function("main", 0, static_cast<int16_t>(code));
    // Section number 0 marks the symbol as undefined here, so another object or a library has to
    // supply it.
    uint32_t blink = main.symbol("blink", 0, 0, C_EXT, FUNCTION_TYPE);
    // Relocation offsets count bytes, so the second instruction word is at 2.
    main.relocation(".code_main", 0, blink, 0, RELOCT_CALL).relocation(".code_main", 2, self, 0, RELOCT_GOTO);
    // This section is what makes the linker add .vals_i and .cinit, which no input object
    // contains.
    main.section(".vals", STYP_DATA, 0, {0x5A, 0xA5, 0x01});
    dir.write("main.o", main);

    CoffBuilder blinkObj = objectFor("blink.o");
    // The call is the second word, hence the relocation at byte 2 and the test that reads bytes 2
    // and 3 of the linked section.
    int blinkCode = blinkObj.section(".code_blink", STYP_TEXT, 0, words({0x1683, 0x2000, 0x0008}));
    blinkObj.function("blink", 0, static_cast<int16_t>(blinkCode));
    uint32_t delay = blinkObj.symbol("delay", 0, 0, C_EXT, FUNCTION_TYPE);
    blinkObj.relocation(".code_blink", 2, delay, 0, RELOCT_CALL);
    dir.write("blink.o", blinkObj);

    CoffBuilder delayObj = objectFor("delay.o");
    int delayCode = delayObj.section(".code_delay", STYP_TEXT, 0, words({0x0BA0, 0x0008}));
    delayObj.function("delay", 0, static_cast<int16_t>(delayCode));
    dir.write("delay.o", delayObj);
    dir.write("dev.lkr", COMMANDS);
}

// Requires an empty error stream but leaves the exit code to the caller. EXPECT is needed here
// because ASSERT macros cannot be used in a function that returns a value.
ProgramRun run(const char* program, const LinkDir& dir, const std::vector<std::string>& arguments) {
    ProgramRun result = runProgram(program, arguments, dir.path());
    EXPECT_EQ(result.errorText, "") << program;
    return result;
}

// Bytes 4 to 7 of a COFF file header hold the time stamp, which differs when two links run in
// different seconds. The image is taken by value, so the caller's copy keeps its stamp.
std::vector<uint8_t> withoutTimeStamp(std::vector<uint8_t> image) {
    for (size_t k = 4; k < 8 && k < image.size(); ++k)
        image[k] = 0;
    return image;
}

// Removes the text from "Created " up to its line end and keeps the CR LF. The map must have that
// line: without it the second substr throws std::out_of_range and the test fails.
std::string withoutCreationLine(const std::string& map) {
    std::string::size_type created = map.find("Created ");
    return map.substr(0, created) + map.substr(map.find("\r\n", created));
}

} // namespace

TEST(ToolChain, ALibraryMadeByZelarcResolvesTheCalls) {
    LinkDir dir;
    writeProgram(dir);
    ProgramRun archive = run(ZELARC_PATH, dir, {"/q", "/c", "util.lib", "blink.o", "delay.o"});
    ASSERT_EQ(archive.exitCode, 0) << archive.output;
    // With the loose objects gone, the library is the only source left for blink and delay. delay
    // is wanted by blink and not by main.o, so resolving one member must lead to the search for
    // the next.
    std::filesystem::remove(dir / "blink.o");
    std::filesystem::remove(dir / "delay.o");

    ProgramRun link =
        dir.link({"dev.lkr", "main.o", "/l", ".", "util.lib", "/m", "prog.map", "/o", "prog.out"});
    ASSERT_EQ(link.output, banner() + summary(0));
    std::unique_ptr<Coff> out = dir.read("prog.out");
    ASSERT_TRUE(out);
    uint32_t blink = valueOf(*out, "blink");
    uint32_t delay = valueOf(*out, "delay");
    // The shift binds tighter than the bitwise or, so this joins low and high byte into one word.
    // It must be the call opcode with blink's address in its empty field.
    EXPECT_EQ(contentsOf(*out, ".code_main")[0] | contentsOf(*out, ".code_main")[1] << 8, 0x2000 | blink);
    std::vector<uint8_t> blinkCode = contentsOf(*out, ".code_blink");
    EXPECT_EQ(blinkCode[2] | blinkCode[3] << 8, 0x2000 | delay);
    EXPECT_NE(dir.text("prog.map").find("delay"), std::string::npos);
}

TEST(ToolChain, AStrippedExecutableIsReadBackAndConverted) {
    LinkDir dir;
    writeProgram(dir);
    ProgramRun link = dir.link({"dev.lkr", "main.o", "blink.o", "delay.o", "/s", "/o", "prog.out"});
    ASSERT_EQ(link.exitCode, 0) << link.output;
    std::unique_ptr<Coff> out = dir.read("prog.out");
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->cSymTbl.empty());
    // An exact comparison: the file must be marked executable with its line numbers and local
    // symbols removed, and no further flag may be set.
    EXPECT_EQ(out->cFileHdr.f_flags, F_EXEC | F_LNNO | F_LSYMS);

    ProgramRun convert = run(ZELIMG_PATH, dir, {"-q", "-a", "INHX8M", "prog.out"});
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    std::string hex = dir.text("prog.hex");
    // Every program-memory section begins a data record at twice its word address.
    std::set<std::string> recordStarts;
    // In a record the address is the four digits from at + 3 and the type the two from at + 7.
    // Type 00 is data, so the end record and extended address records are left out.
    for (size_t at = hex.find(':'); at != std::string::npos; at = hex.find(':', at + 1))
        if (hex.compare(at + 7, 2, "00") == 0)
            recordStarts.insert(hex.substr(at + 3, 4));
    for (const char* section : {".code_main", ".code_blink", ".code_delay", ".vals_i", ".cinit"}) {
        char address[8];
        // Upper-case digits padded to four match the record text, since the set is searched by
        // string. Word 0x7FF, the last of the page, gives byte address 0xFFE, so four digits are
        // enough.
        std::snprintf(address, sizeof address, "%04X", 2 * out->cScnHdr.at(section).s_paddr);
        EXPECT_TRUE(recordStarts.count(address)) << section << "\n" << hex;
    }
    // The end record has 11 characters and CR LF adds two, so these 13 must close the file.
    EXPECT_EQ(hex.substr(hex.size() - 13), ":00000001FF\r\n");
}

TEST(ToolChain, RepeatedLinksGiveTheSameFiles) {
    LinkDir dir;
    writeProgram(dir);
    const std::vector<std::string> arguments{"dev.lkr", "main.o", "blink.o", "delay.o", "/m", "prog.map"};
    ASSERT_EQ(dir.link(arguments).exitCode, 0);
    // Both links write a.out and prog.map, so the first results have to be read before the second
    // link replaces them.
    std::vector<uint8_t> firstImage = readBytes(dir / "a.out");
    std::string firstMap = dir.text("prog.map");
    ASSERT_EQ(dir.link(arguments).exitCode, 0);
    EXPECT_EQ(withoutTimeStamp(readBytes(dir / "a.out")), withoutTimeStamp(firstImage));
    EXPECT_EQ(withoutCreationLine(dir.text("prog.map")), withoutCreationLine(firstMap));
}

TEST(ToolChain, AFailingLinkLeavesTheFilesOfAnEarlierOne) {
    LinkDir dir;
    writeProgram(dir);
    ASSERT_EQ(dir.link({"dev.lkr", "main.o", "blink.o", "delay.o"}).exitCode, 0);
    std::vector<uint8_t> earlier = readBytes(dir / "a.out");
    // Listed before bad.o is written, so that the failing link can be checked for files it adds or
    // removes.
    std::vector<std::string> files = dir.files();

    // Fails in patching, after placement.
    CoffBuilder bad = objectFor("bad.o");
    bad.section(".code_bad", STYP_TEXT, 0, words({0}));
    bad.relocation(".code_bad", 0, 0, 0, RELOCT_TRIS);
    bad.symbol("bad_sym", 0, 1, C_STAT);
    dir.write("bad.o", bad);
    ProgramRun failed = dir.link({"dev.lkr", "main.o", "blink.o", "delay.o", "bad.o"});
    EXPECT_EQ(failed.output, failure("file './bad.o', section '.code_bad', unsupported relocation type."));
    EXPECT_EQ(readBytes(dir / "a.out"), earlier);
    // The test's own bad.o is the one new file allowed. It is sorted into place because the lists
    // are compared element by element.
    files.push_back("bad.o");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(dir.files(), files); // and no temporary file is left
}

TEST(ToolChain, ARunWhoseOutputCannotBePrintedFails) {
    LinkDir dir;
    writeProgram(dir);
    // Prepares prog.out, and the next step util.lib, as inputs for the cases below.
    ASSERT_EQ(
        run(ZELBIND_PATH, dir, {"/q", "dev.lkr", "main.o", "blink.o", "delay.o", "/o", "prog.out"}).exitCode,
        0);
    ASSERT_EQ(run(ZELARC_PATH, dir, {"/q", "/c", "util.lib", "blink.o", "delay.o"}).exitCode, 0);
    // The arguments are one string so that a redirection can be appended to them.
    struct Case {
        const char* program;
        std::string arguments;
    } cases[] = {
        {ZELARC_PATH, "/t util.lib"},
        {ZELBIND_PATH, "dev.lkr main.o blink.o delay.o /o again.out"},
        {ZELIMG_PATH, "prog.out"},
        {ZELSYM_PATH, "prog.out"},
    };
    for (const Case& c : cases) {
        // The same command must first succeed with its output captured; only then does a failure
        // of the second run point to the output.
        ProgramRun printed = runProgram(c.program, c.arguments, dir.path());
        EXPECT_EQ(printed.exitCode, 0) << c.program << printed.output;
        EXPECT_EQ(printed.errorText, "") << c.program;
        // On Linux /dev/full opens normally but refuses every write for lack of space. Output may
        // sit in a buffer until the end, so a program has to check the final flush as well to
        // notice.
        ProgramRun lost = runProgram(c.program, c.arguments + " >/dev/full", dir.path());
        EXPECT_EQ(lost.exitCode, 1) << c.program;
        EXPECT_EQ(lost.errorText, "Error - Standard output could not be written.\n") << c.program;
    }
}
