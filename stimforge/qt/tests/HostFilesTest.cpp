// What the host application reads and keeps for the builder: the simulator's signal file, the device from
// the device table, the program's symbols from a COFF executable (also a damaged one), and the control's
// state in its folder.
#include "FileStorage.h"
#include "HostDevice.h"
#include "ProgramSymbolFile.h"
#include "SimulatorSignals.h"

#include "CoffBuilder.h"
#include "ProgramRun.h"
#include "ReporterCapture.h"
#include "ScratchDir.h"
#include "StreamHeader.h"
#include "UserLocale.h"
#include "WrittenFileCases.h"

#include "MemoryControlView.h"
#include "ScriptedUi.h"
#include "StimforgeDlg.h"

#include "dvproc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace stimforge;

namespace {

std::vector<std::string> namesOf(StimCtrl& ctrl, int idType) {
    std::vector<std::string> names;
    std::unique_ptr<StimSignalEnum> list = ctrl.GetStimNames(idType);
    if (!list)
        return {"<none>"};
    list->reset();
    StimSignal signal;
    // The same StimSignal is filled again on each turn, so its name and width are copied into a
    // string before the next call overwrites them.
    while (list->next(signal))
        names.push_back(signal.name + ":" + std::to_string(signal.bitLen));
    return names;
}

using Names = std::vector<std::string>;

// The text uses the seven keywords once each, with one line ending in CR LF and with a comment
// both on its own line and after names. The registers line stands before inject and trace, because
// those two may name only registers declared earlier.
TEST(SimulatorSignalsTest, ListsTypesAndReservedWordsOfAFile) {
    SimulatorSignals signals;
    std::string error;
    ASSERT_TRUE(signals.parse("# comment\n"
                              "device QVF381\r\n"
                              "pins RA0 RB1   # two pins\n"
                              "registers PORTA:8 ADRES:12\n"
                              "fields PORTA.RA:5 STATUS.C:1\n"
                              "inject PORTA\n"
                              "trace ADRES\n"
                              "reserved Wait LOOP\n",
                              error))
        << error;
    EXPECT_EQ(signals.device(), "QVF381");
    // A pin has no width in the file and is listed as one bit, so "RA0" comes back as "RA0:1".
    // Types 6, 7 and 8 share this list.
    EXPECT_EQ(namesOf(signals, 7), (Names{"RA0:1", "RB1:1"}));
    EXPECT_EQ(namesOf(signals, 6), (Names{"RA0:1", "RB1:1"}));
    EXPECT_EQ(namesOf(signals, 8), (Names{"RA0:1", "RB1:1"}));
    EXPECT_EQ(namesOf(signals, 14), (Names{"PORTA:8", "ADRES:12"}));
    EXPECT_EQ(namesOf(signals, 16), (Names{"PORTA:8", "ADRES:12"}));
    EXPECT_EQ(namesOf(signals, 10), (Names{"PORTA.RA:5", "STATUS.C:1"}));
    EXPECT_EQ(namesOf(signals, 12), (Names{"PORTA.RA:5", "STATUS.C:1"}));
    // The inject line gives names alone; the width 8 is taken from PORTA's entry on the registers
    // line. The trace line works the same way for types 1, 3 and 5, where ADRES brings its 12
    // bits.
    for (int id : {0, 2, 4})
        EXPECT_EQ(namesOf(signals, id), Names{"PORTA:8"}) << id;
    for (int id : {1, 3, 5})
        EXPECT_EQ(namesOf(signals, id), Names{"ADRES:12"}) << id;
    EXPECT_EQ(namesOf(signals, 9), Names{"<none>"});

    EXPECT_EQ(signals.GetSFRFieldType("ADRES")->type, SimulatorSignals::kRegisterType);
    EXPECT_EQ(signals.GetSFRFieldType("ADRES")->width, 12);
    // The type of a bit field differs with its width here: the five bits of PORTA.RA give 101, the
    // single bit of STATUS.C gives 100.
    EXPECT_EQ(signals.GetSFRFieldType("PORTA.RA")->type, 101);
    EXPECT_EQ(signals.GetSFRFieldType("STATUS.C")->type, 100);
    // RA0 is a known name, but it is a pin and neither a register nor a field, so the lookup finds
    // nothing.
    EXPECT_FALSE(signals.GetSFRFieldType("RA0"));
    // The file spells the words "Wait" and "LOOP"; finding "wait" and "Loop" shows that upper and
    // lower case do not matter.
    EXPECT_TRUE(signals.IsTSLReservedWord("wait"));
    EXPECT_TRUE(signals.IsTSLReservedWord("Loop"));
    EXPECT_FALSE(signals.IsTSLReservedWord("clk"));
}

// A signal file is edited by hand: whatever line ends its editor writes, it names the same signals, and
// a comment ends at the end of its own line.
TEST(SimulatorSignalsTest, TheSameSignalsWhateverTheLineEnds) {
    // The first line is a comment on purpose: a reader that missed a line end would take the lines
    // after it as part of that comment and lose the device and the pins.
    const std::string lines[] = {"# the signals of one device", "device QVF381", "pins RA0 RB1 # two pins",
                                 "registers PORTA:8 ADRES:12",  "inject PORTA",  "reserved wait"};
    auto joined = [&](const std::vector<std::string>& ends) {
        std::string text;
        for (size_t k = 0; k < std::size(lines); ++k)
            text += lines[k] + ends[k % ends.size()];
        return text;
    };
    // The shape without a last line end is the line feed text less its final character. The last
    // shape puts a tab and two CR LF pairs after each line, so that a blank line follows it.
    const std::pair<const char*, std::string> shapes[] = {
        {"line feeds", joined({"\n"})},
        {"CR LF", joined({"\r\n"})},
        {"carriage returns alone", joined({"\r"})},
        {"a mix", joined({"\r", "\n", "\r\n"})},
        {"no line end after the last line", joined({"\n"}).substr(0, joined({"\n"}).size() - 1)},
        {"blank lines and tabs", joined({"\t\r\n\r\n"})},
    };
    for (const auto& [label, text] : shapes) {
        SCOPED_TRACE(label);
        SimulatorSignals signals;
        std::string error;
        // A failure is added and the loop goes on, where an ASSERT would leave the test and the
        // remaining shapes unchecked.
        if (!signals.parse(text, error)) {
            ADD_FAILURE() << error;
            continue;
        }
        EXPECT_EQ(signals.device(), "QVF381");
        EXPECT_EQ(namesOf(signals, 7), (Names{"RA0:1", "RB1:1"}));
        EXPECT_EQ(namesOf(signals, 14), (Names{"PORTA:8", "ADRES:12"}));
        EXPECT_EQ(namesOf(signals, 0), Names{"PORTA:8"});
        EXPECT_TRUE(signals.IsTSLReservedWord("WAIT"));
    }
}

TEST(SimulatorSignalsTest, FaultsAreRefusedWithTheirLine) {
    // Lines are counted from 1, and the message names the line at fault, not the last good one.
    // The widths 0 and 33 lie just outside the range 1 to 32, and 999999999999 does not fit a
    // 32-bit integer, so a width that wraps round must not slip through as a small one.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"pins RA0\nsignals X\n",
         "line 2: 'signals' is none of device, pins, registers, fields, inject, trace, reserved"},
        {"registers PORTA\n", "line 1: 'PORTA' is not NAME:WIDTH with a width of 1 to 32"},
        {"registers PORTA:0\n", "line 1: 'PORTA:0' is not NAME:WIDTH with a width of 1 to 32"},
        {"registers PORTA:33\n", "line 1: 'PORTA:33' is not NAME:WIDTH with a width of 1 to 32"},
        {"registers PORTA:999999999999\n",
         "line 1: 'PORTA:999999999999' is not NAME:WIDTH with a width of 1 to 32"},
        {"fields PS:3\n", "line 1: the bit field 'PS' does not name its register (REGISTER.FIELD)"},
        {"pins R|A\n", "line 1: 'R|A' is not a signal name"},
        {"pins 1RA\n", "line 1: '1RA' is not a signal name"},
        {"pins RA0\nregisters RA0:8\n", "line 2: 'RA0' is named twice"},
        {"inject TMR0\n", "line 1: 'TMR0' is not a register named before"},
        {"pins RA0\ntrace RA0\n", "line 2: 'RA0' is not a register named before"},
        {"device A B\n", "line 1: a device line names one device"},
        {"reserved wa-it\n", "line 1: 'wa-it' is not a word"},
        // A byte that would end the message, clear the terminal or be lost in a box is shown escaped.
        {"pins RA0 \x1b[2JRB1\n", "line 1: '\\x1b[2JRB1' is not a signal name"},
        {"pins R\x01\x7f\n", "line 1: 'R\\x01\\x7f' is not a signal name"},
        {"regis\x08ters X:1\n",
         "line 1: 'regis\\x08ters' is none of device, pins, registers, fields, inject, trace, reserved"},
    };
    for (const auto& c : cases) {
        SimulatorSignals signals;
        std::string error;
        EXPECT_FALSE(signals.parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // A zero byte inside a word, which cut the message short where it was printed.
    SimulatorSignals signals;
    std::string error;
    // The length 14 is passed because the literal holds a zero byte: built from the pointer alone,
    // the string would end after the 9 characters "pins RA0 ", before the word that is to be
    // refused.
    EXPECT_FALSE(signals.parse(std::string("pins RA0 \0RB1\n", 14), error));
    EXPECT_EQ(error, "line 1: '\\x00RB1' is not a signal name");
}

// Names are ASCII letters, digits and "_" under every user's language: in a single-byte locale the C
// library counts accented bytes as letters too, and a file that one user's host refused loaded for
// another, with names no TSL file can hold.
TEST(SimulatorSignalsTest, NamesAreTheSameUnderEveryLocale) {
    // The expected messages hold the accented byte as it is, unlike the control characters of the
    // test above, which are shown escaped.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"pins RA0 TEMP\xC9\n", "line 1: 'TEMP\xC9' is not a signal name"},
        {"pins \xC9TAT\n", "line 1: '\xC9TAT' is not a signal name"},
        {"registers \xDDNTCON:8\n", "line 1: '\xDDNTCON' is not a signal name"},
        {"device QVF\xE9\n", "line 1: a device line names one device"},
        {"reserved w\xE4it\n", "line 1: 'w\xE4it' is not a word"},
    };
    // Counts the locales found on this machine, so that a run in which the loop checked nothing is
    // reported as skipped and not as passed.
    int installed = 0;
    for (const char* name : kUserLocales) {
        UserLocale locale(name);
        if (!locale.installed())
            continue;
        ++installed;
        for (const auto& c : cases) {
            SimulatorSignals signals;
            std::string error;
            EXPECT_FALSE(signals.parse(c.text, error)) << name << ": " << c.text;
            EXPECT_EQ(error, c.error) << name << ": " << c.text;
        }
        // The refusals alone would not show a reader that turns down plain names too. These names
        // hold the letter i in both cases, which Turkish rules pair differently from ASCII.
        SimulatorSignals signals;
        std::string error;
        EXPECT_TRUE(
            signals.parse("device QVF381\npins int0 INTF\nregisters INTCON:8\nfields INTCON.GIE:1\n", error))
            << name << ": " << error;
    }
    if (installed == 0)
        GTEST_SKIP() << "none of the locales is installed";
}

