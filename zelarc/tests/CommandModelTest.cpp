// Random sequences of librarian commands, run on the built program and on a small model of the libraries
// and files a user sees: every printed line, the exit code, each library byte for byte and every file in
// the working directory are compared with the model after each step.
#include "CoffBuilder.h"
#include "ZelarcRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// An object file's contents and what the user can see of it.
struct Object {
    Bytes image;
    uint32_t stamp = 0;
    std::vector<std::string> defines; // external definitions, in symbol-table order
};

struct Member {
    std::string name; // as stored
    Object object;
};

// The folders the objects live in: one with a name of the longest length a member header keeps, and one
// more character.
const std::string kDeep = std::string(120, 'f') + "/" + std::string(128, 'g');
const std::string kLongest = kDeep + "/abc.o";
const std::string kTooLong = kDeep + "/abcd.o";

// Object files present from the start: names that differ only in case, a folder given with either
// separator, and one in a folder that nobody may write.
const std::vector<std::string> kObjectFiles = {"a.o", "A.o",  "a.O",    "sub/c.o", "sub/C.o",
                                               "b.o", "ro.o", kLongest, kTooLong,  "rodir/m.o"};

// The names the commands give as members; the first kReadable name objects that can be read.
constexpr unsigned kReadable = 10;
const std::vector<std::string> kMemberArgs = {
    "a.o",       "A.o", "a.O",  "sub/c.o",    "sub\\c.o", "sub/C.o",
    "sub\\C.o",  "b.o", "ro.o", "rodir\\m.o", kLongest,   kTooLong,
    "missing.o", // no such file
    "junk.o",    // not an object
    "lib.o",     // a library under an object's name
    "lib.lib",   // a library given as a member
};

// Mostly one library; one in a folder spelt with either separator, and names that are no library.
const std::vector<std::string> kLibraryArgs = {
    "lib.lib", "lib.lib",   "lib.lib",    "lib.lib", "lib.lib",   "lib.lib",  "lib.lib",     "lib.lib",
    "LIB.LIB", "sub/x.lib", "sub\\x.lib", "bad.lib", "short.lib", "none.lib", "rodir/x.lib", "lib"};

