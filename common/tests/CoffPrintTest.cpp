// The trace dumps, line by line where the text is exact.
#include "ArFile.h"
#include "CoffBuilder.h"
#include "TestSupport.h"

#include <sstream>

TEST(CoffPrint, RecordLines) {
    std::ostringstream out;
    print(reloc{0x1A, 5, -2, 2}, out);
    syment s{};
    s._n_offset = 4;
    s.n_scnum = -1;
    s.n_sclass = -1;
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
    Data(5, "\x01\x02\x03\x04\x05").print(five);
    EXPECT_EQ(five.str(), "01020304 05\n");
    std::vector<uint8_t> bytes(33, 0xAB);
    Data(33, bytes.data()).print(thirtyThree);
    std::string firstLine;
    for (int i = 0; i < 8; ++i)
        firstLine += "abababab ";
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
    EXPECT_EQ(text.rfind("CoffFile: \n\nFile Header: \n", 0), 0u);
    EXPECT_NE(text.find("Raw Data: \n0100\n\n\nSymbol Table: \nIndex[0]= Symbol: _n_name=x,"),
              std::string::npos);
    EXPECT_NE(text.find("\nString Table: \n"), std::string::npos);

    Archive library;
    for (int i = 0; i < 3; ++i)
        library.cObjects.push_back(std::make_unique<Coff>(coff));
    std::ostringstream dump;
    library.print(dump);
    EXPECT_NE(dump.str().find("    Member[2] = \n"), std::string::npos);
    EXPECT_EQ(dump.str().rfind("Archive: \n  Symbols: \n\n  Members: \n", 0), 0u);
}
