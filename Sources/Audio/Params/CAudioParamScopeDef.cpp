/*
 * Creates and initialises a per-parameter scope override. It reads a required parameter name and
 * two optional flags, and for each flag it also records whether its attribute was present at all.
 */
#include "Audio/Params/CAudioParamScopeDef.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamScopeDef")

namespace kor {

namespace {

// A flag text: given when not empty, set exactly for "1" and "true".
void readFlag(const CString& text, int32_t& given, int32_t& flag) {
    // An absent or empty text sets given to 0 and leaves the flag untouched, so the flag keeps its
    // default of 0. For example, "yes" gives given 1 and flag 0, while "true" gives given 1 and
    // flag 1.
    given = text.empty() ? 0 : 1;
    if (given)
        flag = (text.equalsText("1") || text.equalsText("true")) ? 1 : 0;
}

} // namespace

CObject* CAudioParamScopeDef::create(const CObjectHandlers* handlers) {
    CAudioParamScopeDef* object = new CAudioParamScopeDef;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioParamScopeDef::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);
    paramName = getStringAttribute("param-name");
    if (paramName.empty())
        return thisSource.at(m_fullName)
            .raise("@korstr_CAudioParamScopeDef_init_InvalidParamName Invalid parameter name specified.");
    readFlag(getStringAttribute("is-group0"), group0Given, group0);
    readFlag(getStringAttribute("is-element0"), element0Given, element0);
    return 0;
}

} // namespace kor
