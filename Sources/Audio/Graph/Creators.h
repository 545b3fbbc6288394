#pragma once
// This folder's creator table, one row per class tag: bypass states, graph definitions
// and their links. The product joins it into its own (Core/Services/CreatorRows.h); a
// new creatable class adds its row here and nothing in the product.
#include <array>

#include "Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Core/Services/CreatorRows.h"

namespace kor {

constexpr auto graphCreators() {
    return std::array{
        creatorRow<CAudioProcessBypassStateDef>("audio:process-bypass-state"),
        creatorRow<CAudioProcessDef>("audio:process-def"),
        creatorRow<CAudioProcessLinkDef>("audio:process-link"),
    };
}

} // namespace kor
