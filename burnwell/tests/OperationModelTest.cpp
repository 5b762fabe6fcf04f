// Every device operation run on simulated devices of the device table's sizes, with images, device
// contents, write options and hard-to-program words made at random from fixed seeds, against a model of
// its own of what the user must get: the History and progress lines in their order, the verify list, the
// image sets, the flags and the result file, and what the device holds afterwards.
#include "FaultyPort.h"
#include "ScratchDir.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

// Rows of a device table: the sizes, IDs and protocols of the devices a user chooses among.
struct Row {
    const char* name;
    uint16_t id;
    // A device's word 6 belongs to the row when it equals `id` under this mask. Every `id` in the
    // table has its bits inside its own mask; one with a bit outside could never match.
    uint16_t idMask;
    uint32_t prog;
    uint32_t data;
    int prot;
    // Milliseconds for one write or erase; spec() derives the simulated cell's cycle time from it
    // and needs at least 1 here, or the unsigned subtraction there would wrap.
    int wait;
};

// The sizes matter to the tests: KM08N has no data memory at all, which the case generator has to
// allow for, and faultCase() picks Rows[3] by its index, so a new row belongs at the end.
constexpr Row Rows[] = {
    {"QVF267", 0x0520, 0x3FE0, 0x400, 0x40, 1, 10}, {"QVF381", 0x0560, 0x3FE0, 0x800, 0x80, 2, 10},
    {"QVF393B", 0x05A0, 0x3FE0, 0x800, 0x80, 2, 8}, {"KM12S64", 0x0120, 0x3FF0, 0x40, 0x10, 2, 3},
    {"KM08N", 0x0300, 0x3F00, 0x80, 0, 2, 2},       {"KM16W", 0x0740, 0x3FE0, 0x100, 0x20, 3, 4},
};

// The width is a minimum: shorter values are padded with zeros, longer ones are printed whole.
// hex(0x2100, 4) gives "2100" and hex(0x2100, 6) gives "002100".
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// What a device holds, as the operations see it: word 6 is its ID, words 4 and 5 read blank.
struct Contents {
    // Exactly as long as the device's memory, unlike an ImageSet; setOf() pads it with blank for
    // comparisons.
    std::vector<uint16_t> program;
    std::vector<uint8_t> data;
    std::array<uint16_t, 8> config{};
};

struct Case {
    Row row;
    uint16_t idWord; // the device's word 6
    Contents before; // the device before the operation
    ImageSet image;  // set 0
    WriteOptions options;
    bool answerYes = false;
    // A cell that is not listed takes its word at the first attempt. The same map feeds the model
    // and the simulated device, so both meet the same hard cells.
    std::map<std::pair<int, uint32_t>, int> attempts; // (0 program, 1 data, 2 config; index) -> attempts
};

// With mask 0x3FE0 the low five bits are free: 0x0565 & 0x3FE0 is 0x0560, which matches a row
// whose id is 0x0560.
bool idMatches(const Row& row, uint32_t word6) {
    return (word6 & row.idMask) == row.id;
}

uint16_t word14(std::mt19937& rng) {
    return static_cast<uint16_t>(rng() & 0x3FFF);
}

// An image of code followed by blank words (sometimes code again after a blank run), data bytes and the
// configuration, blank past the device.
ImageSet randomImage(std::mt19937& rng, const Row& row, uint16_t idWord) {
    ImageSet image;
    // The length runs from 0 to the full memory, both included, so wholly blank images and images
    // without a blank tail can occur.
    const uint32_t code = rng() % (row.prog + 1);
    for (uint32_t i = 0; i < code; ++i)
        image.program[i] = rng() % 6 == 0 ? ImageSet::BlankWord : word14(rng);
    // Fills the last one to eight words. The smallest row has 64 words, so a short code leaves
    // well over 20 blank words in front of them, and the write must not stop early there.
    if (rng() % 4 == 0 && row.prog > 40) // code again after a run of blank words
        for (uint32_t i = row.prog - 1 - rng() % 8; i < row.prog; ++i)
            image.program[i] = word14(rng);
    for (uint32_t j = 0; j < row.data; ++j)
        image.data[j] = static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
    for (size_t k = 0; k < 4; ++k)
        image.config[k] = word14(rng);
    // Half the images carry an ID word of their own. That must make no difference to a verify,
    // which tests the device's word 6 against the row and only prints the image's word.
    image.config[6] = rng() % 2 ? idWord : word14(rng);
    // Code protection (bits 4 to 13 of word 7 clear) would hide the device from the read-back.
    image.config[7] = static_cast<uint16_t>(0x3FF0 | (rng() & 0xF));
    return image;
}

