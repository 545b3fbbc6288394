// The selector: its row of buttons made from a run-time template with the view
// commands that report their mouse events, and the active button.
#include "UI/Controls/CSelector.h"

#include <cstdio>

#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CSelector")

namespace kor {

namespace {

// The six view commands of every button: the button's event, the selector's event.
struct ButtonCommand {
    // Name of the view-command child made on every button.
    const char* name;
    // The button's mouse event the command answers, written as its "on-event".
    const char* onEvent;
    // The event then run on the selector, whose handlers registerHandlers registers.
    const char* runEvent;
};
// Six entries make six commands per button. A left press has no entry, so of the left button the
// selector hears only releases; "cmd-cancel" answers the right button's cancel.
constexpr ButtonCommand kButtonCommands[] = {
    {"cmd-release", "mouse-release", "button-released"},   {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},  {"cmd-release-r", "mouse-release-r", "button-released-r"},
    {"cmd-enter", "mouse-enter", "button-enter"},          {"cmd-exit", "mouse-exit", "button-exit"},
};

void putString(CMap<CString, CAttribute>& map, const char* name, const CString& value) {
    map.insertNode(CString(name))->value.setString(value);
}

} // namespace

// The base view's handlers first, then the selector's; "rebuild-buttons" is what init makes the
// title list's "values-changed" run.
void CSelector::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regAttr("active-button", &_attrActiveButton);
    table.regEvent("button-released", &_onButtonReleased);
    table.regEvent("button-enter", &_onButtonEnter);
    table.regEvent("button-exit", &_onButtonExit);
    table.regEvent("button-cancelled-r", &_onButtonCancelledR);
    table.regEvent("button-pressed-r", &_onButtonPressedR);
    table.regEvent("button-released-r", &_onButtonReleasedR);
    table.regEvent("rebuild-buttons", &_onRebuildButtons);
}

