// The product's whole signal path, rendered by the signal-path harness
// (Tests/Support/SignalPathHarness.h) after the product's start-up: 48 kHz
// stereo in render calls of 512 frames of noise, with the default settings and
// with every section of the low-frequency path on, at 1x, 4x and 8x
// oversampling. The counter "s/frame" is the time per host frame.
//
// BM_SignalPathDefaultBinding renders the same setting (the default preset, the
// same noise, 48 kHz stereo, calls of 512 frames, the oversampling factor chosen
// through the host parameter "Oversmp") through the Audio Unit effect's host
// render call: everything a host pays, the binding's pull of the input, the
// conversion between the host's 32-bit buffers and the engine's blocks, the
// parameter events, meters and link work included. Its "s/frame" stands beside
// BM_SignalPathDefault's for the same factor.
//
// BM_FactoryPreset/P/F renders factory preset number P at its own settings (its
// oversampling factor included), chosen as a host chooses it, through the same
// host render call in calls of F frames (512, and 32 for the default's fixed cost
// per call); the label names the preset. BM_FactoryPresetPlainConversions/0/F
// renders the default the same way with the host's samples converted one
// channel at a time (the plain form of the loops for two 32-bit buffers). BM_OpenInstance opens and closes one
// instance through the component's entry point; its counter "faults" is the
// minor page faults per open and close (memory the system hands out anew and
// the process touches for the first time), which its CPU time includes.
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Plugins/DeepThump/Application.h"
#include "Support/GraphTestNodes.h"
#include "Support/ProductEffect.h"
#include "Support/SignalPathHarness.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kFrames = 512;

