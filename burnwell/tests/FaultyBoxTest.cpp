// A programmer box that misbehaves once in the middle of an operation: an echo that never comes or comes
// too late, a data bit that reads wrong, a glitch on an input, the box restarting. Whatever the fault, no
// operation may report a success that the device does not bear out.
#include "FaultyPort.h"
#include "ScratchDir.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct FaultyFixture {
    FaultyFixture()
        : box(clock, SimFixture::smallDevice()), port(box, clock), link(port, clock, sink),
          ops(link, sink, images, device) {
        device = SimFixture::smallParams();
        link.setPortNumber(2);
        // Coarser steps than the other fixtures: the time-outs of the table pass in fewer pumps.
        clock.setQuantum(10);
        link.CalibrateDelay();
    }
    ImageSet deviceImage() { return imageOfDevice(box.device()); }
    void putOnDevice(const ImageSet& image) { putImageOnDevice(image, box.device()); }

    VirtualClock clock;
    SimulatedBox box;
    FaultyPort port;
    RecordingSink sink;
    Link link;
    ImageBuffer images;
    DeviceParams device;
    DeviceOperations ops;
};

enum class Operation { Read, Verify, Write, WriteChecked, Erase, ReadId };

// What a fault must end in: no success at all (the link notices it), a success that the device bears
// out, or at most that (the fault may fall on a bit that nobody looks at).
enum class Expect { NoSuccess, SoundSuccess, NoFalseSuccess };

struct FaultCase {
    const char* label;
    Operation operation;
    Fault fault;
    Expect expect;
};

// Rising clock edges inside each operation: the first command, and on through its phases.
std::vector<uint64_t> edgesOf(Operation op) {
    switch (op) {
    case Operation::ReadId:
        return {1, 30, 60};
    case Operation::Erase:
        return {1, 100, 200};
    default:
        return {1, 500, 4000};
    }
}

std::vector<FaultCase> faultCases() {
    using O = Operation;
    using F = Fault;
    using E = Expect;
    std::vector<FaultCase> cases;
    const std::pair<O, const char*> all[] = {{O::Read, "read"},   {O::Verify, "verify"},
                                             {O::Write, "write"}, {O::WriteChecked, "write with read-back"},
                                             {O::Erase, "erase"}, {O::ReadId, "read ID"}};
    for (auto [op, name] : all) {
        cases.push_back({name, op, F::LostEcho, E::NoSuccess});
        cases.push_back({name, op, F::LateEcho, E::NoSuccess});
        cases.push_back({name, op, F::PortGone, E::NoSuccess});
        cases.push_back({name, op, F::SlowEcho, E::SoundSuccess});
        cases.push_back({name, op, F::Glitch, E::SoundSuccess});
    }
    // A device that lost its voltage answers with blank words: what reads it back notices. (A write
    // without read-back and the erase read nothing back, and a read says only that the ID is wrong.)
    cases.push_back({"verify", O::Verify, F::Restart, E::NoSuccess});
    cases.push_back({"write with read-back", O::WriteChecked, F::Restart, E::NoSuccess});
    cases.push_back({"read ID", O::ReadId, F::Restart, E::NoSuccess});
    cases.push_back({"verify", O::Verify, F::FlippedData, E::NoFalseSuccess});
    cases.push_back({"write with read-back", O::WriteChecked, F::FlippedData, E::NoFalseSuccess});
    cases.push_back({"read ID", O::ReadId, F::FlippedData, E::NoFalseSuccess});
    return cases;
}

const char* faultName(Fault fault) {
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::LostEcho:
        return "lost echo";
    case Fault::LateEcho:
        return "echo after the time-out";
    case Fault::SlowEcho:
        return "slow echo within the time-out";
    case Fault::FlippedData:
        return "flipped data bit";
    case Fault::Glitch:
        return "glitch";
    case Fault::Restart:
        return "box restart";
    case Fault::PortGone:
        return "port closed under it";
    }
    return "";
}

