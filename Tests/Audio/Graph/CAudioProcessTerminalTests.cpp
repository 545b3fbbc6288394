// The module terminal template: instances per channel, per group or for the
// whole input, their life through layout changes, parameter dispatch, timed
// requests and side inputs.
#include "Support/RecordingConsole.h"
#include "Support/TerminalFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kortest::LayoutFeed;
using kortest::TestGainModule;
using kortest::TestTerminal;

// Groups these tests under one suite name; all setup, such as the feed, the sink, the tree and the
// helpers, comes from the shared terminal fixture.
class TerminalLayout : public kortest::TerminalTest {};

// One row of the mode table: the definition's attributes, the input layout as (channel, group)
// pairs, the expected instances in list order and the expected published output layout.
struct ModeCase {
    const char* name;
    kortest::AttributeList attributes;
    LayoutFeed::Layout layout;
    // Per record: (group, channel, inputs, outputs).
    std::vector<std::vector<int>> records;
    // Output layout in instance order, which for grouped modes can differ from the input order.
    LayoutFeed::Layout outputs;
};

TEST_F(TerminalLayout, EachModeMakesItsInstancesAndPublishesOneOutputPerInput) {
    // In perGroupUnordered the groups are 3, 1, 3, yet the instance for group 1 comes first, so
    // channel 1 is published first and channels 0 and 2 follow as group 3.
    const std::vector<ModeCase> cases = {
        {"perChannel", {}, {{0, 0}, {1, 0}, {2, 1}}, {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 2, 1, 1}}, {{0, 0}, {1, 0}, {2, 1}}},
        {"perGroup", {{"is-grouped", "true"}}, {{0, 0}, {1, 0}, {2, 1}}, {{0, -1, 2, 2}, {1, -1, 1, 1}}, {{0, 0}, {1, 0}, {2, 1}}},
        {"perGroupUnordered", {{"is-grouped", "true"}}, {{0, 3}, {1, 1}, {2, 3}}, {{1, -1, 1, 1}, {3, -1, 2, 2}}, {{1, 1}, {0, 3}, {2, 3}}},
        {"whole", {{"is-terminal-whole", "true"}, {"is-grouped", "true"}}, {{0, 0}, {1, 0}, {2, 1}}, {{0, -1, 3, 3}}, {{0, 0}, {1, 0}, {2, 1}}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name serves as both the definition name and the suffix of the process path, so
        // each case builds a separate terminal.
        TestTerminal* t = makeTerminal(terminalDef(c.name, c.attributes), (std::string("plugin.") + c.name).c_str(),
                                       c.layout);
        // Three channels of two samples each; the channel at layout position k carries (1 + 2k, 2
        // + 2k), so each output can be traced back to its input.
        render(t, {{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}});
        // Three instances per channel, two for the two groups, or one for the whole input.
        ASSERT_EQ(t->modules.getCount(), static_cast<int>(c.records.size()));
        for (size_t r = 0; r < c.records.size(); ++r) {
            const TestGainModule& m = instance(t, static_cast<int>(r));
            // A channel index of -1 marks an instance that serves a group or the whole input
            // rather than one channel.
            EXPECT_EQ((std::vector<int>{m.groupIndex, m.channelIndex, m.inputCount, m.outputCount}), c.records[r]);
            // After a single render, each instance has been initialised, reset and processed
            // exactly once.
            EXPECT_EQ(m.inits, 1);
            EXPECT_EQ(m.resets, 1);
            EXPECT_EQ(m.processed, 1);
        }
        EXPECT_EQ(published(t), c.outputs);
        // Each output carries its own input channel through the module.
        ASSERT_EQ(sink->samples.size(), c.outputs.size());
        // Each output channel is mapped back to its input position k by its channel number; in
        // perGroupUnordered, output 0 is channel 1, so k is 1 and the expected samples are {3, 4}.
        for (int j = 0; j < sink->mainPort->channelCount; ++j) {
            size_t k = 0;
            while (k < c.layout.size() && c.layout[k].first != sink->mainPort->channels[j].channel)
                ++k;
            // An output channel that is missing from the input layout fails here, before the index
            // is used.
            ASSERT_LT(k, c.layout.size());
            EXPECT_EQ(sink->samples[j], (std::vector<double>{1.0 + 2.0 * k, 2.0 + 2.0 * k})) << j;
        }
    }
}

