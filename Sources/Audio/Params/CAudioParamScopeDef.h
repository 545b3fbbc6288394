#pragma once
// Overrides, for one parameter of a process, the process definition's "is-group0"
// and "is-element0" settings. The description of this product has none and no tag
// creates one; the class is complete for process definitions that hold one.
#include <cstdint>

#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioParamScopeDef : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // "param-name" must not be empty; the two flags never fail: a non-empty text
    // gives the flag, which is 1 exactly for "1" and "true".
    unsigned long init() override;

    CString paramName;
    int32_t group0Given = 0;
    // Read only when group0Given is 1.
    int32_t group0 = 0;
    int32_t element0Given = 0;
    // Read only when element0Given is 1.
    int32_t element0 = 0;
};

} // namespace kor
