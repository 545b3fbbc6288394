// Collectors that take part in the export slots (a fixture description names an
// export-slot parameter): instance ids, slot choice by parameter value, published
// names, a slot wanted twice, exported records read by another instance, records
// that age out, subscriptions made before a slot is held, and giving slots back.
#include "Audio/Params/CAudioParamSync.h"
#include "Support/AllocationCounter.h"
#include "Support/TestStreams.h"
#include "Support/VizCollectorFixture.h"

#include <string>
#include <vector>

namespace {

using namespace kortest;
using kor::CAudioViz;
using kor::CAudioVizCollector;
using kor::CAudioVizSlotManager;

// Counts the collector's announcements of changed slot names.
class NameChanges : public kor::CBridge {
public:
    explicit NameChanges(CAudioVizCollector* c) { setBridgeBase(c, nullptr); }
    ~NameChanges() override { setBridgeBase(nullptr, nullptr); }
    void onEvent(const kor::CBridgeEventData*) override { ++count; }
    int count = 0;
};

class VizExport : public VizCollectorTest {
protected:
    VizExport() {
        exportDef = tree.define("export-slot", {{"converter", "real"},
                                                {"min-values", "0"},
                                                {"max-values", "48"},
                                                {"def-values", "0"},
                                                {"is-global", "true"}});
        kor::CAudioParamDef* text =
            tree.define("text", {{"converter", "text"}, {"data-type", "string"}, {"def-values", "Bass"}});
        describe("plugin.modMain.export-slot-a", exportDef);
        describe("plugin.modMain.export-slot-b", exportDef);
        describe("plugin.modMain.instance-name", text);
        kor::CAudioParam* groups = describe("plugin.modMain.io-params.group-names", text);
        for (int g = 0; g < 8; ++g)
            groups->setStringElement(0, g, kor::CString("Group ") + kor::itos(g + 1), nullptr, nullptr, nullptr);
    }

    kor::CAudioParam* describe(const char* name, kor::CAudioParamDef* def) {
        kor::CAudioParam* p = tree.collector->getParam(kor::CString(name));
        p->assignParamInfo(def->info, nullptr, kor::CAudioParamDist());
        return p;
    }

    // A taking-part collector whose groups choose their slots by export-slot-<which>.
    CAudioVizCollector* exporter(const char* name, const char* which) {
        const std::string param = std::string("plugin.modMain.export-slot-") + which;
        return collector(name, {{"env", "^audio-env"},
                                {"param-collector", "^param-collector"},
                                {"export-slot-param", param.c_str()}});
    }

    void choose(const char* which, int group, double v) {
        kor::CAudioParam* p = tree.collector->getParam(kor::CString("plugin.modMain.export-slot-") + which);
        p->setElements(kortest::realChange(*p, group, 0, {v}), nullptr, kor::CAudioParamDist());
    }

    CAudioVizSlotManager& manager() { return *CAudioVizCollector::GlobalVizSlotManager; }

