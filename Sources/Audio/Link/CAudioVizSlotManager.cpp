/*
 * Implements the slot manager. Slot operations check the index and forward to the slot. The
 * published names, their owners and the revision change only under namesLock. A call to
 * updateSlotNames or changeSlotName raises the revision at most once. requestExportSlotNames
 * writes the named slots under the same lock, so the payload matches a single revision.
 */
#include "Audio/Link/CAudioVizSlotManager.h"

#include "Core/Streams/COutputStream.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioVizSlotManager")

namespace kor {

CAudioVizSlot* CAudioVizSlotManager::acquireExportSlot(int index, int owner) {
    if (!isSlotIndex(index))
        return nullptr;
    // acquire decides under the slot's data lock, so of two callers for one free slot only one
    // gets it.
    return slots[index].acquire(owner) ? &slots[index] : nullptr;
}

void CAudioVizSlotManager::attachViz(int index, const CString& name) {
    if (isSlotIndex(index))
        slots[index].attachViz(name);
}

void CAudioVizSlotManager::detachViz(int index, const CString& name) {
    if (isSlotIndex(index))
        slots[index].detachViz(name);
}

bool CAudioVizSlotManager::updateSlotNames(const CMap<int, CString>& given, int owner) {
    CSyncObjectLock lock(namesLock);
    bool changed = false;
    // First pass: slots owned by this owner that the map no longer lists lose their name and their
    // owner.
    for (int i = 0; i < kSlotCount; ++i) {
        if (owners[i] == owner && given.findNode(i) == nullptr) {
            owners[i] = -1;
            names[i] = CString();
            changed = true;
        }
    }
    for (auto* node = given.getFirstNode(); node != nullptr; node = given.getNextNode(node)) {
        const int i = node->key;
        // Keys outside the slot range are skipped. An entry may take a slot away from another
        // owner.
        if (!isSlotIndex(i))
            continue;
        // An unchanged entry is not a change. Example: owner 3 holds slot 5 "A"; given {5: "A", 7:
        // "B"} sets only slot 7, and the revision rises by one.
        if (owners[i] == owner && names[i] == node->value)
            continue;
        owners[i] = owner;
        names[i] = node->value;
        changed = true;
    }
    if (changed)
        ++revision;
    return changed;
}

bool CAudioVizSlotManager::changeSlotName(int index, const CString& name, int owner) {
    if (!isSlotIndex(index))
        return false;
    CSyncObjectLock lock(namesLock);
    // Ownership moves even when the name is unchanged, and that case leaves the revision as it is.
    owners[index] = owner;
    if (names[index] == name)
        return false;
    names[index] = name;
    ++revision;
    return true;
}

unsigned long CAudioVizSlotManager::requestExportSlotNames(COutputStream& out) {
    CSyncObjectLock lock(namesLock);
    // Empty names mark unnamed slots and are left out of both the count and the entries, so the
    // count matches the entries written.
    int count = 0;
    for (int i = 0; i < kSlotCount; ++i)
        if (!names[i].empty())
            ++count;
    if (unsigned long err = out.writeInt32(count))
        return thisSource.passOn(err);
    for (int i = 0; i < kSlotCount; ++i) {
        if (names[i].empty())
            continue;
        if (unsigned long err = out.writeInt32(i))
            return thisSource.passOn(err);
        if (unsigned long err = out.writeString(names[i]))
            return thisSource.passOn(err);
    }
    return 0;
}

int32_t CAudioVizSlotManager::getRevision() {
    CSyncObjectLock lock(namesLock);
    return revision;
}

CString CAudioVizSlotManager::getName(int index) {
    if (!isSlotIndex(index))
        return CString();
    CSyncObjectLock lock(namesLock);
    return names[index];
}

int32_t CAudioVizSlotManager::getNameOwner(int index) {
    if (!isSlotIndex(index))
        return -1;
    CSyncObjectLock lock(namesLock);
    return owners[index];
}

} // namespace kor
