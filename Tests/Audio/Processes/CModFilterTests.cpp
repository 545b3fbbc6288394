// The filter module ("audio:modFilter"): sections from a generator array, run
// in series with their gains folded into one call, or side by side with their
// branches aligned by their delays; memory kept across coefficient changes of
// the same kind; pass-through without a filter.
#include "Support/FilterModuleFixture.h"
#include "Support/AllocationCounter.h"
#include "Support/KernelSignals.h"
#include "Support/RecordingConsole.h"
#include "Support/SectionResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kortest::spyLog;
using kortest::TestSectionsGen;

class FilterModule : public kortest::FilterModuleTest {};

TEST_F(FilterModule, SerialSectionGainsAreFoldedIntoOneGainCallAtTheEnd) {
    TestSectionsGen* gen = sectionsGen("two");
    gen->sections = {{5, 2.0, 0, {1.0}}, {5, 3.0, 0, {1.0}}};
    genArray("arr", {"two"});
    spyOn(5);
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "0"), "plugin.modF");
    render(f, ramp(8));
    ASSERT_EQ(spyLog().size(), 2u);
    EXPECT_FALSE(spyLog()[0].gainVariant);
    EXPECT_TRUE(spyLog()[1].gainVariant);
    EXPECT_EQ(spyLog()[1].param, 6.0);
    EXPECT_EQ(spyLog()[1].count, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sink->samples[0][i], 6.0 * (1.0 + i));
}

TEST_F(FilterModule, TwoSerialFiltersCarryTheFirstGainIntoTheSecondsCall) {
    TestSectionsGen* gen = sectionsGen("one");
    gen->sections = {{5, 2.0, 0, {1.0}}};
    TestSectionsGen* gen3 = sectionsGen("three");
    gen3->sections = {{5, 3.0, 0, {1.0}}};
    genArray("arr", {"one", "three"});
    spyOn(5);
    // Two filters: element 0 of "index" picks "one", element 1 "three".
    kor::CModFilterDef* def = filterDef("modF", "audio.fltarray.arr", "0,1", {}, {}, "2");
    kor::CModFilter* f = makeFilter(def, "plugin.modF");
    render(f, ramp(4));
    ASSERT_EQ(spyLog().size(), 2u);
    EXPECT_FALSE(spyLog()[0].gainVariant);
    EXPECT_TRUE(spyLog()[1].gainVariant);
    EXPECT_EQ(spyLog()[1].param, 6.0);
    EXPECT_EQ(sink->samples[0], (std::vector<double>{6, 12, 18, 24}));
}

TEST_F(FilterModule, UseGainAlwaysAppliesEachSectionsGainInItsOwnCall) {
    TestSectionsGen* gen = sectionsGen("two");
    gen->sections = {{5, 2.0, 0, {1.0}}, {5, 3.0, 0, {1.0}}};
    genArray("arr", {"two"});
    spyOn(5);
    kor::CModFilter* f =
        makeFilter(filterDef("modF", "audio.fltarray.arr", "0", {}, {{"use-gain-always", "true"}}), "plugin.modF");
    render(f, ramp(5));
    ASSERT_EQ(spyLog().size(), 2u);
    EXPECT_TRUE(spyLog()[0].gainVariant);
    EXPECT_EQ(spyLog()[0].param, 2.0);
    EXPECT_TRUE(spyLog()[1].gainVariant);
    EXPECT_EQ(spyLog()[1].param, 3.0);
    EXPECT_EQ(sink->samples[0][4], 30.0);
}

TEST_F(FilterModule, AHalfBandSectionRunsOneGainCallWithAHalf) {
    generator("audio:fltgen-hbf", "hbf106t20",
              {{"type", "0"},
               {"a", "0.035832788431062100,0.272040143396457710,0.572057197235700250,0.827124761997323770"},
               {"b", "0.134090141943066930,0.424324871271868350,0.706292142138639220,0.941503094173755220"}});
    genArray("hbf", {"hbf106t20"});
    spyOn(16);
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.hbf", "0"), "plugin.modF");
    render(f, ramp(64));
    render(f, ramp(32));
    ASSERT_EQ(spyLog().size(), 2u);
    for (const auto& call : spyLog()) {
        EXPECT_TRUE(call.gainVariant);
        EXPECT_EQ(call.param, 0.5);
    }
    EXPECT_EQ(spyLog()[1].count, 32);
}