TEST(SimulatorSignalsTest, TheExampleFileReads) {
    std::string error;
    std::optional<SimulatorSignals> example = SimulatorSignals::read(STIMFORGE_EXAMPLE_SIGNALS, error);
    ASSERT_TRUE(example) << error;
    EXPECT_EQ(example->device(), "QVF381");
    // Ties the example to the device table: the device it names must be one the host can look up.
    EXPECT_TRUE(HostDevice::byName(example->device()));
    EXPECT_FALSE(SimulatorSignals::read("/no/such/file", error));
    EXPECT_EQ(error, "cannot be read");
}

// A file far larger than a signal file is refused unread, under a memory limit that holding it would
// break.
TEST(SimulatorSignalsTest, AFileLargerThanAnySignalFileIsRefusedUnread) {
    ScratchDir scratch;
    const std::string path = scratch / "large.signals";
    // One byte past the limit checks the boundary itself; two gigabytes checks that the size is
    // judged before the contents are loaded.
    for (uint64_t size : {SimulatorSignals::kLargestFile + 1, uint64_t{2} << 30}) {
        writeSparseFile(path, "device QVF381\npins RA0\n", size);
        // The child hands back a number, so the message is compared inside it: 0 for a refusal
        // with the right text, 1 for anything else.
        EXPECT_EQ(runInChild(256,
                             [&] {
                                 std::string error;
                                 bool refused = !SimulatorSignals::read(path, error);
                                 return refused && error == "is larger than 4194304 bytes" ? 0 : 1;
                             }),
                  0)
            << size;
    }
}

