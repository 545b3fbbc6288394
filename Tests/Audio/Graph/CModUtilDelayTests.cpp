// The delay line: taps, hold-first, crossfades between delays, ring sizing and
// growth without a break in the history.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CModUtilDelay.h"
#include "Support/GraphTestNodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using kor::CModUtilDelay;

// Fixture for the delay-line tests: each test gets a fresh context, and freeAtStart records how
// many blocks were free before any line existed, so the last test can check that every block a
// line took came back.
class DelayLine : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = std::make_unique<CNUVAKContext>();
        freeAtStart = kortest::freeBlocks(*ctx);
    }

    // Runs the signal through the line in sub-blocks of the given length, in
    // place in blocks of the engine, and returns the output.
    std::vector<double> run(CModUtilDelay& line, const std::vector<double>& in, int sub, int from = 0,
                            int count = -1) {
        // A negative count means "to the end of in": an input of 6000 samples run from 2248 gives
        // 3752 samples.
        if (count < 0)
            count = static_cast<int>(in.size()) - from;
        std::vector<double> out;
        // The last sub-block may be short: 4000 samples in steps of 512 give seven calls of 512
        // and one of 416.
        for (int p = from; p < from + count; p += sub) {
            const int n = std::min(sub, from + count - p);
            // The block is sized in bytes, 8 per double sample, and is released after each call,
            // so between calls only the line's own blocks stay taken.
            const int32_t ref = ctx->acquireBlock(n * 8);
            double* d = ctx->blockData(ref);
            for (int i = 0; i < n; ++i)
                d[i] = in[p + i];
            // Input and output are the same block, so the line must take its input in before the
            // delayed samples overwrite it.
            EXPECT_TRUE(line.process(ref, ref, n));
            d = ctx->blockData(ref);
            out.insert(out.end(), d, d + n);
            ctx->releaseBlock(ref);
        }
        return out;
    }

    // Each value is distinct and increasing, so an output names the input sample it came from:
    // ramp(4, 5.0) gives 5, 6, 7, 8.
    static std::vector<double> ramp(int n, double start = 1.0) {
        std::vector<double> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = start + i;
        return v;
    }

    std::unique_ptr<CNUVAKContext> ctx;
    int freeAtStart = 0;
};

// In setUp, 1024 is the ring's block size (capacity is ringBlocks * 1024), 512 is the fade length,
// then come the fill value and hold-first. At delay 0, one block suffices and the output equals
// the input bit for bit.
TEST_F(DelayLine, ADelayOfZeroPassesTheInputThrough) {
    CModUtilDelay line;
    ASSERT_TRUE(line.setUp(ctx.get(), 1024, 512, 0.0, true, 0));
    EXPECT_EQ(line.ringBlocks(), 1);
    const std::vector<double> in = kortest::testSignal(3000, 1);
    EXPECT_EQ(run(line, in, 300), in);
}

// The first 1000 outputs hold the ramp's first value, 5.0, not the fill 0.0. The 1000 does not
// line up with the 512-sample calls, so the hold crosses a call boundary.
TEST_F(DelayLine, HoldFirstRepeatsTheFirstSampleForTheWholeDelay) {
    CModUtilDelay line;
    ASSERT_TRUE(line.setUp(ctx.get(), 1024, 512, 0.0, true, 0));
    line.setDelay(1000);
    const std::vector<double> in = ramp(4000, 5.0);
    const std::vector<double> out = run(line, in, 512);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(out[i], 5.0) << i;
    for (int i = 1000; i < 4000; ++i)
        ASSERT_EQ(out[i], in[i - 1000]) << i;
}

// With hold-first off, the fill value -0.25 from setUp makes up the first 700 outputs.
TEST_F(DelayLine, WithoutHoldTheLineStartsWithItsFillValue) {
    CModUtilDelay line;
    ASSERT_TRUE(line.setUp(ctx.get(), 1024, 512, -0.25, false, 0));
    line.setDelay(700);
    const std::vector<double> in = ramp(2000, 5.0);
    const std::vector<double> out = run(line, in, 256);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(out[i], -0.25) << i;
    for (int i = 700; i < 2000; ++i)
        ASSERT_EQ(out[i], in[i - 700]) << i;
}

