#pragma once
// This folder's creator table, one row per class tag: what binds views to parameters
// and meter data. The product joins it into its own (Core/Services/CreatorRows.h); a
// new creatable class adds its row here and nothing in the product.
#include <array>

#include "Core/Services/CreatorRows.h"
#include "UI/Binding/CDynListValueList.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Binding/CParamGroupController.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Binding/CValueListAudio.h"
#include "UI/Binding/CViewStateSwitch.h"
#include "UI/Binding/CVizExchange.h"

namespace kor {

constexpr auto bindingCreators() {
    return std::array{
        // The dynamic list over a value list, the parameter bridge, the channel
        // group controller and selector, the user-interface parameter and its
        // value controller, the audio value list and the parameter-driven view
        // state switch.
        creatorRow<CDynListValueList>("ui:dynlist-value-list"),
        creatorRow<CLevelMeterListener>("ui:level-meter-listener"),
        creatorRow<CParamBridgeAudio>("ui:param-bridge"),
        creatorRow<CParamGroupController>("ui:param-group-controller"),
        creatorRow<CParamGroupSelector>("ui:param-group-selector"),
        creatorRow<CUIParam>("ui:ui-param"),
        creatorRow<CUIParamController>("ui:ui-param-controller"),
        creatorRow<CValueListAudio>("ui:value-list"),
        creatorRow<CViewStateSwitch>("ui:view-state-switch"),
        // The meters: the level-meter listener and the visualisation exchange.
        creatorRow<CVizExchange>("ui:viz-exchange"),
    };
}

} // namespace kor