TEST_F(TerminalLayout, AMainInputWithoutChannelsKeepsOnlyTheWholeInstance) {
    // The main input is configured with no channels in each of the three modes.
    for (const char* mode : {"perChannel", "perGroup", "whole"}) {
        SCOPED_TRACE(mode);
        const std::string m = mode;
        kortest::AttributeList attributes;
        // perChannel keeps the empty attribute list.
        if (m == "perGroup")
            attributes = {{"is-grouped", "true"}};
        if (m == "whole")
            attributes = {{"is-terminal-whole", "true"}};
        unsigned long error = 0;
        const std::string name = "plugin." + m;
        // Built with create rather than makeTerminal, so no feed or sink is attached and update is
        // driven by hand.
        auto* t = dynamic_cast<TestTerminal*>(create(terminalDef(mode, attributes), name.c_str(), &error));
        ASSERT_EQ(error, 0u);
        // The first input configuration, with no channel.
        t->configChanged = 1;
        t->update();
        EXPECT_EQ(t->outputChannelCount, 0);
        // Only the whole mode still has an instance, with zero inputs and outputs but initialised
        // once; the per-channel and per-group modes make nothing and leave the process sequence
        // empty.
        if (m == "whole") {
            ASSERT_EQ(t->modules.getCount(), 1);
            EXPECT_EQ(instance(t, 0).inputCount, 0);
            EXPECT_EQ(instance(t, 0).outputCount, 0);
            EXPECT_EQ(instance(t, 0).inits, 1);
        } else {
            EXPECT_EQ(t->modules.getCount(), 0);
            EXPECT_EQ(t->processSeq.getCount(), 0);
        }
    }
}

TEST_F(TerminalLayout, AChannelKeepsItsInstanceAcrossAGroupChangeAndALeftChannelGoesToTheSparePool) {
    // Both channels start in group 0.
    TestTerminal* t = makeTerminal(terminalDef("def"), "plugin.t", {{0, 0}, {1, 0}});
    render(t, {{1.0}, {2.0}});
    // The addresses are kept so that the checks below can tell a reused instance from a new one.
    TestGainModule* first = &instance(t, 0);
    TestGainModule* second = &instance(t, 1);

    // Channel 1 moves to group 1: same instance, configured again.
    feed->setLayout({{0, 0}, {1, 1}});
    render(t, {{1.0}, {2.0}});
    ASSERT_EQ(t->modules.getCount(), 2);
    EXPECT_EQ(&instance(t, 0), first);
    EXPECT_EQ(&instance(t, 1), second);
    // Only the moved instance takes the new group and is initialised and reset a second time; the
    // other stays at one init.
    EXPECT_EQ(second->groupIndex, 1);
    EXPECT_EQ(second->inits, 2);
    EXPECT_EQ(first->inits, 1);
    EXPECT_EQ(second->resets, 2);
    EXPECT_EQ(published(t), (LayoutFeed::Layout{{0, 0}, {1, 1}}));

    // Channel 0 leaves: its instance waits in the spare pool.
    feed->setLayout({{1, 1}});
    // The list shrinks to the surviving instance, and the departed channel's instance is moved to
    // the spare pool, not destroyed.
    render(t, {{2.0}});
    ASSERT_EQ(t->modules.getCount(), 1);
    EXPECT_EQ(&instance(t, 0), second);
    ASSERT_EQ(t->sparePool.getCount(), 1);
    EXPECT_EQ(t->sparePool[0], first);

    // A channel added later gets the spare instance, at the end of the list,
    // bound once only.
    feed->setLayout({{1, 1}, {5, 0}});
    render(t, {{2.0}, {3.0}});
    ASSERT_EQ(t->modules.getCount(), 2);
    EXPECT_EQ(&instance(t, 1), first);
    EXPECT_EQ(first->channelIndex, 5);
    // Reusing a spare instance does not register its parameters again.
    EXPECT_EQ(first->registrations, 1);
    EXPECT_EQ(t->sparePool.getCount(), 0);
    EXPECT_EQ(sink->samples.size(), 2u);
}

