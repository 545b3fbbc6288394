// The meter module ("audio:modMeter") and its frame clock: coefficients and
// frame lengths, records per second from "fps", records per frame end with
// their time stamps, clears, the three kinds of meter, and rendering without
// allocation. The records reach the instance's collector and are read back
// from its requests.
#include "Audio/Processes/CModMeter.h"
#include "Audio/Processes/CModStatsModule.h"
#include "Support/MixingFixture.h"
#include "Support/AllocationCounter.h"
#include "Support/KernelSignals.h"
#include "Support/VizPayload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using MeterClass = kor::CModMeterDef;

// The instance's collector (standalone, without a tree) and every meter record
// that its requests have handed out so far, with the name each came under.
class CollectedViz {
public:
    // Drains the collector on each call and appends whatever it has handed out since, so the
    // returned list grows across calls and a call with nothing new returns the same list. names[i]
    // is the group name of meters[i], and a record that is not a meter record fails the test.
    const std::vector<std::shared_ptr<kor::CAudioVizDataMeter>>& records() {
        const kortest::VizPayload p = kortest::drain(collector);
        EXPECT_EQ(p.error, "");
        for (const kortest::VizGroup& g : p.groups)
            for (const auto& r : g.records) {
                names.push_back(g.name);
                meters.push_back(std::dynamic_pointer_cast<kor::CAudioVizDataMeter>(r));
                EXPECT_NE(meters.back(), nullptr);
            }
        return meters;
    }
    // Installed as env.viz in the fixture's SetUp, so meter instances deliver their records here.
    kor::CAudioVizCollector collector;
    std::vector<std::string> names;

private:
    std::vector<std::shared_ptr<kor::CAudioVizDataMeter>> meters;
};

// At 44100 Hz and 30 records per second a frame is 44100 / 30 = 1470 samples, and a peak time of 1
// s spans 30 frames.
TEST(MeterCoefficients, FrameWindowAndCoefficientsAt44100And30PerSecond) {
    struct Case {
        double rmsTime, release;
        double a, k;
    };
    // cRms depends only on the rms time and cRelease only on the release; a release of 0 or
    // 0.00009 gives a coefficient of 1.
    const Case cases[] = {
        {0.1, 0.5, 0.0014237438457114428, 0.00020882944769506917},
        {3.0, 0.5, 4.7490825008029674e-05, 0.00020882944769506917},
        {0.1, 0.00009, 0.0014237438457114428, 1.0},
        {0.1, 0.0, 0.0014237438457114428, 1.0},
    };
    for (const Case& c : cases) {
        kor::CModMeterSettings s;
        s.peakTime = 1.0;
        s.rmsTime = c.rmsTime;
        s.release = c.release;
        CNUVAK_meter st{};
        kor::fillMeterState(st, s, 0.0, 44100.0, 30.0);
        EXPECT_EQ(st.segmentLength, 1470);
        EXPECT_EQ(st.windowSegments, 30);
        // The init kernel runs on a 30-slot ring preset to 9.0 together with the state, and the
        // coefficients are checked after it.
        std::vector<double> ring(30, 9.0);
        NUVAK_meteri(kortest::schedule(0, 44100.0, {ring.data(), kortest::asBlock(st)}));
        EXPECT_DOUBLE_EQ(st.cRms, c.a) << c.rmsTime;
        EXPECT_DOUBLE_EQ(st.cRelease, c.k) << c.release;
    }
    // A peak time shorter than a frame keeps one frame.
    kor::CModMeterSettings shortPeak;
    shortPeak.peakTime = 0.01;
    CNUVAK_meter st{};
    // 0.01 s at 30 per second is 0.3 of a frame, yet the window keeps one frame; the fourth
    // argument becomes the start level.
    kor::fillMeterState(st, shortPeak, 1.0, 44100.0, 30.0);
    EXPECT_EQ(st.windowSegments, 1);
    EXPECT_EQ(st.startLevel, 1.0);
}

TEST(FrameClock, RecordsPerSecondFromTheFpsText) {
    // An empty text falls back to the second argument.
    EXPECT_EQ(kor::statsRecordsPerSecond("", 30.0), 30.0);
    EXPECT_EQ(kor::statsRecordsPerSecond("", 60.0), 60.0);
    // A comma as decimal separator is read like a point.
    EXPECT_EQ(kor::statsRecordsPerSecond("25,5", 60.0), 25.5);
    EXPECT_EQ(kor::statsRecordsPerSecond("25.5", 60.0), 25.5);
    // Any other text that is not a plain positive decimal gives 30 rather than the fallback. This
    // includes zero, a sign, an exponent or surrounding spaces.
    for (const char* bad : {"abc", "1e3", "+5", " 5", "5 ", "0", "-3", "1.2.3"})
        EXPECT_EQ(kor::statsRecordsPerSecond(bad, 60.0), 30.0) << bad;
    // A fallback of zero or NaN also gives 30.
    EXPECT_EQ(kor::statsRecordsPerSecond("", 0.0), 30.0);
    EXPECT_EQ(kor::statsRecordsPerSecond("", NAN), 30.0);
    EXPECT_EQ(kor::statsFrameLength(44100.0, 30.0, 32), 1470);
    // 44100 / 2000 = 22.05 samples is below the minimum of 32 passed last, so the frame is 32.
    // Likewise 44100 / 100000 = 0.441 is raised to the minimum of 1.
    EXPECT_EQ(kor::statsFrameLength(44100.0, 2000.0, 32), 32);
    EXPECT_EQ(kor::statsFrameLength(44100.0, 100000.0, 1), 1);
}

