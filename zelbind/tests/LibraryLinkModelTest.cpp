// Libraries from end to end: objects made here, put into libraries by the built librarian and changed by
// its commands, then linked by the built linker; a small model of the library bytes and of the members a
// link takes says what each step must give. After every librarian command each library is compared byte
// for byte; after each link the message, the exit code and the order in which the objects and members
// lie in the executable.
#include "LinkRun.h"
#include "ReporterCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace {

using Bytes = std::vector<uint8_t>;

// Names that byte order and letter case set apart: "B" and "Zed" sort before "a", "_u" between them, and
// a name of a byte above 0x7F after them all; one name is long enough for the string table.
const std::vector<std::string> kNames = {"B", "Zed", "_u", "a", "a_", "a_long_name", "ab", "b", "c", "\xE9t"};

// One object file's symbols; `marker` is defined by it alone, at the start of its part of .code.
struct Module {
    std::string file;
    std::string marker;
    std::vector<std::string> defines;
    std::vector<std::string> absolutes; // external, but in no section: neither definition nor reference
    std::vector<std::string> refs;
    uint32_t stamp = 0;

    CoffBuilder builder() const {
        CoffBuilder b = objectFor(file);
        b.timestamp(stamp);
        size_t count = 1 + defines.size() + refs.size();
        Bytes code;
        for (size_t k = 0; k < count; ++k) {
            code.push_back(0x08);
            code.push_back(0x00);
        }
        int number = b.section(".code", STYP_TEXT, 0, code);
        uint32_t at = 0;
        b.symbol(marker, at++, static_cast<int16_t>(number), C_EXT, FUNCTION_TYPE);
        for (const std::string& name : defines)
            b.symbol(name, at++, static_cast<int16_t>(number), C_EXT, FUNCTION_TYPE);
        for (const std::string& name : absolutes)
            b.symbol(name, 0x10, -1, C_EXT);
        for (const std::string& name : refs) {
            uint32_t ref = b.symbol(name, 0, 0, C_EXT, FUNCTION_TYPE);
            b.relocation(".code", 2 * at++, ref, 0, RELOCT_CALL);
        }
        return b;
    }
    // Every name the module defines in a section, the marker first.
    std::vector<std::string> definitions() const {
        std::vector<std::string> all{marker};
        all.insert(all.end(), defines.begin(), defines.end());
        return all;
    }
};

// A library as the model holds it: members in library order, each under its stored name.
struct LibraryModel {
    bool exists = false;
    std::vector<Module> members;
};

void appendNumber(Bytes& out, size_t fieldSize, unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lul", value);
    std::string digits(text);
    digits.resize(std::min(digits.size(), fieldSize - 1));
    out.insert(out.end(), digits.begin(), digits.end());
    out.insert(out.end(), fieldSize - digits.size(), 0);
}

