#pragma once
// The description of one audio parameter: the layout of its values, its names and
// flags, the converter and range of each position (the index of a value inside its
// element), and the default values of each group. A plain value class: owners
// embed it and read its fields directly.
//
// A definition fills it from its texts (parseConverterNames, parseMinMaxValues,
// parseDefValues); the engine sends it to editors as the parameter info data set
// (store), and the editor side reads it back (load). The data set, little-endian:
//   int32 version (0: not valid, nothing follows; 1: the fields below follow)
//   int32 isGlobal, isStorable, isPersistent, isDiscrete, isSingleGroup
//   string visualName, name, registryName
//   int32 elementSize S, dataType, revision
//   S times: string converter name, double minimum, double maximum
//   int32 group count G
//   real data:   G times: int32 element count E, E x S doubles
//   string data: a data item list (ids 1..N in value order), then G times:
//                int32 element count E, E int32 item ids
#include <cstdint>

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamStorageInfo.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioParamConverter;

class CAudioParamInfo {
public:
    // The values of one group, element by element: element e, position p at e x S + p.
    // The buffer's capacity is its length in doubles.
    typedef CBuffer<double, 128, int, CBufferDefaultAllocator> CValueArray;

    // Limits on what a data set may ask of load (it comes from a message).
    static constexpr int kMaxElementSize = 256;
    static constexpr int kMaxGroups = 4096;
    // Default values of all groups together.
    static constexpr int kMaxDefaultValues = 1 << 20;
    // The maximum of every position of a string parameter (2^23).
    static constexpr double kStringMaxValue = 8388608.0;

    CAudioParamInfo() = default;
    CAudioParamInfo(const CAudioParamInfo&) = delete;
    CAudioParamInfo& operator=(const CAudioParamInfo&) = delete;
    ~CAudioParamInfo() = default;

    // Resolves converterNames into converters (appending): a name with a leading
    // "/" is a path from the shared root, any other is looked up under "audio.paramcvt.".
    unsigned long parseConverterNames();
    // Sets minValues and maxValues from blank-separated texts through the converters.
    unsigned long parseMinMaxValues(const CString& minText, const CString& maxText);
    // Fills defValues (and defData for string data): "*" separates positions, ","
    // elements and ";" groups.
    unsigned long parseDefValues(const CString& text);
    // Converts and stores one default value. group may be at most the number of
    // groups held (equal appends one); within a group elements come in order.
    bool pushDefValue(const CString& text, int group, int element, int position);

    unsigned long store(COutputStream& out) const;
    // Replaces the description with one read from a data set. A failed load leaves
    // the description exactly as it was.
    unsigned long load(CInputStream& in);
    // A full copy of a valid source; a source that is not valid only clears valid.
    void assign(const CAudioParamInfo& source);
    // A full copy of every field, valid included, whatever the source's state (a
    // definition's description is complete but not marked valid).
    void copyFrom(const CAudioParamInfo& source);
    // As copyFrom, but moves every field out of the source, which is left empty
    // and not valid. Allocates nothing unless the source has default strings.
    void takeOver(CAudioParamInfo& source);

    int getGroupCount() const { return defValues.getCount(); }
    // Number of default elements of a group.
    int getDefElementCount(int group) const;
    bool isStringData() const { return storageInfo.dataType != CAudioParamStorageInfo::kRealData; }

    // 1 once the description holds data taken over or read as a whole.
    int32_t valid = 0;
    CAudioParamStorageInfo storageInfo;
    int32_t isGlobal = 0;
    int32_t isStorable = 0;
    int32_t isPersistent = 0;
    int32_t isDiscrete = 0;
    int32_t isSingleGroup = 0;
    // The display name.
    CString visualName;
    // The path of the defining object in the shared tree.
    CString name;
    // The preset registry the parameter belongs to; empty for none.
    CString registryName;
    // The converter name of each position (there may be more names than positions).
    CStructArray<CString, 32> converterNames;
    // The converter of each name, same order; objects of the shared tree, not owned.
    CArray<CAudioParamConverter*, 8 * static_cast<int>(sizeof(void*))> converters;
    // The range ends of each position (either may be the larger).
    CArray<double, 32> maxValues;
    CArray<double, 32> minValues;
    // One owned value array per group that the defaults define.
    CStructArray<CValueArray, 8 * static_cast<int>(sizeof(void*))> defValues;
    // The default strings of a string parameter; its values are ids of these items.
    CAudioParamData defData;

private:
    unsigned long loadBody(CInputStream& in);
};

} // namespace kor
