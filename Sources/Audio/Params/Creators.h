#pragma once
// This folder's creator table, one row per class tag: parameter definitions,
// allocations, the collector, filters and remaps. The product joins it into its own
// (Core/Services/CreatorRows.h); a new creatable class adds its row here and nothing in
// the product.
#include <array>

#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Core/Services/CreatorRows.h"

namespace kor {

constexpr auto paramCreators() {
    return std::array{
        creatorRow<CAudioParamDef>("audio:param"),
        creatorRow<CAudioParamAllocDef>("audio:param-alloc"),
        creatorRow<CAudioParamCollector>("audio:param-collector"),
        creatorRow<CAudioParamFilterInvertDef>("audio:param-filter-invert"),
        creatorRow<CAudioParamRemapDef>("audio:param-remap"),
    };
}

} // namespace kor
