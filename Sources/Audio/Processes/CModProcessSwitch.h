#pragma once
// The process switch ("audio:modProcessSwitch"): holds at most one child
// process, made from one of several alternative definitions chosen by its
// parameter slot 0 ("index", rounded halves away from zero). The switch's input
// feeds the child and the child's output takes the place of the switch's own;
// the switch computes nothing and adds no latency. A change of the rounded
// index destroys the child and builds a fresh one (no cross-fade); an index
// without an alternative takes "def-index"'s, and without that either the
// switch passes its input through.
//
// "process-list": items separated by ";" (empty ones skipped, nothing trimmed),
// each "index:path" or "index:path=name". The index is decimal, or hexadecimal
// after "0x", "0X", "#" or "$", or octal after a leading "0", with an optional
// "-", and must not be negative nor exceed 32 bits. The path is resolved from
// the switch's definition; an item without a name takes "def-child-name".
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CModProcessSwitch : public CAudioProcessBase {
public:
    static constexpr int32_t kNoIndex = -99999;

    CModProcessSwitch();
    ~CModProcessSwitch() override;

    void regParam0() override;
    // Rebuilds the child when the rounded index changed.
    void update() override;
    void process() override;
    void clear() override;
    void disconnect() override;

    CAudioParamStorageP* indexStorage = nullptr;
    int32_t indexMask = 0;
    int32_t activeIndex = kNoIndex;
    CString childName;
    CPtrKeeper<CAudioProcessBase*> child;

private:
    void removeChild();
};

// The definition reads its alternatives from attributes of its own, so it has a
// create of its own too.
class CModProcessSwitchDef : public CAudioProcessDefOf<CModProcessSwitch> {
public:
    struct CChildProcessDef {
        CString name;
        // Belongs to the object tree.
        const CAudioProcessDefBase* def = nullptr;
    };

    // Reads "def-child-name", "def-index" and "process-list" and builds the
    // alternatives; the first faulty item ends it with an error (the items
    // before it stay).
    unsigned long initChilds() override;

    static CObject* create(const CObjectHandlers* handlers) { return make<CModProcessSwitchDef>(handlers); }

    CString defChildName;
    int32_t defIndex = 0;
    CMap<int32_t, CChildProcessDef> alternatives;
};

} // namespace kor
