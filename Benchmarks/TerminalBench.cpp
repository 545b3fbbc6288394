// The module terminal template's own cost, and the rectifier's block path.
//
// BM_TerminalOwnCost runs a terminal of 8 per-channel instances whose module
// only passes its input block on (no kernel): what remains is the template's
// work per chunk (acquire, sequence, hand-over, close). The "per_instance_chunk"
// figure divides it by instances and 512-frame chunks. BM_TerminalOwnCostFading
// does the same while every instance is being cross-faded (two instances per
// channel and one fade kernel per output).
//
// BM_RectifierGraph renders the rectifier over 2 channels of 512 frames;
// BM_RectifierKernelsOnly does the same kernel work alone (a fresh block and an
// abs per channel, the block then released), the plain reference of that path.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Processes/CModAbs.h"
#include "Support/GraphTestNodes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 512;

class PassModule : public kor::CAudioModule {
public:
    void process() {
        for (int k = 0; k < outputCount; ++k)
            passThrough(k);
    }
};

struct Drain : kortest::TestNodeBase {
    void compute() override {}
};

template <class Process>
struct TerminalRig {
    explicit TerminalRig(int channels) : input(channels, kortest::testSignal(kFrames, 5)) {
        env.context = ctx.get();
        kortest::prepareNode(process, env, &name);
        kortest::prepareNode(sink, env, &sinkName);
        process.init();
        process.attachProcessToOutput(&sink, 0, 0);
        feed = std::make_unique<kortest::TestFeed>(process.connectInputPort(0, 0, 0.0), ctx.get(), channels);
        sink.subBlocks.reserve(1 << 20);
    }
    ~TerminalRig() { process.disconnect(); }
    void render() {
        feed->push(input);
        process.process();
        sink.process();
        sink.subBlocks.clear();
    }

    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    kor::CAudioProcessEnv env;
    kor::CString name{"plugin.terminal"};
    kor::CString sinkName{"sink"};
    Process process;
    Drain sink;
    std::unique_ptr<kortest::TestFeed> feed;
    std::vector<std::vector<double>> input;
};

constexpr int kInstances = 8;

void setRate(benchmark::State& state, const char* counter, int perIteration) {
    state.counters[counter] = benchmark::Counter(static_cast<double>(state.iterations()) * perIteration,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TerminalOwnCost(benchmark::State& state) {
    TerminalRig<kor::CAudioProcessTerminal<PassModule>> rig(kInstances);
    for (int i = 0; i < 4; ++i)
        rig.render();
    for (auto _ : state)
        rig.render();
    setRate(state, "per_instance_chunk", kInstances);
}
BENCHMARK(BM_TerminalOwnCost);

void BM_TerminalOwnCostFading(benchmark::State& state) {
    using Terminal = kor::CAudioProcessTerminal<PassModule>;
    TerminalRig<Terminal> rig(kInstances);
    for (int i = 0; i < 4; ++i)
        rig.render();
    // Fades that outlast the run.
    Terminal& t = rig.process;
    t.crossfadeSamples = 1 << 30;
    for (int r = 0; r < t.modules.getCount(); ++r)
        if (t.startCrossfade(*t.modules[r]) == 1)
            t.crossfades.add(t.modules[r]);
    for (int i = 0; i < 4; ++i)
        rig.render();
    if (t.crossfades.getCount() != kInstances)
        state.SkipWithError("the cross-fades did not start");
    for (auto _ : state)
        rig.render();
    setRate(state, "per_instance_chunk", kInstances);
}
BENCHMARK(BM_TerminalOwnCostFading);

void BM_RectifierGraph(benchmark::State& state) {
    TerminalRig<kor::CModAbs> rig(2);
    for (int i = 0; i < 4; ++i)
        rig.render();
    for (auto _ : state)
        rig.render();
    setRate(state, "per_frame", kFrames);
}
BENCHMARK(BM_RectifierGraph);

void BM_RectifierKernelsOnly(benchmark::State& state) {
    auto ctx = std::make_unique<CNUVAKContext>();
    const std::vector<double> signal = kortest::testSignal(kFrames, 5);
    int32_t in[2];
    for (int32_t& ref : in) {
        ref = ctx->acquireBlock(kFrames * 8);
        std::copy(signal.begin(), signal.end(), ctx->blockData(ref));
    }
    for (auto _ : state) {
        for (int32_t ref : in) {
            const int32_t out = ctx->acquireBlock(kFrames * 8);
            kor::runBuiltin(*ctx, kor::kGraphAbs, kFrames, 0.0, {out, ref});
            benchmark::DoNotOptimize(ctx->blockData(out)[kFrames - 1]);
            ctx->releaseBlock(out);
        }
    }
    for (int32_t ref : in)
        ctx->releaseBlock(ref);
    setRate(state, "per_frame", kFrames);
}
BENCHMARK(BM_RectifierKernelsOnly);

} // namespace
