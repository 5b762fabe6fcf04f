// The built zelbind's command line and command files as a user meets them: banner, help and usage texts,
// quiet and verbose modes, exit codes, the command-file search path, INCLUDE, FILES and LIBPATH, and
// input files named by absolute paths.
#include "CaseName.h"
#include "ExpectedHelpScreen.h"
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A program of one code section that calls the library's routine `helper`.
CoffBuilder mainObject(const std::string& name = "main.o") {
    CoffBuilder b = objectFor(name);
    int code = b.section(".code_main", STYP_TEXT, 0, words({0x2000, 0x2800}));
    b.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FUNCTION_TYPE);
    return b;
}

CoffBuilder helperObject() {
    CoffBuilder b = objectFor("helper.o");
    int code = b.section(".code_helper", STYP_TEXT, 0, words({0x0008}));
    b.symbol("helper", 0, static_cast<int16_t>(code), C_EXT, FUNCTION_TYPE);
    return b;
}

// The files every run starts from.
void writeProgramFiles(const LinkDir& dir) {
    dir.write("main.o", mainObject());
    dir.write("dev.lkr", std::string(CORE14_LKR));
    dir.write("k/inc.lkr", std::string(CORE14_LKR));
    dir.write("top.lkr", "INCLUDE inc.lkr\nFILES main.o\n");
    std::filesystem::create_directories(dir / "lib");
    CoffBuilder caller = mainObject("caller.o");
    uint32_t helper = caller.symbol("helper", 0, 0, C_EXT, FUNCTION_TYPE);
    caller.relocation(".code_main", 0, helper, 0, RELOCT_CALL);
    dir.write("caller.o", caller);
    dir.library("lib/rt.lib", {helperObject()});
    dir.write("withlib.lkr", std::string(CORE14_LKR) + "LIBPATH lib\nFILES caller.o rt.lib\n");
}

class ProgramCommandLine : public testing::Test {
protected:
    ProgramCommandLine() { writeProgramFiles(dir); }

    LinkDir dir;
};

struct RunCase {
    const char* label;
    std::vector<std::string> arguments;
    std::string output;
    int exitCode;
    std::vector<std::string> written = {}; // files the run must leave
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.label;
}

std::vector<RunCase> optionCases() {
    return {
        {"no arguments", {}, banner() + HELP_SCREEN, 1},
        {"help after a command file", {"dev.lkr", "/h"}, banner() + HELP_SCREEN, 1},
        {"help by /?", {"/?"}, banner() + HELP_SCREEN, 1},
        {"verbose without a command file",
         {"/v"},
         banner() + "Error - linker command file required.\nErrors    : 1\nWarnings  : 0\n\n",
         1},
        {"an object without a command file", {"main.o"}, failure("linker command file required."), 1},
        {"an unknown switch", {"/Z", "dev.lkr"}, failure("unknown switch: /z"), 1},
        {"/o without a file name", {"dev.lkr", "main.o", "/o"}, failure("-o switch requires <filename>"), 1},
        {"/a with a format in lower case",
         {"dev.lkr", "main.o", "/a", "inhx32"},
         failure("-a switch requires <hexformat>"),
         1},
        {"an object of the wrong extension", {"a.obj"}, failure("unrecognized input: a.obj"), 1},
        {"a command file that is not there",
         {"missing.lkr"},
         failure("Could not find linker command file 'missing.lkr'."),
         1},
        {"a command file not on the /k path",
         {"inc.lkr", "/k", "k"},
         failure("Could not find linker command file 'inc.lkr'."),
         1},
        {"a command file named twice",
         {"dev.lkr", "dev.lkr"},
         failure("Multliple inclusion of linker command file './dev.lkr' "),
         1},
        {"an object named twice",
         {"dev.lkr", "main.o", "main.o"},
         failure("mutliple inclusion of object file 'main.o' "),
         1},
        {"two output files",
         {"/o", "a.out", "/ob.out", "dev.lkr"},
         failure("multiple output files declared: 'a.out', 'b.out'"),
         1},
        {"no object", {"dev.lkr"}, failure("no input object files specified."), 1},
        {"an object that is not there", {"dev.lkr", "gone.o"}, failure("could not find file 'gone.o'."), 1},
        {"a link", {"dev.lkr", "main.o"}, banner() + summary(0), 0, {"a.out"}},
        {"quiet", {"-Q", "dev.lkr", "main.o"}, "", 0, {"a.out"}},
        {"quiet with an unknown switch", {"-Q", "/Z"}, "", 1},
        // Only the whole switch silences the banner; the parser still takes the rest for /q.
        {"a switch that begins like quiet", {"-quiet", "dev.lkr", "main.o"}, banner(), 0, {"a.out"}},
        {"/o glued to its name", {"/omy.out", "dev.lkr", "main.o"}, banner() + summary(0), 0, {"my.out"}},
        {"a command file found on the /k path, and a map file",
         {"/k", "k", "inc.lkr", "main.o", "-mlink.map"},
         banner() + summary(0),
         0,
         {"a.out", "link.map"}},
        {"a command file that includes one on the /k path",
         {"/k", "k", "top.lkr"},
         banner() + summary(0),
         0,
         {"a.out"}},
        {"a library on the LIBPATH", {"withlib.lkr"}, banner() + summary(0), 0, {"a.out"}},
        {"/a ignored with /x, verbose",
         {"/v", "/a", "INHX32", "/x", "dev.lkr", "main.o"},
         banner() + "Warning - '/a' command line option ignored with '/x'\nErrors    : 0\nWarnings  : 1\n\n",
         0},
        {"/n and /w", {"/n", "60", "/w", "dev.lkr", "main.o"}, banner() + summary(0), 0},
    };
}

