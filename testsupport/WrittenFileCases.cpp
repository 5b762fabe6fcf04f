/*
 * Checks how a program replaces a file, by running each kind of file through a table of targets
 * and disturbances. writtenFileCases builds the pairs for a parameterised test, and
 * checkWrittenFile runs one pair in a fresh ScratchDir. A case sets up the target, lets the kind
 * prepare and run its save step, then compares the message shown, the contents and the mode.
 * Disturbances come from a replaced rename function or a file size limit. Those that may end the
 * process run through runInChild.
 */
#include "WrittenFileCases.h"

#include "ProgramRun.h"
#include "ScratchDir.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const char* caseLabel(TargetCase target) {
    switch (target) {
    case TargetCase::New:
        return "New";
    case TargetCase::ReadOnly:
        return "ReadOnly";
    case TargetCase::ThroughALink:
        return "ThroughALink";
    case TargetCase::Mode0600:
        return "Mode0600";
    case TargetCase::Mode0640:
        return "Mode0640";
    case TargetCase::NoSuchFolder:
        return "NoSuchFolder";
    case TargetCase::SignalMeanwhile:
        return "SignalMeanwhile";
    case TargetCase::DiskFull:
        return "DiskFull";
    case TargetCase::SizeLimit:
        return "SizeLimit";
    case TargetCase::RenameRefused:
        return "RenameRefused";
    case TargetCase::FolderIsAFile:
        return "FolderIsAFile";
    case TargetCase::TargetIsAFolder:
        return "TargetIsAFolder";
    }
    return "";
}

// Masks off the file type bits that st_mode also holds, leaving the permissions with the set-id
// and sticky bits, so that the result compares directly with values such as 0640.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The temporary files of the file layer have names beginning with a point.
std::vector<std::string> hiddenEntries(const ScratchDir& dir) {
    // Only the last part of each path is tested, so "real/.x" counts as well: a temporary file is
    // found in whatever subfolder it was made.
    std::vector<std::string> hidden;
    for (const std::string& entry : dir.entries())
        if (fs::path(entry).filename().string().starts_with("."))
            hidden.push_back(entry);
    return hidden;
}

// With the signal's default action the process ends inside raise, at the moment the finished file
// would be renamed. The return value matters only if the signal does not end it.
int endByTerm(const char*, const char*) {
    std::raise(SIGTERM);
    return -1;
}

// The file system refuses to put the finished file in place, as one that fails with an input/output
// error does.
int refuseRename(const char*, const char*) {
    errno = EIO;
    return -1;
}

// Compares only the beginning, so a kind can leave out the part of its message that varies, such
// as a path or the system's reason.
void expectFailure(const WrittenFileKind& kind, const std::string& shown) {
    EXPECT_TRUE(shown.starts_with(kind.failure)) << "shown: " << shown;
}

// The program made ready and the file written, as one step.
std::string save(const WrittenFileKind& kind, const std::string& target) {
    // The step is a temporary that is destroyed at the end of this statement, so whatever it owns
    // is gone before the caller looks at the file. Cases that must act between preparing and
    // writing call prepare themselves.
    return kind.prepare(target)();
}

} // namespace

std::vector<std::tuple<WrittenFileKind, TargetCase>>
writtenFileCases(const std::vector<WrittenFileKind>& kinds) {
    // Pairs every kind with the twelve targets, less NoSuchFolder for a kind that makes its
    // folder. Two kinds, one of them such, give 12 + 11 = 23 cases.
    std::vector<std::tuple<WrittenFileKind, TargetCase>> cases;
    for (const WrittenFileKind& kind : kinds)
        for (TargetCase target :
             {TargetCase::New, TargetCase::ReadOnly, TargetCase::ThroughALink, TargetCase::Mode0600,
              TargetCase::Mode0640, TargetCase::NoSuchFolder, TargetCase::SignalMeanwhile,
              TargetCase::DiskFull, TargetCase::SizeLimit, TargetCase::RenameRefused,
              TargetCase::FolderIsAFile, TargetCase::TargetIsAFolder})
            if (target != TargetCase::NoSuchFolder || !kind.makesItsFolder)
                cases.emplace_back(kind, target);
    return cases;
}

// The result becomes part of a GoogleTest name, so a label may hold only letters, digits and
// underscores and must differ from the other labels of the same suite.
std::string writtenFileCaseName(const testing::TestParamInfo<std::tuple<WrittenFileKind, TargetCase>>& info) {
    return std::get<0>(info.param).label + "_" + caseLabel(std::get<1>(info.param));
}

// GoogleTest finds this by the argument's type and prints the label for a parameter, where it
// would otherwise dump the bytes of the object.
void PrintTo(const WrittenFileKind& kind, std::ostream* out) {
    *out << kind.label;
}

