#pragma once
// This folder's creator table, one row per class tag: the graphics resources (brush
// sets, fonts, image sets, palettes) and the colour swatch. The product joins it into
// its own (Core/Services/CreatorRows.h); a new creatable class adds its row here and
// nothing in the product.
#include <array>

#include "Core/Services/CreatorRows.h"
#include "UI/Graphics/CBrushSetObject.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Graphics/CFontObject.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Graphics/CPaletteObject.h"

namespace kor {

constexpr auto graphicsCreators() {
    return std::array{
        creatorRow<CBrushSetObject>("brushset"),
        creatorRow<CFontObject>("font"),
        creatorRow<CImageSetObject>("imageset"),
        creatorRow<CPaletteObject>("palette"),
        creatorRow<CColorSwatch>("ui:color-swatch"),
    };
}

} // namespace kor
