#pragma once
// Link states of a composite process. A link-state definition names a parameter;
// the run-time link state follows it for the composite's parameter group and
// selects the link group whose state id equals the parameter's value rounded to
// an integer (-99999 while it has none). No description tag makes a link-state
// definition; a composite offers the mechanism for definitions made in code.
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CAudioProcessLinkStateDef : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // Reads "param"; an empty name fails.
    unsigned long init() override;

    CString param;
};

} // namespace kor
