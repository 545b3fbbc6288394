// The oversampling selector: the stored level and the active button in step.
#include "UI/Controls/CSelectorOversampling.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CSelectorOversampling")

namespace kor {

CObject* CSelectorOversampling::create(const CObjectHandlers* handlers) {
    auto* selector = new CSelectorOversampling;
    selector->setHandlers(handlers);
    return selector;
}

void CSelectorOversampling::registerHandlers(CObjectHandlers& table) {
    CSelectorShared::registerHandlers(table);
    table.regAttr("oversampling-level", &_attrOversamplingLevel);
}

// Registered for "oversampling-level": casts the object back to this class and wraps any error
// with the object's full name.
unsigned long CSelectorOversampling::_attrOversamplingLevel(CObject* object) {
    if (unsigned long error = static_cast<CSelectorOversampling*>(object)->attrOversamplingLevel())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

CSelectorOversampling::~CSelectorOversampling() = default;

unsigned long CSelectorOversampling::init() {
    // The base init runs first and the shared attribute lookup after it; each error is wrapped
    // with this selector's name.
    if (unsigned long error = CSelectorShared::init())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = findSharedAttribute())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CSelectorOversampling::attrOversamplingLevel() {
    // A missing level reads as 0, which makes button 0 active.
    const int level = getIntAttribute(CString("oversampling-level"), 0);
    if (unsigned long error = setAttribute(CString("active-button"), level, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// Every index yields a value, so 2 stores "2"; indexes that are no button's never reach here from
// CSelectorShared::setActiveButton.
bool CSelectorOversampling::storedValue(int index, CString& value) const {
    value = itos(index, 0, 10);
    return true;
}

} // namespace kor
