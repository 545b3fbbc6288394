#pragma once
// One undo record: for each parameter and channel group that an edit touched, the
// state before the edit and the state after it. Parameters write into it through
// the CAudioParamUndoData interface of the parameter model (their setElements and
// storage import); the undo history (CAudioParamUndo) owns it once it is added and
// loads either state back into the parameters.
//
// A record has no lock: it is filled under the lock of whoever holds it open.
#include <cstdint>

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamStorage;

// One channel group of one parameter in a record.
class CAudioParamUndoDataItem : public CCheckedObject {
public:
    typedef CBuffer<double, 128, int, CBufferDefaultAllocator> CValues; // 16 values inline

    CAudioParamUndoDataItem() = default;
    CAudioParamUndoDataItem(const CAudioParamUndoDataItem& other);
    CAudioParamUndoDataItem& operator=(const CAudioParamUndoDataItem&) = delete;

    int32_t group = 0;
    int32_t elementSize = 0;
    int32_t dataType = 0;
    // The third field of the storage layout (after element size and data type).
    int32_t revision = 0;
    int32_t originalCount = 0;
    int32_t newCount = 0;
    CValues originalValues;
    CValues newValues;
    // The string items of both states; string values are ids in this list.
    CAudioParamData stringData;

    bool isStringData() const;
};

// One parameter in a record.
struct CAudioParamUndoEntry {
    // One per group, in the order the groups were first touched.
    CStructArray<CAudioParamUndoDataItem, 8 * static_cast<int>(sizeof(void*))> items;
    // The elements an editor gesture is editing: element x 256 + group -> parameter.
    CMap<int, CAudioParam*> editItems;

    CAudioParamUndoDataItem* findItem(int group);
};

class CAudioParamUndoRecord : public CCheckedObject, public CAudioParamUndoData {
public:
    CAudioParamUndoRecord(const CString& label, bool combinable, int combineKey)
        : label(label), combinable(combinable ? 1 : 0), combineKey(combineKey) {}
    CAudioParamUndoRecord(const CAudioParamUndoRecord& other) = default;
    CAudioParamUndoRecord& operator=(const CAudioParamUndoRecord&) = delete;
    ~CAudioParamUndoRecord() override = default;

    // The first original state of a group within the record is the one kept.
    void storeOriginalData(const CString& name, int group, CAudioParamStorage& storage, bool absent) override;
    // Replaces the new state of a group recorded before; nothing without an
    // original, and nothing when the storage's layout changed since.
    void storeNewData(const CString& name, int group, CAudioParamStorage& storage, bool absent) override;

    // Merges next (a following record) into this one when both touch exactly the
    // same parameters and groups with the same shapes; returns whether it did.
    bool performCombining(const CAudioParamUndoRecord& next);
    // Loads the state before (or after) the record into the collector's parameters,
    // recording nothing and queueing the events in one list.
    void loadOriginalState(CAudioParamCollector* collector) const;
    void loadNewState(CAudioParamCollector* collector) const;
    // Pointers to each entry's edit items, in entry order.
    void getAllEditItems(CArray<CMap<int, CAudioParam*>*, 32>& out);

    bool isEmpty() const { return entries.getCount() == 0; }

    CString label;
    int32_t combinable;
    int32_t combineKey;
    // Parameter full name -> its groups.
    CMap<CString, CAudioParamUndoEntry> entries;

private:
    void loadState(CAudioParamCollector* collector, bool original) const;
};

} // namespace kor
