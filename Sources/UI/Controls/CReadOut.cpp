// The read-out: a parameter's text in a text view, and a typed value written back.
#include "UI/Controls/CReadOut.h"

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CReadOut")

namespace kor {

namespace {

// Error source named after the header; the static "element" handler reports its errors through it,
// tagged with the object's full name.
constexpr CErrorSource ReadOutHeader{"Sources/UI/Controls/CReadOut.h"};

} // namespace

// Factory for the "ui:readout" tag: allocates through CObject's operator new and installs the
// handler table before returning the object to the caller.
CObject* CReadOut::create(const CObjectHandlers* handlers) {
    auto* readOut = new CReadOut;
    readOut->setHandlers(handlers);
    return readOut;
}

// The base text view's handlers go in first. Any change to "element" then runs attrElement through
// the static trampoline.
void CReadOut::registerHandlers(CObjectHandlers& table) {
    CTextView::registerHandlers(table);
    table.regAttr("element", &CReadOut::_attrElement);
}

// Trampoline from the handler table: casts the object and passes on any nonzero error from
// attrElement.
unsigned long CReadOut::_attrElement(CObject* object) {
    if (unsigned long error = static_cast<CReadOut*>(object)->attrElement())
        return ReadOutHeader.at(object->getFullName()).passOn(error);
    return 0;
}

CReadOut::~CReadOut() = default;

// The base init runs first. The children are made here, and initChilds later applies the element.
unsigned long CReadOut::init() {
    if (unsigned long error = CTextView::init())
        return thisSource.at(m_fullName).passOn(error);
    // Reset to -1 so the first attrElement call counts any other element value as a change.
    element = -1;
    const CString bridge = getStringAttribute("bridge", CString::EmptyString);
    const CString groupSelector = getStringAttribute("group-selector", CString::EmptyString);
    const CString shared = getStringAttribute("shared-attribute", CString::EmptyString);
    // Set before the early return, so handleTextChange knows not to copy typed text into the title
    // of a view bound only through a shared attribute.
    isSharedAttributeBound = !shared.empty();
    // With neither source there is no child, and uiParam stays null, so every parameter path below
    // is skipped.
    if (bridge.empty() && shared.empty())
        return 0;

    CMap<CString, CAttribute> paramAttributes;
    paramAttributes.insertNode(CString("bridge"))->value.setString(bridge);
    paramAttributes.insertNode(CString("group-selector"))->value.setString(groupSelector);
    paramAttributes.insertNode(CString("shared-attribute"))->value.setString(shared);
    const CString sharedName = getStringAttribute("shared-attribute-name", CString::EmptyString);
    if (!sharedName.empty())
        paramAttributes.insertNode(CString("shared-attribute-value"))
            ->value.setString(CString("{*/") + shared + CString(" ") + sharedName + CString("}"));
    CObject* param = nullptr;
    // The child is named "ui-param", which is the name registerParam accepts. Its failure fails
    // init.
    if (unsigned long error =
            createChild(param, CString("ui:ui-param"), CString("ui-param"), false, nullptr, &paramAttributes))
        return thisSource.at(m_fullName).passOn(error);

    // The controller is optional. Without the attribute, mouse gestures fall through to the text
    // view.
    if (!getBoolAttribute("needs-ui-param-controller", false))
        return 0;
    CMap<CString, CAttribute> controllerAttributes;
    // Uses the param child's full name, so this relies on the createChild above having succeeded.
    controllerAttributes.insertNode(CString("ui-param"))->value.setString(param->getFullName());
    const CString countBridge = getStringAttribute("ui-param-count-bridge", CString::EmptyString);
    if (!countBridge.empty()) {
        CMap<CString, CAttribute> countAttributes;
        countAttributes.insertNode(CString("bridge"))->value.setString(countBridge);
        countAttributes.insertNode(CString("group-selector"))->value.setString(groupSelector);
        CObject* count = nullptr;
        // Named "ui-param-count", so registerParam ignores it and it only feeds the controller.
        if (unsigned long error = createChild(count, CString("ui:ui-param"), CString("ui-param-count"), false,
                                              nullptr, &countAttributes))
            return thisSource.at(m_fullName).passOn(error);
        controllerAttributes.insertNode(CString("ui-param-count"))->value.setString(count->getFullName());
    }
    CObject* made = nullptr;
    const unsigned long error = createChild(made, CString("ui:ui-param-controller"), CString("ui-param-controller"),
                                            false, nullptr, &controllerAttributes);
    // A controller that cannot be made is echoed and released, not returned, so init still
    // succeeds with controller left null.
    if (error != 0) {
        // The read-out works on without it.
        CErrorCodeInfo::echoAndRelease(thisSource.at(m_fullName).passOn(error));
        return 0;
    }
    // Null when the made object is no CUIParamController. Every mouse handler below then skips the
    // controller.
    controller = dynamic_cast<CUIParamController*>(made);
    return 0;
}

// The base initChilds runs before the element is applied. attrElement does nothing while uiParam
// is null.
unsigned long CReadOut::initChilds() {
    if (unsigned long error = CTextView::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = attrElement())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Parameter ---

void CReadOut::registerParam(CUIParam* param) {
    // The count ui-param only feeds the controller.
    if (param != nullptr && param->getStringAttribute(CString("name"), CString()) == CString("ui-param"))
        uiParam = param;
}

// Only the read-out's own parameter matters. The method returns nothing, so an error from
// checkActivity is echoed and released here.
void CReadOut::activateParam(CUIParam* param) {
    if (param != nullptr && param == uiParam)
        CErrorCodeInfo::echoAndRelease(checkActivity());
}

// Same rule as activateParam: only uiParam triggers a re-check, and errors are echoed and
// released.
void CReadOut::deactivateParam(CUIParam* param) {
    if (param != nullptr && param == uiParam)
        CErrorCodeInfo::echoAndRelease(checkActivity());
}

unsigned long CReadOut::checkActivity() {
    // Disabled while the element is negative or the parameter reports itself inactive. A missing
    // uiParam alone does not disable.
    const bool disabled = element < 0 || (uiParam != nullptr && !uiParam->checkActiveState());
    if (unsigned long error = setIsDisabled(disabled))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// Does nothing without a parameter or when the value is unchanged. For example, with element -1
// and the attribute set to 2, element becomes 2, the enabled state is recomputed and the text
// refreshed.
unsigned long CReadOut::attrElement() {
    if (uiParam == nullptr)
        return 0;
    const int value = getIntAttribute("element", 0);
    if (value == element)
        return 0;
    element = value;
    if (unsigned long error = checkActivity())
        return thisSource.at(m_fullName).passOn(error);
    // The offset and count arguments are ignored, so zeros only pass the parameter check.
    if (unsigned long error = updateParamState(uiParam, 0, 0))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// Empty when there is no parameter, the element is negative or the parameter is inactive.
CString CReadOut::parameterText() {
    CString text;
    if (uiParam != nullptr && element >= 0 && uiParam->checkActiveState())
        uiParam->getStringValue(element, text, 0);
    return text;
}

// Ignores offset and count, and reacts only to uiParam. valueText keeps the raw text, while the
// title falls back to "default-value" when it is empty.
unsigned long CReadOut::updateParamState(CUIParam* param, int, int) {
    if (param == nullptr || param != uiParam)
        return 0;
    valueText = parameterText();
    const CString shown =
        valueText.empty() ? getStringAttribute("default-value", CString::EmptyString) : valueText;
    if (unsigned long error = setAttribute(CString("title"), shown, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Editing ---

unsigned long CReadOut::handleTextChange() {
    // Only the first paragraph is read, trimmed. Without an editor the typed text is empty.
    const CString typed = textEditor != nullptr ? textEditor->getParagraph(0)->text.trim() : CString();
    if (uiParam != nullptr) {
        // Both sides are trimmed. For example, typed " 440 " against a present "440" writes
        // nothing.
        const CString old = parameterText().trim();
        CString text = typed;
        if (text.empty())
            text = getStringAttribute("default-value", CString::EmptyString);
        // The parameter's text stays until the parameter reports its new value.
        const CString shown = old.empty() ? getStringAttribute("default-value", CString::EmptyString) : old;
        if (unsigned long error = setAttribute(CString("title"), shown, true))
            return thisSource.at(m_fullName).passOn(error);
        // A write needs both a real difference and a valid element. holdUpdates/unholdUpdates
        // bracket the change, and the update released by unholdUpdates reaches updateParamState,
        // which sets the new title. Only unholdUpdates' error is returned.
        if (text != old && element >= 0) {
            uiParam->holdUpdates();
            uiParam->beginChange(false, -1);
            uiParam->setStringValue(element, text);
            uiParam->endChange();
            if (unsigned long error = uiParam->unholdUpdates())
                return thisSource.at(m_fullName).passOn(error);
        }
    } else if (!isSharedAttributeBound) {
        if (unsigned long error = setAttribute(CString("title"), typed, true))
            return thisSource.at(m_fullName).passOn(error);
    }
    // The base runs last, so its handling sees the title already set above.
    if (unsigned long error = CTextView::handleTextChange())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Mouse ---

unsigned long CReadOut::onMousePress(CMap<CString, CAttribute>& args) {
    // The press starts the controller gesture in offset mode for this element, with a count of 1,
    // before the text view handles the press.
    if (controller != nullptr && element >= 0)
        controller->start(CUIParamController::cmOffset, element, 1, nullptr);
    if (unsigned long error = CTextView::onMousePress(args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CReadOut::onMouseMove(CMap<CString, CAttribute>& args) {
    // Moves are forwarded only while the controller reports an active gesture. Shift is passed on
    // from the event.
    if (controller != nullptr && controller->gestureActive)
        controller->move(argBool(args, "is-shift"), false, true);
    if (unsigned long error = CTextView::onMouseMove(args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CReadOut::onMouseRelease(CMap<CString, CAttribute>& args) {
    // Release finishes the controller regardless of gesture state.
    if (controller != nullptr)
        controller->finish(true);
    if (unsigned long error = CTextView::onMouseRelease(args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CReadOut::onMouseCancel() {
    // A cancelled press is treated like a release.
    if (controller != nullptr)
        controller->finish(true);
    if (unsigned long error = CTextView::onMouseCancel())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CReadOut::onMouseWheel(CMap<CString, CAttribute>& args) {
    // Each wheel event shifts this element by the event's delta, with shift as a modifier.
    if (controller != nullptr && element >= 0)
        controller->shift(argDouble(args, "delta"), element, 1, argBool(args, "is-shift"));
    if (unsigned long error = CTextView::onMouseWheel(args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
