#include "Audio/Graph/CAudioProcessLinkState.h"

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessLinkStateDef")

CObject* CAudioProcessLinkStateDef::create(const CObjectHandlers* handlers) {
    auto* def = new CAudioProcessLinkStateDef;
    def->setHandlers(handlers);
    return def;
}

unsigned long CAudioProcessLinkStateDef::init() {
    const unsigned long error = CObject::init();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    param = getStringAttribute("param", CString());
    if (param.empty())
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
    return 0;
}

} // namespace kor
