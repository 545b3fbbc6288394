#pragma once
// kor::CAudioParamStorageP, a parameter storage as a process node holds it for one
// parameter: the storage, the parameter it follows (or, for a storage of the
// node's own, its local key), and whether readers take group 0 and element 0
// whatever the node's own group and element.
#include "Audio/Params/CAudioParamStorage.h"

#include <cstdint>

namespace kor {

struct CAudioParamStorageP : CAudioParamStorage {
    // The CAudioParam* followed, or the local key of a storage not attached.
    const void* param = nullptr;
    int32_t isGroup0 = 0;
    int32_t isElement0 = 0;
};

} // namespace kor
