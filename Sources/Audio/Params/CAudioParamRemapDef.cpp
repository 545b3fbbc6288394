#include "Audio/Params/CAudioParamRemapDef.h"

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

namespace {

const char* const kSource = "Sources/Audio/CAudioParamRemapDef";

} // namespace

CObject* CAudioParamRemapDef::create(const CObjectHandlers* handlers) {
    CAudioParamRemapDef* object = new CAudioParamRemapDef;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioParamRemapDef::init() {
    if (unsigned long error = CObject::init())
        return createErrorCode(error, CString(kSource), __LINE__, m_fullName);
    origName = getStringAttribute("orig");
    if (origName.empty())
        return createErrorCode(
            0, CString(kSource), __LINE__, m_fullName,
            CString("@korstr_CAudioParamRemapDef_init_InvalidOrigName Invalid orignal parameter name specified."));
    newName = getStringAttribute("new");
    if (newName.empty())
        return createErrorCode(
            0, CString(kSource), __LINE__, m_fullName,
            CString("@korstr_CAudioParamRemapDef_init_InvalidNewName Invalid new parameter name specified."));
    return 0;
}

} // namespace kor
