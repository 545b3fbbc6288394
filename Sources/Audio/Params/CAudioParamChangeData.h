#pragma once
// One change of a parameter's values: which group, which run of elements, the new
// values and the layout (element size, data type, revision) they were made under.
// Every write to a parameter storage goes through such a record; the same record is
// queued as a pending event, announced to listeners and sent over the engine-editor
// link. The record owns nothing: values and items point into the sender's storage,
// buffer or loader.
//
// Stored form (the link's parameter-change messages), little-endian:
//   int32 group, first element, element count C, replace flag, element size S,
//         data type, revision
//   real data:   C x S doubles
//   string data: C x int32 item ids 1..C, then the data item list of those C items
// The source pointer is never stored.
#include <cstdint>

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamStorageInfo.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace kor {

struct CAudioParamChangeData {
    typedef CBuffer<double, 128, int, CBufferDefaultAllocator> CValueBuffer;

    // The group of a description record: its values are the default elements of a
    // new description, and every storage that receives it starts over.
    static constexpr int32_t kResetGroup = 9999;
    // Limits on what a stored record may ask of a loader: element size and the
    // number of values (elements x element size).
    static constexpr int kMaxElementSize = 256;
    static constexpr int kMaxValues = 1 << 20;

    int32_t group = 0;
    int32_t firstElement = 0;
    int32_t count = 0;
    // 1: the group ends exactly after the changed elements.
    int32_t replace = 0;
    // Who made the change; passed on to listeners, never stored.
    const void* source = nullptr;
    int32_t elementSize = 0;
    int32_t dataType = 0;
    int32_t revision = 0;
    // count x elementSize values; for string data count item ids held as doubles.
    const double* values = nullptr;
    // The item set that string values refer to.
    const CAudioParamData* items = nullptr;

    bool isStringData() const { return dataType != CAudioParamStorageInfo::kRealData; }
    bool fits(const CAudioParamStorageInfo& info) const {
        return elementSize == info.elementSize && dataType == info.dataType && revision == info.revision;
    }
    CAudioParamStorageInfo getInfo() const { return {elementSize, dataType, revision}; }
    void setInfo(const CAudioParamStorageInfo& info) {
        elementSize = info.elementSize;
        dataType = info.dataType;
        revision = info.revision;
    }

    // Writes the stored form. A string value whose id names no item of items fails.
    unsigned long store(COutputStream& out) const;

    // Holds what a loaded record points to; lives as long as the record is used.
    class CLoader {
    public:
        CLoader() = default;
        CLoader(const CLoader&) = delete;
        CLoader& operator=(const CLoader&) = delete;

        // Fills every field of change but source. The counts are checked against
        // the limits above and the bytes left before anything is allocated; an id
        // that the stream's item list lacks fails. On failure change holds the
        // fields read so far, without values or items.
        unsigned long load(CInputStream& in, CAudioParamChangeData& change);

        CAudioParamData items;
        CValueBuffer valueBuffer;
    };
};

// The id that a string value holds: the value rounded half away from zero, or 0
// (which names no item) for a value that is no id at all.
int valueToItemId(double value);

} // namespace kor
