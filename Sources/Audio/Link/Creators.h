#pragma once
// This folder's creator table, one row per class tag: the engine end (the instance's
// undo history), the editor end and the visualisation collector. The product joins it
// into its own (Core/Services/CreatorRows.h); a new creatable class adds its row here
// and nothing in the product.
#include <array>

#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Core/Services/CreatorRows.h"

namespace kor {

constexpr auto linkCreators() {
    return std::array{
        creatorRow<CAudioInterfaceBase>("audio:interface-base"),
        creatorRow<CAudioInterfaceClient>("audio:interface-client"),
        creatorRow<CAudioVizCollector>("audio:viz-collector"),
    };
}

} // namespace kor
