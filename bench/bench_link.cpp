// Whole links of growing size, from reading the objects and the library to writing the executable:
// objects with their symbols and relocations and a library whose members are imported one by one, and
// call graphs of functions with overlaid activation records. Each should grow about linearly: at ten
// times the input the time should stay within about eleven times.
#include "CoffBuilder.h"
#include "Linker.h"
#include "Parser.h"
#include "UtError.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t DEVICE = 0x8D02; // QVE2912B: Core16E, 128 KB of program memory
constexpr uint16_t FUNCTION = 2 << 4;
constexpr const char* COMMANDS = "CODEPAGE NAME=page0 START=0x0 END=0x7FFFF\n"
                                 "DATABANK NAME=gpr0 START=0x0 END=0xF7F\n"
                                 "ACCESSBANK NAME=acc START=0xF80 END=0xFFF\n";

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

// Object i: eight functions of one word each, five static labels, calls into its two neighbours and into
// the library, and every tenth object a byte of initialised and one of uninitialised data. Twenty
// symbols, most of them with names too long to stand inline.
CoffBuilder benchObject(int i, int objects, int members) {
    CoffBuilder b = objectFor("module_" + std::to_string(i) + ".o");
    b.fileSymbol("module_" + std::to_string(i) + ".c");
    std::vector<uint8_t> code(16, 0);
    for (size_t k = 0; k < code.size(); k += 2)
        code[k + 1] = 0xEC; // CALL
    const std::string section = ".code_" + std::to_string(i);
    int text = b.section(section, STYP_TEXT, 0, code);
    for (int k = 0; k < 8; ++k)
        b.symbol(functionName(i, k), static_cast<uint32_t>(2 * k), static_cast<int16_t>(text), C_EXT,
                 FUNCTION);
    for (int k = 0; k < 5; ++k)
        b.symbol("label_" + std::to_string(k), static_cast<uint32_t>(2 * k), static_cast<int16_t>(text),
                 C_STAT);
    int next = (i + 1) % objects, previous = (i + objects - 1) % objects;
    const std::string callees[] = {functionName(next, 0), functionName(next, 1), functionName(previous, 2),
                                   functionName(previous, 3), libraryName(i % members)};
    for (int k = 0; k < 5; ++k) {
        uint32_t ref = b.symbol(callees[k], 0, 0, C_EXT, FUNCTION);
        b.relocation(section, static_cast<uint32_t>(2 * k), ref, 0, RELOCT_CALL);
    }
    if (i % 10 == 0) {
        int data = b.section(".idata_" + std::to_string(i), STYP_DATA, 0, {1});
        b.symbol("table_" + std::to_string(i), 0, static_cast<int16_t>(data), C_EXT);
        int bss = b.bssSection(".udata_" + std::to_string(i), 0, 0, 1);
        uint32_t counter = b.symbol("counter_" + std::to_string(i), 0, static_cast<int16_t>(bss), C_EXT);
        b.relocation(section, 12, counter, 0, RELOCT_LOW);
    }
    return b;
}

// Member j defines two names and needs the first of member j + 1, so that importing one brings the next.
CoffBuilder benchMember(int j, int members) {
    CoffBuilder b = objectFor("member_" + std::to_string(j) + ".o");
    b.fileSymbol("member_" + std::to_string(j) + ".c");
    const std::string section = ".code_lib_" + std::to_string(j);
    int text = b.section(section, STYP_TEXT, 0, {0x00, 0xEC, 0x12, 0x00});
    b.symbol(libraryName(j), 0, static_cast<int16_t>(text), C_EXT, FUNCTION);
    b.symbol(libraryName(j) + "_alias", 2, static_cast<int16_t>(text), C_EXT, FUNCTION);
    if (j + 1 < members) {
        uint32_t ref = b.symbol(libraryName(j + 1), 0, 0, C_EXT, FUNCTION);
        b.relocation(section, 0, ref, 0, RELOCT_CALL);
    }
    return b;
}

// Group i: a head function (a 4-byte record) that calls nine leaves (2-byte records each).
CoffBuilder groupObject(int i) {
    CoffBuilder b = objectFor("group_" + std::to_string(i) + ".o");
    int16_t text = static_cast<int16_t>(
        b.section(".code_g" + std::to_string(i), STYP_TEXT, 0, std::vector<uint8_t>(20, 0)));
    std::vector<uint32_t> leaves;
    for (int k = 0; k < 9; ++k) {
        int16_t record = static_cast<int16_t>(
            b.section(".ar_" + std::to_string(i) + "_" + std::to_string(k), STYP_ACTREC, 0, {0, 0}));
        leaves.push_back(static_cast<uint32_t>(b.build().cSymTbl.size()));
        b.functionWithRecord("leaf_" + std::to_string(i) + "_" + std::to_string(k), 0, text, record, {});
    }
    int16_t head =
        static_cast<int16_t>(b.section(".ar_" + std::to_string(i) + "_head", STYP_ACTREC, 0, {0, 0, 0, 0}));
    b.functionWithRecord("head_" + std::to_string(i), 0, text, head, leaves);
    return b;
}

