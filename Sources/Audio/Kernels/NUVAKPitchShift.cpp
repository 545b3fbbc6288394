/*
 * Shifts pitch by reading a doubled delay line through two taps that advance at half the rate the
 * line is written. A raised-cosine window crossfades the taps so that each one jumps back only
 * where its weight is zero, and a cubic interpolates between line samples. `nuvakPitchShiftLength`
 * sizes the line. `NUVAK_pshifti` sets the record's derived fields and restarts it,
 * `NUVAK_pshiftc` restarts it with those fields as they are, and `NUVAK_pshift` runs a block.
 * `NUVAKPair_pshift` runs two channels with identical records through one shared set of counters
 * and window, in pairs or, when the level chosen at run time allows, AVX2 quads.
 */
#include "Audio/Kernels/NUVAKPitchShift.h"

#include "Audio/Kernels/NUVAKKernel.h"
#include "Audio/Kernels/NUVAKLanes.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>

KOR_ERROR_SOURCE("Sources/Audio/Kernels/NUVAKPitchShift")

namespace {

// The start state of the window and taps; lastIndex and half as given.
void restart(CNUVAK_pshift* st, double* line) {
    const int32_t L = st->length;
    st->windowOffset = 0.5;
    // `w` is one window period of L samples, in radians per sample.
    const double w = kNUVAKTwoPi / L;
    // `wy` and `wyPrev` are the window's sine at steps 0 and -1. The recurrence next = wk * wy -
    // wyPrev, with wk = 2cos(w), continues it without calling sin each sample, so wy + 0.5 runs
    // from 0 up to 1 at step L / 2 and back.
    st->wy = 0.5 * std::sin(-kNUVAKPi / 2.0);
    st->wyPrev = 0.5 * std::sin(-kNUVAKPi / 2.0 - w);
    st->wk = 2.0 * std::cos(w);
    // Kept so that tap A's wrap can restart the window at weight 0.
    st->wyReset = st->wy;
    st->wyPrevReset = st->wyPrev;
    st->countA = 0;
    // Tap B starts half a window ahead of tap A. With L = 8 it starts at count 12 and wraps at
    // sample 4, where wA is 1 and its own weight wB is 0.
    st->countB = 2 * L - st->half;
    std::memset(line, 0, sizeof(double) * 2 * static_cast<size_t>(L));
    st->writePos = 3;
}

// Whether the record describes a delay line the read and write positions stay
// inside: every index below is then within the 2L doubles.
inline bool isRunnable(const CNUVAK_pshift* st) {
    const int32_t L = st->length;
    // The bound on L keeps 2L and the counters within `int32_t`.
    return L >= kNUVAKPitchShiftMinLength && L <= (INT32_MAX / 2 - 4) && st->lastIndex == L - 1 &&
           st->half == (L >> 1) && st->writePos >= 0 && st->writePos < L && st->countA >= 0 &&
           st->countA < 2 * L && st->countB >= 0 && st->countB < 2 * L + 2;
}

} // namespace

int32_t nuvakPitchShiftLength(double sampleRate, double blockSize) {
    const double v = sampleRate * 2.2675736961451248e-5 * blockSize;
    // NaN and negative products fail the first test, and the upper bound keeps the rounded result
    // within `int32_t`.
    if (!(v >= 0.0) || v > 1.0e9)
        return 0;
    // A product of 1030.6 rounds to 1031, and `& ~3` clears the two low bits to give 1028, a
    // multiple of 4.
    return static_cast<int32_t>(std::lround(v)) & ~3;
}

unsigned long nuvakPitchShiftLength(double sampleRate, double blockSize, int32_t& length) {
    length = nuvakPitchShiftLength(sampleRate, blockSize);
    // On success it returns 0 with the length set. A line too short sets the length to 0 and
    // returns what `raise` gives.
    if (length >= kNUVAKPitchShiftMinLength)
        return 0;
    length = 0;
    char rate[32], size[32];
    // `%g` turns the rate and block size into short text for the message's %1 and %2.
    std::snprintf(rate, sizeof rate, "%g", sampleRate);
    std::snprintf(size, sizeof size, "%g", blockSize);
    return thisSource.raise("@korstr_NUVAK_pshift_LengthTooShort Block size %1 at %2 Hz gives a delay line "
                            "shorter than 4 samples.",
                            size, rate);
}

