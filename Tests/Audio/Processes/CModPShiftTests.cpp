// The octave-down pitch shifter ("audio:modPShift"): the window length its
// update derives from "block-size" and the sample rate (at least 4), the start
// after an update, the octave down, and changes cross-faded to a fresh instance.
#include "Audio/Kernels/NUVAKPitchShift.h"
#include "Audio/Processes/CModPShift.h"
#include "Support/ModuleFixture.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kor::CModPShift;
using kor::CModPShiftModule;

// Full-precision pi for the angle arguments of the sums in power.
constexpr double kPi = 3.14159265358979323846;

// The power of the signal at a frequency (cycles per sample), by direct sums.
double power(const std::vector<double>& v, size_t from, size_t to, double frequency) {
    // Correlates the samples with a complex exponential at the given frequency and returns the
    // squared magnitude, unnormalised, so only comparisons between frequencies over the same range
    // mean anything.
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i) {
        re += v[i] * std::cos(2 * kPi * frequency * i);
        im += v[i] * std::sin(2 * kPi * frequency * i);
    }
    return re * re + im * im;
}

// Registers the shifter's tag before each test; every shifter built afterwards gets its own
// definition and process.
class OctaveDownModule : public kortest::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        registerTag("audio:modPShift", &kor::CModPShiftDef::create, &kor::CModPShiftDef::registerHandlers);
    }
    CModPShift* shifter(const char* blockSize = "2205", double rate = 44100.0, bool smooth = false) {
        // Names come from a counter that starts at 0 in each test, so a test's first shifter is
        // ps0 and its third is ps2, which is the name the queued parameter changes must use.
        const std::string name = "ps" + std::to_string(count++);
        const kor::CAudioProcessDefBase* def =
            define("audio:modPShift", name.c_str(),
                   {{"is-smooth-update", smooth ? "true" : "false"}, {"xfade-length", "0.015"}},
                   {{"block-size", 0, blockSize}});
        return make<CModPShift>(def, ("plugin." + name).c_str(), {{0, 0}}, rate);
    }
    // Reads the kernel record of the current instance of the first module, where the derived
    // window length lives.
    static const CNUVAK_pshift& state(CModPShift* p) {
        return *p->modules[0]->current->state.record<CNUVAK_pshift>();
    }
    int count = 0;
};

TEST_F(OctaveDownModule, TheCreatorPairMakesTheDefinition) {
    kor::CObjectHandlers table;
    kor::CModPShiftDef::registerHandlers(table);
    ASSERT_EQ(table.m_eventHandlers.getCount(), 1);
    kor::CObject* made = kor::CModPShiftDef::create(&table);
    EXPECT_NE(dynamic_cast<kor::CModPShiftDef*>(made), nullptr);
    made->release();
}

TEST_F(OctaveDownModule, TheWindowFollowsTheSampleRate) {
    struct Case {
        double rate;
        int32_t length;
    };
    // Each expected length is a little below 2205 × rate / 44100 (for example 2205 × 48000 / 44100
    // = 2400), and all four are multiples of four.
    for (const Case& c : {Case{22050.0, 1100}, Case{44100.0, 2204}, Case{48000.0, 2400}, Case{88200.0, 4408}}) {
        CModPShift* p = shifter("2205", c.rate);
        run(p, {0.5});
        EXPECT_EQ(state(p).length, c.length) << c.rate;
        // The delay line holds every sample twice.
        EXPECT_GE(ctx->block(nuvakBlockIndex(p->modules[0]->current->delayLine.ref)).capacity,
                  2 * c.length * static_cast<int32_t>(sizeof(double)));
    }
}

TEST_F(OctaveDownModule, AtEightKilohertzTheShortestBlockSizeRunsWithFourSamples) {
    // 16 × 8000 / 44100 is about 2.9 samples, below the minimum, so the window is raised to 4.
    CModPShift* p = shifter("16", 8000.0);
    const std::vector<double> out = run(p, std::vector<double>(64, 1.0));
    EXPECT_EQ(state(p).length, 4);
    double sum = 0.0;
    for (double v : out) {
        ASSERT_TRUE(std::isfinite(v));
        sum += std::fabs(v);
    }
    // A summed magnitude above 1 shows the four-sample window still produces sound, not silence.
    EXPECT_GT(sum, 1.0);
}