// main calls hubs, each hub up to 200 heads; an interrupt handler counts as called from all of them.
CoffBuilder mainObject(int groups) {
    CoffBuilder b = objectFor("main.o");
    int16_t text = static_cast<int16_t>(b.section(".code_main", STYP_TEXT, 0, std::vector<uint8_t>(8, 0)));
    std::vector<uint32_t> hubs;
    for (int first = 0; first < groups; first += 200) {
        std::vector<uint32_t> heads;
        for (int g = first; g < std::min(groups, first + 200); ++g)
            heads.push_back(b.symbol("head_" + std::to_string(g), 0, 0, C_EXT, FUNCTION));
        hubs.push_back(static_cast<uint32_t>(b.build().cSymTbl.size()));
        b.functionWithRecord("hub_" + std::to_string(first), 0, text, 0, heads);
    }
    b.functionWithRecord("isr", 0, text, 0, {}, 1);
    b.functionWithRecord("main", 0, text, 0, hubs);
    return b;
}

struct LinkSet {
    fs::path dir;
    std::vector<std::string> arguments;
};

// The directories made for the links, removed when the program ends.
class Directories {
public:
    ~Directories() {
        std::error_code ignored;
        for (const fs::path& dir : cMade)
            fs::remove_all(dir, ignored);
    }
    fs::path fresh(const std::string& name) {
        fs::path dir = fs::temp_directory_path() / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        cMade.push_back(dir);
        return dir;
    }

private:
    std::vector<fs::path> cMade;
};

fs::path freshDirectory(const std::string& name) {
    static Directories directories;
    return directories.fresh(name);
}

const LinkSet& objectLink(int objects) {
    static std::map<int, std::unique_ptr<LinkSet>> made;
    std::unique_ptr<LinkSet>& set = made[objects];
    if (!set) {
        const int members = std::max(1, objects / 5);
        set = std::make_unique<LinkSet>();
        set->dir = freshDirectory("zelbind-bench-" + std::to_string(objects));
        for (int i = 0; i < objects; ++i) {
            std::string name = (set->dir / ("module_" + std::to_string(i) + ".o")).string();
            benchObject(i, objects, members).writeFile(name);
            set->arguments.push_back(name);
        }
        std::vector<Coff> library;
        for (int j = 0; j < members; ++j)
            library.push_back(benchMember(j, members).build());
        writeLibrary((set->dir / "rt.lib").string(), library);
        set->arguments.push_back((set->dir / "rt.lib").string());
    }
    return *set;
}

const LinkSet& callGraphLink(int functions) {
    static std::map<int, std::unique_ptr<LinkSet>> made;
    std::unique_ptr<LinkSet>& set = made[functions];
    if (!set) {
        const int groups = functions / 10;
        set = std::make_unique<LinkSet>();
        set->dir = freshDirectory("zelbind-bench-calls-" + std::to_string(functions));
        std::string main = (set->dir / "main.o").string();
        mainObject(groups).writeFile(main);
        set->arguments.push_back(main);
        for (int i = 0; i < groups; ++i) {
            std::string name = (set->dir / ("group_" + std::to_string(i) + ".o")).string();
            groupObject(i).writeFile(name);
            set->arguments.push_back(name);
        }
    }
    return *set;
}

void runLink(benchmark::State& state, const LinkSet& set) {
    const std::string commands = (set.dir / "bench.lkr").string();
    writeBytes(commands, std::vector<uint8_t>(COMMANDS, COMMANDS + std::char_traits<char>::length(COMMANDS)));
    const std::string output = (set.dir / "bench.out").string();
    std::vector<std::string> words{"zelbind", "/q", commands, "/l", set.dir.string(), "/o", output};
    words.insert(words.end(), set.arguments.begin(), set.arguments.end());
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    Error::quiet(true);
    for (auto _ : state) {
        Linker linker;
        Parser parser;
        parser.parse(static_cast<int>(argv.size()), argv.data(), linker);
        std::string err;
        if (!linker.run(err)) {
            state.SkipWithError(("link failed: " + err).c_str());
            break;
        }
    }
}

void BM_LinkObjectsAndLibrary(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    runLink(state, objectLink(objects));
    state.SetComplexityN(objects);
    state.counters["objects"] = objects;
    state.counters["members"] = std::max(1, objects / 5);
}
BENCHMARK(BM_LinkObjectsAndLibrary)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_LinkCallGraph(benchmark::State& state) {
    const int functions = static_cast<int>(state.range(0));
    runLink(state, callGraphLink(functions));
    state.SetComplexityN(functions);
    state.counters["functions"] = functions;
}
BENCHMARK(BM_LinkCallGraph)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
