#pragma once
// kor::CAudioProcessBypassState, the run-time side of a bypass-state definition:
// one per declaration and composite. It keeps its own copy of the watched
// parameter (and of the optional second one), fed by the composite's update()
// from the composite's event list, and answers whether the state is enabled for
// the element the composite reads. Plain object, touched only by the thread that
// runs its composite.
#include "Audio/Graph/CAudioParamStorageP.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

#include <cstdint>

namespace kor {

class CAudioProcessBypassStateDef;
struct CAudioParamChangeData;

class CAudioProcessBypassState : public CCheckedObject {
public:
    CAudioProcessBypassState(int32_t group, const CAudioProcessBypassStateDef* definition)
        : groupIndex(group), def(definition) {}
    CAudioProcessBypassState(const CAudioProcessBypassState&) = delete;
    CAudioProcessBypassState& operator=(const CAudioProcessBypassState&) = delete;

    // Applies a change to storage (second false) or to andStorage (second true)
    // when its group is the state's group, 0 with "is-group0" or "is-and-group0"
    // set, or 9999 (all groups). True when applied.
    bool update(const CAudioParamChangeData& change, bool toAndStorage);
    // Whether the state holds for the asking composite's element index (element
    // 0 unless the definition is "is-multiband").
    bool isEnabled(int element) const;

    // The value a storage holds for a group and element: 0 without a layout,
    // else the value, else the default of that element, else of element 0.
    static double readValue(const CAudioParamStorage& storage, int group, int element);

    int32_t groupIndex;
    const CAudioProcessBypassStateDef* def;
    CAudioParamStorageP storage;
    // param stays null when the definition names no second parameter.
    CAudioParamStorageP andStorage;
};

} // namespace kor
