// A chain of 20 gain nodes rendering 512 frames of two channels, against the
// same work done by the kernels alone (a fresh output block and a mulc per node
// and channel, each block released after the next node has read it). The
// difference of the two "per_frame" figures is the graph's own cost: queues,
// acquire and close steps, delivery and event handling.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Support/GraphTestNodes.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr int kNodes = 20;
constexpr int kChannels = 2;

struct GainChain {
    GainChain() {
        env.context = ctx.get();
        for (int i = 0; i < kNodes; ++i) {
            names.emplace_back("gain");
            nodes.push_back(std::make_unique<kortest::GainNode>(i % 2 ? 0.5 : 2.0));
            kortest::prepareNode(*nodes.back(), env, &names.back());
            nodes.back()->subBlocks.reserve(1 << 16);
        }
        for (int i = 0; i + 1 < kNodes; ++i)
            nodes[i]->attachProcessToOutput(nodes[i + 1].get(), 0, 0);
        nodes.back()->attachProcessToOutput(sink.get(), 0, 0);
        kortest::prepareNode(*sink, env, &sinkName);
        feed = std::make_unique<kortest::TestFeed>(nodes[0]->connectInputPort(0, 0, 0.0), ctx.get(), kChannels);
        input.assign(kChannels, kortest::testSignal(kFrames, 3));
    }
    ~GainChain() {
        for (auto& n : nodes)
            n->disconnect();
    }
    void render() {
        feed->push(input);
        for (auto& n : nodes) {
            n->process();
            n->subBlocks.clear();
        }
        sink->process();
    }

    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    kor::CAudioProcessEnv env;
    std::deque<kor::CString> names;
    kor::CString sinkName{"sink"};
    std::vector<std::unique_ptr<kortest::GainNode>> nodes;
    // A sink that only consumes: its compute reads nothing.
    struct Drain : kortest::TestNodeBase {
        void compute() override {}
    };
    std::unique_ptr<Drain> sink = std::make_unique<Drain>();
    std::unique_ptr<kortest::TestFeed> feed;
    std::vector<std::vector<double>> input;
};

void BM_GainChainGraph(benchmark::State& state) {
    GainChain chain;
    for (int i = 0; i < 4; ++i)
        chain.render();
    for (auto _ : state)
        chain.render();
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GainChainGraph);

// The kernels of the chain alone: for each node and channel a fresh block and a
// mulc from the previous block, which is then released.
void BM_GainChainKernelsOnly(benchmark::State& state) {
    auto ctx = std::make_unique<CNUVAKContext>();
    const std::vector<double> input = kortest::testSignal(kFrames, 3);
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c) {
            int32_t previous = ctx->acquireBlock(kFrames * 8);
            double* d = ctx->blockData(previous);
            for (int i = 0; i < kFrames; ++i)
                d[i] = input[i];
            for (int n = 0; n < kNodes; ++n) {
                const int32_t out = ctx->acquireBlock(kFrames * 8);
                kor::runBuiltin(*ctx, kor::kGraphMulc, kFrames, n % 2 ? 0.5 : 2.0, {out, previous});
                ctx->releaseBlock(previous);
                previous = out;
            }
            ctx->releaseBlock(previous);
        }
    }
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GainChainKernelsOnly);

} // namespace
