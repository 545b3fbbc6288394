/*
 * Creates the shared audio environment object. init passes a base error on under its full name,
 * then reads the visualisation rate from "viz-fps".
 */
#include "Audio/Engine/CAudioEnv.h"

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioEnv")

CObject* CAudioEnv::create(const CObjectHandlers* handlers) {
    CAudioEnv* object = new CAudioEnv;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioEnv::init() {
    const unsigned long error = CObject::init();
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    vizFPS = getDoubleAttribute("viz-fps", 0.0);
    return 0;
}

} // namespace kor
