#pragma once
// One filter section: a section type (which selects the kernel set that runs
// it), its linear output gain, a delay for parallel stacks and two coefficient
// lists; optionally a prepared coefficient block of the kernel engine.
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

#include <cstdint>

class CNUVAKContext;

namespace kor {

class CAudioFilterStackItem : public CCheckedObject {
public:
    // Section types.
    enum {
        kTypeBiquad = 0,          // 0 to 4: biquads (general, low-pass, high-pass, band-pass, notch numerators)
        kTypeLowPass1 = 5,        // 5 to 8: one to four first-order low-pass stages
        kTypeHighPass1 = 9,       // 9 to 12: one to four first-order high-pass stages
        kTypeHalfBand = 13,       // 13 to 20: half-band filters of 1 to 8 coefficient pairs
        kTypeImpulseResponse = 21, // run by the convolver
        kTypeLevelBiquad = 22,
        kTypeAllPassChain = 23,
        kTypeCount = 24,
    };

    CAudioFilterStackItem() = default;
    // A copy with the same type, gain, delay, block length and list values; its
    // lists get exactly the source's lengths as capacity. A prepared block is
    // shared and takes one more use.
    CAudioFilterStackItem(const CAudioFilterStackItem& source);
    CAudioFilterStackItem& operator=(const CAudioFilterStackItem&) = delete;
    // Returns the prepared block's use.
    ~CAudioFilterStackItem();

    // The number of coefficients the kernels of a section type read from the
    // coefficient block; 0 for the impulse-response type (any length), -1 for a
    // type that does not exist.
    static int coefficientCount(int type);

    // The section's coefficient block for its kernels: the prepared block (one
    // more use taken) or a new block of `a` followed by `b`. A section that holds
    // fewer coefficients than its type reads, or whose type does not exist, is
    // refused with an error code and ref -1. The caller releases ref.
    unsigned long acquireCoefficientBlock(CNUVAKContext& context, int32_t& ref, int32_t& length) const;

    // Adopts a prepared coefficient block: takes one use of it.
    void setBlock(CNUVAKContext* context, int32_t blockRef, int32_t length);

    int32_t type = 0;
    double gain = 1.0;
    int32_t delay = 0;
    CArray<double, 32> a;
    CArray<double, 32> b;
    // Optional prepared coefficient block: its engine and reference (-1: none).
    CNUVAKContext* blockContext = nullptr;
    int32_t block = -1;
    int32_t blockLength = 0;
};

} // namespace kor
