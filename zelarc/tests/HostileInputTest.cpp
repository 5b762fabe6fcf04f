// Small hostile objects, libraries and targets cost the built librarian small memory, time and output,
// and never make it write where it should not: each case runs it under a memory and time limit and checks
// its end, its message and what it wrote.
#include "CaseName.h"
#include "CoffBuilder.h"
#include "HostileImages.h"
#include "ProgramRun.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Builds a valid object with one two-word .text section and one external symbol that lies in
// section 1. A test that needs two objects passes another symbol name, so that the two do not
// define the same symbol.
std::vector<uint8_t> smallObject(const std::string& symbol = "x") {
    CoffBuilder b("x.o");
    b.processor(0x4E01, 14, 8);
    b.section(".text", STYP_TEXT, 0, words({1, 2}));
    b.symbol(symbol, 0, 1, C_EXT);
    return b.image();
}

// ASSERT_TRUE compiles only in a function that returns void, and on failure it leaves just this
// helper: the caller runs on, with the test already marked as failed.
void write(const ScratchDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(writeBytes(dir / name, bytes));
}

// The member name goes into the library as given, so a case can store a path, a link's name or
// control characters that no file in the directory has to bear.
std::vector<uint8_t> libraryHolding(const std::string& member, const std::vector<uint8_t>& image) {
    return hostile::libraryOf({{member, image}});
}

// One row of the table below, filled by position, so the order of the fields matters. `prepare` is
// a plain function pointer: its lambda can capture nothing and gets the directory as its argument.
// A `maxOutputBytes` of 0 also asks for an unchanged list of files.
struct HostileCase {
    const char* label;
    void (*prepare)(const ScratchDir& dir); // writes the inputs; they do not count as output
    std::vector<std::string> arguments;
    int exitCode;
    std::string message; // a line the run must print
    uintmax_t maxOutputBytes;
};

// GoogleTest finds this overload through the argument's namespace and shows the label when a case
// fails; without it the report would dump the struct's raw bytes.
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.label;
}

// Names in `arguments` are relative to the scratch directory, where the program runs. A nonzero
// limit caps the bytes a run may write, whether it succeeds or fails: the first row allows 5600 *
// 4097 + 300000 = 23243200 bytes and still expects exit code 1.
const HostileCase hostileCases[] = {
    {"file names of 200 KB that run on: at most 4096 characters each",
     [](const ScratchDir& d) { write(d, "in.o", hostile::runOnFileNames(5600)); },
     {"/c", "out.lib", "in.o"},
     1,
     "Error - Coff file 'in.o' missing optional file header.\n",
     5600 * 4097 + 300000},
    {"members that share the library's bytes",
     [](const ScratchDir& d) { write(d, "in.lib", hostile::libraryOfSharedBss(1800)); },
     {"/t", "in.lib"},
     1,
     "Error - Coff file 'm1.o' could not read raw data.\n",
     0},
    {"a member with a second .code of 16 MB fill",
     [](const ScratchDir& d) {
         write(d, "in.lib", libraryHolding("twin.o", hostile::twinSections(16u << 20)));
     },
     {"/x", "in.lib"},
     1,
     "Error - Coff file 'twin.o', cScnHdr.size() != cScnNum.size() . \n",
     0},
    {"an object with a second .code of 16 MB fill",
     [](const ScratchDir& d) { write(d, "in.o", hostile::twinSections(16u << 20)); },
     {"/c", "out.lib", "in.o"},
     1,
     "Error - Coff file 'in.o', cScnHdr.size() != cScnNum.size() . \n",
     0},
    {"40000 functions over 65535 line numbers",
     [](const ScratchDir& d) { write(d, "in.o", hostile::manyFunctions(40000, 65535)); },
     {"/c", "out.lib", "in.o"},
     0,
     "Errors    : 0\n",
     2600000},
    {"a device named as the library",
     [](const ScratchDir& d) { fs::create_symlink("/dev/zero", d / "in.lib"); },
     {"/t", "in.lib"},
     1,
     "Error - Could not open library file 'in.lib' for reading.\n",
     0},
    {"a member whose folder is a symbolic link to elsewhere",
     [](const ScratchDir& d) {
         d.makeDir("elsewhere");
         // The link's target is relative, so it resolves beside the link, inside the scratch
         // directory.
         fs::create_directory_symlink("elsewhere", d / "sub");
         // The stored name is sub\x.o with a single backslash. The expected message names 'sub' as
         // the link, so the backslash has to count as a folder separator.
         write(d, "in.lib", libraryHolding("sub\\x.o", smallObject()));
     },
     {"/x", "in.lib"},
     1,
     "Error - Member 'sub\\x.o' of library 'in.lib' would be written through the symbolic link 'sub'; "
     "nothing "
     "was extracted.\n",
     0},
    {"a member named as the library, which extracting it would replace",
     [](const ScratchDir& d) { write(d, "in.lib", libraryHolding("in.lib", smallObject())); },
     {"/x", "in.lib"},
     1,
     "Error - Member 'in.lib' of library 'in.lib' would replace the library itself; nothing was "
     "extracted.\n",
     0},
    {"a member whose name is a link to the library, which extracting it would replace",
     [](const ScratchDir& d) {
         write(d, "in.lib", libraryHolding("m.o", smallObject()));
         // As text, m.o and in.lib differ; only following the link shows that both lead to the
         // same file.
         fs::create_symlink("in.lib", d / "m.o");
     },
     {"/x", "in.lib"},
     1,
     "Error - Member 'm.o' of library 'in.lib' would replace the library itself; nothing was extracted.\n",
     0},
    {"a library name that is a link to one of its objects, which creating it would replace",
     [](const ScratchDir& d) {
         write(d, "x.o", smallObject());
         // Here the link is the output: lnk.lib leads to x.o, which is also the input that the new
         // library is made from.
         fs::create_symlink("x.o", d / "lnk.lib");
     },
     {"/c", "lnk.lib", "x.o"},
     1,
     "Error - Library file 'lnk.lib' would replace the object file 'x.o'; the library was not written.\n",
     0},
    {"a member name holding terminal commands",
     [](const ScratchDir& d) { write(d, "in.lib", libraryHolding("a\x1b[2Jb.o", smallObject())); },
     {"/x", "in.lib"},
     1,
     "Error - Member 'a\\x1b[2Jb.o' of library 'in.lib' has a name with control characters; nothing was "
     "extracted.\n",
     0},
    {"a member name holding terminal commands, listed",
     [](const ScratchDir& d) { write(d, "in.lib", libraryHolding("a\x1b[2Jb.o", smallObject())); },
     {"/t", "in.lib"},
     0,
     "Member: 'a\\x1b[2Jb.o'",
     0},
    {"an object file name holding a line end",
     [](const ScratchDir& d) { write(d, "a\nb.o", smallObject()); },
     {"/c", "out.lib", "a\nb.o"},
     1,
     "Error - Object file name 'a\\x0ab.o' holds control characters.\n",
     0},
    {"a read-only library",
     [](const ScratchDir& d) {
         write(d, "in.lib", hostile::libraryOf({}));
         write(d, "x.o", smallObject());
         // The mode changes last, because an ordinary user could no longer open in.lib to write
         // its contents after that.
         chmod((d / "in.lib").c_str(), 0444);
     },
     {"/r", "in.lib", "x.o"},
     1,
     "Error - Could not open library file 'in.lib' for writing.\n",
     0},
};

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, CostsLittleAndWritesOnlyWhereItMay) {
    const HostileCase& c = GetParam();
    ScratchDir dir;
    c.prepare(dir);
    // Taken after `prepare` and before the run, so that the prepared files and links count as
    // input and whatever appears later counts as output.
    std::vector<std::string> inputs = dir.files();
    ProgramRun run = runProgram(ZELARC_PATH, c.arguments, dir.path(), resourceLimits(256, 5));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errorText;
    // A substring search: the message may stand anywhere in the output, and a row may give just
    // part of a line, as the listing case does.
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_LE(bytesWrittenBelow(dir.path(), inputs), c.maxOutputBytes);
    // A byte count of 0 would miss a new empty file or a deleted input; comparing the names
    // catches both.
    if (c.maxOutputBytes == 0) {
        EXPECT_EQ(dir.files(), inputs);
    }
}

