/*
 * Gathers output in one buffer and passes it to the temporary file in whole chunks, with the
 * remainder stored at commit. The append forms all go through appendInPieces, which fills the
 * chunk to its end and stores it when more bytes arrive. A failure stays in cResult and turns
 * later stores into no-ops until the next open.
 */
#include "BufferedOutput.h"

#include "FileInfo.h"

#include <algorithm>
#include <cstring>

BufferedOutput::BufferedOutput() : cText(CHUNK_BYTES + MAX_SPACE) {}

CommitResult BufferedOutput::open(const std::string& name) {
    cUsed = 0;
    cResult = cFile.open(FileInfo::nativeName(name));
    return cResult;
}

void BufferedOutput::store(size_t length) {
    if (cResult)
        cResult = cFile.append(ByteView(cText.data(), length));
}

void BufferedOutput::storeChunk() {
    // Needs cUsed of at least CHUNK_BYTES. If 100 bytes lie past the chunk, those 100 move to the
    // front.
    store(CHUNK_BYTES);
    cUsed -= CHUNK_BYTES;
    std::memmove(cText.chars(), cText.chars() + CHUNK_BYTES, cUsed);
}

void BufferedOutput::append(std::string_view text) {
    append(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// `count` bytes, as much of them at a time as the chunk has room for; put(at, done, length) writes the
// `length` bytes from `done` on at `at`.
template <class Put> void BufferedOutput::appendInPieces(size_t count, Put put) {
    for (size_t done = 0; done < count;) {
        // Afterwards cUsed is below CHUNK_BYTES, so length is at least 1 and the loop advances.
        if (cUsed >= CHUNK_BYTES)
            storeChunk();
        const size_t length = std::min(count - done, CHUNK_BYTES - cUsed);
        put(cText.chars() + cUsed, done, length);
        cUsed += length;
        done += length;
    }
}

void BufferedOutput::append(ByteView bytes) {
    appendInPieces(bytes.size(), [&](char* at, size_t done, size_t length) {
        std::memcpy(at, bytes.data() + done, length);
    });
}

void BufferedOutput::append(size_t count, char c) {
    appendInPieces(count, [c](char* at, size_t, size_t length) { std::memset(at, c, length); });
}

CommitResult BufferedOutput::commit() {
    store(cUsed);
    cUsed = 0;
    if (cResult)
        cResult = cFile.commit();
    return cResult;
}