// The device's contents: the image with some differences, or other words altogether.
Contents randomContents(std::mt19937& rng, const Row& row, uint16_t idWord, const ImageSet& image) {
    Contents c;
    c.program.assign(image.program.begin(), image.program.begin() + row.prog);
    c.data.assign(image.data.begin(), image.data.begin() + row.data);
    c.config = image.config;
    const int kind = static_cast<int>(rng() % 3);
    // Kind 0 leaves the device equal to the image, kind 1 makes up to 29 changes, kind 2 draws as
    // many changes as there are cells. Draws may hit a cell twice, so even then some cells can
    // keep the image's value.
    const uint32_t changes = kind == 0 ? 0 : kind == 1 ? rng() % 30 : row.prog + row.data + 8;
    for (uint32_t n = 0; n < changes; ++n) {
        // One number addresses all three memories in a row. On the 64-word, 16-byte device it runs
        // from 0 to 87: 70 is data byte 6, 80 to 83 are configuration words 0 to 3, and 84 to 87
        // all change word 7.
        const uint32_t at = rng() % (row.prog + row.data + 8);
        if (at < row.prog)
            c.program[at] = word14(rng);
        else if (at < row.prog + row.data)
            c.data[at - row.prog] = static_cast<uint8_t>(rng());
        else if (at - row.prog - row.data < 4)
            c.config[at - row.prog - row.data] = word14(rng);
        else
            c.config[7] = static_cast<uint16_t>(0x3FF0 | (rng() & 0xF));
    }
    // Set last, because the configuration was copied from the image, whose word 6 may not be this
    // device's ID.
    c.config[4] = c.config[5] = 0x3FFF;
    c.config[6] = idWord;
    return c;
}

// The order of the draws is part of each case: a draw added or moved here changes every later case
// of the same seed.
Case randomCase(std::mt19937& rng) {
    Case c;
    c.row = Rows[rng() % std::size(Rows)];
    // One device in five is the wrong one. Bit 10 lies inside every mask of the table, so flipping
    // it always breaks the match: 0x0560 becomes 0x0160. For a right device only the bits outside
    // the mask are random.
    const bool rightDevice = rng() % 5 != 0;
    c.idWord = rightDevice ? static_cast<uint16_t>(c.row.id | (rng() & ~c.row.idMask & 0x3FFF))
                           : static_cast<uint16_t>((c.row.id ^ 0x0400) & 0x3FFF);
    c.image = randomImage(rng, c.row, c.idWord);
    c.before = randomContents(rng, c.row, c.idWord, c.image);
    c.options.checkIdBeforeProgram = rng() % 2;
    c.options.bulkEraseBeforeProgram = rng() % 2;
    c.options.verifyDuringProgram = rng() % 3 != 0;
    c.options.retries = static_cast<int>(rng() % 5);
    c.options.stopAfterBlankWords = rng() % 2;
    c.options.verifyAfterProgram = rng() % 2;
    c.answerYes = rng() % 2;
    // A third of the cases get one to three hard cells of 2 to 6 attempts. At most 4 attempts are
    // allowed, so with read-back some cells succeed after retries and those of 5 or 6 stop the
    // write, unless they already hold the word.
    for (uint32_t n = rng() % 3 == 0 ? rng() % 3 + 1 : 0; n > 0; --n) {
        const int memory = static_cast<int>(rng() % 3);
        const uint32_t limit = memory == 0 ? c.row.prog : memory == 1 ? c.row.data : 8;
        // Without this test a row with no data memory would divide by zero in the remainder below.
        if (limit > 0)
            c.attempts[{memory, rng() % limit}] = static_cast<int>(rng() % 5 + 2);
    }
    return c;
}

// ---- the model ----

ImageSet setOf(const Contents& c) {
    // What the copies do not reach keeps the value of a new ImageSet, so the result compares equal
    // to an image only if that is blank past the device too.
    ImageSet set;
    std::copy(c.program.begin(), c.program.end(), set.program.begin());
    std::copy(c.data.begin(), c.data.end(), set.data.begin());
    set.config = c.config;
    return set;
}

struct VerifyModel {
    std::vector<std::string> list;
    std::string outcome;
    bool ok;
};

// Models the compare of an image with what was read, in the order program, data, configuration.
// The order decides which differences are listed before the limit is reached.
VerifyModel verifyModel(const Row& row, const ImageSet& image, const ImageSet& device) {
    VerifyModel m;
    int c = 0;
    bool stop = false;
    // The list holds 20 lines at most. Exactly 20 differences end as "found 20 errors"; the 21st
    // adds no line but sets `stop`, which ends the loops and changes the outcome.
    auto difference = [&](uint32_t address, uint32_t file, uint32_t dev) {
        if (c >= 20)
            stop = true;
        else
            m.list.push_back(hex(address, 4) + ": " + hex(file, 4) + " " + hex(dev, 4));
        ++c;
    };
    for (uint32_t i = 0; i < row.prog && !stop; ++i)
        if (image.program[i] != device.program[i])
            difference(i, image.program[i], device.program[i]);
    for (uint32_t j = 0; j < row.data && !stop; ++j)
        if (image.data[j] != device.data[j])
            difference(0x2100 + j, image.data[j], device.data[j]);
    // Only the low four bits of words 0 to 3 count, though the line shows the whole words: 0x1235
    // against 0x0AB5 is no difference.
    for (uint32_t k = 0; k < 4 && !stop; ++k)
        if ((image.config[k] & 0xF) != (device.config[k] & 0xF))
            difference(0x2000 + k, image.config[k], device.config[k]);
    // These last two checks run even after a stop. They add no line then, because the count is
    // already past 20, but either of them can itself be the 21st difference.
    if (!idMatches(row, device.config[6]))
        difference(0x2006, image.config[6], device.config[6]);
    if (image.config[7] != device.config[7])
        difference(0x2007, image.config[7], device.config[7]);
    // `stop` has to be tested first, since the count is above zero in that case as well.
    m.outcome = stop    ? "... more than 20 errors, Aborted"
                : c > 0 ? "... Verify found " + std::to_string(c) + " errors"
                        : "... Verify Ok";
    m.ok = c == 0;
    return m;
}