// The last argument makes each test's name from its row. GoogleTest needs these names to be unique
// within the suite, so a new row needs a label of its own.
INSTANTIATE_TEST_SUITE_P(zelarc, Hostile, testing::ValuesIn(hostileCases), ByLabel());

// Files may not grow at all: the run says what it could not write and ends with 1, and every file stays
// as it was, where the signal that the system sends at the limit ended it with no word and a temporary
// file left beside the library.
TEST(FileSizeLimit, IsAnErrorAndLeavesTheOldFiles) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"/c", "out.lib", "x.o"},
         "Error - Could not write archive magic string in library file 'out.lib'. \n"},
        {{"/r", "in.lib", "x.o"},
         "Error - Could not write archive magic string in library file 'in.lib'. \n"},
        {{"/x", "in.lib"}, "Error - Coff file 'm.o' could not write file header.\n"},
    };
    // Each command starts from the same four files in a fresh directory. out.lib and m.o already
    // hold "old", so /c and /x have an earlier file to lose, just as /r has in.lib.
    for (const auto& c : cases) {
        ScratchDir dir;
        write(dir, "in.lib", libraryHolding("m.o", smallObject()));
        write(dir, "x.o", smallObject("y"));
        write(dir, "out.lib", {'o', 'l', 'd'});
        write(dir, "m.o", {'o', 'l', 'd'});
        // `before[k]` belongs to `names[k]`: both come from `dir.files()` with no change to the
        // directory in between, and the loop after the run relies on that pairing.
        std::vector<FileState> before;
        for (const std::string& name : dir.files())
            before.push_back(fileState(dir / name));
        const std::vector<std::string> names = dir.files();
        // The shell sets the limit and the program inherits it. The files above are written by the
        // test process, which the limit does not touch.
        ProgramRun run = runProgram(ZELARC_PATH, c.arguments, dir.path(), "ulimit -f 0;");
        EXPECT_EQ(run.exitCode, 1) << c.arguments[0];
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // Fatal on purpose: the loop below looks up each old name, which makes sense only while
        // the same files are there.
        ASSERT_EQ(dir.files(), names) << "no temporary file stays";
        for (size_t k = 0; k < names.size(); ++k)
            EXPECT_EQ(fileState(dir / names[k]), before[k]) << names[k] << ", " << c.arguments[0];
    }
}

} // namespace
