#pragma once
// kor::CButton, class tag "ui:button-base": the general button of the editor. A
// frame (or, with "is-picture", one image of its image set) that shows the view
// states "hover", "pushed", "temp-pushed" and "active", runs the view commands
// bound to its mouse events and keeps an active flag. Toggle, popup and
// shared-setting buttons are all this class; the description's view commands make
// the difference:
// - the active flag ("is-active") mirrors the ui-param child named
//   "ui-param-activity": a change from the user writes 1.0 or 0.0 to it as one
//   change (one undo step) unless "is-undo-disabled"; a change from the engine
//   only shows; an inactive activity parameter disables the button;
// - "shared-attr-toggle" flips the shared attribute named by "shared-attribute"
//   between "true" and "false";
// - with an "item-list" of three or more items a press opens the popup list; with
//   two, each click steps to the other item ("popup-result" with the next index);
//   one item or none, or a title of "---" or "?", leaves the value undefined and
//   (for the list) the button disabled.
// updatePushedState is the hook through which subclasses follow the pushed look.
#include <cstdint>

#include "Core/Foundation/cptr.h"
#include "Core/Text/CRectangle.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Controls/CFrame.h"

namespace kor {

class CDynListObject;
class CSharedAttribute;

class CButton : public CFrame, public CUIParamUpdateHandler {
public:
    // Both bases come from the pools; the button is one block.
    using CFrame::operator new;
    using CFrame::operator delete;

    static CObject* create(const CObjectHandlers* handlers);
    // The view's handlers, then the button's attributes and events.
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrImageSetIndex(CObject* object);
    static unsigned long _attrIsActive(CObject* object);
    static unsigned long _attrIsItemListEmpty(CObject* object);
    static unsigned long _attrIsTempPushed(CObject* object);
    static unsigned long _attrSelectedItem(CObject* object);
    static unsigned long _attrTitle(CObject* object);
    static unsigned long _onItemListUpdated(CObject* object);
    static unsigned long _onPopupToggleCheckPress(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onPopupToggleCheckRelease(CObject* object);
    static unsigned long _onSharedAttrToggle(CObject* object);

    ~CButton() override;

    // The frame's init, the settings (read once), the item list and the shared
    // attribute bound, the disabled state computed.
    unsigned long init() override;
    // A removed activity parameter or item list is forgotten.
    void performRemoveChild(CObject* child) override;

    // Disabled by "is-disabled", an empty item list or an inactive activity parameter.
    unsigned long attrIsDisabled() override;
    unsigned long onMouseCancel() override;
    unsigned long onMouseCancelR() override;
    unsigned long onMouseEnter() override;
    unsigned long onMouseExit() override;
    unsigned long onMousePress(CMap<CString, CAttribute>& args) override;
    unsigned long onMousePressR(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseRelease(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseReleaseR(CMap<CString, CAttribute>& args) override;
    // The view's handler, then "is-active" false.
    unsigned long onPopupClosed() override;
    // The view's toggle; an opened popup shows the button active and not pushed.
    unsigned long onPopupToggle(CMap<CString, CAttribute>& args) override;
    // The frame's handler; in picture mode the picture is placed again.
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    // The picture in picture mode, else the frame.
    void draw() override;

    // --- The ui-param owner's interface ---
    // Keeps the ui-param named "ui-param-activity".
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    // The activity parameter's value, rounded, becomes the active flag (no write back).
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;

    // --- Added operations, in their slot order ---
    virtual unsigned long attrImageSetIndex();
    virtual unsigned long attrIsItemListEmpty();
    virtual unsigned long attrIsActive();
    virtual unsigned long attrIsTempPushed();
    virtual unsigned long attrSelectedItem();
    virtual unsigned long attrTitle();
    virtual unsigned long onItemListUpdated();
    // Without an item list or with more than two items: "popup-toggle" on the button.
    virtual unsigned long onPopupToggleCheckPress(CMap<CString, CAttribute>& args);
    // With one or two items: "popup-result" with the next item's index.
    virtual unsigned long onPopupToggleCheckRelease();
    virtual unsigned long onSharedAttrToggle();
    // In picture mode the compact size is the picture's size at scale 1.
    unsigned long updateCompactSize() override;
    // Called with 1 whenever the button shows "pushed", with 0 when it stops;
    // nothing here.
    virtual unsigned long updatePushedState(int pushed);

    // Sets the active flag and its "active" state; with toParam the activity
    // parameter is written. Nothing when the flag already has the value.
    unsigned long setActiveState(bool active, bool toParam);
    // "is-value-undefined" and "is-item-list-empty" from the item list and the title.
    unsigned long updateDisabledState();

    // --- Fields ---
    // Picture mode alignment: -1 left (top), 0 centre, 1 right (bottom).
    int32_t picAlignH = -1;
    int32_t picAlignV = -1;
    // The image of the current range drawn in picture mode.
    int32_t imageSetIndex = 0;
    bool isActive = false;
    bool isInverse = false;
    bool isPicture = false;
    // A mouse button went down on the button and was not yet released or cancelled.
    bool isPressed = false;
    bool isRightClickAllowed = false;
    bool isTempPushed = false;
    bool isUndoDisabled = false;
    // Not owned (the object tree's).
    cptr<CDynListObject*> itemList;
    cptr<CUIParam*> activityParam;
    // Window position of the picture.
    CPointInt picCoords;
    cptr<CSharedAttribute*> sharedAttribute;

protected:
    CButton() = default;

private:
    // The number of items of the item list, generated again; 0 without one.
    int itemCount() const;
    // The mouse handlers' common steps: the flag, the commands, the pushed look.
    unsigned long press(const char* event);
    unsigned long finish(const char* event);
};

} // namespace kor
