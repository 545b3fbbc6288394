#pragma once
// This folder's creator table, one row per class tag: the view tree. The product joins
// it into its own (Core/Services/CreatorRows.h); a new creatable class adds its row
// here and nothing in the product.
#include <array>

#include "Core/Services/CreatorRows.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/CWindowSharedData.h"

namespace kor {

constexpr auto viewCreators() {
    return std::array{
        // The view, its child objects and the data the views of one window share.
        creatorRow<CView>("ui:view"),
        creatorRow<CViewColorSlot>("ui:view-color-slot"),
        creatorRow<CViewCommand>("ui:view-command"),
        creatorRow<CViewState>("ui:view-state"),
        creatorRow<CWindowSharedData>("ui:window-shared-data"),
    };
}

} // namespace kor
