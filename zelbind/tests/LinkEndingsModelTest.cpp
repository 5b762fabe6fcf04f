// Links made at random from fixed seeds, each ending one way (success, warnings, a refused command line,
// an input that is missing or of another device, a name without or with two definitions, a section that
// does not fit, a failure after placement, an output or map that cannot be written), run by the built
// zelbind over files left by an earlier link, and held against a model of the link's phases: what it
// prints, its exit code, and which of the executable, the map file and the error map it leaves, with
// every other file as it was and no temporary file beside them.
#include "LinkRun.h"

#include "dvproc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace {

// makeCase takes the ending from the seed modulo count, so count must stay last and the values
// must run from 0 without gaps. A new ending also needs its name in ENDING_NAMES and its branches
// in makeCase and expectedOf, where the default branch would treat it as a plain success.
enum class Ending {
    linked,
    warned,
    refusedSwitch,
    missingObject,
    otherDevice,
    unknownDevice,
    undefinedName,
    twoDefinitions,
    tooLarge,
    unknownSectionReference,
    outputFolderMissing,
    outputIsFolder,
    mapFolderMissing,
    mapIsFolder,
    mapIsOutput,
    outputIsInput,
    outputUnderFile,
    mapIsInput,
    readOnlyOutput,
    readOnlyMap,
    recursion,
    count
};

// Indexed by the value of Ending, so the order must be the same as in the enum.
const char* const ENDING_NAMES[] = {
    "linked",
    "warned",
    "refusedSwitch",
    "missingObject",
    "otherDevice",
    "unknownDevice",
    "undefinedName",
    "twoDefinitions",
    "tooLarge",
    "unknownSectionReference",
    "outputFolderMissing",
    "outputIsFolder",
    "mapFolderMissing",
    "mapIsFolder",
    "mapIsOutput",
    "outputIsInput",
    "outputUnderFile",
    "mapIsInput",
    "readOnlyOutput",
    "readOnlyMap",
    "recursion",
};
// Catches a name that was forgotten or added, but not two names in the wrong order.
static_assert(std::size(ENDING_NAMES) == static_cast<size_t>(Ending::count));

// Where the link ends, in the order of its phases.
enum class Stage {
    commandLine, // nothing is written
    inputs,      // before the names are resolved: no error map
    names,       // the error map, no executable
    afterMap,    // the error map of the placement, no executable
    executable,  // the error map stays, no executable
    mapFile,     // the executable is written, the map file is not
    done
};

// The code goes into the objects. The name serves only the failure labels and the count of endings
// by device.
struct Device {
    const char* name;
    uint16_t code;
};

// Rows of the device table, of every family.
const Device DEVICES[] = {{"QVF381", CORE14},  {"QVF2552X", CORE14_OTHER}, {"QVF664", CORE14_BIG},
                          {"QVS2501", CORE16}, {"QVT361", CORE12},         {"QVE333", CORE16E}};

// An output name as the user writes it and where it lands.
struct OutputName {
    // Goes into the arguments and the expected messages unchanged, backslashes included. When
    // empty, the option is left out.
    std::string written;
    // Path below the test folder with forward slashes, the form of the keys from filesOf. Empty
    // when there is no file of its own to follow: no map was asked for, or the name is a folder,
    // an input or a path under a file.
    std::string file;
};

// The first row leaves out /o and lands in a.out. None of these files appears in MAPS, so an
// executable and a map collide only where an ending arranges it.
const OutputName EXECUTABLES[] = {{"", "a.out"},
                                  {"x.out", "x.out"},
                                  {"prog", "prog"},
                                  {"sub/x.cof", "sub/x.cof"},
                                  {"sub\\x.cof", "sub/x.cof"},
                                  {"sub/deep\\prog", "sub/deep/prog"}};
// The first row asks for no map. The second must keep a name, because readOnlyMap falls back on
// it.
const OutputName MAPS[] = {{"", ""},
                           {"x.map", "x.map"},
                           {"map", "map"},
                           {"sub/x.map", "sub/x.map"},
                           {"sub\\deep/x.map", "sub/deep/x.map"}};

