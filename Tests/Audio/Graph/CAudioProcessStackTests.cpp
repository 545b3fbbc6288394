// The stacked process: group stacks per channel group, columns per channel,
// levels from the stack parameter, copies reading their own group and element,
// and a render path that allocates nothing once the layout stands.
#include "Support/AllocationCounter.h"
#include "Support/StackFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kor::CAudioProcessBase;
using kor::CAudioProcessStack;
using kortest::GainDefinition;
using kortest::ParamGainNode;

class Stacked : public kortest::StackTest {
protected:
    static std::vector<CAudioProcessBase*> levelCopies(const CAudioProcessStack::CGroupStack& gs, int level) {
        std::vector<CAudioProcessBase*> out;
        const auto& items = gs.levels[level]->items;
        for (int k = 0; k < items.getCount(); ++k)
            out.push_back(items[k]->process.get());
        return out;
    }
    static std::vector<int> channelsOf(const CAudioProcessBase* copy) {
        std::vector<int> out;
        for (int k = 0; k < copy->mainPort->channelCount; ++k)
            out.push_back(copy->mainPort->channels[k].channel);
        return out;
    }
    // A change of element 0 of one group, applied where a render call applies it.
    void setValue(const char* paramName, int group, double value) { queue(paramName, group, value, 0.0); }
};

// The product's case: a grouped stack without a stack parameter holds one copy
// per channel group on its input, made with that group and element 0, and all
// channels of a group enter that copy. A group beyond the map gets no stack.
TEST_F(Stacked, AGroupedStackRunsOneCopyPerGroupWithThatGroupsValues) {
    GainDefinition* def = stackDefinition("dth", {{"is-stacked", "true"}, {"is-grouped", "true"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 0}, {1, 0}, {2, 1}, {3, 9}});
    ASSERT_NE(stack, nullptr);
    setValue("plugin.dth.gain", 0, 3.0);
    setValue("plugin.dth.gain", 1, 5.0);
    render(stack);

    ASSERT_EQ(stack->groupStacks.getCount(), 2);
    const CAudioProcessStack::CGroupStack& g0 = *stack->groupStacks[0];
    const CAudioProcessStack::CGroupStack& g1 = *stack->groupStacks[1];
    EXPECT_EQ(g0.group, 0);
    EXPECT_EQ(g1.group, 1);
    ASSERT_EQ(g0.levels.getCount(), 1);
    ASSERT_EQ(g1.levels.getCount(), 1);
    ASSERT_EQ(g0.columnCount, 1);
    ASSERT_EQ(g1.columnCount, 1);
    CAudioProcessBase* copy0 = levelCopies(g0, 0)[0];
    CAudioProcessBase* copy1 = levelCopies(g1, 0)[0];
    EXPECT_EQ(copy0->groupIndex, 0);
    EXPECT_EQ(copy1->groupIndex, 1);
    EXPECT_EQ(copy0->elementIndex, 0);
    EXPECT_EQ(copy1->elementIndex, 0);
    EXPECT_EQ(copy0->isPerItem, 1);
    EXPECT_EQ(copy0->isInnerProcess, 1);
    EXPECT_EQ(channelsOf(copy0), (std::vector<int>{0, 1}));
    EXPECT_EQ(channelsOf(copy1), (std::vector<int>{2}));
    EXPECT_EQ(stack->processSeq.getCount(), 2);
    EXPECT_EQ(stack->outputChildren.getCount(), 2);
    EXPECT_EQ(stack->groupMap[0], 0);
    EXPECT_EQ(stack->groupMap[1], 1);
    EXPECT_EQ(stack->groupMap[7], -1);

    // Channels 0 and 1 are scaled by group 0's gain, channel 2 by group 1's; the
    // channel of group 9 reaches nothing.
    ASSERT_EQ(sink->samples.size(), 3u);
    EXPECT_EQ(lastOutput(0), scaled(lastInput[0], 3.0));
    EXPECT_EQ(lastOutput(1), scaled(lastInput[1], 3.0));
    EXPECT_EQ(lastOutput(2), scaled(lastInput[2], 5.0));

    // A later change of group 1 reaches only group 1's copy.
    setValue("plugin.dth.gain", 1, 0.5);
    render(stack);
    EXPECT_EQ(lastOutput(0), scaled(lastInput[0], 3.0));
    EXPECT_EQ(lastOutput(2), scaled(lastInput[2], 0.5));
}

