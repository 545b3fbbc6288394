#pragma once
// "audio:fltgen-serial": a higher-order filter made of other generators. Each
// "audio:fltgen-serial-item" child names a generator, scales the filter
// parameters it is given and adds a delay to its sections; the generator's
// stack is the items' sections one after the other.
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/Foundation/CArray.h"

#include <cstdint>

namespace kor {

class CAudioFilterSerialGenItem : public CObject {
public:
    // The creator of "audio:fltgen-serial-item".
    static CObject* create(const CObjectHandlers* handlers);

    // Resolves "fltgen" (required), reads "z" (default 0) and "adjust" (factors,
    // a piece that is not a number counting as 1).
    unsigned long init() override;

    // Not owned; null until init resolves it.
    const CAudioFilterGen* generator = nullptr;
    int32_t z = 0;
    CArray<double, 32> adjust;
};

class CAudioFilterSerialGen : public CAudioFilterGen {
public:
    // How many serial generators may sit inside one another, this one included.
    enum { kMaxNesting = 16 };

    // The creator of "audio:fltgen-serial".
    static CObject* create(const CObjectHandlers* handlers);

    // Collects the item children in order and reads "is-parallel". Refuses a
    // generator that would run itself through its items, or that nests serial
    // generators deeper than kMaxNesting.
    unsigned long initChilds() override;

    void generate(CAudioFilterStack& stack, double sampleRate, const double* params, int paramCount) const override;

    int32_t isParallel = 0;
    // The item children in document order; not owned.
    CArray<CAudioFilterSerialGenItem*, 32> entries;

private:
    // The nesting depth below and including this generator, or -1 when the walk
    // comes back to `start` or goes deeper than kMaxNesting.
    int nestingDepth(const CAudioFilterSerialGen* start, int depth) const;
};

} // namespace kor
