#include "Audio/Params/CAudioParamAllocDef.h"

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

namespace {

const char* const kSource = "Sources/Audio/CAudioParamAllocDef";

} // namespace

CObject* CAudioParamAllocDef::create(const CObjectHandlers* handlers) {
    CAudioParamAllocDef* object = new CAudioParamAllocDef;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioParamAllocDef::init() {
    if (unsigned long error = CObject::init())
        return createErrorCode(error, CString(kSource), __LINE__, m_fullName);
    paramName = getStringAttribute("param-name");
    if (paramName.empty())
        return createErrorCode(
            0, CString(kSource), __LINE__, m_fullName,
            CString("@korstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified."));
    index = getIntAttribute("index", -1);
    if (index < 0)
        return createErrorCode(
            0, CString(kSource), __LINE__, m_fullName,
            CString("@korstr_CAudioParamAllocDef_init_InvalidIndex Invalid index value '%1' specified."),
            getStringAttribute("index"));
    paramDef = nullptr;
    scopeDef = nullptr;
    return 0;
}

} // namespace kor
