/*
 * Generates the same program twice, once as COFF objects and a library and once as x86-64
 * assembly. Both forms take their names, call lists and data rule from the same small helpers,
 * which keeps the two alike and makes each reference meet its definition. The library has a size
 * derived from the number of objects, so each function must be given the member count that
 * memberCount returns for that number. Its members form a chain of calls in which importing one
 * asks for the next.
 */
#include "LinkBenchInputs.h"

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace linkbench {

namespace {

constexpr uint16_t DEVICE = 0x8D02; // QVE2912B: Core16E, 128 KB of program memory
// A symbol type whose first derived-type field, bits 4 and 5, is 2: a function.
constexpr uint16_t FUNCTION = 2 << 4;
constexpr int FUNCTIONS = 8;
constexpr int LABELS = 5;
// Must not exceed the length of the list calleesOf returns, since both object writers index it up
// to this count.
constexpr int CALLS = 5;

CoffBuilder objectFor(const std::string& name) {
    CoffBuilder b(name);
    b.processor(DEVICE, 8, 8).timestamp(1700000000);
    return b;
}

std::string functionName(int object, int k) {
    return "function_" + std::to_string(object) + "_" + std::to_string(k);
}

std::string libraryName(int member) {
    return "library_entry_" + std::to_string(member);
}

// Objects 0, 10, 20 and so on carry data. Both the COFF and the assembly writer ask here, so their
// shapes stay equal.
bool hasData(int i) {
    return i % 10 == 0;
}

// The functions object i calls, in the order of its calls.
std::vector<std::string> calleesOf(int i, int objects, int members) {
    // Neighbours wrap round at the ends; adding objects - 1 rather than subtracting 1 keeps the
    // remainder from going negative at i = 0. With 10 objects, object 0 calls into 1 and 9.
    // Neither `objects` nor `members` may be 0.
    int next = (i + 1) % objects, previous = (i + objects - 1) % objects;
    return {functionName(next, 0), functionName(next, 1), functionName(previous, 2),
            functionName(previous, 3), libraryName(i % members)};
}

} // namespace

const char* const COMMANDS = "CODEPAGE NAME=page0 START=0x0 END=0x7FFFF\n"
                             "DATABANK NAME=gpr0 START=0x0 END=0xF7F\n"
                             "ACCESSBANK NAME=acc START=0xF80 END=0xFFF\n";

int memberCount(int objects) {
    // One member for five objects, and at least one, because calleesOf divides by this count.
    return std::max(1, objects / 5);
}

CoffBuilder benchObject(int i, int objects, int members) {
    CoffBuilder b = objectFor("module_" + std::to_string(i) + ".o");
    b.fileSymbol("module_" + std::to_string(i) + ".c");
    std::vector<uint8_t> code(2 * FUNCTIONS, 0);
    // Words are little-endian, so 0xEC in the odd byte over a zero low byte gives 0xEC00 for each
    // of the eight functions.
    for (size_t k = 0; k < code.size(); k += 2)
        code[k + 1] = 0xEC; // CALL
    const std::string section = ".code_" + std::to_string(i);
    int text = b.section(section, STYP_TEXT, 0, code);
    for (int k = 0; k < FUNCTIONS; ++k)
        b.symbol(functionName(i, k), static_cast<uint32_t>(2 * k), static_cast<int16_t>(text), C_EXT,
                 FUNCTION);
    // The labels lie on the first five functions and have the same names in every object; being
    // C_STAT, they are local to it.
    for (int k = 0; k < LABELS; ++k)
        b.symbol("label_" + std::to_string(k), static_cast<uint32_t>(2 * k), static_cast<int16_t>(text),
                 C_STAT);
    const std::vector<std::string> callees = calleesOf(i, objects, members);
    for (int k = 0; k < CALLS; ++k) {
        // Section number 0 makes the symbol a reference. The relocation ties it to word k of the
        // code, at byte 2 * k.
        uint32_t ref = b.symbol(callees[k], 0, 0, C_EXT, FUNCTION);
        b.relocation(section, static_cast<uint32_t>(2 * k), ref, 0, RELOCT_CALL);
    }
    if (hasData(i)) {
        int data = b.section(".idata_" + std::to_string(i), STYP_DATA, 0, {1});
        b.symbol("table_" + std::to_string(i), 0, static_cast<int16_t>(data), C_EXT);
        int bss = b.bssSection(".udata_" + std::to_string(i), 0, 0, 1);
        uint32_t counter = b.symbol("counter_" + std::to_string(i), 0, static_cast<int16_t>(bss), C_EXT);
        // Byte 12 is the seventh word, behind the five that carry call relocations. elfObject puts
        // its store into the same function, k == 6.
        b.relocation(section, 12, counter, 0, RELOCT_LOW);
    }
    return b;
}

CoffBuilder benchMember(int j, int members) {
    CoffBuilder b = objectFor("member_" + std::to_string(j) + ".o");
    b.fileSymbol("member_" + std::to_string(j) + ".c");
    const std::string section = ".code_lib_" + std::to_string(j);
    // Two words, CALL (0xEC00) and RETURN (0x0012). The alias defined at offset 2 therefore names
    // the return.
    int text = b.section(section, STYP_TEXT, 0, {0x00, 0xEC, 0x12, 0x00});
    b.symbol(libraryName(j), 0, static_cast<int16_t>(text), C_EXT, FUNCTION);
    b.symbol(libraryName(j) + "_alias", 2, static_cast<int16_t>(text), C_EXT, FUNCTION);
    // The last member calls nothing; a reference from it would name a library entry that no member
    // defines.
    if (j + 1 < members) {
        uint32_t ref = b.symbol(libraryName(j + 1), 0, 0, C_EXT, FUNCTION);
        b.relocation(section, 0, ref, 0, RELOCT_CALL);
    }
    return b;
}

// The folder must exist already. The returned names put the library behind all objects.
std::vector<std::string> writeCoffLink(const fs::path& dir, int objects) {
    const int members = memberCount(objects);
    std::vector<std::string> names;
    for (int i = 0; i < objects; ++i) {
        std::string name = "module_" + std::to_string(i) + ".o";
        benchObject(i, objects, members).writeFile((dir / name).string());
        names.push_back(name);
    }
    std::vector<Coff> library;
    for (int j = 0; j < members; ++j)
        library.push_back(benchMember(j, members).build());
    writeLibrary((dir / "rt.lib").string(), library);
    names.push_back("rt.lib");
    // Binary mode keeps the line ends as written on platforms that would translate them.
    std::ofstream(dir / "bench.lkr", std::ios::binary) << COMMANDS;
    return names;
}

namespace {

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string functionStart(const std::string& name) {
    return "\t.globl " + name + "\n\t.type " + name + ",@function\n" + name + ":\n";
}

// As the COFF object: the first five functions each make one call, the seventh stores into the data.
std::string elfObject(int i, int objects, int members) {
    const std::string n = std::to_string(i);
    std::string s = "\t.file \"module_" + n + ".c\"\n\t.section .text.code_" + n + ",\"ax\",@progbits\n";
    const std::vector<std::string> callees = calleesOf(i, objects, members);
    // Every function ends in a return. Functions 0 to 4 get a label and a call, 6 the store where
    // the object has data, and 5 and 7 hold nothing but the return.
    for (int k = 0; k < FUNCTIONS; ++k) {
        s += functionStart(functionName(i, k));
        if (k < LABELS)
            s += "label_" + std::to_string(k) + ":\n";
        if (k < CALLS)
            s += "\tcall " + callees[k] + "\n";
        else if (k == 6 && hasData(i))
            s += "\tmovb $0, counter_" + n + "(%rip)\n";
        s += "\tret\n";
    }
    if (hasData(i)) {
        s += "\t.section .data.idata_" + n + ",\"aw\",@progbits\n\t.globl table_" + n + "\ntable_" + n +
             ":\n\t.byte 1\n";
        s += "\t.section .bss.udata_" + n + ",\"aw\",@nobits\n\t.globl counter_" + n + "\ncounter_" + n +
             ":\n\t.zero 1\n";
    }
    return s;
}

// The first function has no return of its own and runs on into the alias behind it, as in the COFF
// member, so the two must stay adjacent and in this order.
std::string elfMember(int j, int members) {
    const std::string n = std::to_string(j);
    std::string s = "\t.file \"member_" + n + ".c\"\n\t.section .text.code_lib_" + n + ",\"ax\",@progbits\n";
    s += functionStart(libraryName(j));
    if (j + 1 < members)
        s += "\tcall " + libraryName(j + 1) + "\n";
    s += functionStart(libraryName(j) + "_alias") + "\tret\n";
    return s;
}

} // namespace

void writeElfTwinSources(const fs::path& dir, int objects) {
    const int members = memberCount(objects);
    for (int i = 0; i < objects; ++i)
        writeText(dir / ("module_" + std::to_string(i) + ".s"), elfObject(i, objects, members));
    for (int j = 0; j < members; ++j)
        writeText(dir / ("member_" + std::to_string(j) + ".s"), elfMember(j, members));
}

} // namespace linkbench
