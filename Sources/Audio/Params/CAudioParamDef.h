#pragma once
// "audio:param": the definition of one audio parameter in the shared description.
// Its init turns the attributes into a parameter description, which is all the
// rest of the system reads of it; nothing changes it afterwards. The description's
// name is the definition's path in the shared tree; it is not marked valid and has
// revision 0 (the live parameter numbers its own revisions).
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Objects/CObject.h"

namespace kor {

class CAudioParamDef : public CObject {
public:
    // The creator of "audio:param".
    static CObject* create(const CObjectHandlers* handlers);

    // Reads "element-size", "data-type", the flags, the names, "converter",
    // "min-values", "max-values" and "def-values".
    unsigned long init() override;

    CAudioParamInfo info;
};

} // namespace kor
