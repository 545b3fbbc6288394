/*
 * Drops a dynamic list's records and announces the change, passing a failed send on under the
 * object's full name.
 */
#include "UI/Binding/CDynListObject.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/CDynListObject")

namespace kor {

CDynListObject::~CDynListObject() = default;

unsigned long CDynListObject::sendListUpdated() {
    // Cleared first, so no event handler finds stale records.
    itemRecords.clear();
    if (unsigned long err = sendEvent(CString("dynamic-list-updated"), false))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

} // namespace kor
