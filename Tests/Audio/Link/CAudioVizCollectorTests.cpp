// The visualisation collector's entries and record queues: one entry per name,
// the newest 64 records kept, each marked as the instance's own (slot -1).
#include "Audio/Link/CAudioVizCollector.h"

#include <gtest/gtest.h>

namespace {

TEST(VizCollector, OneEntryPerNameAndTheNewest64RecordsKept) {
    kor::CAudioVizCollector collector;
    kor::CAudioViz* a = collector.getViz("plugin.modMain.modMeterOut");
    kor::CAudioViz* b = collector.getViz("plugin.modMain.modMeterIODiff");
    EXPECT_NE(a, b);
    EXPECT_EQ(collector.getViz("plugin.modMain.modMeterOut"), a);
    EXPECT_EQ(a->refCount, 0);
    for (int i = 0; i < 70; ++i) {
        auto* r = new kor::CAudioVizDataMeter;
        r->value1 = i;
        r->slot = 5;
        collector.submitVizData(a, r);
    }
    collector.submitVizData(nullptr, new kor::CAudioVizDataMeter); // no entry: dropped
    kor::CArray<kor::CAudioVizData*, 64 * static_cast<int>(sizeof(void*))> taken;
    collector.takeVizData(a, taken);
    ASSERT_EQ(taken.getCount(), 64);
    for (int i = 0; i < 64; ++i) {
        auto* r = static_cast<kor::CAudioVizDataMeter*>(taken[i]);
        EXPECT_EQ(r->value1, 6 + i);
        EXPECT_EQ(r->slot, -1);
        delete r;
    }
    EXPECT_EQ(a->queue.getCount(), 0);
    EXPECT_EQ(b->queue.getCount(), 0);
    // Records still queued when the collector goes are deleted with it.
    collector.submitVizData(b, new kor::CAudioVizDataMeter);
}

} // namespace