TEST(HostDeviceTest, PropertiesComeFromTheDeviceTable) {
    // Asked for in lower case, the device still reports its name in upper case.
    std::optional<HostDevice> device = HostDevice::byName("qvf381");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name(), "QVF381");
    EXPECT_EQ(device->property(93), 1);
    EXPECT_EQ(device->property(4), 0);
    // Property 5 is the last program address, one less than the number of locations. The cast
    // comes before the subtraction, so the arithmetic is done in signed 64 bits.
    EXPECT_EQ(device->property(5), static_cast<int64_t>(getProgramLocations(device->procIndex())) - 1);
    EXPECT_EQ(device->property(6), getInstSet(device->procIndex()));
    EXPECT_FALSE(device->property(7));
    EXPECT_EQ(HostDevice::byProcessorType(0x4E01)->getName(), "QVF381");
    EXPECT_FALSE(HostDevice::byName("NOSUCH"));
    EXPECT_FALSE(HostDevice::byProcessorType(0x12345));
    EXPECT_FALSE(HostDevice::byProcessorType(0));
}

struct SymbolFixture : ::testing::Test {
    ScratchDir scratch;
    ReporterScope reporter;

    // Writes a small executable that mixes symbols to be listed with symbols to be left out, and
    // returns its path. "main" is entered twice, once as a function and once as a static symbol,
    // to check that it is listed once.
    std::string writeProgram() {
        CoffBuilder exe("program.out");
        exe.flags(F_EXEC).processor(0x4E01, 14, 8);
        int code = exe.section(".code", STYP_TEXT, 0, words({0x2800, 0x0008, 0x0008}));
        int data = exe.bssSection(".udata", 0, 0x20, 2);
        exe.fileSymbol("main.asm");
        exe.symbol(".code", 0, static_cast<int16_t>(code), C_STAT);
        exe.function("main", 0, static_cast<int16_t>(code));
        exe.symbol("loop_start_with_a_long_name", 1, static_cast<int16_t>(code), C_LABEL);
        exe.symbol("isr", 2, static_cast<int16_t>(code), C_STAT);
        exe.symbol("main", 0, static_cast<int16_t>(code), C_STAT);
        exe.symbol("counter", 0x20, static_cast<int16_t>(data), C_EXT);
        // In COFF a section number of 0 marks a symbol defined elsewhere and -1 an absolute value,
        // so neither this symbol nor the next belongs to a section of the program.
        exe.symbol("external", 0, 0, C_EXT);
        exe.symbol("absolute", 5, -1, C_EXT);
        std::string path = scratch / "program.out";
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(exe.writeFile(path));
        return path;
    }
};

