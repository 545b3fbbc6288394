#pragma once
// The process-wide export slots: 48 slots (0 to 47), a published name and the
// instance that set it per slot, a revision raised whenever names change, and
// the counter that hands every taking-part collector its instance id. Created by
// the first collector that names an export-slot parameter, deleted at unload.
// Slot indices outside 0 to 47 are ignored (the operations do nothing, answer
// null or false).
//
// The names lock guards revision, names and owners; it is re-entrant, so the
// collector may announce changed names while it holds it and the answer may
// write the names payload on the same thread.
#include "Audio/Link/CAudioVizSlot.h"
#include "Audio/Params/CSyncObject.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class COutputStream;

class CAudioVizSlotManager : public CCheckedObject {
public:
    static constexpr int kSlotCount = 48;
    static bool isSlotIndex(int index) { return index >= 0 && index < kSlotCount; }

    CAudioVizSlotManager() = default;
    CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
    CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;

    // The slot, when it is free: marked held by owner. Null when held (or out of range).
    CAudioVizSlot* acquireExportSlot(int index, int owner);
    // One reader attachment more or less to name in slot index (pending until
    // the holder applies it).
    void attachViz(int index, const CString& name);
    void detachViz(int index, const CString& name);
    // Makes the names owned by owner equal to the map (slot index to name);
    // raises the revision once and returns true when anything changed.
    bool updateSlotNames(const CMap<int, CString>& names, int owner);
    // Makes owner the owner of slot index's name in any case; an unchanged name
    // returns false and keeps the revision, a new one raises it and returns true.
    bool changeSlotName(int index, const CString& name, int owner);
    // The export-slot-names payload: int32 count of named slots, then per named
    // slot in ascending order its int32 index and its name as a stream string.
    unsigned long requestExportSlotNames(COutputStream& out);

    // The next instance id (1 for the first); the caller holds the process-wide
    // lock that guards the manager's creation.
    int32_t nextInstanceId() { return ++instanceCounter; }

    // Under the names lock.
    int32_t getRevision();
    CString getName(int index);
    int32_t getNameOwner(int index);
    // The slot itself (null out of range).
    CAudioVizSlot* getSlot(int index) { return isSlotIndex(index) ? &slots[index] : nullptr; }

    // Held while the revision is compared and the change announced.
    CSyncObject namesLock;

private:
    int32_t revision = 0;
    CString names[kSlotCount];
    int32_t owners[kSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CAudioVizSlot slots[kSlotCount];
    int32_t instanceCounter = 0;
};

} // namespace kor
