// The parameter bridge on the editor's hot paths: a parameter-change message
// (type 32) of 1 and of 8 elements decoded by the editor end of the link, applied
// to the bridge's mirror and announced as "param-change" to one listener; and one
// getStringValue (the element lookup and the converter's text) per call.
//
// The editor tree: root > "ui" (event-bridge owner) > a connector that drops what
// it is asked to send, the editor end, the bridge and a listener counting the
// events. The bridge takes its description (a percent parameter of 8 groups) as
// the engine would send it.
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Support/ClassRegistration.h"
#include "Support/SceneLink.h"
#include "UI/Binding/CParamBridgeAudio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace kor;

namespace {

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

using kortest::sceneChild;

struct Editor {
    Editor() {
        kortest::registerClass<CParamBridgeAudio>("ui:param-bridge");
        kortest::registerClass<CountingListener>("bench:listener");
        shared.addPercentConverter();

        CObject* ui = nullptr;
        root = kortest::makeSceneTree(ui);
        client = kortest::addSceneLink(ui).client;
        bridge = dynamic_cast<CParamBridgeAudio*>(
            sceneChild(ui, "ui:param-bridge", "bridge",
                       {{"interface-client", "ui.client"}, {"param", "plugin.bench.mix"}}));
        listener = dynamic_cast<CountingListener*>(sceneChild(ui, "bench:listener", "listener", {}));
        listener->listenObject(bridge->getFullName(), CString("param-change"), CString("param-change"));

        // The description as the engine sends it: one percent component, defaults
        // of 8 elements in each of 8 groups.
        const std::vector<double> defaults = {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875};
        kortest::describeScenePercent(bridge, "Dry mix", std::vector<std::vector<double>>(8, defaults));
        for (int g = 0; g < 8; ++g)
            deliver(change(g, 0, 8));
    }
    ~Editor() { root->release(); }

    // The stored change record of a message 32 (what follows the listen id).
    std::vector<unsigned char> change(int group, int first, int count) {
        std::vector<double> values(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            values[static_cast<size_t>(i)] = 0.01 * (i + 1);
        return kortest::sceneChangeRecord(bridge, group, first, values);
    }
    void deliver(const std::vector<unsigned char>& record) {
        kortest::deliverSceneChange(client, bridge, record);
    }

    kortest::SceneSharedRoot shared;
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
