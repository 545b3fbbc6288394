#pragma once
// "audio:param-remap": redirects a parameter name of its process ("orig") to
// another parameter ("new"), so that modules share one parameter or a module
// parameter follows a user-facing one. The process definition expands both names
// and enters them in the collector's remap table.
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioParamRemapDef : public CObject {
public:
    // The creator of "audio:param-remap".
    static CObject* create(const CObjectHandlers* handlers);
    // "orig", then "new", must not be empty.
    unsigned long init() override;

    CString origName;
    CString newName;
};

} // namespace kor
