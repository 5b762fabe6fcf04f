/*
 * Asks the file system afresh on each call; nothing is cached.
 */
#include "DirInfo.h"

#include "FileAccess.h"
#include "FileInfo.h"

#include <filesystem>

bool DirInfo::dirExists() const {
    // System calls stop at an embedded null and would test a shorter name.
    if (cName.empty() || !isWholeSystemName(cName))
        return false;
    std::error_code ignored;
    return std::filesystem::is_directory(FileInfo::nativeName(cName), ignored);
}

void DirInfo::print(std::ostream& out) const {
    out << "name()='" << cName << "' " << '\n';
    out << "dirExists()=" << dirExists() << std::endl;
}
