#pragma once
// This folder's creator table, one row per class tag: the control surface and the
// control array. The product joins it into its own (Core/Services/CreatorRows.h); a
// new creatable class adds its row here and nothing in the product.
#include <array>

#include "Core/Services/CreatorRows.h"
#include "UI/Surface/CControlArray.h"
#include "UI/Surface/CControlSurface.h"

namespace kor {

constexpr auto surfaceCreators() {
    return std::array{
        creatorRow<CControlSurface>("ui:control-surface"),
        // Children per object of a list or a parameter.
        creatorRow<CControlArray>("ui:control-array"),
    };
}

} // namespace kor
