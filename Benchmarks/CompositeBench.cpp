// A composite of 20 gain children chained automatically, rendering 512 frames of
// two channels: the per-frame figure against BM_GainChainGraph (the same chain
// wired by hand) is the composite's own cost per sub-block. BM_CompositeRelink
// times one rebuild of the same composite's links, routes and run order when
// nothing changed; BM_CompositeBypassToggle one rebuild after a bypass state of
// the middle child toggled, which destroys that child's process or makes it anew
// and reroutes its neighbours.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessBypassState.h"
#include "Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Support/ClassRegistration.h"
#include "Support/GraphTestNodes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr int kChildren = 20;
constexpr int kChannels = 2;

// A definition whose process is a gain node with the "gain" attribute (1.0 when absent). Room for
// 65536 sub-block records is reserved up front, so recording during the timed loop does not grow
// the storage.
struct GainDef : kor::CAudioProcessDefBase {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* d = new GainDef;
        d->setHandlers(handlers);
        return d;
    }
    kor::CAudioProcessBase* createProcessObject() const override {
        auto* g = new kortest::GainNode(getDoubleAttribute("gain", 1.0));
        g->subBlocks.reserve(1 << 16);
        return g;
    }
};

// A composite definition of 20 gain children and one bypass state, the process made from it, a
// sink on its output and a feed on its input.
struct CompositeChain {
    CompositeChain() {
        kortest::registerClass<kor::CAudioProcessDef>("audio:process-def");
        kortest::registerClass<GainDef>("bench:gain");
        kortest::registerClass<kor::CAudioProcessBypassStateDef>("audio:process-bypass-state");
        root->initRoot();
        kor::CObject* def = nullptr;
        kor::CErrorCodeInfo::release(root->addChild(def, "audio:process-def", "main", false));
        // Children g0..g19 alternate gain 2.0 (even i) and 0.5 (odd i), so each pair multiplies by
        // 1 and the whole chain keeps the input level.
        for (int i = 0; i < kChildren; ++i) {
            kor::CObject* child = nullptr;
            kor::CErrorCodeInfo::release(def->addChild(child, "bench:gain", "g", false));
            const std::string childName = "g" + std::to_string(i);
            kor::CErrorCodeInfo::release(child->setAttribute("name", childName.c_str(), false));
            kor::CErrorCodeInfo::release(child->setAttribute("gain", i % 2 ? "0.5" : "2.0", false));
            // Child 10 is tied to the bypass state whose id is 0.
            if (i == kChildren / 2)
                kor::CErrorCodeInfo::release(child->setAttribute("bypass-state-id", "0", false));
            kor::CErrorCodeInfo::release(child->init());
        }
        // Enabled while its value is 1; the middle child drops out of the chain then.
        kor::CObject* bypass = nullptr;
        kor::CErrorCodeInfo::release(def->addChild(bypass, "audio:process-bypass-state", "bypass", false));
        kor::CErrorCodeInfo::release(bypass->setAttribute("id", "0", false));
        kor::CErrorCodeInfo::release(bypass->setAttribute("param", "bypass", false));
        kor::CErrorCodeInfo::release(bypass->init());
        // initChilds runs only after all the children and the bypass state have been added.
        kor::CErrorCodeInfo::release(def->init());
        kor::CErrorCodeInfo::release(def->initChilds());
        // The environment needs the context before any node is prepared with it.
        env.context = ctx.get();
        composite.reset(static_cast<kor::CAudioProcess*>(static_cast<kor::CAudioProcessDef*>(def)->createProcessObject()));
        kortest::prepareNode(*composite, env, &name);
        // The process gets its definition before init.
        composite->def = static_cast<kor::CAudioProcessDef*>(def);
        kor::CErrorCodeInfo::release(composite->init());
        kortest::prepareNode(sink, env, &sinkName);
        kor::CErrorCodeInfo::release(composite->attachProcessToOutput(&sink, 0, 0));
        // Two channels are fed into input port 0 of the composite.
        feed = std::make_unique<kortest::TestFeed>(composite->connectInputPort(0, 0, 0.0), ctx.get(), kChannels);
        // Both channels carry the same 512-frame test signal on every render.
        input.assign(kChannels, kortest::testSignal(kFrames, 3));
        sink.subBlocks.reserve(1 << 16);
    }
    // Both ends are disconnected before the composite is destroyed. The tree, which owns the
    // definition the composite points to, is released last.
    ~CompositeChain() {
        composite->disconnect();
        sink.disconnect();
        composite.reset();
        root->release();
    }
    // Sets the bypass state's value directly, as the composite's update() does
    // with a parameter event (the first call gives the storage its layout).
    void setBypass(double value) {
        // One value replaces element 0 of group 0.
        kor::CAudioParamChangeData change;
        change.group = 0;
        change.count = 1;
        change.replace = 1;
        change.elementSize = 1;
        change.values = &value;
        kor::CAudioProcessBypassState& bypass = *composite->bypassStates[0];
        // Until the storage has its layout, a reset-group change is applied first; the real change
        // follows.
        if (!bypass.storage.infoSet) {
            change.group = kor::CAudioParamChangeData::kResetGroup;
            bypass.update(change, false);
            change.group = 0;
        }
        bypass.update(change, false);
    }
    // Each render pushes one block, runs the composite, then the sink. It then clears the records
    // of the sink and of every node in the run order, so they stay within the reserved room over
    // any number of iterations.
    void render() {
        feed->push(input);
        composite->process();
        sink.process();
        sink.subBlocks.clear();
        for (int i = 0; i < composite->runOrder.getCount(); ++i)
            static_cast<kortest::TestNodeBase*>(composite->runOrder[i])->subBlocks.clear();
    }

