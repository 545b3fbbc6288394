#include "Audio/Kernels/NUVAKResampleStep.h"

#include "Audio/Kernels/NUVAKKernel.h"
#include "Audio/Kernels/NUVAKLanes.h"

namespace {

// The loops, written once; where the processor has four-double vectors and the
// vector level allows, they run compiled for them (the same multiplication or
// copy of each sample, so the same bits).
[[gnu::always_inline]] inline void interpolate(double* out, const double* in, int n) {
    for (int i = 0; i < n; ++i) {
        out[2 * i] = 2.0 * in[i];
        out[2 * i + 1] = 0.0;
    }
}

// Output sample i reads input 2i + first, never an entry an earlier output
// overwrote, so the output may be the input block.
[[gnu::always_inline]] inline void decimate(double* out, const double* in, int n, int first) {
    for (int i = 0; i < n; ++i)
        out[i] = in[2 * i + first];
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define NUVAK_RESAMPLE_STEP_WIDE 1
[[gnu::target("avx2")]] void interpolateWide(double* out, const double* in, int n) { interpolate(out, in, n); }
[[gnu::target("avx2")]] void decimateWide(double* out, const double* in, int n, int first) {
    decimate(out, in, n, first);
}

// True when the pass runs in four-double vectors.
inline bool wide(int n) { return n >= 8 && nuvakVectorLevel() != NUVAKVectorLevel::Default; }
#endif

void runDecimate(const CNUVAKSchedule& s, int first) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
#if defined(NUVAK_RESAMPLE_STEP_WIDE)
    if (wide(n)) {
        decimateWide(s.data[0], s.data[1], n, first);
        return;
    }
#endif
    decimate(s.data[0], s.data[1], n, first);
}

} // namespace

void NUVAK_interp2(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
#if defined(NUVAK_RESAMPLE_STEP_WIDE)
    if (wide(n)) {
        interpolateWide(s.data[0], s.data[1], n);
        return;
    }
#endif
    interpolate(s.data[0], s.data[1], n);
}

void NUVAK_decim2(const CNUVAKSchedule& s) { runDecimate(s, 0); }

void NUVAK_decim2s(const CNUVAKSchedule& s) { runDecimate(s, 1); }