unsigned long CSelector::_attrActiveButton(CObject* object) {
    if (unsigned long error = static_cast<CSelector*>(object)->attrActiveButton())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CSelector::_onRebuildButtons(CObject* object) {
    if (unsigned long error = static_cast<CSelector*>(object)->onRebuildButtons())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

// Generates the six event trampolines: each casts the object to CSelector, calls the virtual of
// the same name with the event's arguments and wraps a failure with the object's name.
#define KOR_SELECTOR_EVENT_STUB(Name)                                                              \
    unsigned long CSelector::_##Name(CObject* object, CMap<CString, CAttribute>& args) {           \
        if (unsigned long error = static_cast<CSelector*>(object)->Name(args))                     \
            return thisSource.at(object->getFullName()).passOn(error);                             \
        return 0;                                                                                  \
    }
KOR_SELECTOR_EVENT_STUB(onButtonEnter)
KOR_SELECTOR_EVENT_STUB(onButtonExit)
KOR_SELECTOR_EVENT_STUB(onButtonCancelledR)
KOR_SELECTOR_EVENT_STUB(onButtonPressedR)
KOR_SELECTOR_EVENT_STUB(onButtonReleased)
KOR_SELECTOR_EVENT_STUB(onButtonReleasedR)
#undef KOR_SELECTOR_EVENT_STUB

CSelector::~CSelector() = default;

// --- Life ---

unsigned long CSelector::init() {
    // Base init first; the separator is read before the first rebuild, which splits the titles by
    // it.
    if (unsigned long error = CView::init())
        return thisSource.at(m_fullName).passOn(error);
    separatorChar = getStringAttribute(CString("separator-char"), CString());
    cptr<CValueList*> list;
    const unsigned long error = findObjectByAttr(list, CString("button-title-list"), false);
    // The pointer is stored even when the lookup fails, before that failure is returned.
    titleList = list;
    if (error != 0)
        return thisSource.at(m_fullName).passOn(error);
    // Every refill of the list rebuilds the row.
    if (titleList != nullptr)
        listenObject(titleList->getFullName(), CString("values-changed"), CString("rebuild-buttons"));
    if (unsigned long error = rebuildButtons())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// The slot is nulled rather than removed, so the other buttons keep the indexes their
// "run-event-params" carry and activeButton refers to; every loop over buttons skips null slots.
void CSelector::performRemoveChild(CObject* child) {
    for (int i = 0; i < buttons.getCount(); ++i)
        if (buttons[i] == child)
            buttons[i] = nullptr;
    CView::performRemoveChild(child);
}

// --- Titles ---

CString CSelector::getRealTitle(int index) const {
    // Empty both for an index outside the row and for a slot whose button has left the tree.
    CObject* button = getButton(index);
    return button != nullptr ? button->getStringAttribute(CString("real-title"), CString()) : CString();
}

// With separator ";", "Stereo;3" shows "Stereo"; a title without the separator shows whole.
CString CSelector::shownTitle(const CString& title, const CString& separator) {
    const int at = CValueList::findSeparator(title, separator);
    return at >= 0 ? title.substr(0, at) : title;
}

// With separator ";", "Stereo;3" gives "3"; two titles with different names and the same identity
// count as one choice in step 8 of rebuildButtons.
CString CSelector::identityOf(const CString& title, const CString& separator) {
    const int at = CValueList::findSeparator(title, separator);
    return at >= 0 ? title.substr(at + 1, -1) : title;
}

// --- The row ---

unsigned long CSelector::rebuildButtons() {
    // 1. The active button's title is remembered; the old buttons leave the tree
    // after the current event and are not touched again.
    CString rememberedTitle;
    // activeButton is not reset here: the new row's "is-active" flags and the check in step 8 both
    // use the old index.
    for (int i = 0; i < buttons.getCount(); ++i) {
        CObject* button = buttons[i];
        if (button == nullptr)
            continue;
        if (i == activeButton)
            rememberedTitle = button->getStringAttribute(CString("real-title"), CString());
        button->releaseBridged();
    }
    buttons.setItemCount(0);

    // 2. The titles, or the count.
    CValueList::CStringList titles;
    // Precedence: fixedButtonCount, then the list's length, then "button-count" (0 when missing);
    // with a fixed count above the list's length, the extra buttons are titled "?".
    int count = getIntAttribute(CString("button-count"), 0);
    if (titleList != nullptr) {
        titles = titleList->values;
        count = titles.getCount();
    }
    if (fixedButtonCount >= 0)
        count = fixedButtonCount;
    // A list of 100 titles makes 64 buttons and one log line.
    if (count > kMaxButtons) {
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "Selector buttons cut from %d to %d", count, kMaxButtons);
        echoText(EchoStrBuf1, m_fullName);
        count = kMaxButtons;
    }

    // 3. The attributes every button gets.
    CMap<CString, CAttribute> attributes;
    const CString innerBorder = getStringAttribute(CString("button-inner-border"), CString());
    if (!innerBorder.empty())
        putString(attributes, "inner-border", innerBorder);
    attributes.insertNode(CString("is-right-click-allowed"))
        ->value.setInt(getBoolAttribute(CString("is-right-click-allowed"), false) ? 1 : 0);
    putString(attributes, "placement", CString("left"));
    // Width is always written, even when "button-width" is empty; inner border, height and colour
    // only when set.
    putString(attributes, "width", getStringAttribute(CString("button-width"), CString()));
    const CString height = getStringAttribute(CString("button-height"), CString());
    if (!height.empty())
        putString(attributes, "height", height);
    const CString color = getStringAttribute(CString("button-color"), CString());
    if (!color.empty())
        putString(attributes, "color", color);
    const CString tag = getStringAttribute(CString("button-tag"), CString());

    // 4 and 5. The buttons, each with its index and its six commands.
    for (int i = 0; i < count; ++i) {
        // The attribute map is shared by all buttons, so the per-button keys are set again on
        // every pass.
        attributes.insertNode(CString("is-active"))->value.setInt(i == activeButton ? 1 : 0);
        if (i < titles.getCount()) {
            putString(attributes, "real-title", titles[i]);
            putString(attributes, "title", separatorChar.empty() ? titles[i] : shownTitle(titles[i], separatorChar));
        } else {
            putString(attributes, "real-title", CString("?"));
            putString(attributes, "title", CString("?"));
        }
        CObject* button = nullptr;
        // Made from the run-time template named by "button-tag", under the name "button".
        if (unsigned long error = createChild(button, tag, CString("button"), true, &attributes, nullptr)) {
            // A button that failed its own initialisation goes as the old ones do.
            if (button != nullptr)
                button->releaseBridged();
            return thisSource.at(m_fullName).passOn(error);
        }
        // Added only after a successful creation, so button i sits at slot i.
        buttons.add(button);

        CMap<CString, CAttribute> paramsAttributes;
        // The index every command of this button carries to the selector; the commands refer to
        // this child by its full path.
        paramsAttributes.insertNode(CString("index"))->value.setInt(i);
        CObject* params = nullptr;
        if (unsigned long error = button->createChild(params, CString("ui:run-event-params"),
                                                      CString("run-event-params"), false, &paramsAttributes, nullptr))
            return thisSource.at(m_fullName).passOn(error);
        const CString paramsPath = params->getFullName();
        for (const ButtonCommand& command : kButtonCommands) {
            CMap<CString, CAttribute> commandAttributes;
            putString(commandAttributes, "on-event", CString(command.onEvent));
            putString(commandAttributes, "run-event", CString(command.runEvent));
            // Each command targets the selector by its full name.
            putString(commandAttributes, "run-event-target", m_fullName);
            putString(commandAttributes, "run-event-params", paramsPath);
            CObject* made = nullptr;
            if (unsigned long error = button->createChild(made, CString("ui:view-command"), CString(command.name),
                                                          false, &commandAttributes, nullptr))
                return thisSource.at(m_fullName).passOn(error);
        }
    }

    // 6. The new buttons are laid out at once.
    if (viewArea != nullptr)
        if (unsigned long error = viewArea->updateDelayedOperations())
            return thisSource.at(m_fullName).passOn(error);

    // 7. The subclass's source of the choice.
    if (unsigned long error = refreshActiveButton())
        return thisSource.at(m_fullName).passOn(error);

    // 8. The choice stays while the active button stands for the same thing.
    if (activeButton >= 0 && !rememberedTitle.empty()) {
        // Applies only when a button is active after the refresh and its old title was known. With
        // ";", "Drums;5" then "Drums 2;5" keeps the choice; "Drums;5" then "Bass;7" does not.
        CString now = getRealTitle(activeButton);
        CString before = rememberedTitle;
        if (!separatorChar.empty()) {
            now = identityOf(now, separatorChar);
            before = identityOf(before, separatorChar);
        }
        if (now != before) {
            // -2 matches no index, so setActiveButton(0) never takes its early return and always
            // applies the flags and, in subclasses, the user's choice, even if button 0 was
            // already active.
            activeButton = -2;
            if (unsigned long error = setActiveButton(0, true))
                return thisSource.at(m_fullName).passOn(error);
        }
    }
    return 0;
}

// --- The choice ---

unsigned long CSelector::setActiveButton(int index, bool) {
    // isUser is unused here; subclasses read it.
    if (index == activeButton)
        return 0;
    // activeButton becomes index only when index lies within the row, null slot or not; with 5
    // buttons, index 7 leaves -1 and every button inactive.
    activeButton = -1;
    for (int i = 0; i < buttons.getCount(); ++i) {
        if (i == index)
            activeButton = index;
        CObject* button = buttons[i];
        if (button == nullptr)
            continue;
        if (unsigned long error = button->setAttribute(CString("is-active"), i == index ? 1 : 0, true))
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

// Subclasses override this with their own source of the choice; rebuildButtons calls it after the
// layout.
unsigned long CSelector::refreshActiveButton() {
    if (unsigned long error = setActiveButton(activeButton, false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelector::attrActiveButton() {
    // A missing attribute reads as 0, the first button.
    if (unsigned long error = setActiveButton(getIntAttribute(CString("active-button"), 0), false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelector::onButtonReleased(CMap<CString, CAttribute>& args) {
    // An event without "index" activates nothing, since -1 lies outside every row.
    if (unsigned long error = setActiveButton(argInt(args, "index", -1), true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelector::onRebuildButtons() {
    if (unsigned long error = rebuildButtons())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// The empty handlers below are for subclasses; CSelectorGroup overrides them for its right-button
// coupling.
unsigned long CSelector::onButtonEnter(CMap<CString, CAttribute>&) {
    return 0;
}

unsigned long CSelector::onButtonExit(CMap<CString, CAttribute>&) {
    return 0;
}

unsigned long CSelector::onButtonCancelledR(CMap<CString, CAttribute>&) {
    return 0;
}

unsigned long CSelector::onButtonPressedR(CMap<CString, CAttribute>&) {
    return 0;
}

unsigned long CSelector::onButtonReleasedR(CMap<CString, CAttribute>&) {
    return 0;
}

} // namespace kor
