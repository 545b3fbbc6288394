// Render rounds of the parameter collector make no system allocation once warm: the
// swap of the queue, the close of the previous round (string values included), the
// hand-out to every subscriber and the subscribers' release of their events.
#include "Support/AllocationCounter.h"
#include "Support/ParamTestSupport.h"

#include <memory>

using namespace kor;
using namespace kortest;

namespace {

TEST(ParamAllocation, DistributionRoundsAllocateNothingOnceWarm) {
    ParamTree tree;
    CAudioParamDef* realDef = tree.define("level", {{"converter", "real"}, {"min-values", "0"},
                                                    {"max-values", "10"}, {"def-values", "1,2;3,4"}});
    CAudioParamDef* textDef = tree.define("title", {{"converter", "text"}, {"data-type", "string"},
                                                    {"def-values", "Untitled"}});
    std::vector<CAudioParam*> params;
    CAudioParamDist direct;
    direct.direct = 1;
    for (int i = 0; i < 24; ++i) {
        CAudioParam* p = tree.collector->getParam(CString("plugin.p") + itos(i));
        p->assignParamInfo(i == 0 ? textDef->info : realDef->info, nullptr, direct);
        params.push_back(p);
    }
    std::vector<std::unique_ptr<ProcessDouble> > processes;
    for (int i = 0; i < 50; ++i) {
        processes.push_back(std::make_unique<ProcessDouble>());
        for (int k = 0; k < 3; ++k)
            processes.back()->subscribe(tree.collector, params[(i + 7 * k) % 24], k == 2 ? 1 : -1, -1);
    }
    tree.env->isProcessing = 1;

    CAudioParamData text;
    const double textId = text.addString(CString("Kick bus"));
    auto queueRound = [&](int round) {
        for (int i = 0; i < 24; ++i) {
            const double v = (round + i) % 10;
            const std::vector<double> values{v, v + 1};
            CAudioParamChangeData change = realChange(*params[i], i % 2, 0, values);
            if (i == 0) {
                change.count = 1;
                change.values = &textId;
                change.items = &text;
            }
            params[i]->setElements(change, nullptr, CAudioParamDist());
        }
    };
    auto renderRound = [&](double time) {
        tree.collector->distributeEvents(time);
        for (auto& process : processes)
            process->apply();
    };
    for (int round = 0; round < 4; ++round) {
        queueRound(round);
        renderRound(round);
    }

    long allocations = 0;
    for (int round = 4; round < 12; ++round) {
        queueRound(round); // on the host's threads, outside the render call
        kortest::AllocationCounter counter;
        renderRound(round);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
    // The rounds did deliver: process 1 follows parameters 1, 8 and 15 (group 1 of
    // the last); in round 11 parameter 1 wrote {2, 3} and then parameter 15 {6, 7}
    // into group 1, parameter 8 {9, 10} into group 0 of the process's one storage.
    EXPECT_EQ(allGroups(processes[1]->storage), (std::vector<std::vector<double> >{{9, 10}, {6, 7}}));
}

TEST(ParamAllocation, TakingAPreparedDescriptionAllocatesNothingAndMatchesAnAssignedOne) {
    ParamTree tree;
    CAudioParamDef* def = tree.define("switch", {{"converter", "real"}, {"min-values", "0"},
                                                 {"max-values", "1"}, {"def-values", "0"}});
    CAudioParam* assigned = tree.collector->getParam(CString("plugin.assigned"));
    CAudioParam* taken = tree.collector->getParam(CString("plugin.taken"));
    CAudioEventList assignedEvents, takenEvents;
    CAudioParamDist dist;
    dist.eventList = &assignedEvents;
    assigned->assignParamInfo(def->info, nullptr, dist);

    // The copy is made beforehand (on another thread, in use); moving it in is free.
    CAudioParamInfo prepared;
    prepared.copyFrom(def->info);
    dist.eventList = &takenEvents;
    long allocations = 0;
    {
        AllocationCounter counter;
        taken->takeParamInfo(prepared, nullptr, dist);
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    ASSERT_TRUE(taken->isAssigned());
    EXPECT_EQ(taken->info.storageInfo.revision, assigned->info.storageInfo.revision);
    EXPECT_EQ(std::string(taken->info.name.c_str()), std::string(assigned->info.name.c_str()));
    EXPECT_EQ(taken->info.converterNames.getCount(), assigned->info.converterNames.getCount());
    EXPECT_EQ(taken->info.converters.getCount(), assigned->info.converters.getCount());
    EXPECT_EQ(taken->info.getGroupCount(), 1);
    EXPECT_EQ(taken->info.maxValues.getCount(), assigned->info.maxValues.getCount());
    EXPECT_EQ(allGroups(taken->values), allGroups(assigned->values));
    EXPECT_EQ(takenEvents.getCount(), assignedEvents.getCount());
    // The copy is left empty; the definition is untouched.
    EXPECT_EQ(prepared.valid, 0);
    EXPECT_TRUE(prepared.name.empty());
    EXPECT_EQ(prepared.getGroupCount(), 0);
    EXPECT_EQ(prepared.converterNames.getCount(), 0);
    EXPECT_EQ(def->info.getGroupCount(), 1);

    // The same description again changes nothing and leaves a copy as it was.
    CAudioParamInfo again;
    again.copyFrom(def->info);
    taken->takeParamInfo(again, nullptr, dist);
    EXPECT_EQ(taken->info.storageInfo.revision, 1);
    EXPECT_EQ(again.getGroupCount(), 1);
    EXPECT_FALSE(again.name.empty());
    assignedEvents.releaseEvents();
    takenEvents.releaseEvents();
}

} // namespace
