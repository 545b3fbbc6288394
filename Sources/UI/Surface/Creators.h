#pragma once
// This folder's creator table, one row per class tag: the control surface, its
// groups and the control array. The product joins it into its own
// (Core/Services/CreatorRows.h); a new creatable class adds its row here and
// nothing in the product.
#include <array>

#include "Core/Services/CreatorRows.h"
#include "UI/Surface/CControlArray.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Surface/CControlSurfaceGroup.h"

namespace kor {

constexpr auto surfaceCreators() {
    return std::array{
        creatorRow<CControlSurface>("ui:control-surface"),
        // A group of the surface's points with its ui-params.
        creatorRow<CControlSurfaceGroup>("ui:control-surface-group"),
        // Children per object of a list or a parameter.
        creatorRow<CControlArray>("ui:control-array"),
    };
}

} // namespace kor
