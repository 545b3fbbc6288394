// The process-wide export slots on their own: net attachment changes, items that
// reach each reader once (newest first) and go with their last expected reader or
// with age, holding and giving back, published names and their payload, and
// indices outside 0 to 47.
#include "Audio/Link/CAudioVizSlotManager.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/TestStreams.h"
#include "Support/VizPayload.h"
#include "Support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kor::CAudioVizSlot;
using kor::CAudioVizSlotManager;

std::map<std::string, int> counts(const CAudioVizSlot::CCountMap* map) {
    std::map<std::string, int> out;
    if (map != nullptr)
        for (auto* n = map->counts.getFirstNode(); n != nullptr; n = map->counts.getNextNode(n))
            out[kortest::str(n->key)] = n->value;
    return out;
}

std::map<std::string, int> takePending(CAudioVizSlot& slot) {
    CAudioVizSlot::CCountMap* taken = slot.takePendingAttachments();
    std::map<std::string, int> out = counts(taken);
    delete taken;
    return out;
}

kor::CAudioVizDataMeter* meter(double v) {
    auto* m = new kor::CAudioVizDataMeter;
    m->value1 = v;
    return m;
}

// What one reader's poll of a slot writes, as "name=value1" per record.
std::vector<std::string> poll(CAudioVizSlot& slot, const char* name, int reader) {
    kor::CMemoryWriteBuffer out;
    out.writeDouble(0.0);
    EXPECT_EQ(kortest::takeErrorText(slot.readVizData(name, reader, out)), "");
    out.writeInt32(0);
    const kortest::VizPayload p = kortest::readVizPayload(kortest::writtenBytes(out));
    EXPECT_EQ(p.error, "");
    std::vector<std::string> seen;
    for (const kortest::VizGroup& g : p.groups) {
        EXPECT_EQ(g.count, 1);
        for (const auto& r : g.records)
            seen.push_back(g.name + "=" +
                           std::to_string(static_cast<int>(static_cast<kor::CAudioVizDataMeter*>(r.get())->value1)));
    }
    return seen;
}

TEST(VizSlot, AttachmentsAreKeptAsNetChanges) {
    CAudioVizSlotManager manager;
    CAudioVizSlot& slot = *manager.getSlot(3);
    manager.attachViz(3, "a");
    manager.attachViz(3, "a");
    manager.detachViz(3, "a");
    manager.detachViz(3, "b");
    manager.attachViz(3, "c");
    manager.detachViz(3, "c");
    EXPECT_EQ(takePending(slot), (std::map<std::string, int>{{"a", 1}, {"b", -1}}));
    EXPECT_TRUE(takePending(slot).empty());
    // The applied attachments outlive holders.
    slot.applyAttachment("a", 2);
    slot.applyAttachment("a", -2);
    slot.applyAttachment("d", 1);
    ASSERT_TRUE(slot.acquire(1));
    slot.release();
    EXPECT_EQ(counts(slot.getAttachments()), (std::map<std::string, int>{{"d", 1}}));
}

TEST(VizSlot, EachReaderTakesAnItemOnceAndTheLastExpectedReaderDeletesIt) {
    CAudioVizSlot slot;
    slot.submitVizData("m", meter(1), 1.0, 2);
    EXPECT_EQ(poll(slot, "m", 1), (std::vector<std::string>{"m=1"}));
    EXPECT_TRUE(poll(slot, "m", 1).empty());
    EXPECT_EQ(slot.itemCount("m"), 1);
    EXPECT_EQ(poll(slot, "m", 2), (std::vector<std::string>{"m=1"}));
    EXPECT_EQ(slot.itemCount("m"), 0);

    // Three new records: newest first, down to the first one already taken.
    slot.submitVizData("m", meter(5), 1.0, 2);
    EXPECT_EQ(poll(slot, "m", 1).size(), 1u);
    for (int v : {6, 7, 8})
        slot.submitVizData("m", meter(v), 1.0, 2);
    EXPECT_EQ(poll(slot, "m", 1), (std::vector<std::string>{"m=8", "m=7", "m=6"}));
    EXPECT_TRUE(poll(slot, "other", 1).empty());
}

