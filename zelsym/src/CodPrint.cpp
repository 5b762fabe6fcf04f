// Diagnostic dumps of a COD model and its records; the converter's normal runs never call them.
#include "Cod.h"
#include "CodFields.h"

#include "Data.h"
#include "UtMisc.h"

#include <cstring>
#include <iomanip>

namespace {

// symbolTypeName gives null for a type it has no name for, and streaming a null string is
// undefined, so the test comes first.
void printTypeName(std::ostream& out, unsigned type) {
    if (const char* name = symbolTypeName(type))
        out << ", <" << name << ">";
    else
        out << ", <bad type>";
}

void printField(std::ostream& out, uint8_t value) {
    // Without the cast the stream would print the byte as a character: 65 would show as "A".
    out << static_cast<int>(value);
}
// This overload keeps 16-bit fields whole. With only the uint8_t one, a value of 300 would convert
// silently and print as 44.
void printField(std::ostream& out, int16_t value) {
    out << value;
}
template <size_t N> void printField(std::ostream& out, const char (&area)[N]) {
    // A text that fills its area has no closing zero, so strnlen stops at N instead of running on
    // into the next field.
    out << printableText(std::string(area, strnlen(area, N)));
}
// Byte areas are shown as numbers and char areas as text; the element type alone decides which
// overload is taken.
template <size_t N> void printField(std::ostream& out, const uint8_t (&spare)[N]) {
    for (uint8_t byte : spare)
        out << static_cast<int>(byte) << ' ';
}

} // namespace

void Block::print(std::ostream& out) const {
    out << "Block: "
        << "--sizeof(Block)=" << COD_BLOCK_SIZE << std::endl;
    Data(COD_BLOCK_SIZE, Bytes).print(out);
    out << std::endl;
}

void Directory::print(std::ostream& out) const {
    out << "Directory: " << std::endl;
    for (int i = 0; i < COD_INDEX_ENTRIES; ++i)
        if (Index[i] != 0)
            out << "   Index[" << i << "]=" << Index[i] << std::endl;
    // The field table calls this once per field, in offset order, and the type of `field` picks
    // the printField overload. A field added to visitDirectoryFields therefore shows up here too,
    // provided an overload fits its type.
    visitDirectoryFields(*this, [&](int, const char* name, const auto& field) {
        out << "   " << name << "=";
        printField(out, field);
        out << std::endl;
    });
}

void Symbol::print(std::ostream& out) const {
    // std::setw holds for the next item only, so it is repeated before each value. The name is cut
    // at its first zero and not at NameLen, so the dump shows both even where they disagree.
    out << "Symbol: "
        << "   NameLen=" << std::setw(3) << static_cast<int>(NameLen) << ",  Name=" << std::setw(13)
        << printableText(std::string(Name, strnlen(Name, MAX_LENGTH))) << ",  SymbolType=" << std::setw(3)
        << static_cast<int>(SymbolType) << ",  SymbolValue=" << std::setw(4) << SymbolValue;
    printTypeName(out, SymbolType);
    out << std::endl << std::endl;
}

void SourceName::print(std::ostream& out) const {
    out << "SourceName: "
        << "   FileNameLen=" << std::setw(3) << static_cast<int>(FileNameLen)
        << ",  FileName=" << printableText(std::string(FileName, strnlen(FileName, MAX_LENGTH))) << std::endl;
}

void LineInfo::print(std::ostream& out) const {
    out << "LineInfo: "
        << "   FileNum=" << std::setw(3) << static_cast<int>(FileNum) << ",  Flags=" << std::setw(4)
        << hexPrint(Flags, 1) << ",  Line=" << std::setw(5) << Line << ",  CodeAddress=" << std::setw(5)
        << hexPrint(CodeAddress, 2) << std::endl;
}

void MemoryMap::print(std::ostream& out) const {
    out << "MemoryMap: "
        << "   Start=" << std::setw(5) << hexPrint(Start, 2) << ",  Last=" << std::setw(5)
        << hexPrint(Last, 2) << std::endl;
}

void LongSymbol::print(std::ostream& out) const {
    out << "LongSymbol: "
        << "   NameLen=" << std::setw(3) << static_cast<int>(NameLen) << ",  Type=" << std::setw(3) << Type
        << ",  Value=" << std::setw(10) << hexPrint(Value, 4) << ",  Name= " << printableText(Name);
    // Going through uint16_t keeps a negative Type from being sign-extended: -1 is looked up as
    // 65535, not 4294967295.
    printTypeName(out, static_cast<uint16_t>(Type));
    out << std::endl << std::endl;
}

void LocalGroup::print(std::ostream& out) const {
    out << "LocalGroup----{" << std::endl;
    out << "   StartAddr=" << std::setw(10) << hexPrint(static_cast<uint32_t>(StartAddr), 4)
        << ",  EndAddr=" << std::setw(10) << hexPrint(static_cast<uint32_t>(EndAddr), 4) << std::endl;
    for (const Symbol& symbol : Symbols)
        symbol.print(out);
    out << "}----LocalGroup" << std::endl << std::endl;
}

void DebugMsg::print(std::ostream& out) const {
    // Type holds a character code, so it is made into a one-character string and passes through
    // printableText like the other texts.
    out << "DebugMsg: "
        << "   Address=" << std::setw(10) << hexPrint(Address, 4) << ",  Type=" << std::setw(3)
        << printableText(std::string(1, static_cast<char>(Type))) << ",  MsgLen=" << std::setw(3)
        << static_cast<int>(MsgLen) << ",  Msg= " << printableText(Msg) << std::endl;
}

// Dumps the model in its own order, which is not the block order of a file: the code blocks come
// last, being the longest part.
void Cod::print(std::ostream& out) const {
    for (size_t i = 0; i < cDirectories.size(); ++i) {
        out << "Directory[" << i << "]=" << std::endl;
        cDirectories[i].print(out);
    }
    for (const Symbol& symbol : cSymbolList)
        symbol.print(out);
    for (const SourceName& source : cSourceNameList)
        source.print(out);
    // The per-page lists are walked by their own sizes, so entries beyond the last directory are
    // shown too, although countBlocks passes over them.
    for (size_t i = 0; i < cLineInfoTables.size(); ++i) {
        out << "LineInfoTable[" << i << "]=" << std::endl;
        for (const LineInfo& line : cLineInfoTables[i])
            line.print(out);
    }
    for (size_t i = 0; i < cMemoryMapLists.size(); ++i) {
        out << "MemoryMapList[" << i << "]=" << std::endl;
        for (const MemoryMap& map : cMemoryMapLists[i])
            map.print(out);
    }
    for (const LongSymbol& symbol : cLongSymbolList)
        symbol.print(out);
    for (const LocalGroup& group : cLocalGroupList)
        group.print(out);
    for (const DebugMsg& message : cDebugMsgList)
        message.print(out);
    for (size_t i = 0; i < cRawDataMaps.size(); ++i) {
        out << "RawDataMap[" << i << "]=" << std::endl;
        // Every key in the map is dumped, including those outside the Index range that
        // codeBlocks() leaves out.
        for (const auto& [key, block] : cRawDataMaps[i]) {
            out << "Code Index=" << key << std::endl;
            block.print(out);
        }
    }
}
