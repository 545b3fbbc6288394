/*
 * Writes and reads the stored form of a parameter change record. store writes the seven header
 * fields and then either the raw doubles or, for string data, one item id per element followed by
 * a private item list built from those values. CLoader::load reads the header and checks the
 * counts against the limits and the bytes left in the stream. It then fills the loader's own
 * buffer and item set and points the record at them, so the loader must outlive the record.
 */
#include "Audio/Params/CAudioParamChangeData.h"

#include <climits>
#include <cmath>

#include "Audio/Params/CAudioStreamLimits.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamStorage")

namespace kor {

// Rounding first lets a value that drifted near an integer still name its item: 2.6 gives 3, while
// 0.4, -1, NaN or anything above INT_MAX gives 0. The test is negated so NaN, for which both
// comparisons are false, also lands on 0.
int valueToItemId(double value) {
    const double rounded = std::round(value);
    if (!(rounded >= 1.0 && rounded <= static_cast<double>(INT_MAX)))
        return 0;
    return static_cast<int>(rounded);
}

unsigned long CAudioParamChangeData::store(COutputStream& out) const {
    for (int32_t field : {group, firstElement, count, replace, elementSize, dataType, revision})
        if (unsigned long error = out.writeInt32(field))
            return thisSource.passOn(error);
    if (!isStringData()) {
        // long long keeps count x elementSize from overflowing int. A zero or negative count
        // writes no values and needs no array.
        const long long total = count > 0 ? static_cast<long long>(count) * elementSize : 0;
        if (total > 0 && values == nullptr)
            return thisSource.raise(
                "@korstr_CAudioParamChangeData_store_NoValues Change of %1 elements without values.",
                itos(count));
        for (long long i = 0; i < total; ++i)
            if (unsigned long error = out.writeDouble(values[i]))
                return thisSource.passOn(error);
        return 0;
    }

    // Each value travels as its own item, numbered 1..count in value order.
    CAudioParamData copies;
    for (int i = 0; i < count; ++i) {
        // The id written is the one copyItem gives the value's item in the private set, not its id
        // in items. A result of 0, or a null values array, stops the write.
        const int id = values != nullptr ? copies.copyItem(valueToItemId(values[i]), items) : 0;
        if (id == 0)
            return thisSource.raise(
                "@korstr_CAudioParamChangeData_store_ItemError Value %1 names no string item.",
                ftos(values[i], 0));
        if (unsigned long error = out.writeInt32(id))
            return thisSource.passOn(error);
    }
    if (unsigned long error = copies.store(out))
        return thisSource.passOn(error);
    return 0;
}

unsigned long CAudioParamChangeData::CLoader::load(CInputStream& in, CAudioParamChangeData& change) {
    change.values = nullptr;
    change.items = nullptr;
    int32_t* head[] = {&change.group, &change.firstElement, &change.count};
    for (int32_t* field : head)
        if (unsigned long error = in.readInt32(*field))
            return thisSource.passOn(error);
    int replace = 0;
    if (unsigned long error = in.readInt32(replace))
        return thisSource.passOn(error);
    change.replace = replace != 0 ? 1 : 0;
    int32_t* layout[] = {&change.elementSize, &change.dataType, &change.revision};
    for (int32_t* field : layout)
        if (unsigned long error = in.readInt32(*field))
            return thisSource.passOn(error);

    // The counts come from outside: check them before sizing anything. A string
    // record holds one item id per element, so its element size is 1.
    const int size = change.elementSize;
    const bool isString = change.isStringData();
    if (size < 1 || size > kMaxElementSize || (isString && size != 1))
        return thisSource.raise("@korstr_CAudioParamChangeData_load_SizeError Invalid element size %1.",
                                itos(size));
    const long long total = static_cast<long long>(change.count) * size;
    // A real value takes 8 bytes; a string element its id (4) and its item (12 at least).
    const long long bytesPerValue = isString ? 16 : 8;
    // The tests run left to right. A negative count fails first, and total is bounded by
    // kMaxValues before the byte check, so bytesPerValue x total cannot overflow. Example: 10
    // string elements need at least 160 bytes left.
    if (change.count < 0 || total > kMaxValues || !streamHasBytes(in, bytesPerValue * total))
        return thisSource.raise("@korstr_CAudioParamChangeData_load_CountError Invalid element count %1.",
                                itos(change.count));

    valueBuffer.realloc(static_cast<int>(total));
    if (!isString) {
        for (int i = 0; i < total; ++i)
            if (unsigned long error = in.readDouble(valueBuffer[i]))
                return thisSource.passOn(error);
    } else {
        CBuffer<int, 32, int, CBufferDefaultAllocator> ids;
        ids.realloc(change.count);
        for (int i = 0; i < change.count; ++i)
            if (unsigned long error = in.readInt32(ids[i]))
                return thisSource.passOn(error);
        CAudioParamData loaded;
        if (unsigned long error = loaded.load(in))
            return thisSource.passOn(error);
        // Every id is checked before any item is copied, so an unknown id fails without touching
        // the loader's items.
        for (int i = 0; i < change.count; ++i)
            if (!loaded.hasItem(ids[i]))
                return thisSource.raise("@korstr_CAudioParamChangeData_load_ItemError Unknown item id %1.",
                                        itos(ids[i]));
        for (int i = 0; i < change.count; ++i)
            valueBuffer[i] = static_cast<double>(items.copyItem(ids[i], &loaded));
    }
    // values and items are set only here, so a failed load leaves both null, as the header states.
    change.values = total > 0 ? valueBuffer.getData() : nullptr;
    change.items = &items;
    return 0;
}

} // namespace kor