class ProgramRunCase : public testing::TestWithParam<RunCase> {};

TEST_P(ProgramRunCase, PrintsAndEndsAsTheCaseSays) {
    const RunCase& c = GetParam();
    LinkDir dir;
    writeProgramFiles(dir);
    ProgramRun run = dir.link(c.arguments);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exitCode, c.exitCode);
    for (const std::string& name : c.written)
        EXPECT_TRUE(dir.has(name)) << name;
    if (c.exitCode != 0) {
        EXPECT_FALSE(dir.has("a.out"));
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ProgramRunCase, testing::ValuesIn(optionCases()), ByLabel());

// No output may take the place of an input, nor the map file that of the executable, which a link would
// otherwise report as made.
TEST(ProgramOutputs, NeverReplaceAnInputOrEachOther) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"/o", "x.out", "/m", "x.out", "dev.lkr", "main.o"},
         "map file 'x.out' would replace the output file 'x.out'."},
        {{"/o", "x.out", "/m", "sub/../x.out", "dev.lkr", "main.o"},
         "map file 'sub/../x.out' would replace the output file 'x.out'."},
        {{"dev.lkr", "main.o", "/o", "main.o"},
         "output file 'main.o' would replace the object file './main.o'."},
        {{"dev.lkr", "main.o", "/m", "dev.lkr"},
         "map file 'dev.lkr' would replace the linker command file './dev.lkr'."},
        {{"withlib.lkr", "/m", "lib\\rt.lib"},
         "map file 'lib\\rt.lib' would replace the library file 'lib/rt.lib'."},
        // Through links under other names.
        {{"dev.lkr", "main.o", "/o", "link.out"},
         "output file 'link.out' would replace the object file './main.o'."},
        {{"dev.lkr", "main.o", "/m", "dev.map"},
         "map file 'dev.map' would replace the linker command file './dev.lkr'."},
        {{"withlib.lkr", "/o", "rt.out"},
         "output file 'rt.out' would replace the library file 'lib/rt.lib'."},
        {{"/o", "x.out", "/m", "x.map", "dev.lkr", "main.o"},
         "map file 'x.map' would replace the output file 'x.out'."},
    };
    for (const auto& c : cases) {
        LinkDir dir;
        writeProgramFiles(dir);
        std::filesystem::create_directories(dir / "sub");
        std::filesystem::create_symlink("main.o", dir / "link.out");
        std::filesystem::create_symlink("dev.lkr", dir / "dev.map");
        std::filesystem::create_symlink("lib/rt.lib", dir / "rt.out");
        std::filesystem::create_symlink("x.out", dir / "x.map");
        const std::vector<std::string> inputs = {"main.o", "dev.lkr", "lib/rt.lib"};
        std::vector<std::vector<uint8_t>> before;
        for (const std::string& name : inputs)
            before.push_back(readBytes(dir / name));
        ProgramRun run = dir.link(c.arguments);
        EXPECT_EQ(run.output, failure(c.error)) << c.error;
        EXPECT_EQ(run.exitCode, 1) << c.error;
        EXPECT_FALSE(dir.has("x.out")) << c.error;
        for (size_t k = 0; k < inputs.size(); ++k)
            EXPECT_EQ(readBytes(dir / inputs[k]), before[k]) << inputs[k] << ": " << c.error;
    }
}

