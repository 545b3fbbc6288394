// The partitioned convolver against direct convolution of the input extended
// backwards by its first sample, delayed by the engine's latency: impulse
// lengths from 1 to 65536, blocks from 1 to 1000 samples, immediate and spread
// mode, inline and with a worker.
#include "Audio/Engine/CConvolver.h"
#include "Audio/Engine/CConvolverLevel.h"
#include "Audio/Engine/CNUVAKWorkerThread.h"
#include "Support/ConvolverTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace {

using namespace kortest;

// One impulse with its input signal and the reference at the output samples
// that the tests compare (all of them for short impulses; for the long one all
// of the first 4000 and a spread beyond, each of which costs 65536 products).
struct Case {
    std::vector<double> h, x;
    std::vector<long> checked; // reference indices j (output index minus latency)
    std::map<long, double> reference;
    double peak = 0;
};

const Case& caseFor(int length) {
    static std::map<int, std::unique_ptr<Case>> cases;
    auto& made = cases[length];
    if (!made) {
        made = std::make_unique<Case>();
        Case& c = *made;
        c.h = randomVector(length, 1000 + length, length > 4096 ? 2.0 / length : 0.0);
        const size_t signal = length > 4096 ? length + 5000 : 6000;
        c.x = randomVector(signal, 2000 + length);
        c.x[0] = 0.75; // the priming value
        const PrimedReference ref(c.h, c.x);
        for (long j = -2200; j < static_cast<long>(signal); ++j) {
            if (length > 4096 && j >= 4000 && j % 211 != 0)
                continue;
            const double v = ref.at(j);
            c.reference[j] = v;
            c.peak = std::max(c.peak, std::fabs(v));
        }
    }
    return *made;
}

void expectMatches(const Case& c, const std::vector<double>& y, int latency, const std::string& what) {
    const double tolerance = 1e-10 * c.peak;
    int failures = 0;
    for (const auto& [j, want] : c.reference) {
        const long i = j + latency;
        if (i < 0 || i >= static_cast<long>(y.size()))
            continue;
        if (std::fabs(y[i] - want) > tolerance && ++failures <= 5)
            ADD_FAILURE() << what << ": output " << i << " is " << y[i] << ", want " << want;
    }
    EXPECT_EQ(failures, 0) << what;
}

// Impulse length, call size, immediate, worker.
using Params = std::tuple<int, int, bool, bool>;

class ConvolverMatchesDirect : public ::testing::TestWithParam<Params> {
protected:
    void SetUp() override { kor::CConvolverLevel::createOffsetSync(); }
};

TEST_P(ConvolverMatchesDirect, WithItsLatency) {
    const auto [length, callSize, immediate, withWorker] = GetParam();
    const Case& c = caseFor(length);
    auto ctx = std::make_unique<CNUVAKContext>();
    std::unique_ptr<CNUVAKWorkerThread> worker;
    if (withWorker) {
        worker = std::make_unique<CNUVAKWorkerThread>();
        ASSERT_EQ(worker->start(), 0u);
        ASSERT_TRUE(ctx->attachWorker(worker.get()));
    }
    std::vector<double> y;
    int latency = 0;
    {
        // The engine plans for the call size, with the smallest block the spread
        // mode allows for single samples.
        const int blockSize = std::max(callSize, 64);
        kor::CConvolver convolver(ctx.get(), blockSize, immediate);
        kor::CNUVAKBlockList impulse(ctx.get());
        fillBlockList(*ctx, impulse, c.h);
        ASSERT_EQ(convolver.setImpulse(impulse), 0u);
        latency = convolver.getLatency();
        y = runConvolver(*ctx, convolver, c.x, [n = callSize] { return n; });
        ctx->waitForCompletion();
    }
    if (withWorker)
        ctx->detachWorkers();
    const int e0 = kor::CConvolverEngine::firstExponent(std::max(callSize, 64), immediate);
    const int first = 32 << e0;
    EXPECT_EQ(latency, immediate ? first : 2 * first + first / 16);
    expectMatches(c, y, latency,
                  "length " + std::to_string(length) + " block " + std::to_string(callSize) +
                      (immediate ? " immediate" : " spread") + (withWorker ? " worker" : " inline"));
    // Every block of the pool is back (the context holds only its own).
    ctx.reset();
}

std::string caseName(const ::testing::TestParamInfo<Params>& info) {
    return "h" + std::to_string(std::get<0>(info.param)) + "_b" + std::to_string(std::get<1>(info.param)) +
           (std::get<2>(info.param) ? "_immediate" : "_spread") + (std::get<3>(info.param) ? "_worker" : "_inline");
}

INSTANTIATE_TEST_SUITE_P(Blocks, ConvolverMatchesDirect,
                         ::testing::Combine(::testing::Values(1, 128, 129, 1000, 65536), ::testing::Values(64, 128, 1000),
                                            ::testing::Bool(), ::testing::Bool()),
                         caseName);
// Single-sample blocks. With a worker each sample's handful of kernel calls
// crosses threads, which costs seconds over the 70000 samples that the 65536-tap
// impulse needs; the queued path sees single samples with the shorter impulses.
INSTANTIATE_TEST_SUITE_P(SingleSamples, ConvolverMatchesDirect,
                         ::testing::Combine(::testing::Values(1, 128, 129, 1000, 65536), ::testing::Values(1),
                                            ::testing::Bool(), ::testing::Values(false)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(SingleSamplesQueued, ConvolverMatchesDirect,
                         ::testing::Combine(::testing::Values(1, 128, 129, 1000), ::testing::Values(1),
                                            ::testing::Bool(), ::testing::Values(true)),
                         caseName);

} // namespace
