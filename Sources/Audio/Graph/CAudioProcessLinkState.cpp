#include "Audio/Graph/CAudioProcessLinkState.h"

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

namespace {
const char* const kLocation = "Sources/Audio/CAudioProcessLinkStateDef";
}

CObject* CAudioProcessLinkStateDef::create(const CObjectHandlers* handlers) {
    auto* def = new CAudioProcessLinkStateDef;
    def->setHandlers(handlers);
    return def;
}

unsigned long CAudioProcessLinkStateDef::init() {
    const unsigned long error = CObject::init();
    if (error)
        return createErrorCode(error, kLocation, __LINE__, getFullName());
    param = getStringAttribute("param", CString());
    if (param.empty())
        return createErrorCode(0, kLocation, __LINE__, getFullName(),
                               "@korstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
    return 0;
}

} // namespace kor