// The same four lines for a read and for a verify. The data line comes even for a device without
// data memory.
const std::vector<std::string> ReadPhases = {"Generating Program Voltage ...", "Reading Program Memory ...",
                                             "Reading Data Memory ...",
                                             "Reading Configuration and Fuses ..."};

void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

// The flags start as false, which is already the right answer for a write that the user declines
// at the ID question.
struct Expected {
    std::vector<std::string> history;
    std::vector<std::string> progress;
    std::vector<std::string> verifyList;
    Contents after;
    bool writeOk = false;
    bool verifyOk = false;
    bool resultFile = false;
    bool question = false;
};

// Adds the erase's lines to `e` and changes `dev` in place, so that the write can use it as one of
// its steps. On a wrong ID the contents stay as they were, and a write that called it goes on over
// the old contents.
void eraseModel(const Case& c, Contents& dev, Expected& e) {
    append(e.history, {"", "Device Erase"});
    e.progress.push_back("Generating Program Voltage ...");
    if (!idMatches(c.row, c.idWord)) {
        append(e.history,
               {"... Device ID not correct", "... Device ID not correct, Erase aborted", "... done"});
        return;
    }
    append(e.progress, {"Generating Program Voltage ...", "Bulk Erase ...", "Erasing Data Memory ..."});
    std::fill(dev.program.begin(), dev.program.end(), 0x3FFF);
    // Word 6 survives the erase; the ID checks that come after it in a write depend on that.
    for (size_t k = 0; k < 8; ++k)
        if (k != 6)
            dev.config[k] = 0x3FFF;
    // The progress line above appears for every protocol, but only protocol 2 clears the data
    // bytes. With the others a following write still finds the old ones.
    if (c.row.prot == 2)
        std::fill(dev.data.begin(), dev.data.end(), 0xFF);
    e.history.push_back("... done");
}

// One word as the write handles it: the attempts its cell needs, the read-back, the retries. False when
// it stops the write.
bool writeWordModel(const Case& c, std::map<std::pair<int, uint32_t>, int>& attempts, int memory,
                    uint32_t index, uint16_t& cell, uint16_t word, bool readBack, uint32_t& retries,
                    uint16_t& lastRead) {
    // Settings of 0 and 1 both mean a single attempt.
    const int allowed = std::max(1, c.options.retries);
    // For a cell that is not listed this creates an entry of 0, which counts as easy below.
    int& needed = attempts[{memory, index}];
    int made = 0;
    for (;;) {
        ++made;
        // With 3 attempts needed and 4 allowed, the first two only count down, the third stores
        // the word, and 2 retries are added. With 2 allowed, the second failure ends the write
        // with 1 retry added.
        if (needed <= 1)
            cell = word;
        else
            --needed;
        // Without read-back there is one attempt and nobody notices a hard cell: it keeps its old
        // value and the write carries on as if it had worked. Only a verify afterwards can show
        // it.
        if (!readBack)
            break;
        lastRead = cell;
        // The contents are compared, not the attempt, so a hard configuration word that already
        // holds the wanted value passes at once.
        if (cell == word)
            break;
        if (made >= allowed) {
            retries += static_cast<uint32_t>(made - 1);
            return false;
        }
    }
    retries += static_cast<uint32_t>(made - 1);
    return true;
}

