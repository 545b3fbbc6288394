// The multiband process: the band count from the crossover list, the cascade of
// low-pass and high-pass sub-processes, bands rebuilt at the top when the count
// changes, the run order, and a render path that allocates nothing.
#include "Audio/Graph/CAudioProcessMB.h"
#include "Support/AllocationCounter.h"
#include "Support/StackFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using kor::CAudioProcessBase;
using kor::CAudioProcessMB;
using kortest::GainDefinition;

class Multiband : public kortest::StackTest {
protected:
    // A multiband gain definition: its band copies scale by element k of "gain"
    // (default 1), the low-pass sub-process by 2, the high-pass one by 3, the
    // pre sub-process by 1.
    GainDefinition* mbDefinition(bool highPass, const char* freqs, const char* count, bool pre = false,
                                 kortest::AttributeList attributes = {}) {
        kortest::AttributeList attrs{{"is-multiband", "true"},
                                       {"multiband-freq-param", "freq"},
                                       {"multiband-count-param", "count"},
                                       {"multiband-lp", ".lp"}};
        if (highPass)
            attrs.push_back({"multiband-hp", ".hp"});
        if (pre)
            attrs.push_back({"multiband-pre", ".pre"});
        for (const auto& a : attributes)
            attrs.push_back(a);
        return define("mb", attrs,
                      {{"audio:param-alloc", "slot0", {{"param-name", "gain"}, {"index", "0"}}},
                       {"audio:param",
                        "gain",
                        {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", "1"}, {"is-global", "true"}}},
                       {"audio:param",
                        "freq",
                        {{"converter", "real"}, {"min-values", "-100000"}, {"max-values", "100000"}, {"def-values", freqs}, {"is-global", "true"}}},
                       {"audio:param",
                        "count",
                        {{"converter", "real"}, {"min-values", "0"}, {"max-values", "16"}, {"def-values", count}, {"is-global", "true"}}},
                       {"test:fixed-gain", "lp", {{"gain", "2"}}},
                       {"test:fixed-gain", "hp", {{"gain", "3"}}},
                       {"test:fixed-gain", "pre", {{"gain", "1"}}}});
    }

    // "lp0", "hp1", "mod2": the role (from the name) and the element of a sub-process.
    static std::string role(const CAudioProcessBase* sub) {
        const std::string full = sub->name->c_str();
        return full.substr(full.rfind('.') + 1) + std::to_string(sub->elementIndex);
    }
    static std::vector<std::string> runOrder(const CAudioProcessMB* mb) {
        std::vector<std::string> out;
        for (int i = 0; i < mb->processSeq.getCount(); ++i)
            out.push_back(role(mb->processSeq[i]));
        return out;
    }
    // Where a sub-process's output goes: "role/port".
    static std::vector<std::string> targets(const CAudioProcessBase* from) {
        std::vector<std::string> out;
        for (int r = 0; r < from->outputRoutes.getCount(); ++r)
            out.push_back(role(from->outputRoutes[r].dest) + "/" + std::to_string(from->outputRoutes[r].destPort));
        return out;
    }
    // Where the multiband process hands its input port on to.
    static std::vector<std::string> inputTargets(const CAudioProcessMB* mb, int port) {
        std::vector<std::string> out;
        const auto* record = mb->findInputPortData(port);
        for (int r = 0; record != nullptr && r < record->routeCount; ++r) {
            const CAudioProcessBase* dest = record->routes[r].dest;
            out.push_back((dest->name->c_str() == std::string("sink") ? std::string("sink") : role(dest)) + "/" +
                          std::to_string(record->routes[r].destPort));
        }
        return out;
    }
    static CAudioProcessBase* sub(const CAudioProcessMB::CKeeperArray& role, int port) {
        return port < role.getCount() ? role[port].get() : nullptr;
    }
    void setList(const char* paramName, const std::vector<double>& values) {
        kor::CAudioParam* parameter = tree->collector->getParam(paramName);
        kor::CAudioParamDist dist;
        parameter->setElements(kortest::realChange(*parameter, 0, 0, values, true), nullptr, dist);
    }
    void expectScaled(double factor) {
        const std::vector<double> out = lastOutput(0);
        ASSERT_EQ(out.size(), lastInput[0].size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], lastInput[0][i] * factor, 1e-12) << i;
    }
};

// Count 3 with crossovers at 200 and 2000 Hz: band 0 the low-pass of the input,
// band 1 the low-pass of what band 0's high-pass left, band 2 what band 1's
// high-pass left; four filters and three band copies. Multiband wins over
// "is-stacked", and the band copies are the definition's own class.
TEST_F(Multiband, ThreeBandsFormACascade) {
    GainDefinition* def = mbDefinition(true, "200,2000", "3", false, {{"is-stacked", "true"}});
    tree->env->isProcessing = 1;
    auto* mb = makeFed<CAudioProcessMB>(def, "plugin.mb", {{0, 0}});
    ASSERT_NE(mb, nullptr);
    render(mb);
    ASSERT_EQ(mb->bands.getCount(), 3);
    const CAudioProcessMB::CBand& b0 = *mb->bands[0];
    const CAudioProcessMB::CBand& b1 = *mb->bands[1];
    const CAudioProcessMB::CBand& b2 = *mb->bands[2];
    EXPECT_EQ(inputTargets(mb, 0), (std::vector<std::string>{"lp0/0", "hp0/0"}));
    EXPECT_EQ(targets(sub(b0.lowPass, 0)), (std::vector<std::string>{"mod0/0"}));
    EXPECT_EQ(targets(sub(b0.highPass, 0)), (std::vector<std::string>{"lp1/0", "hp1/0"}));
    EXPECT_EQ(targets(sub(b1.lowPass, 0)), (std::vector<std::string>{"mod1/0"}));
    EXPECT_EQ(targets(sub(b1.highPass, 0)), (std::vector<std::string>{"mod2/0"}));
    EXPECT_NE(dynamic_cast<kortest::ParamGainNode*>(b2.copy.get()), nullptr);
    EXPECT_EQ(sub(b2.lowPass, 0), nullptr);
    EXPECT_EQ(sub(b2.highPass, 0), nullptr);
    EXPECT_EQ(mb->outputChildren.getCount(), 3);
    EXPECT_EQ(runOrder(mb), (std::vector<std::string>{"lp0", "hp0", "mod0", "lp1", "hp1", "mod1", "mod2"}));
    // The sink sums the bands: 2x + 3*2x + 3*3x.
    render(mb);
    expectScaled(17.0);
}

// The band count: crossovers must rise and lie in [0, half the rate); the first
// that fails ends the list; never more than the count asks; at least one band.
TEST_F(Multiband, TheBandCountFollowsTheCrossoverList) {
    GainDefinition* def = mbDefinition(true, "200,2000", "3");
    tree->env->isProcessing = 1;
    auto* mb = makeFed<CAudioProcessMB>(def, "plugin.mb", {{0, 0}});
    ASSERT_NE(mb, nullptr);
    render(mb);
    kor::CAudioParam* freq = tree->collector->getParam("plugin.mb.freq");
    kor::CAudioParam* count = tree->collector->getParam("plugin.mb.count");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double count;
        std::vector<double> freqs;
        int bands;
    } cases[] = {
        {3, {200, 2000}, 3},   {3, {2000, 200}, 2},  {4, {200}, 2},         {3, {30000, 40000}, 1},
        {1, {200, 2000}, 1},   {2, {200, 2000}, 2},  {3, {-5, 200}, 1},     {3, {200, 200}, 3},
        {3, {200, 22050}, 2},  {2.5, {1, 2, 3}, 3},  {nan, {200}, 1},       {3, {nan, 200}, 1},
        {5, {100, nan, 300}, 2},
    };
    for (const auto& c : cases) {
        std::vector<double> n{c.count};
        mb->countStorage.setElements(kortest::realChange(*count, 0, 0, n, true));
        mb->freqStorage.setElements(kortest::realChange(*freq, 0, 0, c.freqs, true));
        EXPECT_EQ(mb->computeBandCount(), c.bands) << c.count << " / " << c.freqs.size();
    }
}