TEST_F(TerminalLayout, TheCrossfadeLengthFollowsTheSampleRate) {
    struct Case {
        const char* xfade;
        double rate;
        int32_t samples;
    };
    // Without the attribute the fade is 0.015 s: 44100 × 0.015 = 661.5 gives 662, 48000 gives 720
    // and 88200 gives 1323; 0.0001 s at 44100 gives 4.41, so 4, and 0.00001 s (0.441) still gives
    // 4, which shows a lower bound of 4 samples.
    const std::vector<Case> cases = {
        {nullptr, 44100.0, 662}, {nullptr, 48000.0, 720}, {nullptr, 88200.0, 1323},
        {"0.0001", 44100.0, 4},  {"0.00001", 44100.0, 4}, {"0.015", 44100.0, 662},
    };
    // The counter feeds both the trace and a distinct definition name per case.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        kortest::AttributeList attributes;
        if (c.xfade != nullptr)
            attributes = {{"xfade-length", c.xfade}};
        const std::string name = "def" + std::to_string(i++);
        TestTerminal* t = makeTerminal(terminalDef(name.c_str(), attributes), ("plugin." + name).c_str(), {{0, 0}},
                                       c.rate);
        render(t, {{1.0}});
        EXPECT_EQ(t->sampleRate, c.rate);
        EXPECT_EQ(t->crossfadeSamples, c.samples);
        // The instance is configured with the same rate the terminal took.
        EXPECT_EQ(instance(t, 0).configuredSampleRate, c.rate);
    }
}

// A definition without "xfade-length" fades over the default 0.015 s, and the
// terminal's read notes the missing attribute with the definition's path.
TEST_F(TerminalLayout, AMissingCrossfadeLengthIsTheDefaultAndNoted) {
    const kor::CAudioProcessDefBase* def = terminalDef("bare");
    // The console is made before the terminal, so it records the attribute read made while the
    // terminal is built.
    kortest::RecordingConsole log;
    TestTerminal* t = makeTerminal(def, "plugin.bare", {{0, 0}}, 48000.0);
    render(t, {{1.0}});
    // The default fade at 48000 Hz: 48000 × 0.015 = 720.
    EXPECT_EQ(t->crossfadeSamples, 720);
    std::vector<std::string> noted;
    // Only the lines about this attribute are compared, since other notes may also be logged.
    for (const std::string& line : log.lines())
        if (line.find("xfade-length") != std::string::npos)
            noted.push_back(line);
    EXPECT_EQ(noted, std::vector<std::string>{"attr not found: xfade-length (double) // bare"});
}

TEST_F(TerminalLayout, ASampleRateChangeAloneConfiguresEveryInstanceAgain) {
    TestTerminal* t = makeTerminal(terminalDef("def"), "plugin.t", {{0, 0}, {1, 0}});
    render(t, {{1.0}, {1.0}});
    // Same layout, only the rate changes from 44100 to 48000.
    feed->setLayout({{0, 0}, {1, 0}}, 48000.0);
    render(t, {{1.0}, {1.0}});
    EXPECT_EQ(t->crossfadeSamples, 720);
    for (int r = 0; r < 2; ++r) {
        // Every instance is initialised again at the new rate, and the fade becomes 48000 × 0.015
        // = 720 samples.
        EXPECT_EQ(instance(t, r).inits, 2);
        EXPECT_EQ(instance(t, r).configuredSampleRate, 48000.0);
    }
    EXPECT_EQ(t->outputSampleRate, 48000.0);
}

