// The error map: every memory region with the sections placed in it so far, written under the map file's
// name when a link can fail in its definition checks or its placement, so that the user sees what fitted
// where. A link that succeeds replaces it with the map file.
#include "Linker.h"

#include "FileIo.h"
#include "UtMisc.h"
#include "Version.h"

#include <ctime>
#include <sstream>

void Linker::writeErrorMapFile() const {
    if (cMapFile.empty())
        return;
    std::ostringstream text;
    std::string created;
    ctimeText(static_cast<int64_t>(std::time(nullptr)), created);
    text << Version::linker() << "\r\n"
         << "Linker Error Map File - Created " << created << "\r\n"
         << "\r\n"
         << "*Warning* - This is only a partial map file due to a link time error.\r\n"
         << "   Only sections which were allocated prior to the error are shown below.\r\n"
         << "\r\n";
    const std::pair<const char*, const RegionList*> groups[] = {
        {"CODEPAGES:", &cCodePage},
        {"SHAREBANKS:", &cShareBanks},
        {"DATABANKS:", &cDataBanks},
        {"ACCESSBANKS:", &cAccessBanks},
    };
    for (const auto& [title, regions] : groups) {
        text << title << "\r\n";
        bool first = true;
        for (const Memory& region : *regions) {
            region.display(text, first);
            first = false;
        }
        text << "\r\n";
    }
    const std::string bytes = text.str();
    const std::string cannotOpen = "Could not open map file '" + printableText(cMapFile) + "' for writing.";
    CommitMessages messages{"Linker::writeErrorMapFile()", cannotOpen,
                            [cannotOpen](uint64_t) { return cannotOpen; }};
    commitFile(cMapFile, ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), messages);
}
