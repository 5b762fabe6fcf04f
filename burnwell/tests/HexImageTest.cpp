// The image's HEX files: what the reader takes and refuses, and the writer's exact records.
#include "HexImage.h"
#include "RecordingSink.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every record gets the end, the last one too, so an empty string in the list makes an empty line.
std::string lines(std::initializer_list<const char*> records, const char* end = "\r\n") {
    std::string text;
    for (const char* r : records)
        text += std::string(r) + end;
    return text;
}

struct Word {
    char memory; // 'p' program, 'c' configuration
    uint32_t index;
    uint16_t value;
};

// One text and what must come of it. The words listed are those that differ from a blank image, or
// that are worth naming as blank; the comparison covers the whole image all the same. The error is
// matched in full, line number included.
struct ReadCase {
    const char* label;
    std::string text;
    int32_t prog;
    const char* error; // empty: accepted
    std::vector<Word> words;
};

// The addresses in the records count bytes. In ":03000100AABBCCCB" the first byte goes to address
// 1, the high half of word 0, giving 0xAAFF; the next two make word 1, 0xCCBB. The edge cases use
// prog 8: a record at byte 0x0E starts in word 7 and may run into word 8, while one at byte 0x10
// starts in word 8 and is refused.
const ReadCase readCases[] = {
    {"only the end record: all blank", lines({":00000001FF"}), 1024, "", {}},
    {"two words, low byte first",
     lines({":040000003F28230171", ":00000001FF"}),
     1024,
     "",
     {{'p', 0, 0x283F}, {'p', 1, 0x0123}, {'p', 2, 0x3FFF}}},
    {"hexadecimal digits in lower case",
     lines({":040000003f28230171", ":02400e00f13f80", ":00000001ff"}),
     1024,
     "",
     {{'p', 0, 0x283F}, {'p', 1, 0x0123}, {'c', 7, 0x3FF1}}},
    {"a record at an odd address puts its bytes at their own addresses",
     lines({":03000100AABBCCCB"}),
     1024,
     "",
     {{'p', 0, 0xAAFF}, {'p', 1, 0xCCBB}}},
    {"an odd count leaves the last word with its low byte only",
     lines({":0300000011223397"}),
     1024,
     "",
     {{'p', 0, 0x2211}, {'p', 1, 0x0033}}},
    {"a word's high byte in a record before the one with its low byte",
     lines({":0100010012EC", ":0100000034CB"}),
     1024,
     "",
     {{'p', 0, 0x1234}}},
    {"a record of odd length after the one that began its last word",
     lines({":01000300AB51", ":0300000011223397"}),
     1024,
     "",
     {{'p', 0, 0x2211}, {'p', 1, 0xAB33}}},
    {"a configuration word's bytes in two records, the high one first",
     lines({":01400F003F71", ":01400E00F1C0"}),
     1024,
     "",
     {{'c', 7, 0x3FF1}}},
    {"the high byte is not masked", lines({":02000000FFFF00"}), 1024, "", {{'p', 0, 0xFFFF}}},
    {"a record starting at word prog - 1 goes to program memory",
     lines({":04000E0001020304E4"}),
     8,
     "",
     {{'p', 7, 0x0201}, {'p', 8, 0x0403}}},
    {"the configuration record",
     lines({":104000000100020003000400FF3FFF3F6205F13F93"}),
     1024,
     "",
     {{'c', 0, 1}, {'c', 1, 2}, {'c', 2, 3}, {'c', 3, 4}, {'c', 6, 0x0562}, {'c', 7, 0x3FF1}}},
    {"the configuration record of a device with more than 0x2000 program words",
     lines({":024000000100BD"}),
     16384,
     "",
     {{'c', 0, 0x0001}}},
    {"a program record running into word 0x2000 of such a device",
     lines({":043FFE0001000200BC"}),
     16384,
     "",
     {{'p', 0x1FFF, 0x0001}, {'p', 0x2000, 0x0002}}},
    {"extended-address records are ignored, lines after the end record are read",
     lines({":020000040000FA", ":00000001FF", ":02000000FFFF00"}),
     1024,
     "",
     {{'p', 0, 0xFFFF}}},
    {"line feeds alone end lines too",
     lines({":0300000011223397", ":00000001FF"}, "\n"),
     1024,
     "",
     {{'p', 0, 0x2211}, {'p', 1, 0x0033}}},
    {"carriage returns alone end lines too",
     lines({":0300000011223397", ":02000400444472", ":00000001FF"}, "\r"),
     1024,
     "",
     {{'p', 0, 0x2211}, {'p', 1, 0x0033}, {'p', 2, 0x4444}}},
    {"a carriage return too many before a line feed",
     lines({":0300000011223397", ":02000400444472"}, "\r\r\n"),
     1024,
     "",
     {{'p', 0, 0x2211}, {'p', 1, 0x0033}, {'p', 2, 0x4444}}},
    {"a faulty record after carriage returns alone is named by its line",
     lines({":0300000011223397", ":0300000011223398"}, "\r"),
     1024,
     "line 2: the checksum is wrong",
     {}},
    {"characters after the checksum are ignored",
     lines({":0300000011223397  "}),
     1024,
     "",
     {{'p', 0, 0x2211}, {'p', 1, 0x0033}}},
    {"a wrong checksum",
     lines({":00000001FF", ":0300000011223398"}),
     1024,
     "line 2: the checksum is wrong",
     {}},
    {"a record between program memory and the configuration words",
     lines({":020010000102EB"}),
     8,
     "line 1: its bytes lie outside program memory and the configuration words",
     {}},
    {"a record running past configuration word 7",
     lines({":04400E0001020304A4"}),
     1024,
     "line 1: its bytes lie outside program memory and the configuration words",
     {}},
    {"a data-memory record",
     lines({":024200000100BB"}),
     1024,
     "line 1: its bytes lie outside program memory and the configuration words",
     {}},
    {"a record running past word 0x3FFF",
     lines({":047FFE000102030475"}),
     16384,
     "line 1: its bytes run past program memory",
     {}},
    {"an empty line", lines({":00000001FF", "", ":00000001FF"}), 1024, "line 2: the line is empty", {}},
    {"a count that is not hexadecimal",
     lines({":ZZ000001FF"}),
     1024,
     "line 1: the byte count 'ZZ' is not hexadecimal",
     {}},
    {"a data byte that is not hexadecimal",
     lines({":0300000011G23397"}),
     1024,
     "line 1: the data byte 'G2' is not hexadecimal",
     {}},
    {"a line that ends early", lines({":0400"}), 1024, "line 1: the line ends before its address", {}},
    {"a record that ends before its checksum",
     lines({":03000000112233"}),
     1024,
     "line 1: the line ends before its checksum",
     {}},
};

