#pragma once
// kor::CSelectorGroup, class tag "ui:selector-group": the channel-group selector.
// Its buttons stand for the active channel groups (titles "name;number", the
// number counted from 1) and it keeps in step, both ways, with the parameter group
// selector named by "group-selector": a user's choice sets that group, and every
// "group-change" makes the matching button active without setting it back.
//
// The right mouse button couples it to the selector named by
// "group-selector-opposite" (looked up on first use): while the right button is
// held on button i, button i of the opposite selector shows "temp-pushed"
// (leaving and entering button i takes it away and back); the release selects i
// there as a user's choice, a cancel selects nothing.
//
// A button's group number is the integer after the last ";" of its "real-title"
// (the whole text without one), 0 when it is not an integer; it stands for group
// index number - 1, so a title without a number stands for -1.
#include <cstdint>

#include "UI/Controls/CSelector.h"

namespace kor {

class CParamGroupSelector;

class CSelectorGroup : public CSelector {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The selector's handlers, then "group-change".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onGroupChange(CObject* object, CMap<CString, CAttribute>& args);

    ~CSelectorGroup() override;

    // The view's initAttrs, then the group selector (optional), its announcements
    // and the button of its current group.
    unsigned long initAttrs() override;

    // The button of the group selector's current group; nothing without one.
    unsigned long refreshActiveButton() override;
    // The base's switch; a user's change sets the group selector's group.
    unsigned long setActiveButton(int index, bool isUser) override;
    unsigned long onButtonEnter(CMap<CString, CAttribute>& args) override;
    unsigned long onButtonExit(CMap<CString, CAttribute>& args) override;
    unsigned long onButtonCancelledR(CMap<CString, CAttribute>& args) override;
    unsigned long onButtonPressedR(CMap<CString, CAttribute>& args) override;
    unsigned long onButtonReleasedR(CMap<CString, CAttribute>& args) override;

    // --- Added operations ---
    // The group selector's "group-change": the button of that group, not passed back.
    virtual unsigned long onGroupChange(CMap<CString, CAttribute>& args);

    // The first button standing for groupIndex becomes active; none: nothing changes.
    unsigned long setActiveButtonByGroup(int groupIndex, bool isUser);
    // Shows (isPushed) or clears the temporary push of the opposite selector's
    // button at index.
    unsigned long affectOpposite(int index, bool isPushed);
    // The group number a button's real title carries (see above), in 64 bits.
    static long long groupNumberOf(const CString& realTitle);

    // --- Fields ---
    // Not owned; found on the first right-button event.
    CSelectorGroup* oppositeSelector = nullptr;
    // Not owned; null without "group-selector".
    CParamGroupSelector* groupSelector = nullptr;
    // The button the right mouse button is held on; -1 when none.
    int32_t rightPressedIndex = -1;

protected:
    CSelectorGroup() = default;
};

} // namespace kor