TEST_F(FilterModule, ParallelBranchesStartWithTheirDelaysOfSilence) {
    TestSectionsGen* gen = sectionsGen("par");
    gen->sections = {{5, 1.0, 0, {1.0}}, {5, 1.0, 3, {1.0}}, {5, 1.0, 5, {1.0}}};
    gen->parallel = true;
    genArray("arr", {"par"});
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "0"), "plugin.modF");
    render(f, ramp(16));
    const kor::CModFilterModule& m = instance(f);
    ASSERT_NE(m.activeHead, nullptr);
    ASSERT_EQ(m.activeHead->queues.getCount(), 3);
    // Each branch has kept exactly its delay of input queued.
    EXPECT_EQ(m.activeHead->queues[0], nullptr);
    ASSERT_NE(m.activeHead->queues[1], nullptr);
    EXPECT_EQ(m.activeHead->queues[1]->count, 3);
    ASSERT_NE(m.activeHead->queues[2], nullptr);
    EXPECT_EQ(m.activeHead->queues[2]->count, 5);
    render(f, ramp(4));
    std::vector<double> input = ramp(16);
    const std::vector<double> more = ramp(4);
    input.insert(input.end(), more.begin(), more.end());
    ASSERT_EQ(sink->samples[0].size(), 20u);
    for (int i = 0; i < 20; ++i) {
        const double expected = input[i] + (i >= 3 ? input[i - 3] : 0.0) + (i >= 5 ? input[i - 5] : 0.0);
        EXPECT_EQ(sink->samples[0][i], expected) << i;
    }
}

TEST_F(FilterModule, TwoBranchesForwardThreeThenSixtyOneSamplesAndKeepTheRest) {
    TestSectionsGen* gen = sectionsGen("par");
    gen->sections = {{5, 1.0, 0, {1.0}}, {5, 2.0, 3, {1.0}}};
    gen->parallel = true;
    genArray("arr", {"par"});
    spyOn(5);
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "0"), "plugin.modF");
    render(f, ramp(64));
    // Branch 0 then branch 1 per piece: pieces of 3 and 61 samples.
    ASSERT_EQ(spyLog().size(), 4u);
    EXPECT_EQ(spyLog()[0].count, 3);
    EXPECT_EQ(spyLog()[1].count, 3);
    EXPECT_EQ(spyLog()[2].count, 61);
    EXPECT_EQ(spyLog()[3].count, 61);
    EXPECT_EQ(spyLog()[1].param, 2.0);
    const kor::CModFilterModule& m = instance(f);
    ASSERT_NE(m.activeHead->queues[1], nullptr);
    EXPECT_EQ(m.activeHead->queues[1]->count, 3);
    EXPECT_EQ(m.activeHead->queues[1]->next, nullptr);
    // The pieces are joined into one block of the call's length.
    ASSERT_EQ(sink->samples[0].size(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(sink->samples[0][i], (1.0 + i) + (i >= 3 ? 2.0 * (1.0 + i - 3) : 0.0)) << i;
}

TEST_F(FilterModule, AParallelFilterFeedingASerialOneEndsTheChainWithoutLosingSamples) {
    TestSectionsGen* par = sectionsGen("par");
    par->sections = {{5, 1.0, 0, {1.0}}, {5, 1.0, 2, {1.0}}};
    par->parallel = true;
    TestSectionsGen* ser = sectionsGen("ser");
    ser->sections = {{5, 10.0, 0, {1.0}}};
    genArray("arr", {"par", "ser"});
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "0,1", {}, {}, "2"), "plugin.modF");
    render(f, ramp(6));
    ASSERT_EQ(sink->samples[0].size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sink->samples[0][i], 10.0 * ((1.0 + i) + (i >= 2 ? i - 1.0 : 0.0))) << i;
}

