// The master preset registry over 34 parameters of 8 channel groups (the size of
// the product's master preset): activating a preset record read from a stream (the
// check of every item, the imports, the resets, the rename and the undo record)
// and acquiring the current program into a preset record. The parameter events are
// handed out (distributeEvents) outside the timing, as a render call would.
#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ClassRegistration.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace kor;

namespace {

// Each benchmark builds its own RegistryInstance, which registers the classes it needs and makes a
// plugin object holding an audio env, a parameter collector, an undo object and a registry. It
// gives each parameter one real value in every group and stores one acquired preset as a byte
// record. BM_PresetActivation reads that record back into the registry on every iteration.
// BM_PresetAcquisition writes the current program into a new buffer on every iteration. The
// destructor releases the tree and puts back the shared object pointer the constructor replaced.
constexpr int kParams = 34;

// Makes a child of the given tag and name under parent, with each pair set as a string attribute.
// A creation error is printed and ends the process, so callers only ever get a made object back.
CObject* child(CObject* parent, const char* tag, const char* name,
               const std::vector<std::pair<const char*, const char*> >& attributes) {
    CMap<CString, CAttribute> values;
    for (const auto& [key, value] : attributes)
        values.insertNode(CString(key))->value.setString(value);
    CObject* made = nullptr;
    if (unsigned long err = parent->createChild(made, tag, name, false, nullptr, &values)) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        CErrorCodeInfo::release(err);
        std::abort();
    }
    return made;
}

struct RegistryInstance {
    // The order matters: the collector and undo objects are made before the registry, whose
    // attributes name them. The parameters get their infos and values before the registry exists
    // and before registries are enabled.
    RegistryInstance() {
        kortest::registerClass<CObject>("core:object");
        kortest::registerClass<CAudioEnv>("audio:audio-env");
        kortest::registerClass<CAudioParamCollector>("audio:param-collector");
        kortest::registerClass<CAudioParamUndo>("bench:param-undo");
        kortest::registerClass<CAudioParamRegistry>("audio:param-registry");
        // Objects made while a shared tree exists are writable instance objects.
        previousShared = CObject::SharedObject;
        // The shared tree is set before root and its children are made, so they are made as
        // instance objects.
        shared = new CObject;
        CObject::SharedObject = shared;
        shared->initRoot();
        root = new CObject;
        root->initRoot();
        CObject* plugin = child(root, "core:object", "plugin", {});
        child(plugin, "audio:audio-env", "audio-env", {});
        collector = static_cast<CAudioParamCollector*>(
            child(plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}));
        undo = static_cast<CAudioParamUndo*>(child(plugin, "bench:param-undo", "interface-base",
                                                   {{"undo-count-max", "32"}}));
        undo->setParamCollector(collector);
        // One storable real parameter description, with a single default of 0.0 in each of the 8
        // groups.
        CAudioParamInfo description;
        description.valid = 1;
        description.isStorable = 1;
        description.storageInfo = {1, CAudioParamStorageInfo::kRealData, 0};
        description.name = "audio.bench.param";
        for (int g = 0; g < 8; ++g) {
            CAudioParamInfo::CValueArray& defaults = description.defValues.add();
            defaults.realloc(1);
            defaults[0] = 0.0;
        }
        CAudioParamDist direct;
        direct.direct = 1;
        // Every parameter gets a distinct value per group, 0.25 * (i + g); for example p3 in group
        // 2 holds 1.25. This gives the acquired record real data to carry.
        for (int i = 0; i < kParams; ++i) {
            CAudioParam* p = collector->getParam(CString("plugin.modMain.p") + itos(i));
            p->assignParamInfo(description, nullptr, direct);
            for (int g = 0; g < 8; ++g) {
                const double value = 0.25 * (i + g);
                CAudioParamChangeData change;
                change.group = g;
                change.count = 1;
                change.setInfo(p->values.info);
                change.values = &value;
                p->setElements(change, nullptr, direct);
            }
        }
        registry = static_cast<CAudioParamRegistry*>(
            child(plugin, "audio:param-registry", "param-registry",
                  {{"id", "9qkx"}, {"hierarchy", "plugin.modMain"}, {"is-master", "true"},
                   {"param-collector", "^param-collector"}, {"param-undo", "^interface-base"},
                   {"preset-naming", "Master preset"}}));
        // Registries are enabled only after the registry object exists and the parameters hold
        // their values.
        collector->enableRegistries();
        CMemoryWriteBuffer out;
        // A benchmark without a record has nothing to measure, so a failed acquisition aborts.
        if (unsigned long err = registry->acquirePreset(false, -1, -1, out, false)) {
            CErrorCodeInfo::release(err);
            std::abort();
        }
        out.exportToBuffer(record);
        // The benchmarks use the record's capacity as the record length, so the buffer is sized
        // here to the byte count that was written.
        record.realloc(out.getSize());
        // Hands out the events that setup left pending, so the first timed activation does not
        // meet them.
        collector->distributeEvents(0.0);
    }
    // Root is released while its shared tree is still current. The previous shared pointer is
    // restored before the shared tree itself is released.
    ~RegistryInstance() {
        root->release();
        CObject::SharedObject = previousShared;
        shared->release();
    }

    CObject* previousShared = nullptr;
    CObject* shared = nullptr;
    CObject* root = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParamUndo* undo = nullptr;
    CAudioParamRegistry* registry = nullptr;
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> record;
};

void BM_PresetActivation(benchmark::State& state) {
    RegistryInstance instance;
    for (auto _ : state) {
        // A new reader per iteration starts at the first byte of the same record.
        CMemoryReader in(instance.record.getData(), instance.record.getCapacity());
        if (unsigned long err = instance.registry->activatePreset(in, false, -1)) {
            CErrorCodeInfo::release(err);
            state.SkipWithError("activation failed");
            break;
        }
        // Events from this activation are handed out untimed. This keeps them from piling up
        // across iterations.
        state.PauseTiming();
        instance.collector->distributeEvents(0.0);
        state.ResumeTiming();
    }
    // Reports the record size in bytes next to the timing.
    state.counters["bytes"] = instance.record.getCapacity();
}

void BM_PresetAcquisition(benchmark::State& state) {
    RegistryInstance instance;
    for (auto _ : state) {
        // A new buffer per iteration, so its growth is part of the timed acquisition.
        CMemoryWriteBuffer out;
        if (unsigned long err = instance.registry->acquirePreset(false, -1, -1, out, false)) {
            CErrorCodeInfo::release(err);
            state.SkipWithError("acquisition failed");
            break;
        }
        benchmark::DoNotOptimize(out.getSize());
    }
}

} // namespace

BENCHMARK(BM_PresetActivation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresetAcquisition)->Unit(benchmark::kMicrosecond);
