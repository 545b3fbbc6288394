// The stacked process's block path: a per-channel stack of gains over 8 input
// channels (8 copies, one per column), rendering 512 frames. BM_StackedGains
// against BM_UnstackedGains (one gain node over the same 8 channels, the same 8
// kernel calls) is the stack's own cost per block: handing each channel's block
// to its copy and each copy's acquire, delivery and close.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Support/ClassRegistration.h"
#include "Support/GraphTestNodes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// kFrames is the number of frames per block, and the number of frames per iteration in the
// per-frame counter.
constexpr int kFrames = 512;
// There are 8 channels; a stacked rig must make exactly this many copies.
constexpr int kChannels = 8;

// Every process object this definition makes is a GainNode of 0.5. Its records are reserved to 1
// << 16 (65536) so that appends do not reallocate during the timed loop.
struct StackGainDef : kor::CAudioProcessDefBase {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* d = new StackGainDef;
        d->setHandlers(handlers);
        return d;
    }
    kor::CAudioProcessBase* createProcessObject() const override {
        auto* g = new kortest::GainNode(0.5);
        g->subBlocks.reserve(1 << 16);
        return g;
    }
};

struct Drain : kortest::TestNodeBase {
    // compute is empty, so the sink adds no work of its own to the time.
    void compute() override {}
};

struct GainRig {
    explicit GainRig(bool stacked) {
        // The class is registered on every rig construction, not once per process.
        kortest::registerClass<StackGainDef>("bench:stack-gain");
        root->initRoot();
        kor::CObject* object = nullptr;
        kor::CErrorCodeInfo::release(root->addChild(object, "bench:stack-gain", "dth", false));
        // "is-stacked" must be set before init, because init and initChilds run with it already in
        // place.
        if (stacked)
            kor::CErrorCodeInfo::release(object->setAttribute("is-stacked", "true", false));
        kor::CErrorCodeInfo::release(object->init());
        kor::CErrorCodeInfo::release(object->initChilds());
        // env holds a pointer to ctx. The destructor resets process in its body, before the ctx
        // member is destroyed.
        env.context = ctx.get();
        const auto* def = static_cast<StackGainDef*>(object);
        kor::CErrorCodeInfo::release(def->createProcess(process, &name, &env, 0.0, 0, 0, false, false, false));
        kortest::prepareNode(sink, env, &sinkName);
        kor::CErrorCodeInfo::release(process->attachProcessToOutput(&sink, 0, 0));
        // The feed drives input port 0 with 8 channels.
        feed = std::make_unique<kortest::TestFeed>(process->connectInputPort(0, 0, 0.0), ctx.get(), kChannels);
        // The input is 8 identical copies of testSignal(512, 5).
        input.assign(kChannels, kortest::testSignal(kFrames, 5));
        sink.subBlocks.reserve(1 << 16);
    }
    ~GainRig() {
        // Both ends are disconnected before the process is reset and the root released.
        process->disconnect();
        sink.disconnect();
        process.reset();
        root->release();
    }
    // Each render runs in this order: push the input, run the process, run the sink, then clear
    // every node's records so the reserved storage never grows.
    void render() {
        feed->push(input);
        process->process();
        sink.process();
        sink.subBlocks.clear();
        // In the stacked case each copy in processSeq keeps its own records; otherwise only the
        // single gain node does.
        if (auto* stack = dynamic_cast<kor::CAudioProcessStack*>(process.get()))
            for (int i = 0; i < stack->processSeq.getCount(); ++i)
                static_cast<kortest::TestNodeBase*>(stack->processSeq[i])->subBlocks.clear();
        else
            static_cast<kortest::TestNodeBase*>(process.get())->subBlocks.clear();
    }

    kor::CObject* root = new kor::CObject;
    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    kor::CAudioProcessEnv env;
    kor::CString name{"plugin.dth"};
    kor::CString sinkName{"sink"};
    kor::CPtrKeeper<kor::CAudioProcessBase*> process;
    Drain sink;
    std::unique_ptr<kortest::TestFeed> feed;
    std::vector<std::vector<double>> input;
};

void runRig(benchmark::State& state, bool stacked) {
    GainRig rig(stacked);
    // Four warm-up renders come before the check and the timing.
    for (int i = 0; i < 4; ++i)
        rig.render();
    if (auto* stack = dynamic_cast<kor::CAudioProcessStack*>(rig.process.get());
        stacked && (stack == nullptr || stack->processSeq.getCount() != kChannels)) {
        state.SkipWithError("the stack did not make one copy per channel");
        return;
    }
    for (auto _ : state)
        rig.render();
    // The counter is iterations times 512 frames, taken as a rate and inverted, which gives
    // seconds per frame.
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StackedGains(benchmark::State& state) { runRig(state, true); }
BENCHMARK(BM_StackedGains);

void BM_UnstackedGains(benchmark::State& state) { runRig(state, false); }
BENCHMARK(BM_UnstackedGains);

} // namespace
