// Undo records: storing the states of a group before and after an edit, merging a
// following record, and loading either state back.
#include "Audio/Presets/CAudioParamUndoRecord.h"

#include "Audio/Params/CAudioEventList.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/Foundation/CPtrKeeper.h"

namespace kor {

namespace {

// Copies the state of one storage group into values/count (string values become
// ids of copies in items). An absent, unset, missing or empty group gives count 0.
void takeState(CAudioParamStorage& storage, int group, bool absent, CAudioParamUndoDataItem::CValues& values,
               int32_t& count, CAudioParamData& items) {
    // Cleared first so every early return below leaves an empty state; the values buffer is left
    // as it was.
    count = 0;
    if (absent || !storage.infoSet || group < 0 || group >= storage.getGroupCount())
        return;
    const int elements = storage.getElementCount(group);
    if (elements < 1)
        return;
    // Example: 3 elements of size 2 give 6 doubles.
    const int valueCount = elements * storage.info.elementSize;
    const double* source = storage.getGroupValues(group);
    values.realloc(valueCount);
    // String values are ids into the storage's item list; each item is copied into the record's
    // list and the new id is stored, so the record no longer depends on the storage's list.
    if (storage.isStringData()) {
        for (int i = 0; i < valueCount; ++i)
            values[i] = static_cast<double>(items.copyItem(valueToItemId(source[i]), &storage.data));
    } else {
        for (int i = 0; i < valueCount; ++i)
            values[i] = source[i];
    }
    count = elements;
}

// Frees the string items a state refers to before that state is replaced, so the shared stringData
// does not keep items no state uses.
void removeStrings(CAudioParamUndoDataItem& item, const CAudioParamUndoDataItem::CValues& values, int count) {
    const int valueCount = count * item.elementSize;
    for (int i = 0; i < valueCount; ++i)
        item.stringData.removeItem(valueToItemId(values[i]));
}

} // namespace

CAudioParamUndoDataItem::CAudioParamUndoDataItem(const CAudioParamUndoDataItem& other)
    : CCheckedObject(), group(other.group), elementSize(other.elementSize), dataType(other.dataType),
      revision(other.revision), originalCount(other.originalCount), newCount(other.newCount),
      originalValues(other.originalValues), newValues(other.newValues) {
    stringData.assign(other.stringData);
}

bool CAudioParamUndoDataItem::isStringData() const {
    // Every data type other than kRealData is handled as string ids.
    return dataType != CAudioParamStorageInfo::kRealData;
}

CAudioParamUndoDataItem* CAudioParamUndoEntry::findItem(int group) {
    for (int i = 0; i < items.getCount(); ++i)
        if (items[i].group == group)
            return &items[i];
    return nullptr;
}

void CAudioParamUndoRecord::storeOriginalData(const CString& name, int group, CAudioParamStorage& storage,
                                              bool absent) {
    // insertNode gives the existing entry for a name already in the record, so repeated calls for
    // one parameter share one entry.
    CAudioParamUndoEntry& entry = entries.insertNode(name)->value;
    // Only the first original of a group is kept, so the record's original state is the one before
    // its first edit.
    if (entry.findItem(group) != nullptr)
        return;
    CAudioParamUndoDataItem& item = entry.items.add();
    item.group = group;
    item.elementSize = storage.info.elementSize;
    item.dataType = storage.info.dataType;
    item.revision = storage.info.revision;
    // No new state until storeNewData; a group never given one loads as zero elements.
    item.newCount = 0;
    takeState(storage, group, absent, item.originalValues, item.originalCount, item.stringData);
}

void CAudioParamUndoRecord::storeNewData(const CString& name, int group, CAudioParamStorage& storage, bool absent) {
    auto* node = entries.findNode(name);
    if (node == nullptr)
        return;
    CAudioParamUndoDataItem* item = node->value.findItem(group);
    if (item == nullptr)
        return;
    // If element size, data type or revision differ from the original's, the new state is not
    // taken and the earlier new state stays.
    if (storage.info.elementSize != item->elementSize || storage.info.dataType != item->dataType ||
        storage.info.revision != item->revision)
        return;
    // Only the previous new state's strings are freed; the original state's ids stay valid.
    if (item->isStringData())
        removeStrings(*item, item->newValues, item->newCount);
    // Strings are copied into the same list the original state uses, so both states resolve their
    // ids in item.stringData.
    takeState(storage, group, absent, item->newValues, item->newCount, item->stringData);
}

bool CAudioParamUndoRecord::performCombining(const CAudioParamUndoRecord& next) {
    // Two passes: the first only checks, the second changes, so a refused merge leaves this record
    // untouched.
    if (entries.getCount() != next.entries.getCount())
        return false;
    // Equal entry counts and every name found in next mean both records cover the same parameters;
    // items are compared by index, so groups must also be in the same order.
    for (const auto& node : entries) {
        const auto* other = next.entries.findNode(node.key);
        if (other == nullptr || other->value.items.getCount() != node.value.items.getCount())
            return false;
        for (int i = 0; i < node.value.items.getCount(); ++i) {
            const CAudioParamUndoDataItem& a = node.value.items[i];
            const CAudioParamUndoDataItem& b = other->value.items[i];
            // New counts must match; original counts are not compared because this record keeps
            // its own original state.
            if (a.group != b.group || a.newCount != b.newCount || a.elementSize != b.elementSize ||
                a.dataType != b.dataType || a.revision != b.revision)
                return false;
        }
    }
    for (auto& node : entries) {
        // Cannot be null here: the first pass found every name.
        const auto* other = next.entries.findNode(node.key);
        for (int i = 0; i < node.value.items.getCount(); ++i) {
            CAudioParamUndoDataItem& a = node.value.items[i];
            const CAudioParamUndoDataItem& b = other->value.items[i];
            const int valueCount = b.newCount * b.elementSize;
            if (a.isStringData()) {
                // This record's old new-state strings are freed and next's strings are copied into
                // this record's own list under new ids.
                removeStrings(a, a.newValues, a.newCount);
                a.newValues.realloc(valueCount);
                for (int v = 0; v < valueCount; ++v)
                    a.newValues[v] =
                        static_cast<double>(a.stringData.copyItem(valueToItemId(b.newValues[v]), &b.stringData));
            } else {
                a.newValues.realloc(valueCount);
                for (int v = 0; v < valueCount; ++v)
                    a.newValues[v] = b.newValues[v];
            }
            // After the merge this record spans from its own original state to next's new state.
            a.newCount = b.newCount;
        }
    }
    return true;
}

void CAudioParamUndoRecord::loadOriginalState(CAudioParamCollector* collector) const {
    loadState(collector, true);
}

void CAudioParamUndoRecord::loadNewState(CAudioParamCollector* collector) const {
    loadState(collector, false);
}

void CAudioParamUndoRecord::loadState(CAudioParamCollector* collector, bool original) const {
    // Without a collector nothing is loaded.
    if (collector == nullptr)
        return;
    // All changes queue their events in this one list, which is handed to the collector only after
    // every group is set.
    CPtrKeeper<CAudioEventList*> events(new CAudioEventList);
    CAudioParamDist dist;
    dist.eventList = events.get();
    for (const auto& node : entries) {
        CAudioParam* parameter = collector->getParam(node.key);
        for (int i = 0; i < node.value.items.getCount(); ++i) {
            const CAudioParamUndoDataItem& item = node.value.items[i];
            CAudioParamChangeData change;
            change.group = item.group;
            change.firstElement = 0;
            change.count = original ? item.originalCount : item.newCount;
            // replace from element 0 with the stored count sets the whole group to the stored
            // state, whatever its current size.
            change.replace = 1;
            change.source = this;
            change.elementSize = item.elementSize;
            change.dataType = item.dataType;
            change.revision = item.revision;
            change.values = original ? item.originalValues.getData() : item.newValues.getData();
            // Ids in values resolve in the record's own list.
            change.items = &item.stringData;
            parameter->setElements(change, nullptr, dist);
        }
    }
    collector->attachEventList(events);
}

void CAudioParamUndoRecord::getAllEditItems(CArray<CMap<int, CAudioParam*>*, 32>& out) {
    // Sized to the entry count first, then filled in map iteration order, so index i is the i-th
    // entry.
    out.setItemCount(entries.getCount());
    int i = 0;
    for (auto& node : entries)
        out[i++] = &node.value.editItems;
}

} // namespace kor
