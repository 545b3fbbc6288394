// The palette selector: a button per palette, the stored palette name.
#include "UI/Controls/CSelectorPalette.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CSelectorPalette")

namespace kor {

CObject* CSelectorPalette::create(const CObjectHandlers* handlers) {
    auto* selector = new CSelectorPalette;
    selector->setHandlers(handlers);
    return selector;
}

void CSelectorPalette::registerHandlers(CObjectHandlers& table) {
    CSelectorShared::registerHandlers(table);
    table.regAttr("palette-name", &_attrPaletteName);
}

unsigned long CSelectorPalette::_attrPaletteName(CObject* object) {
    if (unsigned long error = static_cast<CSelectorPalette*>(object)->attrPaletteName())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

CSelectorPalette::~CSelectorPalette() = default;

unsigned long CSelectorPalette::init() {
    // Without the palette container the row cannot be sized, so init fails before the base init
    // runs.
    CObject* palettes = findObjectInternal(CString("shared::pal"));
    if (palettes == nullptr)
        return thisSource.at(m_fullName)
            .raise("@korstr_CSelectorPalette_init_NoPalettes Unable to locate palette object 'shared::pal'.");
    // names is rebuilt from empty on each init, so a repeated init adds no duplicates; a child
    // without "name" gives an empty name.
    names.setItemCount(0);
    for (int i = 0; i < palettes->getChildCount(); ++i)
        names.add(palettes->getChild(i)->getStringAttribute(CString("name"), CString()));
    // The count is set before the base init so that the base builds the row at exactly this size.
    if (unsigned long error = setAttribute(CString("button-count"), names.getCount(), false))
        return thisSource.at(m_fullName).passOn(error);
    fixedButtonCount = names.getCount();
    if (unsigned long error = CSelectorShared::init())
        return thisSource.at(m_fullName).passOn(error);
    // Missing buttons are skipped; button i is coloured "PalIcon" followed by names[i], so a
    // palette "Dark" gives "PalIconDark".
    for (int i = 0; i < getButtonCount(); ++i) {
        CObject* button = getButton(i);
        if (button == nullptr)
            continue;
        CString color("PalIcon");
        color.append(names[i]);
        if (unsigned long error = button->setAttribute(CString("color"), color, true))
            return thisSource.at(m_fullName).passOn(error);
    }
    if (unsigned long error = findSharedAttribute())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorPalette::attrPaletteName() {
    const CString name = getStringAttribute(CString("palette-name"), CString());
    int index = -1;
    // Stops at the first exact match, so with duplicate names the earlier button wins; no match
    // leaves -1, which clears the active button.
    for (int i = 0; i < names.getCount() && index < 0; ++i)
        if (names[i] == name)
            index = i;
    if (unsigned long error = setAttribute(CString("active-button"), index, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

bool CSelectorPalette::storedValue(int index, CString& value) const {
    // An index at or past names.getCount() stores nothing, so setActiveButton writes no value for
    // it.
    if (index >= names.getCount())
        return false;
    value = names[index];
    return true;
}

} // namespace kor