TEST(VizSlot, ItemsOlderThanThreeQuartersOfASecondAgeOut) {
    CAudioVizSlot slot;
    slot.submitVizData("m", meter(1), 1.0, 1);
    slot.submitVizData("m", meter(2), 1.25, 1);
    slot.submitVizData("m", meter(3), 1.5, 1);
    slot.submitVizData("n", meter(4), 1.0, 1);
    slot.cleanup(2.0);
    EXPECT_EQ(slot.itemCount("m"), 2); // 1.25 is exactly 0.75 s old and stays
    EXPECT_EQ(slot.itemCount("n"), 0);
    EXPECT_EQ(poll(slot, "m", 9), (std::vector<std::string>{"m=3", "m=2"}));
}

// A reader's output that stops at its first write until let go: the reader is
// then inside readVizData, holding the slot's data lock.
class StalledOutput : public kortest::CollectingOutput {
public:
    unsigned long write(const void* buffer, int count) override {
        {
            std::unique_lock<std::mutex> hold(lock);
            inside = true;
            changed.notify_all();
            changed.wait(hold, [this] { return letGo; });
        }
        return CollectingOutput::write(buffer, count);
    }
    void waitUntilInside() {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return inside; });
    }
    void release() {
        std::lock_guard<std::mutex> hold(lock);
        letGo = true;
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool letGo = false;
};