TEST_F(FilterModule, ABypassGeneratorHandsOnTheInputBlockItself) {
    generator("audio:fltgen-bypass", "bypass", {});
    genArray("arr", {"bypass"});
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "0"), "plugin.modF");
    render(f, ramp(4));
    kor::CModFilterModule& m = instance(f);
    EXPECT_EQ(m.activeHead, nullptr);
    // Run the instance on a block of its own: the output is that very block.
    const int32_t x = ctx->acquireBlock(4 * 8);
    kor::CAudioBlock channel;
    channel.blockRef = x;
    const kor::CAudioBlock* slot = &channel;
    const kor::CAudioBlockSlot saved = m.inputs[0];
    m.inputs[0] = &slot;
    m.blockLength = 4;
    m.process();
    EXPECT_EQ(m.outputs[0].blockRef, x);
    EXPECT_EQ(ctx->block(nuvakBlockIndex(x)).useCount, 2);
    ctx->releaseBlock(m.outputs[0].blockRef);
    m.outputs[0].blockRef = -1;
    m.inputs[0] = saved;
    ctx->releaseBlock(x);
}

TEST_F(FilterModule, IndexesOutsideTheArrayAndANegativeCountPassTheInput) {
    TestSectionsGen* gen = sectionsGen("g");
    gen->sections = {{5, 4.0, 0, {1.0}}};
    genArray("arr", {"g"});
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "3"), "plugin.modF");
    render(f, ramp(3));
    EXPECT_EQ(sink->samples[0], ramp(3));
    queue("plugin.modF.index", 0, 0.0, 0.0);
    render(f, ramp(3));
    EXPECT_EQ(sink->samples[0][3], 4.0);

    kor::CModFilter* g = makeFilter(filterDef("modG", "audio.fltarray.arr", "0", {}, {}, "-2"), "plugin.modG");
    render(g, ramp(3));
    EXPECT_EQ(sink->samples[0], ramp(3));
    EXPECT_EQ(instance(g).filters.getCount(), 0);
}

TEST_F(FilterModule, ADefinitionWithoutCountAndIndexSlotsRunsTheFirstGenerator) {
    TestSectionsGen* gen = sectionsGen("g");
    gen->sections = {{5, 5.0, 0, {1.0}}};
    genArray("arr", {"g"});
    kor::CObject* object = nullptr;
    ASSERT_EQ(kortest::addChild(tree->shared, object, "audio:modFilter", "bare", {{"gen-array", "audio.fltarray.arr"}}),
              kortest::Lines{});
    auto* def = dynamic_cast<kor::CModFilterDef*>(object);
    ASSERT_EQ(kortest::takeChain(def->initChilds()), kortest::Lines{});
    kor::CModFilter* f = makeFilter(def, "plugin.bare");
    render(f, ramp(2));
    EXPECT_EQ(sink->samples[0], (std::vector<double>{5.0, 10.0}));
}

TEST_F(FilterModule, AConvolutionSectionAddsItsLatencyAndAppliesTheCarriedGainAtTheEnd) {
    TestSectionsGen* gen = sectionsGen("ir");
    gen->sections = {{5, 2.0, 0, {1.0}}, {21, 3.0, 0, {1.0, 0.5}}};
    genArray("arr", {"ir"});
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "0"), "plugin.modF");
    // The convolver stands in for the history before the first sample with that
    // sample; a silent start keeps the history silent.
    std::vector<double> x(384, 0.0);
    x[5] = 1.0;
    for (int start = 0; start < 384; start += 128)
        render(f, std::vector<double>(x.begin() + start, x.begin() + start + 128));
    const kor::CConvolver* c = instance(f).activeHead->stages[1].convolver;
    ASSERT_NE(c, nullptr);
    const int lat = c->getLatency();
    EXPECT_EQ(lat, 128);
    EXPECT_EQ(f->outputChannels[0].latency, lat);
    // The impulse comes out lat samples late, times the carried gain 2 x 3.
    const std::vector<double>& y = sink->samples[0];
    ASSERT_EQ(y.size(), 384u);
    for (int i = 0; i < 384; ++i) {
        const double expected = i == lat + 5 ? 6.0 : i == lat + 6 ? 3.0 : 0.0;
        EXPECT_NEAR(y[i], expected, 1e-12) << i;
    }
}

