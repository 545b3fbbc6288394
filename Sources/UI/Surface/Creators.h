#pragma once
// This folder's creator table, one row per class tag: the control surface. The product
// joins it into its own (Core/Services/CreatorRows.h); a new creatable class adds its
// row here and nothing in the product.
#include <array>

#include "Core/Services/CreatorRows.h"

namespace kor {

constexpr auto surfaceCreators() {
    // None yet: the first row makes this std::array{creatorRow<CFoo>("ui:foo"), ...}.
    return std::array<CApplication::CCreatorEntry, 0>{};
}

} // namespace kor