void checkWrittenFile(const WrittenFileKind& kind, TargetCase target) {
    ScratchDir dir;
    const std::string path = dir / kind.fileName;
    std::string shown;
    switch (target) {
    case TargetCase::New: {
        // A new file must follow the user's mask: 0666 without the bits of 027 is 0640. The mask
        // belongs to the whole process, so it is put back before the checks.
        mode_t mask = ::umask(027);
        shown = save(kind, path);
        ::umask(mask);
        EXPECT_EQ(shown, "");
        EXPECT_TRUE(fileExists(path));
        EXPECT_EQ(modeOf(path), 0640u);
        break;
    }
    case TargetCase::ReadOnly:
        writeText(path, kind.old);
        ::chmod(path.c_str(), 0444);
        // Renaming over a file asks for write permission on the folder, not on the file. A save
        // that only renamed would therefore replace a read-only file; this case demands a refusal.
        expectFailure(kind, save(kind, path));
        EXPECT_EQ(readText(path), kind.old);
        break;
    case TargetCase::ThroughALink: {
        const std::string real = dir / ("real/" + kind.fileName);
        dir.makeDir("real");
        writeText(real, kind.old);
        ::chmod(real.c_str(), 0640);
        // The link's text is relative and is resolved from the folder the link stands in, so it
        // leads to the file under "real". The save must change that file and leave the link a
        // link.
        fs::create_symlink("real/" + kind.fileName, path);
        EXPECT_EQ(save(kind, path), "");
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_NE(readText(real), kind.old);
        EXPECT_EQ(modeOf(real), 0640u);
        break;
    }
    case TargetCase::Mode0600:
    case TargetCase::Mode0640: {
        // Neither mode is what a new file gets under the common mask 022, which is 0644, so a
        // replacement that does not take over the old file's mode is noticed.
        const mode_t mode = target == TargetCase::Mode0600 ? 0600 : 0640;
        writeText(path, kind.old);
        ::chmod(path.c_str(), mode);
        EXPECT_EQ(save(kind, path), "");
        EXPECT_NE(readText(path), kind.old);
        EXPECT_EQ(modeOf(path), mode);
        break;
    }
    case TargetCase::NoSuchFolder:
        expectFailure(kind, save(kind, dir / ("no/such/" + kind.fileName)));
        // Not even the first missing folder, "no", may have been made by the failed save.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
        break;
    case TargetCase::SignalMeanwhile:
        writeText(path, kind.old);
        // The run ends by the signal while the finished file is put in place.
        EXPECT_EQ(runInChild(0,
                             [&] {
                                 std::function<std::string()> step = kind.prepare(path);
                                 // Set only after prepare, so that a rename made while the program
                                 // gets ready does not end the run too early.
                                 setRenameFunction(endByTerm);
                                 step();
                                 return 0;
                             }),
                  -1);
        EXPECT_EQ(readText(path), kind.old);
        break;
    case TargetCase::DiskFull:
        writeText(path, kind.old);
        {
            std::function<std::string()> step = kind.prepare(path);
            // The limit holds for the whole process, test output sent to a file included. The
            // block therefore only stores the message, and the checks follow once the limit is
            // lifted.
            FileSizeLimit limit(1);
            shown = step();
            // What the program writes as it ends meets the full disk too.
            step = nullptr;
        }
        expectFailure(kind, shown);
        EXPECT_EQ(readText(path), kind.old);
        break;
    case TargetCase::SizeLimit:
        writeText(path, kind.old);
        // A user's file size limit, with the signal that the system sends at it left as it comes: the save
        // fails and says so, where the signal would end the run there and then.
        EXPECT_EQ(runInChild(0,
                             [&] {
                                 std::function<std::string()> step = kind.prepare(path);
                                 std::signal(SIGXFSZ, SIG_DFL);
                                 rlimit limit;
                                 getrlimit(RLIMIT_FSIZE, &limit);
                                 limit.rlim_cur = 1;
                                 setrlimit(RLIMIT_FSIZE, &limit);
                                 // The verdict travels as the child's exit code, 0 for the
                                 // expected message, since an assertion failing in the child would
                                 // not be recorded in the parent's test.
                                 const bool saidSo = step().starts_with(kind.failure);
                                 step = nullptr;
                                 return saidSo ? 0 : 1;
                             }),
                  0);
        EXPECT_EQ(readText(path), kind.old);
        break;
    case TargetCase::RenameRefused:
        writeText(path, kind.old);
        {
            std::function<std::string()> step = kind.prepare(path);
            RenameHook hook(refuseRename);
            shown = step();
            // Ends the step while renames are still refused, so that a save made as the program
            // closes cannot replace the old file before it is compared.
            step = nullptr;
        }
        expectFailure(kind, shown);
        EXPECT_EQ(readText(path), kind.old);
        break;
    case TargetCase::FolderIsAFile:
        writeText(dir / "plain", kind.old);
        // "plain" is a regular file, so no path can lead through it; the save must neither remove
        // it nor turn it into a folder.
        expectFailure(kind, save(kind, dir / ("plain/" + kind.fileName)));
        EXPECT_EQ(readText(dir / "plain"), kind.old);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain"});
        break;
    case TargetCase::TargetIsAFolder:
        dir.makeDir(kind.fileName);
        expectFailure(kind, save(kind, path));
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_EQ(dir.entries(), std::vector<std::string>{kind.fileName});
        break;
    }
    // Reached by every case, since each one leaves the switch by break, after successful and
    // failed saves alike.
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{}) << "no temporary file stays";
}

// The signal is ignored before the limit drops, so a write past the limit fails with EFBIG instead
// of ending the process. Only the soft limit is lowered; the hard one stays, which lets the
// destructor raise the soft limit again without privileges.
FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &cOld);
    cOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = cOld;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Undone in reverse order: the old limit is back before the old signal handling, so no write meets
// the small limit with the signal active.
FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &cOld);
    std::signal(SIGXFSZ, cOldHandler);
}