TEST_F(FilterModule, AMissingGeneratorArrayIsLoggedAndPassesTheInput) {
    kortest::RecordingConsole console;
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.none", "0"), "plugin.modF");
    render(f, ramp(3));
    EXPECT_EQ(sink->samples[0], ramp(3));
    const std::vector<std::string> lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "The 'gen-array' 'audio.fltarray.none' not found in 'plugin.modF'."),
              lines.end());
}

TEST_F(FilterModule, TheValuesReachTheGeneratorAndTheChainDelayTheLatency) {
    TestSectionsGen* gen = sectionsGen("g");
    gen->sections = {{5, 1.0, 0, {1.0}}};
    gen->chainDelay = 7;
    genArray("arr", {"g"});
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "0", {{"freq", "100"}, {"gain", "2"}}),
                                    "plugin.modF", 1, 0);
    render(f, ramp(3));
    EXPECT_EQ(gen->lastParams, (std::vector<double>{100.0, 2.0}));
    ASSERT_EQ(f->outputChannelCount, 1);
    EXPECT_EQ(f->outputChannels[0].latency, 7);
    // The same value again recalculates nothing, nor does an update without a change.
    const int calls = gen->calls;
    queue("plugin.modF.freq", 0, 100.0, 0.0);
    render(f, ramp(3));
    kor::CModFilterModule& m = instance(f);
    m.extraChanged = 1;
    m.update();
    EXPECT_EQ(gen->calls, calls);
    // A new value reaches the generator (through the cross-fade's new instance).
    queue("plugin.modF.freq", 0, 200.0, 0.0);
    render(f, ramp(3));
    EXPECT_EQ(gen->calls, calls + 1);
    EXPECT_EQ(gen->lastParams, (std::vector<double>{200.0, 2.0}));
}

// One-pole low pass m += c (x - m), the reference of a first-order section.
struct OnePole {
    double m = 0.0;
    double step(double x, double c) { return m = m + c * (x - m); }
};

double lp1Coefficient(const kor::CAudioFilterGen& gen, double freq, double rate) {
    kor::CAudioFilterStack stack;
    const double values[2] = {freq, 1.0};
    gen.generate(stack, rate, values, 2);
    return stack[0].b[0];
}

TEST_F(FilterModule, ACoefficientChangeOfTheSameKindKeepsTheMemoryAndAKindChangeRestartsIt) {
    kor::CObject* lp1 = generator("audio:fltgen-lphp1", "lp1", {{"type", "0"}, {"use-gain", "true"}});
    kor::CObject* lp1b = generator("audio:fltgen-lphp1", "lp1b", {{"type", "1"}, {"use-gain", "true"}});
    genArray("arr", {"lp1", "lp1b"});
    // Updated in place (no cross-fade), so the memory question is the module's.
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "0", {{"freq", "1000"}, {"gain", "1"}},
                                              {{"is-smooth-update", "false"}}),
                                    "plugin.modF");
    const auto& gen = *dynamic_cast<kor::CAudioFilterGen*>(lp1);
    const double c1 = lp1Coefficient(gen, 1000.0, 44100.0);
    const double c2 = lp1Coefficient(gen, 3000.0, 44100.0);
    render(f, std::vector<double>(32, 1.0));
    queue("plugin.modF.freq", 0, 3000.0, 0.0);
    render(f, std::vector<double>(32, 1.0));
    OnePole ref;
    for (int i = 0; i < 64; ++i) {
        const double y = ref.step(1.0, i < 32 ? c1 : c2);
        EXPECT_NEAR(sink->samples[0][i], y, 1e-15) << i;
    }
    // lp1 -> lp1b: a section of another kind starts from zero memory.
    queue("plugin.modF.index", 0, 1.0, 0.0);
    render(f, std::vector<double>(1, 1.0));
    const double cb = lp1Coefficient(*dynamic_cast<kor::CAudioFilterGen*>(lp1b), 3000.0, 44100.0);
    OnePole s1, s2;
    const double first = s2.step(s1.step(1.0, cb), cb);
    EXPECT_NEAR(sink->samples[0][64], first, 1e-15);
}