Expected writeModel(const Case& c) {
    Expected e;
    Contents dev = c.before;
    // A copy, because the attempts are counted down while the case itself must stay as it is for
    // the real run.
    auto attempts = c.attempts;
    for (auto& [cell, needed] : attempts)
        needed = std::max(needed, 1);
    append(e.history, {"", "Device Write"});
    const bool match = idMatches(c.row, c.idWord);
    // Without the check a wrong device is written with no question asked. With it, the wrong ID is
    // reported twice and the user decides; a no leaves the device untouched and no flag set.
    if (!c.options.checkIdBeforeProgram) {
        e.history.push_back("... NO Device ID check !!!");
    } else {
        e.progress.push_back("Generating Program Voltage ...");
        if (!match) {
            append(e.history, {"... Device ID not correct", "... Device ID not correct"});
            e.question = true;
            if (!c.answerYes) {
                e.after = dev;
                return e;
            }
        }
    }
    e.progress.push_back("Generating Program Voltage ...");
    if (c.options.bulkEraseBeforeProgram) {
        eraseModel(c, dev, e);
        // The erase ends its own programming session, so the voltage is announced once more for
        // the write.
        e.progress.push_back("Generating Program Voltage ...");
    } else {
        e.history.push_back("... NO BULKerase before programming !!!");
    }
    const bool readBack = c.options.verifyDuringProgram;
    e.progress.push_back(readBack ? "Writing/Verifying Program Memory ..." : "Writing Program Memory ...");
    uint32_t retries = 0;
    uint16_t lastRead = 0;
    // Also serves as the "still going" mark: UINT32_MAX means no failure, and every later step
    // depends on it. Otherwise it holds the address as the user reads it, 0x2100 and up for data,
    // 0x2000 and up for configuration.
    uint32_t failedAt = UINT32_MAX;
    const uint32_t limit = c.options.stopAfterBlankWords ? 20 : c.row.prog;
    // Signed and 64 bits wide so that -1 can stand for an image without code; compared as
    // unsigned, the -1 would be larger than any index and the loop would never stop early.
    int64_t lastCode = -1;
    for (uint32_t i = 0; i < c.row.prog; ++i)
        if (c.image.program[i] != 0x3FFF)
            lastCode = i;
    uint32_t blanks = 0;
    for (uint32_t i = 0; i < c.row.prog && failedAt == UINT32_MAX; ++i) {
        // Blank words are passed over only where no code follows.
        if (blanks >= limit && int64_t{i} > lastCode)
            break;
        // The count is a total, not the length of a run: code in between does not reset it. A
        // wholly blank image with the stop option is left at word 20, and the words from there on
        // keep what the device held.
        if (c.image.program[i] == 0x3FFF)
            ++blanks;
        // A cell that already holds its word is not programmed and uses up no attempt.
        if (dev.program[i] != c.image.program[i] &&
            !writeWordModel(c, attempts, 0, i, dev.program[i], c.image.program[i], readBack, retries,
                            lastRead))
            failedAt = i;
    }
    // Depends on the count alone, not on words having been skipped. Without the stop option the
    // limit is the full memory, so a wholly blank image gets this line as well.
    if (failedAt == UINT32_MAX && blanks >= limit)
        e.history.push_back("... many $3FFF, ready !!!");
    for (uint32_t j = 0; j < c.row.data && failedAt == UINT32_MAX; ++j) {
        // Widened to 16 bits because the word model takes a reference to a word; the byte is
        // stored back below.
        uint16_t cell = dev.data[j];
        if (cell != c.image.data[j] &&
            !writeWordModel(c, attempts, 1, j, cell, c.image.data[j], readBack, retries, lastRead))
            failedAt = 0x2100 + j;
        dev.data[j] = static_cast<uint8_t>(cell);
    }
    if (failedAt == UINT32_MAX) {
        e.progress.push_back("Writing Configuration and Fuses ...");
        // Unlike program and data, every configuration word is written, even if the device already
        // holds it.
        for (uint32_t k = 0; k < 8 && failedAt == UINT32_MAX; ++k) {
            const bool implemented = k <= 3 || k == 7;
            uint16_t cell = implemented ? dev.config[k] : 0x3FFF;
            // Words 4 to 6 take no programming; their read-back is not asked for.
            uint16_t ignored = cell;
            // Both arms of the conditional are variables of one type, so it yields the variable
            // itself and a successful write lands in `cell`. For words 4 to 6 read-back is off, so
            // a hard cell there can never stop the write.
            if (!writeWordModel(c, attempts, 2, k, implemented ? cell : ignored, c.image.config[k],
                                readBack && implemented, retries, lastRead)) {
                failedAt = 0x2000 + k;
                // Only a configuration failure shows the word last read next to the word wanted.
                e.progress.push_back(hex(lastRead, 6) + " " + hex(c.image.config[k], 6));
            }
            if (implemented)
                dev.config[k] = cell;
        }
    }
    // Taken before the failure is handled, since a write that stops half-way still leaves
    // everything it wrote up to there.
    e.after = dev;
    if (failedAt != UINT32_MAX) {
        append(e.progress, {"ERROR, writing address " + hex(failedAt, 4),
                            "Number of retries was " + std::to_string(retries)});
        e.history.push_back("... aborted, nr. retries = " + std::to_string(retries));
        // A device left half written is not read back for a verify: that verify would say nothing new.
        e.verifyOk = !c.options.verifyAfterProgram;
        return e;
    }
    e.progress.push_back("Total Retries = " + std::to_string(retries));
    e.history.push_back("... ok");
    e.writeOk = true;
    // Holds without any verify having run; the verify below, if asked for, replaces it.
    e.verifyOk = true;
    if (c.options.verifyAfterProgram) {
        append(e.progress, ReadPhases);
        append(e.history, {"", "Device Verify"});
        if (!idMatches(c.row, c.idWord))
            e.history.push_back("... Device ID not correct");
        const VerifyModel v = verifyModel(c.row, c.image, setOf(dev));
        e.history.push_back(v.outcome);
        e.verifyList = v.list;
        e.verifyOk = v.ok;
    }
    // A wrong device written after a yes, or without the ID check, gets the file only if no verify
    // follows: in a verify its word 6 always counts as a difference.
    e.resultFile = e.verifyOk;
    return e;
}