TEST_F(SymbolFixture, ProgramMemoryLabelsAndFunctionsOnceEach) {
    std::string error;
    std::optional<ProgramSymbolFile> file = ProgramSymbolFile::read(writeProgram(), error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->processorType(), 0x4E01u);
    std::vector<std::string> shown;
    for (const ProgramSymbol& s : file->symbols())
        shown.push_back(s.name + ":" + std::to_string(s.kind));
    // Three of the symbols remain, in file order. "main" keeps kind 1 although a static entry
    // repeats it; the label and "isr" have kind 0. The section symbol, the data symbol "counter",
    // "external" and "absolute" are dropped. The 27-character label does not fit the 8 bytes of a
    // COFF name field, so it also checks names from the string table.
    EXPECT_EQ(shown, (std::vector<std::string>{"main:1", "loop_start_with_a_long_name:0", "isr:0"}));
}

// The reader's failures come back as its messages: nothing is printed, and nothing ends the host.
TEST_F(SymbolFixture, DamagedFilesGiveNoSymbolsAndTheReadersMessage) {
    std::vector<uint8_t> image = readBytes(writeProgram());
    std::string path = scratch / "damaged.out";
    std::string error;
    // Cut short at every length.
    for (size_t size = 0; size < image.size(); size += 7) {
        // The sizes are 0, 7, 14 and so on below the full size, so the empty file is among them
        // and the complete image is not.
        writeBytes(path, std::vector<uint8_t>(image.begin(), image.begin() + static_cast<long>(size)));
        CapturedRun run = captureRun([&] { EXPECT_FALSE(ProgramSymbolFile::read(path, error)) << size; });
        EXPECT_EQ(run.output, "") << size;
        EXPECT_FALSE(run.ended) << size;
        EXPECT_TRUE(error.starts_with("Coff file '" + path + "'")) << error;
    }
    // A section name that points past the string table would end a console program.
    CoffBuilder bad("bad.out");
    bad.processor(0x4E01, 14, 8);
    bad.section(".a_long_section_name", STYP_TEXT, 0, words({0}));
    std::vector<uint8_t> bytes = bad.image();
    // The first section header follows the file header and the optional header; its name's string-table
    // offset is the second word of the name field.
    const size_t nameOffset = sizeof(filehdr) + sizeof(opthdr) + 4;
    // Guards the two writes below, which would otherwise land outside the vector if the image were
    // shorter than its headers.
    ASSERT_GT(bytes.size(), nameOffset + 4);
    // With these two bytes the offset is at least 0x7777, or 30583, far beyond the string table of
    // so small a file.
    bytes[nameOffset] = 0x77;
    bytes[nameOffset + 1] = 0x77;
    writeBytes(path, bytes);
    CapturedRun run = captureRun([&] { EXPECT_FALSE(ProgramSymbolFile::read(path, error)); });
    EXPECT_EQ(error, "Unable to find section name in string table.");
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(run.ended);
    EXPECT_FALSE(ProgramSymbolFile::read(scratch / "missing.out", error));
    EXPECT_EQ(error, "Could not open Coff file '" + scratch / "missing.out" +
                         "' for reading: the file does not exist.");
}

