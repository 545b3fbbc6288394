/*
 * Creates "audio:param-alloc" objects and checks them in init. The parameter name and slot index
 * are read from attributes, and init fails on an empty name or a negative index. Both definition
 * links are cleared so the process definition can set them afterwards.
 */
#include "Audio/Params/CAudioParamAllocDef.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamAllocDef")

namespace kor {

CObject* CAudioParamAllocDef::create(const CObjectHandlers* handlers) {
    CAudioParamAllocDef* object = new CAudioParamAllocDef;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioParamAllocDef::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);
    paramName = getStringAttribute("param-name");
    if (paramName.empty())
        return thisSource.at(m_fullName)
            .raise("@korstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
    // A missing index attribute gives the default -1, so it fails the same check as an explicit
    // negative value.
    index = getIntAttribute("index", -1);
    if (index < 0)
        return thisSource.at(m_fullName)
            .raise("@korstr_CAudioParamAllocDef_init_InvalidIndex Invalid index value '%1' specified.",
                   getStringAttribute("index"));
    paramDef = nullptr;
    scopeDef = nullptr;
    return 0;
}

} // namespace kor
