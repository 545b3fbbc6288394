// The routing labels of the audio value list for 8 internal channels in the three
// routing label modes: one updateRoutingValues (the routing read through the
// list's ui-params, the working maps and the texts) per iteration.
//
// The editor tree: root > "ui" (event-bridge owner) > a connector that drops what
// it is asked to send, the editor end (8 inputs), the group selector on group 0,
// the routing bridges (doubles answering from tables: 8 channels in group 0, input
// i routed to channel i, channels A/B and C/D paired) and the three lists.
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Support/ClassRegistration.h"
#include "Support/SceneLink.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CValueListAudio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace kor;

namespace {

// A single-group parameter of fixed elements: real values and texts from tables.
class TableBridge : public CParamBridge {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* object = new TableBridge;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) { CObject::registerHandlers(table); }
    bool isActive() const override { return true; }
    int getElementCount(int) override { return static_cast<int>(values.size()); }
    void getRealValue(int, int e, double* out) override { out[0] = values[static_cast<size_t>(e)]; }
    void getStringValue(int, int e, int, CString& text, int) override {
        text = CString(texts[static_cast<size_t>(e)].c_str());
    }
    CString getDefStringValue(int, int) override { return CString(); }
    std::vector<double> values;
    std::vector<std::string> texts;

protected:
    TableBridge() = default;
};

using kortest::sceneCheck;
using kortest::sceneChild;

struct Editor {
    Editor() {
        kortest::registerClass<CParamGroupSelector>("ui:param-group-selector");
        kortest::registerClass<CUIParam>("ui:ui-param");
        kortest::registerClass<CValueListAudio>("ui:value-list");
        kortest::registerClass<TableBridge>("bench:table-bridge");

        CObject* ui = nullptr;
        root = kortest::makeSceneTree(ui);
        CAudioInterfaceClient* client = kortest::addSceneLink(ui, "interface-client").client;
        client->updateIOChannelCounts(8, 2, 0);
        sceneChild(ui, "ui:param-group-selector", "groupsel", {{"interface-client", "ui.interface-client"}});
        table(ui, "grouping-bridge", {0, 0, 0, 0, 0, 0, 0, 0}, {});
        table(ui, "group-names-bridge", {0, 0, 0, 0, 0, 0, 0, 0}, {"Main", "2", "3", "4", "5", "6", "7", "8"});
        table(ui, "in-channel-names-bridge", {0, 0, 0, 0, 0, 0, 0, 0},
              {"L", "R", "Ls", "Rs", "C", "LFE", "Lb", "Rb"});
        table(ui, "in-routing-bridge", {1, 2, 3, 4, 5, 6, 7, 8}, {});
        table(ui, "ms-pairs-bridge", {1, 1, 2, 2, 0, 0, 0, 0}, {});
        for (const char* mode : {"full", "active-channels", "active-groups"})
            lists.push_back(
                dynamic_cast<CValueListAudio*>(sceneChild(ui, "ui:value-list", mode,
                                                          {{"mode", "audio-routing-labels"},
                                                           {"routing-label-mode", mode},
                                                           {"group-selector", "ui.groupsel"},
                                                           {"routing-label-disable-current", "false"}})));
        for (CValueListAudio* list : lists)
            if (list == nullptr || list->values.getCount() == 0)
                std::abort();
    }
    ~Editor() { root->release(); }

    static void table(CObject* ui, const char* name, const std::vector<double>& values,
                      const std::vector<std::string>& texts) {
        auto* bridge = dynamic_cast<TableBridge*>(sceneChild(ui, "bench:table-bridge", name, {}));
        bridge->values = values;
        bridge->texts = texts;
    }

    kortest::SceneSharedRoot shared;
    CObject* root = nullptr;
    std::vector<CValueListAudio*> lists;
};

void runLabels(benchmark::State& state, int mode) {
    Editor editor;
    CValueListAudio* list = editor.lists[static_cast<size_t>(mode)];
    CValueList::CStringList items;
    for (auto _ : state) {
        items.setItemCount(0);
        sceneCheck(list->updateRoutingValues(items));
        benchmark::DoNotOptimize(items.getCount());
    }
    if (items.getCount() == 0)
        std::abort();
}

void BM_RoutingLabels_8_channels_full(benchmark::State& state) { runLabels(state, 0); }
void BM_RoutingLabels_8_channels_active_channels(benchmark::State& state) { runLabels(state, 1); }
void BM_RoutingLabels_8_channels_active_groups(benchmark::State& state) { runLabels(state, 2); }

} // namespace

BENCHMARK(BM_RoutingLabels_8_channels_full)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoutingLabels_8_channels_active_channels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoutingLabels_8_channels_active_groups)->Unit(benchmark::kMicrosecond);