// ---- running the programmer ----

struct Programmer {
    // `spec` is static because it is called here before any member exists, and because Bench uses
    // it too.
    explicit Programmer(const Case& c) : f(spec(c)) {
        f.device.name = c.row.name;
        f.device.ID = c.row.id;
        f.device.IDmask = c.row.idMask;
        f.device.prog = static_cast<int32_t>(c.row.prog);
        f.device.data = static_cast<int32_t>(c.row.data);
        f.device.prot = c.row.prot;
        f.device.wait = c.row.wait;
        f.device.known = true;
        SimulatedDevice& d = f.box.device();
        // The contents have to be in place before the operation starts, since the model takes
        // `before` as its starting point.
        d.program() = c.before.program;
        d.data() = c.before.data;
        d.config() = c.before.config;
        for (const auto& [cell, needed] : c.attempts) {
            const SimMemory memory = cell.first == 0   ? SimMemory::Program
                                     : cell.first == 1 ? SimMemory::Data
                                                       : SimMemory::Config;
            d.faults().attemptsNeeded[{memory, cell.second}] = needed;
        }
        f.showImage(c.image);
        f.sink.answer = [yes = c.answerYes](const std::string&) { return yes ? Answer::Yes : Answer::No; };
        f.ops.setResultFile(dir / "burnwell.out");
    }
    static SimDeviceSpec spec(const Case& c) {
        SimDeviceSpec s;
        s.programWords = c.row.prog;
        s.dataBytes = c.row.data;
        s.idWord = c.idWord;
        // Half a millisecond shorter than the row's wait: a wait of 2 gives 1500 microseconds. A
        // programmer that waits the full time finds the cell ready with a small margin.
        s.writeCycleMicros = static_cast<uint32_t>(c.row.wait) * 1000 - 500;
        s.eraseCycleMicros = s.writeCycleMicros;
        return s;
    }
    Contents deviceContents() {
        SimulatedDevice& d = f.box.device();
        Contents c{d.program(), d.data(), d.config()};
        // The model keeps words 4 and 5 blank throughout, so whatever the simulator stores there
        // must not count.
        c.config[4] = c.config[5] = 0x3FFF;
        return c;
    }

    // Declared before the fixture and so destroyed after it: the folder of the result file
    // outlives the operations that write there.
    ScratchDir dir;
    SimFixture f;
};

std::string describe(const Case& c) {
    return std::string(c.row.name) + " id " + hex(c.idWord, 4) +
           (c.options.checkIdBeforeProgram ? " +id" : "") +
           (c.options.bulkEraseBeforeProgram ? " +erase" : "") +
           (c.options.verifyDuringProgram ? " +readback" : "") + " retries " +
           std::to_string(c.options.retries) + (c.options.stopAfterBlankWords ? " +stop" : "") +
           (c.options.verifyAfterProgram ? " +verify" : "") + (c.answerYes ? " yes" : " no") +
           " hard words " + std::to_string(c.attempts.size());
}

bool sameContents(const Contents& a, const Contents& b) {
    return a.program == b.program && a.data == b.data && a.config == b.config;
}

// Holds for every ending, also a declined or aborted one: commands enabled again, progress hidden,
// port closed, and no error counted by the simulated device. The first note, if there is one,
// explains a failure.
void expectEndedCleanly(Programmer& r) {
    EXPECT_TRUE(r.f.sink.commandsEnabled());
    EXPECT_FALSE(r.f.sink.progressVisible);
    EXPECT_FALSE(r.f.box.isOpen());
    EXPECT_EQ(r.f.box.device().errors().total(), 0)
        << (r.f.box.device().errors().notes.empty() ? "" : r.f.box.device().errors().notes.front());
}

constexpr unsigned Seeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr int CasesPerSeed = 6;

// One test a seed, so that the seeds run side by side.
class OperationModelSeed : public testing::TestWithParam<unsigned> {};

TEST_P(OperationModelSeed, WriteGivesWhatTheModelSays) {
    {
        const unsigned seed = GetParam();
        std::mt19937 rng(seed);
        for (int n = 0; n < CasesPerSeed; ++n) {
            // All cases of a seed share one generator, so case 3 can only be reproduced by drawing
            // cases 0 to 2 first.
            const Case c = randomCase(rng);
            SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(n) + ": " + describe(c));
            const Expected e = writeModel(c);
            Programmer r(c);
            r.f.ops.WriteDevice1Click(c.options);
            EXPECT_EQ(r.f.sink.historyLines, e.history);
            EXPECT_EQ(r.f.sink.progressLines, e.progress);
            EXPECT_EQ(r.f.sink.questions.size(), e.question ? 1u : 0u);
            EXPECT_TRUE(sameContents(r.deviceContents(), e.after));
            // The list is compared only if a verify really followed, which takes both the option
            // and a completed write.
            if (c.options.verifyAfterProgram && e.writeOk) {
                EXPECT_EQ(r.f.sink.verifyLines, e.verifyList);
            }
            EXPECT_EQ(r.f.ops.WriteOk, e.writeOk);
            EXPECT_EQ(r.f.ops.VerifyOk, e.verifyOk);
            EXPECT_EQ(fileExists(r.dir / "burnwell.out"), e.resultFile);
            EXPECT_EQ(r.f.images[ImageBuffer::FileSet], c.image) << "the write changed the image";
            expectEndedCleanly(r);
        }
    }
}

