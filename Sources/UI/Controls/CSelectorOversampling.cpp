// The oversampling selector: the stored level and the active button in step.
#include "UI/Controls/CSelectorOversampling.h"

#include "Core/Services/CSharedAttribute.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CSelectorOversampling")

namespace kor {

CObject* CSelectorOversampling::create(const CObjectHandlers* handlers) {
    auto* selector = new CSelectorOversampling;
    selector->setHandlers(handlers);
    return selector;
}

void CSelectorOversampling::registerHandlers(CObjectHandlers& table) {
    CSelector::registerHandlers(table);
    table.regAttr("oversampling-level", &_attrOversamplingLevel);
}

unsigned long CSelectorOversampling::_attrOversamplingLevel(CObject* object) {
    if (unsigned long error = static_cast<CSelectorOversampling*>(object)->attrOversamplingLevel())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

CSelectorOversampling::~CSelectorOversampling() = default;

unsigned long CSelectorOversampling::init() {
    if (unsigned long error = CSelector::init())
        return thisSource.at(m_fullName).passOn(error);
    cptr<CSharedAttribute*> found;
    const unsigned long error = findObjectByAttr(found, CString("shared-attribute"), false);
    sharedAttribute = found;
    if (error != 0)
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorOversampling::attrOversamplingLevel() {
    const int level = getIntAttribute(CString("oversampling-level"), 0);
    if (unsigned long error = setAttribute(CString("active-button"), level, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorOversampling::setActiveButton(int index, bool isUser) {
    const int before = activeButton;
    if (unsigned long error = CSelector::setActiveButton(index, isUser))
        return thisSource.at(m_fullName).passOn(error);
    // Only a button's own index is a level: a reset of an emptied row stores nothing.
    if (activeButton == before || !isUser || sharedAttribute == nullptr || index < 0 || index >= getButtonCount())
        return 0;
    if (unsigned long error = sharedAttribute->setValue(itos(index, 0, 10)))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
