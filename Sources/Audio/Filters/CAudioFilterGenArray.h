#pragma once
// "audio:fltgen-array": the generators a filter chooses from by index. Each
// "audio:fltgen-array-item" child names one generator and the index it takes.
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/Foundation/CArray.h"

#include <cstdint>

namespace kor {

class CAudioFilterGenArrayItem : public CObject {
public:
    // The largest index an item may take: the array is sized from the indices.
    enum { kMaxIndex = 1023 };

    // The creator of "audio:fltgen-array-item".
    static CObject* create(const CObjectHandlers* handlers);

    // Checks that the parent is an array, resolves "fltgen" (required) and reads
    // "index" (required; below -1 the array ignores the item).
    unsigned long init() override;

    // Not owned; null until init resolves it.
    const CAudioFilterGen* generator = nullptr;
    int32_t index = -1;
};

class CAudioFilterGenArray : public CObject {
public:
    // The creator of "audio:fltgen-array".
    static CObject* create(const CObjectHandlers* handlers);

    // Puts each item child into the slot of its index; a later item with the same
    // index replaces an earlier one.
    unsigned long initChilds() override;

    // The generator of slot index, or null for an index outside the array or an
    // empty slot. Takes no lock: the array is read-only once loaded.
    const CAudioFilterGen* getFilterGenerator(int index) const;

    int getCount() const { return slots.getCount(); }

    // Indexed by the items' indices; empty slots are null. Not owned.
    CArray<const CAudioFilterGenArrayItem*, 32> slots;
};

} // namespace kor
