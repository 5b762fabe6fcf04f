// The device operations against a box and device of their own (MisbehavingBox) that misbehave once, at a
// step chosen from a fixed seed: an echo missing from there on, late by just under or just over the
// time-out, a wrong data sample, a clock edge taken twice, the burst a byte short, the port closed or gone
// in the middle, bytes of an earlier use left in the output queue. Each run is compared with the same
// operation on a box that behaves, and followed by a read on the mended box, which must work.
#include "DeviceOperations.h"
#include "ImageBoxes.h"
#include "Link.h"
#include "MisbehavingBox.h"
#include "RecordingSink.h"
#include "ScratchDir.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

constexpr uint32_t Prog = 64;
constexpr uint32_t Data = 16;
constexpr uint16_t IdWord = 0x0563;
const std::string TimeOut = "... time-out, no answer from the programmer box on COM2";
const std::string BurstLost = "... time-out, the voltage burst to the programmer box on COM2 was not sent";

enum class Op { Read, ReadId, Verify, Erase, Write };

struct Case {
    uint32_t seed;
    Op op;
    WriteOptions options;
    bool dtrData, dtrCts;
    BoxFault fault;
    double where;       // how far into the operation the fault strikes, 0 to 1
    int64_t lateMicros; // LateEcho: how far past (positive) or short of the time-out
    std::vector<uint16_t> program;
    std::vector<uint8_t> data;
    std::array<uint16_t, 8> config;
    std::vector<uint16_t> oldProgram; // what the device holds before a write or an erase
};

Case caseOf(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    Case c{};
    c.seed = seed;
    c.op = static_cast<Op>(pick(5));
    c.options.checkIdBeforeProgram = pick(2);
    c.options.bulkEraseBeforeProgram = pick(2);
    c.options.verifyDuringProgram = pick(2);
    c.options.retries = static_cast<int>(pick(4));
    c.options.stopAfterBlankWords = pick(2);
    c.options.verifyAfterProgram = pick(2);
    c.dtrData = pick(2);
    c.dtrCts = pick(2);
    static const BoxFault faults[] = {BoxFault::None,       BoxFault::Silent,      BoxFault::LateEcho,
                                      BoxFault::LateEcho,   BoxFault::WrongSample, BoxFault::DoubleEdge,
                                      BoxFault::ShortBurst, BoxFault::PortClosed,  BoxFault::PortGone,
                                      BoxFault::Leftover};
    c.fault = faults[pick(10)];
    c.where = (pick(1000) + 0.5) / 1000.0;
    // Just under: within 30 ms of it, often within a millisecond. Just over: up to 30 ms past it.
    const int64_t by = pick(2) ? 50 + pick(950) : 1000 + pick(29000);
    c.lateMicros = pick(2) ? by : -by;
    const uint32_t code = 1 + pick(Prog);
    c.program.assign(Prog, 0x3FFF);
    for (uint32_t i = 0; i < code; ++i)
        c.program[i] = static_cast<uint16_t>(rng() & 0x3FFF);
    c.data.resize(Data);
    for (uint8_t& b : c.data)
        b = static_cast<uint8_t>(rng());
    c.config = {static_cast<uint16_t>(rng() & 0x3FFF),
                static_cast<uint16_t>(rng() & 0x3FFF),
                static_cast<uint16_t>(rng() & 0x3FFF),
                static_cast<uint16_t>(rng() & 0x3FFF),
                0x3FFF,
                0x3FFF,
                IdWord,
                static_cast<uint16_t>(rng() & 0x3FFF)};
    // The early stop leaves what the device holds above the code: blank there, as after an erase.
    c.oldProgram.resize(Prog);
    for (uint32_t i = 0; i < Prog; ++i)
        c.oldProgram[i] =
            c.options.stopAfterBlankWords && i >= code ? 0x3FFF : static_cast<uint16_t>(rng() & 0x3FFF);
    return c;
}

// What a device holding `c`'s image reads as, in an image set.
ImageSet imageOf(const std::vector<uint16_t>& program, const std::vector<uint8_t>& data,
                 const std::array<uint16_t, 8>& config) {
    ImageSet set;
    std::copy(program.begin(), program.end(), set.program.begin());
    std::copy(data.begin(), data.end(), set.data.begin());
    set.config = config;
    return set;
}

