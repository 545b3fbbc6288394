#pragma once
// This folder's creator table, one row per class tag: the preset views. The product
// joins it into its own (Core/Services/CreatorRows.h); a new creatable class adds its
// row here and nothing in the product.
#include <array>

#include "Core/Services/CreatorRows.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CQuickPresetSelector.h"

namespace kor {

constexpr auto presetViewCreators() {
    return std::array{
        // A popup list of programs, factory presets and stored banks.
        creatorRow<CDynListPresets>("ui:dynlist-presets"),
        // Reset, copy, A/B and the stored default preset.
        creatorRow<CPluginControl>("ui:plugin-control"),
        // A button titled with the current preset, popping up stock and user presets.
        creatorRow<CQuickPresetSelector>("ui:quick-preset-selector"),
        // The preset manager panel.
        creatorRow<CPresetManager>("ui:preset-manager"),
    };
}

} // namespace kor
