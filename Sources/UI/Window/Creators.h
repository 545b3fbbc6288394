#pragma once
// This folder's creator table, one row per class tag: the editor window, its events and
// its desktop services. The product joins it into its own
// (Core/Services/CreatorRows.h); a new creatable class adds its row here and nothing in
// the product.
#include <array>

#include "Core/Services/CreatorRows.h"
#include "UI/Window/CURLOpener.h"
#include "UI/Window/CWindow.h"

namespace kor {

constexpr auto windowCreators() {
    return std::array{
        creatorRow<CURLOpener>("ui:url-opener"),
        creatorRow<CWindow>("ui:window-renderer"),
    };
}

} // namespace kor