// Channels 0 and 1 in group 0, channel 2 in group 1: which instances a change
// of one group reaches.
TEST_F(TerminalLayout, AChangeReachesOnlyTheInstancesItConcerns) {
    // For each definition, the group a change is queued in and, per instance, whether that change
    // updated it (1) or not (0).
    struct Case {
        const char* name;
        kortest::AttributeList attributes;
        int group;
        std::vector<int> updated;
    };
    // Plain definitions reach only the instances of the changed group; with is-group0 a change in
    // group 0 reaches all three while a group 1 change reaches only channel 2;
    // use-all-param-groups reaches all three from any group.
    const std::vector<Case> cases = {
        {"group1", {}, 1, {0, 0, 1}},
        {"group0", {}, 0, {1, 1, 0}},
        {"group0Pinned", {{"is-group0", "true"}}, 0, {1, 1, 1}},
        {"group1Pinned", {{"is-group0", "true"}}, 1, {0, 0, 1}},
        {"allGroups", {{"use-all-param-groups", "true"}}, 1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string full = std::string("plugin.") + c.name;
        TestTerminal* t = makeTerminal(terminalDef(c.name, c.attributes), full.c_str(), {{0, 0}, {1, 0}, {2, 1}});
        // The changes below are queued while the environment reports that it is processing.
        tree->env->isProcessing = 1;
        render(t, {{1.0}, {1.0}, {1.0}});
        // Queues the gain parameter of this process in the case's group, with value 2.0 and time
        // 0.
        queue((full + ".gain").c_str(), c.group, 2.0, 0.0);
        render(t, {{1.0}, {1.0}, {1.0}});
        std::vector<int> updated;
        for (int r = 0; r < 3; ++r) {
            const TestGainModule& m = instance(t, r);
            // Subtracts the update from the first render, leaving 1 only for an instance the
            // change reached.
            updated.push_back(m.updates - 1);
            // An instance the change reached saw its changed flag set during that update.
            if (m.updates == 2) {
                EXPECT_EQ(m.changedSeen.back(), 1);
            }
        }
        EXPECT_EQ(updated, c.updated);
        // Changed flags are cleared once the change is applied.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(instance(t, r).gainChanged, 0);
    }
}

TEST_F(TerminalLayout, AnInPlaceUpdateReadsTheNewValueFromTheChangeSampleOn) {
    TestTerminal* t = makeTerminal(terminalDef("def"), "plugin.t", {{0, 0}});
    tree->env->isProcessing = 1;
    renderMono(t, std::vector<double>(512, 1.0));
    // The expected output below shows the change landing 100 samples into the second 512-sample
    // chunk.
    queue("plugin.t.gain", 0, 4.0, 100 / 44100.0);
    renderMono(t, std::vector<double>(512, 1.0));
    const std::vector<double>& out = sink->samples[0];
    ASSERT_EQ(out.size(), 1024u);
    // Sample 99 still has gain 1, and from sample 100 on the new gain of 4 applies within the same
    // chunk.
    EXPECT_EQ(out[512 + 99], 1.0);
    EXPECT_EQ(out[512 + 100], 4.0);
    // The update is applied to the existing instance; no second instance is made and nothing goes
    // to the spare pool.
    EXPECT_EQ(t->modules.getCount(), 1);
    EXPECT_EQ(t->sparePool.getCount(), 0);
}

TEST_F(TerminalLayout, ASlotTheDefinitionDoesNotAllocateIsLoggedAndLeftUnbound) {
    kortest::RecordingConsole console;
    TestTerminal* t = makeTerminal(terminalDef("def"), "plugin.t", {{0, 0}});
    kor::CAudioParamStorageP* storage = nullptr;
    // Slot 3 is not allocated by the definition, so the storage stays null and an error naming the
    // slot and the process path is logged.
    t->regModuleParam(3, storage);
    EXPECT_EQ(storage, nullptr);
    // Slot 0 is allocated, so a storage is bound.
    t->regModuleParam(0, storage);
    EXPECT_NE(storage, nullptr);
    const auto lines = console.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "regModuleParam error 3 plugin.t");
    // A module registering slot 32 is refused before the owner is asked.
    TestGainModule module;
    int32_t flag = 0;
    kor::CAudioParamStorageP* unbound = nullptr;
    // The module belongs to the terminal, so a slot it accepted would be passed on to it.
    module.owner = t;
    EXPECT_FALSE(module.registerParam(32, unbound, flag));
    EXPECT_EQ(unbound, nullptr);
}

