/*
 * Text from append() and from what callers write through space() shares one buffer and one result,
 * so after a failure callers may go on writing and learn of it from ok() or commit().
 */
#include "ListingFile.h"

#include "FileInfo.h"

#include <algorithm>
#include <cstring>

ListingFile::ListingFile() : cText(std::make_unique_for_overwrite<char[]>(BUFFER_BYTES)) {}

CommitResult ListingFile::open(const std::string& name) {
    cUsed = 0;
    cResult = cFile.open(FileInfo::nativeName(name));
    return cResult;
}

void ListingFile::store() {
    if (cResult)
        cResult = cFile.append(ByteView(reinterpret_cast<const uint8_t*>(cText.get()), cUsed));
    // Emptied even after a failure, or the append() loops would find no room and never end.
    cUsed = 0;
}

void ListingFile::append(std::string_view text) {
    while (!text.empty()) {
        if (cUsed == BUFFER_BYTES)
            store();
        size_t length = std::min(text.size(), BUFFER_BYTES - cUsed);
        std::memcpy(cText.get() + cUsed, text.data(), length);
        cUsed += length;
        text.remove_prefix(length);
    }
}

void ListingFile::append(size_t count, char c) {
    while (count > 0) {
        if (cUsed == BUFFER_BYTES)
            store();
        size_t length = std::min(count, BUFFER_BYTES - cUsed);
        std::memset(cText.get() + cUsed, c, length);
        cUsed += length;
        count -= length;
    }
}

CommitResult ListingFile::commit() {
    // The last, partly filled buffer goes out first; if that fails, the file is not committed.
    store();
    if (cResult)
        cResult = cFile.commit();
    return cResult;
}