// Seconds per frame of calls of `frames`, shown with its SI prefix ("32.4n" is
// 32.4 ns per frame).
void countSecondsPerFrame(benchmark::State& state, int frames = kFrames) {
    state.counters["s/frame"] = benchmark::Counter(static_cast<double>(frames),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

const char* const kSections[] = {
    "plugin.modMain.modDeepThump.thump-enable", "plugin.modMain.modDeepThump.sat-enable",
    "plugin.modMain.modDeepThump.sub-enable",   "plugin.modMain.modDeepThump.comp-enable",
    "plugin.modMain.modDeepThump.mono-enable",  "plugin.modMain.modDeepThump.dcfilter-params.enable",
};

void renderSignalPath(benchmark::State& state, bool everySection) {
    kortest::startUpProductOnce();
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
    countSecondsPerFrame(state);
    state.counters["latency"] = harness.latency();
}

void BM_SignalPathDefault(benchmark::State& state) { renderSignalPath(state, false); }
void BM_SignalPathEverySection(benchmark::State& state) { renderSignalPath(state, true); }

// The oversampling choice of a factor (Auto, 1x, 2x, 4x, 8x are 0 to 4); the host
// parameter "Oversmp" lays the choices evenly over 0 to 1.
int oversamplingChoice(int factor) { return factor == 8 ? 4 : factor == 4 ? 3 : factor == 2 ? 2 : 1; }

// Element 0 of group 0 of one of the instance's parameters, as stored; -1 when it
// has none.
double instanceValue(const kortest::ProductEffect& effect, const char* fullName) {
    kor::CAudioParam* param = effect.effect()->paramCollector->getParam(kor::CString(fullName));
    if (param == nullptr || param->values.getGroupCount() < 1 || param->values.getElementCount(0) < 1)
        return -1.0;
    return param->values.getGroupValues(0)[0];
}

void BM_SignalPathDefaultBinding(benchmark::State& state) {
    kortest::startUpProductOnce();
    const int factor = static_cast<int>(state.range(0));
    kortest::ProductEffect effect;
    if (effect.openStatus() != noErr || effect.configure(48000.0, 2, kFrames) != noErr) {
        state.SkipWithError("the effect does not open or initialise");
        return;
    }
    const int oversampling = effect.parameterId("Oversmp");
    if (effect.selectFactoryPreset(0) != noErr || oversampling < 0 ||
        effect.setParameter(static_cast<AudioUnitParameterID>(oversampling), static_cast<float>(oversamplingChoice(factor)) / 4.0f) != noErr) {
        state.SkipWithError("the default preset or the oversampling factor cannot be chosen");
        return;
    }
    const auto toFloat = [](const std::vector<double>& samples) {
        return std::vector<float>(samples.begin(), samples.end());
    };
    const std::vector<float> left = toFloat(kortest::testSignal(kFrames, 1));
    const std::vector<float> right = toFloat(kortest::testSignal(kFrames, 2));
    std::vector<float> outLeft(kFrames);
    std::vector<float> outRight(kFrames);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    for (int i = 0; i < 50; ++i)
        if (effect.render(in, out, kFrames) != noErr) {
            state.SkipWithError("the render call fails");
            return;
        }
    // The factor the signal path runs at, read back as the harness sets it.
    if (instanceValue(effect, "plugin.modMain.oversampling") != oversamplingChoice(factor)) {
        state.SkipWithError("the oversampling choice did not reach the signal path");
        return;
    }
    for (auto _ : state) {
        effect.render(in, out, kFrames);
        benchmark::DoNotOptimize(outLeft.data());
    }
    countSecondsPerFrame(state);
    Float64 latency = 0.0;
    UInt32 size = sizeof latency;
    AudioUnitGetProperty(effect.unit(), kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency, &size);
    state.counters["latency"] = latency * 48000.0;
}

// Factory preset number state.range(0) at its own settings, in host render calls
// of state.range(1) frames (plainConversions: the host's samples converted one
// channel at a time, the plain form of the two-buffer loops).
void renderFactoryPreset(benchmark::State& state, bool plainConversions) {
    kortest::startUpProductOnce();
    const int number = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    kortest::ProductEffect effect;
    if (effect.openStatus() != noErr || effect.configure(48000.0, 2, kFrames) != noErr) {
        state.SkipWithError("the effect does not open or initialise");
        return;
    }
    std::vector<std::pair<int, std::string>> presets;
    if (effect.factoryPresets(presets) != noErr || number >= static_cast<int>(presets.size()) ||
        effect.selectFactoryPreset(presets[static_cast<size_t>(number)].first) != noErr) {
        state.SkipWithError("the factory preset cannot be chosen");
        return;
    }
    state.SetLabel(presets[static_cast<size_t>(number)].second);
    effect.effect()->plainConversions = plainConversions ? 1 : 0;
    const auto toFloat = [](const std::vector<double>& samples) {
        return std::vector<float>(samples.begin(), samples.end());
    };
    const std::vector<float> left = toFloat(kortest::testSignal(kFrames, 1));
    const std::vector<float> right = toFloat(kortest::testSignal(kFrames, 2));
    std::vector<float> outLeft(kFrames);
    std::vector<float> outRight(kFrames);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    for (int i = 0; i < 50 * (kFrames / frames); ++i)
        if (effect.render(in, out, static_cast<UInt32>(frames)) != noErr) {
            state.SkipWithError("the render call fails");
            return;
        }
    for (auto _ : state) {
        effect.render(in, out, static_cast<UInt32>(frames));
        benchmark::DoNotOptimize(outLeft.data());
    }
    countSecondsPerFrame(state, frames);
}

void BM_FactoryPreset(benchmark::State& state) { renderFactoryPreset(state, false); }
void BM_FactoryPresetPlainConversions(benchmark::State& state) { renderFactoryPreset(state, true); }

// Every factory preset (13) in calls of 512 frames; the default in calls of 32.
void factoryPresetArguments(benchmark::internal::Benchmark* b) {
    for (int number = 0; number < 13; ++number)
        b->Args({number, kFrames});
    b->Args({0, 32});
}

// The render reserve of an initialised instance made again when the pools
// already hold it: the walk over the definitions and the check of each class,
// which the start of processing, each preset activation and each of an open
// editor's requests for visualisation data pay.
void BM_RenderReserveTopUp(benchmark::State& state) {
    kortest::startUpProductOnce();
    kortest::ProductEffect effect;
    if (effect.openStatus() != noErr || effect.configure(48000.0, 2, kFrames) != noErr) {
        state.SkipWithError("the effect does not open or initialise");
        return;
    }
    for (auto _ : state)
        effect.effect()->reserveRenderMemory();
}

// One instance opened through the component's entry point and closed again.
long minorFaults() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_OpenInstance(benchmark::State& state) {
    kortest::startUpProductOnce();
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        kortest::ProductEffect effect;
        if (effect.openStatus() != noErr) {
            state.SkipWithError("the effect does not open");
            return;
        }
    }
    state.counters["faults"] = benchmark::Counter(static_cast<double>(minorFaults() - faultsBefore),
                                                  benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_SignalPathDefault)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignalPathDefaultBinding)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignalPathEverySection)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FactoryPreset)->Apply(factoryPresetArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FactoryPresetPlainConversions)->Args({0, 32})->Args({0, kFrames})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenInstance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderReserveTopUp)->Unit(benchmark::kMicrosecond);

} // namespace
