// The channel-group selector: buttons and the parameter group selector in step,
// and the right-button coupling to an opposite selector.
#include "UI/Controls/CSelectorGroup.h"

#include <cstdint>
#include <cstdio>

#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CSelectorGroup")

namespace kor {

// Factory: the new selector gets the handler table it is created with.
CObject* CSelectorGroup::create(const CObjectHandlers* handlers) {
    auto* selector = new CSelectorGroup;
    selector->setHandlers(handlers);
    return selector;
}

// Adds "group-change", which initAttrs makes the parameter group selector's own "group-change"
// run.
void CSelectorGroup::registerHandlers(CObjectHandlers& table) {
    CSelector::registerHandlers(table);
    table.regEvent("group-change", &_onGroupChange);
}

unsigned long CSelectorGroup::_onGroupChange(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long error = static_cast<CSelectorGroup*>(object)->onGroupChange(args))
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

CSelectorGroup::~CSelectorGroup() = default;

// The number is the text after ";" (fixed, whatever "separator-char" is), read as an integer with
// 0 as fallback: "Bass;3" gives 3; a title without ";" is read whole.
long long CSelectorGroup::groupNumberOf(const CString& realTitle) {
    const int at = CValueList::findSeparator(realTitle, CString(";"));
    const CString number = at >= 0 ? realTitle.substr(at + 1, -1) : realTitle;
    return number.getInt(0);
}

unsigned long CSelectorGroup::initAttrs() {
    if (unsigned long error = CView::initAttrs())
        return thisSource.at(m_fullName).passOn(error);
    // No right-button press is under way at start.
    rightPressedIndex = -1;
    cptr<CParamGroupSelector*> found;
    const unsigned long error = findObjectByAttr(found, CString("group-selector"), false);
    groupSelector = found;
    if (error != 0)
        return thisSource.at(m_fullName).passOn(error);
    // Without a group selector the buttons stand alone and refreshActiveButton does nothing.
    if (groupSelector == nullptr)
        return 0;
    listenObject(groupSelector->getFullName(), CString("group-change"), CString("group-change"));
    // The active button follows the group selector's current index.
    if (unsigned long error = refreshActiveButton())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorGroup::setActiveButton(int index, bool isUser) {
    const int before = activeButton;
    if (unsigned long error = CSelector::setActiveButton(index, isUser))
        return thisSource.at(m_fullName).passOn(error);
    // Only a user's choice that changed the button goes on; onGroupChange and refreshActiveButton
    // pass isUser false, so a change that came from the group selector is not sent back to it.
    if (activeButton == before || !isUser || groupSelector == nullptr)
        return 0;
    // An index outside the row has an empty title, which stands for group -1.
    const long long number = groupNumberOf(getRealTitle(activeButton));
    // The selector takes an index it cannot use as group 0.
    const long long group = number - 1;
    // A number outside the int range becomes -1.
    const int index32 = group < INT32_MIN || group > INT32_MAX ? -1 : static_cast<int>(group);
    if (unsigned long error = groupSelector->setGroupIndex(index32))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorGroup::setActiveButtonByGroup(int groupIndex, bool isUser) {
    // Widened before adding 1, so groupIndex INT_MAX cannot overflow; group 2 looks for the button
    // numbered 3.
    const long long wanted = static_cast<long long>(groupIndex) + 1;
    // The first matching button wins; with no match the choice stays as it is.
    for (int i = 0; i < buttons.getCount(); ++i) {
        if (buttons[i] == nullptr || groupNumberOf(getRealTitle(i)) != wanted)
            continue;
        if (unsigned long error = setActiveButton(i, isUser))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    return 0;
}

unsigned long CSelectorGroup::refreshActiveButton() {
    if (groupSelector == nullptr)
        return 0;
    if (unsigned long error = setActiveButtonByGroup(groupSelector->getGroupIndex(), false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorGroup::onGroupChange(CMap<CString, CAttribute>& args) {
    // A missing "index" looks for number 0, which a title without a readable number also gives.
    if (unsigned long error = setActiveButtonByGroup(argInt(args, "index", -1), false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- The right-button coupling ---

unsigned long CSelectorGroup::affectOpposite(int index, bool isPushed) {
    // Looked up again at each use: a selector that has left the tree is never
    // reached through a stale pointer.
    const CString path = getStringAttribute(CString("group-selector-opposite"), CString());
    // An empty path also clears the pointer, so onButtonReleasedR then skips the opposite.
    if (path.empty()) {
        oppositeSelector = nullptr;
        return 0;
    }
    oppositeSelector = dynamic_cast<CSelectorGroup*>(findObjectInternal(path));
    // An unknown path only logs and leaves the pointer null.
    if (oppositeSelector == nullptr) {
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "Opposite group selector not found: %s",
                      path.convertToASCII().c_str());
        echoText(EchoStrBuf1, m_fullName);
        return 0;
    }
    CObject* button = oppositeSelector->getButton(index);
    if (button == nullptr)
        return 0;
    // The opposite's button at the same index shows temporarily pushed while the right button is
    // held here.
    if (unsigned long error = button->setAttribute(CString("is-temp-pushed"), isPushed ? 1 : 0, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorGroup::onButtonPressedR(CMap<CString, CAttribute>& args) {
    const int index = argInt(args, "index", -1);
    // Remembered so that leaving and re-entering this button while held unpushes and re-pushes the
    // opposite's one.
    rightPressedIndex = index;
    if (unsigned long error = affectOpposite(index, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorGroup::onButtonExit(CMap<CString, CAttribute>& args) {
    const int index = argInt(args, "index", -1);
    if (index != rightPressedIndex)
        return 0;
    if (unsigned long error = affectOpposite(index, false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorGroup::onButtonEnter(CMap<CString, CAttribute>& args) {
    const int index = argInt(args, "index", -1);
    if (index != rightPressedIndex)
        return 0;
    if (unsigned long error = affectOpposite(index, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorGroup::onButtonCancelledR(CMap<CString, CAttribute>& args) {
    // The right press ends without a choice on the opposite.
    rightPressedIndex = -1;
    if (unsigned long error = affectOpposite(argInt(args, "index", -1), false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorGroup::onButtonReleasedR(CMap<CString, CAttribute>& args) {
    const int index = argInt(args, "index", -1);
    rightPressedIndex = -1;
    if (unsigned long error = affectOpposite(index, false))
        return thisSource.at(m_fullName).passOn(error);
    // The pointer was refreshed by affectOpposite just above; the opposite's choice counts as a
    // user's, so it passes on to its own group selector.
    if (oppositeSelector != nullptr)
        if (unsigned long error = oppositeSelector->setActiveButton(index, true))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