    // A sink that computes nothing, so its own cost barely enters the figure.
    struct Drain : kortest::TestNodeBase {
        void compute() override {}
    };
    kor::CObject* root = new kor::CObject;
    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    kor::CAudioProcessEnv env;
    kor::CString name{"plugin.main"};
    kor::CString sinkName{"sink"};
    std::unique_ptr<kor::CAudioProcess> composite;
    Drain sink;
    std::unique_ptr<kortest::TestFeed> feed;
    std::vector<std::vector<double>> input;
};

void BM_CompositeGainChain(benchmark::State& state) {
    CompositeChain chain;
    // Four untimed renders warm the chain first.
    for (int i = 0; i < 4; ++i)
        chain.render();
    for (auto _ : state)
        chain.render();
    // Inverting the rate of iterations x 512 frames gives the time of one frame.
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompositeGainChain);

void BM_CompositeRelink(benchmark::State& state) {
    CompositeChain chain;
    chain.render();
    for (auto _ : state)
        chain.composite->updateLinks();
}
BENCHMARK(BM_CompositeRelink)->Unit(benchmark::kMicrosecond);

void BM_CompositeBypassToggle(benchmark::State& state) {
    CompositeChain chain;
    // Value 0 keeps the middle child in the chain. This first call gives the storage its layout
    // outside the timed loop.
    chain.setBypass(0.0);
    chain.render();
    bool bypassed = false;
    for (auto _ : state) {
        // Odd iterations set 1.0 and bypass child 10; even ones restore it.
        bypassed = !bypassed;
        chain.setBypass(bypassed ? 1.0 : 0.0);
        chain.composite->updateLinks();
    }
    // After an odd count the run order should hold 19 children; after an even count it should hold
    // 20.
    if (chain.composite->runOrder.getCount() != (bypassed ? kChildren - 1 : kChildren))
        state.SkipWithError("the toggle did not change the run order");
}
BENCHMARK(BM_CompositeBypassToggle)->Unit(benchmark::kMicrosecond);

} // namespace
