#pragma once
// The undo history of a plug-in instance: a list of undo records, oldest first,
// and a position. Records below the position are applied; records at and above it
// are undone and can be redone. Undo and redo move the position and load the
// records' states into the parameters. The engine end of the editor link derives
// from it (one history per instance, shared by all editors); the preset registries
// add a record per activation, name change or reset.
//
// Lock order: the undo lock is taken inside a registry's lock, and parameter locks
// are taken inside the undo lock (loading states).
#include "Audio/Params/CSyncObject.h"
#include "Audio/Presets/CAudioParamUndoRecord.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Objects/CObject.h"

namespace kor {

class CAudioParamCollector;
class CObjectHandlers;

// The history: owned records, oldest first, and the position (0 .. count).
class CAudioParamUndoState : public CCheckedObject {
public:
    CAudioParamUndoState() = default;
    CAudioParamUndoState(const CAudioParamUndoState& other);
    CAudioParamUndoState& operator=(const CAudioParamUndoState&) = delete;
    // Destroys the records from the newest to the oldest.
    ~CAudioParamUndoState();

    int getCount() const { return records.getCount(); }
    CAudioParamUndoRecord* getRecord(int index) const { return records[index]; }
    // Destroys the records from index up, the last first.
    void truncate(int index);
    // Destroys the oldest record; the others move down by one.
    void dropOldest();

    CArray<CAudioParamUndoRecord*, 8 * static_cast<int>(sizeof(void*))> records;
    int32_t position = 0;
};

class CAudioParamUndo : public CObject {
public:
    // The least maximum record count ("undo-count-max" below it is raised to it).
    static constexpr int kMinRecordCount = 4;

    static CObject* create(const CObjectHandlers* handlers);

    CAudioParamUndo() = default;
    ~CAudioParamUndo() override;

    // Reads "undo-count-max" (missing: 0), never below kMinRecordCount.
    unsigned long init() override;

    // Takes ownership of data in every case. An empty record is destroyed; a
    // combinable one may merge into the record below the position; otherwise the
    // redo tail is destroyed, the oldest record is dropped at the maximum, and the
    // record is appended. heldLock: the caller already holds the undo lock.
    void addUndoData(CAudioParamUndoRecord* data, const CSyncObjectLock* heldLock = nullptr);
    // Undoes or redoes records until the position is pos; out-of-range or equal
    // positions change nothing. Reports afterwards when report is set.
    void setUndoHistoryPos(int pos, bool report);
    // "Undo history start" and the label of every record, oldest first; pos = the
    // position (0 without a history).
    void getUndoHistory(CStructArray<CString, 32>& labels, int& pos);
    // Replaces out with a deep copy of the history, or null without one.
    void copyUndoData(CPtrKeeper<CAudioParamUndoState*>& out);
    // Exchanges the history with state (either may be null), under the undo lock.
    void exchangeUndoState(CPtrKeeper<CAudioParamUndoState*>& state);
    // Destroys the history (no records remain), under the undo lock.
    void clearUndoState();

    // Called after every change of the history that editors must see; nothing here.
    virtual void reportUndoChange() {}

    void setParamCollector(CAudioParamCollector* collector) { paramCollector = collector; }
    CAudioParamCollector* getParamCollector() const { return paramCollector; }
    int getMaxRecordCount() const { return maxRecordCount; }
    CSyncObject& getUndoLock() { return undoLock; }

protected:
    CSyncObject undoLock;
    CAudioParamCollector* paramCollector = nullptr;
    int32_t maxRecordCount = kMinRecordCount;
    CPtrKeeper<CAudioParamUndoState*> history;

private:
    void addLocked(CAudioParamUndoRecord* data);
};

} // namespace kor
