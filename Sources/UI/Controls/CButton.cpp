// The button: states from the mouse, the active flag and its activity parameter,
// the shared-attribute toggle, item-list popups and two-item stepping, picture mode.
#include "UI/Controls/CButton.h"

#include <cmath>

#include "Core/Foundation/CArray.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "UI/Binding/CDynListObject.h"
#include "UI/Binding/CDynListValueList.h"
#include "UI/Views/CSectorMap.h"

// Names the error source behind thisSource; the methods below pass failures on through it, tagged
// with m_fullName while the button still exists.
KOR_ERROR_SOURCE("Sources/UI/Controls/CButton")

namespace kor {

namespace {

// "center" 0, the far-edge word 1, anything else (or nothing) -1.
int alignmentOf(const CString& value, const char* farEdge) {
    // Only the two known words match: the horizontal call maps "right" to 1, "center" to 0 and
    // "left" or an unset value to -1, while the vertical call uses "bottom" as its far edge.
    if (value == CString("center"))
        return 0;
    return value == CString(farEdge) ? 1 : -1;
}

// The user-interface scale, never 0.
double uiScale() {
    const double scale = LocalSettings.getScale();
    // Falls back to 1.0 for a zero or negative scale, so updateCompactSize never divides by zero.
    return scale > 0.0 ? scale : 1.0;
}

} // namespace

CObject* CButton::create(const CObjectHandlers* handlers) {
    auto* button = new CButton;
    button->setHandlers(handlers);
    return button;
}

void CButton::registerHandlers(CObjectHandlers& table) {
    // The frame's entries go in first; each name below then routes to a static stub that forwards
    // to the matching virtual member.
    CFrame::registerHandlers(table);
    table.regAttr("image-set-index", &_attrImageSetIndex);
    table.regAttr("is-active", &_attrIsActive);
    table.regAttr("is-item-list-empty", &_attrIsItemListEmpty);
    table.regAttr("is-temp-pushed", &_attrIsTempPushed);
    table.regAttr("selected-item", &_attrSelectedItem);
    table.regAttr("title", &_attrTitle);
    table.regEvent("item-list-updated", &_onItemListUpdated);
    table.regEvent("popup-toggle-check-press", &_onPopupToggleCheckPress);
    table.regEvent("popup-toggle-check-release", &_onPopupToggleCheckRelease);
    table.regEvent("shared-attr-toggle", &_onSharedAttrToggle);
}

// Each stub holds a CLifeGuard: when the handler has destroyed the button, the error is passed on
// without reading m_fullName from it.
#define KOR_BUTTON_STUB(Name)                                                                                \
    unsigned long CButton::_##Name(CObject* object) {                                                        \
        auto* button = static_cast<CButton*>(object);                                                        \
        const CLifeGuard life(button);                                                                       \
        if (unsigned long error = button->Name())                                                            \
            return life.gone() ? thisSource.passOn(error) : thisSource.at(button->m_fullName).passOn(error); \
        return 0;                                                                                            \
    }
// One stub per handler without arguments; _onPopupToggleCheckPress, which takes arguments, is
// written out below in the same pattern.
KOR_BUTTON_STUB(attrImageSetIndex)
KOR_BUTTON_STUB(attrIsActive)
KOR_BUTTON_STUB(attrIsItemListEmpty)
KOR_BUTTON_STUB(attrIsTempPushed)
KOR_BUTTON_STUB(attrSelectedItem)
KOR_BUTTON_STUB(attrTitle)
KOR_BUTTON_STUB(onItemListUpdated)
KOR_BUTTON_STUB(onPopupToggleCheckRelease)
KOR_BUTTON_STUB(onSharedAttrToggle)
#undef KOR_BUTTON_STUB

unsigned long CButton::_onPopupToggleCheckPress(CObject* object, CMap<CString, CAttribute>& args) {
    auto* button = static_cast<CButton*>(object);
    const CLifeGuard life(button);
    if (unsigned long error = button->onPopupToggleCheckPress(args))
        return life.gone() ? thisSource.passOn(error) : thisSource.at(button->m_fullName).passOn(error);
    return 0;
}

CButton::~CButton() = default;

// --- Life ---

