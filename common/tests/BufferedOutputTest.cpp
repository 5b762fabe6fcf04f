// An output made through the buffer: the same bytes as one write, whatever the pieces and however they
// straddle the chunks, and a failure to store them given back by commit().
#include "BufferedOutput.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr size_t CHUNK = BufferedOutput::CHUNK_BYTES;

// Pieces of every kind, in an order that makes them cross chunk boundaries at every offset kind: text
// appended, runs of one character, and space filled in place.
std::string writePieces(BufferedOutput& out) {
    std::string expected;
    for (size_t k = 0; expected.size() < 3 * CHUNK + 12345; ++k) {
        const std::string text(k % 97 + 1, static_cast<char>('a' + k % 26));
        switch (k % 3) {
        case 0:
            out.append(text);
            expected += text;
            break;
        case 1:
            out.append(k % 501, '-');
            expected.append(k % 501, '-');
            break;
        default: {
            char* p = out.space(BufferedOutput::MAX_SPACE);
            std::memcpy(p, text.data(), text.size());
            out.filled(p + text.size());
            expected += text;
        }
        }
    }
    // One piece far longer than a chunk.
    const std::string longPiece(2 * CHUNK + 7, 'L');
    out.append(longPiece);
    return expected + longPiece;
}

TEST(BufferedOutput, PutsThePiecesInPlaceAsOneFile) {
    ScratchDir dir;
    BufferedOutput out;
    ASSERT_TRUE(out.open(dir / "out.txt"));
    const std::string expected = writePieces(out);
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readText(dir / "out.txt"), expected);
}

TEST(BufferedOutput, NothingAppearsBeforeTheCommit) {
    ScratchDir dir;
    writeText(dir / "out.txt", "old");
    BufferedOutput out;
    ASSERT_TRUE(out.open(dir / "out.txt"));
    out.append(std::string(3 * CHUNK, 'x'));
    EXPECT_EQ(readText(dir / "out.txt"), "old");
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readText(dir / "out.txt"), std::string(3 * CHUNK, 'x'));
}

TEST(BufferedOutput, AFolderThatCannotBeWrittenIsAFailureOfOpenAndCommit) {
    ScratchDir dir;
    BufferedOutput out;
    EXPECT_FALSE(out.open(dir / "missing/out.txt"));
    EXPECT_FALSE(out.ok());
    out.append(std::string(2 * CHUNK, 'x'));
    EXPECT_FALSE(out.commit());
}

} // namespace