TEST_P(OperationModelSeed, ReadVerifyIdAndEraseGiveWhatTheModelSays) {
    {
        const unsigned seed = GetParam();
        // Seeds 101 to 112, so that these operations do not meet the same cases as the write test.
        std::mt19937 rng(seed + 100);
        for (int n = 0; n < CasesPerSeed; ++n) {
            const Case c = randomCase(rng);
            SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(n) + ": " + describe(c));
            const bool match = idMatches(c.row, c.idWord);
            // A wrong ID adds this line but stops neither the read nor the verify, and the read
            // still ends with "... done".
            const std::vector<std::string> wrongId =
                match ? std::vector<std::string>{} : std::vector<std::string>{"... Device ID not correct"};
            {
                // Each operation gets a programmer of its own, so all four start from the same
                // device and the lines of one do not mix with those of another.
                Programmer r(c);
                r.f.ops.ReadDevice1Click();
                std::vector<std::string> history = {"", "Device Read"};
                append(history, wrongId);
                history.push_back("... done");
                EXPECT_EQ(r.f.sink.historyLines, history);
                EXPECT_EQ(r.f.sink.progressLines, ReadPhases);
                EXPECT_EQ(r.f.images[ImageBuffer::FileSet], setOf(c.before));
                EXPECT_EQ(r.f.sink.fileNameBox, std::string("Device = ") + c.row.name);
                EXPECT_EQ(r.f.sink.lastBar, 100);
                expectEndedCleanly(r);
            }
            {
                Programmer r(c);
                r.f.ops.VerifyDevice1Click();
                const VerifyModel v = verifyModel(c.row, c.image, setOf(c.before));
                std::vector<std::string> history = {"", "Device Verify"};
                append(history, wrongId);
                history.push_back(v.outcome);
                EXPECT_EQ(r.f.sink.historyLines, history);
                EXPECT_EQ(r.f.sink.verifyLines, v.list);
                EXPECT_EQ(r.f.sink.verifyVisible, !v.ok);
                EXPECT_EQ(r.f.ops.VerifyOk, v.ok);
                EXPECT_EQ(r.f.images[ImageBuffer::FileSet], c.image);
                EXPECT_EQ(r.f.images[ImageBuffer::DeviceSet], setOf(c.before));
                expectEndedCleanly(r);
            }
            {
                Programmer r(c);
                r.f.ops.ReadID1Click();
                std::vector<std::string> history = {"", "Device-ID Read"};
                append(history, wrongId);
                // The ID is shown under the mask, for a wrong device too: 0x0565 with mask 0x3FE0
                // reads as 0560.
                history.push_back("... ID = " + hex(c.idWord & c.row.idMask, 4));
                EXPECT_EQ(r.f.sink.historyLines, history);
                EXPECT_EQ(r.f.sink.progressLines, std::vector<std::string>{"Generating Program Voltage ..."});
                expectEndedCleanly(r);
            }
            {
                Programmer r(c);
                r.f.ops.EraseDevice1Click();
                Expected e;
                Contents dev = c.before;
                eraseModel(c, dev, e);
                EXPECT_EQ(r.f.sink.historyLines, e.history);
                EXPECT_EQ(r.f.sink.progressLines, e.progress);
                EXPECT_TRUE(sameContents(r.deviceContents(), dev));
                EXPECT_EQ(r.f.images[ImageBuffer::FileSet], c.image);
                expectEndedCleanly(r);
            }
        }
    }
}

// ---- a box that fails, answers wrongly or goes silent at each step ----

enum class Op { Read, Verify, Write, WriteAll, Erase, ReadId };

// Like Programmer, but with a FaultyPort between the link and the simulated box, so that a fault
// can be set to strike at a chosen clock edge.
struct Bench {
    explicit Bench(const Case& c)
        : box(clock, Programmer::spec(c)), port(box, clock), link(port, clock, sink),
          ops(link, sink, images, device) {
        device = DeviceParams{c.row.name,
                              c.row.id,
                              c.row.idMask,
                              static_cast<int32_t>(c.row.prog),
                              static_cast<int32_t>(c.row.data),
                              c.row.prot,
                              c.row.wait,
                              true};
        link.setPortNumber(2);
        clock.setQuantum(10);
        link.CalibrateDelay();
        box.device().program() = c.before.program;
        box.device().data() = c.before.data;
        box.device().config() = c.before.config;
        images[ImageBuffer::FileSet] = c.image;
        sink.showImageBoxes(ShowImage(c.image, device.prog, device.data));
        // Always yes, so a write whose ID check is spoiled by the fault carries on, and the later
        // checks have to catch what goes wrong.
        sink.answer = [](const std::string&) { return Answer::Yes; };
        ops.setResultFile(dir / "burnwell.out");
    }
    Contents contents() {
        Contents c{box.device().program(), box.device().data(), box.device().config()};
        c.config[4] = c.config[5] = 0x3FFF;
        return c;
    }

