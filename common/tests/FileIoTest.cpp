// Whole files in and out: what is read, and how an output replaces the file it names.
#include "FileIo.h"
#include "ArFile.h"
#include "CoffBuilder.h"
#include "ProgramRun.h"
#include "ReadingNote.h"
#include "ScratchDir.h"
#include "TestSupport.h"
#include "WrittenFileCases.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

ByteView viewOf(const std::string& text) {
    return ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

const CommitMessages MESSAGES = {"test", "cannot open",
                                 [](uint64_t at) { return "cannot write at " + std::to_string(at); }};

// What commitFile reported, in the reporter's words.
std::string committed(const std::string& target, const std::string& text) {
    return captureRun([&] { commitFile(target, viewOf(text), MESSAGES); }).output;
}

int failForSecondFile(const char* from, const char* to) {
    if (std::string(to).ends_with(".second"))
        return -1;
    return std::rename(from, to);
}

int endByTerm(const char*, const char*) {
    std::raise(SIGTERM);
    return -1;
}

} // namespace

TEST(ReadWholeFile, ReadsRegularFilesOnly) {
    ScratchDir dir;
    writeText(dir / "a.o", "abc");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readWholeFile(dir / "a.o", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
    ASSERT_EQ(mkfifo((dir / "pipe.o").c_str(), 0600), 0);
    for (std::string other : {dir.path(), dir / "pipe.o", std::string("/dev/zero"), dir / "missing.o"})
        EXPECT_FALSE(readWholeFile(other, bytes)) << other;
}

// The linker moves the buffers it read ahead out of their list one by one: what stays behind must not
// claim bytes it no longer has.
TEST(ReadWholeFile, AMovedBufferLeavesAnEmptyOne) {
    ScratchDir dir;
    writeText(dir / "a.o", "abc");
    FileBytes read;
    ASSERT_TRUE(readWholeFile(dir / "a.o", read));
    FileBytes taken = std::move(read);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken.data()), taken.size()), "abc");
    FileBytes other;
    other = std::move(taken);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(other.size(), 3u);
}

TEST(ReadFile, RefusalsSayWhy) {
    ScratchDir dir;
    writeText(dir / "four", "abcd");
    struct Case {
        std::string name;
        uint64_t limit;
        const char* reason;
    } cases[] = {
        {dir / "missing", 10, "the file does not exist"}, {dir / "four/below", 10, "the file does not exist"},
        {dir.path(), 10, "it is not a regular file"},     {"/dev/zero", 10, "it is not a regular file"},
        {dir / "four", 3, "it is larger than 3 bytes"},
    };
    for (const Case& c : cases) {
        std::string bytes = "left over";
        FileRead read = readFile(c.name, bytes, c.limit);
        EXPECT_FALSE(read) << c.name;
        EXPECT_EQ(read.reason(), c.reason) << c.name;
        EXPECT_EQ(bytes, "") << c.name;
    }
    std::string bytes;
    EXPECT_TRUE(readFile(dir / "four", bytes, 4));
    EXPECT_EQ(bytes, "abcd");
}

// A file far larger than the memory a reader may take is refused, or read only as far as it is needed,
// without its bytes ever being held.
TEST(ReadFile, LargeFilesAreNotHeld) {
    ScratchDir dir;
    writeText(dir / "huge", "head");
    ASSERT_EQ(::truncate((dir / "huge").c_str(), off_t{3} << 30), 0);
    std::string bytes;
    FileRead read = readFile(dir / "huge", bytes, 4u << 20);
    EXPECT_EQ(read.outcome, FileRead::TooLarge);
    EXPECT_EQ(read.reason(), "it is larger than 4194304 bytes");
    EXPECT_TRUE(readFileStart(dir / "huge", bytes, 6));
    EXPECT_EQ(bytes, std::string("head\0\0", 6));
    EXPECT_TRUE(readFileStart(dir / "huge", bytes, 0));
    EXPECT_EQ(bytes, "");
}