// Files may not grow at all: the outputs cannot be written, and the run says so and ends with 1, where
// the signal that the system sends at the limit ended it with no word and a temporary file beside the
// old executable.
TEST(ProgramOutputs, FileSizeLimitIsAnErrorAndLeavesTheOldFiles) {
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"dev.lkr", "main.o", "/o", "x.out"}, failure("Coff file 'x.out' could not write file header.")},
        {{"dev.lkr", "main.o", "/o", "x.out", "/m", "x.map"},
         failure("Could not open map file 'x.map' for writing.\n"
                 "Error - Coff file 'x.out' could not write file header.",
                 2)},
    };
    for (const auto& c : cases) {
        LinkDir dir;
        writeProgramFiles(dir);
        dir.write("x.out", std::string("old"));
        dir.write("x.map", std::string("old"));
        const std::vector<std::string> before = dir.files();
        ProgramRun run = runProgram(ZELBIND_PATH, c.arguments, dir.path(), "ulimit -f 0;");
        EXPECT_EQ(run.output, c.output) << c.arguments.size();
        EXPECT_EQ(run.exitCode, 1) << c.arguments.size();
        EXPECT_EQ(dir.text("x.out"), "old");
        EXPECT_EQ(dir.text("x.map"), "old");
        EXPECT_EQ(dir.files(), before) << "no temporary file stays";
    }
}

