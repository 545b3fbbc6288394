#pragma once
// The convolver's kernels: frame acquisition, spectrum multiplication in the
// packed real-spectrum layout, the real transforms and spectrum products of the
// real-DFT records, and short direct-form convolutions (registered by nobody).
//
// Packed spectrum of n real points: element 0 = bin 0, element 1 = bin n/2 (both
// real), elements 2k and 2k+1 = real and imaginary part of bin k, 0 < k < n/2.
//
// Packed count (convacquire, convmult, convmultadd): `sampleCount` carries the
// count in bits 0..23 and a shift p in bits 24 and up; 2^p is the partition size.
#include "Audio/Kernels/CNUVAKSchedule.h"

#include <cstdint>

constexpr int32_t kNUVAKPackedCountMask = 0xFFFFFF;
constexpr int kNUVAKPackedShift = 24;
constexpr int32_t nuvakPackedCount(int32_t count, int p) {
    return static_cast<int32_t>(static_cast<uint32_t>(count) + (static_cast<uint32_t>(p) << kNUVAKPackedShift));
}

// o = frame at the write position, a = previous-frame store at the same position,
// b = input, p = input gain. For i < count: frame[L + i] = store[i];
// store[i] = p * in[i]; frame[i] = p * in[i], with L = 2^shift.
void NUVAK_convacquire(const CNUVAKSchedule& s);
// o = accumulator, a = frame spectrum X, b = partition spectrum H, p = first bin:
// bins first .. first + count - 1 of X * H stored (convmult) or added
// (convmultadd) into o; bin 2^shift is element 1.
void NUVAK_convmult(const CNUVAKSchedule& s);
void NUVAK_convmultadd(const CNUVAKSchedule& s);
// In-place real transform of `sampleCount` points of o, with a and b the integer
// and trigonometric work tables (built on first use when a's first int is 0).
void NUVAK_rdftf(const CNUVAKSchedule& s); // forward
void NUVAK_rdfti(const CNUVAKSchedule& s); // inverse, unnormalised (n/2 times)
// Over the first `sampleCount` doubles, in the packed layout:
void NUVAK_rdftm(const CNUVAKSchedule& s);   // o = a * b
void NUVAK_rdftma(const CNUVAKSchedule& s);  // o = o + a * b
void NUVAK_rdftsqr(const CNUVAKSchedule& s); // o = o * o

// Direct-form convolutions: output data[0], input x data[4], taps h data[3].
void NUVAK_basicconv0(const CNUVAKSchedule& s); // 1 tap: h[0] x
void NUVAK_basicconv1(const CNUVAKSchedule& s); // 2 taps; data[2][0] holds the previous input
// Ring kernels: data[1] holds (ring length L, mask or step, position) as doubles,
// data[2] a ring of 2L doubles in which every sample is written twice (at the
// position and L above it) so that the taps read one contiguous run.
void NUVAK_basicconv2(const CNUVAKSchedule& s); // 4 taps, L a power of two, position steps by the mask
void NUVAK_basicconv3(const CNUVAKSchedule& s); // 8 taps, as basicconv2
void NUVAK_basicconv4(const CNUVAKSchedule& s); // L taps (a multiple of 16), position += step mod L
