#pragma once
// The layout of a parameter's values: how many values make one element, whether
// they are reals or string item ids, and the revision of the description they were
// laid out under. Descriptions, storages and change records carry it; values whose
// layout differs in any of the three fields are foreign to each other.
#include <cstdint>

namespace kor {

struct CAudioParamStorageInfo {
    // 0: real values (doubles); 1: string values (item ids held as doubles).
    static constexpr int32_t kRealData = 0;
    static constexpr int32_t kStringData = 1;

    // Values per element (positions); 1 for string data.
    int32_t elementSize = 0;
    // kRealData, or string data for any other value.
    int32_t dataType = 0;
    // Raised by the parameter each time it takes a description.
    int32_t revision = 0;

    bool operator==(const CAudioParamStorageInfo& other) const {
        return elementSize == other.elementSize && dataType == other.dataType && revision == other.revision;
    }
};

} // namespace kor