// Without "is-grouped" every channel has a column of its own; removing the middle
// channel deletes its column and renumbers the ones above, and the copies that
// keep their place are the same objects.
TEST_F(Stacked, PerChannelColumnsAreRenumberedWhenAChannelGoes) {
    GainDefinition* def = stackDefinition("dth", {{"is-stacked", "true"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 0}, {1, 0}, {2, 0}});
    ASSERT_NE(stack, nullptr);
    render(stack);
    ASSERT_EQ(stack->groupStacks.getCount(), 1);
    const CAudioProcessStack::CGroupStack& gs = *stack->groupStacks[0];
    ASSERT_EQ(gs.columnCount, 3);
    const std::vector<CAudioProcessBase*> before = levelCopies(gs, 0);
    EXPECT_EQ(channelsOf(before[0]), (std::vector<int>{0}));
    EXPECT_EQ(channelsOf(before[1]), (std::vector<int>{1}));
    EXPECT_EQ(channelsOf(before[2]), (std::vector<int>{2}));
    EXPECT_EQ(lastOutput(1), scaled(lastInput[1], 2.0));

    feed->reconfigure({{0, 0}, {2, 0}});
    render(stack);
    ASSERT_EQ(gs.columnCount, 2);
    EXPECT_EQ(gs.columnChannel[0], 0);
    EXPECT_EQ(gs.columnChannel[1], 2);
    EXPECT_EQ(gs.channelColumn[2], 1);
    const std::vector<CAudioProcessBase*> after = levelCopies(gs, 0);
    EXPECT_EQ(after, (std::vector<CAudioProcessBase*>{before[0], before[2]}));
    EXPECT_EQ(stack->processSeq.getCount(), 2);
    // The sink's channels are now 0 and 2, still each scaled once.
    render(stack);
    ASSERT_EQ(sink->mainPort->channelCount, 2);
    EXPECT_EQ(sink->mainPort->channels[1].channel, 2);
    EXPECT_EQ(lastOutput(0), scaled(lastInput[0], 2.0));
    EXPECT_EQ(lastOutput(1), scaled(lastInput[1], 2.0));
}

// Stack size 1 -> 3 adds levels 1 and 2 above level 0 (each copy reading its own
// element, fed by the copy below); back to 1 deletes them and level 0 is the
// output again, the same copy as before.
TEST_F(Stacked, StackSizeOneThreeOneKeepsTheLevelZeroCopy) {
    GainDefinition* def =
        stackDefinition("dth", {{"is-stacked", "true"}, {"is-grouped", "true"}, {"stack-param", "size"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 0}, {1, 0}});
    ASSERT_NE(stack, nullptr);
    render(stack);
    const CAudioProcessStack::CGroupStack& gs = *stack->groupStacks[0];
    ASSERT_EQ(gs.levels.getCount(), 1);
    CAudioProcessBase* level0 = levelCopies(gs, 0)[0];
    EXPECT_EQ(lastOutput(0), scaled(lastInput[0], 2.0));

    setValue("plugin.dth.size", 0, 3.0);
    render(stack);
    ASSERT_EQ(gs.levels.getCount(), 3);
    EXPECT_EQ(levelCopies(gs, 0)[0], level0);
    EXPECT_EQ(levelCopies(gs, 1)[0]->elementIndex, 1);
    EXPECT_EQ(levelCopies(gs, 2)[0]->elementIndex, 2);
    EXPECT_EQ(stack->processSeq.getCount(), 3);
    ASSERT_EQ(stack->outputChildren.getCount(), 1);
    EXPECT_EQ(stack->outputChildren[0], levelCopies(gs, 2)[0]);
    // Each element of the gain (element 1 set to 5) applies once in its level.
    setValue("plugin.dth.gain", 0, 2.0);
    {
        kor::CAudioParam* gain = tree->collector->getParam("plugin.dth.gain");
        std::vector<double> values{5.0};
        kor::CAudioParamDist dist;
        gain->setElements(kortest::realChange(*gain, 0, 1, values), nullptr, dist);
    }
    render(stack);
    render(stack);
    EXPECT_EQ(lastOutput(1), scaled(lastInput[1], 2.0 * 5.0 * 2.0));

    setValue("plugin.dth.size", 0, 1.0);
    render(stack);
    ASSERT_EQ(gs.levels.getCount(), 1);
    EXPECT_EQ(levelCopies(gs, 0)[0], level0);
    ASSERT_EQ(stack->outputChildren.getCount(), 1);
    EXPECT_EQ(stack->outputChildren[0], level0);
    render(stack);
    EXPECT_EQ(lastOutput(0), scaled(lastInput[0], 2.0));
}

