#pragma once
// kor::CAudioProcessDefBase, the description-side definition of a process: the
// flags that shape the process made from it, the mapping of its numbered
// parameter slots to parameter names, the parameters it describes and its
// remaps. A definition is built with the shared tree and only read afterwards,
// without a lock, by every instance's graph. Each process class has a definition
// class deriving from this one that makes processes of its own class.
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CAudioProcessBase;

class CAudioProcessDefBase : public CObject {
public:
    ~CAudioProcessDefBase() override;

    // Reads the definition's attributes; a negative "stack-index-shift" fails.
    unsigned long init() override;

    // A new, empty process of the definition's own class, owned by the caller.
    virtual CAudioProcessBase* createProcessObject() const = 0;

    // The full parameter name of a name used inside the definition, relative to
    // base, the full name of the process: "/x" is the absolute name x; each
    // leading "^" cuts the base back before its last "."; the rest follows after
    // a "." (directly when it begins with one).
    CString expandParamName(const CString& paramName, const CString& base) const;

    CString multibandFreqParam;
    CString multibandCountParam;
    CString stackParam;
    int32_t isStacked = 0;
    int32_t isSmoothUpdate = 0;
    int32_t stackIndexShift = 0;
    int32_t isMultiband = 0;
    int32_t isWhole = 0;
    int32_t isTerminalWhole = 0;
    int32_t isGrouped = 0;
    int32_t isPrototype = 0;
    int32_t isOutOfOrder = 0;
    int32_t isGroup0 = 0;
    int32_t isElement0 = 0;
    int32_t bypassStateId = -1;
    int32_t useAllParamGroups = 0;
    int32_t useAllParamElements = 0;
    int32_t useTimeShift = 1;
    int32_t isWeightedInput = 0;
};

} // namespace kor