std::string nativeName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string storedName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string padded(std::string text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string ctimeOf(uint32_t stamp) {
    std::time_t t = static_cast<std::time_t>(stamp);
    std::string text = std::ctime(&t);
    return text.substr(0, text.find('\n'));
}

void putNumber(Bytes& out, size_t fieldSize, uint32_t value) {
    std::string text = std::to_string(value) + "l";
    text.resize(std::min(text.size(), fieldSize - 1));
    text.resize(fieldSize, '\0');
    out.insert(out.end(), text.begin(), text.end());
}

// A library image made from the layout a library file has, from the members alone.
Bytes libraryImage(const std::vector<Member>& members) {
    const std::string magic = "!<arch>\n";
    Bytes out(magic.begin(), magic.end());
    for (const Member& m : members) {
        std::string name = m.name.substr(0, 255) + "/";
        name.resize(256, ' ');
        out.insert(out.end(), name.begin(), name.end());
        putNumber(out, 12, m.object.stamp);
        putNumber(out, 10, static_cast<uint32_t>(m.object.image.size()));
        out.push_back(0x60);
        out.push_back(0x0A);
        out.insert(out.end(), m.object.image.begin(), m.object.image.end());
    }
    return out;
}

// The file-name part (after the last backslash) is longer than `longerThan` and ends in the extension
// `ext`, in any letter case.
bool hasExtension(const std::string& name, const std::string& ext, size_t longerThan) {
    size_t slash = name.find_last_of('\\');
    std::string part = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = part.rfind('.');
    if (part.size() <= longerThan || dot == std::string::npos)
        return false;
    std::string tail = part.substr(dot);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ext;
}

// A change made to the files between two commands.
struct DiskAction {
    enum Kind { Write, MakeReadOnly, MakeWritable, Remove } kind;
    std::string path;
    Bytes bytes;
};

struct Expected {
    std::string out;
    int exitCode = 0;
};

// The files of the working directory and what a run of the program does to them.
class Model {
public:
    explicit Model(bool readOnlyFolderWritable) : cFolderWritable(readOnlyFolderWritable) {}

    std::map<std::string, Bytes> files;                   // every regular file, by path
    std::map<std::string, Object> objects;                // the files among them that are objects
    std::map<std::string, std::vector<Member>> libraries; // and those that are libraries
    std::set<std::string> readOnly;

    void apply(const DiskAction& a) {
        switch (a.kind) {
        case DiskAction::Write:
            files[a.path] = a.bytes;
            break;
        case DiskAction::MakeReadOnly:
            readOnly.insert(a.path);
            break;
        case DiskAction::MakeWritable:
            readOnly.erase(a.path);
            break;
        case DiskAction::Remove:
            files.erase(a.path);
            objects.erase(a.path);
            libraries.erase(a.path);
            readOnly.erase(a.path);
            break;
        }
    }

    Expected run(const std::vector<std::string>& args) {
        cBody.clear();
        cErrors = 0;
        cQuiet = std::any_of(args.begin(), args.end(), [](const std::string& a) {
            return a == "/q" || a == "-q" || a == "/Q" || a == "-Q";
        });
        bool ok = parseAndRun(args);
        Expected e;
        // An error counted fails the run, also a listing or an extraction that went through.
        e.exitCode = ok && cErrors == 0 ? 0 : 1;
        if (!cQuiet)
            e.out = banner() + cBody + summary(cErrors);
        return e;
    }

    // The endings a run reached, by name, so that the seeds can be shown to reach them all.
    std::map<std::string, int> endings;

private:
    bool parseAndRun(const std::vector<std::string>& args) {
        size_t next = 0;
        char command = 0;
        while (next < args.size() && !command) {
            std::string word = args[next++];
            if (word.size() == 2 && (word[0] == '/' || word[0] == '-'))
                word[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
            if (word == "/q" || word == "-q")
                continue;
            command =
                word.size() == 2 && std::string("ctdrx").find(word[1]) != std::string::npos ? word[1] : 0;
            if (!command)
                return false; // not generated
        }
        if (next >= args.size() || !hasExtension(args[next], ".lib", 4))
            return usage("library filename is required");
        const std::string library = args[next++];
        std::vector<std::string> members;
        for (; next < args.size(); ++next) {
            if (!hasExtension(args[next], ".o", 2))
                return usage("invalid object filename");
            members.push_back(args[next]);
        }
        bool ok = false;
        switch (command) {
        case 'c':
            ok = create(library, members);
            break;
        case 't':
            ok = list(library);
            break;
        case 'd':
            ok = remove(library, members);
            break;
        case 'r':
            ok = replace(library, members);
            break;
        case 'x':
            ok = extract(library, members);
            break;
        }
        reached(std::string(1, command) + (ok ? " done" : " failed"));
        return ok;
    }

    void reached(const std::string& ending) { ++endings[ending]; }

    void error(const std::string& text) {
        cBody += "Error - " + text + "\n";
        ++cErrors;
    }

    bool usage(const std::string& text) {
        reached("usage: " + text);
        error(text);
        return false;
    }

    // The object read from a file given as a member.
    std::optional<Object> readObject(const std::string& given) {
        const std::string path = nativeName(given);
        if (!files.count(path)) {
            reached("object missing");
            error("Could not open Coff file '" + given + "' for reading.");
            return std::nullopt;
        }
        if (!objects.count(path)) {
            reached("object not COFF");
            error("Coff file '" + given + "' does not appear to be a valid COFF file.");
            return std::nullopt;
        }
        return objects.at(path);
    }

    std::optional<std::vector<Member>> readLibrary(const std::string& library) {
        const std::string path = nativeName(library);
        if (!files.count(path)) {
            reached("library missing");
            error("Could not open library file '" + library + "' for reading.");
            return std::nullopt;
        }
        if (!libraries.count(path)) {
            bool shortFile = files.at(path).size() < 8;
            reached(shortFile ? "library short" : "library not a library");
            error(shortFile ? "Could not read archive magic string in library file '" + library + "'."
                            : "File '" + library + "' is not a valid library file.");
            return std::nullopt;
        }
        std::vector<Member> members = libraries.at(path);
        uniqueDefinitions(members);
        return members;
    }

    bool uniqueDefinitions(const std::vector<Member>& members) {
        std::set<std::string> seen;
        bool unique = true;
        for (const Member& m : members)
            for (const std::string& symbol : m.object.defines)
                if (!seen.insert(symbol).second) {
                    reached("symbol defined twice");
                    error("Symbol '" + symbol + "' has multiple external definitions.");
                    unique = false;
                }
        return unique;
    }

    bool namesKept(const std::string& library, const std::vector<Member>& members) {
        bool kept = true;
        for (const Member& m : members)
            if (m.name.size() > 255) {
                reached("name too long");
                error("Member name '" + m.name +
                      "' is longer than the 255 characters that a library keeps of it; library '" + library +
                      "' was not written.");
                kept = false;
            }
        return kept;
    }

    bool mayWrite(const std::string& path) {
        if (files.count(path) && readOnly.count(path))
            return false;
        return path.rfind("rodir/", 0) != 0 || cFolderWritable;
    }

    bool writeLibrary(const std::string& library, const std::vector<Member>& members) {
        if (!namesKept(library, members) || !uniqueDefinitions(members))
            return false;
        const std::string path = nativeName(library);
        if (!mayWrite(path)) {
            reached("library read-only");
            error("Could not open library file '" + library + "' for writing.");
            return false;
        }
        files[path] = libraryImage(members);
        libraries[path] = members;
        objects.erase(path);
        return true;
    }

    static std::vector<Member>::iterator firstNamed(std::vector<Member>& members, const std::string& given) {
        const std::string stored = storedName(given);
        return std::find_if(members.begin(), members.end(),
                            [&](const Member& m) { return m.name == stored; });
    }

    void notMember(const std::string& given, const std::string& library) {
        reached("not a member");
        error("'" + given + "' is not a member of library '" + library + "'.");
    }

    bool create(const std::string& library, const std::vector<std::string>& given) {
        std::vector<Member> members;
        for (const std::string& name : given) {
            std::optional<Object> object = readObject(name);
            if (!object)
                return false;
            members.push_back({storedName(name), *object});
        }
        return writeLibrary(library, members);
    }

    bool list(const std::string& library) {
        std::optional<std::vector<Member>> members = readLibrary(library);
        if (!members)
            return false;
        if (cQuiet)
            return true;
        for (const Member& m : *members)
            cBody += "Member: " + padded("'" + m.name + "'", 25) +
                     "  Size: " + padded(std::to_string(m.object.image.size()), 6) +
                     " Date: " + ctimeOf(m.object.stamp) + " \n";
        return true;
    }

    bool remove(const std::string& library, const std::vector<std::string>& given) {
        std::optional<std::vector<Member>> members = readLibrary(library);
        if (!members)
            return false;
        bool allFound = true;
        for (const std::string& name : given) {
            auto found = firstNamed(*members, name);
            if (found == members->end()) {
                notMember(name, library);
                allFound = false;
            } else {
                members->erase(found);
            }
        }
        return allFound && writeLibrary(library, *members);
    }

    bool replace(const std::string& library, const std::vector<std::string>& given) {
        std::optional<std::vector<Member>> members = readLibrary(library);
        if (!members)
            return false;
        for (const std::string& name : given) {
            std::optional<Object> object = readObject(name);
            if (!object)
                return false;
            auto found = firstNamed(*members, name);
            if (found == members->end())
                members->push_back({storedName(name), *object});
            else
                found->object = *object;
        }
        return writeLibrary(library, *members);
    }

    bool extract(const std::string& library, const std::vector<std::string>& given) {
        std::optional<std::vector<Member>> members = readLibrary(library);
        if (!members)
            return false;
        std::vector<Member> chosen;
        if (given.empty())
            chosen = *members;
        bool allFound = true;
        for (const std::string& name : given) {
            auto found = firstNamed(*members, name);
            if (found == members->end()) {
                notMember(name, library);
                allFound = false;
            } else {
                chosen.push_back(*found);
            }
        }
        if (!allFound)
            return false;
        for (const Member& m : chosen) {
            if (!cQuiet)
                cBody += "Extracting member '" + m.name + "'.\n";
            const std::string path = nativeName(m.name);
            if (!mayWrite(path)) {
                reached("extracted file read-only");
                error("Could not open Coff file '" + path + "' for writing.");
                return false;
            }
            files[path] = m.object.image;
            objects[path] = m.object;
            libraries.erase(path);
        }
        return true;
    }

    bool cFolderWritable;
    bool cQuiet = false;
    std::string cBody;
    int cErrors = 0;
};

// A new object for `path`, defining nothing, a name of its own or a name that other objects may define
// too; a static symbol and a reference under a shared name never count as definitions.
Object randomObject(std::mt19937& random, const std::string& path) {
    Object o;
    // Now and then a stamp at an end of the field's range: the epoch, the sign bit, all ten digits.
    const uint32_t edges[] = {0u, 0x80000000u, 0xFFFFFFFFu};
    o.stamp = random() % 10 ? 1000000000u + random() % 900000000u : edges[random() % 3];
    CoffBuilder b(path);
    b.processor(0x7A01, 14, 8).timestamp(o.stamp);
    Bytes code;
    for (unsigned i = 0, n = 2 + random() % 12; i < n; ++i)
        code.push_back(static_cast<uint8_t>(random()));
    int text = b.section(".text", STYP_TEXT, 0, code);
    switch (random() % 5) {
    case 0:
    case 1:
        break;
    case 2:
    case 3:
        o.defines.push_back("_own_" + std::to_string(random() % 1000000));
        break;
    default:
        o.defines.push_back(random() % 2 ? "_shared" : "a_rather_long_shared_name");
        break;
    }
    if (random() % 3 == 0)
        b.symbol("_shared", 0, static_cast<int16_t>(text), C_STAT);
    if (random() % 3 == 0)
        b.symbol("a_rather_long_shared_name", 0, 0, C_EXT);
    for (const std::string& name : o.defines)
        b.symbol(name, 0, static_cast<int16_t>(text), C_EXT);
    o.image = b.image();
    return o;
}

template <class T> const T& pick(std::mt19937& random, const std::vector<T>& from) {
    return from[random() % from.size()];
}

// The files every sequence starts with.
std::vector<DiskAction> startingFiles(std::mt19937& random, Model& model) {
    std::vector<DiskAction> actions;
    for (const std::string& path : kObjectFiles) {
        Object o = randomObject(random, path);
        model.objects[path] = o;
        actions.push_back({DiskAction::Write, path, o.image});
    }
    actions.push_back({DiskAction::MakeReadOnly, "ro.o", {}});
    const std::string junk = "this is no object file, only some text";
    actions.push_back({DiskAction::Write, "junk.o", Bytes(junk.begin(), junk.end())});
    actions.push_back({DiskAction::Write, "lib.o", libraryImage({{"a.o", model.objects.at("a.o")}})});
    actions.push_back({DiskAction::Write, "bad.lib", Bytes(40, 'x')});
    actions.push_back({DiskAction::Write, "short.lib", Bytes{'!', '<', 'a', 'r'}});
    // A library to work on from the first step: some of the objects, each defining what no other does.
    std::vector<Member> members;
    for (const char* path : {"a.O", "sub/c.o", "b.o", "ro.o"})
        if (random() % 3 && model.objects.at(path).defines.empty())
            members.push_back({storedName(path), model.objects.at(path)});
    model.libraries["lib.lib"] = members;
    actions.push_back({DiskAction::Write, "lib.lib", libraryImage(members)});
    for (const DiskAction& a : actions)
        model.apply(a);
    return actions;
}

// A change between commands: a new version of an object, a library or an object made read-only or
// writable again, a library written elsewhere (its members may define a symbol twice), or a library
// removed.
std::vector<DiskAction> randomChange(std::mt19937& random, Model& model) {
    std::vector<DiskAction> actions;
    switch (random() % 5) {
    case 0: {
        const std::string& path = pick(random, kObjectFiles);
        if (model.readOnly.count(path) || path.rfind("rodir/", 0) == 0)
            break;
        Object o = randomObject(random, path);
        model.objects[path] = o;
        model.libraries.erase(path);
        actions.push_back({DiskAction::Write, path, o.image});
        break;
    }
    case 1: {
        const std::string path = random() % 2 ? "lib.lib" : "a.o";
        if (!model.files.count(path))
            break;
        actions.push_back(
            {model.readOnly.count(path) ? DiskAction::MakeWritable : DiskAction::MakeReadOnly, path, {}});
        break;
    }
    case 2: {
        if (model.readOnly.count("lib.lib"))
            break;
        std::vector<Member> members;
        for (unsigned i = 0, n = 1 + random() % 3; i < n; ++i) {
            const std::string& path = pick(random, kObjectFiles);
            if (path != kTooLong && model.objects.count(path))
                members.push_back({storedName(path), model.objects.at(path)});
        }
        if (random() % 2 && !members.empty())
            members.push_back(members.front());
        model.libraries["lib.lib"] = members;
        model.objects.erase("lib.lib");
        actions.push_back({DiskAction::Write, "lib.lib", libraryImage(members)});
        break;
    }
    default:
        if (model.files.count("lib.lib") && random() % 2)
            actions.push_back({DiskAction::Remove, "lib.lib", {}});
        break;
    }
    for (const DiskAction& a : actions)
        model.apply(a);
    return actions;
}

std::vector<std::string> randomCommand(std::mt19937& random, const Model& model) {
    std::vector<std::string> args;
    if (random() % 5 == 0)
        args.push_back(pick(random, std::vector<std::string>{"/q", "-q", "/Q", "-Q"}));
    const char command = "ctdrx"[random() % 5];
    const std::string prefix = random() % 4 ? "/" : "-";
    args.push_back(prefix + static_cast<char>(random() % 4 ? command : std::toupper(command)));
    const std::string library = pick(random, kLibraryArgs);
    args.push_back(library);
    // A deletion or an extraction mostly names members the library holds, in either spelling.
    std::vector<std::string> held;
    auto found = model.libraries.find(nativeName(library));
    if ((command == 'd' || command == 'x') && found != model.libraries.end())
        for (const Member& m : found->second)
            held.push_back(random() % 2 ? m.name : nativeName(m.name));
    for (unsigned i = 0, n = random() % 5; i < n; ++i) {
        // Mostly objects that can be read; and now and then one named twice in a row.
        const std::string name = !held.empty() && random() % 3 ? pick(random, held)
                                 : random() % 8                ? kMemberArgs[random() % kReadable]
                                                               : pick(random, kMemberArgs);
        args.push_back(name);
        if (random() % 10 == 0)
            args.push_back(name);
    }
    if (random() % 40 == 0)
        args.push_back("/q");
    return args;
}

constexpr unsigned kStepsPerSequence = 10;

// Walks one sequence made from its seed: the files it starts with, then each step, a change of the files
// or a run with what the model expects of it. The model follows every step.
template <class Visitor> void walkSequence(unsigned seed, Model& model, Visitor&& visit) {
    std::mt19937 random(seed);
    visit.start(startingFiles(random, model));
    for (unsigned i = 0; i < kStepsPerSequence; ++i) {
        if (random() % 6 == 0) {
            visit.change(randomChange(random, model));
            continue;
        }
        std::vector<std::string> args = randomCommand(random, model);
        Expected expected = model.run(args);
        visit.run(args, expected);
    }
}

// Whether this user may write into a folder that nobody may write, as the system decides.
bool readOnlyFolderIsWritable() {
    static const bool writable = [] {
        ScratchDir dir;
        fs::create_directory(dir / "rodir");
        ::chmod((dir / "rodir").c_str(), 0555);
        bool answer = ::access((dir / "rodir").c_str(), W_OK) == 0;
        ::chmod((dir / "rodir").c_str(), 0755);
        return answer;
    }();
    return writable;
}

// The read-only folder is made writable again before the directory is removed.
struct FolderGuard {
    std::string folder;
    ~FolderGuard() { ::chmod(folder.c_str(), 0755); }
};

std::string shortened(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args)
        line += " " + (a.size() > 40 ? a.substr(0, 6) + "..." + a.substr(a.size() - 10) : a);
    return line;
}

// Runs the steps on the built program in a directory of its own and holds it to the model after each.
class ProgramVisitor {
public:
    ProgramVisitor(unsigned seed, const Model& model) : cSeed(seed), cModel(model) {}

    void start(const std::vector<DiskAction>& actions) {
        for (const DiskAction& a : actions)
            perform(a);
        ::chmod((cWork / "rodir").c_str(), 0555);
        cTrace = "seed " + std::to_string(cSeed) + "\n";
    }

    void change(const std::vector<DiskAction>& actions) {
        for (const DiskAction& a : actions) {
            cTrace += " (" + std::string(a.kind == DiskAction::Write ? "write " : "change ") + a.path + ")\n";
            perform(a);
        }
    }

    void run(const std::vector<std::string>& args, const Expected& expected) {
        cTrace += shortened(args) + "\n";
        if (cFailed)
            return;
        SCOPED_TRACE(cTrace);
        RunResult result = cWork.run(args);
        EXPECT_EQ(result.out, expected.out);
        EXPECT_EQ(result.exitCode, expected.exitCode);
        expectFilesAsModel();
        cFailed = testing::Test::HasFailure();
    }

private:
    void perform(const DiskAction& a) {
        const std::string path = (cWork / a.path).string();
        switch (a.kind) {
        case DiskAction::Write:
            fs::create_directories(fs::path(path).parent_path());
            ::chmod(path.c_str(), 0644);
            EXPECT_TRUE(writeBytes(path, a.bytes)) << path;
            break;
        case DiskAction::MakeReadOnly:
            ::chmod(path.c_str(), 0444);
            break;
        case DiskAction::MakeWritable:
            ::chmod(path.c_str(), 0644);
            break;
        case DiskAction::Remove:
            fs::remove(path);
            break;
        }
    }

    void expectFilesAsModel() {
        std::vector<std::string> names;
        for (const auto& entry : cModel.files)
            names.push_back(entry.first);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(cWork.files(), names);
        for (const auto& [path, bytes] : cModel.files)
            EXPECT_TRUE(readBytes((cWork / path).string()) == bytes) << path << " differs from the model";
        for (const std::string& path : cModel.readOnly) {
            struct stat info {};
            EXPECT_TRUE(::stat((cWork / path).c_str(), &info) == 0 && (info.st_mode & 0222) == 0)
                << path << " is no longer read-only";
        }
    }

    unsigned cSeed;
    const Model& cModel;
    ZelarcWorkDir cWork;
    FolderGuard cGuard{(cWork / "rodir").string()};
    std::string cTrace;
    bool cFailed = false;
};

} // namespace

