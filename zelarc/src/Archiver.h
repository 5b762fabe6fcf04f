#pragma once
// The librarian's commands: create, list, delete, replace and extract library members.
#include "ArParserClient.h"

#include <cstdint>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class Archive;
class Coff;

class Archiver : public ArParserClient {
public:
    // Accepts the first command only.
    bool AddCommand(Command cmd, std::string library, std::list<std::string> members,
                    std::string& err) override;

    // Runs the accepted command; false when there is none or it failed (the reasons have been reported).
    bool run();

    void print(std::ostream& out) const;

    // A member name as the library stores it. The format ends a stored name at its first '/', so a '/'
    // given as directory separator is kept as '\' instead.
    static std::string storedName(const std::string& given);
    // The file that a stored member name is extracted to.
    static std::string extractedName(const std::string& stored);
    // False for a stored name that would be written outside the current directory tree: absolute, with a
    // drive, or with a ".." part.
    static bool isSafeToExtract(const std::string& stored);
    // One line of the member listing, line end included.
    static std::string listingLine(const std::string& name, uint32_t size, int64_t timeStamp);

private:
    bool cmdCreate();
    bool cmdList();
    bool cmdDelete();
    bool cmdReplace();
    bool cmdExtract();

    std::unique_ptr<Archive> readLibrary() const;
    bool membersToExtract(Archive& library, std::vector<Coff*>& chosen) const;
    bool allSafeToExtract(const std::vector<Coff*>& chosen) const;
    bool allNamesPrintable() const;
    bool noObjectIsTheLibrary() const;
    bool allNamesKept(const Archive& library) const;
    bool extract(Coff& member) const;

    Command cCmd = Create;
    std::string cArchive;
    std::list<std::string> cMembers;
    bool cHasCmd = false;
};