TEST(FileStorageTest, StreamsAreFilesOfTheFolder) {
    ScratchDir scratch;
    // The folder and its parent do not exist yet. Reading from it gives nothing, and the first
    // write makes both levels.
    FileStorage storage(scratch / "state/deep");
    EXPECT_FALSE(storage.readStream("StimfrgStream", 100));
    // The explicit length keeps the leading zero byte, at which a plain literal would end.
    ASSERT_TRUE(storage.writeStream("StimfrgStream", std::string("\0\1bytes", 7)));
    EXPECT_EQ(storage.readStream("StimfrgStream", 100), std::string("\0\1bytes", 7));
    // The limit cuts the stream and does not refuse it: of the seven bytes the first three come
    // back.
    EXPECT_EQ(storage.readStream("StimfrgStream", 3), std::string("\0\1b", 3));
    EXPECT_TRUE(storage.hasStream("StimfrgStream"));
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"state/deep/StimfrgStream"});
    // A stream name must be a plain file name. Had "../escape" been followed, it would have made
    // state/escape inside the scratch folder, where the listing below would show it.
    for (const char* name : {"../escape", "a/b", "", ".."})
        EXPECT_FALSE(storage.writeStream(name, "x")) << name;
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"state/deep/StimfrgStream"});

    // A folder that cannot be made or written keeps nothing and says so.
    scratch.write("blocked", "a file where the folder should be");
    // A file stands where a parent folder is needed, so the folder cannot be made even by a user
    // whom permission bits do not stop.
    FileStorage blocked(scratch / "blocked/state");
    EXPECT_FALSE(blocked.writeStream("StimfrgStream", "x"));
}

} // namespace