TEST_F(FilterModule, ClearRestartsEverySectionFromZeroMemory) {
    generator("audio:fltgen-lphp1", "lp1", {{"type", "0"}, {"use-gain", "true"}});
    genArray("arr", {"lp1"});
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "0", {{"freq", "500"}, {"gain", "1"}}),
                                    "plugin.modF");
    render(f, std::vector<double>(16, 1.0));
    const double firstOut = sink->samples[0][0];
    f->clear();
    render(f, std::vector<double>(1, 1.0));
    EXPECT_EQ(sink->samples[0][16], firstOut);
}

TEST_F(FilterModule, RendersWithParameterChangesWithoutSystemAllocationAfterWarmUp) {
    generator("audio:fltgen-lphp1", "lp1", {{"type", "0"}, {"use-gain", "true"}});
    generator("audio:fltgen-lphp1", "lp1b", {{"type", "1"}, {"use-gain", "true"}});
    TestSectionsGen* par = sectionsGen("par");
    par->sections = {{5, 1.0, 0, {1.0}}, {5, 1.0, 3, {1.0}}, {5, 1.0, 1, {1.0}}, {5, 1.0, 2, {1.0}}, {5, 1.0, 4, {1.0}}};
    par->parallel = true;
    genArray("arr", {"lp1", "lp1b", "par"});
    kor::CModFilter* f = makeFilter(filterDef("modF", "audio.fltarray.arr", "0", {{"freq", "500"}, {"gain", "1"}}),
                                    "plugin.modF", 2);
    sink->samples.resize(2);
    for (auto& channel : sink->samples)
        channel.reserve(1 << 16);
    sink->subBlocks.reserve(1 << 12);
    const std::vector<double> block(256, 0.25);
    long allocations = 0;
    auto counted = [&](bool count) {
        kortest::AllocationCounter counter;
        render(f, block);
        if (count)
            allocations += counter.count();
    };
    // Each change is made once in the warm-up, then again while counting.
    auto cycle = [&](bool count) {
        for (double index : {1.0, 2.0, 0.0}) {
            queue("plugin.modF.index", 0, index, 0.0);
            counted(count);
            queue("plugin.modF.freq", 0, 900.0 + index, 0.0);
            for (int k = 0; k < 4; ++k)
                counted(count);
        }
    };
    // Engine blocks grow to the sizes they are taken for. Channels run side by
    // side hold their blocks until both have submitted their kernels, so more
    // blocks take turns than one channel at a time uses; as an instance's start
    // does, the free blocks the warm-up showed in use (twice that, and a margin)
    // get the room of the largest block, and the module's own allocations are
    // what the count sees.
    for (int i = 0; i < 24; ++i)
        cycle(false);
    ASSERT_EQ(ctx->reserveBlocks(2 * ctx->getPeakBlocksInUse() + 16, 256 * static_cast<int32_t>(sizeof(double))), 0u);
    cycle(true);
    cycle(true);
    EXPECT_EQ(allocations, 0);
}