// 2 -> 3 with a high-pass definition: band 0 stays, the old last band is rebuilt
// as a middle band with its own filters and band 2 is added; 3 -> 2 removes bands
// 2 and 1 and rebuilds band 1 as the last; 30000 Hz leaves one band fed directly.
TEST_F(Multiband, ChangingTheCountRebuildsTheBandsAtTheTop) {
    GainDefinition* def = mbDefinition(true, "200,2000", "2");
    tree->env->isProcessing = 1;
    auto* mb = makeFed<CAudioProcessMB>(def, "plugin.mb", {{0, 0}});
    ASSERT_NE(mb, nullptr);
    render(mb);
    ASSERT_EQ(mb->bands.getCount(), 2);
    CAudioProcessBase* band0 = mb->bands[0]->copy.get();
    CAudioProcessBase* lp0 = sub(mb->bands[0]->lowPass, 0);
    EXPECT_EQ(targets(sub(mb->bands[0]->highPass, 0)), (std::vector<std::string>{"mod1/0"}));
    render(mb);
    expectScaled(5.0);

    setList("plugin.mb.count", {3});
    render(mb);
    ASSERT_EQ(mb->bands.getCount(), 3);
    EXPECT_EQ(mb->bands[0]->copy.get(), band0);
    EXPECT_EQ(sub(mb->bands[0]->lowPass, 0), lp0);
    EXPECT_EQ(targets(sub(mb->bands[0]->highPass, 0)), (std::vector<std::string>{"lp1/0", "hp1/0"}));
    EXPECT_EQ(targets(sub(mb->bands[1]->highPass, 0)), (std::vector<std::string>{"mod2/0"}));
    render(mb);
    expectScaled(17.0);

    setList("plugin.mb.count", {2});
    render(mb);
    ASSERT_EQ(mb->bands.getCount(), 2);
    EXPECT_EQ(mb->bands[0]->copy.get(), band0);
    EXPECT_EQ(sub(mb->bands[1]->lowPass, 0), nullptr);
    EXPECT_EQ(runOrder(mb), (std::vector<std::string>{"lp0", "hp0", "mod0", "mod1"}));
    render(mb);
    expectScaled(5.0);

    setList("plugin.mb.freq", {30000, 40000});
    render(mb);
    ASSERT_EQ(mb->bands.getCount(), 1);
    EXPECT_EQ(inputTargets(mb, 0), (std::vector<std::string>{"mod0/0"}));
    EXPECT_EQ(runOrder(mb), (std::vector<std::string>{"mod0"}));
    render(mb);
    expectScaled(1.0);
}

