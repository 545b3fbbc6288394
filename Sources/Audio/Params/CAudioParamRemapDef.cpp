/*
 * Creates and initialises an "audio:param-remap" object. It reads the two parameter names from the
 * "orig" and "new" attributes, and initialisation fails with a raised error when either name is
 * empty.
 */
#include "Audio/Params/CAudioParamRemapDef.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamRemapDef")

namespace kor {

// Allocates a remap definition and attaches the given handlers to it before returning it.
CObject* CAudioParamRemapDef::create(const CObjectHandlers* handlers) {
    CAudioParamRemapDef* object = new CAudioParamRemapDef;
    object->setHandlers(handlers);
    return object;
}

// The base init runs first, and its error is passed on under the object's full name before any
// attribute is read. "orig" is checked before "new", so an object lacking both reports only the
// original name.
unsigned long CAudioParamRemapDef::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);
    origName = getStringAttribute("orig");
    if (origName.empty())
        return thisSource.at(m_fullName)
            .raise(
                "@korstr_CAudioParamRemapDef_init_InvalidOrigName Invalid orignal parameter name specified.");
    newName = getStringAttribute("new");
    if (newName.empty())
        return thisSource.at(m_fullName)
            .raise("@korstr_CAudioParamRemapDef_init_InvalidNewName Invalid new parameter name specified.");
    return 0;
}

} // namespace kor
