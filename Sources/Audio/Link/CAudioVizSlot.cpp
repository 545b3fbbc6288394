/*
 * Implements one export slot. The holder submits records as list items, which are appended per
 * visualisation name into a map of doubly linked lists, or parked in a waiting list when a reader
 * holds the data lock. The holder's next submit or cleanup call that gets the lock moves the
 * waiting items in first, oldest first, so each name's list keeps submission order. Readers walk a
 * list newest first under the data lock and mark each item they take; the last expected reader
 * deletes it, and cleanup drops expired items from the head.
 */
#include "Audio/Link/CAudioVizSlot.h"

#include "Audio/Graph/CAudioVizData.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioVizSlot")

namespace kor {

// Waiting items are freed first; neither delete here takes a lock.
CAudioVizSlot::~CAudioVizSlot() {
    deleteWaiting();
    deleteData();
    delete attachments;
    attachments = nullptr;
    delete pendingAttachments;
    pendingAttachments = nullptr;
}

// Frees the record the item took over in submitVizData, then the item itself; unlinking it is the
// caller's job.
void CAudioVizSlot::deleteItem(CListItem* item) {
    delete item->record;
    delete item;
}

// Bridges the item's neighbours, or moves the list's head or tail when the item is at an end. The
// item's own next and previous stay as they were.
void CAudioVizSlot::unlink(CList& list, CListItem* item) {
    if (item->previous != nullptr)
        item->previous->next = item->next;
    else
        list.head = item->next;
    if (item->next != nullptr)
        item->next->previous = item->previous;
    else
        list.tail = item->previous;
}

// Deletes every item of every name, then the map; the lists are not unlinked item by item because
// the map goes with them.
void CAudioVizSlot::deleteData() {
    if (data == nullptr)
        return;
    for (auto* node = data->lists.getFirstNode(); node != nullptr; node = data->lists.getNextNode(node)) {
        CListItem* item = node->value.head;
        while (item != nullptr) {
            CListItem* next = item->next;
            deleteItem(item);
            item = next;
        }
    }
    delete data;
    data = nullptr;
}

void CAudioVizSlot::deleteWaiting() {
    CListItem* item = waitingHead;
    while (item != nullptr) {
        CListItem* next = item->next;
        deleteItem(item);
        item = next;
    }
    waitingHead = nullptr;
    waitingTail = nullptr;
}

// The map and the name's list are created on first use, so data stays null until something is
// stored.
void CAudioVizSlot::store(const CString& name, CListItem* item) {
    if (data == nullptr)
        data = new CDataMap;
    auto* node = data->lists.findNode(name);
    if (node == nullptr)
        node = data->lists.insertNode(name);
    CList& list = node->value;
    item->next = nullptr;
    item->previous = list.tail;
    if (list.tail != nullptr)
        list.tail->next = item;
    else
        list.head = item;
    list.tail = item;
}

// The waiting list is detached before the walk, and each next is read before store resets it.
// Example: items A (name x) then B (name y) are appended to x, then y, before the caller's own new
// item.
void CAudioVizSlot::storeWaiting() {
    CListItem* item = waitingHead;
    waitingHead = nullptr;
    waitingTail = nullptr;
    while (item != nullptr) {
        CListItem* next = item->next;
        const CString* name = item->waitingName;
        // Cleared so a stored item no longer points at the holder's name.
        item->waitingName = nullptr;
        store(*name, item);
        item = next;
    }
}

// Example: x at 2 with delta -2 reaches 0 and its entry is removed; an unknown name with delta -1
// is inserted as -1. The map is created on the first nonzero delta and is not deleted here.
void CAudioVizSlot::addCount(CCountMap*& map, const CString& name, int32_t delta) {
    if (delta == 0)
        return;
    if (map == nullptr)
        map = new CCountMap;
    auto* node = map->counts.findNode(name);
    if (node == nullptr) {
        map->counts.insertNode(name)->value = delta;
        return;
    }
    node->value += delta;
    if (node->value == 0)
        map->counts.deleteNode(node);
}

bool CAudioVizSlot::acquire(int32_t holder) {
    CSyncObjectLock lock(dataLock);
    if (!free)
        return false;
    free = 0;
    owner = holder;
    return true;
}

void CAudioVizSlot::release() {
    // Waiting items are freed before the lock is taken.
    deleteWaiting();
    CSyncObjectLock lock(dataLock);
    free = 1;
    owner = -1;
    deleteData();
}

void CAudioVizSlot::dropData() {
    deleteWaiting();
    CSyncObjectLock lock(dataLock);
    deleteData();
}

bool CAudioVizSlot::isFree() {
    CSyncObjectLock lock(dataLock);
    return free != 0;
}

int32_t CAudioVizSlot::getOwner() {
    CSyncObjectLock lock(dataLock);
    return owner;
}

void CAudioVizSlot::submitVizData(const CString& name, CAudioVizData* record, double time, int32_t readersExpected) {
    if (record == nullptr)
        return;
    auto* item = new CListItem;
    item->time = time;
    item->record = record;
    item->expected = readersExpected;
    if (!dataLock.tryEnter()) {
        // A reader is writing its records out: the item waits for a later call.
        item->waitingName = &name;
        if (waitingTail != nullptr)
            waitingTail->next = item;
        else
            waitingHead = item;
        waitingTail = item;
        return;
    }
    // Older waiting items are stored first, so the new item ends up newest.
    storeWaiting();
    store(name, item);
    dataLock.leave();
}

void CAudioVizSlot::cleanup(double now) {
    if (!dataLock.tryEnter())
        return;
    storeWaiting();
    if (data != nullptr) {
        // Example: now 10.0 gives limit 9.25; an item at 9.2 is dropped, one at 9.25 stays. Each
        // list is trimmed only from its head, up to the first item not older than limit.
        const double limit = now - SlotDataTimeout;
        for (auto* node = data->lists.getFirstNode(); node != nullptr; node = data->lists.getNextNode(node)) {
            CList& list = node->value;
            while (list.head != nullptr && list.head->time < limit) {
                CListItem* item = list.head;
                unlink(list, item);
                deleteItem(item);
            }
        }
    }
    dataLock.leave();
}

unsigned long CAudioVizSlot::readVizData(const CString& name, int32_t reader, COutputStream& out) {
    CSyncObjectLock lock(dataLock);
    if (data == nullptr)
        return 0;
    auto* node = data->lists.findNode(name);
    if (node == nullptr)
        return 0;
    CList& list = node->value;
    CListItem* item = list.tail;
    // The walk stops at the first item this reader has already taken, so older items are not
    // visited in this call.
    while (item != nullptr) {
        bool taken = false;
        for (int i = 0; i < item->readers.getCount() && !taken; ++i)
            taken = item->readers[i] == reader;
        if (taken)
            break;
        // A failed write returns before this item is marked as taken, so the next call writes it
        // again.
        if (unsigned long err = CAudioVizCollector::storeVizData(out, name, *item->record))
            return thisSource.passOn(err);
        CListItem* older = item->previous;
        // Example: expected 3 with readers [1, 2]: the third reader makes 2 + 1 == 3 and the item
        // is deleted; otherwise its id is added. An item with expected 0 never matches and stays
        // until cleanup drops it.
        if (item->readers.getCount() + 1 == item->expected) {
            unlink(list, item);
            deleteItem(item);
        } else {
            item->readers.add(reader);
        }
        item = older;
    }
    return 0;
}

void CAudioVizSlot::attachViz(const CString& name) {
    CSyncObjectLock lock(attachLock);
    addCount(pendingAttachments, name, +1);
}

void CAudioVizSlot::detachViz(const CString& name) {
    CSyncObjectLock lock(attachLock);
    addCount(pendingAttachments, name, -1);
}

// The pending map is swapped out under the attach lock, so later attach calls start a new map.
CAudioVizSlot::CCountMap* CAudioVizSlot::takePendingAttachments() {
    CSyncObjectLock lock(attachLock);
    CCountMap* taken = pendingAttachments;
    pendingAttachments = nullptr;
    return taken;
}

void CAudioVizSlot::applyAttachment(const CString& name, int32_t delta) { addCount(attachments, name, delta); }

int CAudioVizSlot::itemCount(const CString& name) {
    CSyncObjectLock lock(dataLock);
    if (data == nullptr)
        return 0;
    auto* node = data->lists.findNode(name);
    int count = 0;
    for (CListItem* item = node != nullptr ? node->value.head : nullptr; item != nullptr; item = item->next)
        ++count;
    return count;
}

} // namespace kor