// 520 sequences of ten steps in shards, so that they run side by side and a build with the sanitizers
// stays within a test's time.
constexpr unsigned kSequencesPerShard = 10;
constexpr unsigned kShards = 52;

class CommandModelShard : public testing::TestWithParam<unsigned> {};

TEST_P(CommandModelShard, CommandsDoWhatTheModelDoes) {
    const unsigned first = GetParam() * kSequencesPerShard + 1;
    for (unsigned seed = first; seed < first + kSequencesPerShard && !HasFailure(); ++seed) {
        Model model(readOnlyFolderIsWritable());
        ProgramVisitor visitor(seed, model);
        walkSequence(seed, model, visitor);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CommandModelShard, testing::Range(0u, kShards));

namespace {

struct ModelOnly {
    void start(const std::vector<DiskAction>&) {}
    void change(const std::vector<DiskAction>&) {}
    void run(const std::vector<std::string>&, const Expected&) {}
};

} // namespace

// The seeds reach every ending of every command, each error and each refusal.
TEST(CommandModel, SeedsReachEveryEnding) {
    std::map<std::string, int> endings;
    for (unsigned seed = 1; seed <= kShards * kSequencesPerShard; ++seed) {
        Model model(readOnlyFolderIsWritable());
        ModelOnly visitor;
        walkSequence(seed, model, visitor);
        for (const auto& [ending, count] : model.endings)
            endings[ending] += count;
    }
    std::vector<std::string> missing;
    for (const char* ending : {"c done",
                               "c failed",
                               "t done",
                               "t failed",
                               "d done",
                               "d failed",
                               "r done",
                               "r failed",
                               "x done",
                               "x failed",
                               "usage: library filename is required",
                               "usage: invalid object filename",
                               "object missing",
                               "object not COFF",
                               "library missing",
                               "library short",
                               "library not a library",
                               "symbol defined twice",
                               "name too long",
                               "library read-only",
                               "not a member",
                               "extracted file read-only"})
        if (endings[ending] < 10)
            missing.push_back(ending);
    EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
}