    ScratchDir dir;
    // Members are built in this order and each one takes references to those above it: box to
    // clock, port to box, link to port, operations to the rest. Keep the order when adding one.
    VirtualClock clock;
    SimulatedBox box;
    FaultyPort port;
    RecordingSink sink;
    Link link;
    ImageBuffer images;
    DeviceParams device;
    DeviceOperations ops;
};

// What the operation said it did, and whether the device (or what was read of it) bears that out.
struct Said {
    bool success;
    bool sound;
    bool writeSaidOk = false; // a write's "... ok", which a verify after it may still contradict
};

// Sets options of its own and ignores those of the case. Success is read generously: any line,
// flag or file that claims it counts, so that a false claim in one place is enough to be noticed.
Said runOperation(Op op, const Case& c, Bench& b) {
    WriteOptions o;
    o.verifyDuringProgram = true;
    o.retries = 2;
    o.stopAfterBlankWords = false;
    if (op == Op::WriteAll) {
        o.checkIdBeforeProgram = o.bulkEraseBeforeProgram = o.verifyAfterProgram = true;
        o.stopAfterBlankWords = true;
    }
    const auto done = [&](const char* line) { return b.sink.hasHistory(line); };
    switch (op) {
    case Op::Read:
        b.ops.ReadDevice1Click();
        return {done("... done"), b.images[ImageBuffer::FileSet] == setOf(b.contents())};
    case Op::Verify:
        b.ops.VerifyDevice1Click();
        return {done("... Verify Ok") || b.ops.VerifyOk, verifyModel(c.row, c.image, setOf(b.contents())).ok};
    case Op::Write:
    case Op::WriteAll: {
        b.ops.WriteDevice1Click(o);
        const bool wrote = done("... ok") || b.ops.WriteOk;
        const bool ok = b.ops.WriteOk && b.ops.VerifyOk;
        // The "... ok" of a full write comes before its verify, so there both flags decide; for a
        // plain write the line or WriteOk is enough. The device is judged by the verify's own
        // rules, so bits that a verify ignores do not make it unsound.
        return {(op == Op::Write ? wrote : ok) || fileExists(b.dir / "burnwell.out"),
                verifyModel(c.row, c.image, setOf(b.contents())).ok, wrote};
    }
    case Op::Erase: {
        b.ops.EraseDevice1Click();
        Contents erased = c.before;
        Expected ignored;
        eraseModel(c, erased, ignored);
        // An erase refused for a wrong ID also prints "... done", so that line alone proves
        // nothing.
        return {done("... done") && !done("... Device ID not correct, Erase aborted"),
                sameContents(b.contents(), erased)};
    }
    case Op::ReadId:
        b.ops.ReadID1Click();
        return {!done("... Device ID not correct"),
                done(("... ID = " + hex(c.idWord & c.row.idMask, 4)).c_str())};
    }
    return {};
}

// A device of the right ID that holds the image, or whose contents differ from it in program, data and
// configuration.
Case faultCase(bool holdsImage) {
    std::mt19937 rng(77);
    Case c;
    c.row = Rows[3];
    c.idWord = static_cast<uint16_t>(c.row.id | 0x5);
    c.image = randomImage(rng, c.row, c.idWord);
    for (uint32_t i = 0; i < 40; ++i)
        c.image.program[i] = word14(rng);
    c.before = randomContents(rng, c.row, c.idWord, c.image);
    // The random contents may happen to equal the image. Every third word is therefore set from
    // the image with seven bits flipped, which makes certain that a write has work to do.
    for (uint32_t i = 0; i < c.row.prog; i += 3)
        c.before.program[i] = static_cast<uint16_t>(c.image.program[i] ^ 0x1555);
    c.before.data[2] ^= 0x5A;
    // Changes only bits among the low four, the ones a verify compares in this word.
    c.before.config[1] ^= 0x3;
    if (holdsImage) {
        c.before.program.assign(c.image.program.begin(), c.image.program.begin() + c.row.prog);
        c.before.data.assign(c.image.data.begin(), c.image.data.begin() + c.row.data);
        c.before.config = c.image.config;
        // The image's own words 4 to 6 need not be what a device reads, so they are put back to
        // blank and to the real ID.
        c.before.config[4] = c.before.config[5] = 0x3FFF;
        c.before.config[6] = c.idWord;
    }
    return c;
}

const char* opName(Op op) {
    // Indexed by the value of Op, so the names must stay in the order of its enumerators.
    const char* names[] = {"read",  "verify", "write", "write with ID check, erase and verify",
                           "erase", "read ID"};
    return names[static_cast<int>(op)];
}