TEST_F(TerminalLayout, AnAllocationIndexOf32OrMoreIsRefused) {
    kortest::RecordingConsole console;
    kor::CObject* object = nullptr;
    // addChild returns its error lines; an empty list means the child was added.
    EXPECT_EQ(kortest::addChild(tree->shared, object, "test:terminal-def", "wide", {}), kortest::Lines{});
    auto* definition = dynamic_cast<kortest::TestTerminalDef*>(object);
    kor::CObject* child = nullptr;
    // An allocation child asking for slot 40.
    EXPECT_EQ(kortest::addChild(definition, child, "audio:param-alloc", "slot40", {{"param-name", "x"}, {"index", "40"}}),
              kortest::Lines{});
    // An empty chain means the definition's children initialised without error.
    EXPECT_EQ(kortest::takeChain(definition->initChilds()), kortest::Lines{});
    TestTerminal* t = makeTerminal(definition, "plugin.wide", {{0, 0}});
    // The slot at index 40 is refused, so the terminal counts no slots and logs the refused index
    // with its path.
    EXPECT_EQ(t->slotCount, 0);
    const auto lines = console.lines();
    bool logged = false;
    for (const std::string& l : lines)
        logged = logged || l == "regModuleParam error 40 plugin.wide";
    EXPECT_TRUE(logged);
    // With no gain slot, the input reaches the sink unchanged.
    render(t, {{-2.0}});
    EXPECT_EQ(sink->samples[0], (std::vector<double>{-2.0}));
}

// A timed request sets its flag and updates its instance before the chunk that
// starts at its time; a newer request for the same flag supersedes the older.
TEST_F(TerminalLayout, AScheduledRequestUpdatesItsInstanceAtItsSample) {
    TestTerminal* t = makeTerminal(terminalDef("def"), "plugin.t", {{0, 0}, {1, 0}});
    render(t, {std::vector<double>(256, 1.0), std::vector<double>(256, 1.0)});
    TestGainModule& second = instance(t, 1);
    // Both requests use the same flag; the later one, due at 100 samples, replaces the one due at
    // 40.
    t->scheduleEvent(&second, &second.scheduledFlag, t->time + 40 / 44100.0);
    t->scheduleEvent(&second, &second.scheduledFlag, t->time + 100 / 44100.0);
    // The superseded request at 40 samples sets nothing.
    render(t, {std::vector<double>(80, 1.0), std::vector<double>(80, 1.0)});
    EXPECT_FALSE(second.scheduledFlag);
    EXPECT_EQ(second.updates, 1);
    // This chunk spans sample 100, so the request fires: the flag is set and the second instance
    // is updated once more.
    render(t, {std::vector<double>(256, 1.0), std::vector<double>(256, 1.0)});
    EXPECT_TRUE(second.scheduledFlag);
    EXPECT_EQ(second.updates, 2);
    // The other instance is not touched by a request made for the second one.
    EXPECT_EQ(instance(t, 0).updates, 1);
}

// Two requests due in the same chunk: one is handled per update, the second in
// the update of the chunk that follows one sample later.
TEST_F(TerminalLayout, TwoRequestsDueTogetherAreHandledByTwoSuccessiveUpdates) {
    TestTerminal* t = makeTerminal(terminalDef("def"), "plugin.t", {{0, 0}, {1, 0}});
    render(t, {std::vector<double>(256, 1.0), std::vector<double>(256, 1.0)});
    TestGainModule& first = instance(t, 0);
    TestGainModule& second = instance(t, 1);
    // Both requests are due at the same sample, 100 samples ahead.
    t->scheduleEvent(&first, &first.scheduledFlag, t->time + 100 / 44100.0);
    t->scheduleEvent(&second, &second.scheduledFlag, t->time + 100 / 44100.0);
    render(t, {std::vector<double>(256, 1.0), std::vector<double>(256, 1.0)});
    EXPECT_TRUE(first.scheduledFlag);
    EXPECT_TRUE(second.scheduledFlag);
    EXPECT_EQ(first.updates, 2);
    EXPECT_EQ(second.updates, 2);
    // The chunk is split at the due sample: 256 from the first render, then 100, then a 1-sample
    // chunk for the second request, then the remaining 155, so that 100 + 1 + 155 = 256.
    EXPECT_EQ(first.lengths, (std::vector<int32_t>{256, 100, 1, 155}));
    // Both requests were consumed.
    EXPECT_EQ(t->timedEventCount(), 0);
}

// A kernel index of -1 runs no kernel: the input passes through unchanged.
TEST_F(TerminalLayout, AModuleWithoutItsKernelPassesItsInputThrough) {
    // The third argument gives a factor of 3 here: 1 becomes 3 and -2 becomes -6.
    TestTerminal* t = makeTerminal(terminalDef("def", {}, "3"), "plugin.t", {{0, 0}});
    renderMono(t, {1.0, -2.0});
    EXPECT_EQ(sink->samples[0], (std::vector<double>{3.0, -6.0}));
    // Setting the kernel index to -1 makes the next chunk pass through, appended after the first
    // chunk's output.
    instance(t, 0).mulc = -1;
    renderMono(t, {1.0, -2.0});
    EXPECT_EQ(sink->samples[0], (std::vector<double>{3.0, -6.0, 1.0, -2.0}));
}

