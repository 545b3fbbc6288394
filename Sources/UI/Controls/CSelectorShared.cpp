// A selector whose choice is a stored setting: the shared attribute and its write.
#include "UI/Controls/CSelectorShared.h"

#include "Core/Foundation/cptr.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CSelectorShared")

namespace kor {

CSelectorShared::~CSelectorShared() = default;

// found is copied to sharedAttribute even when the lookup fails; the raw error goes back for the
// caller to wrap with its own line.
unsigned long CSelectorShared::findSharedAttribute() {
    cptr<CSharedAttribute*> found;
    const unsigned long error = findObjectByAttr(found, CString("shared-attribute"), false);
    sharedAttribute = found;
    return error;
}

unsigned long CSelectorShared::setActiveButton(int index, bool isUser) {
    // Taken before the base switch so that a click on the already active button can be told apart
    // and stores nothing.
    const int before = activeButton;
    if (unsigned long error = CSelector::setActiveButton(index, isUser))
        return thisSource.at(m_fullName).passOn(error);
    if (activeButton == before || !isUser || sharedAttribute == nullptr || index < 0 ||
        index >= getButtonCount())
        return 0;
    CString value;
    if (!storedValue(index, value))
        return 0;
    if (unsigned long error = sharedAttribute->setValue(value))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
