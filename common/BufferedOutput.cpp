#include "BufferedOutput.h"

#include "FileInfo.h"

#include <algorithm>
#include <cstring>

BufferedOutput::BufferedOutput() : cText(std::make_unique_for_overwrite<char[]>(CHUNK_BYTES + MAX_SPACE)) {}

CommitResult BufferedOutput::open(const std::string& name) {
    cUsed = 0;
    cResult = cFile.open(FileInfo::nativeName(name));
    return cResult;
}

void BufferedOutput::store(size_t length) {
    if (cResult)
        cResult = cFile.append(ByteView(reinterpret_cast<const uint8_t*>(cText.get()), length));
}

void BufferedOutput::storeChunk() {
    store(CHUNK_BYTES);
    cUsed -= CHUNK_BYTES;
    std::memmove(cText.get(), cText.get() + CHUNK_BYTES, cUsed);
}

void BufferedOutput::append(std::string_view text) {
    append(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void BufferedOutput::append(ByteView bytes) {
    const uint8_t* from = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        if (cUsed >= CHUNK_BYTES)
            storeChunk();
        size_t length = std::min(left, CHUNK_BYTES - cUsed);
        std::memcpy(cText.get() + cUsed, from, length);
        cUsed += length;
        from += length;
        left -= length;
    }
}

void BufferedOutput::append(size_t count, char c) {
    while (count > 0) {
        if (cUsed >= CHUNK_BYTES)
            storeChunk();
        size_t length = std::min(count, CHUNK_BYTES - cUsed);
        std::memset(cText.get() + cUsed, c, length);
        cUsed += length;
        count -= length;
    }
}

CommitResult BufferedOutput::commit() {
    store(cUsed);
    cUsed = 0;
    if (cResult)
        cResult = cFile.commit();
    return cResult;
}