class MeterModule : public kortest::MixingTest {
protected:
    // Points the environment at this fixture's collector and registers the meter class before any
    // test defines a module.
    void SetUp() override {
        MixingTest::SetUp();
        env.viz = &viz.collector;
        kortest::registerClass<MeterClass>("audio:modMeter");
    }
    void TearDown() override {
        MixingTest::TearDown();
        // The collector belongs to the fixture, so the environment stops pointing at it once
        // teardown has run.
        env.viz = nullptr;
    }
    // Adds three fixed attributes to the given ones and defines seven parameters in slot order.
    // Every port gets the same layout of channels 0 to channels - 1 in group 0, and secondPort
    // adds a second identical input.
    kor::CModMeter* meter(const char* name, kortest::AttributeList attributes, bool secondPort = false,
                          const char* rmsTime = "0.1", int channels = 1) {
        attributes.push_back({"is-smooth-update", "false"});
        attributes.push_back({"is-group0", "true"});
        attributes.push_back({"is-element0", "true"});
        const kor::CAudioProcessDefBase* def =
            defineModule("audio:modMeter", name, attributes,
                         {{0, "peak-time", kortest::realParam("0.001", "10", "1")},
                          {1, "rms-time", kortest::realParam("0.0001", "5", rmsTime)},
                          {2, "gain", kortest::realParam("0", "100000", "1")},
                          {3, "bias-time", kortest::realParam("0.001", "10", "2")},
                          {4, "use-bias", kortest::realParam("0", "1", "1")},
                          {5, "release", kortest::realParam("0", "5", "0.5")},
                          {6, "peakgain", kortest::realParam("0", "100", "1")}});
        kortest::LayoutFeed::Layout layout;
        for (int c = 0; c < channels; ++c)
            layout.emplace_back(c, 0);
        std::vector<kortest::LayoutFeed::Layout> layouts{layout};
        if (secondPort)
            layouts.push_back(layout);
        return makeProcess<kor::CModMeter>(def, name, layouts);
    }
    CollectedViz viz;
};

TEST_F(MeterModule, RecordsFollowTheFrameClockAt44100And30PerSecond) {
    // The empty fps text makes the rate fall back to vizFPS, which is set to 30 just below.
    kor::CModMeter* p = meter("plugin.mm1", {{"fps", ""}});
    tree->env->vizFPS = 30.0;
    std::vector<size_t> counts;
    for (int i = 0; i < 6; ++i) {
        renderAll(p, std::vector<double>(512, 0.5));
        counts.push_back(viz.records().size());
    }
    // Frames end at 1470 and 2940: in the third and the sixth pass.
    EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 1, 1, 1, 2}));
    ASSERT_FALSE(viz.names.empty());
    EXPECT_EQ(viz.names[0], "plugin.mm1");
    const kor::CModMeterModule& m = *p->modules[0]->current;
    EXPECT_EQ(m.frameLength, 1470);
    // The meter forms no audio output.
    EXPECT_EQ(m.outputCount, 0);
    // The record is stamped with the end of the pass in which the frame ended, 3 × 512 = 1536
    // samples, not with the frame end at 1470.
    EXPECT_EQ(viz.records()[0]->time, 1536 / 44100.0);
    EXPECT_EQ(viz.records()[0]->type, 0);
    EXPECT_EQ(viz.records()[0]->exportSlot, -1);
}

TEST_F(MeterModule, APassOverTwoFrameEndsGivesTwoRecordsWithOneTimeStamp) {
    // 44100 / 1378.125 = 32 samples per frame.
    kor::CModMeter* p = meter("plugin.mm2", {{"fps", "1378,125"}}, false, "0.1", 2);
    renderAll(p, std::vector<double>(70, 0.5));
    // Frames end at samples 32 and 64 within the 70, giving two records for each of the two
    // channels.
    ASSERT_EQ(viz.records().size(), 4u);
    for (const auto& r : viz.records())
        EXPECT_EQ(r->time, 70 / 44100.0);
    // Records are grouped by channel: both records of channel 0 come before those of channel 1.
    EXPECT_EQ(viz.records()[0]->channel, 0);
    EXPECT_EQ(viz.records()[1]->channel, 0);
    EXPECT_EQ(viz.records()[2]->channel, 1);
    // The next frame ends at 96, which is 96 - 70 = 26 samples on.
    EXPECT_EQ(p->modules[0]->current->samplesToFrameEnd, 26);
}