// Everything about one link, fixed before it runs: prepare turns it into files, expectedOf into a
// prediction, and checkLink compares the two.
struct Case {
    Ending ending;
    Device device;
    OutputName output;
    OutputName map;
    bool quiet;
    bool staleOutput;
    bool staleMap;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, CoffBuilder>> objects;
};

struct Expected {
    std::string printed;
    int exitCode;
    Stage stage;
};

// The section is named after the function, so twin.o, which defines main again, also repeats the
// section .code_main. Ordinary sections of one name are joined, which leaves the doubled symbol as
// the only error.
CoffBuilder codeObject(const std::string& file, uint16_t device, const std::string& function,
                       uint16_t wordCount = 2) {
    CoffBuilder b = objectFor(file, device);
    // Two bytes for each word: the 0x400 words of big.o become the length 0x800 in the expected
    // message.
    std::vector<uint8_t> code(2u * wordCount, 0);
    int section = b.section(".code_" + function, STYP_TEXT, 0, code);
    b.symbol(function, 0, static_cast<int16_t>(section), C_EXT, FUNCTION_TYPE);
    return b;
}

// A small page, so that tooLarge needs only a modest object. It has 0x200 addresses, which even at
// two bytes each hold 0x400 bytes, half of what big.o brings.
std::string commandsFor() {
    return "CODEPAGE NAME=page0 START=0x0 END=0x1FF\n"
           "DATABANK NAME=gpr0 START=0x20 END=0x2F\n";
}

