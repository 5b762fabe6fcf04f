// The control driven by a host in random orders, from fixed seeds: every call answers as the host
// contract says whatever came before (storage held or not, host or none, attached or not, pages or
// none), the control is subscribed at most once and at no source it was not attached to, and once it is
// gone no subscription and no live object of it remain.
#include "ComServer.h"
#include "ControlFixture.h"
#include "MemoryControlView.h"
#include "StreamHeader.h"

#include <cstring>
#include <random>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// The model side of the test. Each step reads these fields to predict the answer, makes the call,
// then moves them on, so an expectation always rests on the state before the call.
struct HostOrderModel : ControlFixture {
    // Reseeded for each run. A draw added or moved in a step changes every later choice of that
    // seed.
    std::mt19937 random;
    std::vector<std::shared_ptr<MemoryToolWindowSite>> sites;
    std::shared_ptr<MemoryToolWindowSite> attached; // the site the control was attached to last
    std::shared_ptr<MemoryStorage> held;            // the storage the control holds, as the host knows it
    bool hostKnown = false;                         // Initialize or an attach gave it a host
    // The seed and the operation numbers so far, added to the assertions so that a failure shows
    // the order that led to it.
    std::string trail;

    // The count must be at least 1: with 0, count - 1 wraps round to the largest size_t.
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }

    std::shared_ptr<MemoryStorage> storageWithPath(const std::string& path) {
        auto storage = std::make_shared<MemoryStorage>();
        // About one storage in three stays without the stream, so InitNew and Load also meet empty
        // storages.
        if (pick(3) != 0)
            storage->streams[StreamHeader::kStreamName] = encodeStimfrgStream(path);
        return storage;
    }

    // Walks every site of the run, not just the last, so a subscription left behind at an earlier
    // site shows up. The source is read even for a site with hasSource false, where 0 is expected.
    void expectSubscriptions() {
        for (const auto& site : sites)
            EXPECT_EQ(site->source->subscribers(), site == attached ? 1u : 0u) << trail;
    }

    void step() {
        // Draws 0 to 13; 13 has no case of its own and lands in default.
        const size_t op = pick(14);
        trail += " " + std::to_string(op);
        switch (op) {
        case 0:
            EXPECT_EQ(dlg->Initialize(host, stim), hresult::ok) << trail;
            hostKnown = true;
            break;
        case 1: {
            auto site = std::make_shared<MemoryToolWindowSite>();
            site->hasSource = pick(4) != 0;
            site->hasProject = pick(4) != 0;
            sites.push_back(site);
            EXPECT_EQ(dlg->Attach(site), hresult::ok) << trail;
            // A site without a source still ends the earlier subscription: with attached null,
            // every site is expected to have 0 subscribers.
            attached = site->hasSource ? site : nullptr;
            // A site without a project does not take away a host known before; after Initialize
            // and such an attach, hostKnown stays true.
            hostKnown = hostKnown || site->hasProject;
            break;
        }
        case 2:
            EXPECT_EQ(dlg->Detach(), hresult::ok) << trail;
            attached = nullptr;
            // Detach also drops a host that came from Initialize.
            hostKnown = false;
            break;
        case 3: {
            HResult result = dlg->CheckDevice();
            if (!hostKnown) {
                EXPECT_EQ(result, hresult::noDevice) << trail;
                EXPECT_EQ(dlg->errorDescription(), "TSL Generator - No device") << trail;
            }
            break;
        }
        case 4: {
            auto storage = storageWithPath(pick(2) ? std::string() : scratch / "none.swk");
            HResult result = dlg->InitNew(storage);
            // held must still have its value from before the call here, so it is updated only
            // afterwards.
            EXPECT_EQ(result, held ? hresult::alreadyInitialized : hresult::ok) << trail;
            if (!held)
                held = storage;
            break;
        }
        case 5: {
            auto storage = storageWithPath(pick(2) ? std::string() : scratch / "none.swk");
            HResult result = dlg->Load(storage);
            if (held) {
                EXPECT_EQ(result, hresult::alreadyInitialized) << trail;
            } else {
                // The result of Load is left open here, but the storage counts as held whatever it
                // was: the next InitNew or Load must answer alreadyInitialized.
                held = storage;
            }
            break;
        }
        case 6: {
            MemoryStorage target;
            EXPECT_EQ(dlg->Save(&target, true), hresult::ok) << trail;
            ASSERT_TRUE(target.streams.count(StreamHeader::kStreamName)) << trail;
            const std::string& bytes = target.streams[StreamHeader::kStreamName];
            // Guards the copies below, which read bytes 4 to 11. A failed ASSERT leaves step at
            // once, skipping the subscription check.
            ASSERT_GE(bytes.size(), 12u) << trail;
            uint32_t marker = 0, length = 0;
            std::memcpy(&marker, bytes.data() + 4, 4);
            std::memcpy(&length, bytes.data() + 8, 4);
            EXPECT_EQ(marker, 65000u) << trail;
            // The length counts what follows the first 12 bytes: a stream of 20 bytes must say 8.
            EXPECT_EQ(length, bytes.size() - 12) << trail;
            break;
        }
        case 7:
            EXPECT_EQ(dlg->HandsOffStorage(), hresult::ok) << trail;
            held = nullptr;
            break;
        case 8: {
            auto storage = storageWithPath(std::string());
            dlg->SaveCompleted(storage);
            // Replaces whatever was held, with no HandsOffStorage needed first.
            held = storage;
            break;
        }
        case 9: {
            HResult result = dlg->IsDirty();
            EXPECT_EQ(result, dlg->core().anyPageHasData() ? hresult::ok : hresult::falseResult) << trail;
            break;
        }
        case 10: {
            int flag = 0;
            EXPECT_EQ(dlg->QueryCloseFlag(&flag), hresult::ok) << trail;
            EXPECT_EQ(flag, 1) << trail;
            EXPECT_EQ(dlg->QueryCloseFlag(nullptr), hresult::invalidArgument) << trail;
            uint32_t record[11] = {};
            HResult passed = dlg->PassRecord(record);
            if (!hostKnown) {
                EXPECT_EQ(passed, hresult::fail) << trail;
            } else {
                // 44 is the size of the record in bytes, 11 elements of 4.
                EXPECT_EQ(record[0], 44u) << trail;
            }
            break;
        }
        case 11: {
            HResult closed = dlg->Close();
            if (!hostKnown) {
                EXPECT_EQ(closed, hresult::fail) << trail;
            }
            break;
        }
        case 12: {
            MemoryPathProvider provider;
            provider.path = scratch / "none.swk";
            const unsigned mode = static_cast<unsigned>(pick(6));
            EXPECT_EQ(dlg->SetWorkbookModeParam(mode, &provider), hresult::ok) << trail;
            EXPECT_EQ(dlg->SetWorkbookMode(mode), hresult::notImplemented) << trail;
            break;
        }
        default: {
            std::string name;
            EXPECT_EQ(dlg->GetWindowName(name), hresult::ok) << trail;
            EXPECT_EQ(name, "TSL Workbook") << trail;
            EXPECT_EQ(dlg->QueryClose(), hresult::ok) << trail;
            break;
        }
        }
        expectSubscriptions();
    }
};

} // namespace

TEST_F(HostOrderModel, EveryOrderOfHostCallsAnswersAsTheContractSays) {
    const long before = ServerCounts::liveObjects();
    for (unsigned seed = 1; seed <= 60; ++seed) {
        random.seed(seed);
        sites.clear();
        attached = nullptr;
        held = nullptr;
        hostKnown = false;
        trail = "seed " + std::to_string(seed) + ":";
        // The old control goes first, so none is alive while the view is overwritten.
        dlg.reset();
        view = MemoryControlView();
        make();
        // Only a failed ASSERT ends the sequence early; after a failed EXPECT the remaining steps
        // still run.
        for (int n = 0; n < 40 && !HasFatalFailure(); ++n)
            step();
        if (HasFailure())
            return;
        // The sites outlive the control, so their subscriber counts can still be read below.
        dlg.reset();
        for (const auto& site : sites)
            EXPECT_EQ(site->source->subscribers(), 0u) << trail;
        EXPECT_EQ(ServerCounts::liveObjects(), before) << trail;
    }
}
