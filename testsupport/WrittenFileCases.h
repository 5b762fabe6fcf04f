#pragma once
// How every file that a program writes must replace what stands under its name: one table of cases,
// run against each kind of file through the program's own save path. A kind says how the program
// writes it and what the program shows when it could not; each case prepares the target, runs the save
// and checks the file, its mode and that no temporary file stays.
#include "FileAccess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <tuple>
#include <vector>

struct WrittenFileKind {
    std::string label;
    // The name the program gives the file (some programs find their files by name).
    std::string fileName;
    // Makes the program ready to write the file `target` (its windows up, its other files read) and gives
    // back the step that writes it through the program's own save path, which answers what the program
    // showed the user about it: "" when it showed nothing. The step owns what it needs.
    std::function<std::function<std::string()>(const std::string& target)> prepare;
    // What a file of the kind may hold before the save (a program that reads the file first takes it).
    std::string old;
    // The start of what the program shows when it could not write the file.
    std::string failure;
    // The program makes the file's folder when it is missing (the folder of a program's own state): no
    // case of a folder that does not exist.
    bool makesItsFolder = false;
};

enum class TargetCase {
    New,
    ReadOnly,
    ThroughALink,
    Mode0600,
    Mode0640,
    NoSuchFolder,
    SignalMeanwhile,
    DiskFull,
    SizeLimit,
    RenameRefused,
    FolderIsAFile,
    TargetIsAFolder
};

// Every case with every kind it applies to.
std::vector<std::tuple<WrittenFileKind, TargetCase>>
writtenFileCases(const std::vector<WrittenFileKind>& kinds);
std::string writtenFileCaseName(const testing::TestParamInfo<std::tuple<WrittenFileKind, TargetCase>>& info);
// Runs the case, with the test's assertions.
void checkWrittenFile(const WrittenFileKind& kind, TargetCase target);

void PrintTo(const WrittenFileKind& kind, std::ostream* out);

// Files may grow to `bytes` only while the object lives; writing past that fails instead of ending the
// run, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit cOld;
    void (*cOldHandler)(int);
};

// Puts a rename function of the file layer in place for the life of the object.
class RenameHook {
public:
    explicit RenameHook(RenameFunction hook) : cPrevious(setRenameFunction(hook)) {}
    ~RenameHook() { setRenameFunction(cPrevious); }
    RenameHook(const RenameHook&) = delete;
    RenameHook& operator=(const RenameHook&) = delete;

private:
    RenameFunction cPrevious;
};