TEST_F(OctaveDownModule, AConstantInputStartsFromTheWindowAfterAnUpdateAndAClear) {
    CModPShift* p = shifter();
    const double N = 2204;
    auto g = [&](int n) { return 0.5 - 0.5 * std::cos(2 * kPi * n / N); };
    // Expected first outputs for a constant 1.0 input, written with the Hann weights g(n) over N =
    // 2204.
    const std::vector<double> want = {0.0, -g(1) / 16, 0.0, g(3) / 2, g(4), 1.0625 * g(5), g(6), g(100)};
    for (int round = 0; round < 2; ++round) {
        const std::vector<double> out = run(p, std::vector<double>(1200, 1.0));
        for (int n = 0; n < 7; ++n)
            EXPECT_NEAR(out[n], want[n], 1e-12) << round << " " << n;
        EXPECT_NEAR(out[100], want[7], 1e-12);
        EXPECT_NEAR(out[1150], 1.0, 1e-12);
        // Clearing between the two rounds must bring back exactly the same start.
        p->clear();
    }
}

TEST_F(OctaveDownModule, ASineComesOutAnOctaveDown) {
    for (int period : {40, 64}) {
        CModPShift* p = shifter();
        // Five windows of a sine; the first window is left out of the power measurement.
        std::vector<double> in(4 * 2204 + 2204);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin(2 * kPi * i / period);
        const std::vector<double> out = run(p, in);
        const double down = power(out, 2204, out.size(), 0.5 / period);
        const double same = power(out, 2204, out.size(), 1.0 / period);
        // Half the input frequency must carry over a hundred times the power left at the input
        // frequency.
        EXPECT_GT(down, 100.0 * same) << period;
    }
}

TEST_F(OctaveDownModule, ABlockSizeChangeAtItsSampleCrossfadesToAFreshInstance) {
    const std::vector<double> signal = kortest::testSignal(7000, 31);
    CModPShift* old = shifter("2205");
    const std::vector<double> before = run(old, signal);
    CModPShift* fresh = shifter("1000");
    const std::vector<double> after = run(fresh, std::vector<double>(signal.begin() + 2100, signal.end()));
    CModPShift* p = shifter("2205", 44100.0, true);
    render(p, {std::vector<double>(signal.begin(), signal.begin() + 2048)});
    // 2048 samples were rendered, so a change 52 samples later lands at sample 2100, where the
    // fresh instance's reference output begins.
    queue("plugin.ps2.block-size", 0, 1000.0, 52 / 44100.0);
    run(p, std::vector<double>(signal.begin() + 2048, signal.end()), 200);
    // The cross-fade length 662 is 0.015 s × 44100 = 661.5, rounded up.
    expectCrossfade(sink->samples[0], before, after, 2100, 662, 1e-12);
}

TEST_F(OctaveDownModule, RendersWithChangesWithoutSystemAllocationAfterWarmUp) {
    CModPShift* p = shifter("2205", 44100.0, true);
    // Reserving the sink's storage up front keeps its own growth out of the count.
    sink->samples.resize(1);
    sink->samples[0].reserve(1 << 17);
    sink->subBlocks.reserve(1 << 12);
    const std::vector<std::vector<double>> block{kortest::testSignal(512, 22)};
    long allocations = 0;
    // The changes repeat every 4 blocks.
    for (int i = 0; i < 90; ++i) {
        // Block sizes cycle through 1000, 1500, 2000 and 2500; only the blocks after the first 30
        // are counted.
        queue("plugin.ps0.block-size", 0, 1000.0 + 500 * (i % 4), 100 / 44100.0);
        kortest::AllocationCounter counter;
        render(p, block);
        if (i >= 30)
            allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

TEST(OctaveDownWindow, BlockSizesAreClampedAndTheWindowIsAtLeastFour) {
    EXPECT_EQ(CModPShiftModule::windowLength(44100.0, 2205.0), 2204);
    // A block size of 1 gives the same window as 16, and 1e9 is held to 8192 at this rate.
    EXPECT_EQ(CModPShiftModule::windowLength(44100.0, 1.0), 16);
    EXPECT_EQ(CModPShiftModule::windowLength(44100.0, 1e9), 8192);
    // NaN falls back to the same window as a block size of 2205.
    EXPECT_EQ(CModPShiftModule::windowLength(44100.0, std::nan("")), 2204);
    EXPECT_EQ(CModPShiftModule::windowLength(48000.0, 16.0), 16);
    EXPECT_EQ(CModPShiftModule::windowLength(8000.0, 16.0), 4);
    // At very low rates the window does not drop below four samples.
    EXPECT_EQ(CModPShiftModule::windowLength(100.0, 16.0), 4);
}

} // namespace
