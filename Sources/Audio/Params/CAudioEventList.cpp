/*
 * Implements reference-counted parameter change events and a singly linked list of them. An event
 * copies its change's values into its own buffer, with string data copied as item ids into its own
 * item store, and points the change at that copy. combine merges a later change of the same group
 * into it. The list takes nodes from up to kMaxBlocks pool blocks of doubling size and recycles
 * them through a free list; each node holds one reference to its event.
 */
#include "Audio/Params/CAudioEventList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kor {

// --- Event ---

void CAudioEvent::release() {
    // The previous value 1 means this was the last reference; acq_rel orders the other holders'
    // earlier writes before the delete.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CAudioEvent::rebind() {
    // Needed after every reallocation, because the change's values point into valueBuffer; a count
    // of 0 or less leaves them null.
    change.values = change.count > 0 ? valueBuffer.getData() : nullptr;
    change.items = &items;
}

void CAudioEvent::writeElements(int at, const CAudioParamChangeData& source) {
    const int size = source.elementSize;
    const int count = source.count;
    if (count <= 0)
        return;
    // at and count are in elements, each elementSize doubles wide.
    double* target = valueBuffer.getData() + static_cast<long long>(at) * size;
    if (source.values == nullptr) {
        // A record without values writes zeros rather than reading nothing.
        std::fill(target, target + static_cast<long long>(count) * size, 0.0);
        return;
    }
    if (!source.isStringData()) {
        std::memcpy(target, source.values, sizeof(double) * static_cast<std::size_t>(count) * size);
        return;
    }
    // String data: each value is an item id in the source's store. The item is copied into this
    // event's store, and the id copyItem returns is kept as a double.
    for (int i = 0; i < count; ++i)
        target[i] = static_cast<double>(items.copyItem(valueToItemId(source.values[i]), source.items));
}

void CAudioEvent::removeItems(int from, int to) {
    if (!change.isStringData())
        return;
    // Frees the string items of elements from up to to, before they are overwritten or cut off.
    for (int i = from; i < to; ++i)
        items.removeItem(valueToItemId(valueBuffer[i]));
}

void CAudioEvent::assign(CAudioParam* parameter, const CAudioParamChangeData& source, double when) {
    time = when;
    param = parameter;
    change = source;
    // A change with no elements leaves the buffer as it was; rebind then gives it null values.
    if (source.count >= 1) {
        valueBuffer.realloc(source.count * source.elementSize);
        writeElements(0, source);
    }
    rebind();
}

bool CAudioEvent::combine(const CAudioParamChangeData& other) {
    // Only changes of the same shape and revision merge. A false return leaves the event
    // unchanged.
    if (other.elementSize != change.elementSize || other.dataType != change.dataType ||
        other.revision != change.revision || other.count < 0)
        return false;
    const int size = change.elementSize;
    const int f = change.firstElement;
    int n = change.count > 0 ? change.count : 0;
    const int c = other.firstElement;
    const int m = other.count;

    // Element numbers come from outside input and may lie anywhere in the int range:
    // the distances between the two runs are taken in 64 bits so that they never wrap.
    if (c > f) {
        // The change starts inside or right after the event's run.
        if (static_cast<long long>(c) - f > n)
            return false;
        // Example: event f 10, n 5 (elements 10..14) and change c 12, m 5: o 2, e 7. Elements
        // 12..14 lose their items, the buffer grows to 7 and the change is written at offset 2,
        // covering 10..16.
        const int o = c - f;
        const int e = o + m;
        removeItems(o, std::min(e, n));
        if (e > n) {
            valueBuffer.realloc(e * size);
            n = e;
        }
        writeElements(o, other);
        if (other.replace) {
            // A replacing change cuts the run at its own end even when the event reached further.
            n = e;
            change.replace = 1;
        }
    } else if (other.replace) {
        // The change starts at or before the event and ends the group: it replaces it.
        removeItems(0, n);
        if (n < m)
            valueBuffer.realloc(m * size);
        n = m;
        change.replace = 1;
        change.firstElement = c;
        writeElements(0, other);
    } else {
        // A gap between the change's end and the event's start refuses the merge; a change ending
        // exactly at f still merges.
        if (static_cast<long long>(c) + m < f)
            return false;
        // d is how far the change starts before the event, and t is the merged run's end counted
        // from c. Example: f 10, n 4, c 8, m 3: d 2, t 6 > 3. The event's offsets 1..3 move to
        // 3..5 and the change fills 0..2.
        const int d = f - c;
        const int t = d + n;
        if (t <= m) {
            // The change covers the whole event.
            removeItems(0, n);
            valueBuffer.realloc(m * size);
            n = m;
        } else {
            // The event reaches beyond the change: keep its elements from m - d on,
            // moved up behind the change's elements.
            removeItems(0, m - d);
            valueBuffer.realloc(t * size);
            double* data = valueBuffer.getData();
            std::memmove(data + static_cast<long long>(m) * size, data + static_cast<long long>(m - d) * size,
                         sizeof(double) * static_cast<std::size_t>(t - m) * size);
            n = t;
        }
        change.firstElement = c;
        writeElements(0, other);
    }
    change.count = n;
    rebind();
    return true;
}

