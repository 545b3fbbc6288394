#pragma once
// This folder's creator table, one row per class tag: the standard controls. The
// product joins it into its own (Core/Services/CreatorRows.h); a new creatable class
// adds its row here and nothing in the product.
#include <array>

#include "Core/Services/CreatorRows.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CGroupLabel.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSelectorGroup.h"
#include "UI/Controls/CSelectorOversampling.h"
#include "UI/Controls/CSelectorPalette.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CWinDrag.h"

namespace kor {

constexpr auto controlCreators() {
    return std::array{
        // The frame and the window-drag frame.
        creatorRow<CFrame>("ui:frame"),
        // The undo history control.
        creatorRow<CHistory>("ui:history"),
        // The drawn level meter and the level-meter base view.
        creatorRow<CLevelMeter>("ui:level-meter"),
        creatorRow<CLevelMeterBase>("ui:level-meter-base"),
        // The value range of meters and rulers.
        creatorRow<CMinMax>("ui:min-max"),
        // The ruler beside a ruled view.
        creatorRow<CRuler>("ui:ruler"),
        // The scroll and zoom bar of a scrollable view.
        creatorRow<CScrollerBar>("ui:scroller-bar"),
        creatorRow<CWinDrag>("ui:window-drag"),
        // The picture and the overlay gradient.
        creatorRow<CPicture>("ui:picture"),
        creatorRow<CGradient>("ui:overlay-gradient"),
        // The knob and its scale labels.
        creatorRow<CKnob>("ui:knob"),
        creatorRow<CKnobLabels>("ui:knob-labels"),
        // The read-out, a text view.
        creatorRow<CReadOut>("ui:readout"),
        // The button and the A/B button.
        creatorRow<CButtonAB>("ui:button-ab"),
        creatorRow<CButton>("ui:button-base"),
        // The selectors: channel group, oversampling level, palette, interface scale.
        creatorRow<CSelectorGroup>("ui:selector-group"),
        creatorRow<CSelectorOversampling>("ui:selector-oversampling"),
        creatorRow<CSelectorPalette>("ui:selector-palette"),
        creatorRow<CSelectorScale>("ui:selector-scale"),
        // The group label, an auto-scrolling text view.
        creatorRow<CGroupLabel>("ui:group-label"),
    };
}

} // namespace kor
