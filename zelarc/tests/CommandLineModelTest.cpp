// Command lines made at random from fixed seeds out of options in either case and with either prefix,
// quiet switches anywhere, words that are no option, and library and member names with both separators,
// blanks, a leading '-', other cases of their letters, folders and missing files; run through the built
// zelarc and held against a model of its command line of its own: what it prints, how it ends and which
// files it leaves.
#include "CoffBuilder.h"
#include "ExpectedHelpScreen.h"
#include "ZelarcRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>

namespace {

// The working directory holds one readable object, real.o, without external symbols (so that naming it
// twice is no conflict), and two folders named like a library and an object.
const char* const kReadable = "real.o";
const std::vector<std::string> kFolders = {"d.lib", "d.o"};

const std::vector<std::string> kOptions = {"/c", "-c", "/C", "/t", "-T",  "/d",     "-D", "/r", "/R",
                                           "-x", "/X", "/h", "-H", "/?",  "-?",     "/q", "-q", "/Q",
                                           "-Q", "/z", "/",  "-",  "/cc", "/quiet", ""};
const std::vector<std::string> kLibraries = {"new.lib", "NEW.LIB",    "x.LiB",     "sp ace.lib", "-dash.lib",
                                             "d.lib",   "sub\\x.lib", "sub/x.lib", ".\\dot.lib", ".lib",
                                             "a.lib.o", "lib",        "",          "dir\\.lib"};
const std::vector<std::string> kMembers = {"real.o", "./real.o", ".\\real.o", "REAL.O", "real.O",
                                           "d.o",    "-x.o",     "sp ace.o",  ".o",     "a.obj",
                                           "",       "sub\\.o",  "/q",        "/t",     "new.lib"};

// How a run ends, so that a check over all seeds can tell that every ending was reached.
enum class Ending { Help, Silent, NoLibrary, BadMember, NoLibraryToRead, NotWritten, NoObject, Created };
constexpr int kEndings = 8;

struct Expected {
    Ending ending = Ending::Help;
    int exitCode = 1;
    std::string out;
    std::set<std::string> files;
};

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The name after its last '/' or '\' is longer than the extension, and its extension (from its last
// '.') is that one in any case.
bool hasKind(const std::string& name, const std::string& extension) {
    const std::string::size_type slash = name.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string::size_type dot = file.rfind('.');
    return dot != std::string::npos && file.size() > extension.size() &&
           equalsIgnoringCase(file.substr(dot), extension);
}

std::string onDisk(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

Expected modelRun(const std::vector<std::string>& args) {
    bool quiet = false;
    for (const std::string& a : args)
        quiet = quiet || a == "-q" || a == "/q" || a == "-Q" || a == "/Q";
    Expected e;
    e.files.insert(kReadable);
    const std::string shown = quiet ? "" : banner();
    auto end = [&](Ending ending, int code, const std::string& message) {
        e.ending = ending;
        e.exitCode = code;
        e.out = shown + (quiet ? "" : message);
        return e;
    };
    auto error = [&](Ending ending, const std::string& message) {
        return end(ending, 1, "Error - " + message + "\n" + summary(1));
    };

    size_t next = 0;
    char command = 0;
    while (next < args.size() && command == 0) {
        const std::string& a = args[next++];
        const bool option = a.size() == 2 && (a[0] == '-' || a[0] == '/');
        const char letter = option ? static_cast<char>(std::tolower(static_cast<unsigned char>(a[1]))) : 0;
        if (letter == 'q')
            continue;
        if (std::string("ctdrx").find(letter) == std::string::npos || letter == 0) {
            e.ending = Ending::Help;
            e.out = shown + HELP_SCREEN;
            return e;
        }
        command = letter;
    }
    if (command == 0) {
        if (quiet)
            return end(Ending::Silent, 1, "");
        e.out = shown + HELP_SCREEN;
        return e;
    }
    if (next == args.size() || !hasKind(args[next], ".lib"))
        return error(Ending::NoLibrary, "library filename is required");
    const std::string library = args[next++];
    std::vector<std::string> members;
    for (; next < args.size(); ++next) {
        if (!hasKind(args[next], ".o"))
            return error(Ending::BadMember, "invalid object filename");
        members.push_back(args[next]);
    }

    if (command != 'c')
        return error(Ending::NoLibraryToRead, "Could not open library file '" + library + "' for reading.");
    for (const std::string& m : members)
        if (onDisk(m) != "real.o" && onDisk(m) != "./real.o")
            return error(Ending::NoObject, "Could not open Coff file '" + m + "' for reading.");
    const std::string written = onDisk(library);
    const bool folderMissing = written.find('/') != std::string::npos && written.rfind("./", 0) != 0;
    if (folderMissing || written == "d.lib")
        return error(Ending::NotWritten, "Could not open library file '" + library + "' for writing.");
    e.files.insert(written.rfind("./", 0) == 0 ? written.substr(2) : written);
    return end(Ending::Created, 0, summary(0));
}

template <class T> const T& pick(std::mt19937& random, const std::vector<T>& from) {
    return from[random() % from.size()];
}

// Mostly a command with a library and members, now and then something before it or in its place.
std::vector<std::string> randomCommandLine(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> args;
    const unsigned before = random() % 3;
    for (unsigned i = 0; i < before; ++i)
        args.push_back(random() % 3 ? "/q" : pick(random, kOptions));
    // Now and then no command at all, or another word in its place.
    const unsigned shape = random() % 16;
    if (shape == 1 || shape == 2)
        args.push_back(pick(random, kOptions));
    else if (shape != 0) {
        const char prefix = random() % 2 ? '/' : '-';
        const char letter = "ctdrx"[random() % 5];
        args.push_back({prefix, letter});
    }
    if (shape == 0)
        return args;
    if (random() % 10)
        args.push_back(random() % 3 ? "new.lib" : pick(random, kLibraries));
    const unsigned members = random() % 4;
    for (unsigned i = 0; i < members; ++i)
        args.push_back(random() % 3 ? std::string(kReadable) : pick(random, kMembers));
    if (random() % 12 == 0)
        args.push_back(random() % 2 ? "/q" : pick(random, kOptions));
    return args;
}

std::string shown(const std::vector<std::string>& args) {
    std::string line = "zelarc";
    for (const std::string& a : args)
        line += " '" + a + "'";
    return line;
}

constexpr unsigned kLinesPerShard = 50;
constexpr unsigned kShards = 12;

class CommandLineModelShard : public testing::TestWithParam<unsigned> {};

} // namespace

TEST_P(CommandLineModelShard, RunsAsTheModelSays) {
    for (unsigned seed = GetParam() * kLinesPerShard; seed < (GetParam() + 1) * kLinesPerShard; ++seed) {
        const std::vector<std::string> args = randomCommandLine(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + shown(args));
        ZelarcWorkDir work;
        CoffBuilder object(kReadable);
        object.processor(0x7A01, 14, 8).timestamp(1700000000);
        object.section(".text", STYP_TEXT, 0, {1, 2, 3, 4});
        ASSERT_TRUE(object.writeFile((work / kReadable).string()));
        for (const std::string& folder : kFolders)
            std::filesystem::create_directory(work / folder);

        const Expected expected = modelRun(args);
        const RunResult result = work.run(args);
        EXPECT_EQ(result.out, expected.out);
        EXPECT_EQ(result.exitCode, expected.exitCode);
        const std::vector<std::string> files = work.files();
        EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), expected.files);
        if (testing::Test::HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CommandLineModelShard, testing::Range(0u, kShards));

TEST(CommandLineModel, SeedsReachEveryEnding) {
    std::vector<int> reached(kEndings);
    for (unsigned seed = 0; seed < kShards * kLinesPerShard; ++seed)
        ++reached[static_cast<int>(modelRun(randomCommandLine(seed)).ending)];
    for (int k = 0; k < kEndings; ++k)
        EXPECT_GT(reached[k], 0) << "ending " << k;
}
