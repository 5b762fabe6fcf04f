/*
 * Supplies the tools' banner texts as string literals, which callers may keep for the whole run
 * but must not change or free. Each banner spells out the version itself, so a new version has to
 * be entered in every one of them.
 */
#pragma once

// Fixed banner texts of the tools.
class Version {
public:
    static const char* linker() { return "ZELBIND 3.93, Linker"; }
    static const char* librarian() { return "ZELARC 3.93, Librarian"; }
    static const char* coff2cod_short() { return "ZELSYM 3.93"; }
    static const char* coff2cod() { return "ZELSYM 3.93, COFF to COD File Converter"; }
    static const char* coff2hex() { return "ZELIMG 3.93, COFF to HEX File Converter"; }
    static const char* coffdump() { return "ZELDUMP 3.93, COFF Dump Utility"; }
    static const char* coddump() { return "ZELPEEK 3.93, COD Dump Utility"; }
    static const char* disasm() { return "ZELDECO 3.93, COFF Disassembler"; }
    static const char* notice() { return "Copyright (c) 2026 KMC Tool Chain Developers"; }
};