// Two channels of one serial filter run together (through the kernels'
// two-channel and cascade forms) and each channel gets the bits that a
// one-channel module gives it alone: one section (the direct two-channel call),
// two (the direct cascade call, the section between writing the output block),
// three (a cascade and an odd section left over, in step through the engine),
// and every section's gain in its own call; the direct calls and the in-step
// run give the same bits on calls of every length.
TEST_F(FilterModule, TwoChannelsTogetherGiveEachTheBitsItGetsAlone) {
    generator("audio:fltgen-rbj", "lp2",
              {{"is-type2", "false"}, {"is-heq", "false"}, {"is-q", "true"}, {"type", "0"}, {"is-inverted", "false"}});
    auto serial = [&](const char* genName, int sections) {
        kor::CObject* s = nullptr;
        EXPECT_EQ(kortest::addChild(flt, s, "audio:fltgen-serial", genName, {{"is-parallel", "false"}}),
                  kortest::Lines{});
        for (int i = 0; i < sections; ++i) {
            kor::CObject* child = nullptr;
            EXPECT_EQ(kortest::addChild(s, child, "audio:fltgen-serial-item", "item",
                                          {{"fltgen", "^^lp2"}, {"z", "0"}, {"adjust", ""}}),
                      kortest::Lines{});
        }
        EXPECT_EQ(kortest::takeChain(s->initChilds()), kortest::Lines{});
    };
    serial("one", 1);
    serial("two", 2);
    serial("three", 3);
    genArray("arr", {"one", "two", "three"});
    const std::vector<std::pair<const char*, const char*>> values{{"freq", "300"}, {"gain", "0.7"}, {"bw", "0.7071"}};
    struct Case {
        const char* index;
        const char* gainAlways;
    };
    const Case cases[] = {{"0", "false"}, {"1", "false"}, {"2", "false"},
                          {"0", "true"},  {"1", "true"},  {"2", "true"}};
    const int calls[] = {64, 1, 2, 3, 31, 130, 4096, 7, 33, 128};
    int made = 0;
    for (const Case& c : cases) {
        // Each channel alone, then both together (the direct call where it
        // applies), then both through the in-step run, from fresh instances.
        std::vector<double> want[2];
        std::vector<double> got[2];
        std::vector<double> gotPlain[2];
        int32_t peak[2] = {0, 0};
        for (int run = 0; run < 4; ++run) {
            const std::string name = "modF" + std::to_string(made++);
            const std::string full = "plugin." + name;
            kor::CModFilter* f = makeFilter(
                filterDef(name.c_str(), "audio.fltarray.arr", c.index, values, {{"use-gain-always", c.gainAlways}}),
                full.c_str(), run < 2 ? 1 : 2);
            int at = 0;
            int32_t base = 0;
            for (int n : calls) {
                std::vector<std::vector<double>> in(run < 2 ? 1 : 2);
                for (size_t k = 0; k < in.size(); ++k) {
                    const int channel = run < 2 ? run : static_cast<int>(k);
                    for (int i = 0; i < n; ++i)
                        in[k].push_back(std::sin(0.05 * (at + i) * (channel + 1)) + 0.1 * channel);
                }
                tree->collector->distributeEvents(f->time);
                ASSERT_TRUE(feed->push(in));
                f->process();
                sink->process();
                // The instances are made by the first call: from the second
                // on, the last run takes the in-step run.
                if (at == 0 && run >= 2) {
                    for (int k = 0; k < 2; ++k)
                        instance(f, k).plainPairs = run == 3 ? 1 : 0;
                    ctx->resetPeakBlocksInUse();
                    base = ctx->getBlocksInUse();
                }
                at += n;
            }
            ASSERT_EQ(sink->samples.size(), run < 2 ? 1u : 2u);
            if (run < 2)
                want[run] = sink->samples[0];
            else
                for (int k = 0; k < 2; ++k)
                    (run == 2 ? got : gotPlain)[k] = sink->samples[k];
            if (run >= 2)
                peak[run - 2] = ctx->getPeakBlocksInUse() - base;
        }
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(got[k].size(), want[k].size());
            EXPECT_TRUE(kortest::sameBlocks(got[k], want[k], want[k].size()))
                << "index " << c.index << ", use-gain-always " << c.gainAlways << ", channel " << k;
            ASSERT_EQ(gotPlain[k].size(), want[k].size());
            EXPECT_TRUE(kortest::sameBlocks(gotPlain[k], want[k], want[k].size()))
                << "in step: index " << c.index << ", use-gain-always " << c.gainAlways << ", channel " << k;
            // The filter did something: its output is not its input.
            EXPECT_NE(got[k][40], std::sin(0.05 * 40 * (k + 1)) + 0.1 * k);
        }
        // The direct cascade call takes no block between the sections; the
        // other chains take as many blocks at once either way.
        if (std::string(c.index) == "1")
            EXPECT_LT(peak[0], peak[1]) << "use-gain-always " << c.gainAlways;
        else
            EXPECT_EQ(peak[0], peak[1]) << "index " << c.index << ", use-gain-always " << c.gainAlways;
    }
}

