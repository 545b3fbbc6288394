#pragma once
// The sections one filter generator produces: a cascade (or, with `parallel`,
// parallel branches) of filter sections, owned by the stack.
#include "Audio/Filters/CAudioFilterStackItem.h"
#include "Core/Foundation/CArray.h"

#include <cstdint>

namespace kor {

class CAudioFilterStack : public CCheckedObject {
public:
    CAudioFilterStack() = default;
    CAudioFilterStack(const CAudioFilterStack&) = delete;
    CAudioFilterStack& operator=(const CAudioFilterStack&) = delete;
    // Destroys the sections from the last to the first.
    ~CAudioFilterStack() { clear(); }

    // Resets the flags and destroys every section, the last first; the array
    // keeps its storage.
    void clear();
    // Appends a new section of the given type and gain (empty lists, delay 0, no block).
    CAudioFilterStackItem& addItem(int32_t type, double gain);
    // Appends a copy of a section.
    CAudioFilterStackItem& addCopy(const CAudioFilterStackItem& source);

    int getCount() const { return items.getCount(); }
    CAudioFilterStackItem& operator[](int index) { return items[index]; }
    const CAudioFilterStackItem& operator[](int index) const { return items[index]; }

    int32_t parallel = 0;
    int32_t chainDelay = 0;
    CStructArray<CAudioFilterStackItem, 32> items;
};

} // namespace kor