    kor::CAudioParamDef* exportDef = nullptr;
};

TEST_F(VizExport, InstanceIdsOneAndTwoAndTheFirstPollAnnouncesNames) {
    CAudioVizCollector* a = exporter("viz-a", "a");
    CAudioVizCollector* b = exporter("viz-b", "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getInstanceId(), 1);
    EXPECT_EQ(b->getInstanceId(), 2);
    EXPECT_EQ(a->getSlotManager(), b->getSlotManager());
    NameChanges heardA(a), heardB(b);
    kortest::drain(*a);
    kortest::drain(*b);
    EXPECT_EQ(heardA.count, 1);
    EXPECT_EQ(heardB.count, 1);
    kortest::drain(*a);
    EXPECT_EQ(heardA.count, 1);
    // A name that instance a publishes reaches a's editors at once and b's at b's next poll.
    choose("a", 0, 3);
    EXPECT_EQ(heardA.count, 2);
    EXPECT_EQ(heardB.count, 1);
    kortest::drain(*b);
    EXPECT_EQ(heardB.count, 2);
}

TEST_F(VizExport, SlotChoiceByValueAndPublishedNames) {
    CAudioVizCollector* a = exporter("viz-a", "a");
    struct Case {
        double value;
        int slot;
    };
    // 0 and values outside 1 to 48 choose no slot; 3 chooses slot 2.
    for (const Case c : {Case{3, 2}, Case{0, -1}, Case{49, -1}, Case{-3, -1}, Case{48.4, 47}, Case{0.5, 0}}) {
        choose("a", 0, c.value);
        a->updateAttachments();
        EXPECT_EQ(a->getSlotIndex(0), c.slot) << c.value;
        EXPECT_EQ(a->getHeldSlot(0), c.slot == -1 ? nullptr : manager().getSlot(c.slot)) << c.value;
        EXPECT_EQ(a->getHeldSlotCount(), c.slot == -1 ? 0 : 1) << c.value;
    }
    choose("a", 0, 3);
    a->updateAttachments();
    EXPECT_EQ(kortest::str(manager().getName(2)), "3: Bass (Group 1)");
    EXPECT_EQ(manager().getNameOwner(2), a->getInstanceId());
    // The slot the group had before lost its name.
    EXPECT_EQ(kortest::str(manager().getName(0)), "");
    // Two groups on one slot: the later group's name.
    choose("a", 1, 3);
    EXPECT_EQ(kortest::str(manager().getName(2)), "3: Bass (Group 2)");
    kor::CAudioParam* instance = tree.collector->getParam(kor::CString("plugin.modMain.instance-name"));
    instance->setStringElement(0, 0, "Kick", nullptr, nullptr, nullptr);
    EXPECT_EQ(kortest::str(manager().getName(2)), "3: Kick (Group 2)");
    kortest::CollectingOutput names;
    EXPECT_EQ(kortest::takeErrorText(a->requestExportSlotNames(names)), "");
    EXPECT_EQ(names.bytes.size(), 4u + 4u + 4u + std::string("3: Kick (Group 2)").size());
}

TEST_F(VizExport, ASlotHeldByAnotherInstanceIsNotAskedForAgain) {
    CAudioVizCollector* a = exporter("viz-a", "a");
    CAudioVizCollector* b = exporter("viz-b", "b");
    choose("a", 0, 5);
    choose("b", 0, 5);
    a->updateAttachments();
    b->updateAttachments();
    EXPECT_EQ(a->getHeldSlot(0), manager().getSlot(4));
    EXPECT_EQ(b->getSlotIndex(0), 4);
    EXPECT_EQ(b->getHeldSlot(0), nullptr);
    choose("a", 0, 0);
    a->updateAttachments();
    b->updateAttachments();
    EXPECT_TRUE(manager().getSlot(4)->isFree());
    EXPECT_EQ(b->getHeldSlot(0), nullptr);
    // Until its own choice changes (seen at a render call) and comes back.
    choose("b", 0, 6);
    b->updateAttachments();
    EXPECT_EQ(b->getHeldSlot(0), manager().getSlot(5));
    choose("b", 0, 5);
    b->updateAttachments();
    EXPECT_EQ(b->getHeldSlot(0), manager().getSlot(4));
}

TEST_F(VizExport, ExportedRecordsReachTheReaderOnceAndUnreadOnesAgeOut) {
    CAudioVizCollector* a = exporter("viz-a", "a");
    CAudioVizCollector* b = exporter("viz-b", "b");
    choose("a", 0, 3);
    a->updateAttachments();
    CAudioViz* entry = a->getViz("plugin.m");
    // b's editor reads slot 2: a switches the source on at its next render call.
    b->attachExportViz(2, "plugin.m");
    b->attachExportViz(2, "plugin.m");
    b->detachExportViz(2, "plugin.m");
    a->updateAttachments();
    EXPECT_EQ(entry->refCount, 1);
    EXPECT_EQ(entry->exportRefCount, 1);
    EXPECT_EQ(entry->slotRefCount[0], 1);
    EXPECT_EQ(value("plugin.m-enable"), 1.0);

    kor::CAudioVizDataMeter* m = meter(0.5, 0);
    m->time = 2.25;
    a->submitVizData(entry, m);
    a->submitVizData(entry, meter(0.7, 1)); // another group: no slot
    EXPECT_EQ(manager().getSlot(2)->itemCount("plugin.m"), 1);
    const kortest::VizPayload read = kortest::drain(*b);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.groups.size(), 1u);
    EXPECT_EQ(read.groups[0].name, "plugin.m");
    ASSERT_EQ(read.groups[0].records.size(), 1u);
    EXPECT_EQ(read.groups[0].records[0]->time, 0.0);
    EXPECT_EQ(read.groups[0].records[0]->exportSlot, 2);
    // Taken by the one counted reader: gone.
    EXPECT_EQ(manager().getSlot(2)->itemCount("plugin.m"), 0);
    EXPECT_TRUE(kortest::drain(*b).groups.empty());
    // a's own editors still get both records, as its own.
    const kortest::VizPayload own = kortest::drain(*a);
    ASSERT_EQ(own.groups.size(), 1u);
    ASSERT_EQ(own.groups[0].records.size(), 2u);
    EXPECT_EQ(own.groups[0].records[0]->time, 2.25);
    EXPECT_EQ(own.groups[0].records[0]->exportSlot, -1);

    // Nobody reads (b stops): the item goes 0.75 s of a's stream time later.
    tree.env->time.store(10.0);
    a->submitVizData(entry, meter(0.1, 0));
    tree.env->time.store(10.75);
    a->updateAttachments();
    EXPECT_EQ(manager().getSlot(2)->itemCount("plugin.m"), 1);
    tree.env->time.store(10.875);
    a->updateAttachments();
    EXPECT_EQ(manager().getSlot(2)->itemCount("plugin.m"), 0);

    // The reader leaves: the source goes off; clearing drops the slot's records.
    b->detachExportViz(2, "plugin.m");
    a->submitVizData(entry, meter(0.2, 0));
    a->clear();
    EXPECT_EQ(manager().getSlot(2)->itemCount("plugin.m"), 0);
    a->updateAttachments();
    EXPECT_EQ(entry->refCount, 0);
    EXPECT_EQ(entry->slotRefCount[0], 0);
    EXPECT_EQ(value("plugin.m-enable"), 0.0);
}

TEST_F(VizExport, SubscriptionsMadeBeforeTheSlotIsHeldCountAtOnce) {
    CAudioVizCollector* a = exporter("viz-a", "a");
    CAudioVizCollector* b = exporter("viz-b", "b");
    b->attachExportViz(7, "plugin.n");
    b->attachExportViz(7, "plugin.n");
    b->detachExportViz(7, "plugin.n");
    b->attachExportViz(48, "plugin.n"); // no such slot: ignored
    choose("a", 3, 8);
    a->updateAttachments();
    CAudioViz* entry = a->getViz("plugin.n");
    EXPECT_EQ(entry->refCount, 1);
    EXPECT_EQ(entry->slotRefCount[3], 1);
    EXPECT_EQ(value("plugin.n-enable"), 1.0);
    // Giving the slot up takes the counts back.
    choose("a", 3, 0);
    a->updateAttachments();
    EXPECT_EQ(entry->refCount, 0);
    EXPECT_EQ(entry->exportRefCount, 0);
    EXPECT_EQ(value("plugin.n-enable"), 0.0);
}

TEST_F(VizExport, ReleasingTheTreeGivesTheSlotsBackWithoutNames) {
    CAudioVizCollector* a = exporter("viz-a", "a");
    choose("a", 0, 3);
    a->updateAttachments();
    ASSERT_FALSE(manager().getSlot(2)->isFree());
    ASSERT_EQ(kortest::str(manager().getName(2)), "3: Bass (Group 1)");
    a->release();
    EXPECT_TRUE(manager().getSlot(2)->isFree());
    EXPECT_EQ(kortest::str(manager().getName(2)), "");
    EXPECT_EQ(manager().getNameOwner(2), -1);
    // A later instance gets the next id, never a reused one.
    EXPECT_EQ(exporter("viz-c", "b")->getInstanceId(), 2);
}

TEST_F(VizExport, ExportingAllocatesNothingOnTheRenderThreadOnceWarm) {
    CAudioVizCollector* a = exporter("viz-a", "a");
    CAudioVizCollector* b = exporter("viz-b", "b");
    choose("a", 0, 3);
    a->updateAttachments();
    CAudioViz* entry = a->getViz("plugin.m");
    b->attachExportViz(2, "plugin.m");
    a->updateAttachments();
    long allocations = 0;
    for (int pass = 0; pass < 60; ++pass) {
        std::vector<kor::CAudioVizDataMeter*> made;
        for (int i = 0; i < 8; ++i)
            made.push_back(meter(i, 0));
        // The reader polls every other pass; unread items age out.
        tree.env->advanceTime(1.0);
        {
            kortest::AllocationCounter counter;
            a->updateAttachments();
            for (kor::CAudioVizDataMeter* m : made)
                a->submitVizData(entry, m);
            if (pass >= 20)
                allocations += counter.count();
        }
        if (pass % 2 == 0) {
            EXPECT_EQ(kortest::drain(*b).all().size(), 8u) << pass;
        }
        if (pass % 5 == 0)
            kortest::drain(*a);
    }
    EXPECT_EQ(allocations, 0);
}

TEST_F(VizExport, WithoutAnExportSlotParameterNothingIsExported) {
    CAudioVizCollector* plain = collector("viz-plain");
    plain->attachExportViz(2, "plugin.m");
    EXPECT_EQ(CAudioVizCollector::GlobalVizSlotManager, nullptr);
    CAudioViz* entry = plain->getViz("plugin.m");
    plain->attachViz(entry);
    plain->updateAttachments();
    plain->submitVizData(entry, meter(1, 0));
    const kortest::VizPayload p = kortest::drain(*plain);
    ASSERT_EQ(p.groups.size(), 1u);
    EXPECT_EQ(p.groups[0].records.size(), 1u);
    EXPECT_EQ(entry->exportRefCount, 0);
}

} // namespace
