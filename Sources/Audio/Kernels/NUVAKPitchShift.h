#pragma once
// Octave-down kernels: the input is written into a delay line and read back at
// half speed by two taps, cross-faded by a raised-cosine window, with four-point
// cubic interpolation of the half-sample positions.
#include "Audio/Kernels/CNUVAKSchedule.h"

#include <cstdint>

// Octave-down state record. The module writes `length` (L, a multiple of 4) and
// sizes the delay line to 2L doubles before the init kernel runs.
struct CNUVAK_pshift {
    int32_t length;    // L
    int32_t lastIndex; // L - 1
    int32_t half;      // L >> 1
    int32_t writePos;
    double windowOffset;
    double wy, wyPrev; // window oscillator, current and previous value
    double wk;         // 2 cos(2 pi / L)
    double wyReset, wyPrevReset;
    int32_t countA, countB; // half-sample read counters of the two taps
};

// The shortest delay line the kernels run: the write position starts at 3.
constexpr int32_t kNUVAKPitchShiftMinLength = 4;

// The delay-line length for a sample rate and a block size given in samples at
// 44100 Hz: lround(fs / 44100 * blockSize) with its low two bits cleared.
int32_t nuvakPitchShiftLength(double sampleRate, double blockSize);
// The same, refusing a length below 4 samples (the sample rate or block size
// too small) with an error code; length is then 0.
unsigned long nuvakPitchShiftLength(double sampleRate, double blockSize, int32_t& length);

// Output (0), state (1), delay line (2), input (3). A record whose length is
// below 4 (or that is otherwise inconsistent) produces silence and leaves the
// delay line untouched.
void NUVAK_pshift(const CNUVAKSchedule& s);
// The two-channel form: two channels in one loop, each exactly as the kernel
// computes it alone.
void NUVAKPair_pshift(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
// State (0), delay line (1): start state from `length`, delay line zeroed.
void NUVAK_pshifti(const CNUVAKSchedule& s);
// State (0), delay line (1): as init, keeping lastIndex and half.
void NUVAK_pshiftc(const CNUVAKSchedule& s);