// The control's state is read for what it can hold, a header and the longest path: a stream of two
// gigabytes costs no more, under a memory limit that holding it would break.
TEST(FileStorageTest, AStreamIsReadForWhatItCanHold) {
    ScratchDir scratch;
    FileStorage storage(scratch.path());
    // The file starts with a valid stream and is then stretched to two gigabytes; the stretch
    // reads as zero bytes.
    writeSparseFile(scratch / StreamHeader::kStreamName, encodeStimfrgStream("/work/book.swk"),
                    uint64_t{2} << 30);
    EXPECT_EQ(runInChild(256,
                         [&] {
                             // The limit gives back exactly kLargest bytes, and the path must
                             // still be decoded from them although zeros follow it.
                             std::optional<std::string> bytes =
                                 storage.readStream(StreamHeader::kStreamName, StreamHeader::kLargest);
                             return bytes && bytes->size() == StreamHeader::kLargest &&
                                            decodeStimfrgStream(*bytes) == "/work/book.swk"
                                        ? 0
                                        : 1;
                         }),
              0);
}

namespace {

// The control keeps its state in the host's folder when the host saves it. The folder is the host's to
// make: a missing one is made.
std::function<std::string()> stateSaved(const std::string& target) {
    // Holds what the control works with for as long as it lives. Members are built in the order
    // they stand, so the services and the view exist before the control that is given them and go
    // after it; keep the control below them.
    struct Saving {
        ScriptedMessageBox messages;
        ScriptedFileDialog files;
        ScriptedSignalPicker picker;
        FixedClock clock;
        MemoryControlView view;
        StimforgeDlg control{UiServices{messages, files, picker, clock}, view, std::string()};
        FileStorage storage;
        explicit Saving(const std::string& folder) : storage(folder) {}
    };
    // The target names the stream's file, while the storage wants the folder, hence the parent
    // path. The shared pointer keeps the control alive inside the returned function, which must be
    // copyable to fit std::function.
    auto saving = std::make_shared<Saving>(std::filesystem::path(target).parent_path().string());
    // An empty text means success. The failure text must stay the same as the one in the table at
    // the end of the file.
    return [saving] {
        return succeeded(saving->control.persistence().Save(&saving->storage, true))
                   ? std::string()
                   : "the state was not saved";
    };
}

class WrittenFiles : public testing::TestWithParam<std::tuple<WrittenFileKind, TargetCase>> {};

} // namespace

TEST_P(WrittenFiles, ReplaceOnlyWhatTheyMay) {
    checkWrittenFile(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Host, WrittenFiles,
                         testing::ValuesIn(writtenFileCases({{"State", StreamHeader::kStreamName, stateSaved,
                                                              encodeStimfrgStream("/work/earlier.swk"),
                                                              "the state was not saved", true}})),
                         writtenFileCaseName);