struct Rig {
    explicit Rig(const Case& c)
        : box(clock, Prog, Data, IdWord, 1500), link(box, clock, sink), ops(link, sink, images, device) {
        device.name = "KM14T64";
        device.ID = 0x0560;
        device.IDmask = 0x3FE0;
        device.prog = Prog;
        device.data = Data;
        device.prot = 2;
        device.wait = 2;
        device.known = true;
        link.setPortNumber(2);
        link.setLineRoles(c.dtrData, c.dtrCts);
        box.wire(c.dtrData, c.dtrCts);
        link.setDelayCount(3); // about a tenth of a millisecond at 40 us a pump
        ops.setResultFile(dir / "burnwell.out");
        const ImageSet image = imageOf(c.program, c.data, c.config);
        images[ImageBuffer::FileSet] = image;
        sink.showImageBoxes(ShowImage(image, device.prog, device.data));
        if (c.op == Op::Erase || c.op == Op::Write) {
            box.program = c.oldProgram;
            box.data.assign(Data, 0x5A);
            box.config = {9, 9, 9, 9, 0x3FFF, 0x3FFF, IdWord, 0x1234};
        } else {
            box.program = c.program;
            box.data = c.data;
            box.config = c.config;
        }
    }
    ImageSet onDevice() const { return imageOf(box.program, box.data, box.config); }

    void run(const Case& c) {
        switch (c.op) {
        case Op::Read:
            ops.ReadDevice1Click();
            break;
        case Op::ReadId:
            ops.ReadID1Click();
            break;
        case Op::Verify:
            ops.VerifyDevice1Click();
            break;
        case Op::Erase:
            ops.EraseDevice1Click();
            break;
        case Op::Write:
            ops.WriteDevice1Click(c.options);
            break;
        }
    }

    ScratchDir dir;
    VirtualClock clock{3'600'000'000ull, 40};
    MisbehavingBox box;
    RecordingSink sink;
    Link link;
    ImageBuffer images;
    DeviceParams device;
    DeviceOperations ops;
};

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The operation's own word for success.
bool claimsSuccess(const Case& c, Rig& r) {
    const auto& h = r.sink.historyLines;
    switch (c.op) {
    case Op::Read:
        return h.back() == "... done";
    case Op::ReadId:
        return h.back() == "... ID = 0560" && !has(h, "... Device ID not correct");
    case Op::Verify:
        return has(h, "... Verify Ok");
    case Op::Erase:
        return h.back() == "... done" && !has(h, "... Device ID not correct, Erase aborted");
    case Op::Write:
        return fileExists(r.dir / "burnwell.out");
    }
    return false;
}

// What the device bears out of that success.
bool sound(const Case& c, Rig& r) {
    const ImageSet device = r.onDevice();
    const ImageSet image = imageOf(c.program, c.data, c.config);
    switch (c.op) {
    case Op::Read:
        return r.images[ImageBuffer::FileSet] == device;
    case Op::ReadId:
        return true;
    case Op::Verify:
        return device == image;
    case Op::Erase: {
        ImageSet blank;
        blank.config[ImageSet::IdWord] = IdWord;
        return device == blank;
    }
    case Op::Write: {
        return device == image;
    }
    }
    return false;
}

// The closing line of an operation that did not complete, as the user reads it.
bool closesAsFailed(const Case& c, Rig& r) {
    const auto& h = r.sink.historyLines;
    switch (c.op) {
    case Op::Read:
        return h.back() == "... Read aborted, image unchanged";
    case Op::ReadId:
        return h.back() == "... ID = FFFFFF";
    case Op::Verify:
        return h.back() == "... Device not read completely, Verify aborted";
    case Op::Erase:
        return h.back() == "... Erase aborted" || h.back() == "... Device ID not correct, Erase aborted";
    case Op::Write:
        return !fileExists(r.dir / "burnwell.out") && !(r.ops.WriteOk && r.ops.VerifyOk);
    }
    return false;
}

// Faults that a cancel of the link must notice wherever they strike before the operation's last waits.
bool breaksTheLink(const Case& c) {
    return c.fault == BoxFault::Silent || c.fault == BoxFault::PortClosed || c.fault == BoxFault::PortGone ||
           (c.fault == BoxFault::LateEcho && c.lateMicros > 0);
}

bool harmless(const Case& c) {
    return c.fault == BoxFault::None || c.fault == BoxFault::Leftover ||
           (c.fault == BoxFault::LateEcho && c.lateMicros < 0);
}

// Whether the operation reads back enough to catch a word that the box spoiled.
bool checksWhatItDid(const Case& c) {
    switch (c.op) {
    case Op::Verify:
    case Op::ReadId:
        return true;
    case Op::Write:
        return c.options.verifyAfterProgram;
    default:
        return false;
    }
}

uint64_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<uint64_t>(std::count(lines.begin(), lines.end(), line));
}