void NUVAK_pshifti(const CNUVAKSchedule& s) {
    CNUVAK_pshift* st = reinterpret_cast<CNUVAK_pshift*>(s.data[0]);
    const int32_t L = st->length;
    // An out-of-range length leaves the record as it was.
    if (L < kNUVAKPitchShiftMinLength || L > INT32_MAX / 2 - 4)
        return;
    st->lastIndex = L - 1;
    st->half = L >> 1;
    restart(st, s.data[1]);
}

void NUVAK_pshiftc(const CNUVAKSchedule& s) {
    CNUVAK_pshift* st = reinterpret_cast<CNUVAK_pshift*>(s.data[0]);
    const int32_t L = st->length;
    // `restart` keeps `half` as given, so it must lie within 0 .. L.
    if (L < kNUVAKPitchShiftMinLength || L > INT32_MAX / 2 - 4 || st->half < 0 || st->half > L)
        return;
    restart(st, s.data[1]);
}

void NUVAK_pshift(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_pshift* st = reinterpret_cast<CNUVAK_pshift*>(s.data[1]);
    double* line = s.data[2];
    const double* in = s.data[3];
    if (!isRunnable(st)) {
        // A record that fails the check yields silence.
        for (int i = 0; i < n; ++i)
            out[i] = 0.0;
        return;
    }
    const int32_t L = st->length;
    const int32_t lastIndex = st->lastIndex;
    const int32_t H = st->half;
    const double offset = st->windowOffset;
    const double wk = st->wk;
    const double wyReset = st->wyReset, wyPrevReset = st->wyPrevReset;
    int32_t writePos = st->writePos;
    int32_t countA = st->countA, countB = st->countB;
    double wy = st->wy, wyPrev = st->wyPrev;
    for (int i = 0; i < n; ++i) {
        const double x = in[i];
        // Each sample goes into both halves of the 2L line, so four consecutive points from a tap
        // index are read without wrapping.
        line[writePos] = x;
        line[L + writePos] = x;
        writePos = writePos == lastIndex ? 0 : writePos + 1;

        // Tap A's index advances one slot every two samples. Its odd counts give t = 0.5, the
        // midpoint between points 1 and 2.
        int32_t iA = countA >> 1;
        // At the wrap, tap A moves back H slots and the window restarts at wA = 0, so tap A adds
        // nothing at the jump.
        if (iA >= H) {
            iA -= H;
            countA -= L;
            wy = wyReset;
            wyPrev = wyPrevReset;
        }
        const double t = 0.5 * static_cast<double>(countA & 1);
        countA += 1;

        int32_t iB = countB >> 1;
        // Tap B wraps on reaching L, half a window after tap A's wrap, where wB is 0 for even L
        // (traced in `restart`).
        if (iB >= L) {
            countB -= L;
            iB -= H;
        }
        countB += 1;

        // The two tap weights always sum to 1.
        const double wA = wy + offset;
        const double wB = 1.0 - wA;
        const double next = wy * wk - wyPrev;
        wyPrev = wy;
        wy = next;

        const double* pa = line + iA;
        const double* pb = line + iB;
        // The taps are mixed before interpolation, so one cubic serves both.
        const double m0 = wA * pa[0] + wB * pb[0];
        const double m1 = wA * pa[1] + wB * pb[1];
        const double m2 = wA * pa[2] + wB * pb[2];
        const double m3 = wA * pa[3] + wB * pb[3];
        // Catmull-Rom cubic through m0 .. m3, evaluated at t between m1 and m2. At t = 0 it gives
        // m1 exactly.
        const double c1 = 0.5 * (m2 - m0);
        const double c2 = ((m0 - 2.5 * m1) + 2.0 * m2) - 0.5 * m3;
        const double c3 = 1.5 * (m1 - m2) + 0.5 * (m3 - m0);
        out[i] = ((c3 * t + c2) * t + c1) * t + m1;
    }
    st->writePos = writePos;
    st->countA = countA;
    st->countB = countB;
    st->wy = wy;
    st->wyPrev = wyPrev;
}