// What a fault at one step must end in: no success, because the link notices it; no success that the
// device does not bear out; or, for a read, which checks nothing but the ID, a success only with a sound
// image or the ID said to be wrong.
enum class Expect { NoSuccess, NoFalseSuccess, SoundOrWrongId };

struct StepFault {
    Op op;
    Fault fault;
    Expect expect;
    // The longest operation's steps are taken in slices, every `slices`-th step from `slice` on, so that
    // each test stays short in a build with the sanitizers.
    int slice = 0;
    int slices = 1;
};

std::vector<StepFault> stepFaults() {
    std::vector<StepFault> cases;
    for (Op op : {Op::Read, Op::Verify, Op::Write, Op::WriteAll, Op::Erase, Op::ReadId}) {
        const int slices = op == Op::WriteAll ? 3 : 1;
        // Gives one test for each slice: a full write is entered three times for every fault, the
        // other operations once.
        auto add = [&](Fault fault, Expect expect) {
            for (int slice = 0; slice < slices; ++slice)
                cases.push_back({op, fault, expect, slice, slices});
        };
        for (Fault fault : {Fault::LostEcho, Fault::LateEcho, Fault::PortGone})
            add(fault, Expect::NoSuccess);
        // A glitch may do no harm, so success is allowed here as long as the device bears it out.
        add(Fault::Glitch, Expect::NoFalseSuccess);
        // A flipped bit in a read has nothing to be checked against; everything else reads back.
        if (op != Op::Read && op != Op::Erase) {
            add(Fault::FlippedData, Expect::NoFalseSuccess);
            add(Fault::Restart, Expect::NoFalseSuccess);
        }
    }
    cases.push_back({Op::Read, Fault::Restart, Expect::SoundOrWrongId});
    return cases;
}

// One test an operation and fault, so that they run side by side.
class OperationModelFault : public testing::TestWithParam<StepFault> {};

TEST_P(OperationModelFault, NoFaultAtAnyStepEndsInASuccessTheDeviceDoesNotBearOut) {
    {
        const StepFault& sf = GetParam();
        // Only a verify starts with a device that already holds the image, since without a fault
        // it has to succeed; the others get one that differs.
        const Case c = faultCase(sf.op == Op::Verify);
        uint64_t edges;
        {
            // A run without a fault counts the clock edges, which gives the range in which faults
            // can be placed.
            Bench clean(c);
            const Said said = runOperation(sf.op, c, clean);
            ASSERT_TRUE(said.success && said.sound) << opName(sf.op) << " fails without a fault";
            edges = clean.port.edges();
        }
        // About forty steps through the operation, and its last clock edge.
        const uint64_t stride = std::max<uint64_t>(1, edges / 40);
        std::vector<uint64_t> at;
        for (uint64_t edge = 1; edge < edges; edge += stride)
            at.push_back(edge);
        at.push_back(edges);
        // With three slices, slice 1 takes steps 1, 4, 7 and so on; together the slices cover each
        // step exactly once.
        for (size_t step = static_cast<size_t>(sf.slice); step < at.size();
             step += static_cast<size_t>(sf.slices)) {
            const uint64_t edge = at[step];
            SCOPED_TRACE(std::string(opName(sf.op)) + ", fault " +
                         std::to_string(static_cast<int>(sf.fault)) + " at clock edge " +
                         std::to_string(edge) + " of " + std::to_string(edges));
            Bench b(c);
            b.port.arm(sf.fault, edge);
            const Said said = runOperation(sf.op, c, b);
            // Up to the fault the run repeats the clean one, so the chosen edge must be reached.
            // If it were not, the checks below would pass without testing anything.
            EXPECT_TRUE(b.port.struck());
            switch (sf.expect) {
            case Expect::NoSuccess:
                EXPECT_FALSE(said.success) << "the link noticed nothing";
                break;
            case Expect::NoFalseSuccess:
                EXPECT_TRUE(!said.success || said.sound);
                break;
            case Expect::SoundOrWrongId:
                EXPECT_TRUE(!said.success || said.sound || b.sink.hasHistory("... Device ID not correct"));
                break;
            }
            // Stricter than the switch above: even when the verify after a full write reports the
            // failure, the earlier "... ok" must have been true.
            EXPECT_TRUE(!said.writeSaidOk || said.sound) << "an \"... ok\" for a device that differs";
            // Set 0 changes only by a read that said it read the whole device.
            const bool readDone = sf.op == Op::Read && said.success;
            EXPECT_TRUE(readDone || b.images[ImageBuffer::FileSet] == c.image) << "the image changed";
            EXPECT_TRUE(!fileExists(b.dir / "burnwell.out") || said.sound)
                << "an \"ok\" for a device that differs";
            // However the operation ended, the user gets the commands back and the port is closed.
            EXPECT_TRUE(b.sink.commandsEnabled());
            EXPECT_FALSE(b.sink.progressVisible);
            EXPECT_FALSE(b.box.isOpen());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, OperationModelSeed, testing::ValuesIn(Seeds));
INSTANTIATE_TEST_SUITE_P(Steps, OperationModelFault, testing::ValuesIn(stepFaults()));

} // namespace
