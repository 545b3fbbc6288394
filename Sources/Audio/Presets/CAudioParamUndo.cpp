// The undo history: adding records (merge, redo tail, maximum), moving the
// position, reading and copying the history.
#include "Audio/Presets/CAudioParamUndo.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamUndo")

namespace kor {

// --- CAudioParamUndoState -----------------------------------------------------

CAudioParamUndoState::CAudioParamUndoState(const CAudioParamUndoState& other) : CCheckedObject(), position(0) {
    // Each record is cloned through the record's copy constructor, so the copy owns its records
    // and destroying either history leaves the other's records alive.
    for (int i = 0; i < other.records.getCount(); ++i)
        records.add(new CAudioParamUndoRecord(*other.records[i]));
    // Set after the records, so a copy's position points at the same record as in the source.
    position = other.position;
}

CAudioParamUndoState::~CAudioParamUndoState() {
    truncate(0);
}

void CAudioParamUndoState::truncate(int index) {
    // Does nothing when index is at or above the count; otherwise removes the newest record from
    // the array before deleting it, so the array never holds a freed pointer.
    while (records.getCount() > index) {
        const int last = records.getCount() - 1;
        CAudioParamUndoRecord* record = records[last];
        records.removeAt(last);
        delete record;
    }
}

void CAudioParamUndoState::dropOldest() {
    if (records.getCount() == 0)
        return;
    CAudioParamUndoRecord* oldest = records[0];
    records.removeAt(0);
    delete oldest;
}

// --- CAudioParamUndo ----------------------------------------------------------

CObject* CAudioParamUndo::create(const CObjectHandlers* handlers) {
    CAudioParamUndo* object = new CAudioParamUndo;
    object->setHandlers(handlers);
    return object;
}

CAudioParamUndo::~CAudioParamUndo() {
    // Destroys the state and, through its destructor, every record.
    history.reset();
}

unsigned long CAudioParamUndo::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    const int value = getIntAttribute(CString("undo-count-max"), 0);
    // Example: "undo-count-max" of 2 gives 4, 100 gives 100, and a missing attribute reads as 0
    // and also gives 4.
    maxRecordCount = value < kMinRecordCount ? kMinRecordCount : value;
    return 0;
}

void CAudioParamUndo::addUndoData(CAudioParamUndoRecord* data, const CSyncObjectLock* heldLock) {
    if (data == nullptr)
        return;
    // Only whether heldLock is null is used; the lock it names is not checked against undoLock.
    if (heldLock != nullptr) {
        addLocked(data);
        return;
    }
    CSyncObjectLock lock(undoLock);
    addLocked(data);
}

void CAudioParamUndo::addLocked(CAudioParamUndoRecord* data) {
    // The keeper owns the record from here, so the empty and merged returns below destroy it.
    CPtrKeeper<CAudioParamUndoRecord*> record(data);
    if (record->isEmpty())
        return;
    if (!history)
        history = new CAudioParamUndoState;
    CAudioParamUndoState& state = *history;
    // Only the record just below the position (the last applied one) can absorb the new record; at
    // position 0 nothing is applied and no merge is tried. A merge keeps the redo tail and reports
    // nothing.
    if (state.position > 0 && state.position <= state.getCount()) {
        CAudioParamUndoRecord* below = state.records[state.position - 1];
        if (below->combinable && record->combinable && below->combineKey == record->combineKey &&
            below->performCombining(*record))
            return;
    }
    // Drops the redo tail: with position 2 and 5 records, records 2 to 4 are destroyed and the
    // count becomes 2.
    state.truncate(state.position);
    // Example with maximum 4: count and position 4 after truncating, the oldest goes (count 3),
    // position becomes 4, and the append makes the count 4 again.
    if (state.getCount() >= maxRecordCount) {
        state.dropOldest();
        state.position = state.getCount() + 1;
    } else {
        ++state.position;
    }
    state.records.add(record.release());
    reportUndoChange();
}

void CAudioParamUndo::setUndoHistoryPos(int pos, bool report) {
    {
        CSyncObjectLock lock(undoLock);
        if (!history)
            return;
        CAudioParamUndoState& state = *history;
        // pos may equal the count (every record applied); pos 0 undoes everything.
        if (pos < 0 || pos > state.getCount() || pos == state.position)
            return;
        // Redo runs upward, loading each record's new state in the order the edits were made.
        while (state.position < pos) {
            state.records[state.position]->loadNewState(paramCollector);
            ++state.position;
        }
        // Undo runs downward, newest first, so each original state lands on top of the later ones:
        // from position 3 to 1, record 2 is undone, then record 1.
        while (state.position > pos) {
            --state.position;
            state.records[state.position]->loadOriginalState(paramCollector);
        }
        if (report)
            reportUndoChange();
    }
}

void CAudioParamUndo::getUndoHistory(CStructArray<CString, 32>& labels, int& pos) {
    labels.setItemCount(0);
    // The start entry sits at index 0, so label index pos names the last applied record and pos 0
    // selects the start.
    labels.add(CString("Undo history start"));
    CSyncObjectLock lock(undoLock);
    pos = 0;
    if (!history)
        return;
    for (int i = 0; i < history->getCount(); ++i)
        labels.add(history->records[i]->label);
    pos = history->position;
}

void CAudioParamUndo::copyUndoData(CPtrKeeper<CAudioParamUndoState*>& out) {
    CSyncObjectLock lock(undoLock);
    // The copy is made under the undo lock, so no record is added or merged while it is taken.
    out = history ? new CAudioParamUndoState(*history) : nullptr;
}

void CAudioParamUndo::exchangeUndoState(CPtrKeeper<CAudioParamUndoState*>& state) {
    CSyncObjectLock lock(undoLock);
    // Ownership moves through release; no record is copied or destroyed by the exchange.
    CAudioParamUndoState* mine = history.release();
    history = state.release();
    state = mine;
}

void CAudioParamUndo::clearUndoState() {
    CSyncObjectLock lock(undoLock);
    history.reset();
}

} // namespace kor
