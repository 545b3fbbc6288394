// The partitioned convolver against a direct FIR filter over the same taps,
// both run in blocks of 128 samples (the filter module's block). The
// "per_sample" counter is the time of one block divided by 128.
#include "Audio/Engine/CConvolver.h"
#include "Audio/Engine/CConvolverLevel.h"
#include "Audio/Engine/CNUVAKBlockList.h"
#include "Audio/Engine/CNUVAKContext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 128;

// Taps of a decaying sine: sin(0.013 i) scaled by exp(-3 i / count), which falls toward exp(-3),
// about 0.05, at the last tap.
std::vector<double> taps(int count) {
    std::vector<double> h(count);
    for (int i = 0; i < count; ++i)
        h[i] = std::sin(0.013 * i) * std::exp(-3.0 * i / count);
    return h;
}

// Inverting the rate of iterations x 128 samples gives seconds per sample.
void perSample(benchmark::State& state) {
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(kBlock) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void convolver(benchmark::State& state, bool immediate) {
    // The offset sync is created before any convolver.
    kor::CConvolverLevel::createOffsetSync();
    const int count = static_cast<int>(state.range(0));
    auto ctx = std::make_unique<CNUVAKContext>();
    {
        // The inner scope destroys the convolver and its blocks while the context is still alive,
        // before the counter is set.
        kor::CConvolver conv(ctx.get(), kBlock, immediate);
        {
            const std::vector<double> h = taps(count);
            kor::CNUVAKBlockList impulse(ctx.get());
            // The impulse is stored in pieces of at most 32768 doubles (8 bytes each). For
            // example, 65536 taps give two pieces and 1024 taps give one. The local reference to
            // each piece is released after it is appended.
            for (int start = 0; start < count; start += 32768) {
                const int piece = std::min(32768, count - start);
                const int32_t ref = ctx->acquireBlock(piece * 8);
                std::memcpy(ctx->blockData(ref), h.data() + start, sizeof(double) * piece);
                impulse.append(ref, piece);
                ctx->releaseBlock(ref);
            }
            conv.setImpulse(impulse);
        }
        // The input block is filled once with sin(0.1 i); every iteration convolves the same 128
        // samples.
        const int32_t in = ctx->acquireBlock(kBlock * 8);
        const int32_t out = ctx->acquireBlock(kBlock * 8);
        for (int i = 0; i < kBlock; ++i)
            ctx->blockData(in)[i] = std::sin(0.1 * i);
        for (auto _ : state) {
            conv.process(in, out, kBlock);
            benchmark::DoNotOptimize(ctx->blockData(out)[0]);
        }
        ctx->releaseBlock(in);
        ctx->releaseBlock(out);
    }
    perSample(state);
}

void BM_ConvolverImmediate(benchmark::State& state) { convolver(state, true); }
void BM_ConvolverSpread(benchmark::State& state) { convolver(state, false); }

// The plain form: y[i] = sum_m h[m] x[i - m] over a history of count - 1 samples.
void BM_DirectFIR(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<double> h = taps(count);
    // The first count - 1 entries hold earlier input and the last 128 hold the current block. For
    // count = 1024 that is 1151 doubles.
    std::vector<double> history(count - 1 + kBlock, 0.0);
    std::vector<double> y(kBlock);
    int phase = 0;
    for (auto _ : state) {
        double* x = history.data() + count - 1;
        for (int i = 0; i < kBlock; ++i)
            x[i] = std::sin(0.1 * (phase + i));
        for (int i = 0; i < kBlock; ++i) {
            // newest[-m] reaches back up to count - 1 samples, into the kept history for the first
            // samples of a block.
            const double* newest = x + i;
            double sum = 0.0;
            for (int m = 0; m < count; ++m)
                sum += h[m] * newest[-m];
            y[i] = sum;
        }
        // Moves the last count - 1 samples to the front for the next block; for count = 1024,
        // entries 128..1150 go to 0..1022.
        std::memmove(history.data(), history.data() + kBlock, sizeof(double) * (count - 1));
        phase += kBlock;
        benchmark::DoNotOptimize(y.data());
    }
    perSample(state);
}

// Tap counts 1024, 4096, 16384 and 65536, the same for all three benchmarks.
BENCHMARK(BM_ConvolverImmediate)->RangeMultiplier(4)->Range(1024, 65536);
BENCHMARK(BM_ConvolverSpread)->RangeMultiplier(4)->Range(1024, 65536);
BENCHMARK(BM_DirectFIR)->RangeMultiplier(4)->Range(1024, 65536);

} // namespace
