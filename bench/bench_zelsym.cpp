// The COD converter on a 2 MB Core16E executable with line numbers for 100,000 source lines, and on one a
// tenth of its size, against writing the same number of output bytes to the same files.
//
// The goal, printed by BM_zelsymOverWriting as the counter `ratio` beside `goal` at both sizes: a
// conversion takes at most 1.5 times the processor time of writing its output bytes through a temporary
// file and a rename, as it writes them. The figure is printed, never judged: a short run on a busy
// machine is only a hint. Beside it, `floor` is the ratio that reading the inputs alone would give: a
// conversion cannot come below it, and what lies between the two is the conversion's own work.
//
// Each program is assembler-like: source files of 10,000 lines, four lines in five with one instruction
// (some of them two-word instructions) and the fifth a comment; a symbol for every tenth line; the rest
// of the 2 MB (or 200 KB) is a ROM table without line numbers.
#include "Cod.h"
#include "Coff2Cod.h"
#include "CoffBuilder.h"
#include "ColumnReport.h"
#include "FileIo.h"
#include "RoundFigures.h"
#include "ShortRunHeap.h"
#include "UtError.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t CORE16E_DEVICE = 0x8D04; // QVE351B: 2 MB of program memory
constexpr uint32_t LINES_PER_FILE = 10000;

struct Program {
    std::string coffFile;
    std::vector<std::string> sourceFiles;
    uint64_t outputBytes = 0;
};

// Instructions of the listing: MOVLW, ADDWF, NOP and a two-word GOTO.
void addInstruction(uint32_t line, std::vector<uint8_t>& code, std::string& text) {
    switch (line % 4) {
    case 0:
        code.insert(code.end(), {0x12, 0x0E});
        text += "        movlw   0x12";
        break;
    case 1:
        code.insert(code.end(), {0x25, 0x26});
        text += "        addwf   0x25,f";
        break;
    case 2:
        code.insert(code.end(), {0x00, 0x00});
        text += "        nop";
        break;
    default:
        code.insert(code.end(), {0x05, 0xEF, 0x23, 0xF1});
        text += "        goto    target";
        break;
    }
}

// Writes the sources and the executable of `lines` source lines in `imageBytes` of program memory. Each
// source file has a code section of its own, as the linker's inputs would give it, sections numbered
// from 1 in file order.
Program makeProgram(const fs::path& dir, uint32_t lines, uint32_t imageBytes) {
    fs::create_directories(dir);
    Program program;
    CoffBuilder b((dir / "prog.cof").string());
    b.flags(F_EXEC).processor(CORE16E_DEVICE, 8, 8);
    struct Record {
        uint32_t file, line, address;
    };
    struct FileCode {
        std::vector<uint8_t> code;
        std::vector<Record> records;
        uint32_t start = 0;
    };
    std::vector<FileCode> files;
    uint32_t address = 0;
    for (uint32_t first = 0; first < lines; first += LINES_PER_FILE) {
        FileCode& f = files.emplace_back();
        f.start = address;
        const int16_t section = static_cast<int16_t>(files.size());
        std::string name = (dir / ("src" + std::to_string(first / LINES_PER_FILE) + ".asm")).string();
        uint32_t file = b.fileSymbol(name);
        std::string text;
        for (uint32_t line = 1; line <= LINES_PER_FILE && first + line <= lines; ++line) {
            if (line % 5 == 0) {
                text += "; a comment line of a realistic length for an assembler source\n";
                continue;
            }
            uint32_t at = f.start + static_cast<uint32_t>(f.code.size());
            if (line % 10 == 1)
                b.symbol("label_" + std::to_string(first + line), at, section, C_LABEL);
            addInstruction(first + line, f.code, text);
            text += "        ; and a trailing comment\n";
            for (; at < f.start + f.code.size(); at += 2)
                f.records.push_back({file, line, at});
        }
        b.symbol(".eof", 0, -2, C_FILE);
        writeBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
        program.sourceFiles.push_back(name);
        address += static_cast<uint32_t>(f.code.size());
    }
    for (size_t k = 0; k < files.size(); ++k) {
        std::string section = ".code_" + std::to_string(k);
        b.section(section, STYP_TEXT, files[k].start, files[k].code);
        for (const Record& r : files[k].records)
            b.line(section, r.file, static_cast<uint16_t>(r.line), r.address);
    }
    std::vector<uint8_t> table(imageBytes - address);
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = static_cast<uint8_t>(k * 7);
    b.section(".table", STYP_ROMDATA, address, table);
    program.coffFile = (dir / "prog.cof").string();
    b.writeFile(program.coffFile);
    return program;
}

// One run of zelsym: read the executable, transform it with its listing, number and write the COD file.
bool convert(const std::string& coffFile) {
    std::unique_ptr<Coff> coff(Coff::make(coffFile));
    if (!coff)
        return false;
    Coff2Cod converter;
    Cod* cod = converter.transform(*coff, 0, false);
    if (!cod)
        return false;
    cod->preWrite();
    return cod->write(converter.codFileName());
}