// Each group stack takes its size from its own group's value of the stack
// parameter: a change of group 1 grows only group 1's stack.
TEST_F(Stacked, EachGroupStackFollowsItsOwnGroupsStackSize) {
    GainDefinition* def =
        stackDefinition("dth", {{"is-stacked", "true"}, {"is-grouped", "true"}, {"stack-param", "size"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 0}, {1, 1}});
    ASSERT_NE(stack, nullptr);
    render(stack);
    setValue("plugin.dth.size", 1, 2.0);
    render(stack);
    ASSERT_EQ(stack->groupStacks.getCount(), 2);
    EXPECT_EQ(stack->groupStacks[0]->levels.getCount(), 1);
    EXPECT_EQ(stack->groupStacks[1]->levels.getCount(), 2);
    EXPECT_EQ(stack->processSeq.getCount(), 3);
    render(stack);
    EXPECT_EQ(lastOutput(0), scaled(lastInput[0], 2.0));
    EXPECT_EQ(lastOutput(1), scaled(lastInput[1], 4.0));
}

// Size 0: the group stack keeps its inputs and columns and holds no copies; the
// stacked process then has no output children and passes its input on.
TEST_F(Stacked, StackSizeZeroHoldsNoCopies) {
    GainDefinition* def =
        stackDefinition("dth", {{"is-stacked", "true"}, {"is-grouped", "true"}, {"stack-param", "size"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 0}});
    ASSERT_NE(stack, nullptr);
    render(stack);
    setValue("plugin.dth.size", 0, 0.0);
    render(stack);
    const CAudioProcessStack::CGroupStack& gs = *stack->groupStacks[0];
    EXPECT_EQ(gs.levels.getCount(), 0);
    EXPECT_EQ(gs.columnCount, 1);
    EXPECT_EQ(gs.inputs.getCount(), 1);
    EXPECT_EQ(stack->processSeq.getCount(), 0);
    EXPECT_EQ(stack->portSeq.getCount(), 0);
    EXPECT_EQ(stack->outputChildren.getCount(), 0);
    render(stack);
    EXPECT_EQ(lastOutput(0), lastInput[0]);
    // And back to one level: a fresh copy, connected and output again.
    setValue("plugin.dth.size", 0, 1.0);
    render(stack);
    render(stack);
    EXPECT_EQ(stack->processSeq.getCount(), 1);
    EXPECT_EQ(lastOutput(0), scaled(lastInput[0], 2.0));
}

// The stack size is the parameter rounded (halves away from zero) within its
// range (0 to 8 here); a negative value gives 0, one that is not a number 1.
TEST_F(Stacked, TheStackSizeIsTheRoundedParameterWithinItsRange) {
    GainDefinition* def =
        stackDefinition("dth", {{"is-stacked", "true"}, {"is-grouped", "true"}, {"stack-param", "size"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 0}});
    ASSERT_NE(stack, nullptr);
    render(stack);
    EXPECT_EQ(stack->getStackSize(0), 1); // the default
    EXPECT_EQ(stack->getStackSize(5), 1); // a group without values: the default
    kor::CAudioParam* size = tree->collector->getParam("plugin.dth.size");
    const struct {
        double value;
        int levels;
    } cases[] = {{2.5, 3}, {2.4, 2}, {3.5, 4}, {-0.4, 0}, {-3.0, 0}, {100.0, 8},
                 {std::numeric_limits<double>::quiet_NaN(), 1}, {std::numeric_limits<double>::infinity(), 8}};
    for (const auto& c : cases) {
        std::vector<double> values{c.value};
        stack->stackStorage.setElements(kortest::realChange(*size, 0, 0, values));
        EXPECT_EQ(stack->getStackSize(0), c.levels) << c.value;
    }
}

// A copy whose creation fails keeps its place but takes no part: nothing of it
// is in either sequence and nothing is routed to or from it.
TEST_F(Stacked, ACopyThatCouldNotBeMadeIsLeftOut) {
    GainDefinition* def = stackDefinition("dth", {{"is-stacked", "true"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 0}, {1, 0}});
    ASSERT_NE(stack, nullptr);
    ParamGainNode::failInit = true;
    render(stack);
    ParamGainNode::failInit = false;
    const CAudioProcessStack::CGroupStack& gs = *stack->groupStacks[0];
    ASSERT_EQ(gs.columnCount, 2);
    EXPECT_EQ(levelCopies(gs, 0), (std::vector<CAudioProcessBase*>{nullptr, nullptr}));
    EXPECT_EQ(stack->processSeq.getCount(), 0);
    EXPECT_EQ(stack->portSeq.getCount(), 0);
    EXPECT_EQ(stack->outputChildren.getCount(), 0);
    render(stack); // runs, feeds nothing, holds no block
}

