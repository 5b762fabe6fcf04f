// Input files as the built linker finds and reads them, and the library members it imports: the search
// path, the names later messages use, and the order in which members join the link.
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// An object whose code section `section` defines `defines` (each one word long) and calls `calls`.
CoffBuilder module(const std::string& name, const std::string& section, std::vector<std::string> defines,
                   std::vector<std::string> calls = {}) {
    CoffBuilder b = objectFor(name);
    std::vector<uint16_t> code(defines.size() + calls.size(), 0x0008);
    std::vector<uint8_t> bytes;
    for (uint16_t w : code) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    int number = b.section(section, STYP_TEXT, 0, bytes);
    uint32_t at = 0;
    for (const std::string& symbol : defines)
        b.symbol(symbol, at++, static_cast<int16_t>(number), C_EXT, FUNCTION_TYPE);
    for (const std::string& symbol : calls) {
        uint32_t ref = b.symbol(symbol, 0, 0, C_EXT, FUNCTION_TYPE);
        b.relocation(section, 2 * at++, ref, 0, RELOCT_CALL);
    }
    return b;
}

class LinkInputs : public testing::Test {
protected:
    ProgramRun link(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "dev.lkr");
        dir.write("dev.lkr", std::string(CORE14_LKR));
        return dir.link(arguments);
    }

    // The inputs in load order, as the parts of the shared section .code follow each other.
    std::vector<std::string> loadOrder(const std::vector<std::string>& symbols) {
        std::unique_ptr<Coff> out = dir.read();
        std::vector<std::pair<uint32_t, std::string>> placed;
        for (const std::string& symbol : symbols)
            placed.emplace_back(valueOf(*out, symbol), symbol);
        std::sort(placed.begin(), placed.end());
        std::vector<std::string> order;
        for (const auto& entry : placed)
            order.push_back(entry.second);
        return order;
    }

    LinkDir dir;
};

} // namespace

TEST_F(LinkInputs, FilesAreFoundAndNamedAsFound) {
    dir.write("main.o", module("main.o", ".code", {"main"}, {"missing"}));
    std::filesystem::create_directories(dir / "objs");
    dir.write("objs/util.o", module("util.o", ".code", {"util"}, {"missing2"}));
    dir.library("rt.lib", {module("m.o", ".code", {"m"})});

    // Found in the current directory: named ./main.o from then on.
    EXPECT_EQ(link({"main.o"}).output,
              failure("could not find definition of symbol 'missing' in file './main.o'."));
    // Found on the library path.
    EXPECT_EQ(link({"/l", "objs", "util.o"}).output,
              failure("could not find definition of symbol 'missing2' in file 'objs/util.o'."));
    // A name with a directory is taken as written.
    EXPECT_EQ(link({"objs/util.o"}).output,
              failure("could not find definition of symbol 'missing2' in file 'objs/util.o'."));
    // A library is looked for on the library path alone.
    EXPECT_EQ(link({"main.o", "rt.lib"}).output, failure("could not find file 'rt.lib'."));
    EXPECT_EQ(link({"rt.lib"}).output, failure("no input object files specified."));
    // Every name is located before any file is read; the first missing one is named.
    EXPECT_EQ(link({"main.o", "gone1.o", "gone2.o"}).output, failure("could not find file 'gone1.o'."));
    EXPECT_FALSE(dir.has("a.out"));
}

TEST_F(LinkInputs, UnreadableInputsEndTheLinkWithTheReadersMessage) {
    dir.write("junk.o", std::string("not an object file at all"));
    dir.write("main.o", module("main.o", ".code", {"main"}));
    dir.write("junk.lib", std::string("!<arch>\nshort"));
    dir.write("text.lib", std::string("plain text"));
    EXPECT_EQ(link({"main.o", "junk.o"}).output,
              failure("Coff file './junk.o' does not appear to be a valid COFF file."));
    EXPECT_EQ(link({"main.o", "/l", ".", "text.lib"}).output,
              failure("File './text.lib' is not a valid library file."));
    EXPECT_FALSE(dir.has("a.out"));
}

TEST_F(LinkInputs, MembersAreImportedFirstMissingNameFirst) {
    // main needs alpha (only in the second library) and beta (only in the first).
    dir.write("main.o", module("main.o", ".code", {"main"}, {"beta", "alpha"}));
    dir.library("one.lib", {module("b.o", ".code", {"beta"}, {"delta"}), module("g1.o", ".code", {"gamma"})});
    dir.library("two.lib", {module("a.o", ".code", {"alpha"}, {"gamma"}),
                            module("g2.o", ".code_g2", {"gamma"}), module("d.o", ".code", {"delta"})});
    ProgramRun run = link({"main.o", "/l", ".", "one.lib", "two.lib"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // alpha first (a.o), then beta (b.o), then the names they need: delta (only in two.lib) and gamma
    // (from the first library that defines it).
    EXPECT_EQ(loadOrder({"main", "alpha", "beta", "delta", "gamma"}),
              (std::vector<std::string>{"main", "alpha", "beta", "delta", "gamma"}));
    std::unique_ptr<Coff> out = dir.read();
    EXPECT_EQ(sectionOrder(*out), (std::vector<std::string>{".code", ".cinit"}));
}

TEST_F(LinkInputs, AMemberIsImportedOnceAndOnlyForMissingNames) {
    CoffBuilder main = module("main.o", ".code", {"main"}, {"one", "two", "abs"});
    main.symbol("local_two", 0, 1, C_STAT);
    dir.write("main.o", main);
    // An absolute external definition defines nothing for the import: the member is imported.
    CoffBuilder other = module("other.o", ".code", {"other"});
    other.symbol("abs", 0x10, -1, C_EXT);
    dir.write("other.o", other);
    dir.library("rt.lib", {module("both.o", ".code", {"one", "two"}), module("abs.o", ".code_abs", {"abs"}),
                           module("unused.o", ".code_unused", {"unused"})});
    ProgramRun run = link({"main.o", "other.o", "/l", ".", "rt.lib"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    EXPECT_EQ(sectionOrder(*out), (std::vector<std::string>{".code", ".code_abs", ".cinit"}));
}

TEST_F(LinkInputs, ADuplicateInsideALibraryIsReportedAndTheLinkGoesOnToFail) {
    dir.write("main.o", module("main.o", ".code", {"main"}, {"twice"}));
    dir.library("rt.lib", {module("first.o", ".code", {"twice"}), module("second.o", ".code_2", {"twice"})});
    ProgramRun run = link({"main.o", "/l", ".", "rt.lib"});
    EXPECT_EQ(run.output,
              banner() + "Error - Symbol 'twice' has multiple external definitions.\n" + summary(1));
    EXPECT_EQ(run.exitCode, 1) << "a counted error fails the link";
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    EXPECT_EQ(sectionOrder(*out), (std::vector<std::string>{".code", ".cinit"}));
}

TEST_F(LinkInputs, MembersContributeAfterEveryObjectFile) {
    dir.write("a.o", module("a.o", ".code", {"main"}, {"lib_fn"}));
    dir.write("b.o", module("b.o", ".code", {"b_fn"}));
    dir.library("rt.lib", {module("m.o", ".code", {"lib_fn"})});
    ProgramRun run = link({"a.o", "/l", ".", "rt.lib", "b.o"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(loadOrder({"lib_fn", "b_fn", "main"}), (std::vector<std::string>{"main", "b_fn", "lib_fn"}));
}
