#pragma once
// kor::CAudioProcessDef ("audio:process-def"): the definition of a composite
// process. Beyond a process definition it lists, in document order, the child
// definitions, the parameter filter definitions, the link definitions grouped by
// link state, the link-state and the bypass-state definitions, and whether the
// children are chained automatically ("is-auto-links"). The lists point at children that the object tree owns.
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"

#include <cstddef>
#include <cstdint>

namespace kor {

class CAudioParamFilterDef;
class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

class CAudioProcessDef : public CAudioProcessDefBase {
public:
    using CLinkGroup = CArray<CAudioProcessLinkDef*, 8 * static_cast<int>(sizeof(void*))>;

    static CObject* create(const CObjectHandlers* handlers);
    ~CAudioProcessDef() override;

    // Sorts the children into the lists once they are initialised.
    unsigned long initChilds() override;
    // A new, empty composite process.
    CAudioProcessBase* createProcessObject() const override;
    // And its child entries, one per child definition.
    void addRenderReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels) const override;

    int32_t isAutoLinks = 1;
    CArray<CAudioProcessDefBase*, 8 * static_cast<int>(sizeof(void*))> subDefs;
    CArray<CAudioParamFilterDef*, 8 * static_cast<int>(sizeof(void*))> filterDefs;
    // Link state id to its links; the groups are owned.
    CMap<int32_t, CLinkGroup*> linkTable;
    CArray<CAudioProcessLinkStateDef*, 8 * static_cast<int>(sizeof(void*))> linkStateDefs;
    CArray<CAudioProcessBypassStateDef*, 8 * static_cast<int>(sizeof(void*))> bypassStateDefs;

protected:
    std::size_t processObjectSize() const override;

private:
    void freeLinkTable();
};

} // namespace kor