// Depends on the seed alone, so checkLink and SeedsReachEveryEnding see the same case and a
// failure can be repeated from its seed. Adding, removing or moving a call of pick changes the
// draws after it, and with them the cases that the seeds stand for.
Case makeCase(uint32_t seed) {
    std::mt19937 random(seed);
    // A plain remainder, because the sequence of mt19937 is fixed by the standard while the
    // results of the library's distributions are not. The cases are thus the same with every
    // standard library.
    auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
    Case c{};
    c.ending = static_cast<Ending>(seed % static_cast<uint32_t>(Ending::count));
    c.device = DEVICES[pick(std::size(DEVICES))];
    c.output = EXECUTABLES[pick(std::size(EXECUTABLES))];
    c.map = MAPS[pick(std::size(MAPS))];
    c.quiet = pick(5) == 0;
    c.staleOutput = pick(2) == 0;
    c.staleMap = pick(2) == 0;
    const uint16_t device = c.device.code;
    c.objects.emplace_back("main.o", codeObject("main.o", device, "main"));
    // Arguments in groups that stay together (an option and its value).
    std::vector<std::vector<std::string>> inputs = {{"dev.lkr"}, {"main.o"}};
    // Each branch adds the inputs that bring its ending about, or replaces the names drawn above.
    // The names must be final here, since the options are built from them after the switch.
    switch (c.ending) {
    case Ending::warned:
        inputs.push_back({"/a", "INHX8M"});
        inputs.push_back({"/x"});
        // The warning about /a beside /x is expected only with /v, so about half of these links
        // print nothing extra.
        if (pick(2) == 0)
            inputs.push_back({"/v"});
        break;
    case Ending::refusedSwitch:
        inputs.push_back({"/j"});
        break;
    case Ending::missingObject:
        inputs.push_back({"gone.o"});
        break;
    case Ending::otherDevice: {
        // Any device but the case's own will do: for CORE14 the other one of its family, for the
        // rest CORE14.
        const uint16_t other = device == CORE14 ? CORE14_OTHER : CORE14;
        c.objects.emplace_back("other.o", codeObject("other.o", other, "other"));
        inputs.push_back({"other.o"});
        break;
    }
    case Ending::unknownDevice:
        c.objects.emplace_back("odd.o", codeObject("odd.o", 0x0001, "odd"));
        inputs.push_back({"odd.o"});
        break;
    case Ending::undefinedName: {
        CoffBuilder b = codeObject("caller.o", device, "caller");
        // An external symbol with section number 0 is a reference without a definition, and no
        // other input defines helper.
        b.symbol("helper", 0, 0, C_EXT, FUNCTION_TYPE);
        c.objects.emplace_back("caller.o", b);
        inputs.push_back({"caller.o"});
        break;
    }
    case Ending::twoDefinitions:
        c.objects.emplace_back("twin.o", codeObject("twin.o", device, "main"));
        inputs.push_back({"twin.o"});
        break;
    case Ending::tooLarge:
        c.objects.emplace_back("big.o", codeObject("big.o", device, "big", 0x400));
        inputs.push_back({"big.o"});
        break;
    case Ending::unknownSectionReference: {
        CoffBuilder b = codeObject("ref.o", device, "ref");
        // The first dot is not part of the reported name: the message speaks of '.nowhere'.
        b.symbol("..nowhere", 0, 0, C_EXT);
        c.objects.emplace_back("ref.o", b);
        inputs.push_back({"ref.o"});
        break;
    }
    case Ending::outputFolderMissing:
        c.output = {"gone/x.out", "gone/x.out"};
        c.staleOutput = false; // a stale file would make the folder
        break;
    case Ending::outputIsFolder:
        // The folder exists, made by prepare. With no file to follow, the comparison of all other
        // files at the end of checkLink covers this case.
        c.output = {pick(2) ? "sub" : "sub/deep", ""};
        break;
    case Ending::mapFolderMissing:
        c.map = {"gone\\x.map", "gone/x.map"};
        c.staleMap = false;
        break;
    case Ending::mapIsFolder:
        c.map = {"sub", ""};
        break;
    case Ending::mapIsOutput: {
        // Two groups of spellings, each for one file: the first two rows mean x.out and the last
        // three sub/x.cof.
        const OutputName spellings[] = {{"x.out", "x.out"},
                                        {"sub/../x.out", "x.out"},
                                        {"sub/x.cof", "sub/x.cof"},
                                        {"sub\\x.cof", "sub/x.cof"},
                                        {"./sub\\deep/../x.cof", "sub/x.cof"}};
        // Picks the group by its first row, then a spelling for each name within it. With first =
        // 2, the output comes from rows 2 and 3 and the map from rows 2 to 4, for example
        // sub/x.cof and ./sub\deep/../x.cof. The texts may differ, but the file is the same.
        const size_t first = pick(2) ? 0 : 2;
        c.output = spellings[first + pick(2)];
        c.map = spellings[first + pick(first ? 3 : 2)];
        break;
    }
    case Ending::outputUnderFile:
        // A regular file stands where the path needs a folder, so the output cannot be created.
        c.output = {pick(2) ? "main.o/x.out" : "dev.lkr\\x.out", ""};
        break;
    case Ending::mapIsInput:
        // expectedOf tells the two inputs apart by this exact spelling, so a change here needs one
        // there.
        c.map = {pick(2) ? "dev.lkr" : "sub\\..\\main.o", ""};
        break;
    case Ending::recursion: {
        // A function with overlaid locals that calls itself: its symbol is the object's first.
        CoffBuilder b = objectFor("rec.o", device);
        int code = b.section(".code_rec", STYP_TEXT, 0, words({0, 0}));
        int record = b.bssSection(".ar_rec", STYP_BSS, 0, 4);
        b.functionWithRecord("rec", 0, static_cast<int16_t>(code), static_cast<int16_t>(record), {0});
        c.objects.emplace_back("rec.o", b);
        inputs.push_back({"rec.o"});
        break;
    }
    case Ending::readOnlyOutput:
        // Only a file that exists can be read-only, so the stale file is forced whatever was
        // drawn. The same holds for the map below.
        c.staleOutput = true;
        break;
    case Ending::readOnlyMap:
        // Without a map name there would be no map to refuse and the link would succeed.
        if (c.map.written.empty())
            c.map = MAPS[1];
        c.staleMap = true;
        break;
    case Ending::outputIsInput:
        c.output = {pick(2) ? "main.o" : "sub/../main.o", ""};
        break;
    default:
        break;
    }
    // Puts a group before, between or after the others, so an option is tried in every position
    // but is not parted from its value. The inputs keep their order among themselves.
    auto insertAnywhere = [&](std::vector<std::string> group) {
        inputs.insert(inputs.begin() + static_cast<long>(pick(inputs.size() + 1)), std::move(group));
    };
    if (!c.output.written.empty())
        insertAnywhere({"/o", c.output.written});
    // The map name is joined to its switch in one argument, while /o takes its value as the next
    // one.
    if (!c.map.written.empty())
        insertAnywhere({"-m" + c.map.written});
    if (c.quiet)
        insertAnywhere({"-q"});
    for (const auto& group : inputs)
        c.arguments.insert(c.arguments.end(), group.begin(), group.end());
    return c;
}

