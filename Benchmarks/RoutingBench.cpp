// The plain routing modules over 512-frame blocks; "per_sample" is the time per
// input sample (frames x input channels).
//
// BM_Node: a stereo node (references only). BM_RouterPass: input routing 1,2
// (references only). BM_RouterFiveToOne: five inputs averaged into one channel
// (add4 then add2mul), beside BM_WeightedSumKernels (the same two kernel calls
// alone) and BM_WeightedSumReference (the plain loop). BM_MSEncode: one stereo
// pair coded. BM_Mono2 and BM_Mono4: the average of 2 and 4 channels.
// BM_SwitchWithGain runs a process switch whose child is a stereo gain, beside
// BM_GainAlone, the same gain without the switch.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Processes/CModChannelSum.h"
#include "Audio/Processes/CModMSCoder.h"
#include "Audio/Processes/CModMono.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Audio/Processes/CModRouter.h"
#include "Support/GraphTestNodes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Runs each routing module in the same one-module rig, and runs the weighted-sum kernels alone
// beside a plain loop. Rig<Process> prepares the process and a drain sink on one context.
// connect() inits the process, links it to the sink, opens its input port and renders four warm-up
// blocks, so any storage a benchmark assigns must be set before connect(). Each render pushes the
// test signal on every input channel, processes the module and then the sink, and clears the
// sink's blocks. setPerSample reports time per frame times channel.
constexpr int kFrames = 512;

// A sink whose compute does nothing, so only the module under test does work.
struct Drain : kortest::TestNodeBase {
    void compute() override {}
};

// A storage of its own with group 0 holding the values.
struct ListStorage {
    // replace = 1 makes values the whole content of group 0; count is the list's length.
    explicit ListStorage(const std::vector<double>& values) {
        storage.setInfo(kor::CAudioParamStorageInfo{1, 0, 0});
        kor::CAudioParamChangeData change;
        change.group = 0;
        change.count = static_cast<int>(values.size());
        change.replace = 1;
        change.setInfo(storage.info);
        change.values = values.data();
        storage.setElements(change);
    }
    kor::CAudioParamStorageP storage;
};

template <class Process>
struct Rig {
    // Every input channel carries the same 512-frame test signal.
    explicit Rig(int channels) : input(channels, kortest::testSignal(kFrames, 5)), channelCount(channels) {
        env.context = ctx.get();
        kortest::prepareNode(process, env, &name);
        kortest::prepareNode(sink, env, &sinkName);
    }
    void connect() {
        process.init();
        process.attachProcessToOutput(&sink, 0, 0);
        feed = std::make_unique<kortest::TestFeed>(process.connectInputPort(0, 0, 0.0), ctx.get(), channelCount);
        sink.subBlocks.reserve(1 << 20);
        // Four untimed renders come before any measurement.
        for (int i = 0; i < 4; ++i)
            render();
    }
    // The process is disconnected before the sink and the context are destroyed.
    ~Rig() {
        process.disconnect();
        sink.disconnect();
    }
    void render() {
        feed->push(input);
        process.process();
        sink.process();
        sink.subBlocks.clear();
    }

    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    kor::CAudioProcessEnv env;
    kor::CString name{"plugin.module"};
    kor::CString sinkName{"sink"};
    Process process;
    Drain sink;
    std::unique_ptr<kortest::TestFeed> feed;
    std::vector<std::vector<double>> input;
    int channelCount;
};