// A stacked graph: each copy is a composite of two gains, and each group's copy
// reads that group's values in both of its children.
TEST_F(Stacked, AStackedGraphRunsPerGroupWithEachGroupsValues) {
    kor::CObject* object = nullptr;
    ASSERT_EQ(kortest::addChild(tree->shared, object, "audio:process-def", "dth",
                                  {{"is-stacked", "true"}, {"is-grouped", "true"}}),
              kortest::Lines{});
    auto* graphDef = dynamic_cast<kor::CAudioProcessDef*>(object);
    ASSERT_NE(graphDef, nullptr);
    for (const char* childName : {"first", "second"}) {
        kor::CObject* child = nullptr;
        ASSERT_EQ(kortest::addChild(graphDef, child, "test:gain-def", childName, {{"name", childName}}),
                  kortest::Lines{});
        kor::CObject* made = nullptr;
        ASSERT_EQ(kortest::addChild(child, made, "audio:param-alloc", "slot0", {{"param-name", "gain"}, {"index", "0"}}),
                  kortest::Lines{});
        ASSERT_EQ(kortest::addChild(child, made, "audio:param", "gain",
                                      {{"converter", "real"},
                                       {"min-values", "-1000"},
                                       {"max-values", "1000"},
                                       {"def-values", "1"},
                                       {"is-global", "true"}}),
                  kortest::Lines{});
        ASSERT_EQ(kortest::takeChain(child->initChilds()), kortest::Lines{});
    }
    ASSERT_EQ(kortest::takeChain(graphDef->initChilds()), kortest::Lines{});

    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(graphDef, "plugin.dth", {{0, 0}, {1, 1}});
    ASSERT_NE(stack, nullptr);
    render(stack); // the children's parameters come with the copies
    setValue("plugin.dth.first.gain", 0, 2.0);
    setValue("plugin.dth.second.gain", 0, 3.0);
    setValue("plugin.dth.first.gain", 1, 5.0);
    setValue("plugin.dth.second.gain", 1, 7.0);
    render(stack);
    render(stack);
    ASSERT_EQ(stack->groupStacks.getCount(), 2);
    EXPECT_NE(dynamic_cast<kor::CAudioProcess*>(stack->processSeq[0]), nullptr);
    EXPECT_EQ(lastOutput(0), scaled(lastInput[0], 6.0));
    EXPECT_EQ(lastOutput(1), scaled(lastInput[1], 35.0));
}