TEST_F(MeterModule, AClearRestartsTheFrame) {
    kor::CModMeter* p = meter("plugin.mm3", {{"fps", "1378.125"}});
    // 20 samples leave 12 until the first frame end.
    renderAll(p, std::vector<double>(20, 0.5));
    EXPECT_EQ(viz.records().size(), 0u);
    p->clear();
    // The clear restarts a full 32-sample frame, so the 12 samples that were left are dropped.
    EXPECT_EQ(p->modules[0]->current->samplesToFrameEnd, 32);
    renderAll(p, std::vector<double>(31, 0.5));
    EXPECT_EQ(viz.records().size(), 0u);
    // Sample 32 after the clear ends the frame.
    renderAll(p, std::vector<double>(1, 0.5));
    EXPECT_EQ(viz.records().size(), 1u);
}

TEST_F(MeterModule, ALevelMeterShowsTheRmsAndTheHeldPeakTimesTheGains) {
    kor::CModMeter* p = meter("plugin.mm4", {{"fps", "30"}});
    // 200 passes of 441 samples are 88200 samples, two seconds of the constant 0.5, after which
    // the rms and the held peak both read 0.5.
    const std::vector<double> x(441, 0.5);
    for (int i = 0; i < 200; ++i)
        renderAll(p, x);
    ASSERT_FALSE(viz.records().empty());
    EXPECT_NEAR(viz.records().back()->value1, 0.5, 1e-6);
    EXPECT_EQ(viz.records().back()->value2, 0.5);
    queue("plugin.mm4.peakgain", 0, 2.0, 0.0);
    queue("plugin.mm4.gain", 0, 0.5, 0.0);
    const size_t before = viz.records().size();
    for (int i = 0; i < 10; ++i)
        renderAll(p, x);
    ASSERT_GT(viz.records().size(), before);
    // Gain scales both values, peakgain the second; nothing restarted.
    EXPECT_NEAR(viz.records().back()->value1, 0.25, 1e-6);
    EXPECT_EQ(viz.records().back()->value2, 0.5);
}

TEST_F(MeterModule, ADifferenceMeterWithASilentSecondInputShowsOne) {
    // A difference and compression meter with two inputs and an rms time of 3 s; port 1 carries
    // only silence.
    kor::CModMeter* p = meter("plugin.mm5", {{"fps", "30"}, {"is-diff", "true"}, {"is-compression", "true"}}, true,
                              "3");
    queue("plugin.mm5.peakgain", 0, 1.5, 0.0);
    for (int i = 0; i < 10; ++i)
        render(p, {{kortest::testSignal(512, 7)}, {std::vector<double>(512, 0.0)}});
    ASSERT_GE(viz.records().size(), 3u);
    for (const auto& r : viz.records()) {
        // Every record shows 1.0 as the first value and the queued peakgain, 1.5, as the second.
        EXPECT_EQ(r->value1, 1.0);
        EXPECT_EQ(r->value2, 1.5);
    }
}

TEST_F(MeterModule, ACompressionMeterFollowsMinimaFromOne) {
    kor::CModMeter* p = meter("plugin.mm6", {{"fps", "30"}, {"is-compression", "true"}, {"is-inverted", "false"}});
    // The bias is turned off before the first pass.
    queue("plugin.mm6.use-bias", 0, 0.0, 0.0);
    for (int i = 0; i < 6; ++i)
        renderAll(p, std::vector<double>(512, 0.0));
    ASSERT_GE(viz.records().size(), 2u);
    // Silence: the frame minimum is 0 from the first frame end on; the released
    // level falls from 1.0 with the smoother.
    EXPECT_EQ(viz.records()[0]->value2, 0.0);
    EXPECT_LT(viz.records()[0]->value1, 1.0);
    EXPECT_GT(viz.records()[0]->value1, viz.records()[1]->value1);
}

TEST_F(MeterModule, RendersWithParameterChangesWithoutAllocating) {
    kor::CModMeter* p = meter("plugin.mm7", {{"fps", "100"}}, false, "0.1", 2);
    // The sink stops recording, so only the module's own work is counted.
    sink->record = false;
    const std::vector<std::vector<std::vector<double>>> data{{kortest::testSignal(512, 3)}};
    long allocations = 0;
    for (int i = 0; i < 90; ++i) {
        // Each 30-pass cycle sets the gain to 1, 2 and 3 in turn, 10 samples into the pass. On
        // steps 5, 15 and 25 it also sets the rms time to 0.1, 0.2 and 0.1 s, 100 samples in.
        const int step = i % 30;
        queue("plugin.mm7.gain", 0, 1.0 + step % 3, 10 / 44100.0);
        if (step % 10 == 5)
            queue("plugin.mm7.rms-time", 0, 0.05 * (1 + step % 4), 100 / 44100.0);
        kortest::AllocationCounter counter;
        render(p, data);
        // The first 30 passes go uncounted; the remaining 60 must render without a single
        // allocation.
        if (i >= 30)
            allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

} // namespace