TEST_F(ProgramCommandLine, AbsolutePathsNameFiles) {
    const std::string object = dir / "main.o";
    const std::string commands = dir / "dev.lkr";
    ProgramRun run = dir.link({commands, object, "/quiet"});
    EXPECT_EQ(run.output, banner());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(dir.has("a.out"));

    // A name that begins with '/' and is no existing file stays an option.
    run = dir.link({commands, "/nonexistent/x.o"});
    EXPECT_EQ(run.output, failure("-n switch requires <length>"));
    run = dir.link({commands, object, "/ofrom-abs.out"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(dir.has("from-abs.out"));
}

// A missing file below a folder of the root is reported as missing. Read as an option, /dev/... was /d and
// silently ignored, /sys/... stripped the output and /var/... made the run verbose, and the link succeeded
// without the file the user named.
TEST_F(ProgramCommandLine, AMissingFileBelowARootFolderIsNoOption) {
    const std::string object = dir / "main.o";
    const struct {
        const char* name;
        std::string error;
    } cases[] = {
        {"/dev/none/startup.o", "could not find file '/dev/none/startup.o'."},
        {"/sys/none/rt.lib", "could not find file '/sys/none/rt.lib'."},
        {"/var/none/extra.lkr", "Could not find linker command file '/var/none/extra.lkr'."},
        {"/dev/none.o", "could not find file '/dev/none.o'."},
    };
    for (const auto& c : cases) {
        ProgramRun run = dir.link({"dev.lkr", object, c.name});
        EXPECT_EQ(run.output, failure(c.error)) << c.name;
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_FALSE(dir.has("a.out")) << c.name;
    }
    // A value glued to its option letter still begins with a folder that the root does not hold.
    ProgramRun run = dir.link({"dev.lkr", object, "/l" + dir.path(), "/o" + (dir / "glued.out")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(dir.has("glued.out"));
}

// A command file whose reading fails is no empty one: the link went on without its declarations and
// succeeded. The process's own memory, read from address 0, fails as a disk does.
TEST_F(ProgramCommandLine, ACommandFileThatCannotBeReadEndsTheLink) {
    std::filesystem::create_symlink("/proc/self/mem", dir / "unreadable.lkr");
    ProgramRun run = dir.link({"dev.lkr", "main.o", "unreadable.lkr"});
    EXPECT_EQ(run.output, failure("Could not read './unreadable.lkr'"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(dir.has("a.out"));
}

TEST_F(ProgramCommandLine, LibraryFoundOnTheLibraryPathResolvesTheCall) {
    ProgramRun run = dir.link({"withlib.lkr", "/m", "link.map"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    EXPECT_EQ(sectionOrder(*out), (std::vector<std::string>{".code_main", ".code_helper", ".cinit"}));
    // CALL helper: the helper's address in the call's 11-bit field.
    std::vector<uint8_t> code = contentsOf(*out, ".code_main");
    uint32_t helper = valueOf(*out, "helper");
    EXPECT_EQ(code[0] | (code[1] << 8), 0x2000 | helper);
}

struct FileCase {
    const char* label;
    std::string text;
    std::string output;
    int exitCode;
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.label;
}

std::vector<FileCase> commandFileCases() {
    using namespace std::string_literals;
    const std::string region =
        "CODEPAGE NAME=page0 START=0x0 END=0x7FF\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n";
    return {
        {"a code page without its end", "CODEPAGE NAME=p START=0x0\n",
         failure("Invalid attributes for CODEPAGE in './t.lkr:1'"), 1},
        {"an unknown keyword", region + "BOGUS x\n", failure("Unrecognized input in './t.lkr:3': BOGUS"), 1},
        {"a code page that ends before it starts", "CODEPAGE NAME=p START=0x10 END=0x0\n",
         failure("region 'p' starting location > ending location"), 1},
        {"INCLUDE of a file that is not there", "INCLUDE nothere.lkr\n",
         failure("Could not find linker command file 'nothere.lkr'."), 1},
        {"INCLUDE of itself", "INCLUDE t.lkr\n",
         failure("Multliple inclusion of linker command file './t.lkr' "), 1},
        {"FILES with an object of the wrong extension", region + "FILES main.obj\n",
         failure("Illegal <filename> for FILES in './t.lkr:3'"), 1},
        {"FILES with a comment", region + "FILES main.o // the program\n", banner() + summary(0), 0},
        // The link went on without what follows the name, and said nothing.
        {"FILES with a name whose quote is left open", region + "FILES main.o \"helper.o\n",
         failure("Illegal <filename> for FILES in './t.lkr:3'"), 1},
        {"FILES with an empty name before a directive",
         "CODEPAGE NAME=page0 START=0x0 END=0x7FF\nFILES main.o \"\" DATABANK NAME=gpr0 START=0x20 "
         "END=0x6F\n",
         failure("Illegal <filename> for FILES in './t.lkr:2'"), 1},
        {"LKRPATH and INCLUDE", "LKRPATH k\nINCLUDE inc.lkr\nFILES main.o\n", banner() + summary(0), 0},
        {"LIBPATH without a path", "LIBPATH\n", failure("Illegal <libpath> for LIBPATH in './t.lkr:1'"), 1},
        {"a stack without its size", region + "STACK RAM=gpr0\n",
         failure("Invalid attributes for STACK in './t.lkr:3'"), 1},
        // The system would end these names at their NUL byte and reach main.o, dev.lkr and lib.
        {"FILES of a name with a NUL byte", region + "FILES ./main.o\0.o\n"s,
         failure("could not find file './main.o\\x00.o'."), 1},
        {"INCLUDE of a name with a NUL byte", "INCLUDE dev.lkr\0.lkr\nFILES main.o\n"s,
         failure("Could not find linker command file 'dev.lkr\\x00.lkr'."), 1},
        {"LIBPATH with a NUL byte", region + "LIBPATH lib\0x\nFILES caller.o rt.lib\n"s,
         failure("could not find file 'rt.lib'."), 1},
    };
}

class CommandFileRunCase : public testing::TestWithParam<FileCase> {};

TEST_P(CommandFileRunCase, PrintsAndEndsAsTheCaseSays) {
    const FileCase& c = GetParam();
    LinkDir dir;
    writeProgramFiles(dir);
    dir.write("t.lkr", c.text);
    ProgramRun run = dir.link({"t.lkr"});
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exitCode, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(CommandFiles, CommandFileRunCase, testing::ValuesIn(commandFileCases()), ByLabel());

} // namespace
