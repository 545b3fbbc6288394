// One undo step and one redo step of the undo history: the record of a preset
// activation (34 parameters, one group each of one value) and the record of a knob
// drag (one parameter, one group). Each step loads the record's state into the
// parameters through setElements and queues the events as one list; the events are
// handed out (distributeEvents) outside the timing, as a render call would.
#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Presets/CAudioParamUndo.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace kor;

namespace {

struct UndoInstance {
    explicit UndoInstance(int paramCount) {
        collector.set(static_cast<CAudioParamCollector*>(CAudioParamCollector::create(CObject::getDefHandlers())));
        collector->env = &env;
        undo.set(static_cast<CAudioParamUndo*>(CAudioParamUndo::create(CObject::getDefHandlers())));
        undo->setParamCollector(collector.get());
        CAudioParamInfo description;
        description.storageInfo = {1, CAudioParamStorageInfo::kRealData, 0};
        description.name = "audio.bench.param";
        for (int g = 0; g < 8; ++g) {
            CAudioParamInfo::CValueArray& defaults = description.defValues.add();
            defaults.realloc(1);
            defaults[0] = 0.0;
        }
        CAudioParamDist direct;
        direct.direct = 1;
        for (int i = 0; i < paramCount; ++i) {
            CAudioParam* p = collector->getParam(CString("plugin.modMain.p") + itos(i));
            p->assignParamInfo(description, nullptr, direct);
            params.push_back(p);
        }
        CAudioParamUndoRecord* record = new CAudioParamUndoRecord(CString("edit"), false, -1);
        CAudioParamDist dist;
        dist.undo = record;
        for (int i = 0; i < paramCount; ++i) {
            const double value = 0.5 + i;
            CAudioParamChangeData change;
            change.count = 1;
            change.setInfo(params[i]->values.info);
            change.values = &value;
            params[i]->setElements(change, nullptr, dist);
        }
        undo->addUndoData(record);
        collector->distributeEvents(0.0);
    }

    CAudioEnv env;
    CPtrKeeper<CAudioParamCollector*> collector;
    CPtrKeeper<CAudioParamUndo*> undo;
    std::vector<CAudioParam*> params;
};

void runSteps(benchmark::State& state, int paramCount) {
    UndoInstance instance(paramCount);
    int position = 1;
    for (auto _ : state) {
        position = 1 - position;
        instance.undo->setUndoHistoryPos(position, true);
        state.PauseTiming();
        instance.collector->distributeEvents(0.0);
        state.ResumeTiming();
    }
    state.counters["params"] = paramCount;
}

void BM_UndoStep_PresetRecord(benchmark::State& state) {
    runSteps(state, 34);
}
void BM_UndoStep_KnobRecord(benchmark::State& state) {
    runSteps(state, 1);
}

} // namespace

BENCHMARK(BM_UndoStep_PresetRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoStep_KnobRecord)->Unit(benchmark::kMicrosecond);