// The programs at the scale argument: 1 for 200 KB and 10,000 lines, 10 for 2 MB and 100,000 lines.
const Program& programAt(int scale) {
    static std::map<int, Program> made;
    auto found = made.find(scale);
    if (found != made.end())
        return found->second;
    fs::path dir = fs::temp_directory_path() / "zelsym-bench" / std::to_string(scale);
    fs::remove_all(dir);
    Program program = makeProgram(dir, 10000u * scale, (2u << 20) / 10 * scale);
    Error::quiet(true);
    if (!convert(program.coffFile))
        return made.emplace(scale, program).first->second;
    program.outputBytes = fs::file_size(dir / "prog.cod") + fs::file_size(dir / "prog.lst");
    return made.emplace(scale, program).first->second;
}

void BM_zelsym(benchmark::State& state) {
    const Program& p = programAt(static_cast<int>(state.range(0)));
    if (p.outputBytes == 0) {
        state.SkipWithError("the program could not be converted");
        return;
    }
    for (auto _ : state) {
        if (!convert(p.coffFile)) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.outputBytes));
    state.counters["output_MB"] = static_cast<double>(p.outputBytes) / (1 << 20);
}
BENCHMARK(BM_zelsym)->ArgName("scale")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bytes as many as the program's COD file and listing, written to two files beside them the way zelsym
// puts its outputs in place, from file bytes, which start at a cache line as zelsym's buffers do:
// elsewhere the system may store them at half its speed.
class OutputBytes {
public:
    explicit OutputBytes(const Program& p) : cDir(fs::path(p.coffFile).parent_path()) {
        const size_t codBytes = fs::file_size(cDir / "prog.cod");
        fill(cCod, codBytes, 'c');
        fill(cListing, p.outputBytes - codBytes, 'l');
    }
    bool write() const {
        return putFile((cDir / "bytes.cod").string(), ByteView(cCod.data(), cCod.size())) &&
               putFile((cDir / "bytes.lst").string(), ByteView(cListing.data(), cListing.size()));
    }

private:
    static void fill(FileBytes& bytes, size_t size, char c) {
        if (!bytes.makeRoom(size))
            throw std::bad_alloc();
        std::memset(bytes.data(), c, size);
    }
    fs::path cDir;
    FileBytes cCod;
    FileBytes cListing;
};

// The same number of bytes to the same two files, put in place the same way.
void BM_writeOutputBytes(benchmark::State& state) {
    const Program& p = programAt(static_cast<int>(state.range(0)));
    if (p.outputBytes == 0) {
        state.SkipWithError("the program could not be converted");
        return;
    }
    const OutputBytes output(p);
    for (auto _ : state) {
        if (!output.write()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.outputBytes));
}
BENCHMARK(BM_writeOutputBytes)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The executable and the sources read whole, as a conversion at the least must read them.
bool readInputs(const Program& p) {
    FileBytes bytes;
    if (!readWholeFile(p.coffFile, bytes))
        return false;
    for (const std::string& source : p.sourceFiles)
        if (!readWholeFile(source, bytes))
            return false;
    return true;
}

// A conversion, a write of its output bytes and a read of its inputs in every round, one after the other.
void BM_zelsymOverWriting(benchmark::State& state) {
    const Program& p = programAt(static_cast<int>(state.range(0)));
    if (p.outputBytes == 0) {
        state.SkipWithError("the program could not be converted");
        return;
    }
    const OutputBytes output(p);
    std::vector<double> converting, writing, reading;
    rusage r0;
    getrusage(RUSAGE_SELF, &r0);
    for (auto _ : state) {
        double start = processMilliseconds();
        bool converted = convert(p.coffFile);
        double between = processMilliseconds();
        bool written = output.write();
        double end = processMilliseconds();
        bool read = readInputs(p);
        double afterReading = processMilliseconds();
        if (!converted || !written || !read) {
            state.SkipWithError("conversion, write or read failed");
            return;
        }
        converting.push_back(between - start);
        writing.push_back(end - between);
        reading.push_back(afterReading - end);
    }
    rusage r1;
    getrusage(RUSAGE_SELF, &r1);
    state.counters["faults"] = double(r1.ru_minflt - r0.ru_minflt) / converting.size();
    state.counters["zelsym_ms"] = median(converting);
    state.counters["writing_ms"] = median(writing);
    state.counters["ratio"] = median(converting) / median(writing);
    state.counters["goal"] = 1.5;
    state.counters["floor"] = 1 + median(reading) / median(writing);
}
// A fixed number of rounds, so that even a short run has medians to compare.
BENCHMARK(BM_zelsymOverWriting)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(10)
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The conversions run in a heap set up as the program's own. Left as it is, every round maps its
    // large blocks afresh and pays page faults that the program, which sets its heap first, does not.
    prepareHeapForShortRun();
    return ColumnReport::runAll(argc, argv);
}
