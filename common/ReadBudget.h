#pragma once
#include <cstdint>

// What reading one file may cost. The areas of a sound object file, and the member images of a sound
// library, never share bytes, so the bytes copied out of a file never exceed its size; zero-filled
// contents of sections without bytes in the file are held to a cap of their own. A hostile file whose
// areas overlap, or whose members point into each other, runs out of budget instead of multiplying its
// size in memory.
class ReadBudget {
public:
    // Zero-filled contents that one object file may ask for: far more than any device's memory.
    static constexpr uint64_t OBJECT_ZERO_FILL = 16u << 20;
    // The same for all members of one library together.
    static constexpr uint64_t LIBRARY_ZERO_FILL = 64u << 20;

    ReadBudget(uint64_t fileBytes, uint64_t zeroFillBytes)
        : cCopyLeft(fileBytes), cZeroFillLeft(zeroFillBytes), cMemberZeroFillLeft(OBJECT_ZERO_FILL) {}

    // A library's member, extracted, is read as an object file of its own: it may ask for no more than
    // one, or the librarian would write a file that no reader takes.
    void beginMember() { cMemberZeroFillLeft = OBJECT_ZERO_FILL; }

    [[nodiscard]] bool takeCopied(uint64_t bytes) { return take(cCopyLeft, bytes); }
    [[nodiscard]] bool takeZeroFill(uint64_t bytes) {
        if (bytes > cMemberZeroFillLeft || !take(cZeroFillLeft, bytes))
            return false;
        cMemberZeroFillLeft -= bytes;
        return true;
    }

private:
    static bool take(uint64_t& left, uint64_t bytes) {
        if (bytes > left)
            return false;
        left -= bytes;
        return true;
    }

    uint64_t cCopyLeft;
    uint64_t cZeroFillLeft;
    uint64_t cMemberZeroFillLeft;
};
