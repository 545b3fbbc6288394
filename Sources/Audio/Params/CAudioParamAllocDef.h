#pragma once
// "audio:param-alloc": binds a parameter name, relative to its process, to the
// numeric slot under which the process's code asks for that parameter. The process
// definition links it to the parameter and scope definitions of the same name.
#include <cstdint>

#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioParamDef;
class CAudioParamScopeDef;

class CAudioParamAllocDef : public CObject {
public:
    // The creator of "audio:param-alloc".
    static CObject* create(const CObjectHandlers* handlers);
    // "param-name" must not be empty; "index" must be an integer of 0 or more.
    unsigned long init() override;

    CString paramName;
    int32_t index = -1;
    // Set by the process definition after init; not owned.
    CAudioParamDef* paramDef = nullptr;
    CAudioParamScopeDef* scopeDef = nullptr;
};

} // namespace kor
