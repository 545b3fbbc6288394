// The dynamics and synthesis modules at 512 frames: each renders 2 channels of
// one group through its terminal; "per_sample" is the time per channel sample.
// Each module runs with settings that make it do its full work (the product's
// where they exist): the leveler partly linked with a blend of mean and maximum,
// the transient at V.Low, the saturator driven at 20 dB (and pumping), the
// octave-down with its 2205 block size, the release and attack stages at the
// product's times. The parameter storages are set on the instances directly.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Processes/CModCrunchAtk.h"
#include "Audio/Processes/CModCrunchRls.h"
#include "Audio/Processes/CModLeveler.h"
#include "Audio/Processes/CModPShift.h"
#include "Audio/Processes/CModSatDTH.h"
#include "Audio/Processes/CModTrans.h"
#include "Support/GraphTestNodes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr int kChannels = 2;

struct Drain : kortest::TestNodeBase {
    void compute() override {}
};

// A parameter storage holding one value (as its default element).
struct ValueStorage : kor::CAudioParamStorageP {
    explicit ValueStorage(double value) {
        kor::CAudioParamStorageInfo layout;
        layout.elementSize = 1;
        setInfo(layout);
        setDefElements(&value, 1, nullptr);
    }
};

template <class Process, class Def>
struct ModuleRig {
    explicit ModuleRig(bool grouped) {
        env.context = ctx.get();
        def.isGrouped = grouped;
        kortest::prepareNode(process, env, &name);
        kortest::prepareNode(sink, env, &sinkName);
        process.def = &def;
        process.regNUVAKFunc0();
        process.init();
        process.attachProcessToOutput(&sink, 0, 0);
        feed = std::make_unique<kortest::TestFeed>(process.connectInputPort(0, 0, 0.0), ctx.get(), kChannels);
        sink.subBlocks.reserve(1 << 20);
        for (int c = 0; c < kChannels; ++c) {
            std::vector<double> level = kortest::testSignal(kFrames, 5 + c);
            for (int i = 0; i < kFrames; ++i)
                level[i] = 0.2 + 0.5 * std::fabs(level[i]) * (((i / 64) % 2) ? 1.0 : 0.2);
            input.push_back(level);
        }
        render();
    }
    ~ModuleRig() { process.disconnect(); }
    void render() {
        feed->push(input);
        process.process();
        sink.process();
        sink.subBlocks.clear();
    }
    // Points each instance's storages at values and updates it afresh.
    template <class Bind>
    void configure(Bind bind) {
        for (int r = 0; r < process.modules.getCount(); ++r) {
            auto& m = *process.modules[r]->current;
            bind(m);
            m.resetFlag = 1;
            m.update();
            m.resetFlag = 0;
        }
        for (int i = 0; i < 4; ++i)
            render();
    }
    ValueStorage* value(double v) { return &storages.emplace_back(v); }

    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    kor::CAudioProcessEnv env;
    kor::CString name{"plugin.module"};
    kor::CString sinkName{"sink"};
    Def def;
    Process process;
    Drain sink;
    std::unique_ptr<kortest::TestFeed> feed;
    std::vector<std::vector<double>> input;
    std::deque<ValueStorage> storages;
};

void setRate(benchmark::State& state) {
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * kChannels,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Rig>
void runRig(benchmark::State& state, Rig& rig) {
    for (auto _ : state)
        rig.render();
    setRate(state);
}

void BM_Leveler(benchmark::State& state) {
    ModuleRig<kor::CModLeveler, kor::CModLevelerDef> rig(true);
    rig.configure([&](kor::CModLevelerModule& m) {
        m.modeStorage = rig.value(0.0);
        m.mixStorage = rig.value(0.5);
        m.linkingStorage = rig.value(0.5);
    });
    runRig(state, rig);
}
BENCHMARK(BM_Leveler);

void BM_Transient(benchmark::State& state) {
    ModuleRig<kor::CModTrans, kor::CModTransDef> rig(false);
    const double values[5] = {4.0, 0.0, 2.8183829312644537, 0.025, 0.08};
    rig.configure([&](kor::CModTransModule& m) {
        for (int k = 0; k < 5; ++k)
            m.storages[k] = rig.value(values[k]);
    });
    runRig(state, rig);
}
BENCHMARK(BM_Transient);

void BM_Saturator(benchmark::State& state) {
    ModuleRig<kor::CModSatDTH, kor::CModSatDTHDef> rig(false);
    const double mode = static_cast<double>(state.range(0));
    rig.configure([&](kor::CModSatDTHModule& m) {
        m.storages[0] = rig.value(mode);
        m.storages[1] = rig.value(10.0);
        m.storages[2] = rig.value(100.0);
    });
    runRig(state, rig);
}
BENCHMARK(BM_Saturator)->Arg(0)->Arg(1);

void BM_OctaveDown(benchmark::State& state) {
    ModuleRig<kor::CModPShift, kor::CModPShiftDef> rig(false);
    rig.configure([&](kor::CModPShiftModule& m) { m.blockSizeStorage = rig.value(2205.0); });
    runRig(state, rig);
}
BENCHMARK(BM_OctaveDown);

void BM_CompressorRelease(benchmark::State& state) {
    ModuleRig<kor::CModCrunchRls, kor::CModCrunchRlsDef> rig(false);
    rig.configure([&](kor::CModCrunchRlsModule& m) {
        m.storages[0] = rig.value(0.15);
        m.storages[1] = rig.value(10.0);
        m.storages[2] = rig.value(0.0);
    });
    runRig(state, rig);
}
BENCHMARK(BM_CompressorRelease);

void BM_CompressorAttack(benchmark::State& state) {
    ModuleRig<kor::CModCrunchAtk, kor::CModCrunchAtkDef> rig(false);
    const double type = static_cast<double>(state.range(0));
    rig.configure([&](kor::CModCrunchAtkModule& m) {
        m.storages[0] = rig.value(0.02);
        m.storages[1] = rig.value(type);
        m.storages[2] = rig.value(0.0);
    });
    runRig(state, rig);
}
BENCHMARK(BM_CompressorAttack)->Arg(0)->Arg(1);

} // namespace
