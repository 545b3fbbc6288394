#pragma once
// This folder's creator table, one row per class tag: the Audio Unit transport of the
// engine-editor link, one connector for each end. The product joins it into its own
// (Core/Services/CreatorRows.h); a new creatable class adds its row here and nothing in
// the product.
#include <array>

#include "Audio/AU/CAudioInterfaceBaseConnectorAU.h"
#include "Audio/AU/CAudioInterfaceClientConnectorAU.h"
#include "Core/Services/CreatorRows.h"

namespace kor {

constexpr auto auCreators() {
    return std::array{
        creatorRow<CAudioInterfaceBaseConnectorAU>("audio:interface-base-connector-au"),
        creatorRow<CAudioInterfaceClientConnectorAU>("audio:interface-client-connector-au"),
    };
}

} // namespace kor
