// The mixing modules render without a system allocation once warmed up, while
// their parameters change and the terminal cross-fades instances in and out.
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModDenorm.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModMix.h"
#include "Audio/Processes/CModMult.h"
#include "Audio/Processes/CModMute.h"
#include "Audio/Processes/CModSignalMix.h"
#include "Support/MixingFixture.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using GainClass = kor::CModGainDef;
using MixClass = kor::CModMixDef;
using BypassClass = kor::CModBypassDef;
using MuteClass = kor::CModMuteDef;
using MultClass = kor::CModMultDef;
using SignalMixClass = kor::CModSignalMixDef;
using DenormClass = kor::CModDenormDef;

class MixingAllocation : public kortest::MixingTest {
protected:
    void SetUp() override {
        MixingTest::SetUp();
        kortest::registerClass<GainClass>("audio:modGain");
        kortest::registerClass<MixClass>("audio:modMix");
        kortest::registerClass<BypassClass>("audio:modBypass");
        kortest::registerClass<MuteClass>("audio:modMute");
        kortest::registerClass<MultClass>("audio:modMult");
        kortest::registerClass<SignalMixClass>("audio:modSignalMix");
        kortest::registerClass<DenormClass>("audio:modDenorm");
    }

    // Renders 90 chunks of 512 frames on every port; change(i) queues the
    // changes of chunk i (they repeat every 30 chunks). Counts the allocations
    // of the last 60 render calls.
    long countAllocations(kor::CAudioProcessBase* p, int ports, const std::function<void(int)>& change) {
        // Turning off the sink's recording keeps its growth out of the count; the sub-block list
        // is reserved for the same reason.
        sink->record = false;
        sink->subBlocks.reserve(1 << 12);
        const std::vector<double> x = kortest::testSignal(512, 3);
        // Every port gets two channels holding the same 512-sample test signal.
        std::vector<std::vector<std::vector<double>>> data(ports, std::vector<std::vector<double>>(2, x));
        long allocations = 0;
        for (int i = 0; i < 90; ++i) {
            // The chunk index is passed modulo 30, so chunks 30 to 89 repeat the changes of the
            // warm-up chunks exactly twice.
            change(i % 30);
            // The counter is scoped to one render call, and only calls from i = 30 on are summed,
            // which is 60 calls.
            kortest::AllocationCounter counter;
            render(p, data);
            if (i >= 30)
                allocations += counter.count();
        }
        return allocations;
    }
    static kortest::LayoutFeed::Layout stereo() { return {{0, 0}, {1, 1}}; }
};

TEST_F(MixingAllocation, EveryModuleRendersItsChangesWithoutAllocating) {
    // Smooth updates with a 0.015 s cross-fade make parameter changes bring instances in and out
    // through the terminal, and the allocation check covers that path too.
    const kortest::AttributeList attrs{{"xfade-length", "0.015"}, {"is-smooth-update", "true"},
                                         {"use-all-param-groups", "true"}};
    {
        auto* p = makeProcess<kor::CModGain>(
            defineModule("audio:modGain", "plugin.ag", attrs,
                         {{0, "gain", kortest::realParam("-1000", "1000", "1")},
                          {1, "mute", kortest::realParam("0", "1", "0")},
                          {2, "phaseinvert", kortest::realParam("0", "1", "0")}}),
            "plugin.ag", {stereo()});
        EXPECT_EQ(countAllocations(p, 1,
                                   [&](int i) {
                                       // Gain is 1.0 on every third chunk and otherwise 0.5 + i %
                                       // 4, e.g. 1.5 for chunk 1 and 2.5 for chunk 2. Mute and
                                       // phase inversion switch on chunks 3, 10, 17 and 24, and 1,
                                       // 6, 11, 16, 21 and 26, at different offsets within the
                                       // chunk.
                                       queue("plugin.ag.gain", 0, i % 3 == 0 ? 1.0 : 0.5 + i % 4, 40 / 44100.0);
                                       queue("plugin.ag.mute", 0, i % 7 == 3 ? 1.0 : 0.0, 200 / 44100.0);
                                       queue("plugin.ag.phaseinvert", 0, i % 5 == 1 ? 1.0 : 0.0, 300 / 44100.0);
                                   }),
                  0);
    }
    {
        auto* p = makeProcess<kor::CModMix>(
            defineModule("audio:modMix", "plugin.am", attrs, {{0, "mix", kortest::realParam("0", "1", "0")}}),
            "plugin.am", {stereo(), stereo()});
        // The mix steps through 0, 0.25, 0.5, 0.75 and 1.0, one value per chunk.
        EXPECT_EQ(countAllocations(p, 2, [&](int i) { queue("plugin.am.mix", 0, (i % 5) * 0.25, 100 / 44100.0); }),
                  0);
    }
    {
        auto* p = makeProcess<kor::CModBypass>(
            defineModule("audio:modBypass", "plugin.ab", attrs,
                         {{0, "enable", kortest::realParam("0", "1", "0")},
                          {1, "group-solo", kortest::realParam("0", "1", "0")}}),
            "plugin.ab", {stereo(), stereo()});
        EXPECT_EQ(countAllocations(p, 2,
                                   [&](int i) {
                                       // Enable toggles every chunk, and group-solo turns on every
                                       // third chunk, so both kinds of change are made in each
                                       // 30-chunk cycle.
                                       queue("plugin.ab.enable", 0, i % 2, 100 / 44100.0);
                                       queue("plugin.ab.group-solo", 1, i % 3 == 0 ? 1.0 : 0.0, 50 / 44100.0);
                                   }),
                  0);
    }
    {
        auto* p = makeProcess<kor::CModMute>(
            defineModule("audio:modMute", "plugin.au", attrs, {{0, "mute", kortest::realParam("0", "1", "0")}}),
            "plugin.au", {stereo()});
        // Mute toggles 10 samples into each chunk, so a cross-fade starts almost at once in every
        // render.
        EXPECT_EQ(countAllocations(p, 1, [&](int i) { queue("plugin.au.mute", 0, i % 2, 10 / 44100.0); }), 0);
    }
    {
        auto* p = makeProcess<kor::CModSignalMix>(
            defineModule("audio:modSignalMix", "plugin.as", attrs,
                         {{0, "gain", kortest::realParam("0", "100000", "1")},
                          {1, "dbmult", kortest::realParam("-3", "3", "1")},
                          {2, "dbmult2", kortest::realParam("-3", "3", "0")}}),
            "plugin.as", {stereo(), stereo(), stereo()});
        EXPECT_EQ(countAllocations(p, 3,
                                   [&](int i) {
                                       // The gain cycles over 1, 2 and 3, and dbmult2 over 0, 0.5,
                                       // 1.0 and 1.5.
                                       queue("plugin.as.gain", 0, 1.0 + (i % 3), 100 / 44100.0);
                                       queue("plugin.as.dbmult2", 0, (i % 4) * 0.5, 100 / 44100.0);
                                   }),
                  0);
    }
    {
        auto* p = makeProcess<kor::CModMult>(defineModule("audio:modMult", "plugin.ax", attrs, {}), "plugin.ax",
                                             {stereo(), stereo()});
        // Mult and denorm have no parameters, so the change callback does nothing and the count
        // covers plain rendering only.
        EXPECT_EQ(countAllocations(p, 2, [](int) {}), 0);
    }
    {
        auto* p = makeProcess<kor::CModDenorm>(defineModule("audio:modDenorm", "plugin.ad", attrs, {}), "plugin.ad",
                                               {stereo()});
        EXPECT_EQ(countAllocations(p, 1, [](int) {}), 0);
    }
}

} // namespace