// "is-whole": one group stack (group 0) serves every channel of every group, with
// one copy that carries the stacked process's own group and switch.
TEST_F(Stacked, AWholeStackServesEveryGroupWithOneCopy) {
    GainDefinition* def = stackDefinition("dth", {{"is-stacked", "true"}, {"is-whole", "true"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 0}, {1, 1}, {2, 2}});
    ASSERT_NE(stack, nullptr);
    render(stack);
    ASSERT_EQ(stack->groupStacks.getCount(), 1);
    EXPECT_EQ(stack->groupStacks[0]->group, 0);
    EXPECT_EQ((std::vector<int>{stack->groupMap[0], stack->groupMap[1], stack->groupMap[2], stack->groupMap[3]}),
              (std::vector<int>{0, 0, 0, -1}));
    ASSERT_EQ(stack->processSeq.getCount(), 1);
    CAudioProcessBase* copy = stack->processSeq[0];
    EXPECT_EQ(copy->groupIndex, stack->groupIndex);
    EXPECT_EQ(copy->isPerItem, stack->isPerItem);
    EXPECT_EQ(channelsOf(copy), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(lastOutput(2), scaled(lastInput[2], 2.0));
}

// A group whose channels all move to another group loses its group stack; the
// new group's stack is appended, so the run order follows creation, not group
// number, and the copy of the group that stayed is kept.
TEST_F(Stacked, AGroupWhoseChannelsMoveAwayIsReplacedAtTheEnd) {
    GainDefinition* def = stackDefinition("dth", {{"is-stacked", "true"}, {"is-grouped", "true"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 1}, {1, 0}});
    ASSERT_NE(stack, nullptr);
    render(stack);
    ASSERT_EQ(stack->groupStacks.getCount(), 2);
    ASSERT_EQ(stack->groupStacks[1]->group, 1);
    CAudioProcessBase* group1Copy = stack->groupStacks[1]->levels[0]->items[0]->process.get();
    feed->reconfigure({{0, 1}, {1, 2}});
    render(stack);
    ASSERT_EQ(stack->groupStacks.getCount(), 2);
    EXPECT_EQ(stack->groupStacks[0]->group, 1);
    EXPECT_EQ(stack->groupStacks[1]->group, 2);
    ASSERT_EQ(stack->processSeq.getCount(), 2);
    EXPECT_EQ(stack->processSeq[0], group1Copy);
    EXPECT_EQ(stack->processSeq[1]->groupIndex, 2);
    EXPECT_EQ((std::vector<int>{stack->groupMap[0], stack->groupMap[1], stack->groupMap[2]}),
              (std::vector<int>{-1, 0, 1}));
    render(stack);
    EXPECT_EQ(lastOutput(1), scaled(lastInput[1], 2.0));
}

// The same channel reaching a group stack through two input ports is attached
// twice and keeps one column. When one port goes, its channels are detached with
// it, so the column goes as soon as the other port drops the channel too.
TEST_F(Stacked, AChannelAttachedThroughTwoPortsKeepsOneColumnUntilBothLetGo) {
    GainDefinition* def = stackDefinition("dth", {{"is-stacked", "true"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 0}, {1, 0}});
    ASSERT_NE(stack, nullptr);
    kortest::GroupFeed side(stack->connectInputPort(1, 0, 0.0), ctx.get(), {{0, 0}});
    const std::vector<std::vector<double>> sideBlock{std::vector<double>(64, 1.0)};
    ASSERT_TRUE(side.push(sideBlock));
    render(stack);
    const CAudioProcessStack::CGroupStack& gs = *stack->groupStacks[0];
    ASSERT_EQ(gs.columnCount, 2);
    EXPECT_EQ(gs.channelAttachCount[0], 2);
    EXPECT_EQ(gs.inputs.getCount(), 2);
    // Column 0's copy receives channel 0 on both ports; column 1's copy is not
    // connected to the side port at all (an empty connection would stall it).
    CAudioProcessBase* copy0 = levelCopies(gs, 0)[0];
    ASSERT_NE(copy0->findInputPortData(1), nullptr);
    EXPECT_EQ(copy0->findInputPortData(1)->channelCount, 1);
    EXPECT_EQ(levelCopies(gs, 0)[1]->findInputPortData(1), nullptr);
    EXPECT_EQ(lastOutput(1), scaled(lastInput[1], 2.0));

    // The side port goes: its connection drains and is dropped.
    stack->findInputPortData(1)->inputs[0]->isActive = 0;
    render(stack);
    render(stack);
    EXPECT_EQ(stack->findInputPortData(1), nullptr);
    EXPECT_EQ(gs.inputs.getCount(), 1);
    EXPECT_EQ(gs.channelAttachCount[0], 1);
    EXPECT_EQ(gs.columnCount, 2);

    feed->reconfigure({{1, 0}});
    render(stack);
    EXPECT_EQ(gs.columnCount, 1);
    EXPECT_EQ(gs.columnChannel[0], 1);
    EXPECT_EQ(stack->processSeq.getCount(), 1);
    render(stack);
    EXPECT_EQ(lastOutput(0), scaled(lastInput[0], 2.0));
}

// Once the layout stands, render calls with parameter changes allocate nothing.
TEST_F(Stacked, RenderingWithParameterChangesAllocatesNothing) {
    GainDefinition* def = stackDefinition("dth", {{"is-stacked", "true"}, {"is-grouped", "true"}});
    tree->env->isProcessing = 1;
    auto* stack = makeFed<CAudioProcessStack>(def, "plugin.dth", {{0, 0}, {1, 0}, {2, 1}});
    ASSERT_NE(stack, nullptr);
    sink->samples.resize(3);
    for (auto& s : sink->samples)
        s.reserve(1 << 16);
    sink->subBlocks.reserve(1 << 12);
    std::vector<std::vector<double>> data(3, std::vector<double>(512, 1.0));
    long allocations = 0;
    for (int i = 0; i < 60; ++i) {
        if (i == 1)
            for (int c = 0; c < stack->processSeq.getCount(); ++c) {
                auto* copy = static_cast<ParamGainNode*>(stack->processSeq[c]);
                copy->masksSeen.reserve(1 << 12);
                copy->subBlocks.reserve(1 << 12);
            }
        queue("plugin.dth.gain", i % 2, 1.0 + i % 5, 100 / 44100.0);
        kortest::AllocationCounter counter;
        tree->collector->distributeEvents(stack->time);
        ASSERT_TRUE(feed->push(data));
        stack->process();
        sink->process();
        if (i >= 10)
            allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(sink->samples[2][59 * 512 + 99], 1.0 + 57 % 5);
    EXPECT_EQ(sink->samples[2][59 * 512 + 100], 1.0 + 59 % 5);
}

} // namespace