// The bytes of a library file: the signature, then each member's header and image, nothing between.
Bytes libraryBytes(const LibraryModel& library) {
    if (!library.exists)
        return {};
    Bytes out{'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
    for (const Module& member : library.members) {
        Bytes image = member.builder().image();
        std::string name = member.file + "/";
        name.resize(256, ' ');
        out.insert(out.end(), name.begin(), name.end());
        appendNumber(out, 12, member.stamp);
        appendNumber(out, 10, image.size());
        out.push_back(0x60);
        out.push_back(0x0A);
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

// The first name that two members define, or none.
std::optional<std::string> duplicateIn(const std::vector<Module>& members) {
    std::set<std::string> seen;
    for (const Module& member : members)
        for (const std::string& name : member.definitions())
            if (!seen.insert(name).second)
                return name;
    return std::nullopt;
}

// Every duplicate definition in member order, as reading the library reports them.
std::vector<std::string> duplicatesIn(const std::vector<Module>& members) {
    std::set<std::string> seen;
    std::vector<std::string> twice;
    for (const Module& member : members)
        for (const std::string& name : member.definitions())
            if (!seen.insert(name).second)
                twice.push_back(name);
    return twice;
}

// What a link must give: its report and, when it wrote the executable, the inputs' markers in load order.
struct LinkExpectation {
    std::string output;
    int exitCode = 0;
    std::vector<std::string> loadOrder;
};

// The import as the linker does it: a pass serves the first missing name in byte order that a library
// defines, with a copy of the member of the first library that does, and one member per pass.
std::vector<Module> importedInputs(std::vector<Module> inputs, const std::vector<const LibraryModel*>& libs) {
    std::vector<std::map<std::string, size_t>> indexes;
    for (const LibraryModel* library : libs) {
        std::map<std::string, size_t> index;
        for (size_t m = 0; m < library->members.size(); ++m)
            for (const std::string& name : library->members[m].definitions())
                index.emplace(name, m);
        indexes.push_back(index);
    }
    for (;;) {
        std::set<std::string> defined, referenced;
        for (const Module& input : inputs) {
            for (const std::string& name : input.definitions())
                defined.insert(name);
            referenced.insert(input.refs.begin(), input.refs.end());
        }
        bool importedOne = false;
        for (const std::string& name : referenced) {
            if (defined.count(name))
                continue;
            for (size_t l = 0; l < libs.size() && !importedOne; ++l) {
                auto found = indexes[l].find(name);
                if (found == indexes[l].end())
                    continue;
                inputs.push_back(libs[l]->members[found->second]);
                importedOne = true;
            }
            if (importedOne)
                break;
        }
        if (!importedOne)
            return inputs;
    }
}

LinkExpectation expectedLink(const std::vector<Module>& objects,
                             const std::vector<const LibraryModel*>& libs) {
    LinkExpectation expected;
    std::string report = banner();
    int errors = 0;
    for (const LibraryModel* library : libs)
        for (const std::string& name : duplicatesIn(library->members)) {
            report += "Error - Symbol '" + name + "' has multiple external definitions.\n";
            ++errors;
        }
    std::vector<Module> inputs = importedInputs(objects, libs);
    std::optional<std::string> failure;
    std::set<std::string> defined{"_cinit"};
    for (const Module& input : inputs)
        for (const std::string& name : input.definitions())
            if (!failure && !defined.insert(name).second)
                failure = "symbol '" + name + "' has multiple definitions.";
    for (const Module& input : inputs)
        for (const std::string& name : input.refs)
            if (!failure && !defined.count(name))
                failure = "could not find definition of symbol '" + name + "' in file '" + input.file + "'.";
    if (failure) {
        report += "Error - " + *failure + "\n";
        ++errors;
    } else {
        for (const Module& input : inputs)
            expected.loadOrder.push_back(input.marker);
    }
    expected.output = report + summary(errors);
    expected.exitCode = errors == 0 ? 0 : 1;
    return expected;
}

// The library files, where they lie and how a link names them.
struct LibrarySlot {
    std::string name;
    std::string folder; // "." or "libs"
};
const std::vector<LibrarySlot> kLibraries = {{"one.lib", "."}, {"two.lib", "libs"}, {"three.lib", "."}};
constexpr size_t kMemberFiles = 6;

class Sequence {
public:
    // Without `runPrograms` only the model follows the steps, to show where the seeds lead.
    Sequence(uint32_t seed, bool runPrograms) : cRandom(seed), cLibs(kLibraries.size()), cRun(runPrograms) {
        std::filesystem::create_directories(cDir / "libs");
        for (size_t k = 0; k < kMemberFiles; ++k)
            cFiles.push_back(freshModule("m" + std::to_string(k) + ".o"));
        for (size_t k = 0; k < kMemberFiles; ++k)
            writeFile(cFiles[k]);
    }

    void run(int steps) {
        for (int step = 0; step < steps && !testing::Test::HasFailure(); ++step) {
            unsigned what = pick(10);
            if (what < 5)
                librarianStep();
            else if (what < 6)
                writtenElsewhere();
            else if (what < 7)
                renewFile();
            else
                linkStep();
        }
        if (!testing::Test::HasFailure())
            linkStep();
    }

    // How many links ended each way, so that the seeds can be shown to reach them all.
    std::map<std::string, int> endings;

private:
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(cRandom); }

    std::vector<std::string> someNames(unsigned most) {
        std::vector<std::string> names;
        unsigned count = pick(most + 1);
        for (unsigned k = 0; k < count; ++k) {
            const std::string& name = kNames[pick(static_cast<unsigned>(kNames.size()))];
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        return names;
    }

    Module freshModule(const std::string& file) {
        Module m;
        m.file = file;
        m.marker = "mk" + std::to_string(cNextMarker++);
        m.defines = someNames(2);
        for (const std::string& name : someNames(2))
            if (std::find(m.defines.begin(), m.defines.end(), name) == m.defines.end())
                m.refs.push_back(name);
        if (pick(8) == 0) {
            const std::string& name = kNames[pick(static_cast<unsigned>(kNames.size()))];
            if (std::find(m.defines.begin(), m.defines.end(), name) == m.defines.end() &&
                std::find(m.refs.begin(), m.refs.end(), name) == m.refs.end())
                m.absolutes.push_back(name);
        }
        unsigned stampKind = pick(4);
        m.stamp = stampKind == 0 ? 0u : stampKind == 1 ? 4294967295u : 1000000000u + pick(1000000);
        return m;
    }

    void writeFile(const Module& m) { cDir.write(m.file, m.builder()); }

    void renewFile() {
        size_t k = pick(kMemberFiles);
        cFiles[k] = freshModule(cFiles[k].file);
        writeFile(cFiles[k]);
    }

    std::string libraryPath(size_t l) const {
        return kLibraries[l].folder == "." ? kLibraries[l].name
                                           : kLibraries[l].folder + "/" + kLibraries[l].name;
    }

    std::vector<size_t> someFiles(unsigned most) {
        std::vector<size_t> chosen;
        unsigned count = 1 + pick(most);
        for (unsigned k = 0; k < count; ++k)
            chosen.push_back(pick(kMemberFiles));
        return chosen;
    }

    // A library written by another program: its members may define a name twice.
    void writtenElsewhere() {
        size_t l = pick(static_cast<unsigned>(kLibraries.size()));
        LibraryModel& library = cLibs[l];
        library.exists = true;
        library.members.clear();
        for (size_t f : someFiles(3))
            library.members.push_back(cFiles[f]);
        if (duplicateIn(library.members))
            ++endings["library with a duplicate"];
        if (!cRun)
            return;
        std::vector<Coff> built;
        for (const Module& m : library.members)
            built.push_back(m.builder().build());
        ReporterScope quiet;
        ASSERT_TRUE(writeLibrary(cDir / libraryPath(l), built));
    }

    void librarianStep() {
        size_t l = pick(static_cast<unsigned>(kLibraries.size()));
        LibraryModel& library = cLibs[l];
        unsigned command = library.exists ? pick(4) : 0;
        std::vector<std::string> arguments{"/q"};
        LibraryModel after = library;
        bool ok = true;
        std::vector<size_t> files = someFiles(3);
        if (command == 0) {
            arguments.push_back("/c");
            after.exists = true;
            after.members.clear();
            for (size_t f : files)
                after.members.push_back(cFiles[f]);
            ok = !duplicateIn(after.members);
        } else if (command == 1 || command == 2) {
            arguments.push_back("/r");
            for (size_t f : files) {
                auto same = std::find_if(after.members.begin(), after.members.end(),
                                         [&](const Module& m) { return m.file == cFiles[f].file; });
                if (same != after.members.end())
                    *same = cFiles[f];
                else
                    after.members.push_back(cFiles[f]);
            }
            ok = !duplicateIn(after.members);
        } else {
            arguments.push_back("/d");
            for (size_t f : files) {
                auto same = std::find_if(after.members.begin(), after.members.end(),
                                         [&](const Module& m) { return m.file == cFiles[f].file; });
                if (same == after.members.end())
                    ok = false;
                else
                    after.members.erase(same);
            }
            ok = ok && !duplicateIn(after.members);
        }
        arguments.push_back(libraryPath(l));
        for (size_t f : files)
            arguments.push_back(cFiles[f].file);
        ++endings[arguments[1] + (ok ? " written" : " refused")];
        if (ok && command == 3 && duplicateIn(library.members))
            ++endings["/d mends a library"];
        const LibraryModel before = library;
        if (ok)
            library = after;
        if (!cRun)
            return;
        ProgramRun run = runProgram(ZELARC_PATH, arguments, cDir.path());
        std::string shown;
        for (const std::string& a : arguments)
            shown += " " + a;
        // Reading a library that defines a name twice counts an error, and a counted error fails the run
        // even when the command mends the library.
        bool readError = command != 0 && duplicateIn(before.members).has_value();
        EXPECT_EQ(run.exitCode, ok && !readError ? 0 : 1) << "zelarc" << shown << "\n" << run.output;
        EXPECT_EQ(run.errorText, "") << shown;
        EXPECT_EQ(readBytes(cDir / libraryPath(l)), libraryBytes(library)) << "zelarc" << shown;
    }

    void linkStep() {
        std::vector<size_t> present;
        for (size_t l = 0; l < kLibraries.size(); ++l)
            if (cLibs[l].exists)
                present.push_back(l);
        std::shuffle(present.begin(), present.end(), cRandom);
        // Some libraries are named in the command file, which comes first, the others on the command line.
        std::string commands = CORE14_LKR;
        commands += "LIBPATH libs\n";
        std::vector<std::string> fromFile, fromLine;
        std::vector<const LibraryModel*> order;
        for (size_t l : present) {
            if (pick(3) == 0)
                continue;
            (pick(2) == 0 ? fromFile : fromLine).push_back(kLibraries[l].name);
        }
        for (const std::string& name : fromFile) {
            commands += "FILES " + name + "\n";
        }
        for (const auto* list : {&fromFile, &fromLine})
            for (const std::string& name : *list)
                for (size_t l = 0; l < kLibraries.size(); ++l)
                    if (kLibraries[l].name == name)
                        order.push_back(&cLibs[l]);
        std::vector<Module> objects;
        unsigned objectCount = 1 + pick(2);
        for (unsigned k = 0; k < objectCount; ++k) {
            Module object = freshModule("o" + std::to_string(k) + ".o");
            // Mostly the first object defines what the libraries lack, so that most links get through.
            if (k == 0 && pick(3) != 0) {
                defineWhatLibrariesLack(object, order);
                for (const std::string& name : someNames(3))
                    if (std::find(object.defines.begin(), object.defines.end(), name) ==
                            object.defines.end() &&
                        std::find(object.refs.begin(), object.refs.end(), name) == object.refs.end())
                        object.refs.push_back(name);
            }
            cDir.write(object.file, object.builder());
            object.file = "./" + object.file;
            objects.push_back(object);
        }
        cDir.write("dev.lkr", commands);
        // Objects and libraries interleaved at random: objects still come first, libraries in their order.
        std::vector<std::string> arguments{"dev.lkr", "/l", ".", "/m", "prog.map"};
        size_t nextObject = 0, nextLibrary = 0;
        while (nextObject < objects.size() || nextLibrary < fromLine.size()) {
            bool takeObject = nextLibrary == fromLine.size() || (nextObject < objects.size() && pick(2) == 0);
            if (takeObject)
                arguments.push_back(objects[nextObject++].file.substr(2));
            else
                arguments.push_back(fromLine[nextLibrary++]);
        }
        std::filesystem::remove(cDir / "a.out");

        LinkExpectation expected = expectedLink(objects, order);
        countEnding(expected, objects.size());
        if (!cRun)
            return;
        ProgramRun run = cDir.link(arguments);
        std::string shown;
        for (const std::string& a : arguments)
            shown += " " + a;
        shown += "\n" + commands;
        EXPECT_EQ(run.output, expected.output) << shown;
        EXPECT_EQ(run.exitCode, expected.exitCode) << shown;
        if (expected.loadOrder.empty())
            return;
        std::unique_ptr<Coff> out = cDir.read();
        ASSERT_TRUE(out) << shown;
        std::vector<std::pair<uint32_t, std::string>> placed;
        for (const std::string& marker : expected.loadOrder)
            placed.emplace_back(valueOf(*out, marker), marker);
        std::sort(placed.begin(), placed.end());
        std::vector<std::string> order2;
        for (const auto& entry : placed)
            order2.push_back(entry.second);
        EXPECT_EQ(order2, expected.loadOrder) << shown;
        // The map lists each marker of what was linked twice, by name and by address, and no other.
        std::map<std::string, int> listed;
        std::istringstream map(cDir.text("prog.map"));
        for (std::string word; map >> word;)
            if (word.rfind("mk", 0) == 0)
                ++listed[word];
        std::map<std::string, int> twice;
        for (const std::string& marker : expected.loadOrder)
            twice[marker] = 2;
        EXPECT_EQ(listed, twice) << shown;
    }

    static void defineWhatLibrariesLack(Module& object, const std::vector<const LibraryModel*>& libs) {
        std::set<std::string> offered;
        for (const LibraryModel* library : libs)
            for (const Module& m : library->members)
                offered.insert(m.defines.begin(), m.defines.end());
        object.defines.clear();
        object.absolutes.clear();
        for (const std::string& name : kNames)
            if (!offered.count(name))
                object.defines.push_back(name);
        std::erase_if(object.refs, [&](const std::string& name) { return !offered.count(name); });
    }

    void countEnding(const LinkExpectation& expected, size_t objects) {
        if (expected.output.find("has multiple external definitions") != std::string::npos)
            ++endings["link reads a library with a duplicate"];
        if (expected.output.find("has multiple definitions") != std::string::npos)
            ++endings["link of two definitions"];
        else if (expected.output.find("could not find definition") != std::string::npos)
            ++endings["link of a missing name"];
        else if (expected.loadOrder.size() > objects + 1)
            ++endings["link of several members"];
        else if (expected.loadOrder.size() == objects + 1)
            ++endings["link of one member"];
        else
            ++endings["link of no member"];
    }

    std::mt19937 cRandom;
    LinkDir cDir;
    std::vector<Module> cFiles;
    std::vector<LibraryModel> cLibs;
    int cNextMarker = 0;
    bool cRun;
};

// 48 sequences of fourteen steps and a last link, in shards, so that a build with the sanitizers stays
// within a test's time.
constexpr unsigned kShards = 12;
constexpr unsigned kSeedsPerShard = 4;
constexpr uint32_t kFirstSeed = 5400;
constexpr int kSteps = 14;

class LibraryLinkShard : public testing::TestWithParam<unsigned> {};

} // namespace

TEST_P(LibraryLinkShard, LibrariesAndLinksDoWhatTheModelDoes) {
    for (unsigned s = 0; s < kSeedsPerShard && !HasFailure(); ++s) {
        uint32_t seed = kFirstSeed + GetParam() * kSeedsPerShard + s;
        SCOPED_TRACE("seed " + std::to_string(seed));
        Sequence(seed, true).run(kSteps);
    }
}
INSTANTIATE_TEST_SUITE_P(Shards, LibraryLinkShard, testing::Range(0u, kShards));

TEST(LibraryLinkModel, SeedsReachEveryEnding) {
    std::map<std::string, int> endings;
    for (uint32_t seed = kFirstSeed; seed < kFirstSeed + kShards * kSeedsPerShard; ++seed) {
        Sequence sequence(seed, false);
        sequence.run(kSteps);
        for (const auto& [ending, count] : sequence.endings)
            endings[ending] += count;
    }
    for (const char* ending :
         {"/c written", "/c refused", "/r written", "/r refused", "/d written", "/d refused",
          "/d mends a library", "library with a duplicate", "link reads a library with a duplicate",
          "link of two definitions", "link of a missing name", "link of several members",
          "link of one member", "link of no member"})
        EXPECT_GT(endings[ending], 0) << ending;
    for (const auto& [ending, count] : endings)
        std::cout << ending << ": " << count << "\n";
}
