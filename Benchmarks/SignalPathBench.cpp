// The product's whole signal path, rendered by the signal-path harness
// (Tests/Support/SignalPathHarness.h) after the product's start-up: 48 kHz
// stereo in render calls of 512 frames of noise, with the default settings and
// with every section of the low-frequency path on, at 1x, 4x and 8x
// oversampling. The counter "s/frame" is the time per host frame.
#include "Plugins/DeepThump/Application.h"
#include "Support/GraphTestNodes.h"
#include "Support/SignalPathHarness.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 512;

// The product started once per run, its preferences in a folder of their own.
void startProduct() {
    static const bool started = [] {
        char folder[] = "/tmp/dt-signal-path-bench-XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            setenv("XDG_CONFIG_HOME", folder, 1);
            setenv("XDG_CONFIG_DIRS", folder, 1);
        }
        kor::startUpApplication();
        return true;
    }();
    (void)started;
}

const char* const kSections[] = {
    "plugin.modMain.modDeepThump.thump-enable", "plugin.modMain.modDeepThump.sat-enable",
    "plugin.modMain.modDeepThump.sub-enable",   "plugin.modMain.modDeepThump.comp-enable",
    "plugin.modMain.modDeepThump.mono-enable",  "plugin.modMain.modDeepThump.dcfilter-params.enable",
};

void renderSignalPath(benchmark::State& state, bool everySection) {
    startProduct();
    kortest::SignalPathSettings settings;
    settings.sampleRate = 48000.0;
    settings.channels = 2;
    settings.blockFrames = kFrames;
    settings.oversampling = static_cast<int>(state.range(0));
    kortest::SignalPathHarness harness;
    const std::vector<std::string> lines = harness.build(settings);
    if (!lines.empty()) {
        state.SkipWithError(lines.front().c_str());
        return;
    }
    if (everySection) {
        for (const char* name : kSections)
            harness.setParam(name, 1.0);
        harness.setParam("plugin.modMain.modDeepThump.drymix", 0.5);
    }
    const std::vector<double> left = kortest::testSignal(kFrames, 1);
    const std::vector<double> right = kortest::testSignal(kFrames, 2);
    std::vector<double> outLeft(kFrames);
    std::vector<double> outRight(kFrames);
    const double* in[2] = {left.data(), right.data()};
    double* out[2] = {outLeft.data(), outRight.data()};
    // Warm-up: the graph builds its stages and grows its blocks.
    for (int i = 0; i < 50; ++i)
        harness.renderCall(in, out, kFrames);
    for (auto _ : state) {
        harness.renderCall(in, out, kFrames);
        benchmark::DoNotOptimize(outLeft.data());
    }
    // Seconds per frame, shown with its SI prefix ("32.4n" is 32.4 ns per frame).
    state.counters["s/frame"] = benchmark::Counter(static_cast<double>(kFrames),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.counters["latency"] = harness.latency();
}

void BM_SignalPathDefault(benchmark::State& state) { renderSignalPath(state, false); }
void BM_SignalPathEverySection(benchmark::State& state) { renderSignalPath(state, true); }

BENCHMARK(BM_SignalPathDefault)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignalPathEverySection)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace
