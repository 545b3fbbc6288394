#pragma once
// This folder's creator table, one row per class tag: the text engine and text views.
// The product joins it into its own (Core/Services/CreatorRows.h); a new creatable
// class adds its row here and nothing in the product.
#include <array>

#include "Core/Objects/CObject.h"
#include "Core/Services/CreatorRows.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CValueList.h"

namespace kor {

constexpr auto textCreators() {
    return std::array{
        // The text view.
        creatorRow<CTextView>("ui:textview"),
        // A paragraph of the text mark-up that text views read: a plain object.
        creatorRow<CObject>("ui:textview-p"),
        // A value list of manual items.
        creatorRow<CValueList>("ui:value-list-manual"),
    };
}

} // namespace kor