void checkCase(const Case& c) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    Rig clean(c);
    const uint64_t startClean = clean.clock.micros();
    clean.run(c);
    const uint64_t cleanMicros = clean.clock.micros() - startClean;
    const uint64_t changes = clean.box.changes();
    const uint64_t reads = clean.box.reads();
    ASSERT_EQ(clean.box.violations(), 0);
    ASSERT_TRUE(claimsSuccess(c, clean)) << clean.sink.historyLines.back();
    ASSERT_TRUE(sound(c, clean));

    Rig r(c);
    const uint64_t at =
        1 + static_cast<uint64_t>(c.where *
                                  static_cast<double>(c.fault == BoxFault::WrongSample ? reads : changes));
    r.box.arm(c.fault, at,
              static_cast<uint64_t>(static_cast<int64_t>(Link::EchoTimeoutMs) * 1000 + c.lateMicros));
    const uint64_t start = r.clock.micros();
    r.run(c);
    const uint64_t took = r.clock.micros() - start;
    const auto& h = r.sink.historyLines;
    SCOPED_TRACE("fault " + std::to_string(static_cast<int>(c.fault)) + " at " + std::to_string(at) + " of " +
                 std::to_string(changes) + ", late " + std::to_string(c.lateMicros) + "\n" + [&] {
                     std::string all;
                     for (const std::string& line : h)
                         all += line + "\n";
                     return all;
                 }());

    EXPECT_LE(took, cleanMicros + 6'000'000) << "no operation waits on a box for long";
    EXPECT_TRUE(r.sink.commandsEnabled());
    EXPECT_FALSE(r.sink.progressVisible);
    EXPECT_FALSE(r.box.isOpen()) << "programming mode left";
    EXPECT_LE(count(h, TimeOut) + count(h, BurstLost), 1u) << "one report a command";

    const bool timedOut = has(h, TimeOut) || has(h, BurstLost);
    const bool success = claimsSuccess(c, r);
    if (timedOut) {
        EXPECT_FALSE(success);
        EXPECT_TRUE(closesAsFailed(c, r));
        if (c.op == Op::Write && has(h, "... ok")) {
            EXPECT_LT(std::find(h.begin(), h.end(), "... ok") - h.begin(),
                      std::find(h.begin(), h.end(), TimeOut) - h.begin())
                << "a write said ok only before the verify after it failed";
        }
    }
    if (harmless(c)) {
        EXPECT_EQ(h, clean.sink.historyLines);
        EXPECT_EQ(r.onDevice(), clean.onDevice());
        EXPECT_EQ(r.images[0], clean.images[0]);
        EXPECT_EQ(success, claimsSuccess(c, clean));
    }
    if (breaksTheLink(c) && r.box.struck() && at + 3 <= changes) {
        EXPECT_TRUE(timedOut);
    }
    if (success && (breaksTheLink(c) || checksWhatItDid(c) ||
                    (c.op == Op::Write && c.options.verifyDuringProgram && c.fault != BoxFault::ShortBurst &&
                     c.fault != BoxFault::WrongSample && c.fault != BoxFault::DoubleEdge))) {
        EXPECT_TRUE(sound(c, r));
    }
    if (c.fault == BoxFault::ShortBurst && c.op != Op::Write) {
        EXPECT_TRUE(has(h, "... Device ID not correct")) << "a device without voltage is no device";
    }
    if (!success && c.op == Op::Read) {
        EXPECT_EQ(r.images[0], imageOf(c.program, c.data, c.config)) << "the image is left as it was";
    }

    // The box mended: the next command works as on a box that never failed.
    r.box.disarm();
    r.sink.historyLines.clear();
    r.ops.ReadDevice1Click();
    EXPECT_EQ(r.sink.historyLines.back(), "... done");
    EXPECT_EQ(r.images[ImageBuffer::FileSet], r.onDevice());
    EXPECT_FALSE(r.box.isOpen());
}

constexpr uint32_t Shards = 16;
constexpr uint32_t SeedsPerShard = 20;

class MisbehavingBoxShard : public testing::TestWithParam<uint32_t> {};

TEST_P(MisbehavingBoxShard, NoOperationHangsOrClaimsWhatTheBoxDidNotDo) {
    for (uint32_t s = 0; s < SeedsPerShard; ++s)
        checkCase(caseOf(GetParam() * SeedsPerShard + s));
}

INSTANTIATE_TEST_SUITE_P(Shards, MisbehavingBoxShard, testing::Range(0u, Shards));

TEST(MisbehavingBoxSeeds, ReachEveryOperationAndFault) {
    std::set<std::pair<int, int>> seen;
    int under = 0, over = 0, withinAMillisecond = 0;
    for (uint32_t seed = 0; seed < Shards * SeedsPerShard; ++seed) {
        const Case c = caseOf(seed);
        seen.insert({static_cast<int>(c.op), static_cast<int>(c.fault)});
        if (c.fault == BoxFault::LateEcho) {
            (c.lateMicros < 0 ? under : over)++;
            withinAMillisecond += c.lateMicros > -1000 && c.lateMicros < 0;
        }
    }
    EXPECT_EQ(seen.size(), 5u * 9u);
    EXPECT_GE(under, 10);
    EXPECT_GE(over, 10);
    EXPECT_GE(withinAMillisecond, 5);
}

} // namespace
