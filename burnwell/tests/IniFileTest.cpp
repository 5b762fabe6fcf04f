// The ini files: integers as the programmer writes them, names without regard to letter case, and the
// text that is written back.
#include "IniFile.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

namespace {

struct IntegerCase {
    const char* text;
    std::optional<int32_t> value;
};

const IntegerCase integerCases[] = {
    {"10", 10},
    {" $3FFF ", 0x3FFF},
    {"$3fff", 0x3FFF},
    {"0x10", 16},
    {"-5", -5},
    {"+7", 7},
    {"$FFFFFFFF", -1},
    {"-2147483648", INT32_MIN},
    {"2147483647", INT32_MAX},
    {"2147483648", std::nullopt},
    {"$100000000", std::nullopt},
    {"12a", std::nullopt},
    {"1 2", std::nullopt},
    {"", std::nullopt},
    {"$", std::nullopt},
    {"-", std::nullopt},
};

TEST(IniFile, IntegersAreDecimalOrDollarHexadecimal) {
    for (const IntegerCase& c : integerCases)
        EXPECT_EQ(parseIniInteger(c.text), c.value) << "'" << c.text << "'";
}

TEST(IniFile, NamesIgnoreLetterCaseAndTheFirstOfTwoKeysCounts) {
    IniFile ini;
    ini.parse("; a comment\r\n"
              "[KM14A]\r\n"
              "ID = $560 \r\n"
              "id=7\r\n"
              "prog=abc\r\n"
              "noequals\r\n"
              "[Other]\n"
              "flag=1\n"
              "[km14a]\r\n"
              "data=32\r\n");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"KM14A", "Other"}));
    EXPECT_EQ(ini.readInteger("km14a", "Id", 0), 0x560);
    EXPECT_EQ(ini.readInteger("KM14A", "DATA", 0), 32);
    EXPECT_EQ(ini.readInteger("KM14A", "prog", 99), 99);
    EXPECT_EQ(ini.readInteger("KM14A", "missing", -3), -3);
    EXPECT_EQ(ini.readInteger("nowhere", "ID", 4), 4);
    EXPECT_TRUE(ini.readBool("other", "FLAG", false));
    EXPECT_EQ(ini.readString("KM14A", "ID", ""), "$560");
    EXPECT_EQ(ini.keys("KM14A"), (std::vector<std::string>{"ID", "prog", "data"}));
}

// The device table and the settings are edited by hand in whatever editor the user has: every shape of
// line end and the byte order mark some editors put first read the same keys.
struct LineShapeCase {
    const char* label;
    std::string text;
};

const LineShapeCase lineShapeCases[] = {
    {"line feeds", "[KM14A]\nprog=$800\ndata=128\n[KM16]\nprog=$1000\n"},
    {"CR LF", "[KM14A]\r\nprog=$800\r\ndata=128\r\n[KM16]\r\nprog=$1000\r\n"},
    {"carriage returns alone", "[KM14A]\rprog=$800\rdata=128\r[KM16]\rprog=$1000\r"},
    {"a mix", "[KM14A]\r\nprog=$800\rdata=128\n[KM16]\r\r\nprog=$1000"},
    {"a byte order mark", "\xEF\xBB\xBF[KM14A]\r\nprog=$800\r\ndata=128\r\n[KM16]\r\nprog=$1000\r\n"},
    {"no line end after the last line", "[KM14A]\r\nprog=$800\r\ndata=128\r\n[KM16]\r\nprog=$1000"},
    {"a carriage return alone after the last line", "[KM14A]\nprog=$800\ndata=128\n[KM16]\nprog=$1000\r"},
    {"blank lines, blanks and tabs", "\r\n [KM14A]\t\r\n\r\nprog\t=\t$800 \r\n data = 128\t\r\n\r\n"
                                     "[KM16]\r\nprog=$1000\r\n\r\n"},
    {"text after a section's first bracket",
     "[KM14A] ; rev. [B]\r\nprog=$800\r\ndata=128\r\n[KM16]]\r\nprog=$1000\r\n"},
    {"a Ctrl-Z after the last line", "[KM14A]\r\nprog=$800\r\ndata=128\r\n[KM16]\r\nprog=$1000\r\n\x1A"},
};

TEST(IniFile, ReadsTheSameKeysWhateverShapeItsLinesHave) {
    for (const LineShapeCase& c : lineShapeCases) {
        SCOPED_TRACE(c.label);
        IniFile ini;
        ini.parse(c.text);
        EXPECT_EQ(ini.sections(), (std::vector<std::string>{"KM14A", "KM16"}));
        EXPECT_EQ(ini.keys("KM14A"), (std::vector<std::string>{"prog", "data"}));
        EXPECT_EQ(ini.readInteger("KM14A", "prog", 0), 0x800);
        EXPECT_EQ(ini.readInteger("KM14A", "data", 0), 128);
        EXPECT_EQ(ini.readInteger("KM16", "prog", 0), 0x1000);
    }
}

