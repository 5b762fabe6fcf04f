// Whole links of growing size, from reading the objects and the library to writing the executable:
// objects with their symbols and relocations and a library whose members are imported one by one, and
// call graphs of functions with overlaid activation records. Each should grow about linearly: at ten
// times the input the time should stay within eleven times, which BM_GrowthOf... print as `growth`
// beside `goal`. After them the peer comparison
// (link_peers.sh) runs the built programs beside ld.lld and objcopy, where the build tree has them.
#include "CoffBuilder.h"
#include "ColumnReport.h"
#include "LinkBenchInputs.h"
#include "Linker.h"
#include "Parser.h"
#include "RoundFigures.h"
#include "ShortRunHeap.h"
#include "UtError.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t DEVICE = 0x8D02; // QVE2912B: Core16E, 128 KB of program memory
constexpr uint16_t FUNCTION = 2 << 4;

CoffBuilder objectFor(const std::string& name) {
    CoffBuilder b(name);
    b.processor(DEVICE, 8, 8).timestamp(1700000000);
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

// Each size in a folder of its own: the linker lists the folders it searches, so a small link beside a
// large one's files would pay for them.
const LinkSet& objectLink(int objects) {
    static std::map<int, std::unique_ptr<LinkSet>> made;
    std::unique_ptr<LinkSet>& set = made[objects];
    if (!set) {
        set = std::make_unique<LinkSet>();
        set->dir = freshDirectory("zelbind-bench-" + std::to_string(objects));
        for (const std::string& name : linkbench::writeCoffLink(set->dir, objects))
            set->arguments.push_back((set->dir / name).string());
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

// The command line of a link of `set`, as the program is given it.
class LinkCommand {
public:
    explicit LinkCommand(const LinkSet& set) {
        const std::string commands = (set.dir / "bench.lkr").string();
        writeBytes(commands, std::vector<uint8_t>(linkbench::COMMANDS,
                                                  linkbench::COMMANDS +
                                                      std::char_traits<char>::length(linkbench::COMMANDS)));
        const std::string output = (set.dir / "bench.out").string();
        cWords = {"zelbind", "/q", commands, "/l", set.dir.string(), "/o", output};
        cWords.insert(cWords.end(), set.arguments.begin(), set.arguments.end());
        for (const std::string& word : cWords)
            cArgv.push_back(word.c_str());
    }
    // One whole link, handed back with its tables: the program ends without taking them apart, so
    // the caller times the link without that. `linked` is false, with the reason in `err`, when it fails.
    struct Run {
        Linker linker;
        Parser parser;
        bool linked = false;
    };
    std::unique_ptr<Run> link(std::string& err) const {
        Error::quiet(true);
        auto run = std::make_unique<Run>();
        run->parser.parse(static_cast<int>(cArgv.size()), cArgv.data(), run->linker);
        run->linked = run->linker.run(err);
        return run;
    }

private:
    std::vector<std::string> cWords;
    std::vector<const char*> cArgv;
};

void runLink(benchmark::State& state, const LinkSet& set) {
    const LinkCommand command(set);
    for (auto _ : state) {
        std::string err;
        std::unique_ptr<LinkCommand::Run> run = command.link(err);
        state.PauseTiming();
        const bool linked = run->linked;
        run.reset();
        state.ResumeTiming();
        if (!linked) {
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
    state.counters["members"] = linkbench::memberCount(objects);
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

// How a link grows from one size to ten times it: every round links the small set and then the large
// one, and the growth is the median of the rounds' ratios, so that a change of the machine's pace between
// two measurements apart does not pass for growth (or hide it).
void measureGrowth(benchmark::State& state, const LinkSet& small, const LinkSet& large) {
    const LinkCommand smallLink(small), largeLink(large);
    std::vector<double> ratios;
    for (auto _ : state) {
        std::string err;
        const double smallStart = processMilliseconds();
        const std::unique_ptr<LinkCommand::Run> smallRun = smallLink.link(err);
        const double smallMs = processMilliseconds() - smallStart;
        const double largeStart = processMilliseconds();
        const std::unique_ptr<LinkCommand::Run> largeRun = largeLink.link(err);
        const double largeMs = processMilliseconds() - largeStart;
        if (!smallRun->linked || !largeRun->linked) {
            state.SkipWithError(("link failed: " + err).c_str());
            return;
        }
        ratios.push_back(largeMs / smallMs);
    }
    state.counters["growth"] = median(ratios);
    state.counters["goal"] = 11;
}

void BM_GrowthOfObjectLink(benchmark::State& state) {
    measureGrowth(state, objectLink(500), objectLink(5000));
}
BENCHMARK(BM_GrowthOfObjectLink)->Iterations(11)->Unit(benchmark::kMillisecond);

void BM_GrowthOfCallGraphLink(benchmark::State& state) {
    measureGrowth(state, callGraphLink(1000), callGraphLink(10000));
}
BENCHMARK(BM_GrowthOfCallGraphLink)->Iterations(11)->Unit(benchmark::kMillisecond);

// The peers are timed as whole processes, a few runs each: a figure beside the in-process ones, never a
// verdict.
void runPeerComparison() {
    const std::string command = std::string("bash '") + ZEL_SOURCE_DIR + "/bench/link_peers.sh' --build '" +
                                ZEL_BUILD_DIR + "' --runs 5";
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0)
        std::printf("the peer comparison did not run to its end\n");
}

} // namespace

// A run narrowed to some benchmarks, or one that only lists them, is no occasion for the peers.
bool isWholeRun(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument.rfind("--benchmark_filter", 0) == 0 || argument.rfind("--benchmark_list_tests", 0) == 0)
            return false;
    }
    return true;
}

int main(int argc, char** argv) {
    // The links run in a heap set up as the linker's own. In a heap left as it is, the large link's
    // 40 MB of tables are given back and faulted in again from one link to the next, which costs it more
    // per byte than the small link's few: a part of the growth that the program does not have.
    prepareHeapForShortRun();
    const bool wholeRun = isWholeRun(argc, argv);
    int status = ColumnReport::runAll(argc, argv);
    if (status == 0 && wholeRun)
        runPeerComparison();
    return status;
}