// What the device held before a write or an erase: other words everywhere.
ImageSet oldContents() {
    ImageSet old = SimFixture::testImage();
    for (uint32_t i = 0; i < 128; ++i)
        old.program[i] = static_cast<uint16_t>(0x2AAA ^ i);
    old.data.fill(0x5A);
    old.config[0] = 9;
    return old;
}

struct Outcome {
    bool claimedSuccess; // the operation's success line (or the result file of a write)
    bool sound;          // what it read or left on the device is what it should be
    bool wrongIdSaid = false;
};

Outcome runWith(Operation op, Fault fault, uint64_t edge) {
    ScratchDir dir;
    FaultyFixture f;
    f.ops.setResultFile(dir / "burnwell.out");
    const bool reads = op == Operation::Read || op == Operation::Verify || op == Operation::ReadId;
    f.putOnDevice(reads ? SimFixture::testImage() : oldContents());
    const ImageSet image = SimFixture::testImage();
    f.images[ImageBuffer::FileSet] = image;
    f.sink.showImageBoxes(ShowImage(image, f.device.prog, f.device.data));
    f.port.arm(fault, edge);
    WriteOptions options;
    options.verifyDuringProgram = op == Operation::WriteChecked;
    // The early stop leaves what the device held above the code; the old contents are not blank there.
    options.stopAfterBlankWords = false;
    Outcome o{};
    switch (op) {
    case Operation::Read:
        f.ops.ReadDevice1Click();
        o = {f.sink.hasHistory("... done"), sameOnDevice(f.images[ImageBuffer::FileSet], f.deviceImage())};
        break;
    case Operation::Verify:
        f.ops.VerifyDevice1Click();
        o = {f.sink.hasHistory("... Verify Ok"), sameOnDevice(image, f.deviceImage())};
        break;
    case Operation::Write:
    case Operation::WriteChecked:
        f.ops.WriteDevice1Click(options);
        o = {f.sink.hasHistory("... ok") || fileExists(dir / "burnwell.out"),
             sameOnDevice(image, f.deviceImage())};
        break;
    case Operation::Erase: {
        f.ops.EraseDevice1Click();
        ImageSet blank;
        blank.config[ImageSet::IdWord] = 0x0562;
        o = {f.sink.hasHistory("... done") && !f.sink.hasHistory("... Device ID not correct, Erase aborted"),
             sameOnDevice(blank, f.deviceImage())};
        break;
    }
    case Operation::ReadId:
        f.ops.ReadID1Click();
        o = {!f.sink.hasHistory("... Device ID not correct"), f.sink.hasHistory("... ID = 0560")};
        break;
    }
    o.wrongIdSaid = f.sink.hasHistory("... Device ID not correct");
    EXPECT_TRUE(f.port.struck()) << "the fault came after the operation";
    EXPECT_TRUE(f.sink.commandsEnabled());
    EXPECT_FALSE(f.box.isOpen());
    return o;
}

TEST(FaultyBox, NoFaultEndsInASuccessThatTheDeviceDoesNotBearOut) {
    for (const FaultCase& c : faultCases())
        for (uint64_t edge : edgesOf(c.operation)) {
            SCOPED_TRACE(std::string(c.label) + ", " + faultName(c.fault) + " at clock edge " +
                         std::to_string(edge));
            const Outcome o = runWith(c.operation, c.fault, edge);
            switch (c.expect) {
            case Expect::NoSuccess:
                EXPECT_FALSE(o.claimedSuccess);
                break;
            case Expect::SoundSuccess:
                EXPECT_TRUE(o.claimedSuccess);
                EXPECT_TRUE(o.sound);
                break;
            case Expect::NoFalseSuccess:
                EXPECT_TRUE(!o.claimedSuccess || o.sound);
                break;
            }
        }
}

TEST(FaultyBox, AReadOfADeviceThatLostItsVoltageSaysTheIdIsWrong) {
    for (uint64_t edge : edgesOf(Operation::Read)) {
        SCOPED_TRACE("box restart at clock edge " + std::to_string(edge));
        const Outcome o = runWith(Operation::Read, Fault::Restart, edge);
        EXPECT_TRUE(o.sound || o.wrongIdSaid);
    }
}

} // namespace