// Delay 100 is set before any sample, so it applies at once. setDelay(300) at sample 2048 starts a
// 512-sample fade lasting to 2559. setDelay(500) at 2248 is parked in nextDelay, and a second fade
// runs from 2560 to 3071. From 3072 the tap is 500.
TEST_F(DelayLine, ADelayChangeCrossfadesAndAChangeDuringTheFadeWaitsForItsEnd) {
    CModUtilDelay line;
    ASSERT_TRUE(line.setUp(ctx.get(), 1024, 512, 0.0, true, 0));
    line.setDelay(100);
    const std::vector<double> in = ramp(6000, 1.0);
    std::vector<double> out = run(line, in, 512, 0, 2048);
    line.setDelay(300);
    EXPECT_EQ(line.fading, 1);
    std::vector<double> more = run(line, in, 200, 2048, 200);
    line.setDelay(500); // taken when the running fade ends
    EXPECT_EQ(line.nextDelay, 500);
    std::vector<double> rest = run(line, in, 333, 2248, 6000 - 2248);
    out.insert(out.end(), more.begin(), more.end());
    out.insert(out.end(), rest.begin(), rest.end());

    const double pi = std::acos(-1.0);
    auto fadeAt = [&](int t, int start, int from, int to) {
        // s runs from 0.5 at the start to about -0.5 after 512 samples, so the old tap's weight
        // goes from 1 to nearly 0. At t - start = 256, s = 0 and both taps weigh 0.5.
        const double s = 0.5 * std::cos((t - start) * pi / 512.0);
        return (0.5 - s) * in[t - to] + (s + 0.5) * in[t - from];
    };
    // The check starts past the first 100 samples, whose tap would index before the start of in.
    for (int t = 200; t < 2048; ++t)
        ASSERT_EQ(out[t], in[t - 100]) << t;
    EXPECT_EQ(out[2048], in[2048 - 100]); // the fade starts on the old tap
    for (int t = 2048; t < 2048 + 512; ++t)
        ASSERT_NEAR(out[t], fadeAt(t, 2048, 100, 300), 1e-9) << t;
    // At the fade's last sample, s = 0.5 * cos(511 * pi / 512), about -0.49998, so the old tap
    // still weighs about 0.00002.
    EXPECT_NEAR(out[2048 + 511], in[2048 + 511 - 300], 0.01);
    for (int t = 2560; t < 2560 + 512; ++t)
        ASSERT_NEAR(out[t], fadeAt(t, 2560, 300, 500), 1e-9) << t;
    for (int t = 3072; t < 6000; ++t)
        ASSERT_EQ(out[t], in[t - 500]) << t;
    EXPECT_EQ(line.fading, 0);
    EXPECT_EQ(line.delay, 500);
}

// Before the first sample, setDelay applies at once and without a fade. The ring grown for 3000
// shrinks back to one block for 40.
TEST_F(DelayLine, AChangeBeforeTheFirstSampleTakesEffectAtOnce) {
    CModUtilDelay line;
    ASSERT_TRUE(line.setUp(ctx.get(), 1024, 512, 0.0, false, 0));
    line.setDelay(3000);
    line.setDelay(40);
    EXPECT_EQ(line.fading, 0);
    EXPECT_EQ(line.ringBlocks(), 1); // shrunk again before any history
    const std::vector<double> in = ramp(500, 1.0);
    const std::vector<double> out = run(line, in, 500);
    for (int i = 40; i < 500; ++i)
        ASSERT_EQ(out[i], in[i - 40]);
}

