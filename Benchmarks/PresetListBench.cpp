// The preset list's popup contents: generating the two-level list of the Session
// Bank, the Factory ROM and 4 stored banks of 64 routing presets each (list 0 and
// the four banks' lists, every preset checked for the routing features it needs,
// every fourth one marked as needing mid/side pairs this editor lacks), as the
// popup list asks for them when it opens and after every reload.
//
// The editor tree (beside an empty shared tree): root > "ui" (event-bridge owner) > a connector that drops
// what it is asked to send, the editor end, and the list with its banks filled in.
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ClassRegistration.h"
#include "Support/SceneLink.h"
#include "UI/Presets/CDynListPresets.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace kor;

namespace {

using kortest::sceneChild;

// The stored form of the "ms-pairs" item: 8 pairs, the first one in use or none.
CAudioPresetItem pairsItem(bool used) {
    CMemoryWriteBuffer out;
    out.writeString(CString("plugin.modMain.io-params.ms-pairs"));
    out.writeInt32(1); // version
    out.writeInt32(1); // element size
    out.writeInt32(0); // real values
    out.writeInt32(1); // groups
    out.writeInt32(8);
    for (int i = 0; i < 8; ++i)
        out.writeDouble(used && i < 2 ? 1.0 : 0.0);
    CAudioPresetItem item;
    out.exportToBuffer(item.data);
    item.data.realloc(out.getSize());
    return item;
}

struct Editor {
    static constexpr int kBanks = 4;
    static constexpr int kPresets = 64;

    Editor() {
        kortest::registerClass<CDynListPresets>("ui:dynlist-presets");
        CObject* ui = nullptr;
        root = kortest::makeSceneTree(ui);
        kortest::addSceneLink(ui);
        list = dynamic_cast<CDynListPresets*>(sceneChild(ui, "ui:dynlist-presets", "presets",
                                                         {{"interface-client", "ui.client"},
                                                          {"is-check-routing-compatibility", "true"},
                                                          {"is-mid-side", "false"}}));
        if (list == nullptr)
            std::abort();
        list->sharedBanks.banks.setItemCount(kBanks);
        for (int b = 0; b < kBanks; ++b) {
            CAudioPresetBank& bank = list->sharedBanks.banks[b];
            char name[32];
            std::snprintf(name, sizeof name, "Bank %d", b + 1);
            bank.name = name;
            bank.resize(kPresets);
            for (int p = 0; p < kPresets; ++p) {
                std::snprintf(name, sizeof name, "KRIO:Routing %d", p + 1);
                bank.getPreset(p).name = name;
                bank.getPreset(p).items.insertNode(CString("ms-pairs"))->value = pairsItem(p % 4 == 0);
            }
        }
    }
    ~Editor() { root->release(); }

    kortest::SceneSharedRoot shared;
    CObject* root = nullptr;
    CDynListPresets* list = nullptr;
};

// Generates list 0 and every stored bank's list with their records, as a popup
// that opens every level does; the records are dropped first, as a reload does.
void BM_PresetListTwoLevels(benchmark::State& state) {
    Editor editor;
    long long items = 0;
    for (auto _ : state) {
        editor.list->itemRecords.clear();
        for (int id = 0; id < 3 + Editor::kBanks; ++id) {
            CStructArray<CString, 32> texts;
            editor.list->generateList(id, texts);
            items += texts.getCount();
            benchmark::DoNotOptimize(texts.getCount());
        }
    }
    if (items != static_cast<long long>(state.iterations()) * (2 + Editor::kBanks + Editor::kBanks * Editor::kPresets))
        std::abort();
    state.counters["items"] = 2 + Editor::kBanks + Editor::kBanks * Editor::kPresets;
}
BENCHMARK(BM_PresetListTwoLevels)->Unit(benchmark::kMicrosecond);

} // namespace
