#pragma once
// Polyphase half-band recursive filter kernels of section types 13 to 20: two
// branches of k = N/2 cascaded second-order all-pass sections each,
// H(z) = A1(z) + z^-1 A2(z). Orders N = 2, 4, ... 16 each have their own
// init, update, process and process-with-gain kernels.
//
// State record of order N, as doubles: the N coefficients (first branch, then
// second branch), z (the second branch's previous output), 2 (k + 1) rings of
// four entries (first branch: input ring, then each section's output ring;
// then the same for the second branch), then the ring position as an unsigned
// 32-bit integer; 80 k + 80 bytes in all.
#include "Audio/Kernels/CNUVAKSchedule.h"

#include <cstdint>

// Size in bytes of the state record of order n (2, 4, ... 16).
constexpr int nuvakHalfBandStateBytes(int order) { return 80 * (order / 2) + 80; }
// Index, in doubles, of the position word within the record of order n.
constexpr int nuvakHalfBandPositionIndex(int order) { return order + 1 + 8 * (order / 2 + 1); }

// Besides the registered kernels, each order has the plain form of its two
// process kernels (NUVAKPlain_..., the rings run sample by sample as the
// equations read: the reference the registered forms are held to, bit for bit)
// and their two-channel forms (NUVAKPair_..., two channels side by side).
#define NUVAK_DECLARE_HALFBAND(N)                                                                  \
    void NUVAK_flthbf##N##i(const CNUVAKSchedule& s);                                             \
    void NUVAK_flthbf##N##u(const CNUVAKSchedule& s);                                             \
    void NUVAK_flthbf##N(const CNUVAKSchedule& s);                                                \
    void NUVAK_flthbf##N##g(const CNUVAKSchedule& s);                                             \
    void NUVAKPlain_flthbf##N(const CNUVAKSchedule& s);                                           \
    void NUVAKPlain_flthbf##N##g(const CNUVAKSchedule& s);                                        \
    void NUVAKPair_flthbf##N(const CNUVAKSchedule& a, const CNUVAKSchedule& b);                   \
    void NUVAKPair_flthbf##N##g(const CNUVAKSchedule& a, const CNUVAKSchedule& b);

NUVAK_DECLARE_HALFBAND(2)
NUVAK_DECLARE_HALFBAND(4)
NUVAK_DECLARE_HALFBAND(6)
NUVAK_DECLARE_HALFBAND(8)
NUVAK_DECLARE_HALFBAND(10)
NUVAK_DECLARE_HALFBAND(12)
NUVAK_DECLARE_HALFBAND(14)
NUVAK_DECLARE_HALFBAND(16)

#undef NUVAK_DECLARE_HALFBAND
