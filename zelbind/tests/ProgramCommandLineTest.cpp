// The built zelbind's command line and command files as a user meets them: banner, help and usage texts,
// quiet and verbose modes, exit codes, the command-file search path, INCLUDE, FILES and LIBPATH, and
// input files named by absolute paths.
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
    std::vector<std::string> arguments;
    std::string output;
    int exitCode;
    std::vector<std::string> written = {}; // files the run must leave
};

} // namespace

TEST_F(ProgramCommandLine, OptionsTextsAndExitCodes) {
    const RunCase cases[] = {
        {{}, banner() + HELP_SCREEN, 1},
        {{"dev.lkr", "/h"}, banner() + HELP_SCREEN, 1},
        {{"/?"}, banner() + HELP_SCREEN, 1},
        {{"/v"}, banner() + "Error - linker command file required.\nErrors    : 1\nWarnings  : 0\n\n", 1},
        {{"main.o"}, failure("linker command file required."), 1},
        {{"/Z", "dev.lkr"}, failure("unknown switch: /z"), 1},
        {{"dev.lkr", "main.o", "/o"}, failure("-o switch requires <filename>"), 1},
        {{"dev.lkr", "main.o", "/a", "inhx32"}, failure("-a switch requires <hexformat>"), 1},
        {{"a.obj"}, failure("unrecognized input: a.obj"), 1},
        {{"missing.lkr"}, failure("Could not find linker command file 'missing.lkr'."), 1},
        {{"inc.lkr", "/k", "k"}, failure("Could not find linker command file 'inc.lkr'."), 1},
        {{"dev.lkr", "dev.lkr"}, failure("Multliple inclusion of linker command file './dev.lkr' "), 1},
        {{"dev.lkr", "main.o", "main.o"}, failure("mutliple inclusion of object file 'main.o' "), 1},
        {{"/o", "a.out", "/ob.out", "dev.lkr"},
         failure("multiple output files declared: 'a.out', 'b.out'"),
         1},
        {{"dev.lkr"}, failure("no input object files specified."), 1},
        {{"dev.lkr", "gone.o"}, failure("could not find file 'gone.o'."), 1},
        {{"dev.lkr", "main.o"}, banner() + summary(0), 0, {"a.out"}},
        {{"-Q", "dev.lkr", "main.o"}, "", 0, {"a.out"}},
        {{"-Q", "/Z"}, "", 1},
        // Only the whole switch silences the banner; the parser still takes the rest for /q.
        {{"-quiet", "dev.lkr", "main.o"}, banner(), 0, {"a.out"}},
        {{"/omy.out", "dev.lkr", "main.o"}, banner() + summary(0), 0, {"my.out"}},
        {{"/k", "k", "inc.lkr", "main.o", "-mlink.map"}, banner() + summary(0), 0, {"a.out", "link.map"}},
        {{"/k", "k", "top.lkr"}, banner() + summary(0), 0, {"a.out"}},
        {{"withlib.lkr"}, banner() + summary(0), 0, {"a.out"}},
        {{"/v", "/a", "INHX32", "/x", "dev.lkr", "main.o"},
         banner() + "Warning - '/a' command line option ignored with '/x'\nErrors    : 0\nWarnings  : 1\n\n",
         0},
        {{"/n", "60", "/w", "dev.lkr", "main.o"}, banner() + summary(0), 0},
    };
    for (const RunCase& c : cases) {
        LinkDir fresh;
        writeProgramFiles(fresh);
        ProgramRun run = fresh.link(c.arguments);
        std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(run.output, c.output) << shown;
        EXPECT_EQ(run.exitCode, c.exitCode) << shown;
        for (const std::string& name : c.written)
            EXPECT_TRUE(fresh.has(name)) << shown << ": " << name;
        if (c.exitCode != 0) {
            EXPECT_FALSE(fresh.has("a.out")) << shown;
        }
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

TEST_F(ProgramCommandLine, CommandFileTextsAndExitCodes) {
    struct FileCase {
        std::string text;
        std::string output;
        int exitCode;
    };
    const std::string region =
        "CODEPAGE NAME=page0 START=0x0 END=0x7FF\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n";
    const FileCase cases[] = {
        {"CODEPAGE NAME=p START=0x0\n", failure("Invalid attributes for CODEPAGE in './t.lkr:1'"), 1},
        {region + "BOGUS x\n", failure("Unrecognized input in './t.lkr:3': BOGUS"), 1},
        {"CODEPAGE NAME=p START=0x10 END=0x0\n", failure("region 'p' starting location > ending location"),
         1},
        {"INCLUDE nothere.lkr\n", failure("Could not find linker command file 'nothere.lkr'."), 1},
        {"INCLUDE t.lkr\n", failure("Multliple inclusion of linker command file './t.lkr' "), 1},
        {region + "FILES main.obj\n", failure("Illegal <filename> for FILES in './t.lkr:3'"), 1},
        {region + "FILES main.o // the program\n", banner() + summary(0), 0},
        {"LKRPATH k\nINCLUDE inc.lkr\nFILES main.o\n", banner() + summary(0), 0},
        {"LIBPATH\n", failure("Illegal <libpath> for LIBPATH in './t.lkr:1'"), 1},
        {region + "STACK RAM=gpr0\n", failure("Invalid attributes for STACK in './t.lkr:3'"), 1},
    };
    for (const FileCase& c : cases) {
        LinkDir fresh;
        writeProgramFiles(fresh);
        fresh.write("t.lkr", c.text);
        ProgramRun run = fresh.link({"t.lkr"});
        EXPECT_EQ(run.output, c.output) << c.text;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.text;
    }
}
