#pragma once
// One process-wide export slot: an instance (the holder) publishes copies of the
// records of one channel group here, and the collectors of other instances (the
// readers) take them when their editors poll. Readers' subscriptions are counted
// per visualisation name so that the holder runs a source only while somebody
// reads it; records that nobody takes age out after SlotDataTimeout seconds of the
// holder's stream time.
//
// Locks: the data lock guards free, owner and data; the attach lock guards
// pendingAttachments. attachments has no lock: only the holder's render thread
// (and its initialisation) touches it. No operation holds both locks. A reader
// holds the data lock while it writes its records out, so the holder's render
// thread never waits for it: its submissions and clean-ups only try the lock. A
// record submitted while the lock is held waits in the holder's own list (no
// lock) and joins the stored items, in order, at the holder's next submission or
// clean-up that gets the lock; a clean-up that does not get it is left to the
// next call.
#include "Audio/Params/CSyncObject.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CAudioVizData;
class COutputStream;

class CAudioVizSlot : public CCheckedObject {
public:
    // Seconds of the holder's stream time that a record waits for its readers.
    static constexpr double SlotDataTimeout = 0.75;

    // One stored record, oldest at the head of its list.
    struct CListItem : CCheckedObject {
        double time = 0.0;
        CAudioVizData* record = nullptr;
        // The readers that have taken the item; 8 ids inline.
        CArray<int32_t, 8 * static_cast<int>(sizeof(int32_t))> readers;
        // Reader attachments counted when the record was stored.
        int32_t expected = 0;
        CListItem* next = nullptr;
        CListItem* previous = nullptr;
        // While the item waits for the data lock: the name it is stored under
        // (the holder's, which outlives its submissions).
        const CString* waitingName = nullptr;
    };
    struct CList {
        CListItem* head = nullptr;
        CListItem* tail = nullptr;
    };
    // Visualisation name to a count; an entry never holds 0.
    struct CCountMap : CCheckedObject {
        CMap<CString, int32_t> counts;
    };
    struct CDataMap : CCheckedObject {
        CMap<CString, CList> lists;
    };

    CAudioVizSlot() = default;
    ~CAudioVizSlot();
    CAudioVizSlot(const CAudioVizSlot&) = delete;
    CAudioVizSlot& operator=(const CAudioVizSlot&) = delete;

    // Under the data lock: marks the slot held by owner when it is free.
    bool acquire(int32_t holder);
    // Under the data lock: free again (owner -1), stored data deleted; the
    // attachment maps stay for the next holder.
    void release();
    // Under the data lock: deletes the stored data; the slot stays held.
    void dropData();
    // Holder only, when the data lock is free: appends a new newest item for
    // name, taking over record (name must live until the item is stored, or the
    // slot released); otherwise the item waits for the holder's next call.
    void submitVizData(const CString& name, CAudioVizData* record, double time, int32_t readersExpected);
    // Holder only, when the data lock is free: stores the waiting items, then per
    // name drops the oldest items older than now - SlotDataTimeout (an item
    // exactly that old stays); otherwise nothing (the next call does it).
    void cleanup(double now);
    // Under the data lock: writes, newest first, every item of name that reader has
    // not taken yet as a group of one record (the collector's storeVizData); an
    // item taken by its last expected reader is deleted. The first failed write
    // ends the walk and is returned.
    unsigned long readVizData(const CString& name, int32_t reader, COutputStream& out);

    // Under the attach lock: one reader attachment more or less for name, kept as
    // a net change until the holder applies it.
    void attachViz(const CString& name);
    void detachViz(const CString& name);
    // Under the attach lock: hands over the pending changes (null when none); the
    // caller owns the map.
    CCountMap* takePendingAttachments();
    // Holder only, no lock: adds a change to the applied attachments (an entry
    // that reaches 0 is removed).
    void applyAttachment(const CString& name, int32_t delta);

    bool isFree();
    int32_t getOwner();
    // The applied attachments; null before the first change was applied.
    const CCountMap* getAttachments() const { return attachments; }
    // For tests: the number of items stored under name (under the data lock).
    int itemCount(const CString& name);

private:
    static void deleteItem(CListItem* item);
    static void unlink(CList& list, CListItem* item);
    void deleteData();
    // Adds delta to name in a count map, removing an entry that reaches 0.
    static void addCount(CCountMap*& map, const CString& name, int32_t delta);
    // Under the data lock: appends an item as the newest of name.
    void store(const CString& name, CListItem* item);
    // Under the data lock: stores the waiting items, oldest first.
    void storeWaiting();
    // Holder only: deletes the waiting items.
    void deleteWaiting();

    CSyncObject dataLock;
    int32_t free = 1;
    int32_t owner = -1;
    CSyncObject attachLock;
    CCountMap* pendingAttachments = nullptr;
    CCountMap* attachments = nullptr;
    CDataMap* data = nullptr;
    // Holder only, no lock: the items submitted while a reader held the data
    // lock, oldest first (linked through next).
    CListItem* waitingHead = nullptr;
    CListItem* waitingTail = nullptr;
};

} // namespace kor