unsigned long CButton::init() {
    // The frame is initialised first; the settings below are read only here, so later changes to
    // "is-picture", the alignments or the flags are not seen.
    if (unsigned long error = CFrame::init())
        return thisSource.at(m_fullName).passOn(error);
    isPicture = getBoolAttribute("is-picture", false);
    if (isPicture) {
        // Alignment is only read in picture mode; otherwise both stay at -1.
        picAlignH = alignmentOf(getStringAttribute("pic-alignment-h"), "right");
        picAlignV = alignmentOf(getStringAttribute("pic-alignment-v"), "bottom");
    }
    isInverse = getBoolAttribute("is-inverse", false);
    isRightClickAllowed = getBoolAttribute("is-right-click-allowed", false);
    isUndoDisabled = getBoolAttribute("is-undo-disabled", false);
    // Binds itemList to the list named by "item-list" and names "item-list-updated" as the event
    // for its changes, which is routed to onItemListUpdated.
    if (unsigned long error = CDynListValueList::assignValueList(this, itemList, CString("item-list"),
                                                                 CString("item-list-updated"), false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = findObjectByAttr(sharedAttribute, CString("shared-attribute"), false))
        return thisSource.at(m_fullName).passOn(error);
    // Runs last because it reads itemList and the title.
    if (unsigned long error = updateDisabledState())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CButton::performRemoveChild(CObject* child) {
    // The pointers are cleared before the frame removes the child, so itemCount, attrIsDisabled
    // and updateParamState never reach a removed list or parameter.
    if (child != nullptr && child == static_cast<CObject*>(activityParam.get()))
        activityParam = nullptr;
    if (child != nullptr && child == static_cast<CObject*>(itemList.get()))
        itemList = nullptr;
    CFrame::performRemoveChild(child);
}

// --- Parameters ---

void CButton::registerParam(CUIParam* param) {
    // Only a parameter named "ui-param-activity" is kept; a later one with that name replaces the
    // earlier one.
    if (param != nullptr && param->getStringAttribute(CString("name"), CString()) == CString("ui-param-activity"))
        activityParam = param;
}

void CButton::activateParam(CUIParam*) {
    // The parameter's active state is a disabled condition, so it is recomputed; this void
    // callback cannot return the error, so it is echoed.
    unsigned long error = attrIsDisabled();
    if (error != 0)
        CSystem::echoErrorCodeInfo(error);
}

void CButton::deactivateParam(CUIParam*) {
    unsigned long error = attrIsDisabled();
    if (error != 0)
        CSystem::echoErrorCodeInfo(error);
}

unsigned long CButton::updateParamState(CUIParam* param, int, int) {
    // Updates from any other parameter are ignored.
    if (param == nullptr || param != activityParam.get())
        return 0;
    // getRealValue reads 0 while the parameter is inactive.
    const bool active = std::lround(param->getRealValue(0)) != 0;
    // After rounding, 0.4 reads as inactive and 0.6 as active; a value matching the flag writes
    // nothing.
    if (active == isActive)
        return 0;
    // The attribute first, then the flag with toParam false, so a change from the parameter is
    // shown but never written back to it.
    if (unsigned long error = setAttribute(CString("is-active"), CAttribute(active), false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setActiveState(active, false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::setActiveState(bool active, bool toParam) {
    // isActive is set before the parameter write, so if that write reports back through
    // updateParamState the values already match and it returns at once.
    if (active == isActive)
        return 0;
    isActive = active;
    if (toParam && activityParam.get() != nullptr) {
        // One user change: the bracket opens the parameter's change (one undo step,
        // one host gesture) at the write and closes it at its end.
        CUIParam* param = activityParam;
        const double value = active ? 1.0 : 0.0;
        // With isUndoDisabled the write is a bare setRealValue, with no change bracket.
        if (!isUndoDisabled)
            param->beginChange(false, -1);
        param->setRealValue(0, &value);
        if (!isUndoDisabled)
            param->endChange();
    }
    // isInverse flips the shown state: active with inverse unsets "active", inactive with inverse
    // sets it.
    const unsigned long error =
        isActive != isInverse ? setState(CString("active"), false) : unsetState(CString("active"), false);
    if (error != 0)
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Disabled state ---

int CButton::itemCount() const {
    // The list is generated into a temporary array just to count it, so each call redoes the whole
    // generation.
    CDynListObject* list = itemList;
    if (list == nullptr)
        return 0;
    CStructArray<CString, 32> items;
    list->generateList(0, items);
    return items.getCount();
}

unsigned long CButton::updateDisabledState() {
    // No list means not empty; zero or one items count as empty.
    const bool itemListEmpty = itemList.get() != nullptr && itemCount() <= 1;
    const CAttribute* title = getAttribute(CString("title"));
    const CString* text = title != nullptr ? title->getString() : nullptr;
    // A missing title or one without a string is never undefined; only the exact texts "---" and
    // "?" are.
    const bool titleUndefined = text != nullptr && (*text == CString("---") || *text == CString("?"));
    // A two-item list with title "?" sets is-value-undefined true while is-item-list-empty stays
    // false.
    if (unsigned long error =
            setAttribute(CString("is-value-undefined"), CAttribute(itemListEmpty || titleUndefined), true))
        return thisSource.at(m_fullName).passOn(error);
    // Its registered handler, attrIsItemListEmpty, then recomputes the disabled state.
    if (unsigned long error = setAttribute(CString("is-item-list-empty"), CAttribute(itemListEmpty), true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::attrIsDisabled() {
    CUIParam* param = activityParam;
    // Any one condition disables; without an activity parameter only the two attributes count.
    const bool disabled = (param != nullptr && !param->checkActiveState()) || getBoolAttribute("is-disabled", false) ||
                          getBoolAttribute("is-item-list-empty", false);
    if (unsigned long error = setIsDisabled(disabled))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Attributes ---

unsigned long CButton::attrImageSetIndex() {
    // The index is always stored; only in picture mode does it redraw, recompute the view area's
    // compact size and queue the view area for update.
    imageSetIndex = getIntAttribute("image-set-index", 0);
    if (isPicture) {
        redraw();
        if (viewArea != nullptr && viewArea->expressionSystem != nullptr) {
            viewArea->expressionSystem->compactSizeObject(viewArea);
            viewArea->addToUpdateList();
        }
    }
    return 0;
}

unsigned long CButton::attrIsActive() {
    // Unlike updateParamState, this path writes the activity parameter (toParam true).
    if (unsigned long error = setActiveState(getBoolAttribute("is-active", false), true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::attrIsItemListEmpty() {
    if (unsigned long error = attrIsDisabled())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::attrIsTempPushed() {
    const bool pushed = getBoolAttribute("is-temp-pushed", false);
    // Setting the same value twice does nothing.
    if (pushed == isTempPushed)
        return 0;
    isTempPushed = pushed;
    const unsigned long error =
        pushed ? setState(CString("temp-pushed"), false) : unsetState(CString("temp-pushed"), false);
    if (error != 0)
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::attrSelectedItem() {
    // A new selection, like a new title or list, recomputes the undefined and empty flags.
    if (unsigned long error = updateDisabledState())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::attrTitle() {
    if (unsigned long error = updateDisabledState())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::onItemListUpdated() {
    // A changed list may cross the one- or two-item boundary, so the flags are recomputed.
    if (unsigned long error = updateDisabledState())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Popups and the shared attribute ---

unsigned long CButton::onPopupToggleCheckPress(CMap<CString, CAttribute>& args) {
    // Two items or fewer never open the popup, since the release steps instead; without any list
    // the popup toggle always runs.
    if (itemList.get() != nullptr && itemCount() <= 2)
        return 0;
    if (unsigned long error = runEvent(CString("popup-toggle"), args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::onPopupToggleCheckRelease() {
    if (itemList.get() == nullptr)
        return 0;
    const int count = itemCount();
    // With more than two items the press has already opened the popup.
    if (count > 2)
        return 0;
    // Wraps around: with two items selection 0 gives 1 and 1 gives 0; with one item or none the
    // index sent is 0.
    int next = getIntAttribute("selected-item", 0) + 1;
    if (next >= count)
        next = 0;
    CMap<CString, CAttribute> args;
    args.insertNode(CString("index"))->value.setInt(next);
    if (unsigned long error = runEvent(CString("popup-result"), args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::onPopupToggle(CMap<CString, CAttribute>& args) {
    const CLifeGuard life(this);
    if (unsigned long error = CFrame::onPopupToggle(args))
        return life.gone() ? thisSource.passOn(error) : thisSource.at(m_fullName).passOn(error);
    // The frame's toggle may destroy the button; an empty popupWindowPath afterwards means no
    // popup is open, so nothing changes.
    if (life.gone() || popupWindowPath.empty())
        return 0;
    if (unsigned long error = setAttribute(CString("is-active"), CAttribute(true), true))
        return thisSource.at(m_fullName).passOn(error);
    // press checks isPressed after its command, so a press whose command opened the popup never
    // sets "pushed".
    isPressed = false;
    if (unsigned long error = unsetState(CString("pushed"), false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updatePushedState(0))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::onPopupClosed() {
    if (unsigned long error = CFrame::onPopupClosed())
        return thisSource.at(m_fullName).passOn(error);
    // Undoes the active look that onPopupToggle set.
    if (unsigned long error = setAttribute(CString("is-active"), CAttribute(false), true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::onSharedAttrToggle() {
    CSharedAttribute* shared = sharedAttribute;
    if (shared == nullptr)
        return 0;
    // The shared object names the attribute to flip; its current value (false when missing) is
    // read and the opposite is written as "true" or "false".
    const CString name = shared->getStringAttribute(CString("attribute"));
    const bool value = shared->getBoolAttribute(name, false);
    if (unsigned long error = shared->setValue(CString(value ? "false" : "true")))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Mouse ---

unsigned long CButton::press(const char* event) {
    // Set before the command so the command can clear it, as onPopupToggle does.
    isPressed = true;
    const CLifeGuard life(this);
    if (unsigned long error = runCommand(CString(event), nullptr))
        return life.gone() ? thisSource.passOn(error) : thisSource.at(m_fullName).passOn(error);
    // A command may have opened a popup or cancelled the press.
    if (life.gone() || !isPressed)
        return 0;
    // Reached only if the button survived and is still pressed.
    if (unsigned long error = setState(CString("pushed"), false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updatePushedState(1))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::finish(const char* event) {
    // Unlike press, "pushed" is always unset and the hook called with 0, even if press never set
    // them.
    isPressed = false;
    const CLifeGuard life(this);
    if (unsigned long error = runCommand(CString(event), nullptr))
        return life.gone() ? thisSource.passOn(error) : thisSource.at(m_fullName).passOn(error);
    if (life.gone())
        return 0;
    if (unsigned long error = unsetState(CString("pushed"), false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updatePushedState(0))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::onMousePress(CMap<CString, CAttribute>&) {
    return press("mouse-press");
}

unsigned long CButton::onMouseRelease(CMap<CString, CAttribute>&) {
    return finish("mouse-release");
}

unsigned long CButton::onMouseCancel() {
    return finish("mouse-cancel");
}

unsigned long CButton::onMousePressR(CMap<CString, CAttribute>&) {
    // Right-button events do nothing unless "is-right-click-allowed" was set at init.
    return isRightClickAllowed ? press("mouse-press-r") : 0;
}

unsigned long CButton::onMouseReleaseR(CMap<CString, CAttribute>&) {
    return isRightClickAllowed ? finish("mouse-release-r") : 0;
}

unsigned long CButton::onMouseCancelR() {
    return isRightClickAllowed ? finish("mouse-cancel-r") : 0;
}

unsigned long CButton::onMouseEnter() {
    // A disabled button neither changes hover states nor runs the command.
    if (getIsDisabled())
        return 0;
    // Re-entering while the mouse is still down restores the pushed look along with hover.
    if (isPressed) {
        if (unsigned long error = setState(CString("hover pushed"), false))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = updatePushedState(1))
            return thisSource.at(m_fullName).passOn(error);
    } else if (unsigned long error = setState(CString("hover"), false)) {
        return thisSource.at(m_fullName).passOn(error);
    }
    const CLifeGuard life(this);
    if (unsigned long error = runCommand(CString("mouse-enter"), nullptr))
        return life.gone() ? thisSource.passOn(error) : thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButton::onMouseExit() {
    if (getIsDisabled())
        return 0;
    // Leaving while pressed drops the pushed look but keeps isPressed, so re-entering restores it.
    if (isPressed) {
        if (unsigned long error = unsetState(CString("hover pushed"), false))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = updatePushedState(0))
            return thisSource.at(m_fullName).passOn(error);
    } else if (unsigned long error = unsetState(CString("hover"), false)) {
        return thisSource.at(m_fullName).passOn(error);
    }
    const CLifeGuard life(this);
    if (unsigned long error = runCommand(CString("mouse-exit"), nullptr))
        return life.gone() ? thisSource.passOn(error) : thisSource.at(m_fullName).passOn(error);
    return 0;
}

// The base ignores the value; CButtonAB overrides it to restyle its labels.
unsigned long CButton::updatePushedState(int) {
    return 0;
}

// --- Layout and drawing ---

unsigned long CButton::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long error = CFrame::handleViewAreaUpdate(total, clip))
        return thisSource.at(m_fullName).passOn(error);
    if (isPicture)
        getAlignedImageCoords(imageSetIndex, true, picAlignH, picAlignV, totalClipRegionIndex, picCoords);
    return 0;
}

void CButton::draw() {
    if (!isPicture) {
        CFrame::draw();
        return;
    }
    // In picture mode the frame's drawing is skipped; only the one image is drawn.
    drawImage(imageSetIndex, true, picCoords, totalClipRegionIndex, 1.0, false, false);
}

unsigned long CButton::updateCompactSize() {
    // Outside picture mode the compact size attributes are left untouched.
    if (!isPicture)
        return 0;
    double width = 0.0, height = 0.0;
    getFirstLayerSize(imageSetIndex, true, width, height);
    // A 48 by 24 picture at scale 2.0 gives a compact size of 24 by 12.
    const double scale = uiScale();
    if (unsigned long error = setAttribute(CString("compact-width"), width / scale, true))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setAttribute(CString("compact-height"), height / scale, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
