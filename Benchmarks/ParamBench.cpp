// One render round of the parameter collector: 24 parameters with one queued change
// each are distributed to 50 subscribing processes, which then apply their events
// to their own storages and release them. Two layouts of the subscriptions:
//   every_param: each process follows every parameter (1200 deliveries per round);
//   two_params:  each process follows two parameters (100 deliveries per round).
// "queue" times the 24 setElements calls that fill the queue (host or editor side,
// processing running, so nothing merges); "round" times distributeEvents and the
// processes' release of the events handed to them (render side); "round_apply" adds
// the processes' application of each event to their own storage.
#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

using namespace kor;

namespace {

constexpr int kParams = 24;
constexpr int kProcesses = 50;

struct Process {
    CAudioEventList events;
    CAudioParamStorage storage[kParams];
    bool pending = false;

    void apply(const std::unordered_map<const CAudioParam*, int>* slots) {
        if (slots != nullptr)
            for (CAudioEventList::CNode* node = events.getHead(); node != nullptr; node = node->next)
                storage[slots->at(node->event->param)].setElements(node->event->change);
        events.releaseEvents();
        pending = false;
    }
};

struct Instance {
    explicit Instance(int paramsPerProcess) {
        collector.set(static_cast<CAudioParamCollector*>(CAudioParamCollector::create(CObject::getDefHandlers())));
        collector->env = &env;
        CAudioParamInfo description;
        description.storageInfo = {1, CAudioParamStorageInfo::kRealData, 0};
        description.name = "audio.bench.param";
        CAudioParamInfo::CValueArray& defaults = description.defValues.add();
        defaults.realloc(2);
        defaults[0] = 0.0;
        defaults[1] = 1.0;
        CAudioParamDist direct;
        direct.direct = 1;
        for (int i = 0; i < kParams; ++i) {
            CAudioParam* p = collector->getParam(CString("plugin.bench.p") + itos(i));
            p->assignParamInfo(description, nullptr, direct);
            params.push_back(p);
            slots[p] = i;
        }
        for (int n = 0; n < kProcesses; ++n) {
            processes.push_back(std::make_unique<Process>());
            Process& process = *processes.back();
            for (int k = 0; k < paramsPerProcess; ++k) {
                const int i = (n + k * 11) % kParams;
                collector->registerSubscriber(params[i], &process.events, &process.storage[i], &process.pending, -1,
                                              -1, 0.0);
            }
        }
        env.isProcessing = 1;
        for (int round = 0; round < 8; ++round) {
            queue(round);
            render(round, true);
        }
    }

    void queue(int round) {
        for (int i = 0; i < kParams; ++i) {
            const double value = 0.001 * ((round + i) % 1000);
            CAudioParamChangeData change;
            change.count = 1;
            change.setInfo(params[i]->values.info);
            change.values = &value;
            params[i]->setElements(change, nullptr, CAudioParamDist());
        }
    }
    void render(double time, bool apply) {
        collector->distributeEvents(time);
        for (auto& process : processes)
            process->apply(apply ? &slots : nullptr);
    }

    CAudioEnv env;
    CPtrKeeper<CAudioParamCollector*> collector;
    std::vector<CAudioParam*> params;
    std::unordered_map<const CAudioParam*, int> slots;
    std::vector<std::unique_ptr<Process> > processes;
};

void runRound(benchmark::State& state, int paramsPerProcess, bool apply) {
    Instance instance(paramsPerProcess);
    int round = 8;
    for (auto _ : state) {
        state.PauseTiming();
        instance.queue(round);
        state.ResumeTiming();
        instance.render(round, apply);
        ++round;
    }
    state.counters["deliveries"] = kProcesses * paramsPerProcess;
}

void runQueue(benchmark::State& state, int paramsPerProcess) {
    Instance instance(paramsPerProcess);
    int round = 8;
    for (auto _ : state) {
        instance.queue(round);
        state.PauseTiming();
        instance.render(round, false);
        state.ResumeTiming();
        ++round;
    }
}

void BM_ParamRound_every_param(benchmark::State& state) { runRound(state, kParams, false); }
void BM_ParamRound_two_params(benchmark::State& state) { runRound(state, 2, false); }
void BM_ParamRoundApply_every_param(benchmark::State& state) { runRound(state, kParams, true); }
void BM_ParamRoundApply_two_params(benchmark::State& state) { runRound(state, 2, true); }
void BM_ParamQueue_24_changes(benchmark::State& state) { runQueue(state, 2); }

} // namespace

BENCHMARK(BM_ParamRound_every_param);
BENCHMARK(BM_ParamRound_two_params);
BENCHMARK(BM_ParamRoundApply_every_param);
BENCHMARK(BM_ParamRoundApply_two_params);
BENCHMARK(BM_ParamQueue_24_changes);
