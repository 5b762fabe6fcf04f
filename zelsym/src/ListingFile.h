#pragma once
// The listing file as it is made: its text is gathered in a buffer of fixed size and stored in the
// file's temporary file each time the buffer fills, so that memory does not grow with the listing; the
// file is put in place only when commit() succeeds.
#include "FileIo.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class ListingFile {
public:
    static constexpr size_t BUFFER_BYTES = 256 * 1024;
    // The most that space() gives at once.
    static constexpr size_t MAX_SPACE = 4096;

    ListingFile();

    CommitResult open(const std::string& name);
    // False once the text could not be stored; what follows is dropped, and commit() gives the failure.
    bool ok() const { return static_cast<bool>(cResult); }

    // Room for `length` bytes (at most MAX_SPACE) at the end of the text; `end` then marks how far the
    // caller filled it.
    char* space(size_t length) {
        if (BUFFER_BYTES - cUsed < length)
            store();
        return cText.get() + cUsed;
    }
    void filled(char* end) { cUsed = static_cast<size_t>(end - cText.get()); }

    void append(std::string_view text);
    void append(size_t count, char c);

    CommitResult commit();

private:
    void store();

    StreamedFile cFile;
    CommitResult cResult;
    std::unique_ptr<char[]> cText;
    size_t cUsed = 0;
};