std::string errorLine(const std::string& text) {
    return "Error - " + text + "\n";
}

// What the phases make of the case.
Expected expectedOf(const Case& c) {
    const std::string head = c.quiet ? "" : banner();
    std::vector<std::string> errors;
    std::string warnings;
    Stage stage = Stage::done;
    // Messages quote the name as the user wrote it, or a.out when /o was left out.
    const std::string output = c.output.written.empty() ? "a.out" : c.output.written;
    const std::string mapOpen = "Could not open map file '" + c.map.written + "' for writing.";
    switch (c.ending) {
    case Ending::linked:
        break;
    case Ending::warned:
        // The arguments are the only record of whether makeCase added /v. The warning does not
        // change the exit code.
        if (std::find(c.arguments.begin(), c.arguments.end(), "/v") != c.arguments.end())
            warnings = "Warning - '/a' command line option ignored with '/x'\n";
        break;
    case Ending::refusedSwitch:
        errors = {"unknown switch: /j"};
        stage = Stage::commandLine;
        break;
    case Ending::missingObject:
        errors = {"could not find file 'gone.o'."};
        stage = Stage::inputs;
        break;
    case Ending::otherDevice:
        errors = {"processor types do not agree across all input files."};
        stage = Stage::inputs;
        break;
    case Ending::unknownDevice:
        errors = {"Unsupported processor type in file './odd.o'"};
        stage = Stage::inputs;
        break;
    case Ending::undefinedName:
        errors = {"could not find definition of symbol 'helper' in file './caller.o'."};
        stage = Stage::names;
        break;
    case Ending::twoDefinitions:
        errors = {"symbol 'main' has multiple definitions."};
        stage = Stage::names;
        break;
    case Ending::tooLarge:
        errors = {"section '.code_big' can not fit the section. Section '.code_big' length=0x00000800"};
        stage = Stage::afterMap;
        break;
    case Ending::unknownSectionReference:
        errors = {"could not resolve section reference '.nowhere' in file './ref.o'."};
        stage = Stage::afterMap;
        break;
    case Ending::outputFolderMissing:
    case Ending::outputIsFolder:
        errors = {"Could not open Coff file '" + output + "' for writing."};
        stage = Stage::executable;
        break;
    case Ending::mapFolderMissing:
    case Ending::mapIsFolder:
        // The error map cannot be written either, and says so before the link goes on.
        errors = {mapOpen, mapOpen};
        stage = Stage::mapFile;
        break;
    case Ending::mapIsOutput:
        // Both names are quoted as written, so two spellings of one file show up as two different
        // texts. The output name is not empty here, because makeCase always sets it for this
        // ending.
        errors = {"map file '" + c.map.written + "' would replace the output file '" + c.output.written +
                  "'."};
        stage = Stage::inputs;
        break;
    case Ending::outputUnderFile:
        errors = {"Could not open Coff file '" + output + "' for writing."};
        stage = Stage::executable;
        break;
    case Ending::recursion:
        // The call graph is checked before placement: no error map yet.
        errors = {"Recursion not supported for functions with locals of \"overlay\" storage class: rec"};
        stage = Stage::inputs;
        break;
    case Ending::readOnlyOutput:
        errors = {"Could not open Coff file '" + output + "' for writing."};
        stage = Stage::executable;
        break;
    case Ending::readOnlyMap:
        // One error comes from the error map and one from the final map, with the executable
        // written in between. The summary therefore counts 2.
        errors = {mapOpen, mapOpen};
        stage = Stage::mapFile;
        break;
    case Ending::mapIsInput:
        errors = {
            "map file '" + c.map.written + "' would replace the " +
            (c.map.written == "dev.lkr" ? "linker command file './dev.lkr'." : "object file './main.o'.")};
        stage = Stage::inputs;
        break;
    case Ending::outputIsInput:
        errors = {"output file '" + c.output.written + "' would replace the object file './main.o'."};
        stage = Stage::inputs;
        break;
    default:
        break;
    }
    Expected e{"", errors.empty() ? 0 : 1, stage};
    // A quiet run prints nothing at all, not even its errors, but the exit code and the files left
    // behind are judged as usual.
    if (c.quiet)
        return e;
    e.printed = head + warnings;
    for (const std::string& error : errors)
        e.printed += errorLine(error);
    e.printed += "Errors    : " + std::to_string(errors.size()) + "\n";
    // The line for warnings appears only when there is one, whereas the count of errors is printed
    // even when it is 0.
    if (!warnings.empty())
        e.printed += "Warnings  : 1\n";
    e.printed += "\n";
    return e;
}

