// The HEX converter on a 2 MB program image (Core16E), against GNU objcopy writing Intel HEX from the
// same bytes. Both write records of 16 bytes with extended address records, about 5.6 MB of text.
//
// The goal, printed by BM_zelimgOverObjcopy as the counter `ratio` beside `goal`: the zelimg program takes
// at most 0.7 times the processor time of `objcopy -I binary -O ihex`, both run as processes that write
// a new file. The figure is printed, never judged: a short run on a busy machine is only a hint.
#include "CoffBuilder.h"
#include "Hexfile.h"
#include "RoundFigures.h"
#include "UtError.h"
#include "coff2hex.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t IMAGE_BYTES = 2u << 20;
constexpr uint32_t SECTION_BYTES = 128u << 10;

// The image as bytes that do not repeat in short cycles.
std::vector<uint8_t> imageBytes() {
    std::vector<uint8_t> bytes(IMAGE_BYTES);
    uint32_t state = 0x2545F491;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// The executable (16 code sections of 128 KB, one after the other) and the same bytes as a flat binary,
// written once.
struct Fixture {
    fs::path dir;
    std::string coffFile;
    std::string binaryFile;
    std::vector<uint8_t> bytes;
};

const Fixture& fixture() {
    static std::unique_ptr<Fixture> made;
    if (!made) {
        made = std::make_unique<Fixture>();
        made->dir = fs::temp_directory_path() / "zelimg-bench";
        fs::remove_all(made->dir);
        fs::create_directories(made->dir);
        made->bytes = imageBytes();
        CoffBuilder b("prog.cof");
        b.flags(F_EXEC).processor(0x8E20, 16, 8);
        for (uint32_t offset = 0; offset < IMAGE_BYTES; offset += SECTION_BYTES) {
            std::vector<uint8_t> part(made->bytes.begin() + offset,
                                      made->bytes.begin() + offset + SECTION_BYTES);
            b.section(".code_" + std::to_string(offset / SECTION_BYTES), STYP_TEXT, offset / 2, part);
        }
        made->coffFile = (made->dir / "prog.cof").string();
        made->binaryFile = (made->dir / "prog.bin").string();
        b.writeFile(made->coffFile);
        writeBytes(made->binaryFile, made->bytes);
    }
    return *made;
}

// With the argument 0 the output of the previous round is removed, untimed, before each round, so that
// the output file is new; with 1 it is replaced. Replacing an existing file through a rename can cost
// the file system more than writing a new one.
void removeUntimedUnlessReplacing(benchmark::State& state, const fs::path& output) {
    if (state.range(0))
        return;
    state.PauseTiming();
    fs::remove(output);
    state.ResumeTiming();
}

// Read the executable, select its program memory and write INHX32: what one run of zelimg does.
void BM_zelimg_INHX32(benchmark::State& state) {
    const Fixture& f = fixture();
    Error::quiet(true);
    for (auto _ : state) {
        removeUntimedUnlessReplacing(state, f.dir / "prog.hex");
        std::unique_ptr<Coff> coff(Coff::make(f.coffFile));
        coff2hex selection;
        Hex* hex = coff ? selection.transform(*coff, {}) : nullptr;
        if (!hex || !hex->write(Hex::INHX32)) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * IMAGE_BYTES);
}
BENCHMARK(BM_zelimg_INHX32)->ArgName("replace")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writer alone, on ranges already in memory.
void BM_HexWrite_INHX32(benchmark::State& state) {
    const Fixture& f = fixture();
    Hex hex;
    hex.cFileBaseName = (f.dir / "ranges").string();
    hex.cRanges.emplace_back(0, Data(IMAGE_BYTES, f.bytes.data()));
    for (auto _ : state) {
        removeUntimedUnlessReplacing(state, f.dir / "ranges.hex");
        if (!hex.write(Hex::INHX32)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * IMAGE_BYTES);
}
BENCHMARK(BM_HexWrite_INHX32)
    ->ArgName("replace")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reference: the same bytes through objcopy, a process started for each conversion.
void BM_objcopy_ihex(benchmark::State& state) {
    if (std::system("objcopy --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("objcopy is not installed; no reference to compare with");
        return;
    }
    const Fixture& f = fixture();
    fs::path output = f.dir / "objcopy.hex";
    std::string command = "objcopy -I binary -O ihex '" + f.binaryFile + "' '" + output.string() + "'";
    for (auto _ : state) {
        removeUntimedUnlessReplacing(state, output);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("objcopy failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * IMAGE_BYTES);
}
BENCHMARK(BM_objcopy_ihex)->ArgName("replace")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The processor time (user and system) of one run of the program, in milliseconds; negative when it could
// not be started or did not end with exit code 0.
double processMilliseconds(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Both programs as processes, one after the other in every round, each writing a new file.
void BM_zelimgOverObjcopy(benchmark::State& state) {
    const Fixture& f = fixture();
    const bool haveObjcopy = std::system("objcopy --version > /dev/null 2>&1") == 0;
    const fs::path zelimgOutput = f.dir / "prog.hex";
    const fs::path objcopyOutput = f.dir / "objcopy.hex";
    std::vector<double> zelimg, objcopy;
    for (auto _ : state) {
        fs::remove(zelimgOutput);
        zelimg.push_back(processMilliseconds({ZELIMG_PATH, "/q", "/a", "INHX32", f.coffFile}));
        if (haveObjcopy) {
            fs::remove(objcopyOutput);
            objcopy.push_back(
                processMilliseconds({"objcopy", "-I", "binary", "-O", "ihex", f.binaryFile, objcopyOutput}));
        }
        if (zelimg.back() < 0 || (haveObjcopy && objcopy.back() < 0)) {
            state.SkipWithError("a conversion failed");
            return;
        }
    }
    state.counters["zelimg_ms"] = median(zelimg);
    if (!haveObjcopy) {
        state.SetLabel("objcopy is not installed: no ratio");
        return;
    }
    state.counters["objcopy_ms"] = median(objcopy);
    state.counters["ratio"] = median(zelimg) / median(objcopy);
    state.counters["goal"] = 0.7;
}
// A fixed number of rounds, so that even a short run has medians to compare.
BENCHMARK(BM_zelimgOverObjcopy)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
