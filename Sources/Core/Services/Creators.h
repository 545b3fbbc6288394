#pragma once
// Core's creator table, one row per class tag: Core's creatable classes, of Objects and
// Services. The product joins it into its own (Core/Services/CreatorRows.h); a new
// creatable class adds its row here and nothing in the product.
#include <array>

#include "Core/Objects/CAttrDoubler.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/Services/CTimer.h"
#include "Core/Services/CreatorRows.h"

namespace kor {

constexpr auto coreCreators() {
    return std::array{
        creatorRow<CAttrDoubler>("core:attr-doubler"),
        creatorRow<CGlobalSettings>("core:global-settings"),
        creatorRow<CObject>("core:object"),
        creatorRow<CSharedAttribute>("core:shared-attribute"),
        creatorRow<CTimer>("core:timer"),
        creatorRow<CStdEventBridge>("ui:ui-event-bridge"),
    };
}

} // namespace kor