// Side input: a mono side channel of group 0 serves a stereo main input of
// group 0, by channel for channel 0 and by group for channel 1; a channel of
// another group finds nothing.
TEST_F(TerminalLayout, FindBlockPtrsMatchesByChannelThenByGroup) {
    TestTerminal* t = makeTerminal(terminalDef("def"), "plugin.t", {{0, 0}, {1, 0}, {2, 1}});
    // A second feed drives side input port 1.
    LayoutFeed side(t->connectInputPort(1, 0, 0.0), ctx.get());
    side.setLayout({{0, 0}});
    // One side sample, 7.0, on channel 0 of group 0.
    ASSERT_TRUE(side.push(std::vector<double>{7.0}));
    render(t, {{1.0}, {1.0}, {1.0}});
    const kor::CAudioProcessBase::CInputPortData* port = t->findInputPortData(1);
    ASSERT_NE(port, nullptr);
    // Channel 0 matches the side channel directly and channel 1 falls back to the same block by
    // group; channel 2, in group 1, gets nothing.
    EXPECT_EQ(instance(t, 0).side, &port->channelBlocks[0]);
    EXPECT_EQ(instance(t, 1).side, &port->channelBlocks[0]);
    EXPECT_EQ(instance(t, 2).side, nullptr);

    // Several entries at once: exact matches only.
    kor::CAudioBlockSlot entries[3] = {instance(t, 0).inputs[0], instance(t, 1).inputs[0], instance(t, 2).inputs[0]};
    kor::CAudioBlockSlot results[3] = {};
    t->findBlockPtrs(results, entries, 3, 1);
    // In this form only channel 0 finds an exact match; the group fallback seen above does not
    // apply.
    EXPECT_EQ(results[0], &port->channelBlocks[0]);
    EXPECT_EQ(results[1], nullptr);
    EXPECT_EQ(results[2], nullptr);
    // A port the process does not have.
    results[0] = entries[0];
    t->findBlockPtrs(results, entries, 1, 2);
    EXPECT_EQ(results[0], nullptr);
    // The slot follows the side channel's block of each chunk.
    ASSERT_NE(instance(t, 0).side, nullptr);
    ASSERT_TRUE(side.push(std::vector<double>{9.0}));
    render(t, {{1.0}, {1.0}, {1.0}});
    // The instance keeps the same slot, which now refers to the block of the new chunk holding
    // 9.0.
    EXPECT_EQ(ctx->blockData((*instance(t, 0).side)->blockRef)[0], 9.0);
}

TEST_F(TerminalLayout, AProcessWithoutInstancesStillConsumesItsInputAndAdvancesItsClock) {
    unsigned long error = 0;
    auto* t = dynamic_cast<TestTerminal*>(create(terminalDef("def"), "plugin.t", &error));
    ASSERT_EQ(error, 0u);
    sink = make<kortest::SinkNode>("sink");
    // The sink is attached before processing, so any output would be seen.
    ASSERT_EQ(t->attachProcessToOutput(sink, 0, 0), 0u);
    // Only a side input has data; the main input has no channel.
    LayoutFeed side(t->connectInputPort(1, 0, 0.0), ctx.get());
    side.setLayout({{0, 0}});
    // 441 samples at the default 44100 Hz is 0.01 s, which the clock must advance by.
    ASSERT_TRUE(side.push(std::vector<double>(441, 1.0)));
    t->process();
    EXPECT_EQ(t->modules.getCount(), 0);
    EXPECT_DOUBLE_EQ(t->time, 0.01);
    // The side queue is drained even though no instance reads it.
    EXPECT_EQ(t->findInputPortData(1)->inputs[0]->port.queuedSamples(0), 0);
    sink->process();
    // The sink receives no samples, either as no channel or as an empty one.
    EXPECT_TRUE(sink->samples.empty() || sink->samples[0].empty());
}

} // namespace
