#include "Audio/Params/CAudioParamData.h"

#include <climits>

#include "Core/System/CErrorCodeInfo.h"
#include "Audio/Params/CAudioStreamLimits.h"

namespace kor {

namespace {

const char* const kSource = "Sources/Audio/CAudioParamData";

unsigned long passOn(unsigned long code, int line) { return createErrorCode(code, CString(kSource), line); }

unsigned long newError(int line, const char* message, const CString& arg) {
    return createErrorCode(0, CString(kSource), line, CString::EmptyString, CString(message), arg);
}

} // namespace

// --- String item ---

CAudioParamDataItem* CAudioParamDataItemString::copy() const { return new CAudioParamDataItemString(text); }

unsigned long CAudioParamDataItemString::store(COutputStream& out) const {
    if (unsigned long error = out.writeString(text))
        return passOn(error, __LINE__);
    return 0;
}

unsigned long CAudioParamDataItemString::load(CInputStream& in) {
    if (unsigned long error = in.readString(text))
        return passOn(error, __LINE__);
    return 0;
}

// --- List ---

const CAudioParamDataItem* CAudioParamData::getItem(int id) const {
    const auto* node = items.findNode(id);
    return node != nullptr ? node->value.get() : nullptr;
}

const CString& CAudioParamData::getString(int id) const {
    const CAudioParamDataItem* item = getItem(id);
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
    for (auto& node : source.items)
        items.insertNode(node.key)->value.set(node.value.release());
    lastId = source.lastId;
    source.empty();
}

unsigned long CAudioParamData::store(COutputStream& out) const {
    if (unsigned long error = out.writeInt32(items.getCount()))
        return passOn(error, __LINE__);
    for (const auto& node : items) {
        const CAudioParamDataItem* item = node.value.get();
        if (unsigned long error = out.writeInt32(node.key))
            return passOn(error, __LINE__);
        if (unsigned long error = out.writeInt32(item->getDataType()))
            return passOn(error, __LINE__);
        if (unsigned long error = item->store(out))
            return passOn(error, __LINE__);
    }
    return 0;
}

unsigned long CAudioParamData::load(CInputStream& in) {
    // Read into a list of its own: the stored list is outside input, and a failed
    // read must not leave this list half replaced.
    CAudioParamData loaded;
    int count = 0;
    if (unsigned long error = in.readInt32(count))
        return passOn(error, __LINE__);
    // Each item takes at least 12 bytes (id, type, string length).
    if (count > kMaxItems || !streamHasBytes(in, 12LL * (count > 0 ? count : 0)))
        return newError(__LINE__, "@korstr_CAudioParamData_load_CountError Invalid item count %1.", itos(count));
    for (int i = 0; i < count; ++i) {
        int id = 0;
        int type = 0;
        if (unsigned long error = in.readInt32(id))
            return passOn(error, __LINE__);
        if (id < 1 || id > kMaxId)
            return newError(__LINE__, "@korstr_CAudioParamData_load_IdError Invalid item id %1.", itos(id));
        if (id > loaded.lastId)
            loaded.lastId = id;
        if (unsigned long error = in.readInt32(type))
            return passOn(error, __LINE__);
        if (type != CAudioParamDataItemString::kDataType)
            return newError(__LINE__, "@korstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                            itos(type));
        // A repeated id replaces the item read before under it.
        CAudioParamDataItemString* item = new CAudioParamDataItemString;
        loaded.items.insertNode(id)->value.set(item);
        if (unsigned long error = item->load(in))
            return passOn(error, __LINE__);
    }
    takeItems(loaded);
    return 0;
}

} // namespace kor