TEST(HexImageReader, TakesTheWordsAndRefusesTheFaultyLine) {
    for (const ReadCase& c : readCases) {
        ImageSet image;
        // Zeros are not blank, so the comparison below fails if the reader leaves data memory as
        // it found it.
        image.data.fill(0);
        std::string error;
        const bool ok = readHexImage(c.text, c.prog, image, error);
        EXPECT_EQ(ok, *c.error == 0) << c.label;
        // The text is compared only after a refusal; what error holds after a success is not
        // tested.
        EXPECT_EQ(ok ? "" : error, c.error) << c.label;
        if (!ok)
            continue;
        // Starts from a new ImageSet, so a word that the reader changed without being listed shows
        // as a difference.
        ImageSet expected;
        for (const Word& w : c.words)
            (w.memory == 'p' ? expected.program[w.index] : expected.config[w.index]) = w.value;
        EXPECT_TRUE(image == expected) << c.label << ": all 1024 data bytes blank, the rest as listed";
    }
}

TEST(HexImageWriter, WritesNonBlankGroupsAndTheConfigurationRecord) {
    ImageSet image;
    image.program[0] = 0x283F;
    // Its record, at byte address 0x0010, holds FF3F for this word as for its blank neighbours;
    // only its presence shows that the unmasked value was tested.
    image.program[9] = 0x7FFF;  // bits 14 and 15 are not saved, but the group is not blank
    // With prog 17 the whole groups end at word 15, so no third program record may appear.
    image.program[17] = 0x1234; // beyond (prog / 8) * 8
    image.config = {1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x0562, 0x3FF1};
    EXPECT_EQ(hexImageText(image, 17), ":100000003F28FF3FFF3FFF3FFF3FFF3FFF3FFF3FD7\r\n"
                                       ":10001000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FF0\r\n"
                                       ":104000000100020003000400FF3FFF3F6205F13F93\r\n"
                                       ":00000001FF\r\n");
    // A blank image still gets its configuration record and the end record.
    EXPECT_EQ(hexImageText(ImageSet{}, 1024), ":10400000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FC0\r\n"
                                              ":00000001FF\r\n");
}