// The crossover's low and high halves as the product defines them: first order
// ("lp1"/"hp1"), 12 dB Linkwitz-Riley with the inverted high pass (Q 0.5) and
// 24 dB Linkwitz-Riley (two sections of Q 0.7071).
TEST_F(FilterModule, CrossoverBandsSumFlat) {
    kor::CObject* lp1 = generator("audio:fltgen-lphp1", "lp1", {{"type", "0"}, {"use-gain", "true"}});
    kor::CObject* hp1 = generator("audio:fltgen-lphp1", "hp1", {{"type", "4"}, {"use-gain", "true"}});
    const kortest::AttributeList rbj{{"is-type2", "false"}, {"is-heq", "false"}, {"is-q", "true"}};
    auto rbjGen = [&](const char* genName, const char* type, const char* inverted) {
        kortest::AttributeList a = rbj;
        a.push_back({"type", type});
        a.push_back({"is-inverted", inverted});
        return generator("audio:fltgen-rbj", genName, a);
    };
    kor::CObject* lp2 = rbjGen("lp2_rbj_q", "0", "false");
    kor::CObject* hp2i = rbjGen("hp2_rbj_qi", "1", "true");
    rbjGen("hp2_rbj_q", "1", "false");
    auto serial = [&](const char* genName, const char* item) {
        kor::CObject* s = nullptr;
        EXPECT_EQ(kortest::addChild(flt, s, "audio:fltgen-serial", genName, {{"is-parallel", "false"}}),
                  kortest::Lines{});
        for (int i = 0; i < 2; ++i) {
            kor::CObject* child = nullptr;
            EXPECT_EQ(kortest::addChild(s, child, "audio:fltgen-serial-item", "item",
                                          {{"fltgen", item}, {"z", "0"}, {"adjust", ""}}),
                      kortest::Lines{});
        }
        EXPECT_EQ(kortest::takeChain(s->initChilds()), kortest::Lines{});
        return s;
    };
    kor::CObject* lp4 = serial("lp4_lr", "^^lp2_rbj_q");
    kor::CObject* hp4 = serial("hp4_lr", "^^hp2_rbj_q");
    struct Pair {
        kor::CObject* low;
        kor::CObject* high;
        double bw;
    };
    const Pair pairs[] = {{lp1, hp1, 0.0}, {lp2, hp2i, 0.5}, {lp4, hp4, 0.7071}};
    for (const Pair& p : pairs) {
        for (double split : {20.0, 100.0, 300.0, 1000.0}) {
            for (double rate : {44100.0, 96000.0, 192000.0}) {
                const double values[3] = {split, 1.0, p.bw};
                kor::CAudioFilterStack low, high;
                dynamic_cast<kor::CAudioFilterGen*>(p.low)->generate(low, rate, values, 3);
                dynamic_cast<kor::CAudioFilterGen*>(p.high)->generate(high, rate, values, 3);
                ASSERT_GT(low.getCount(), 0);
                ASSERT_GT(high.getCount(), 0);
                for (double freq = 10.0; freq <= 0.45 * rate; freq *= 1.05) {
                    const double w = 2.0 * M_PI * freq / rate;
                    const double db = kortest::decibels(kortest::stackResponse(low, w) + kortest::stackResponse(high, w));
                    ASSERT_LE(std::fabs(db), 0.01) << p.bw << " " << split << " " << rate << " " << freq;
                }
            }
        }
    }
}

} // namespace