namespace {

// The loop of NUVAKPair_pshift over samples 0 .. n - 1. `Taps` forms the four
// points of both channels from the two taps and the window's weights: as
// pairs of neighbours in each channel's line, gathered into one pair per point
// across the channels (PairTaps), or four neighbours a vector (QuadTaps, where
// the processor has AVX2); each point is wA * a + wB * b either way.
struct PairTaps {
    static inline void points(const double* pa0, const double* pa1, const double* pb0, const double* pb1,
                              double wA, double wB, NUVAKPairValue (&m)[4]) {
        // Each lane computes wA * a + wB * b just as `NUVAK_pshift` does, so each channel's output
        // matches it bit for bit.
        const NUVAKPairValue vA = {wA, wA}, vB = {wB, wB};
        const NUVAKPairValue a01 = vA * NUVAKPairValue{pa0[0], pa0[1]} + vB * NUVAKPairValue{pb0[0], pb0[1]};
        const NUVAKPairValue a23 = vA * NUVAKPairValue{pa0[2], pa0[3]} + vB * NUVAKPairValue{pb0[2], pb0[3]};
        const NUVAKPairValue b01 = vA * NUVAKPairValue{pa1[0], pa1[1]} + vB * NUVAKPairValue{pb1[0], pb1[1]};
        const NUVAKPairValue b23 = vA * NUVAKPairValue{pa1[2], pa1[3]} + vB * NUVAKPairValue{pb1[2], pb1[3]};
        // Transposes: a01 and b01 each hold two points of one channel, and m[k] holds point k of
        // channel a and of channel b.
        m[0] = NUVAKPairValue{a01[0], b01[0]};
        m[1] = NUVAKPairValue{a01[1], b01[1]};
        m[2] = NUVAKPairValue{a23[0], b23[0]};
        m[3] = NUVAKPairValue{a23[1], b23[1]};
    }
};

typedef double PShiftQuad __attribute__((vector_size(32)));

struct QuadTaps {
    static inline void points(const double* pa0, const double* pa1, const double* pb0, const double* pb1,
                              double wA, double wB, NUVAKPairValue (&m)[4]) {
        const PShiftQuad vA = {wA, wA, wA, wA}, vB = {wB, wB, wB, wB};
        PShiftQuad xa0, xa1, xb0, xb1;
        // `memcpy` loads four doubles from any alignment.
        __builtin_memcpy(&xa0, pa0, sizeof xa0);
        __builtin_memcpy(&xa1, pa1, sizeof xa1);
        __builtin_memcpy(&xb0, pb0, sizeof xb0);
        __builtin_memcpy(&xb1, pb1, sizeof xb1);
        const PShiftQuad a = vA * xa0 + vB * xb0; // channel a's points 0 .. 3
        const PShiftQuad b = vA * xa1 + vB * xb1; // channel b's
        // even = {a0, b0, a2, b2} and odd = {a1, b1, a3, b3}. Their halves give m[0] = {a0, b0}
        // through m[3] = {a3, b3}, the same layout as `PairTaps`.
        const PShiftQuad even = __builtin_shufflevector(a, b, 0, 4, 2, 6);
        const PShiftQuad odd = __builtin_shufflevector(a, b, 1, 5, 3, 7);
        m[0] = __builtin_shufflevector(even, even, 0, 1);
        m[2] = __builtin_shufflevector(even, even, 2, 3);
        m[1] = __builtin_shufflevector(odd, odd, 0, 1);
        m[3] = __builtin_shufflevector(odd, odd, 2, 3);
    }
};

template <class Taps>
[[gnu::always_inline]] inline void runPairLoop(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    const int n = a.sampleCount;
    CNUVAK_pshift* sa = reinterpret_cast<CNUVAK_pshift*>(a.data[1]);
    CNUVAK_pshift* sb = reinterpret_cast<CNUVAK_pshift*>(b.data[1]);
    double* outA = a.data[0];
    double* outB = b.data[0];
    double* lineA = a.data[2];
    double* lineB = b.data[2];
    const double* inA = a.data[3];
    const double* inB = b.data[3];
    // Only a's record is read, because `NUVAKPair_pshift` has checked that b's is identical byte
    // for byte.
    const CNUVAK_pshift* st = sa;
    const int32_t L = st->length;
    const int32_t lastIndex = st->lastIndex;
    const int32_t H = st->half;
    const double offset = st->windowOffset;
    const double wk = st->wk;
    const double wyReset = st->wyReset, wyPrevReset = st->wyPrevReset;
    int32_t writePos = st->writePos;
    int32_t countA = st->countA, countB = st->countB;
    double wy = st->wy, wyPrev = st->wyPrev;
    const NUVAKPairValue half = {0.5, 0.5}, two = {2.0, 2.0}, twoHalf = {2.5, 2.5}, oneHalf = {1.5, 1.5};
    for (int i = 0; i < n; ++i) {
        const double xa = inA[i];
        const double xb = inB[i];
        // Both channels share `writePos`, so their lines stay in step.
        lineA[writePos] = xa;
        lineA[L + writePos] = xa;
        lineB[writePos] = xb;
        lineB[L + writePos] = xb;
        writePos = writePos == lastIndex ? 0 : writePos + 1;

        int32_t iA = countA >> 1;
        if (iA >= H) {
            iA -= H;
            countA -= L;
            wy = wyReset;
            wyPrev = wyPrevReset;
        }
        const double t = 0.5 * static_cast<double>(countA & 1);
        countA += 1;

        int32_t iB = countB >> 1;
        if (iB >= L) {
            countB -= L;
            iB -= H;
        }
        countB += 1;

        const double wA = wy + offset;
        const double wB = 1.0 - wA;
        const double next = wy * wk - wyPrev;
        wyPrev = wy;
        wy = next;

        // Each channel's four points, one pair per point across the channels.
        NUVAKPairValue m[4];
        // `iA` and `iB` index both lines, since the channels share their counters.
        Taps::points(lineA + iA, lineB + iA, lineA + iB, lineB + iB, wA, wB, m);
        const NUVAKPairValue vt = {t, t};
        const NUVAKPairValue c1 = half * (m[2] - m[0]);
        const NUVAKPairValue c2 = ((m[0] - twoHalf * m[1]) + two * m[2]) - half * m[3];
        const NUVAKPairValue c3 = oneHalf * (m[1] - m[2]) + half * (m[3] - m[0]);
        const NUVAKPairValue y = ((c3 * vt + c2) * vt + c1) * vt + m[1];
        outA[i] = y[0];
        outB[i] = y[1];
    }
    // Both records get the same state, so they still compare equal on the next call and keep the
    // shared path.
    for (CNUVAK_pshift* r : {sa, sb}) {
        r->writePos = writePos;
        r->countA = countA;
        r->countB = countB;
        r->wy = wy;
        r->wyPrev = wyPrev;
    }
}

void runPairPlain(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runPairLoop<PairTaps>(a, b);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define NUVAK_PSHIFT_WIDE 1
// The same loop compiled for AVX2, its taps four points a vector; called only
// where the processor has it.
[[gnu::target("avx2")]] void runPairWide(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runPairLoop<QuadTaps>(a, b);
}
#endif

} // namespace

// Two channels whose records agree in every field (the same window length and
// position, as two channels of one module started together have) share the
// window, the taps and the interpolation position: those are computed once,
// and the samples of both channels go through the same operations side by side
// in the two lanes of a pair. Records that differ run one after the other.
void NUVAKPair_pshift(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    const int n = a.sampleCount;
    CNUVAK_pshift* sa = reinterpret_cast<CNUVAK_pshift*>(a.data[1]);
    CNUVAK_pshift* sb = reinterpret_cast<CNUVAK_pshift*>(b.data[1]);
    // Any mismatch runs the one-channel kernel twice. An unrunnable a is left to `NUVAK_pshift`,
    // which writes silence for it and checks b on its own.
    if (n != b.sampleCount || n <= 0 || !isRunnable(sa) || std::memcmp(sa, sb, sizeof *sa) != 0) {
        NUVAK_pshift(a);
        NUVAK_pshift(b);
        return;
    }
#if defined(NUVAK_PSHIFT_WIDE)
    // Any level above Default includes AVX2: `nuvakSetVectorLevel` never exceeds the detected
    // level, and detection grants the AVX-512 level only with AVX2.
    if (nuvakVectorLevel() != NUVAKVectorLevel::Default) {
        runPairWide(a, b);
        return;
    }
#endif
    runPairPlain(a, b);
}
