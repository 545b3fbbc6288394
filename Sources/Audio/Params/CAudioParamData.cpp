/*
 * Implements the id-keyed list of owned data items that string parameter values refer to, and its
 * single item type, the string. Ids come from nextId, which raises lastId, so a new id is always
 * above every id handed out or read since the last empty. addString and copyItem take their ids
 * from it, and assign and takeItems carry lastId across so later ids stay above the copied ones.
 * store writes the count, then id, type and payload per item in ascending id order. load reads
 * that form into a separate list, checks count, ids and type, and moves the items over only when
 * all of it has been read.
 */
#include "Audio/Params/CAudioParamData.h"

#include <climits>

#include "Core/System/CErrorCodeInfo.h"
#include "Audio/Params/CAudioStreamLimits.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamData")

// --- String item ---

CAudioParamDataItem* CAudioParamDataItemString::copy() const { return new CAudioParamDataItemString(text); }

unsigned long CAudioParamDataItemString::store(COutputStream& out) const {
    if (unsigned long error = out.writeString(text))
        return thisSource.passOn(error);
    return 0;
}

unsigned long CAudioParamDataItemString::load(CInputStream& in) {
    if (unsigned long error = in.readString(text))
        return thisSource.passOn(error);
    return 0;
}

// --- List ---

const CAudioParamDataItem* CAudioParamData::getItem(int id) const {
    const auto* node = items.findNode(id);
    return node != nullptr ? node->value.get() : nullptr;
}

const CString& CAudioParamData::getString(int id) const {
    const CAudioParamDataItem* item = getItem(id);
    // A missing item and an item of another type both give the shared empty string, so a caller
    // cannot tell an empty text from an absent id.
    if (item == nullptr || item->getDataType() != CAudioParamDataItemString::kDataType)
        return CString::EmptyString;
    return static_cast<const CAudioParamDataItemString*>(item)->text;
}

int CAudioParamData::nextId() {
    // Unreachable in practice (a billion additions after a load of the highest
    // allowed id); refusing keeps ids unique instead of wrapping.
    if (lastId >= INT_MAX)
        return 0;
    return ++lastId;
}

int CAudioParamData::addString(const CString& text) {
    const int id = nextId();
    // When the id range is used up, nothing is stored and 0 is returned. 0 never names an item,
    // because load rejects ids below 1.
    if (id != 0)
        items.insertNode(id)->value.set(new CAudioParamDataItemString(text));
    return id;
}

int CAudioParamData::copyItem(int id, const CAudioParamData* source) {
    const CAudioParamDataItem* item = source != nullptr ? source->getItem(id) : nullptr;
    if (item == nullptr)
        return 0;
    CAudioParamDataItem* copied = item->copy();
    const int newId = nextId();
    // With no id left the fresh copy is deleted here, since nothing else owns it yet, and 0
    // reports that nothing was added.
    if (newId == 0) {
        delete copied;
        return 0;
    }
    items.insertNode(newId)->value.set(copied);
    return newId;
}

void CAudioParamData::removeItem(int id) { items.remove(id); }

void CAudioParamData::empty() {
    items.clear();
    lastId = 0;
}

void CAudioParamData::assign(const CAudioParamData& source) {
    // Without this return, clearing the items would also delete the source's items before they are
    // copied.
    if (&source == this)
        return;
    items.clear();
    for (const auto& node : source.items)
        if (node.value.get() != nullptr)
            items.insertNode(node.key)->value.set(node.value->copy());
    lastId = source.lastId;
}

void CAudioParamData::takeItems(CAudioParamData& source) {
    items.clear();
    // Each keeper is released into this list, so the source's keepers hold null until source.empty
    // clears them and resets its lastId to 0.
    for (auto& node : source.items)
        items.insertNode(node.key)->value.set(node.value.release());
    lastId = source.lastId;
    source.empty();
}

unsigned long CAudioParamData::store(COutputStream& out) const {
    if (unsigned long error = out.writeInt32(items.getCount()))
        return thisSource.passOn(error);
    for (const auto& node : items) {
        const CAudioParamDataItem* item = node.value.get();
        if (unsigned long error = out.writeInt32(node.key))
            return thisSource.passOn(error);
        if (unsigned long error = out.writeInt32(item->getDataType()))
            return thisSource.passOn(error);
        if (unsigned long error = item->store(out))
            return thisSource.passOn(error);
    }
    return 0;
}

unsigned long CAudioParamData::load(CInputStream& in) {
    // Read into a list of its own: the stored list is outside input, and a failed
    // read must not leave this list half replaced.
    CAudioParamData loaded;
    // The byte check costs count times 12. A count of 1000 needs at least 12000 bytes left, and a
    // negative count asks for none and reads no items, so the list ends up empty.
    int count = 0;
    if (unsigned long error = in.readInt32(count))
        return thisSource.passOn(error);
    // Each item takes at least 12 bytes (id, type, string length).
    if (count > kMaxItems || !streamHasBytes(in, 12LL * (count > 0 ? count : 0)))
        return thisSource.raise("@korstr_CAudioParamData_load_CountError Invalid item count %1.",
                                itos(count));
    for (int i = 0; i < count; ++i) {
        int id = 0;
        int type = 0;
        if (unsigned long error = in.readInt32(id))
            return thisSource.passOn(error);
        if (id < 1 || id > kMaxId)
            return thisSource.raise("@korstr_CAudioParamData_load_IdError Invalid item id %1.", itos(id));
        // lastId tracks the highest id read, not the last one. For ids 5 then 2, lastId is 5 and
        // the next addString gets 6.
        if (id > loaded.lastId)
            loaded.lastId = id;
        if (unsigned long error = in.readInt32(type))
            return thisSource.passOn(error);
        if (type != CAudioParamDataItemString::kDataType)
            return thisSource.raise("@korstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                                    itos(type));
        // A repeated id replaces the item read before under it.
        CAudioParamDataItemString* item = new CAudioParamDataItemString;
        // The item goes into loaded before its payload is read, so the keeper deletes it with
        // loaded when a failed read returns early.
        loaded.items.insertNode(id)->value.set(item);
        if (unsigned long error = item->load(in))
            return thisSource.passOn(error);
    }
    // Reached only after every item has been read: the old items are deleted and lastId becomes
    // the highest id read.
    takeItems(loaded);
    return 0;
}

} // namespace kor
