#pragma once
// kor::CAudioProcessLinkDef ("audio:process-link"): one link of a graph
// definition, from an output port of a child (or the composite's own input, "*")
// to an input port of a child (or the composite's own output, "*"). It belongs to
// a link state group ("state-id", -1: always) and names the bypass states that
// remove it while any of them is enabled. Read-only once initialised.
#include "Core/Foundation/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CAudioProcessLinkDef : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);

    // Reads "src", "dst", "state-id" and "bypass-state-id"; the first fault found
    // fails with its message.
    unsigned long init() override;

    int32_t stateId = -1;
    CArray<int32_t, 32> bypassStateIds;
    CString srcName;
    int32_t srcPort = 0;
    CString dstName;
    int32_t dstPort = 0;
};

} // namespace kor
