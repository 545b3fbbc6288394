#pragma once
// The values of one audio parameter: channel groups, each a growing list of
// elements of elementSize values, real (doubles) or string (ids of items of the
// storage's own data list). Beside the values the storage keeps default elements,
// which fill gaps when a change writes past the end of a group. Storages change
// only through change records and move to and from byte streams in the stored form
// below. A plain value holder without a lock: its owner serialises every access.
//
// Stored form, little-endian:
//   int32 version 1, element size S, data type, group count G
//   real data:   G times: int32 element count E, E x S doubles
//   string data: the data item list of every element written (ids 1..N in element
//                order), then G times: int32 element count E, E int32 item ids
// One group stored alone has G = 1 and loads as group 0.
#include <cstdint>

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamStorageInfo.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace kor {

struct CAudioParamChangeData;
class CAudioParamInfo;

class CAudioParamStorage {
public:
    typedef CBuffer<double, 128, int, CBufferDefaultAllocator> CDefBuffer;

    // Limits on what a stored form may ask of load, and on the groups a change may
    // address (group 9999, the description record, aside).
    static constexpr int kMaxGroups = 4096;
    static constexpr int kMaxElementSize = 256;
    // Values of all groups of one load together.
    static constexpr int kMaxLoadValues = 1 << 20;

    CAudioParamStorage() = default;
    CAudioParamStorage(const CAudioParamStorage&) = delete;
    CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;
    ~CAudioParamStorage();

    // Empties the storage and takes the layout.
    void setInfo(const CAudioParamStorageInfo& newInfo);
    // Replaces the default elements by count values (not elements); string values
    // are ids of items of source, copied into the own data under fresh ids.
    void setDefElements(const double* defaults, int count, const CAudioParamData* source);
    void setDefElements(const CDefBuffer& defaults, const CAudioParamData& source);
    // Adds empty groups or removes groups from the top.
    void setGroupCount(int count);
    // Applies one change record; group 9999 resets the storage to the change's
    // layout with its values as the default elements. A change of another layout,
    // one before any info, and one with a negative group, first element or count, a
    // group of kMaxGroups or more, or sizes beyond 32 bits, is ignored.
    void setElements(const CAudioParamChangeData& change);
    // Clamps every value into the description's range at its position; a value that
    // is not a number becomes the lower bound.
    void clampValues(const CAudioParamInfo& description);
    // Removes all groups, data items and defaults; the info stays.
    void clear();
    // Rebuilds from a description's defaults for one group or all (-1), up to one
    // element or all (-1).
    void copyParamInfo(const CAudioParamInfo& description, int group, int element);
    // Makes the storage an independent copy of source.
    void copy(const CAudioParamStorage& source);
    // Replaces the groups (and their items) by copies of source's groups; info and
    // defaults stay. Source must have the same element size and data type.
    void copyGroups(const CAudioParamStorage& source);
    // Replaces the groups by source's own arrays (source is left without
    // groups); info and defaults stay. Both hold real values of the same
    // element size.
    void takeRealGroups(CAudioParamStorage& source);

    // Writes all groups (group -1) or one group in the stored form.
    unsigned long store(COutputStream& out, int group) const;
    // Reads the stored form. Every count is checked against the caps above and the
    // bytes left before anything is allocated. A failed load leaves the storage
    // exactly as it was.
    unsigned long load(CInputStream& in);

    bool isStringData() const { return info.dataType != CAudioParamStorageInfo::kRealData; }
    int getGroupCount() const { return groupCount; }
    // Elements of a group; 0 for a group not held.
    int getElementCount(int group) const;
    // The values of a group (null when it has no array).
    const double* getGroupValues(int group) const;
    // Default elements held: default values / element size.
    int getDefElementCount() const;
    // The default element for element index e: default element e when held, else
    // default element 0; null when there are no defaults.
    const double* getDefElement(int element) const;
    // The text of a string value.
    const CString& getString(double value) const;

    CAudioParamStorageInfo info;
    CAudioParamData data;
    // One array per group (pool blocks, null while a group has none); 8 inline.
    CArray<double*, 8 * static_cast<int>(sizeof(void*))> values;
    // Elements per group; 8 inline.
    CArray<int32_t, 32> counts;
    int32_t groupCount = 0;
    int32_t infoSet = 0;
    CDefBuffer defElements;

private:
    // Makes group g's array hold at least valueCount values, keeping its contents.
    void reserveValues(int group, long long valueCount);
    // Removes the items of elements from, up to (not including) to, of a group.
    void removeItems(int group, int from, int to);
    // Removes every group with its array (and its items for string data).
    void removeGroups();
    // The id of a copy, in the own data, of the item `id` of source; an item that
    // source lacks becomes an empty text, so every value names an own item.
    double copyItemFrom(double id, const CAudioParamData* source);
    // Takes over the groups of source (which is left without groups), after removing
    // the own ones. Data items are not moved: source's values must name own items.
    void takeGroups(CAudioParamStorage& source);
};

} // namespace kor
