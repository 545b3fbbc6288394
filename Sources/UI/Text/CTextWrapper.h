#pragma once
// The text wrapper of the text views. So far only its process-wide texts, set by
// the start-up routine and emptied at unload.
#include "Core/Text/CString.h"

namespace kor {

class CTextWrapper {
public:
    // The prefix that marks a paragraph disabled: "[N/A]".
    static CString DisabledPrefix;
    // The complete text of a separator paragraph: "[IMG=is.button#HR:Action]".
    static CString SeparatorLine;
};

} // namespace kor
