#pragma once
// Pending parameter events: timed copies of change records that wait in event
// lists until the parameter collector hands them out and the processes apply them
// to their own storages. One event may stand in several lists at once (the
// collector's queue, its parameter's open round, the subscribers' lists); each
// list holds one counted reference and the event is freed with the last one.
//
// A list is a singly linked queue in arrival order (never sorted by time) over a
// node pool of its own: block k holds 2^k nodes, the pool doubles when it runs out
// and is reused through a free list, so appending allocates nothing once warm.
//
// Neither lists nor events lock anything: the owner of a list serialises its use.
// Reference counts are atomic, so that a list on one thread and a list on another
// may release their references to a shared event at the same time.
#include <atomic>
#include <cstdint>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamData.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

namespace kor {

class CAudioParam;

class CAudioEvent : public CCheckedObject {
public:
    // Times closer than this are one time stamp (2^-52).
    static constexpr double kTimeTolerance = 2.220446049250313e-16;

    CAudioEvent() = default;
    CAudioEvent(const CAudioEvent&) = delete;
    CAudioEvent& operator=(const CAudioEvent&) = delete;

    // Merges the change into this event when the two runs of elements meet or
    // overlap and the layouts agree; the merged event has the effect of applying
    // this event and then the change. False (nothing changed) otherwise.
    bool combine(const CAudioParamChangeData& change);

    // Adds one reference (a further list holds the event).
    void addReference() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one deletes the event.
    void release();
    int getReferenceCount() const { return refCount.load(std::memory_order_relaxed); }

    // The time stamp, in seconds; the collector gives it its meaning.
    double time = 0.0;
    // The parameter the change belongs to; not owned.
    CAudioParam* param = nullptr;
    // A copy of the change; values point into valueBuffer, items to items.
    CAudioParamChangeData change;
    CAudioParamChangeData::CValueBuffer valueBuffer;
    CAudioParamData items;
    std::atomic<int32_t> refCount{1};

private:
    friend class CAudioEventList;
    // Fills the event from a change: its fields, a copy of its values and, for
    // string data, copies of the items they name.
    void assign(CAudioParam* parameter, const CAudioParamChangeData& source, double when);
    // Writes count elements of source (values, or items copied under fresh ids) at
    // element position `at` of the buffer.
    void writeElements(int at, const CAudioParamChangeData& source);
    // Removes from items the items of elements from, up to (not including) to.
    void removeItems(int from, int to);
    // Points change back at the own buffer and items.
    void rebind();
};

class CAudioEventList : public CCheckedObject {
public:
    // The node pool's limit: block k holds 2^k nodes.
    static constexpr int kMaxBlocks = 24;

    struct CNode {
        CAudioEvent* event;
        CNode* next;
    };

    CAudioEventList() = default;
    CAudioEventList(const CAudioEventList&) = delete;
    CAudioEventList& operator=(const CAudioEventList&) = delete;
    // Releases every event, then frees the node blocks.
    ~CAudioEventList();

    // Adds to reserve the node blocks that `lists` lists take until each holds nodes nodes.
    static void addNodeReserve(CMemoryBlockReserve& reserve, int32_t nodes, int32_t lists);

    // A new event (one reference, held by this list) holding a copy of the change,
    // appended at the tail. Null only when the node pool is at its limit.
    CAudioEvent* addEvent(CAudioParam* parameter, const CAudioParamChangeData& change, double time);
    // Merges the change into the first pending event of the same parameter and
    // group at the same time stamp after the last reset (group 9999) event.
    // False when there is none or it does not merge; the caller then appends.
    bool combineEvent(CAudioParam* parameter, const CAudioParamChangeData& change, double time);
    // Appends a further reference to an existing event. False (no reference taken)
    // only when the node pool is at its limit.
    bool appendEvent(CAudioEvent* event);
    // Releases every event and returns the nodes to the free list; the pool stays.
    void releaseEvents();
    // Takes one node out while the list is walked: the node after `previous` (the
    // head when previous is null; nothing happens when there is no such node). The
    // list's reference to its event is released and the node goes back to the free
    // list. Returns the node that followed the removed one (null at the end), so a
    // walk goes on from there with `previous` unchanged. Allocates nothing.
    CNode* removeAfter(CNode* previous);

    bool isEmpty() const { return head == nullptr; }
    CNode* getHead() const { return head; }
    // The number of events held (walks the list).
    int getCount() const;

    // Nodes the pool holds: 2^blockCount - 1.
    int32_t nodeCapacity = 0;
    int32_t blockCount = 0;
    CNode* blocks[kMaxBlocks] = {};
    CNode* freeNodes = nullptr;
    CNode* head = nullptr;
    CNode* tail = nullptr;

private:
    // A node from the free list, growing the pool when it is empty; null at the limit.
    CNode* takeNode();
    void appendNode(CNode* node, CAudioEvent* event);
};

} // namespace kor
