// The shared user banks: 16 banks of 64 presets, each preset with 34 items of 96
// bytes (about the size of a master preset), written as a bank list into the
// product's application data store (export, compression, a temporary file renamed
// over the item) and read back from the file (decompression, checked import).
#include "Audio/Presets/CSharedBankStore.h"
#include "Core/Services/CApplicationData.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kor;

namespace {

void fillBanks(CAudioPresetBankList& list) {
    list.banks.setItemCount(16);
    for (int b = 0; b < 16; ++b) {
        CAudioPresetBank& bank = list.banks[b];
        bank.name = CString("Bank ") + itos(b);
        bank.resize(64);
        for (int p = 0; p < 64; ++p) {
            CAudioPreset& preset = bank.getPreset(p);
            preset.name = CString("9qkx:Preset ") + itos(p);
            for (int i = 0; i < 34; ++i) {
                auto& data = preset.items.insertNode(CString("modDeepThump.param-") + itos(i))->value.data;
                data.realloc(96);
                for (int k = 0; k < 96; ++k)
                    data[k] = static_cast<unsigned char>((b * 131 + p * 31 + i * 7 + k) & 0xff);
            }
        }
    }
}

void BM_SharedBanksStoreAndReload(benchmark::State& state) {
    char folder[] = "/tmp/dt-bench-banks-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const char* previousHome = std::getenv("XDG_CONFIG_HOME");
    const std::string savedHome = previousHome != nullptr ? previousHome : "";
    setenv("XDG_CONFIG_HOME", folder, 1);
    CLocalData* previous = LocalData;
    CLocalData store("Korvalo", "Audio Plug-Ins", "Deep Thump");
    LocalData = &store;

    CAudioPresetBankList banks;
    fillBanks(banks);
    CAudioPresetBankList back;
    const CString item("shared-banks");
    for (auto _ : state) {
        if (CSharedBankStore::write(false, item, banks, nullptr) != 0)
            state.SkipWithError("write failed");
        store.resetForTesting(); // read the file, not the cache
        CSharedBankStore::CReadResult read;
        if (CSharedBankStore::read(false, item, back, read) != 0 || !read.isRead)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.banks.getCount());
    }
    state.counters["presets"] = static_cast<double>(16 * 64);

    LocalData = previous;
    if (previousHome != nullptr)
        setenv("XDG_CONFIG_HOME", savedHome.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SharedBanksStoreAndReload)->Unit(benchmark::kMillisecond);

} // namespace