// Counts frames times channels, so the inverted rate is time per input sample. For example, 5
// channels give 2560 samples per iteration.
void setPerSample(benchmark::State& state, int channels) {
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * channels,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Rigged>
void run(benchmark::State& state, Rigged& rig) {
    for (auto _ : state)
        rig.render();
    setPerSample(state, rig.channelCount);
}

void BM_Node(benchmark::State& state) {
    Rig<kor::CModNode> rig(2);
    rig.connect();
    run(state, rig);
}
BENCHMARK(BM_Node);

void BM_RouterPass(benchmark::State& state) {
    Rig<kor::CModRouter> rig(2);
    ListStorage routing({1, 2, 0, 0, 0, 0, 0, 0});
    rig.process.routing = &routing.storage;
    rig.connect();
    run(state, rig);
}
BENCHMARK(BM_RouterPass);

void BM_RouterFiveToOne(benchmark::State& state) {
    Rig<kor::CModRouter> rig(5);
    // Every input gets the same value 1. The check below expects this to give one route with five
    // sources.
    ListStorage routing({1, 1, 1, 1, 1, 0, 0, 0});
    rig.process.routing = &routing.storage;
    rig.connect();
    if (rig.process.routeCount != 1 || rig.process.routes[0].sourceCount != 5)
        state.SkipWithError("the five inputs were not merged");
    run(state, rig);
}
BENCHMARK(BM_RouterFiveToOne);

// Five signals with seeds 30 to 34. Each is held both as a context block for the kernels and as a
// plain pointer for the reference loop.
struct SumInputs {
    SumInputs() {
        for (int k = 0; k < 5; ++k) {
            data.push_back(kortest::testSignal(kFrames, 30 + k));
            refs[k] = ctx->acquireBlock(kFrames * 8);
            std::copy(data.back().begin(), data.back().end(), ctx->blockData(refs[k]));
            pointers[k] = data.back().data();
        }
    }
    ~SumInputs() {
        for (int32_t r : refs)
            ctx->releaseBlock(r);
    }
    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    std::vector<std::vector<double>> data;
    int32_t refs[5];
    const double* pointers[5];
};

void BM_WeightedSumKernels(benchmark::State& state) {
    SumInputs in;
    for (auto _ : state) {
        // run returns a new block, which each iteration releases so blocks do not build up.
        const int32_t y = kor::CModWeightedSum::run(*in.ctx, in.refs, 5, 0.2, kFrames);
        benchmark::DoNotOptimize(in.ctx->blockData(y)[kFrames - 1]);
        in.ctx->releaseBlock(y);
    }
    setPerSample(state, 5);
}
BENCHMARK(BM_WeightedSumKernels);

void BM_WeightedSumReference(benchmark::State& state) {
    SumInputs in;
    std::vector<double> out(kFrames);
    for (auto _ : state) {
        kor::CModWeightedSum::reference(in.pointers, 5, 0.2, kFrames, out.data());
        benchmark::DoNotOptimize(out[kFrames - 1]);
    }
    setPerSample(state, 5);
}
BENCHMARK(BM_WeightedSumReference);

void BM_MSEncode(benchmark::State& state) {
    Rig<kor::CModMSCoder> rig(2);
    ListStorage pairs({1, 1});
    ListStorage mode({0});
    // The kernel is set up before connect(). The check below expects it not to be -1.
    rig.process.regNUVAKFunc0();
    rig.process.getNUVAKFunc0();
    rig.process.pairs = &pairs.storage;
    rig.process.mode = &mode.storage;
    rig.process.pairsMask = -1;
    rig.process.modeMask = -1;
    rig.connect();
    if (rig.process.pairCount != 1 || rig.process.kernel == -1)
        state.SkipWithError("the pair was not formed");
    run(state, rig);
}
BENCHMARK(BM_MSEncode);

void BM_Mono(benchmark::State& state) {
    // range(0) gives 2 or 4 input channels.
    Rig<kor::CModMono> rig(static_cast<int>(state.range(0)));
    rig.connect();
    run(state, rig);
}
BENCHMARK(BM_Mono)->Arg(2)->Arg(4);

// A definition whose process is a gain of 2.
struct GainDef : kor::CAudioProcessDefBase {
    // Each process this definition makes is a new gain node with gain 2.
    kor::CAudioProcessBase* createProcessObject() const override { return new kortest::GainNode(2.0); }
};

void BM_SwitchWithGain(benchmark::State& state) {
    Rig<kor::CModProcessSwitch> rig(2);
    auto* gainDef = new GainDef;
    auto* switchDef = new kor::CModProcessSwitchDef;
    // Alternative 0, named "mod", makes the gain. The index storage below holds 0, which selects
    // it.
    kor::CModProcessSwitchDef::CChildProcessDef& alternative = switchDef->alternatives.insertNode(0)->value;
    alternative.name = "mod";
    alternative.def = gainDef;
    ListStorage index({0});
    rig.process.def = switchDef;
    rig.process.indexStorage = &index.storage;
    rig.process.indexMask = -1;
    rig.connect();
    if (rig.process.child.get() == nullptr)
        state.SkipWithError("no child was made");
    run(state, rig);
    // The switch is disconnected and its child dropped before the definitions are released. The
    // rig's destructor disconnects it again afterwards.
    rig.process.disconnect();
    rig.process.child.reset();
    switchDef->release();
    gainDef->release();
}
BENCHMARK(BM_SwitchWithGain);

void BM_GainAlone(benchmark::State& state) {
    Rig<kortest::GainNode> rig(2);
    // The same gain of 2 that the switch's child uses, so the two benchmarks compare directly.
    rig.process.gain = 2.0;
    rig.connect();
    run(state, rig);
}
BENCHMARK(BM_GainAlone);

} // namespace
