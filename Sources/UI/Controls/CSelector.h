#pragma once
// kor::CSelector (no class tag of its own): a row of buttons of which at most one
// is active, like radio buttons; the base of the channel-group, oversampling,
// palette and interface-scale selectors.
//
// The selector makes its buttons itself, each from the run-time template named by
// "button-tag": one per value of the value list named by "button-title-list", or
// "button-count" of them without a list (at most kMaxButtons). Each button is named
// "button" and gets a child "run-event-params" holding its "index" and six view
// commands that turn its mouse events into the selector's "button-released",
// "button-cancelled-r", "button-pressed-r", "button-released-r", "button-enter"
// and "button-exit", each carrying that index. A title "name<sep>identity" shows
// its name and keeps the whole text as the button's "real-title"; a refill of the
// list rebuilds the row and keeps the choice while the active button's identity is
// unchanged, otherwise the first button becomes active as a user's choice.
//
// setActiveButton's isUser tells a user's choice (a left release, the reset after
// a rebuild) from a follow-up (the attribute, a refresh); the subclasses pass on
// only the former.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Text/CString.h"
#include "UI/Views/CView.h"

namespace kor {

class CValueList;

class CSelector : public CView {
public:
    // The most buttons a selector makes; a larger count is cut with one log line.
    static constexpr int kMaxButtons = 64;

    // The view's handlers, then "active-button" and the button events.
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrActiveButton(CObject* object);
    static unsigned long _onButtonEnter(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onButtonExit(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onButtonCancelledR(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onButtonPressedR(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onButtonReleased(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onButtonReleasedR(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onRebuildButtons(CObject* object);

    ~CSelector() override;

    // The view's init, "separator-char", the title list (optional) and its
    // announcements, then the first row of buttons.
    unsigned long init() override;
    // A button that leaves the tree is forgotten.
    void performRemoveChild(CObject* child) override;

    // --- Added operations, in their slot order ---
    // Here setActiveButton(activeButton, false): nothing changes.
    virtual unsigned long refreshActiveButton();
    // Makes the button at index active and every other one inactive; an index
    // outside the row leaves none active (-1). Nothing when index is already active.
    virtual unsigned long setActiveButton(int index, bool isUser);
    virtual unsigned long attrActiveButton();
    // Nothing in the base.
    virtual unsigned long onButtonEnter(CMap<CString, CAttribute>& args);
    virtual unsigned long onButtonExit(CMap<CString, CAttribute>& args);
    virtual unsigned long onButtonCancelledR(CMap<CString, CAttribute>& args);
    virtual unsigned long onButtonPressedR(CMap<CString, CAttribute>& args);
    // setActiveButton(index, true); an unreadable index is -1.
    virtual unsigned long onButtonReleased(CMap<CString, CAttribute>& args);
    // Nothing in the base.
    virtual unsigned long onButtonReleasedR(CMap<CString, CAttribute>& args);
    virtual unsigned long onRebuildButtons();

    // Releases the old buttons (after the current event) and makes the new row.
    // A failure part-way keeps the buttons made so far.
    unsigned long rebuildButtons();

    int getButtonCount() const { return buttons.getCount(); }
    CObject* getButton(int index) const { return index >= 0 && index < buttons.getCount() ? buttons[index] : nullptr; }
    // The "real-title" of the button at index; empty outside the row.
    CString getRealTitle(int index) const;
    // The text shown for a title: the part before the last separator, else all of it.
    static CString shownTitle(const CString& title, const CString& separator);
    // The identity of a title: the text after the last separator's first
    // character, else all of it.
    static CString identityOf(const CString& title, const CString& separator);

    // --- Fields ---
    // -1: none active; -2: not chosen yet (creation, and during a rebuild's reset).
    int32_t activeButton = -2;
    // Children of the selector (the tree's), in row order.
    CArray<CObject*, 8 * static_cast<int>(sizeof(void*))> buttons;
    // Not owned; null without "button-title-list".
    CValueList* titleList = nullptr;
    CString separatorChar;
    // 0 or more: the row has this many buttons whatever the title list holds (the
    // palette selector's one per palette); -1: the list or "button-count" decides.
    int32_t fixedButtonCount = -1;

protected:
    CSelector() = default;
};

} // namespace kor