// Without a high-pass definition every band is the low-pass of the input: 1 -> 2
// rebuilds the single band (fed directly) with a low-pass and adds band 1 with
// its own. A pre definition is not used then.
TEST_F(Multiband, WithoutAHighPassEveryBandFiltersTheInput) {
    GainDefinition* def = mbDefinition(false, "200,2000", "1", true);
    tree->env->isProcessing = 1;
    auto* mb = makeFed<CAudioProcessMB>(def, "plugin.mb", {{0, 0}});
    ASSERT_NE(mb, nullptr);
    render(mb);
    ASSERT_EQ(mb->bands.getCount(), 1);
    EXPECT_EQ(inputTargets(mb, 0), (std::vector<std::string>{"mod0/0"}));
    render(mb);
    expectScaled(1.0);

    setList("plugin.mb.count", {2});
    render(mb);
    ASSERT_EQ(mb->bands.getCount(), 2);
    EXPECT_EQ(inputTargets(mb, 0), (std::vector<std::string>{"lp0/0", "lp1/0"}));
    EXPECT_EQ(runOrder(mb), (std::vector<std::string>{"lp0", "mod0", "lp1", "mod1"}));
    render(mb);
    expectScaled(4.0);
}

// A pre definition stands in front of each band's filters (and of the last band).
TEST_F(Multiband, APreSubProcessFeedsTheFiltersOfItsBand) {
    GainDefinition* def = mbDefinition(true, "200", "2", true);
    tree->env->isProcessing = 1;
    auto* mb = makeFed<CAudioProcessMB>(def, "plugin.mb", {{0, 0}});
    ASSERT_NE(mb, nullptr);
    render(mb);
    ASSERT_EQ(mb->bands.getCount(), 2);
    EXPECT_EQ(inputTargets(mb, 0), (std::vector<std::string>{"pre0/0"}));
    EXPECT_EQ(targets(sub(mb->bands[0]->pre, 0)), (std::vector<std::string>{"lp0/0", "hp0/0"}));
    EXPECT_EQ(targets(sub(mb->bands[0]->highPass, 0)), (std::vector<std::string>{"pre1/0"}));
    EXPECT_EQ(targets(sub(mb->bands[1]->pre, 0)), (std::vector<std::string>{"mod1/0"}));
    EXPECT_EQ(runOrder(mb), (std::vector<std::string>{"pre0", "lp0", "hp0", "mod0", "pre1", "mod1"}));
    render(mb);
    expectScaled(5.0);
}

