#pragma once
// Anti-denormal noise kernels: add, or produce, a signal of about +-1e-11 whose
// sign follows a 32-bit linear congruential generator kept in a state block
// (its first four bytes), state = state * 30013 + 30011 before each sample.
#include "Audio/Kernels/CNUVAKSchedule.h"

#include <cstdint>

constexpr uint32_t kNUVAKDenormMultiplier = 30013u;
constexpr uint32_t kNUVAKDenormIncrement = 30011u;

// Output (0), generator state (1), input (2): x - 1e-11 or x + 1.0000000000000041e-11.
// Four samples at a time in vector lanes of the default target, sixteen where
// the processor has AVX2 (NUVAKLanes.h); NUVAKPlain_denorm is its plain form,
// one sample after the other as the equation reads, which it matches bit for bit.
void NUVAK_denorm(const CNUVAKSchedule& s);
void NUVAKPlain_denorm(const CNUVAKSchedule& s);
// Output (0), generator state (1): exactly -1e-11 or +1e-11.
void NUVAK_denormn(const CNUVAKSchedule& s);