TEST(HexImageWriter, ProgramWordsInTheConfigurationWordsPlaceAreLeftOut) {
    ImageSet image;
    // The words on each side of the gap, 0x1FFF and 0x2008, must survive, which shows that just
    // the one group of eight is left out.
    image.program[0x1FFF] = 0x0001;
    image.program[0x2000] = 0x1234;
    image.program[0x2008] = 0x0002;
    const std::string text = hexImageText(image, 16384);
    ImageSet back;
    std::string error;
    ASSERT_TRUE(readHexImage(text, 16384, back, error)) << error;
    // The dropped word must come back blank, and nowhere else, so the original is blanked there
    // before the two are compared.
    image.program[0x2000] = 0x3FFF;
    EXPECT_TRUE(back == image);
}

TEST(HexImageWriter, WritesAtMostProgOverEightRecordsAndReadsBackTheSameWords) {
    ImageSet image;
    // Fills the words beyond prog as well, so that word 1000 would be seen if it were written.
    // Neighbouring words differ, so no group is blank and none is skipped.
    for (size_t i = 0; i < ImageSet::ProgramWords; ++i)
        image.program[i] = static_cast<uint16_t>((i * 7) & 0x3FFF);
    image.config = {1, 2, 3, 4, 5, 6, 0x0562, 0x3FF1};
    const std::string text = hexImageText(image, 1001);
    // 1001 / 8 gives 125 program records; the other two lines are the configuration and end
    // records.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 125 + 2);

    ImageSet back;
    std::string error;
    ASSERT_TRUE(readHexImage(text, 1001, back, error)) << error;
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(back.program[i], image.program[i]) << i;
    EXPECT_EQ(back.program[1000], 0x3FFF) << "word 1000 is not written with prog 1001";
    // The values all fit in 14 bits, so the mask on saving does not change them.
    EXPECT_EQ(back.config, image.config);
}

TEST(HexImageFile, ALoadCommitsOnlyASoundFile) {
    ScratchDir dir;
    RecordingSink sink;
    ImageSet set;
    set.program[5] = 0x0055;
    const ImageSet before = set;

    // The first record is sound and the second is not: had the load worked on the caller's set
    // directly, word 0 would now be 0x2211 and word 5 blank.
    dir.write("bad.hex", lines({":0300000011223397", ":0300000011223398"}));
    EXPECT_FALSE(LoadHexFile(dir / "bad.hex", set, 1024, sink));
    EXPECT_TRUE(set == before);
    EXPECT_EQ(sink.fileNameBox, "");
    EXPECT_EQ(sink.errors, (std::vector<std::string>{"Error in HEX file '" + (dir / "bad.hex") +
                                                     "', line 2: the checksum is wrong."}));

    EXPECT_FALSE(LoadHexFile(dir / "none.hex", set, 1024, sink));
    EXPECT_EQ(sink.errors.back(),
              "Could not read HEX file '" + (dir / "none.hex") + "': the file does not exist.");
    // A folder can't be read as a file, and this too must leave the set alone.
    EXPECT_FALSE(LoadHexFile(dir.path(), set, 1024, sink));
    EXPECT_TRUE(set == before);

    dir.write("good.hex", lines({":0300000011223397", ":00000001FF"}));
    ASSERT_TRUE(LoadHexFile(dir / "good.hex", set, 1024, sink));
    EXPECT_EQ(set.program[0], 0x2211);
    // The mark from before the load is gone: a load replaces the image and does not merge into it.
    EXPECT_EQ(set.program[5], 0x3FFF) << "the set is blank before the file is read";
    EXPECT_EQ(sink.fileNameBox, dir / "good.hex");
}

