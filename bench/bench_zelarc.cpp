// The librarian on many members: creating a library and replacing every member of it, against GNU ar on
// the same object files. Both should grow about linearly with the number of members.
#include "ArFile.h"
#include "Archiver.h"
#include "CoffBuilder.h"
#include "UtError.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An object like a small assembled module: some code, a few external definitions with long names, and
// references to the neighbouring module.
CoffBuilder benchObject(int number) {
    std::string module = "module_" + std::to_string(number);
    CoffBuilder b(module + ".o");
    b.processor(0x7A01, 14, 8).timestamp(1700000000);
    // The cast keeps the low byte of the number, so module 300 is filled with 44, the same as
    // module 44.
    std::vector<uint8_t> code(64, static_cast<uint8_t>(number));
    int text = b.section(".text_" + std::to_string(number), STYP_TEXT, 0, code);
    b.section(".idata", STYP_DATA, 0, {1, 2, 3, 4});
    // The remainder keeps each definition's value inside the 64 bytes of code: module 45 puts its
    // three at 13.
    for (const char* entry : {"_init", "_run", "_data_table"})
        b.symbol(module + entry, static_cast<uint32_t>(number % 32), static_cast<int16_t>(text), C_EXT);
    // Section 0 leaves the symbol undefined here; the next module defines it. The last one of a
    // set, module_399 of 400, names a module that is not in the set.
    b.symbol("module_" + std::to_string(number + 1) + "_run", 0, 0, C_EXT);
    b.symbol("local_label", 2, static_cast<int16_t>(text), C_STAT);
    return b;
}

// Object files m0000.o, m0001.o, ... in a directory of their own, made once per count.
struct ObjectSet {
    fs::path dir;
    std::list<std::string> names;
};

const ObjectSet& objects(int count) {
    // Kept for the whole run, so the benchmarks of one count share a directory and write its
    // objects only once. The references handed out stay valid as further counts are added.
    static std::map<int, std::unique_ptr<ObjectSet>> made;
    std::unique_ptr<ObjectSet>& set = made[count];
    if (!set) {
        set = std::make_unique<ObjectSet>();
        set->dir = fs::temp_directory_path() / ("zelarc-bench-" + std::to_string(count));
        // What an earlier run left under this name goes first, so that no old library or object is
        // taken for one of this set.
        fs::remove_all(set->dir);
        fs::create_directories(set->dir);
        for (int i = 0; i < count; ++i) {
            char name[16];
            // At least four digits, so 7 gives m0007.o and 3999 gives m3999.o, each well within
            // the 16 characters.
            std::snprintf(name, sizeof name, "m%04d.o", i);
            benchObject(i).writeFile((set->dir / name).string());
            set->names.push_back(name);
        }
    }
    return *set;
}

// Runs the body with the object directory as the current directory, so that both tools see the same
// short relative names.
class InDirectory {
public:
    // The old directory is saved before the change, as members are initialized ahead of the body.
    // The current directory belongs to the whole process, so relative paths elsewhere change with
    // it until the destructor runs.
    explicit InDirectory(const fs::path& dir) : cPrevious(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(cPrevious); }

private:
    fs::path cPrevious;
};

bool runArchiver(ArParserClient::Command cmd, const std::string& library,
                 const std::list<std::string>& members) {
    Archiver archiver;
    std::string err;
    // The command runs only if it was accepted; a refusal and a failed run both come back as
    // false, and the text in err is dropped.
    return archiver.AddCommand(cmd, library, members, err) && archiver.run();
}

bool haveGnuAr() {
    return std::system("ar --version >/dev/null 2>&1") == 0;
}

std::string arCommand(const char* flags, const ObjectSet& set) {
    // The names go to the shell unquoted and relative, so the command works only inside the set's
    // directory and with names free of spaces.
    std::string command = std::string("ar ") + flags + " bench.a";
    for (const std::string& name : set.names)
        command += " " + name;
    return command;
}

void BM_ZelarcCreate(benchmark::State& state) {
    const ObjectSet& set = objects(static_cast<int>(state.range(0)));
    InDirectory in(set.dir);
    Error::quiet(true);
    for (auto _ : state)
        if (!runArchiver(ArParserClient::Create, "bench.lib", set.names))
            state.SkipWithError("zelarc could not create the library");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ZelarcReplaceAll(benchmark::State& state) {
    const ObjectSet& set = objects(static_cast<int>(state.range(0)));
    InDirectory in(set.dir);
    Error::quiet(true);
    // The library is built before the timed loop, which then measures replacement alone. An error
    // reported here leaves the loop without a single round.
    if (!runArchiver(ArParserClient::Create, "bench.lib", set.names))
        state.SkipWithError("zelarc could not create the library");
    for (auto _ : state)
        if (!runArchiver(ArParserClient::Replace, "bench.lib", set.names))
            state.SkipWithError("zelarc could not replace the members");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ZelarcRead(benchmark::State& state) {
    const ObjectSet& set = objects(static_cast<int>(state.range(0)));
    InDirectory in(set.dir);
    Error::quiet(true);
    if (!runArchiver(ArParserClient::Create, "bench.lib", set.names))
        state.SkipWithError("zelarc could not create the library");
    for (auto _ : state) {
        // The archive is released at the end of each round, so the time covers taking it apart as
        // well as reading it.
        std::unique_ptr<Archive> library(Archive::make("bench.lib"));
        if (!library)
            state.SkipWithError("the library could not be read");
        benchmark::DoNotOptimize(library.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GnuArCreate(benchmark::State& state) {
    if (!haveGnuAr()) {
        state.SkipWithError("GNU ar is not installed; comparison skipped");
        return;
    }
    const ObjectSet& set = objects(static_cast<int>(state.range(0)));
    InDirectory in(set.dir);
    // The old archive is removed in every round, since ar would otherwise replace members in it
    // instead of creating it. The time includes starting the shell, rm and ar.
    std::string command = "rm -f bench.a && " + arCommand("rc", set);
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ar failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GnuArReplaceAll(benchmark::State& state) {
    if (!haveGnuAr()) {
        state.SkipWithError("GNU ar is not installed; comparison skipped");
        return;
    }
    const ObjectSet& set = objects(static_cast<int>(state.range(0)));
    InDirectory in(set.dir);
    std::string create = "rm -f bench.a && " + arCommand("rc", set);
    // No rm here: the archive has to survive from round to round for its members to be replaced.
    std::string replace = arCommand("r", set);
    if (std::system(create.c_str()) != 0)
        state.SkipWithError("ar failed");
    for (auto _ : state)
        if (std::system(replace.c_str()) != 0)
            state.SkipWithError("ar failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Wall-clock time, because ar works in child processes whose processor time is not counted as this
// one's. With ten times the members, linear growth shows as ten times the time and an unchanged
// rate of items.
BENCHMARK(BM_ZelarcCreate)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GnuArCreate)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZelarcReplaceAll)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GnuArReplaceAll)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZelarcRead)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