TEST(VizSlot, TheHolderNeitherWaitsForAReaderWritingItsRecordsNorLosesWhatItSubmitsMeanwhile) {
    // The holder's next call after the reader is done, and what a second reader
    // then finds: the waiting records after the older one, in order (a clean-up
    // also ages out the first, 1.4 s old by then).
    struct Case {
        bool submits;
        std::vector<std::string> found;
    };
    const Case cases[] = {{false, {"m=3", "m=2"}}, {true, {"m=4", "m=3", "m=2", "m=1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.submits ? "next call submits" : "next call cleans up");
        CAudioVizSlot slot;
        const kor::CString name("m");
        slot.submitVizData(name, meter(1), 1.0, 2);
        StalledOutput stalled;
        std::thread reader([&] { slot.readVizData(name, 1, stalled); });
        {
            kortest::Watchdog watchdog("the reader starts writing", std::chrono::seconds(20));
            stalled.waitUntilInside();
        }
        {
            // The holder's render thread: two records and a clean-up that would
            // age the first one out, while the reader holds the data lock.
            kortest::Watchdog watchdog("the holder's submissions and clean-up while a reader writes",
                                       std::chrono::seconds(20));
            slot.submitVizData(name, meter(2), 1.8, 2);
            slot.submitVizData(name, meter(3), 1.9, 2);
            slot.cleanup(2.0);
        }
        stalled.release();
        reader.join();
        if (c.submits)
            slot.submitVizData(name, meter(4), 2.4, 2);
        else
            slot.cleanup(2.4);
        EXPECT_EQ(poll(slot, "m", 2), c.found);
    }
}

TEST(VizSlot, RecordsWaitingForTheLockGoWithTheSlot) {
    CAudioVizSlotManager manager;
    CAudioVizSlot* slot = manager.acquireExportSlot(6, 1);
    ASSERT_NE(slot, nullptr);
    const kor::CString name("m");
    slot->submitVizData(name, meter(1), 0.0, 2);
    StalledOutput stalled;
    std::thread reader([&] { slot->readVizData(name, 1, stalled); });
    {
        kortest::Watchdog watchdog("the reader starts writing", std::chrono::seconds(20));
        stalled.waitUntilInside();
    }
    {
        kortest::Watchdog watchdog("a submission while a reader writes", std::chrono::seconds(20));
        slot->submitVizData(name, meter(2), 0.1, 2);
    }
    stalled.release();
    reader.join();
    // Given back, the slot keeps nothing: neither the stored record nor the
    // waiting one comes to its next holder (the sanitizer build sees none leak).
    slot->release();
    ASSERT_EQ(manager.acquireExportSlot(6, 2), slot);
    slot->cleanup(0.2);
    EXPECT_EQ(slot->itemCount("m"), 0);
}

TEST(VizSlot, AHeldSlotIsRefusedAndGivenBackEmpty) {
    CAudioVizSlotManager manager;
    CAudioVizSlot* slot = manager.acquireExportSlot(5, 1);
    ASSERT_EQ(slot, manager.getSlot(5));
    EXPECT_EQ(manager.acquireExportSlot(5, 2), nullptr);
    EXPECT_EQ(slot->getOwner(), 1);
    EXPECT_FALSE(slot->isFree());
    slot->submitVizData("m", meter(1), 0.0, 1);
    slot->release();
    EXPECT_TRUE(slot->isFree());
    EXPECT_EQ(slot->getOwner(), -1);
    EXPECT_EQ(slot->itemCount("m"), 0);
    EXPECT_EQ(manager.acquireExportSlot(5, 2), slot);
}

TEST(VizSlot, NamesFollowTheirOwnersAndTheRevisionCountsChanges) {
    CAudioVizSlotManager manager;
    kor::CMap<int, kor::CString> names;
    names.insertNode(7)->value = "8: Bass (Main)";
    names.insertNode(0)->value = "1: Bass (Side)";
    EXPECT_TRUE(manager.updateSlotNames(names, 1));
    EXPECT_EQ(manager.getRevision(), 1);
    EXPECT_FALSE(manager.updateSlotNames(names, 1));
    EXPECT_EQ(manager.getRevision(), 1);

    kortest::CollectingOutput out;
    EXPECT_EQ(kortest::takeErrorText(manager.requestExportSlotNames(out)), "");
    std::vector<unsigned char> want = {2, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0};
    for (char ch : std::string("1: Bass (Side)"))
        want.push_back(static_cast<unsigned char>(ch));
    for (unsigned char b : {7, 0, 0, 0, 14, 0, 0, 0})
        want.push_back(b);
    for (char ch : std::string("8: Bass (Main)"))
        want.push_back(static_cast<unsigned char>(ch));
    EXPECT_EQ(out.bytes, want);

    // An unchanged name keeps the revision but takes the new owner.
    EXPECT_FALSE(manager.changeSlotName(7, "8: Bass (Main)", 2));
    EXPECT_EQ(manager.getRevision(), 1);
    EXPECT_EQ(manager.getNameOwner(7), 2);
    EXPECT_TRUE(manager.changeSlotName(7, "", -1));
    EXPECT_EQ(manager.getRevision(), 2);

    // An empty map clears what the owner still names, once.
    EXPECT_TRUE(manager.updateSlotNames(kor::CMap<int, kor::CString>(), 1));
    EXPECT_EQ(manager.getRevision(), 3);
    EXPECT_EQ(kortest::str(manager.getName(0)), "");
    EXPECT_EQ(manager.getNameOwner(0), -1);
    EXPECT_FALSE(manager.updateSlotNames(kor::CMap<int, kor::CString>(), 1));
    EXPECT_EQ(manager.getRevision(), 3);

    kortest::CollectingOutput failing;
    failing.failOnCall = 1;
    const std::vector<std::string> lines = kortest::takeChain(manager.requestExportSlotNames(failing));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Sources/Audio/CAudioVizSlotManager"), std::string::npos);
}

TEST(VizSlot, IndicesOutsideTheFortyEightSlotsAreIgnored) {
    CAudioVizSlotManager manager;
    for (int index : {-1, 48, 1000}) {
        EXPECT_EQ(manager.acquireExportSlot(index, 1), nullptr) << index;
        manager.attachViz(index, "a");
        manager.detachViz(index, "a");
        EXPECT_FALSE(manager.changeSlotName(index, "x", 1)) << index;
        EXPECT_EQ(manager.getSlot(index), nullptr);
    }
    kor::CMap<int, kor::CString> names;
    names.insertNode(48)->value = "49: x (y)";
    names.insertNode(-2)->value = "-1: x (y)";
    EXPECT_FALSE(manager.updateSlotNames(names, 1));
    EXPECT_EQ(manager.getRevision(), 0);
    kortest::CollectingOutput out;
    EXPECT_EQ(kortest::takeErrorText(manager.requestExportSlotNames(out)), "");
    EXPECT_EQ(out.bytes, (std::vector<unsigned char>{0, 0, 0, 0}));
}

} // namespace