// A second input port: every band gets filters for it, and each band copy
// receives it on the same port index.
TEST_F(Multiband, ASideInputIsSplitLikeTheMainInput) {
    GainDefinition* def = mbDefinition(true, "200", "2");
    tree->env->isProcessing = 1;
    auto* mb = makeFed<CAudioProcessMB>(def, "plugin.mb", {{0, 0}});
    ASSERT_NE(mb, nullptr);
    kortest::GroupFeed side(mb->connectInputPort(1, 0, 0.0), ctx.get(), {{0, 0}});
    std::vector<std::vector<double>> block{std::vector<double>(64, 1.0)};
    ASSERT_TRUE(side.push(block));
    render(mb);
    ASSERT_EQ(mb->bands.getCount(), 2);
    EXPECT_EQ(mb->usedPorts.getCount(), 2);
    EXPECT_EQ(inputTargets(mb, 1), (std::vector<std::string>{"lp0/0", "hp0/0"}));
    EXPECT_EQ(targets(sub(mb->bands[0]->lowPass, 1)), (std::vector<std::string>{"mod0/1"}));
    EXPECT_EQ(targets(sub(mb->bands[0]->highPass, 1)), (std::vector<std::string>{"mod1/1"}));
    EXPECT_EQ(runOrder(mb), (std::vector<std::string>{"lp0", "lp0", "hp0", "hp0", "mod0", "mod1"}));
}

// A change of the second crossover alone reaches the band layout: the process
// follows every element of the frequency list, not only its own element.
TEST_F(Multiband, AChangeOfTheSecondCrossoverAloneRebuildsTheBands) {
    GainDefinition* def = mbDefinition(true, "200,100", "3");
    tree->env->isProcessing = 1;
    auto* mb = makeFed<CAudioProcessMB>(def, "plugin.mb", {{0, 0}});
    ASSERT_NE(mb, nullptr);
    render(mb);
    ASSERT_EQ(mb->bands.getCount(), 2);
    kor::CAudioParam* freq = tree->collector->getParam("plugin.mb.freq");
    std::vector<double> second{2000.0};
    kor::CAudioParamDist dist;
    freq->setElements(kortest::realChange(*freq, 0, 1, second), nullptr, dist);
    render(mb);
    EXPECT_EQ(mb->bands.getCount(), 3);
    render(mb);
    expectScaled(17.0);
}

