// What the render thread pays for a preset choice or a state restore: the
// processor time of the render calls that follow one (48 kHz stereo, 512-frame
// calls of a 55 Hz tone under noise), on one thread, so that neither the other
// thread's work nor a descheduled render thread counts (RealTimeAction in
// RealTimeBench.cpp times the same actions between two threads, by the clock).
//
// - PresetChange/choice: each iteration goes through all 169 ordered pairs of the
//   13 factory presets: preset A chosen and rendered for 40 calls (its cross-fades long over), then preset B
//   chosen and the next 3 calls timed; the figure of a pair is its costliest call,
//   the least of 3 tries (the caches warm, the render thread's own work).
// - PresetChange/restore: the same with the saved states of the 13 presets
//   restored in place of the choices.
//
// Counters: "worst_us", "median_us" and "best_us" of the 169 pairs' figures
// (microseconds of the render thread's processor time), "worst_pair" (A * 100 +
// B of the worst pair) and "faults" (the minor page faults the timed calls took,
// per iteration: memory the system maps in a render call).
#include "Support/GraphTestNodes.h"
#include "Support/ProductEffect.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr int kPresets = 13;
constexpr int kSettleCalls = 40;
constexpr int kTimedCalls = 3;
constexpr int kTries = 3;

// The calling thread's processor time, in microseconds.
double threadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

long threadMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

std::vector<float> floatSignal(unsigned seed) {
    const std::vector<double> samples = kortest::testSignal(kFrames, seed);
    return std::vector<float>(samples.begin(), samples.end());
}

void presetChange(benchmark::State& state, bool restore) {
    kortest::startUpProductOnce();
    kortest::ProductEffect effect;
    if (effect.openStatus() != noErr || effect.configure(48000.0, 2, kFrames) != noErr) {
        state.SkipWithError("the effect does not open or initialise");
        return;
    }
    std::vector<std::vector<unsigned char>> saved(kPresets);
    for (int p = 0; p < kPresets; ++p)
        if (effect.selectFactoryPreset(p) != noErr || effect.savePayload(saved[static_cast<size_t>(p)]) != noErr) {
            state.SkipWithError("a factory preset cannot be chosen or saved");
            return;
        }
    const auto act = [&](int preset) {
        return restore ? effect.restorePayload(saved[static_cast<size_t>(preset)])
                       : effect.selectFactoryPreset(preset);
    };
    const std::vector<float> left = floatSignal(1);
    const std::vector<float> right = floatSignal(2);
    std::vector<float> outLeft(kFrames);
    std::vector<float> outRight(kFrames);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    std::vector<double> figures(kPresets * kPresets);
    long faults = 0;
    for (auto _ : state) {
        faults = 0;
        for (int a = 0; a < kPresets; ++a)
            for (int b = 0; b < kPresets; ++b) {
                double least = 0.0;
                for (int t = 0; t < kTries; ++t) {
                    act(a);
                    for (int i = 0; i < kSettleCalls; ++i)
                        effect.render(in, out, kFrames);
                    act(b);
                    double costliest = 0.0;
                    for (int i = 0; i < kTimedCalls; ++i) {
                        const long faultsBefore = threadMinorFaults();
                        const double start = threadMicros();
                        effect.render(in, out, kFrames);
                        costliest = std::max(costliest, threadMicros() - start);
                        faults += threadMinorFaults() - faultsBefore;
                    }
                    least = t == 0 ? costliest : std::min(least, costliest);
                }
                figures[static_cast<size_t>(a * kPresets + b)] = least;
            }
    }
    const auto worst = std::max_element(figures.begin(), figures.end());
    const int worstIndex = static_cast<int>(worst - figures.begin());
    std::vector<double> sorted = figures;
    std::sort(sorted.begin(), sorted.end());
    state.counters["worst_us"] = *worst;
    state.counters["median_us"] = sorted[sorted.size() / 2];
    state.counters["best_us"] = sorted.front();
    state.counters["worst_pair"] = (worstIndex / kPresets) * 100 + worstIndex % kPresets;
    state.counters["faults"] = static_cast<double>(faults);
}

void PresetChangeChoice(benchmark::State& state) { presetChange(state, false); }
void PresetChangeRestore(benchmark::State& state) { presetChange(state, true); }

} // namespace

BENCHMARK(PresetChangeChoice)->Name("PresetChange/choice")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PresetChangeRestore)->Name("PresetChange/restore")->Iterations(1)->Unit(benchmark::kMillisecond);
