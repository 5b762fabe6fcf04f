// Source files read a line at a time: where lines end, and lines longer than the reader's buffer given
// whole in pieces, also when a line end's '\r' falls at the buffer's edge.
#include "SourceLines.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

namespace {

constexpr size_t BUFFER = SourceLines::BUFFER_BYTES;

struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

std::string run(size_t length, char c = 'x') {
    return std::string(length, c);
}

const LinesCase linesCases[] = {
    {"Empty", "", {}},
    {"LastLineWithoutLineEnd", "a\nb", {"a", "b"}},
    {"LineEndsOfBothKinds", "a\r\nb\n\r\n\n", {"a", "b", "", ""}},
    {"CarriageReturnAloneStaysInTheLine", "a\rb\r\r\n\r", {"a\rb\r", ""}},
    {"LineAsLongAsTheBuffer", run(BUFFER) + "\nnext", {run(BUFFER), "next"}},
    // The long line starts at an offset that is no multiple of a cache line: the buffer keeps it there.
    {"LineAsLongAsTheBufferAfterAShortOne",
     run(36, 's') + "\n" + run(BUFFER) + "\r\nnext",
     {run(36, 's'), run(BUFFER), "next"}},
    {"LineEndsJustPastTheBuffer", run(BUFFER - 1) + "\r\nnext", {run(BUFFER - 1), "next"}},
    {"CarriageReturnAtTheBuffersEdgeBeforeText", run(BUFFER - 1) + "\rz\n", {run(BUFFER - 1) + "\rz"}},
    {"LongLineAtTheEnd", run(3 * BUFFER + 5) + "\r", {run(3 * BUFFER + 5)}},
    {"LongLinesOneAfterTheOther",
     run(BUFFER + 1, 'a') + "\n" + run(2 * BUFFER, 'b') + "\r\n",
     {run(BUFFER + 1, 'a'), run(2 * BUFFER, 'b')}},
};

class SourceLinesRead : public testing::TestWithParam<LinesCase> {};

TEST_P(SourceLinesRead, GivesEveryLineWhole) {
    ScratchDir dir;
    writeText(dir / "s.asm", GetParam().text);
    SourceLines source;
    ASSERT_TRUE(source.open(dir / "s.asm"));
    std::vector<std::string> lines;
    std::string_view piece;
    while (source.nextLine(piece)) {
        std::string& line = lines.emplace_back(piece);
        while (source.nextPiece(piece)) {
            EXPECT_FALSE(piece.empty());
            line += piece;
        }
    }
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(SourceLines, SourceLinesRead, testing::ValuesIn(linesCases),
                         [](const testing::TestParamInfo<LinesCase>& info) { return info.param.name; });

// A line's pieces not asked for are passed over: the next line is the one after it.
TEST(SourceLines, NextLinePassesOverTheRestOfALongLine) {
    ScratchDir dir;
    writeText(dir / "s.asm", run(2 * BUFFER + 3) + "\nshort\n");
    SourceLines source;
    ASSERT_TRUE(source.open(dir / "s.asm"));
    std::string_view piece;
    ASSERT_TRUE(source.nextLine(piece));
    EXPECT_EQ(piece.size(), BUFFER);
    ASSERT_TRUE(source.nextLine(piece));
    EXPECT_EQ(piece, "short");
    EXPECT_FALSE(source.nextLine(piece));
}

// Also when the long line starts at an offset that is no multiple of a cache line, where the buffer keeps
// what is left of its bytes a few places from its front.
TEST(SourceLines, ALongLineAfterAShortOneComesInPiecesAsLongAsTheBuffer) {
    ScratchDir dir;
    writeText(dir / "s.asm", run(36, 's') + "\n" + run(2 * BUFFER + 3) + "\nshort\n");
    SourceLines source;
    ASSERT_TRUE(source.open(dir / "s.asm"));
    std::string_view piece;
    ASSERT_TRUE(source.nextLine(piece));
    EXPECT_EQ(piece, run(36, 's'));
    ASSERT_TRUE(source.nextLine(piece));
    EXPECT_EQ(piece.size(), BUFFER);
    ASSERT_TRUE(source.nextPiece(piece));
    EXPECT_EQ(piece.size(), BUFFER);
    ASSERT_TRUE(source.nextLine(piece));
    EXPECT_EQ(piece, "short");
    EXPECT_FALSE(source.nextLine(piece));
}

} // namespace
