/*
 * Holds the values of one audio parameter: one pool-allocated double array and one element count
 * per group, default elements, and for string data an own item list that stored ids refer to.
 * Change records enter through setElements, which grows groups, fills gaps from the defaults and
 * releases the items of string values it overwrites; group 9999 instead resets the layout. copy,
 * copyGroups and copyParamInfo rebuild a storage from another storage or from a description, and
 * store and load move groups through streams. Paths that drop string values remove their items
 * before the arrays holding the ids are freed.
 */
#include "Audio/Params/CAudioParamStorage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioStreamLimits.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamStorage")

namespace kor {

namespace {

// The largest number of values one group array may hold: its bytes fit 32 bits.
constexpr long long kMaxGroupValues = INT_MAX / static_cast<long long>(sizeof(double));

} // namespace

// Removing the groups returns each array to the pool and releases the items its string values
// name. The data list and the defaults go with their members' destructors.
CAudioParamStorage::~CAudioParamStorage() {
    removeGroups();
}

// --- Reading ---

int CAudioParamStorage::getElementCount(int group) const {
    return group >= 0 && group < groupCount ? counts[group] : 0;
}

const double* CAudioParamStorage::getGroupValues(int group) const {
    return group >= 0 && group < groupCount ? values[group] : nullptr;
}

int CAudioParamStorage::getDefElementCount() const {
    // This is integer division. Five default values with element size 2 make 2 whole elements, and
    // the trailing value is never an element. An element size of 0, before any info is set, gives
    // 0.
    return info.elementSize >= 1 ? defElements.getCapacity() / info.elementSize : 0;
}

const double* CAudioParamStorage::getDefElement(int element) const {
    const int held = getDefElementCount();
    if (held == 0)
        return nullptr;
    // Indices past the held defaults fall back to element 0. For example, with 3 default elements,
    // element 7 takes default 0, so a single default element can fill a whole gap.
    const int index = element >= 0 && element < held ? element : 0;
    return defElements.getData() + static_cast<long long>(index) * info.elementSize;
}

const CString& CAudioParamStorage::getString(double value) const {
    return data.getString(valueToItemId(value));
}

// --- Helpers ---

void CAudioParamStorage::reserveValues(int group, long long valueCount) {
    // Capacity is taken from the pool block's real size rather than from any stored count, so an
    // array grown once is reused for every later request that fits.
    double*& array = values[group];
    const long long capacity =
        array != nullptr
            ? static_cast<long long>(CMemoryBlockPoolAllocator::blockSize(array) / sizeof(double))
            : 0;
    // The array never shrinks. Callers track the element count themselves and only ask for room
    // here.
    if (capacity >= valueCount)
        return;
    // setElements bounds valueCount by kMaxGroupValues and load bounds it by kMaxLoadValues, which
    // keeps the byte count within 32 bits.
    array = static_cast<double*>(CMemoryBlockPoolAllocator::reallocmem(
        array, static_cast<unsigned long>(valueCount) * sizeof(double)));
}

void CAudioParamStorage::removeItems(int group, int from, int to) {
    // Real data names no items, and a group without an array has nothing to release. String
    // elements have size 1, so element and value indices coincide.
    if (!isStringData() || values[group] == nullptr)
        return;
    for (int i = from; i < to; ++i)
        data.removeItem(valueToItemId(values[group][i]));
}

void CAudioParamStorage::removeGroups() {
    // Each group releases its string items before its array goes back to the pool, because the ids
    // are read from that array.
    for (int g = groupCount - 1; g >= 0; --g) {
        removeItems(g, 0, counts[g]);
        CMemoryBlockPoolAllocator::freemem(values[g]);
    }
    values.setItemCount(0);
    counts.setItemCount(0);
    groupCount = 0;
}

double CAudioParamStorage::copyItemFrom(double id, const CAudioParamData* source) {
    // A result of 0 means nothing was copied. An empty text is added in its place so the returned
    // value still names an own item.
    int copied = data.copyItem(valueToItemId(id), source);
    if (copied == 0)
        copied = data.addString(CString::EmptyString);
    return static_cast<double>(copied);
}

void CAudioParamStorage::takeGroups(CAudioParamStorage& source) {
    // Arrays move by pointer. Source's slots are nulled and its counts zeroed so that its later
    // removeGroups or destructor neither frees the moved arrays nor releases their items.
    removeGroups();
    setGroupCount(source.groupCount);
    for (int g = 0; g < groupCount; ++g) {
        values[g] = source.values[g];
        counts[g] = source.counts[g];
        source.values[g] = nullptr;
        source.counts[g] = 0;
    }
    source.values.setItemCount(0);
    source.counts.setItemCount(0);
    source.groupCount = 0;
}

// --- Changing ---

void CAudioParamStorage::setInfo(const CAudioParamStorageInfo& newInfo) {
    // Groups are removed before data is emptied, because removeItems looks up string ids in data.
    // The defaults were laid out for the old info, so they go as well. Setting infoSet lets
    // setElements accept changes from now on.
    removeGroups();
    data.empty();
    defElements.realloc(0);
    info = newInfo;
    infoSet = 1;
}

void CAudioParamStorage::setDefElements(const double* defaults, int count, const CAudioParamData* source) {
    // The old defaults are dropped first, so a count below 1 or null defaults leaves none, and
    // getDefElement then returns null.
    defElements.realloc(0);
    if (count < 1 || defaults == nullptr)
        return;
    defElements.realloc(count);
    if (!isStringData()) {
        std::memcpy(defElements.getData(), defaults, sizeof(double) * static_cast<std::size_t>(count));
        return;
    }
    // Each string default is copied from source into the own data, so the defaults name own items
    // that do not depend on source afterwards.
    for (int i = 0; i < count; ++i)
        defElements[i] = copyItemFrom(defaults[i], source);
}

void CAudioParamStorage::setDefElements(const CDefBuffer& defaults, const CAudioParamData& source) {
    setDefElements(defaults.getData(), defaults.getCapacity(), &source);
}

void CAudioParamStorage::setGroupCount(int count) {
    // A negative count is treated as 0, which removes every group.
    if (count < 0)
        count = 0;
    // New groups start with no array and no elements; an array is reserved only when a change
    // writes into its group.
    if (count > groupCount) {
        values.setItemCount(count);
        counts.setItemCount(count);
        for (int g = groupCount; g < count; ++g) {
            values[g] = nullptr;
            counts[g] = 0;
        }
        groupCount = count;
        return;
    }
    // Shrinking removes one group at a time from the top, and its items are released before its
    // array is freed.
    while (groupCount > count) {
        const int g = groupCount - 1;
        removeItems(g, 0, counts[g]);
        CMemoryBlockPoolAllocator::freemem(values[g]);
        values.setItemCount(g);
        counts.setItemCount(g);
        groupCount = g;
    }
}

void CAudioParamStorage::setElements(const CAudioParamChangeData& change) {
    const int size = change.elementSize;
    const int first = change.firstElement;
    const int count = change.count;
    const int group = change.group;
    // All checks happen before anything changes. Computing end as a 64-bit value keeps first +
    // count from overflowing int. For example, first 10, count 5 and size 3 give end 15, which is
    // 45 values.
    if (group < 0 || first < 0 || count < 0 || size < 1 || size > kMaxElementSize ||
        (group >= kMaxGroups && group != CAudioParamChangeData::kResetGroup))
        return;
    const long long end = static_cast<long long>(first) + count;
    if (end * size > kMaxGroupValues)
        return;

    // The reset record carries the new layout, and its values become the default values: count
    // elements of size values each, so count * size values.
    if (group == CAudioParamChangeData::kResetGroup) {
        setInfo(change.getInfo());
        setDefElements(change.values, count * size, change.items);
        return;
    }
    if (!infoSet || !change.fits(info))
        return;

    // Writing to a group above the top creates that group and every empty group below it.
    if (group >= groupCount)
        setGroupCount(group + 1);
    const bool isString = isStringData();
    int held = counts[group];

    // Gap fill: the elements between the group's end and the change's first
    // element take their default elements.
    if (first > held) {
        // For example, with held 2, first 5 and size 2, this reserves 10 values and fills elements
        // 2..4 from default elements 2..4, or from default 0 when fewer are held.
        reserveValues(group, static_cast<long long>(first) * size);
        double* array = values[group];
        for (int e = held; e < first; ++e) {
            const double* def = getDefElement(e);
            double* target = array + static_cast<long long>(e) * size;
            // Each string gap element gets its own copy of the default's item. When there are no
            // defaults, id 0 is passed, and it falls back to an empty text when data holds no such
            // item.
            if (isString)
                target[0] = copyItemFrom(def != nullptr ? def[0] : 0.0, &data);
            else if (def != nullptr)
                std::memcpy(target, def, sizeof(double) * static_cast<std::size_t>(size));
            else
                std::fill(target, target + size, 0.0);
        }
        // The count moves to first so the code below sees the gap as filled.
        counts[group] = held = first;
    }

    const int last = static_cast<int>(end);
    // Items of elements about to be overwritten are released first. For example, with held 8,
    // first 2 and count 3: replace releases 2..7 and then cuts the count to 5, while a plain write
    // releases 2..4 and keeps the count at 8.
    removeItems(group, first, change.replace ? held : std::min(last, held));
    // Only a write past the old end needs more room; every element from held to last is written
    // below.
    if (last > held) {
        reserveValues(group, end * size);
        counts[group] = last;
    } else if (change.replace) {
        counts[group] = last;
    }

    // An empty change still applies its gap fill and, with replace, its truncation.
    if (count == 0)
        return;
    double* target = values[group] + static_cast<long long>(first) * size;
    if (change.values == nullptr) {
        // A record without values writes zeros (empty texts) rather than reading nothing.
        for (long long i = 0; i < static_cast<long long>(count) * size; ++i)
            target[i] = isString ? copyItemFrom(0.0, nullptr) : 0.0;
        return;
    }
    if (!isString) {
        std::memcpy(target, change.values, sizeof(double) * static_cast<std::size_t>(count) * size);
        return;
    }
    // String elements have size 1, so count ids are copied, each into a fresh own item taken from
    // the record's item list.
    for (int i = 0; i < count; ++i)
        target[i] = copyItemFrom(change.values[i], change.items);
}

// Clamping goes position by position. Positions beyond either bound list stay unclamped, and
// bounds given in the wrong order are sorted first. For example, bounds 10 and 0 give the range
// 0..10, so 12 becomes 10 and NaN becomes 0.
void CAudioParamStorage::clampValues(const CAudioParamInfo& description) {
    const int size = info.elementSize;
    for (int p = 0; p < size; ++p) {
        if (p >= description.minValues.getCount() || p >= description.maxValues.getCount())
            break;
        const double a = description.minValues[p];
        const double b = description.maxValues[p];
        const double low = std::min(a, b);
        const double high = std::max(a, b);
        for (int g = 0; g < groupCount; ++g) {
            double* array = values[g];
            for (int e = 0; e < counts[g]; ++e) {
                double& v = array[static_cast<long long>(e) * size + p];
                // Comparisons with NaN are false, so NaN needs its own test to reach the lower
                // bound.
                if (std::isnan(v) || v < low)
                    v = low;
                else if (v > high)
                    v = high;
            }
        }
    }
}

// info and infoSet stay, so setElements keeps accepting changes of the same layout.
void CAudioParamStorage::clear() {
    removeGroups();
    data.empty();
    defElements.realloc(0);
}

void CAudioParamStorage::copyParamInfo(const CAudioParamInfo& description, int group, int element) {
    // Setting infoSet before the replay lets setElements accept the replacing changes built from
    // this same info.
    clear();
    infoSet = 1;
    info = description.storageInfo;
    const int size = info.elementSize;
    // The defaults come from the description's first group of default values.
    if (description.defValues.getCount() > 0)
        setDefElements(description.defValues[0], description.defData);

    // Each selected group is replayed as a replacing change starting at element 0, so the usual
    // gap, item-copy and count rules apply.
    CAudioParamChangeData change;
    change.firstElement = 0;
    change.replace = 1;
    change.setInfo(info);
    change.items = &description.defData;
    for (int g = 0; g < description.defValues.getCount(); ++g) {
        // group -1 takes every group. Any other value writes only that group, and setElements
        // leaves the groups below it empty.
        if (group != -1 && group != g)
            continue;
        const CAudioParamInfo::CValueArray& defaults = description.defValues[g];
        change.group = g;
        change.values = defaults.getData();
        change.count = size >= 1 ? defaults.getCapacity() / size : 0;
        // Element e keeps elements 0..e only when the group holds more than that. For example, 6
        // default values of size 2 make 3 elements, and element 1 writes 2 of them.
        if (element != -1 && element < change.count)
            change.count = element + 1;
        setElements(change);
    }
}

void CAudioParamStorage::copy(const CAudioParamStorage& source) {
    if (&source == this)
        return;
    clear();
    // info and the defaults are set before the groups, because copyGroups reads the own element
    // size and data type.
    infoSet = 1;
    info = source.info;
    setDefElements(source.defElements, source.data);
    copyGroups(source);
}

void CAudioParamStorage::copyGroups(const CAudioParamStorage& source) {
    if (&source == this)
        return;
    const int size = info.elementSize;
    if (!isStringData()) {
        // Real values name no items: a group's array that has room takes the
        // copy in place (a preset activation writes the same groups again);
        // the other arrays go, as when every group is made anew.
        setGroupCount(source.groupCount);
        for (int g = 0; g < groupCount; ++g) {
            const int elements = source.counts[g];
            const long long valueCount = static_cast<long long>(elements) * size;
            double*& array = values[g];
            if (elements == 0 || (array != nullptr && static_cast<long long>(CMemoryBlockPoolAllocator::blockSize(
                                                          array) / sizeof(double)) < valueCount)) {
                CMemoryBlockPoolAllocator::freemem(array);
                array = nullptr;
            }
            // The count stays 0 while the array is reserved and copied, so no element is counted
            // before its values are in place.
            counts[g] = 0;
            if (elements == 0)
                continue;
            reserveValues(g, valueCount);
            std::memcpy(array, source.values[g], sizeof(double) * static_cast<std::size_t>(valueCount));
            counts[g] = elements;
        }
        return;
    }
    // String groups are always rebuilt. Each id is copied from source's data into a fresh own
    // item, so the two storages share no ids.
    removeGroups();
    setGroupCount(source.groupCount);
    for (int g = 0; g < groupCount; ++g) {
        const int elements = source.counts[g];
        if (elements == 0)
            continue;
        reserveValues(g, static_cast<long long>(elements) * size);
        for (int i = 0; i < elements; ++i)
            values[g][i] = copyItemFrom(source.values[g][i], &source.data);
        counts[g] = elements;
    }
}

void CAudioParamStorage::takeRealGroups(CAudioParamStorage& source) {
    // A self-take would remove the groups before reading them back, so it does nothing.
    if (&source != this)
        takeGroups(source);
}

// --- Stored form ---

unsigned long CAudioParamStorage::store(COutputStream& out, int group) const {
    const int size = info.elementSize;
    const int firstGroup = group == -1 ? 0 : group;
    // group -1 writes every group; any other index writes exactly one, which is stored with a
    // group count of 1.
    const int written = group == -1 ? groupCount : 1;
    for (int field : {1, size, static_cast<int>(info.dataType), written})
        if (unsigned long error = out.writeInt32(field))
            return thisSource.passOn(error);

    if (!isStringData()) {
        for (int g = firstGroup; g < firstGroup + written; ++g) {
            // A group index beyond the held groups writes count 0 and no values.
            const int elements = getElementCount(g);
            if (unsigned long error = out.writeInt32(elements))
                return thisSource.passOn(error);
            const long long total = static_cast<long long>(elements) * size;
            for (long long i = 0; i < total; ++i)
                if (unsigned long error = out.writeDouble(values[g][i]))
                    return thisSource.passOn(error);
        }
        return 0;
    }

    // String data: each element's item is copied into a fresh list (ids 1..N in
    // element order), which is written before the groups that refer to it.
    CAudioParamData copies;
    // The groups go to a memory buffer first, because the item list written before them is
    // complete only after every element has been copied.
    CMemoryWriteBuffer groupPart;
    for (int g = firstGroup; g < firstGroup + written; ++g) {
        const int elements = getElementCount(g);
        if (unsigned long error = groupPart.writeInt32(elements))
            return thisSource.passOn(error);
        for (int i = 0; i < elements; ++i) {
            // Copying into a fresh list renumbers the items independently of the own data's ids.
            // An item that is missing becomes an empty text.
            int id = copies.copyItem(valueToItemId(values[g][i]), &data);
            if (id == 0)
                id = copies.addString(CString::EmptyString);
            if (unsigned long error = groupPart.writeInt32(id))
                return thisSource.passOn(error);
        }
    }
    if (unsigned long error = copies.store(out))
        return thisSource.passOn(error);
    if (unsigned long error = groupPart.exportToResource(out))
        return thisSource.passOn(error);
    return 0;
}

unsigned long CAudioParamStorage::load(CInputStream& in) {
    int version = 0;
    if (unsigned long error = in.readInt32(version))
        return thisSource.passOn(error);
    if (version != 1)
        return thisSource.raise(
            "@korstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.", itos(version));
    int size = 0;
    int type = 0;
    if (unsigned long error = in.readInt32(size))
        return thisSource.passOn(error);
    if (unsigned long error = in.readInt32(type))
        return thisSource.passOn(error);
    // Only the current element size and data type are accepted. The revision is not stored, so it
    // is not compared.
    if (size != info.elementSize || type != info.dataType)
        return thisSource.raise(
            "@korstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, "
            "dtype=%2; should be: esize=%3, dtype=%4).",
            itos(size), itos(type), itos(info.elementSize), itos(info.dataType));
    int groups = 0;
    if (unsigned long error = in.readInt32(groups))
        return thisSource.passOn(error);
    CPosInputStream* const positioned = positionedStream(in);
    // Every group takes its element count (4 bytes) at least.
    if (groups < 0 || groups > kMaxGroups || !streamHasBytes(positioned, 4LL * groups))
        return thisSource.raise("@korstr_CAudioParamStorage_load_GroupCountError Invalid group count %1.",
                                itos(groups));

    // Everything is read into a storage of its own and taken over only when the
    // whole stream has been read: a failed load changes nothing.
    CAudioParamStorage loaded;
    // The temporary takes this layout so its arrays match. Its own data stays empty because the
    // ids are resolved only after the whole stream is read.
    loaded.info = info;
    loaded.infoSet = 1;
    loaded.setGroupCount(groups);
    const bool isString = isStringData();
    CAudioParamData streamItems;
    // For string data the item list comes before the groups, matching the order store writes.
    if (isString)
        if (unsigned long error = streamItems.load(in))
            return thisSource.passOn(error);

    long long total = 0;
    for (int g = 0; g < groups; ++g) {
        int elements = 0;
        if (unsigned long error = in.readInt32(elements))
            return thisSource.passOn(error);
        // A size below 1 gives count 0 here and then the error below. The running total caps all
        // groups together: 1024 groups of 1024 values reach exactly 1 << 20, so a 1025th group
        // fails.
        const long long count = static_cast<long long>(elements) * (size >= 1 ? size : 0);
        total += count;
        // In the stream, string ids take 4 bytes and doubles take 8.
        const long long bytes = count * (isString ? 4 : 8);
        if (elements < 0 || size < 1 || total > kMaxLoadValues || !streamHasBytes(positioned, bytes))
            return thisSource.raise(
                "@korstr_CAudioParamStorage_load_ElementCountError Invalid element count %1.",
                itos(elements));
        if (count == 0)
            continue;
        loaded.reserveValues(g, count);
        double* array = loaded.values[g];
        for (long long i = 0; i < count; ++i) {
            if (!isString) {
                if (unsigned long error = in.readDouble(array[i]))
                    return thisSource.passOn(error);
                continue;
            }
            int id = 0;
            if (unsigned long error = in.readInt32(id))
                return thisSource.passOn(error);
            // Every id must name an item of the stream's list, so the later copy never turns a
            // stored id into an empty text.
            if (!streamItems.hasItem(id))
                return thisSource.raise("@korstr_CAudioParamStorage_load_ItemError Unknown item id %1.",
                                        itos(id));
            array[i] = static_cast<double>(id);
        }
        loaded.counts[g] = elements;
    }

    // The own groups and their items are removed only after the whole stream has been read, so any
    // earlier failure keeps the old state.
    removeGroups();
    if (isString)
        for (int g = 0; g < groups; ++g)
            for (int i = 0; i < loaded.counts[g]; ++i)
                loaded.values[g][i] = copyItemFrom(loaded.values[g][i], &streamItems);
    // The own groups are already gone, so taking the groups only moves the loaded arrays in.
    takeGroups(loaded);
    return 0;
}

} // namespace kor