// A reader left by an exception leaves its name behind for whoever catches the exception.
TEST(ReadingNote, NamesTheFileThatMemoryRanOutOn) {
    EXPECT_EQ(outOfMemoryMessage(), "Not enough memory.");
    {
        ReadingNote outer("outer.lib");
        { ReadingNote inner("inner.o"); }
        EXPECT_EQ(outOfMemoryMessage(), "Not enough memory to read 'outer.lib'.");
    }
    EXPECT_EQ(ReadingNote::current(), "");
    try {
        ReadingNote note("big\n.o");
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        EXPECT_EQ(outOfMemoryMessage(), "Not enough memory to read 'big\\x0a.o'.");
    }
    { ReadingNote next("next.o"); }
    EXPECT_EQ(ReadingNote::current(), "");
}

TEST(PutFile, FailuresSayWhy) {
    ScratchDir dir;
    writeText(dir / "ro", "old");
    chmod((dir / "ro").c_str(), 0444);
    EXPECT_EQ(putFile(dir / "ro", std::string_view("new")).reason(),
              "it cannot be opened for writing (Permission denied)");
    EXPECT_EQ(putFile(dir / "no/such", std::string_view("new")).reason(),
              "it cannot be opened for writing (No such file or directory)");
    EXPECT_EQ(putFile(dir.path(), std::string_view("new")).reason(),
              "it cannot be opened for writing (Is a directory)");
    CommitResult full;
    {
        FileSizeLimit limit(2);
        full = putFile(dir / "full", std::string_view("new"));
    }
    EXPECT_EQ(full.outcome, CommitResult::CannotWrite);
    EXPECT_EQ(full.written, 2u);
    EXPECT_EQ(full.reason(), "it cannot be written (File too large)");
    EXPECT_EQ(readText(dir / "ro"), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"ro"});
}

TEST(CommitFile, NewFileGetsTheUmaskModeAndNoTemporaryStays) {
    ScratchDir dir;
    mode_t old = umask(027);
    EXPECT_EQ(committed(dir / "new.lib", "new"), "");
    umask(old);
    EXPECT_EQ(readText(dir / "new.lib"), "new");
    EXPECT_EQ(modeOf(dir / "new.lib"), 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"new.lib"});
}

TEST(CommitFile, ReplacementKeepsTheMode) {
    ScratchDir dir;
    writeText(dir / "t.lib", "old");
    chmod((dir / "t.lib").c_str(), 0604);
    EXPECT_EQ(committed(dir / "t.lib", "new"), "");
    EXPECT_EQ(readText(dir / "t.lib"), "new");
    EXPECT_EQ(modeOf(dir / "t.lib"), 0604u);
}

// A user who may write another owner's file through its group cannot keep its owner, but keeps its group:
// given the user's own group with the mode of before, the file would be open to that group's members
// and closed to the members of its own.
TEST(CommitFile, ReplacementOfAnotherOwnersFileKeepsTheGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users takes root";
    constexpr uid_t OWNER = 64001, WRITER = 64002;
    constexpr gid_t SHARED = 64011, WRITERS_OWN = 64012;
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string target = dir / "shared.hex";
    writeText(target, "old");
    ASSERT_EQ(::chown(target.c_str(), OWNER, SHARED), 0);
    ::chmod(target.c_str(), 0660);
    const int status = runInChild(0, [&] {
        const gid_t groups[] = {SHARED};
        if (::setgroups(1, groups) != 0 || ::setgid(WRITERS_OWN) != 0 || ::setuid(WRITER) != 0 ||
            ::access(dir.path().c_str(), W_OK | X_OK) != 0)
            return 3;
        return putFile(target, viewOf("new")) ? 0 : 1;
    });
    if (status == 3)
        GTEST_SKIP() << "the scratch folder cannot be reached as another user";
    ASSERT_EQ(status, 0);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(info.st_gid, SHARED);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"shared.hex"});
}