// --- List ---

CAudioEventList::~CAudioEventList() {
    // Events are released before the blocks holding their nodes are freed, highest block first.
    releaseEvents();
    for (int k = blockCount - 1; k >= 0; --k)
        CMemoryBlockPoolAllocator::freemem(blocks[k]);
}

void CAudioEventList::addNodeReserve(CMemoryBlockReserve& reserve, int32_t nodes, int32_t lists) {
    // Block k holds 2^k nodes.
    for (int k = 0, capacity = 0; capacity < nodes && k < kMaxBlocks; ++k) {
        reserve.add(sizeof(CNode) << k, lists);
        capacity += 1 << k;
    }
}

CAudioEventList::CNode* CAudioEventList::takeNode() {
    if (freeNodes == nullptr) {
        // At the block limit no block is added, and the caller gets null.
        if (blockCount >= kMaxBlocks)
            return nullptr;
        // One new block of 2^k nodes; its node numbers (oldCapacity + 1 upwards)
        // go onto the free list in order, so the highest is taken first.
        const int k = getBitOccupancy(nodeCapacity + 1) - 1;
        const int nodes = 1 << k;
        CNode* block = static_cast<CNode*>(CMemoryBlockPoolAllocator::allocmem(sizeof(CNode) * nodes));
        for (int i = 0; i < nodes; ++i) {
            block[i].event = nullptr;
            block[i].next = freeNodes;
            freeNodes = &block[i];
        }
        blocks[k] = block;
        blockCount = k + 1;
        // Capacity is 1 + 2 + ... + 2^k = 2^(k+1) - 1, for example 7 after blocks of 1, 2 and 4.
        nodeCapacity = (1 << blockCount) - 1;
    }
    CNode* node = freeNodes;
    freeNodes = node->next;
    return node;
}

void CAudioEventList::appendNode(CNode* node, CAudioEvent* event) {
    node->event = event;
    node->next = nullptr;
    if (head == nullptr)
        head = node;
    else
        tail->next = node;
    tail = node;
}

CAudioEvent* CAudioEventList::addEvent(CAudioParam* parameter, const CAudioParamChangeData& change, double time) {
    CNode* node = takeNode();
    if (node == nullptr)
        return nullptr;
    CAudioEvent* event = new CAudioEvent;
    event->assign(parameter, change, time);
    appendNode(node, event);
    return event;
}

bool CAudioEventList::appendEvent(CAudioEvent* event) {
    CNode* node = takeNode();
    if (node == nullptr)
        return false;
    event->addReference();
    appendNode(node, event);
    return true;
}

bool CAudioEventList::combineEvent(CAudioParam* parameter, const CAudioParamChangeData& change, double time) {
    // Nothing before or at a reset is merged into.
    CNode* start = head;
    // start moves past every reset, so only events after the last reset are candidates.
    for (CNode* node = head; node != nullptr; node = node->next)
        if (node->event->change.group == CAudioParamChangeData::kResetGroup)
            start = node->next;
    for (CNode* node = start; node != nullptr; node = node->next) {
        CAudioEvent* event = node->event;
        // Only the first event with the same parameter and group within kTimeTolerance is tried;
        // if combine refuses, false is returned without trying later events.
        if (event->param == parameter && event->change.group == change.group &&
            std::fabs(event->time - time) <= CAudioEvent::kTimeTolerance)
            return event->combine(change);
    }
    return false;
}

void CAudioEventList::releaseEvents() {
    CNode* node = head;
    while (node != nullptr) {
        CNode* next = node->next;
        // Each node's reference is dropped and the node goes back onto the free list; the blocks
        // stay allocated.
        node->event->release();
        node->event = nullptr;
        node->next = freeNodes;
        freeNodes = node;
        node = next;
    }
    head = nullptr;
    tail = nullptr;
}

CAudioEventList::CNode* CAudioEventList::removeAfter(CNode* previous) {
    // A null previous removes the head. The return is the node now following previous, for a
    // caller that removes while walking.
    CNode* node = previous != nullptr ? previous->next : head;
    if (node == nullptr)
        return nullptr;
    CNode* next = node->next;
    if (previous != nullptr)
        previous->next = next;
    else
        head = next;
    // tail moves back to previous when the last node goes, and becomes null when that node was the
    // only one.
    if (tail == node)
        tail = previous;
    node->event->release();
    node->event = nullptr;
    node->next = freeNodes;
    freeNodes = node;
    return next;
}

// Counted by walking the list on each call.
int CAudioEventList::getCount() const {
    int count = 0;
    for (const CNode* node = head; node != nullptr; node = node->next)
        ++count;
    return count;
}

} // namespace kor
