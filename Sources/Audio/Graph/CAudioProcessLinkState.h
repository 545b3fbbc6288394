#pragma once
// Link states of a composite process. A link-state definition names a parameter;
// the run-time link state follows it for the composite's parameter group and
// selects the link group whose state id equals the parameter's value rounded to
// an integer (-99999 while it has none). No description tag makes a link-state
// definition; a composite offers the mechanism for definitions made in code.
#include "Audio/Graph/CAudioParamStorageP.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

struct CAudioParamChangeData;

class CAudioProcessLinkStateDef : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // Reads "param"; an empty name fails.
    unsigned long init() override;

    CString param;
};

// The run-time link state of one composite: its copy of the parameter and the
// state number it selects.
class CAudioProcessLinkState : public CCheckedObject {
public:
    // The state while the parameter has no value (or none that is a whole
    // number within 32 bits).
    static constexpr int32_t kNoState = -99999;

    CAudioProcessLinkState(int32_t group, const CAudioProcessLinkStateDef* definition)
        : groupIndex(group), def(definition) {}
    CAudioProcessLinkState(const CAudioProcessLinkState&) = delete;
    CAudioProcessLinkState& operator=(const CAudioProcessLinkState&) = delete;

    // Applies a change of the state's group or of all groups (9999); other groups
    // are ignored. 1 when the state number changed.
    int32_t update(const CAudioParamChangeData& change);

    int32_t groupIndex;
    int32_t state = kNoState;
    const CAudioProcessLinkStateDef* def;
    CAudioParamStorageP storage;
};

} // namespace kor
