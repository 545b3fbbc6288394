#pragma once
// This folder's creator table, one row per class tag: the MIDI controller table, the
// host parameters and their list, the preset registries. The product joins it into its
// own (Core/Services/CreatorRows.h); a new creatable class adds its row here and
// nothing in the product.
#include <array>

#include "Audio/Presets/CAudioCCTable.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Core/Services/CreatorRows.h"

namespace kor {

constexpr auto presetCreators() {
    return std::array{
        creatorRow<CAudioCCTable>("audio:cctable"),
        creatorRow<CAudioExtParam>("audio:ext-param"),
        creatorRow<CAudioExtParamList>("audio:ext-param-list"),
        creatorRow<CAudioParamRegistry>("audio:param-registry"),
    };
}

} // namespace kor
