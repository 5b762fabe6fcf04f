// The trace dumps, line by line where the text is exact.
#include "ArFile.h"
#include "CoffBuilder.h"
#include "TestSupport.h"
#include "UtDebug.h"

#include <algorithm>
#include <functional>
#include <sstream>

// Checks the text that the print functions and the debug traces produce. Short records are
// compared in full, while the dumps of a whole object and of a library are checked for their
// opening and for chosen fragments. A second group builds an object whose names hold control
// characters, sends it through dumps and traces, and requires the escaped form in each. Dumps go
// to a string stream, whereas traces go to standard output and are captured with their switch
// turned on just for that call.
TEST(CoffPrint, RecordLines) {
    std::ostringstream out;
    print(reloc{0x1A, 5, -2, 2}, out);
    syment s{};
    // The name's first four bytes stay zero from s{}, so the dump shows the string table offset
    // instead of an inline _n_name.
    s._n_offset = 4;
    s.n_scnum = -1;
    s.n_sclass = -1;
    // As a signed byte 255 would print as -1, and as a character it would not print as a number at
    // all.
    s.n_numaux = 255;
    print(s, out);
    aux_file f{};
    f.x_flags = 1;
    print(f, out);
    EXPECT_EQ(
        out.str(),
        "Relocation: r_vaddr=0x0000001a, r_symndx=5, r_offset=-2, r_type=2\n"
        "Symbol: _n_offset=4, n_value=0x00000000, n_scnum=-1, n_type=0x0000, n_sclass=-1, n_numaux=255\n"
        "Aux File: x_offset=0, x_incline=0, x_flags=0x01\n");
    std::ostringstream header;
    filehdr h{};
    h.f_flags = 0x86;
    print(h, header);
    EXPECT_NE(header.str().find("f_flags=0x0086\n"), std::string::npos);
    gnu_lineno old{};
    std::ostringstream oldOut;
    print(old, oldOut);
    EXPECT_EQ(oldOut.str(), "Gnu Line Number: \nl_symndx=0\n");
}

TEST(CoffPrint, DataInGroupsOfFourBytes) {
    std::ostringstream five, thirtyThree, none;
    // The length is passed separately, so the NUL that ends the literal is not dumped as a sixth
    // byte.
    Data(5, "\x01\x02\x03\x04\x05").print(five);
    EXPECT_EQ(five.str(), "01020304 05\n");
    // One byte more than the eight groups of four that fill a line, which forces a second line.
    std::vector<uint8_t> bytes(33, 0xAB);
    Data(33, bytes.data()).print(thirtyThree);
    std::string firstLine;
    for (int i = 0; i < 8; ++i)
        firstLine += "abababab ";
    // The space after the eighth group stays in front of the line end.
    EXPECT_EQ(thirtyThree.str(), firstLine + "\nab\n");
    Data().print(none);
    EXPECT_EQ(none.str(), "\n");
}

TEST(CoffPrint, WholeModelAndLibrary) {
    CoffBuilder b("d.o");
    b.section(".text", STYP_TEXT, 0, words({1}));
    b.symbol("x", 0, 1, C_EXT);
    Coff coff = b.build();
    std::ostringstream out;
    coff.print(out);
    std::string text = out.str();
    // A search backwards from position 0 can match only there, so this tests how the text begins.
    EXPECT_EQ(text.rfind("CoffFile: \n\nFile Header: \n", 0), 0u);
    // The single word 1 is stored low byte first, hence 0100, a group of just two bytes.
    EXPECT_NE(text.find("Raw Data: \n0100\n\n\nSymbol Table: \nIndex[0]= Symbol: _n_name=x,"),
              std::string::npos);
    EXPECT_NE(text.find("\nString Table: \n"), std::string::npos);

    Archive library;
    for (int i = 0; i < 3; ++i)
        library.cObjects.push_back(std::make_unique<Coff>(coff));
    std::ostringstream dump;
    library.print(dump);
    EXPECT_NE(dump.str().find("    Member[2] = \n"), std::string::npos);
    // makeSymbols was not called, so the symbol list is empty between its two headings.
    EXPECT_EQ(dump.str().rfind("Archive: \n  Symbols: \n\n  Members: \n", 0), 0u);
}

