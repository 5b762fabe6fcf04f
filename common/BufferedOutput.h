#pragma once
// An output file as it is made, such as a listing, a COD file or an executable: its bytes are gathered in a
// buffer of fixed size and stored in the file's temporary file a chunk at a time, so that memory does not
// grow with the output; the file is put in place only when commit() succeeds.
//
// Every chunk but the last is stored whole at an offset that is a multiple of its size: the system keeps
// a file written in aligned pieces in larger pages of its cache, and stores and frees it at a good deal
// less cost than one written in pieces that straddle them. The pages are as large as the pieces allow,
// and an 18 MB listing written a megabyte at a time cost the system about a tenth less than in pieces of
// 256 KB; but a chunk of 256 KB stays in the processor's second-level cache while it is filled and while
// the system copies it out, and the COD converter's whole run, its own work and the system's together,
// took a few percent less at 18 MB of listing and nearly a tenth less at 1.8 MB.
#include "FileIo.h"
#include "LineAlignedBytes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class BufferedOutput {
public:
    static constexpr size_t CHUNK_BYTES = 256 * 1024;
    // The most that space() gives at once.
    static constexpr size_t MAX_SPACE = 4096;

    BufferedOutput();

    CommitResult open(const std::string& name);
    // False once the bytes could not be stored; what follows is dropped, and commit() gives the failure.
    bool ok() const { return static_cast<bool>(cResult); }

    // Room for `length` bytes (at most MAX_SPACE) at the end of the output; `end` then marks how far the
    // caller filled it.
    char* space(size_t length) {
        (void)length;
        if (cUsed >= CHUNK_BYTES)
            storeChunk();
        return cText.chars() + cUsed;
    }
    void filled(char* end) { cUsed = static_cast<size_t>(end - cText.chars()); }
    // Where the chunk ends. A caller that fills many short pieces may keep its own place and ask for
    // space() again only once past it, as only then would space() store the chunk; from any place
    // before it, it writes at most MAX_SPACE bytes.
    const char* chunkEnd() { return cText.chars() + CHUNK_BYTES; }

    void append(std::string_view text);
    void append(ByteView bytes);
    void append(size_t count, char c);

    CommitResult commit();

private:
    // Stores the first chunk and moves what follows it to the front.
    void storeChunk();
    void store(size_t length);
    template <class Put> void appendInPieces(size_t count, Put put);

    StreamedFile cFile;
    CommitResult cResult;
    // A chunk and the most that space() may give beyond it, starting at a cache line.
    LineAlignedBytes cText;
    size_t cUsed = 0;
};
