#include "Audio/Engine/CAudioEnv.h"

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

CObject* CAudioEnv::create(const CObjectHandlers* handlers) {
    CAudioEnv* object = new CAudioEnv;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioEnv::init() {
    const unsigned long error = CObject::init();
    if (error)
        return createErrorCode(error, "Sources/Audio/CAudioEnv", __LINE__, m_fullName);
    vizFPS = getDoubleAttribute("viz-fps", 0.0);
    return 0;
}

} // namespace kor