TEST_F(DelayLine, TheRingCoversTheDelayAndAChunkOfHistory) {
    CModUtilDelay line;
    ASSERT_TRUE(line.setUp(ctx.get(), 1024, 512, 0.0, true, 0));
    // With 1024-sample blocks, a delay of 767 still fits in one block and 768 needs a second. Each
    // setDelay here comes before any sample, so each one resizes at once.
    const int cases[][2] = {{0, 1}, {767, 1}, {768, 2}, {2000, 3}, {4096, 5}};
    for (const auto& c : cases) {
        line.setDelay(c[0]);
        EXPECT_EQ(line.ringBlocks(), c[1]) << c[0];
        EXPECT_EQ(line.capacity, c[1] * 1024);
    }
}

// Growing the ring while it holds history keeps every sample at its distance
// from the writer, the oldest ones (behind the writer in the write block)
// included: the faded-out tap reads on without a break, and the new tap reads
// the history where there is some and the held first sample beyond it.
TEST_F(DelayLine, GrowingTheRingKeepsTheHistoryAtItsDistance) {
    // from and runFor give the delay and the samples run before the change. to is the new delay.
    // The block counts are the ring sizes before and after growing. setUp here uses a fade of 16
    // samples.
    struct Case {
        int from, runFor, to, blocksBefore, blocksAfter;
    };
    // The first case's old tap (200 back, writer at 180) reads behind the writer.
    const Case cases[] = {{200, 5300, 3500, 1, 4}, {1500, 7000, 5000, 2, 6}, {900, 4000, 2600, 2, 3},
                          {100, 1024, 2000, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        CModUtilDelay line;
        ASSERT_TRUE(line.setUp(ctx.get(), 1024, 16, 0.0, true, 0));
        line.setDelay(c.from);
        // The input runs to + 3000 samples past the change, so the new tap reads beyond the kept
        // history.
        const std::vector<double> in = ramp(c.runFor + c.to + 3000, 1.0);
        std::vector<double> out = run(line, in, 500, 0, c.runFor);
        ASSERT_EQ(line.ringBlocks(), c.blocksBefore);
        line.setDelay(c.to);
        EXPECT_EQ(line.ringBlocks(), c.blocksAfter);
        std::vector<double> rest = run(line, in, 500, c.runFor, static_cast<int>(in.size()) - c.runFor);
        out.insert(out.end(), rest.begin(), rest.end());

        // oldest is the first input sample still in the ring before growth: 5300 - 1024 = 4276 in
        // the first case. Older samples read as 1.0, the held first ramp value. At t = 5300, t -
        // 3500 = 1800, below 4276, so the new tap gives 1.0.
        const int oldest = c.runFor - c.blocksBefore * 1024;
        auto history = [&](int sample) { return sample >= oldest && sample >= 0 ? in[sample] : 1.0; };
        const double pi = std::acos(-1.0);
        for (int t = c.runFor; t < c.runFor + 16; ++t) {
            const double s = 0.5 * std::cos((t - c.runFor) * pi / 16.0);
            ASSERT_NEAR(out[t], (0.5 - s) * history(t - c.to) + (s + 0.5) * in[t - c.from], 1e-9) << t;
        }
        for (int t = c.runFor + 16; t < static_cast<int>(in.size()); ++t)
            ASSERT_EQ(out[t], history(t - c.to)) << t;
    }
}

// The inner scope destroys the line before the free-block count is compared. setDelay(100) then
// 300 samples leaves a 512-sample fade unfinished when reset() clears every ring slot to -1 and
// firstRun to 1. The line must then run again and still return all its blocks.
TEST_F(DelayLine, DestroyingAndResettingTheLineReturnsEveryBlock) {
    {
        CModUtilDelay line;
        ASSERT_TRUE(line.setUp(ctx.get(), 1024, 512, 0.0, true, 0));
        line.setDelay(2500);
        const std::vector<double> in = ramp(5000);
        run(line, in, 512);
        line.setDelay(100);
        run(line, in, 512, 0, 300);
        line.reset();
        for (int i = 0; i < line.ringBlocks(); ++i)
            EXPECT_EQ(line.ring[i], -1);
        EXPECT_EQ(line.firstRun, 1);
        run(line, in, 512, 0, 2000);
    }
    EXPECT_EQ(kortest::freeBlocks(*ctx), freeAtStart);
}

} // namespace