TEST(HexImageFile, SaveWritesTheWholeFileOrNothing) {
    ScratchDir dir;
    RecordingSink sink;
    ImageSet set;
    set.program[0] = 0x283F;
    ASSERT_TRUE(SaveHexFile(dir / "out.hex", set, 1024, sink));
    EXPECT_EQ(readText(dir / "out.hex"), hexImageText(set, 1024));
    // The folders do not exist, so no file can be created there.
    EXPECT_FALSE(SaveHexFile(dir / "no/such/folder/out.hex", set, 1024, sink));
    ASSERT_EQ(sink.errors.size(), 1u);
    // A search from the end that may match only at position 0, that is, a test for how the message
    // begins.
    EXPECT_EQ(sink.errors[0].rfind("Could not write HEX file '", 0), 0u);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"out.hex"})) << "no temporary file left behind";
}

// A run whose files may not grow past `limit` bytes (the shell's ulimit -f), in a child process as a user
// starts the program: 0 when the save said it failed, 1 when it claimed success, 2 when it said nothing.
int saveUnderFileSizeLimit(const std::string& path, const ImageSet& set, rlim_t limit) {
    // The limit holds for a whole process, so it is set in a child; set here, it would bind the
    // test program and every test after this one.
    const pid_t child = fork();
    if (child == 0) {
        rlimit size{};
        getrlimit(RLIMIT_FSIZE, &size);
        // Only the soft limit is changed. A write past it raises SIGXFSZ, which by default ends
        // the process, so a save that is to report the failure must not be ended by that signal.
        size.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &size);
        RecordingSink sink;
        // The size 2048 must match the one the calling test uses to work out its limits.
        const bool saved = SaveHexFile(path, set, 2048, sink);
        const bool said =
            sink.errors.size() == 1 && sink.errors[0].rfind("Could not write HEX file '", 0) == 0;
        // Leaves without exit handlers or flushing the stdio buffers copied from the parent, which
        // would otherwise be written twice. The exit code is the only thing the parent learns from
        // the child.
        _exit(saved ? 1 : said ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(WIFSIGNALED(status)) << "the run ended by signal " << WTERMSIG(status);
    // -1 for a child ended by a signal, so that the caller's comparison with 0 fails as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HexImageFile, ASaveOverTheFileSizeLimitSaysSoAndLeavesTheOldFile) {
    ImageSet set;
    // No group of these words is blank, so all 256 program records are written, 45 bytes each with
    // the line end. With the configuration record and the 13 bytes of the end record the file has
    // 11578 bytes.
    for (size_t i = 0; i < 2048; ++i)
        set.program[i] = static_cast<uint16_t>(i & 0x3FFF);
    const struct {
        const char* label;
        bool existing;
        rlim_t limit;
    } cases[] = {
        {"a new file, no byte allowed", false, 0},
        {"a new file cut within its records", false, 1000},
        {"an old file replaced, cut within the records", true, 1000},
        {"an old file replaced, cut at the last record", true, hexImageText(set, 2048).size() - 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        // The old file is just an end record, so it can't be taken for the start of the new one.
        if (c.existing)
            dir.write("image.hex", ":00000001FF\r\n");
        EXPECT_EQ(saveUnderFileSizeLimit(dir / "image.hex", set, c.limit), 0);
        EXPECT_EQ(dir.entries(),
                  c.existing ? std::vector<std::string>{"image.hex"} : std::vector<std::string>{})
            << "no half file, under its name or another";
        if (c.existing) {
            // The old text must be whole, so the new text may not be written over it before all of
            // it is known to fit.
            EXPECT_EQ(readText(dir / "image.hex"), ":00000001FF\r\n");
        }
    }
}

} // namespace