TEST(IniFile, WritesSectionsInOrderWithCrLf) {
    IniFile ini;
    ini.writeString("General", "top", "10");
    ini.writeBool("General", "dtr_data", true);
    ini.writeInteger("Comm", "commport", -1);
    ini.writeInteger("general", "TOP", 20);
    ini.writeString("General", "Edit_datapath", "a\r\nb");
    EXPECT_EQ(ini.text(),
              "[General]\r\ntop=20\r\ndtr_data=1\r\nEdit_datapath=a  b\r\n\r\n[Comm]\r\ncommport=-1\r\n");
    ini.eraseSection("GENERAL");
    EXPECT_EQ(ini.text(), "[Comm]\r\ncommport=-1\r\n");
    ini.writeString("General", "left", "5");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Comm", "General"}));
}

// The device table is a file for its users to edit: what they wrote beside the keys outlives the program's
// rewrites of it.
TEST(IniFile, CommentsAndLinesOfNoKeyAreWrittenBackWhereTheyStood) {
    IniFile ini;
    ini.parse("; devices of the lab\r\n"
              "\r\n"
              "[KM14A]\r\n"
              "; from the data sheet\r\n"
              "ID=$560\r\n"
              "id=7\r\n"
              "noequals\r\n"
              "=5\r\n"
              "prog=$400\r\n");
    EXPECT_EQ(ini.keys("KM14A"), (std::vector<std::string>{"ID", "prog"}));
    ini.writeString("km14a", "prog", "$800");
    ini.writeString("KM14A", "data", "64");
    EXPECT_EQ(ini.text(), "; devices of the lab\r\n"
                          "[KM14A]\r\n"
                          "; from the data sheet\r\n"
                          "ID=$560\r\n"
                          "id=7\r\n"
                          "noequals\r\n"
                          "=5\r\n"
                          "prog=$800\r\n"
                          "data=64\r\n");
    EXPECT_EQ(ini.readInteger("KM14A", "id", 0), 0x560);

    // A section written afresh keeps the lines of no key after the keys it keeps.
    IniFile fresh;
    fresh.writeString("KM14A", "prog", "$200");
    ini.takeSection(fresh, "KM14A");
    EXPECT_EQ(ini.text(), "; devices of the lab\r\n"
                          "[KM14A]\r\n"
                          "prog=$200\r\n"
                          "; from the data sheet\r\n"
                          "ID=$560\r\n"
                          "id=7\r\n"
                          "noequals\r\n"
                          "=5\r\n"
                          "data=64\r\n");
}

TEST(IniFile, SavesAndLoadsBackAndReportsWhatFails) {
    ScratchDir dir;
    IniFile ini;
    ini.writeString("KM14A", "prog", "$400");
    std::string error;
    ASSERT_TRUE(ini.save(dir / "KmcDefs.ini", error)) << error;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"KmcDefs.ini"}));
    IniFile back;
    ASSERT_TRUE(back.load(dir / "KmcDefs.ini", error));
    EXPECT_EQ(back.readInteger("km14a", "PROG", 0), 0x400);

    EXPECT_FALSE(ini.save(dir / "missing/KmcDefs.ini", error));
    EXPECT_FALSE(error.empty());
    // A missing file is an empty one; a file that is there but cannot be read is no empty file.
    EXPECT_TRUE(back.load(dir / "absent.ini", error));
    EXPECT_TRUE(back.sections().empty());
    EXPECT_FALSE(back.load(dir.path(), error)) << "a folder is no ini file";
    EXPECT_EQ(error, "it is not a regular file");
}

// The programmer reads back no file above SizeLimit: a larger one is not written, and the file of before
// stays, rather than an unreadable one that would read as an empty table or empty settings.
struct SaveSizeCase {
    size_t size; // of the text written
    bool saved;
};

const SaveSizeCase saveSizeCases[] = {
    {IniFile::SizeLimit - 1, true},
    {IniFile::SizeLimit, true},
    {IniFile::SizeLimit + 1, false},
    {2 * IniFile::SizeLimit, false},
};

TEST(IniFile, AFileLargerThanTheProgramReadsIsNotWritten) {
    for (const SaveSizeCase& c : saveSizeCases) {
        SCOPED_TRACE(c.size);
        ScratchDir dir;
        dir.write("KmcDefs.ini", "[KM14A]\r\nprog=$400\r\n");
        IniFile ini;
        const std::string frame = "[A]\r\nk=\r\n";
        ini.writeString("A", "k", std::string(c.size - frame.size(), '9'));
        ASSERT_EQ(ini.text().size(), c.size);
        std::string saveError;
        EXPECT_EQ(ini.save(dir / "KmcDefs.ini", saveError), c.saved);
        EXPECT_EQ(saveError, c.saved ? "" : "it would be larger than the 4194304 bytes that are read back");
        IniFile back;
        std::string loadError;
        ASSERT_TRUE(back.load(dir / "KmcDefs.ini", loadError)) << loadError;
        EXPECT_EQ(back.sections(), (std::vector<std::string>{c.saved ? "A" : "KM14A"}));
        EXPECT_EQ(dir.files(), (std::vector<std::string>{"KmcDefs.ini"}));
    }
}

} // namespace
