// The parameter bridge on the editor's hot paths: a parameter-change message
// (type 32) of 1 and of 8 elements decoded by the editor end of the link, applied
// to the bridge's mirror and announced as "param-change" to one listener; and one
// getStringValue (the element lookup and the converter's text) per call.
//
// The editor tree: root > "ui" (event-bridge owner) > a connector that drops what
// it is asked to send, the editor end, the bridge and a listener counting the
// events. The bridge takes its description (a percent parameter of 8 groups) as
// the engine would send it.
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceClientConnector.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ClassRegistration.h"
#include "UI/Binding/CParamBridgeAudio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace kor;

namespace {

class DroppingConnector : public CAudioInterfaceClientConnector {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* object = new DroppingConnector;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) { CAudioInterfaceClientConnector::registerHandlers(table); }
    void sendDataToBase(CByteBuffer&) override {}
};

class CountingListener : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* object = new CountingListener;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) {
        CObject::registerHandlers(table);
        table.regEvent("param-change", &CountingListener::_onParamChange);
    }
    static unsigned long _onParamChange(CObject* object, CMap<CString, CAttribute>&) {
        ++static_cast<CountingListener*>(object)->heard;
        return 0;
    }
    long long heard = 0;
};

void check(unsigned long error) {
    if (error != 0)
        std::abort();
}

CObject* child(CObject* parent, const char* tag, const char* name,
               std::initializer_list<std::pair<const char*, const char*>> attributes) {
    CMap<CString, CAttribute> values;
    for (const auto& [key, value] : attributes)
        values.insertNode(CString(key))->value.setString(value);
    CObject* made = nullptr;
    check(parent->createChild(made, CString(tag), CString(name), false, &values, nullptr));
    return made;
}

struct Editor {
    Editor() {
        kortest::registerClass<CObject>("core:object");
        kortest::registerClass<CAudioParamConverterPercent>("audio:cvt-percent");
        kortest::registerClass<CStdEventBridge>("ui:ui-event-bridge");
        kortest::registerClass<DroppingConnector>("bench:bridge-connector");
        kortest::registerClass<CAudioInterfaceClient>("audio:interface-client");
        kortest::registerClass<CParamBridgeAudio>("ui:param-bridge");
        kortest::registerClass<CountingListener>("bench:listener");

        shared = new CObject;
        shared->initRoot();
        CObject::SharedObject = shared;
        CObject* paramcvt = child(child(shared, "core:object", "audio", {}), "core:object", "paramcvt", {});
        child(paramcvt, "audio:cvt-percent", "percent", {});

        root = new CObject;
        root->initRoot();
        root->setNotifyServer(new CNotifyServer);
        check(root->init());
        CObject* ui = child(root, "ui:ui-event-bridge", "ui", {});
        child(ui, "bench:bridge-connector", "connector", {});
        client = dynamic_cast<CAudioInterfaceClient*>(
            child(ui, "audio:interface-client", "client", {{"client-connector", "^connector"}}));
        bridge = dynamic_cast<CParamBridgeAudio*>(child(
            ui, "ui:param-bridge", "bridge", {{"interface-client", "ui.client"}, {"param", "plugin.bench.mix"}}));
        listener = dynamic_cast<CountingListener*>(child(ui, "bench:listener", "listener", {}));
        listener->listenObject(bridge->getFullName(), CString("param-change"), CString("param-change"));

        // The description as the engine sends it: one percent component, defaults
        // of 8 elements in each of 8 groups.
        CAudioParamInfo info;
        info.storageInfo = {1, CAudioParamStorageInfo::kRealData, 3};
        info.converterNames.add(CString("percent"));
        check(info.parseConverterNames());
        info.minValues.add(0.0);
        info.maxValues.add(1.0);
        info.visualName = "Dry mix";
        info.valid = 1;
        for (int g = 0; g < 8; ++g) {
            CAudioParamInfo::CValueArray& defaults = info.defValues.add();
            defaults.realloc(8);
            for (int e = 0; e < 8; ++e)
                defaults[e] = 0.125 * e;
        }
        CMemoryWriteBuffer description;
        check(info.store(description));
        const std::vector<unsigned char> bytes = bytesOf(description);
        CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        bridge->onParamInfoChange(in);
        if (!bridge->isActive())
            std::abort();
        for (int g = 0; g < 8; ++g)
            deliver(change(g, 0, 8));
    }
    ~Editor() {
        root->release();
        CObject::SharedObject = nullptr;
        shared->release();
    }

    static std::vector<unsigned char> bytesOf(CMemoryWriteBuffer& buffer) {
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> data;
        buffer.exportToBuffer(data);
        return std::vector<unsigned char>(data.getData(), data.getData() + data.getCapacity());
    }

    // The stored change record of a message 32 (what follows the listen id).
    std::vector<unsigned char> change(int group, int first, int count) {
        std::vector<double> values(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            values[static_cast<size_t>(i)] = 0.01 * (i + 1);
        CAudioParamChangeData record;
        record.group = group;
        record.firstElement = first;
        record.count = count;
        record.setInfo(bridge->mirror.info);
        record.values = values.data();
        CMemoryWriteBuffer out;
        check(record.store(out));
        return bytesOf(out);
    }
    void deliver(const std::vector<unsigned char>& record) {
        CMemoryReader in(record.data(), static_cast<int>(record.size()));
        client->updateParam(bridge->listenId, in);
    }

    CObject* shared = nullptr;
    CObject* root = nullptr;
    CAudioInterfaceClient* client = nullptr;
    CParamBridgeAudio* bridge = nullptr;
    CountingListener* listener = nullptr;
};

void runParamChange(benchmark::State& state, int elements) {
    Editor editor;
    const std::vector<unsigned char> record = editor.change(3, 0, elements);
    const long long before = editor.listener->heard;
    for (auto _ : state)
        editor.deliver(record);
    if (editor.listener->heard - before != static_cast<long long>(state.iterations()))
        std::abort();
}

void BM_BridgeParamChange_1_element(benchmark::State& state) { runParamChange(state, 1); }
void BM_BridgeParamChange_8_elements(benchmark::State& state) { runParamChange(state, 8); }

void BM_BridgeGetStringValue(benchmark::State& state) {
    Editor editor;
    CString text;
    int element = 0;
    for (auto _ : state) {
        editor.bridge->getStringValue(5, element, 0, text);
        benchmark::DoNotOptimize(text.c_str());
        element = (element + 1) & 7;
    }
}

} // namespace

BENCHMARK(BM_BridgeParamChange_1_element);
BENCHMARK(BM_BridgeParamChange_8_elements);
BENCHMARK(BM_BridgeGetStringValue);
