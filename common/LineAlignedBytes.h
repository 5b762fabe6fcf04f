#pragma once
// Room for bytes that starts at the start of a cache line, for the bytes of a file to be read into or
// stored from.
//
// The system copies between a file's cache and memory at a fraction of its speed when each store seems to
// overlap the load after it: when the memory lies 1 to 31 bytes further into a page than the file's bytes
// lie into theirs, a read takes ten times as long (a 400 KB executable: 0.23 ms instead of 0.03 ms, as a
// large block of the heap often lies for a whole file), and when it lies 1 to 24 bytes less far, a write
// takes twice as long. Room that starts at a cache line is never so placed for bytes read from or stored
// at a file offset that is a multiple of the line's size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

class LineAlignedBytes {
public:
    static constexpr size_t LINE_BYTES = 64;

    LineAlignedBytes() = default;
    // Room for `size` bytes, not made zero, as reading over them costs their copy alone; throws
    // std::bad_alloc when memory has none. The room is taken a line longer from the heap and starts at its
    // first line: a block asked for with its alignment cost the heap a search and a split each time.
    explicit LineAlignedBytes(size_t size)
        : cRoom(std::make_unique_for_overwrite<uint8_t[]>(roomFor(size))), cData(firstLine(cRoom.get())) {}
    // A moved-from room is left without bytes.
    LineAlignedBytes(LineAlignedBytes&& other) noexcept
        : cRoom(std::move(other.cRoom)), cData(std::exchange(other.cData, nullptr)) {}
    LineAlignedBytes& operator=(LineAlignedBytes&& other) noexcept {
        cRoom = std::move(other.cRoom);
        cData = std::exchange(other.cData, nullptr);
        return *this;
    }

    uint8_t* data() { return cData; }
    const uint8_t* data() const { return cData; }
    char* chars() { return reinterpret_cast<char*>(cData); }

private:
    static size_t roomFor(size_t size) {
        if (size > SIZE_MAX - LINE_BYTES)
            throw std::bad_alloc();
        return size + LINE_BYTES - 1;
    }
    static uint8_t* firstLine(uint8_t* room) {
        return room + (LINE_BYTES - reinterpret_cast<uintptr_t>(room) % LINE_BYTES) % LINE_BYTES;
    }

    std::unique_ptr<uint8_t[]> cRoom;
    // Where the bytes start in the room, kept as a pointer: a buffer's every line asks for it.
    uint8_t* cData = nullptr;
};