// Temporary names are short and of fixed length, so every name the system accepts can be written.
TEST(CommitFile, LongestNamesCanBeWritten) {
    ScratchDir dir;
    std::string name = std::string(255 - 4, 'n') + ".lib";
    EXPECT_EQ(committed(dir / name, "x"), "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

TEST(CommitFile, WritesThroughASymbolicLinkToTheFileItNames) {
    ScratchDir dir;
    dir.makeDir("real");
    writeText(dir / "real/t.lib", "old");
    chmod((dir / "real/t.lib").c_str(), 0640);
    fs::create_symlink("real/t.lib", dir / "link.lib");
    EXPECT_EQ(committed(dir / "link.lib", "new"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link.lib"));
    EXPECT_EQ(readText(dir / "real/t.lib"), "new");
    EXPECT_EQ(modeOf(dir / "real/t.lib"), 0640u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.lib", "real", "real/t.lib"}));
}

TEST(CommitFile, RefusesWhatItMayNotReplace) {
    ScratchDir dir;
    writeText(dir / "ro.lib", "old");
    chmod((dir / "ro.lib").c_str(), 0444);
    dir.makeDir("folder.lib");
    for (std::string target :
         {dir / "ro.lib", dir / "folder.lib", std::string("/dev/null"), dir / "no/such.lib"})
        EXPECT_EQ(committed(target, "new"), "Error - cannot open\n") << target;
    EXPECT_EQ(readText(dir / "ro.lib"), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder.lib", "ro.lib"}));
}

// A full disk shows as a write that fails part way: the write message names where, and nothing changes.
TEST(CommitFile, WriteFailureIsReportedAsSuchAndKeepsTheOldFile) {
    ScratchDir dir;
    writeText(dir / "t.lib", "old");
    std::string output;
    {
        FileSizeLimit limit(100);
        output = committed(dir / "t.lib", std::string(1000, 'x'));
    }
    EXPECT_EQ(output, "Error - cannot write at 100\n");
    EXPECT_EQ(readText(dir / "t.lib"), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.lib"});
}

TEST(CommitFile, WritersNameTheAreaTheyCouldNotWrite) {
    ScratchDir dir;
    CoffBuilder b(dir / "t.o");
    b.section(".text", STYP_TEXT, 0, std::vector<uint8_t>(1000, 7));
    Coff coff = b.build();
    Archive library;
    library.cFileName = dir / "t.lib";
    library.cObjects.push_back(std::make_unique<Coff>(coff));
    library.cObjects.back()->cFileName = "m.o";
    FileSizeLimit limit(400);
    EXPECT_EQ(captureRun([&] { coff.write(); }).output,
              "Error - Coff file '" + dir / "t.o" + "' could not write raw data.\n");
    EXPECT_EQ(captureRun([&] { library.write(); }).output,
              "Error - Coff file 'm.o' could not write raw data.\n");
    EXPECT_TRUE(dir.entries().empty());
}

// The two halves of a pair change together: when the second cannot be put in place, the first gets its
// old contents back, or goes again when it is new.
TEST(CommitFiles, PairChangesAsAWhole) {
    ScratchDir dir;
    writeText(dir / "p.first", "old first");
    writeText(dir / "p.second", "old second");
    RenameHook hook(failForSecondFile);
    auto commitPair = [&](const std::string& base) {
        std::string first = "new first", second = "new second";
        CommitMessages second_messages = MESSAGES;
        second_messages.cannotOpen = "cannot open second";
        return captureRun([&] {
                   commitFiles({{dir / (base + ".first"), viewOf(first), MESSAGES},
                                {dir / (base + ".second"), viewOf(second), second_messages}});
               })
            .output;
    };
    EXPECT_EQ(commitPair("p"), "Error - cannot open second\n");
    EXPECT_EQ(readText(dir / "p.first"), "old first");
    EXPECT_EQ(readText(dir / "p.second"), "old second");
    EXPECT_EQ(commitPair("q"), "Error - cannot open second\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"p.first", "p.second"}));
}

TEST(CommitFiles, PairIsWrittenWhole) {
    ScratchDir dir;
    writeText(dir / "p.first", "old first");
    std::string first = "new first", second = "new second";
    EXPECT_EQ(captureRun([&] {
                  commitFiles({{dir / "p.first", viewOf(first), MESSAGES},
                               {dir / "p.second", viewOf(second), MESSAGES}});
              }).output,
              "");
    EXPECT_EQ(readText(dir / "p.first"), "new first");
    EXPECT_EQ(readText(dir / "p.second"), "new second");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"p.first", "p.second"}));
}

// A run ended by a signal while a file is being replaced leaves the old file and no temporary file. The
// run is a forked child, so that what it leaves is seen in the folder it wrote to.
TEST(CommitFile, SignalRemovesTheTemporaryFile) {
    ScratchDir dir;
    writeText(dir / "t.lib", "old");
    EXPECT_EQ(runInChild(0,
                         [&] {
                             setRenameFunction(endByTerm);
                             (void)putFile(dir / "t.lib", viewOf("new"));
                             return 0;
                         }),
              -1);
    EXPECT_EQ(readText(dir / "t.lib"), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.lib"});
}

namespace {

// Ends the run by SIGTERM as the file named by its suffix is put in place; the others go as they would.
const char* gEndAtSuffix = "";

int endByTermAtSuffix(const char* from, const char* to) {
    if (std::string(to).ends_with(gEndAtSuffix))
        std::raise(SIGTERM);
    return std::rename(from, to);
}

} // namespace

// A run ended by a signal while a pair is put in place, before either half is replaced or between the
// two, leaves both old halves, or the new file goes again, and no other file.
TEST(CommitFiles, SignalLeavesTheOldPairAndNoOtherFile) {
    for (const char* suffix : {".first", ".second"})
        for (bool firstIsNew : {false, true}) {
            ScratchDir dir;
            if (!firstIsNew)
                writeText(dir / "p.first", "old first");
            writeText(dir / "p.second", "old second");
            gEndAtSuffix = suffix;
            EXPECT_EQ(runInChild(0,
                                 [&] {
                                     setRenameFunction(endByTermAtSuffix);
                                     (void)putFiles({{dir / "p.first", viewOf("new first")},
                                                     {dir / "p.second", viewOf("new second")}});
                                     return 0;
                                 }),
                      -1)
                << suffix;
            std::vector<std::string> kept = {"p.first", "p.second"};
            if (firstIsNew)
                kept.erase(kept.begin());
            else
                EXPECT_EQ(readText(dir / "p.first"), "old first") << suffix;
            EXPECT_EQ(readText(dir / "p.second"), "old second") << suffix;
            EXPECT_EQ(dir.entries(), kept) << suffix << (firstIsNew ? ", first new" : "");
        }
}

namespace {

// Writes the pieces one after the other through a streamed file and puts it in place.
CommitResult streamed(const std::string& target, const std::vector<std::string>& pieces) {
    StreamedFile file;
    CommitResult result = file.open(target);
    for (const std::string& piece : pieces)
        if (result)
            result = file.append(viewOf(piece));
    return result ? file.commit() : result;
}

} // namespace

// The pieces land as one file, put in place the way a whole buffer is: the umask's mode for a new file,
// the old mode for a replaced one, and through a symbolic link to the file it names.
TEST(StreamedFile, PutsThePiecesInPlaceLikeAWholeFile) {
    ScratchDir dir;
    mode_t old = umask(027);
    EXPECT_TRUE(streamed(dir / "new.lst", {"first ", "", "second"}));
    umask(old);
    EXPECT_EQ(readText(dir / "new.lst"), "first second");
    EXPECT_EQ(modeOf(dir / "new.lst"), 0640u);
    writeText(dir / "old.lst", "old");
    chmod((dir / "old.lst").c_str(), 0604);
    fs::create_symlink("old.lst", dir / "link.lst");
    EXPECT_TRUE(streamed(dir / "link.lst", {"new"}));
    EXPECT_TRUE(fs::is_symlink(dir / "link.lst"));
    EXPECT_EQ(readText(dir / "old.lst"), "new");
    EXPECT_EQ(modeOf(dir / "old.lst"), 0604u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.lst", "new.lst", "old.lst"}));
}

TEST(StreamedFile, RefusesWhatItMayNotReplace) {
    ScratchDir dir;
    writeText(dir / "ro.lst", "old");
    chmod((dir / "ro.lst").c_str(), 0444);
    dir.makeDir("folder.lst");
    for (std::string target :
         {dir / "ro.lst", dir / "folder.lst", std::string("/dev/null"), dir / "no/such.lst"}) {
        CommitResult result = streamed(target, {"new"});
        EXPECT_EQ(result.outcome, CommitResult::CannotOpen) << target;
    }
    EXPECT_EQ(readText(dir / "ro.lst"), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder.lst", "ro.lst"}));
}

// A user's file size limit (ulimit -f), with the signal that the system sends at it left as it comes:
// each way of writing a file fails the write, which its caller reports, where the signal would end the run
// there and then with the temporary file left behind.
TEST(WriteSizeLimit, FailsTheWriteInsteadOfEndingTheRun) {
    const std::string big(10000, 'x');
    const struct {
        const char* label;
        std::function<CommitResult(const std::string& target)> write;
    } ways[] = {
        {"whole", [&](const std::string& target) { return putFile(target, viewOf(big)); }},
        {"streamed",
         [&](const std::string& target) {
             return streamed(target, {big, big});
         }},
        {"group",
         [&](const std::string& target) {
             return putFiles({{target + ".low", viewOf(big)}, {target, viewOf(big)}}).result;
         }},
    };
    for (const auto& way : ways) {
        ScratchDir dir;
        writeText(dir / "t.lib", "old");
        const int status = runInChild(0, [&] {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 100;
            setrlimit(RLIMIT_FSIZE, &limit);
            const CommitResult result = way.write(dir / "t.lib");
            return result.outcome == CommitResult::CannotWrite && result.systemError == EFBIG ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << way.label;
        EXPECT_EQ(readText(dir / "t.lib"), "old") << way.label;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.lib"}) << way.label;
    }
}

// Until the commit the old file stands under its name; an output given up, or one that could not be
// stored whole, leaves it so and no temporary file beside it.
TEST(StreamedFile, TargetChangesOnlyWithTheCommit) {
    ScratchDir dir;
    writeText(dir / "t.lst", "old");
    {
        StreamedFile file;
        ASSERT_TRUE(file.open(dir / "t.lst"));
        ASSERT_TRUE(file.append(viewOf("new")));
        EXPECT_EQ(readText(dir / "t.lst"), "old");
        EXPECT_EQ(dir.entries().size(), 2u);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.lst"});
    StreamedFile file;
    ASSERT_TRUE(file.open(dir / "t.lst"));
    {
        FileSizeLimit limit(100);
        ASSERT_TRUE(file.append(viewOf(std::string(60, 'x'))));
        CommitResult result = file.append(viewOf(std::string(60, 'y')));
        EXPECT_EQ(result.outcome, CommitResult::CannotWrite);
        EXPECT_EQ(result.written, 100u);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.lst"});
    EXPECT_EQ(file.append(viewOf("z")).written, 100u);
    EXPECT_EQ(file.commit().outcome, CommitResult::CannotWrite);
    EXPECT_EQ(readText(dir / "t.lst"), "old");
    EXPECT_EQ(captureRun([&] { reportCommitResult(MESSAGES, file.commit()); }).output,
              "Error - cannot write at 100\n");
}

TEST(StreamedFile, SignalRemovesTheTemporaryFile) {
    ScratchDir dir;
    writeText(dir / "t.lst", "old");
    EXPECT_EQ(runInChild(0,
                         [&] {
                             setRenameFunction(endByTerm);
                             (void)streamed(dir / "t.lst", {"new"});
                             return 0;
                         }),
              -1);
    EXPECT_EQ(readText(dir / "t.lst"), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.lst"});
}