// Band copies that could not be made take no place: no routes lead to them, they
// are not in the sequence and not output children; the filters of the cascade
// are still made.
TEST_F(Multiband, BandCopiesThatCouldNotBeMadeAreLeftOut) {
    GainDefinition* def = mbDefinition(true, "200", "2");
    tree->env->isProcessing = 1;
    auto* mb = makeFed<CAudioProcessMB>(def, "plugin.mb", {{0, 0}});
    ASSERT_NE(mb, nullptr);
    kortest::ParamGainNode::failInit = true;
    render(mb);
    kortest::ParamGainNode::failInit = false;
    ASSERT_EQ(mb->bands.getCount(), 2);
    EXPECT_EQ(mb->bands[0]->copy.get(), nullptr);
    EXPECT_EQ(mb->bands[1]->copy.get(), nullptr);
    EXPECT_EQ(targets(sub(mb->bands[0]->lowPass, 0)), std::vector<std::string>{});
    EXPECT_EQ(targets(sub(mb->bands[0]->highPass, 0)), std::vector<std::string>{});
    EXPECT_EQ(runOrder(mb), (std::vector<std::string>{"lp0", "hp0"}));
    EXPECT_EQ(mb->outputChildren.getCount(), 0);
    render(mb); // runs; without output children the input passes on
    expectScaled(1.0);
}

TEST_F(Multiband, InitNeedsBothParametersAndTheLowPass) {
    const struct {
        kortest::AttributeList attributes;
        const char* message;
    } cases[] = {
        {{{"is-multiband", "true"}, {"multiband-count-param", "count"}, {"multiband-lp", ".lp"}},
         "No 'multiband-freq-param' attribute defined."},
        {{{"is-multiband", "true"}, {"multiband-freq-param", "freq"}, {"multiband-lp", ".lp"}},
         "No 'multiband-count-param' attribute defined."},
        {{{"is-multiband", "true"}, {"multiband-freq-param", "freq"}, {"multiband-count-param", "count"}},
         "Object name attribute 'multiband-lp' cannot be empty."},
        {{{"is-multiband", "true"},
          {"multiband-freq-param", "freq"},
          {"multiband-count-param", "count"},
          {"multiband-lp", "nothing"}},
         "Name attribute 'multiband-lp' refers to a non-existent object 'nothing' (" /* then the path */},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string defName = "mb" + std::to_string(n++);
        GainDefinition* def = define(defName.c_str(), c.attributes, {});
        unsigned long error = 0;
        EXPECT_EQ(create(def, ("plugin." + defName).c_str(), &error), nullptr);
        const auto lines = kortest::takeChain(error);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];
    }
}

// Once the bands stand, render calls allocate nothing.
TEST_F(Multiband, RenderingAllocatesNothingOnceTheBandsStand) {
    GainDefinition* def = mbDefinition(true, "200,2000", "3");
    tree->env->isProcessing = 1;
    auto* mb = makeFed<CAudioProcessMB>(def, "plugin.mb", {{0, 0}, {1, 0}});
    ASSERT_NE(mb, nullptr);
    render(mb, 512);
    for (int i = 0; i < mb->processSeq.getCount(); ++i)
        static_cast<kortest::TestNodeBase*>(mb->processSeq[i])->subBlocks.reserve(1 << 12);
    static_cast<kortest::ParamGainNode*>(mb->bands[0]->copy.get())->masksSeen.reserve(1 << 12);
    static_cast<kortest::ParamGainNode*>(mb->bands[1]->copy.get())->masksSeen.reserve(1 << 12);
    static_cast<kortest::ParamGainNode*>(mb->bands[2]->copy.get())->masksSeen.reserve(1 << 12);
    sink->samples.resize(2);
    for (auto& s : sink->samples)
        s.reserve(1 << 16);
    sink->subBlocks.reserve(1 << 12);
    std::vector<std::vector<double>> data(2, std::vector<double>(512, 1.0));
    for (int i = 0; i < 4; ++i) {
        tree->collector->distributeEvents(mb->time);
        ASSERT_TRUE(feed->push(data));
        mb->process();
        sink->process();
    }
    kortest::AllocationCounter counter;
    for (int i = 0; i < 40; ++i) {
        tree->collector->distributeEvents(mb->time);
        ASSERT_TRUE(feed->push(data));
        mb->process();
        sink->process();
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_NEAR(sink->samples[1].back(), 17.0, 1e-12);
}

} // namespace
