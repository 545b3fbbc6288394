// The real transform, forward and inverse, over the sizes the convolver's
// levels use (64 to 32768 points). The "per_point" counter is the time of one
// transform divided by its size.
#include "Platform/RealFFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void transform(benchmark::State& state, int isgn) {
    const int n = static_cast<int>(state.range(0));
    std::vector<int> ip(rdftIntTableSize(n), 0);
    std::vector<double> w(rdftTrigTableSize(n));
    std::vector<double> a(n);
    for (int i = 0; i < n; ++i)
        a[i] = std::sin(0.37 * i) + 0.25 * std::cos(0.011 * i);
    rdft(n, isgn, a.data(), ip.data(), w.data()); // builds the tables
    for (auto _ : state) {
        rdft(n, isgn, a.data(), ip.data(), w.data());
        // Keeps the values bounded over many iterations.
        a[0] *= 1e-3;
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_point"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_rdftForward(benchmark::State& state) { transform(state, 1); }
void BM_rdftInverse(benchmark::State& state) { transform(state, -1); }

BENCHMARK(BM_rdftForward)->RangeMultiplier(4)->Range(64, 32768)->Arg(32768);
BENCHMARK(BM_rdftInverse)->RangeMultiplier(4)->Range(64, 32768)->Arg(32768);

} // namespace
