#pragma once
// kor::CAudioProcessDefBase, the description-side definition of a process: the
// flags that shape the process made from it, the mapping of its numbered
// parameter slots to parameter names, the parameters it describes and its
// remaps. A definition is built with the shared tree and only read afterwards,
// without a lock, by every instance's graph. Each process class has a definition
// class deriving from this one that makes processes of its own class.
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kor {

class CAudioParamAllocDef;
class CMemoryBlockReserve;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamRemapDef;
class CAudioProcessBase;
struct CAudioProcessEnv;

class CAudioProcessDefBase : public CObject {
public:
    // One parameter the definition describes: its definition and the suffix of
    // its full name (".name", or ".group.name" inside a "core:object" group).
    struct CParamDefItem {
        CAudioParamDef* def = nullptr;
        CString suffix;
    };

    ~CAudioProcessDefBase() override;

    // Reads the definition's attributes; a negative "stack-index-shift" fails.
    unsigned long init() override;
    // Builds the slot table, the remap list and the parameter entries from the
    // children, and links each allocation to the parameter (and scope) of its name.
    unsigned long initChilds() override;

    // A new, empty process of the definition's own class, owned by the caller.
    virtual CAudioProcessBase* createProcessObject() const = 0;

    // Adds to reserve the pool blocks that `copies` processes of this
    // definition, over at most `channels` channels each, may take on the render
    // thread while that thread makes, configures, updates and cross-fades them,
    // and the same for every definition below this one (a stacked definition's
    // children once per channel, each channel possibly a group of its own).
    // Render-path code makes the processes of a section that is switched in,
    // and the module instances of a layout or a cross-fade, when it first needs
    // them; a reserve made on the main thread lets it take them from the pools'
    // free lists instead of from the system heap.
    virtual void addRenderReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels) const;
    // Adds to reserve what addRenderReserve(reserve, 1, channels) adds. The sum
    // is made at the first call for a channel count and kept with the
    // definition (for up to kKeptReserves counts; others are summed at each
    // call): a definition tree is only read once it is built, so the walk would
    // give the same sum each time. Any thread but the render thread; no lock.
    void addKeptRenderReserve(CMemoryBlockReserve& reserve, int32_t channels) const;
    static constexpr int kKeptReserves = 8;

    // Which objects of the tree a search wants.
    typedef bool (*CObjectMatch)(const CObject& object);
    typedef CArray<const CObject*, 8 * static_cast<int>(sizeof(void*))> CObjectList;
    // Sets found to the objects of the tree below this definition (itself
    // included), depth first, that match. The list is made at the first call
    // with a match function and kept with the definition, as the reserve sums
    // are (for up to kKeptFinds functions; others walk at each call). Any
    // thread but the render thread; no lock.
    void findKept(CObjectMatch match, CObjectList& found) const;
    static constexpr int kKeptFinds = 8;

    // The full parameter name of a name used inside the definition, relative to
    // base, the full name of the process: "/x" is the absolute name x; each
    // leading "^" cuts the base back before its last "."; the rest follows after
    // a "." (directly when it begins with one).
    CString expandParamName(const CString& paramName, const CString& base) const;

    // Gives every global parameter the definition describes its description in
    // the collector (made on first request), unless its full name is remapped.
    void createParams(const CString& processName, CAudioParamCollector* collector, double time) const;

    // Makes the run-time process of the definition into keeper, under the full
    // name (which the caller keeps alive as long as the process), and sets it up:
    // identity, time, main port, remaps and parameters, then regParam0,
    // regNUVAKFunc0 (once per definition and environment), getNUVAKFunc0 and
    // init. A process whose init fails is destroyed and keeper left empty.
    unsigned long createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, const CString* fullName,
                                CAudioProcessEnv* env, double time, int groupIndex, int elementIndex,
                                bool isInnerProcess, bool isPerItem, bool isBandProcess) const;

    // The allocation of a parameter slot, or null.
    const CAudioParamAllocDef* findSlot(int index) const;
    const CMap<int32_t, CAudioParamAllocDef*>& getSlots() const { return slots; }
    const CArray<CAudioParamRemapDef*, 8 * static_cast<int>(sizeof(void*))>& getRemaps() const { return remaps; }
    const CStructArray<CParamDefItem, 8 * static_cast<int>(sizeof(void*))>& getParamEntries() const {
        return paramEntries;
    }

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

protected:
    // The multiband and stacked processes of the definition (CAudioProcessMB.cpp,
    // CAudioProcessStack.cpp).
    CAudioProcessBase* createMultibandProcess() const;
    CAudioProcessBase* createStackedProcess() const;
    // Bytes of a process object of the definition's own class (createProcessObject);
    // at least a node's.
    virtual std::size_t processObjectSize() const;
    // The processes of the definition's class that copies processes of it make.
    int32_t innerCopies(int32_t copies, int32_t channels) const;

private:
    // One kept sum of addKeptRenderReserve; written before it is published at
    // the head of the list, and only read afterwards.
    struct CKeptReserve;
    mutable std::atomic<CKeptReserve*> keptReserves{nullptr};
    // One kept list of findKept, published as a kept sum is.
    struct CKeptFind;
    mutable std::atomic<CKeptFind*> keptFinds{nullptr};
    void releaseKept();

    // Slot index to its allocation (the later child of an index wins).
    CMap<int32_t, CAudioParamAllocDef*> slots;
    CArray<CAudioParamRemapDef*, 8 * static_cast<int>(sizeof(void*))> remaps;
    CStructArray<CParamDefItem, 8 * static_cast<int>(sizeof(void*))> paramEntries;
};

} // namespace kor
