// The mixing and metering modules over one channel of 512-frame chunks, each in
// the path that does work (the pass-through paths only hand a block on): the
// gain multiplying and muted, the mix between its ends, the bypass on its dry
// input, the anti-denormal noise, the mute muted, the multiply, the signal mix
// with and without its gain stage, and the level and difference meters. The
// "per_frame" figure is the time per sample frame.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModDenorm.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModMeter.h"
#include "Audio/Processes/CModMix.h"
#include "Audio/Processes/CModMult.h"
#include "Audio/Processes/CModMute.h"
#include "Audio/Processes/CModSignalMix.h"
#include "Support/GraphTestNodes.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Frames per chunk: each port's input signal is this long, and the per_frame counter multiplies
// iterations by it.
constexpr int kFrames = 512;

// Sink node that computes nothing; it only gathers the sub-blocks the process hands on, which
// render() clears after each pass.
struct Drain : kortest::TestNodeBase {
    void compute() override {}
};


template <class Process>
struct Rig {
    // The env gets its context and collector before either node is prepared, and the process is
    // registered and initialised before its output is attached and its input ports are connected.
    // Each port p gets its own feed and a one-channel chunk of kFrames built with argument 5 + p,
    // so the ports carry different signals.
    explicit Rig(int ports) {
        env.context = ctx.get();
        env.viz = &viz;
        kortest::prepareNode(process, env, &name);
        kortest::prepareNode(sink, env, &sinkName);
        process.regNUVAKFunc0();
        process.init();
        process.attachProcessToOutput(&sink, 0, 0);
        for (int p = 0; p < ports; ++p) {
            feeds.push_back(std::make_unique<kortest::TestFeed>(process.connectInputPort(p, 0, 0.0), ctx.get(), 1));
            inputs.push_back({kortest::testSignal(kFrames, 5 + p)});
        }
        // The capacity stays after each clear(), so sub-blocks appended during the timed loop
        // never reallocate up to 1 << 20 entries.
        sink.subBlocks.reserve(1 << 20);
    }
    ~Rig() { process.disconnect(); }
    // Each port gets one chunk, then the process runs, then the sink. Clearing the sink's
    // sub-blocks keeps the vector from growing across iterations.
    void render() {
        for (size_t p = 0; p < feeds.size(); ++p)
            feeds[p]->push(inputs[p]);
        process.process();
        sink.process();
        sink.subBlocks.clear();
    }
    // The first module of the process; the setup lambdas write into its current record.
    typename Process::CModule& record() { return *process.modules[0]; }

    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    kor::CAudioProcessEnv env;
    // The instance's collector keeps the newest records; nobody asks for them.
    kor::CAudioVizCollector viz;
    kor::CString name{"plugin.modMain.module"};
    kor::CString sinkName{"sink"};
    Process process;
    Drain sink;
    std::vector<std::unique_ptr<kortest::TestFeed>> feeds;
    std::vector<std::vector<std::vector<double>>> inputs;
};

template <class Process, class Setup>
void run(benchmark::State& state, int ports, Setup setup) {
    Rig<Process> rig(ports);
    for (int i = 0; i < 2; ++i)
        rig.render();
    setup(*rig.record().current, *rig.ctx);
    for (int i = 0; i < 4; ++i)
        rig.render();
    for (auto _ : state)
        rig.render();
    // The rate inverted gives seconds per frame. For example, 1000 iterations in 0.01 s are 512000
    // frames, about 19.5 ns each.
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GainMultiply(benchmark::State& state) {
    run<kor::CModGain>(state, 1, [](kor::CModGainModule& m, CNUVAKContext&) { m.setting = kor::decideGain(0.5, 0, 0); });
}
BENCHMARK(BM_GainMultiply);

void BM_GainMuted(benchmark::State& state) {
    run<kor::CModGain>(state, 1, [](kor::CModGainModule& m, CNUVAKContext& c) {
        m.setting = kor::decideGain(1.0, 1.0, 0);
        // The muted path also takes its seed from the rig's context.
        m.seed.take(&c);
    });
}
BENCHMARK(BM_GainMuted);

void BM_MixBlend(benchmark::State& state) {
    run<kor::CModMix>(state, 2, [](kor::CModMixModule& m, CNUVAKContext&) {
        m.dryWeight = kor::mixDryWeight(0.3);
        // The path is chosen again from the new weight and from whether a dry input is connected.
        // Setting dryWeight alone leaves the path that was chosen before.
        m.path = kor::chooseMixPath(m.dryWeight, m.dry != nullptr);
    });
}
BENCHMARK(BM_MixBlend);

void BM_BypassDry(benchmark::State& state) {
    run<kor::CModBypass>(state, 2, [](kor::CModBypassModule& m, CNUVAKContext&) { m.enabled = 1; });
}
BENCHMARK(BM_BypassDry);

void BM_Denorm(benchmark::State& state) {
    run<kor::CModDenorm>(state, 1, [](kor::CModDenormModule&, CNUVAKContext&) {});
}
BENCHMARK(BM_Denorm);

void BM_MuteMuted(benchmark::State& state) {
    run<kor::CModMute>(state, 1, [](kor::CModMuteModule& m, CNUVAKContext&) { m.muted = 1; });
}
BENCHMARK(BM_MuteMuted);

void BM_Multiply(benchmark::State& state) {
    run<kor::CModMult>(state, 2, [](kor::CModMultModule&, CNUVAKContext&) {});
}
BENCHMARK(BM_Multiply);

void BM_SignalMix(benchmark::State& state) {
    // Three inputs, and no setup, so the mix runs without its gain stage.
    run<kor::CModSignalMix>(state, 3, [](kor::CModSignalMixModule&, CNUVAKContext&) {});
}
BENCHMARK(BM_SignalMix);

void BM_SignalMixWithGain(benchmark::State& state) {
    run<kor::CModSignalMix>(state, 3,
                            [](kor::CModSignalMixModule& m, CNUVAKContext&) { m.stage = kor::signalMixGain(2.0, 1.0, 0.0); });
}
BENCHMARK(BM_SignalMixWithGain);

void BM_MeterLevel(benchmark::State& state) {
    run<kor::CModMeter>(state, 1, [](kor::CModMeterModule&, CNUVAKContext&) {});
}
BENCHMARK(BM_MeterLevel);

} // namespace