namespace {

// An object whose names hold control characters: inline ones for a section and a symbol, long ones in
// the string table, one of them a line end followed by a made-up message.
Coff objectWithControlNames() {
    CoffBuilder b("m.o");
    // Seven characters fit the eight-byte name field, so this name stays inline; the next one has
    // 19 and goes to the string table.
    b.section(".t\x1b[2J", STYP_TEXT, 0, words({1}));
    b.section("a_long_section\rname", STYP_TEXT, 0, words({2}));
    b.symbol("a\tb", 0, 1, C_EXT);
    b.symbol("long_symbol_name\nError - forged", 0, 1, C_EXT);
    return b.build();
}

std::string traced(const char* switchName, const std::function<void()>& body) {
    // The switch is on only while the body runs, so the cases that follow do not trace as well.
    Debug(switchName, 1);
    std::string out = capturedStdout(body);
    Debug(switchName, 0);
    return out;
}

bool holdsControlBesidesLineEnds(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte such as 0xAB is negative and would wrongly count as below
        // 0x20.
        unsigned char u = static_cast<unsigned char>(c);
        return c != '\n' && (u < 0x20 || u == 0x7F);
    });
}

} // namespace

// A dump shows a name's control characters as \x and two hexadecimal digits, as messages do, so that
// every line of it is one of its own.
TEST(CoffPrint, NamesShowControlCharactersEscaped) {
    struct Case {
        const char* what;
        std::function<std::string()> dump;
        const char* shown;
    } cases[] = {
        {"inline section name",
         [] {
             std::ostringstream out;
             objectWithControlNames().print(out);
             return out.str();
         },
         "\n_s_name=.t\\x1b[2J\n"},
        {"inline symbol name",
         [] {
             std::ostringstream out;
             objectWithControlNames().print(out);
             return out.str();
         },
         "Symbol: _n_name=a\\x09b, "},
        {"string table entries",
         [] {
             std::ostringstream out;
             objectWithControlNames().print(out);
             return out.str();
         },
         "]= long_symbol_name\\x0aError - forged\n"},
        {"library symbol index and member name",
         [] {
             Archive library;
             library.cObjects.push_back(std::make_unique<Coff>(objectWithControlNames()));
             library.cObjects.back()->cFileName = "m\a.o";
             // The index is filled here, after the member got its name, since each index line
             // shows both symbol and member.
             library.makeSymbols();
             std::ostringstream out;
             library.print(out);
             return out.str();
         },
         "    'long_symbol_name\\x0aError - forged' -> m\\x07.o\n"},
        {"trace of the library's symbol index",
         [] {
             Archive library;
             library.cObjects.push_back(std::make_unique<Coff>(objectWithControlNames()));
             library.cObjects.back()->cFileName = "m\a.o";
             return traced("Archive::makeSymbols", [&] { library.makeSymbols(); });
         },
         "'long_symbol_name\\x0aError - forged' -> m\\x07.o\n"},
        {"trace of the writer's layout",
         [] {
             // Built before the trace is switched on, so the captured text comes from preWrite
             // alone.
             Coff coff = objectWithControlNames();
             return traced("Coff::preWrite", [&] { coff.preWrite(); });
         },
         "secName=a_long_section\\x0dname\n"},
        {"trace of the functions' line positions",
         [] {
             CoffBuilder b("f.o");
             b.section(".t\x1b[2J", STYP_TEXT, 0, words({1}));
             // The returned symbol index goes into the line record below, which ties that line to
             // this function.
             uint32_t function = b.function("f\nError - forged", 0, 1);
             b.line(".t\x1b[2J", 0, 1, 0, 1, function);
             Coff coff = b.build();
             return traced("Coff::fixupAuxFcns", [&] { coff.preWrite(); });
         },
         "symbol 'f\\x0aError - forged' in section '.t\\x1b[2J'  from "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.dump();
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        EXPECT_FALSE(holdsControlBesidesLineEnds(text)) << text;
        // The check above lets line ends pass, so a raw one inside the symbol name has to be
        // looked for separately.
        EXPECT_EQ(text.find("\nError - forged"), std::string::npos) << text;
    }
}