// The line that tells an error map from a finished map file.
const char* const ERROR_MAP_LINE = "Linker Error Map File - Created ";
const char* const STALE = "left by an earlier link\n";

// Every file below the folder with its contents.
std::map<std::string, std::string> filesOf(const LinkDir& dir) {
    // Keys use forward slashes on every platform to match OutputName::file. Two such maps, taken
    // before and after a link, show files that were added, removed or changed.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), dir.path()).generic_string()] =
                dir.text(std::filesystem::relative(entry.path(), dir.path()).string());
    return files;
}

// The files as they stand before the link. Stale files are written last and cannot hit an input,
// since the endings whose output or map name is an input leave the file name empty.
void prepare(const LinkDir& dir, const Case& c) {
    // These folders serve the names with sub in them. The folder gone is not made, which is what
    // the endings with a missing folder rely on.
    std::filesystem::create_directories(dir / "sub/deep");
    dir.write("dev.lkr", commandsFor());
    for (const auto& [name, object] : c.objects)
        dir.write(name, object);
    // A file that nobody may write is not replaced, not even by a user whom the system lets write it.
    auto leave = [&dir](const std::string& name, bool readOnly) {
        // The contents go in before the permissions are taken away, or this write could fail
        // itself.
        dir.write(name, std::string(STALE));
        if (readOnly)
            std::filesystem::permissions(dir / name, std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
    };
    if (c.staleOutput && !c.output.file.empty())
        leave(c.output.file, c.ending == Ending::readOnlyOutput);
    // When both names mean one file, the output's branch above has already dealt with it.
    if (c.staleMap && !c.map.file.empty() && c.map.file != c.output.file)
        leave(c.map.file, c.ending == Ending::readOnlyMap);
}

std::string describe(const Case& c, uint32_t seed) {
    std::string text = "seed " + std::to_string(seed) + " " + ENDING_NAMES[static_cast<int>(c.ending)] + " " +
                       c.device.name + ":";
    for (const std::string& argument : c.arguments)
        text += " " + argument;
    return text;
}

void checkLink(uint32_t seed) {
    const Case c = makeCase(seed);
    const Expected e = expectedOf(c);
    const std::string label = describe(c, seed);
    LinkDir dir;
    prepare(dir, c);
    // Taken after prepare and before the link, so stale files and inputs are both part of the
    // comparison.
    std::map<std::string, std::string> before = filesOf(dir);
    ProgramRun run = dir.link(c.arguments);
    EXPECT_EQ(run.output, e.printed) << label;
    EXPECT_EQ(run.exitCode, e.exitCode) << label;

    std::map<std::string, std::string> after = filesOf(dir);
    // The comparisons rely on the order of Stage. For tooLarge, at afterMap, the first is false
    // and the second true: no executable, but an error map. Before names neither file is touched,
    // and at mapFile only the executable is new.
    const bool executableWritten = e.stage >= Stage::mapFile;
    const bool errorMapWritten = e.stage >= Stage::names && e.stage <= Stage::executable;
    if (!c.output.file.empty()) {
        if (executableWritten) {
            std::unique_ptr<Coff> coff = dir.read(c.output.file);
            // A stale file holds plain text, so reading an executable COFF file here proves that
            // it was replaced.
            EXPECT_TRUE(coff && (coff->cFileHdr.f_flags & F_EXEC)) << label;
        } else if (before.count(c.output.file)) {
            // A link that fails must leave the earlier output byte for byte, neither deleted nor
            // cut short.
            EXPECT_EQ(after[c.output.file], before[c.output.file]) << label;
        } else {
            EXPECT_EQ(after.count(c.output.file), 0u) << label;
        }
        // Files already judged leave both maps, so the last comparison is about the others. This
        // also removes the empty entry that operator[] adds when a file is absent.
        after.erase(c.output.file);
        before.erase(c.output.file);
    }
    if (!c.map.file.empty() && c.map.file != c.output.file) {
        if (e.stage == Stage::done) {
            // The error map written on the way must be gone from a successful link, so its heading
            // must not appear in the finished map.
            EXPECT_NE(after[c.map.file].find("Section Info"), std::string::npos) << label;
            EXPECT_EQ(after[c.map.file].find(ERROR_MAP_LINE), std::string::npos) << label;
        } else if (errorMapWritten) {
            EXPECT_NE(after[c.map.file].find(ERROR_MAP_LINE), std::string::npos) << label;
        } else if (before.count(c.map.file)) {
            EXPECT_EQ(after[c.map.file], before[c.map.file]) << label;
        } else {
            EXPECT_EQ(after.count(c.map.file), 0u) << label;
        }
        after.erase(c.map.file);
        before.erase(c.map.file);
    }
    // Also covers the inputs named as output or map, which must survive the refusal, and temporary
    // files left behind.
    EXPECT_EQ(after, before) << label << ": every other file stays as it was, and no other appears";
}

// Each shard runs 256 / 8 = 32 seeds. As 8 and the 21 endings have no common factor, 21 steps of 8
// pass through every ending, so each shard meets all of them.
constexpr uint32_t SEEDS = 256;
constexpr uint32_t SHARDS = 8;

class LinkEndings : public testing::TestWithParam<uint32_t> {};

TEST_P(LinkEndings, LeaveWhatThePhasesReached) {
    // Shard 3 takes the seeds 3, 11, 19 and so on up to 251. Together the shards cover each seed
    // once.
    for (uint32_t seed = GetParam(); seed < SEEDS; seed += SHARDS)
        checkLink(seed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LinkEndings, testing::Range(0u, SHARDS));

// The seeds reach every ending with every device, stale outputs and quiet runs among them.
TEST(LinkEndingsModel, SeedsReachEveryEnding) {
    // Guards the choice of seeds without running a link: a change in makeCase could otherwise drop
    // combinations unnoticed.
    std::set<std::pair<int, std::string>> endingsByDevice;
    std::set<std::string> outputs;
    std::set<std::string> maps;
    int stale = 0;
    int quiet = 0;
    for (uint32_t seed = 0; seed < SEEDS; ++seed) {
        const Case c = makeCase(seed);
        endingsByDevice.insert({static_cast<int>(c.ending), c.device.name});
        outputs.insert(c.output.written);
        maps.insert(c.map.written);
        // Counts the cases where both flags are set, about one in four.
        stale += c.staleOutput && c.staleMap;
        quiet += c.quiet;
    }
    // At least 21 * 3 = 63 different pairs out of the 21 * 6 = 126 possible, an average of three
    // devices for each ending.
    EXPECT_GE(endingsByDevice.size(), static_cast<size_t>(Ending::count) * 3);
    // Every spelling in the two tables must be drawn at least once. The sets also hold names that
    // single endings put in, which are not looked at here.
    for (const OutputName& name : EXECUTABLES)
        EXPECT_EQ(outputs.count(name.written), 1u) << name.written;
    for (const OutputName& name : MAPS)
        EXPECT_EQ(maps.count(name.written), 1u) << name.written;
    EXPECT_GT(stale, 20);
    EXPECT_GT(quiet, 20);
}

} // namespace
