#include "Audio/Kernels/NUVAKDenorm.h"

#include "Audio/Kernels/NUVAKLanes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h> // SSE2 is part of every x86-64 target
#endif

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define NUVAK_DENORM_WIDE 1
#endif

namespace {

inline uint32_t loadState(const double* block) {
    uint32_t v;
    std::memcpy(&v, block, sizeof v);
    return v;
}

inline void storeState(double* block, uint32_t v) { std::memcpy(block, &v, sizeof v); }

// Four steps of the generator at once: state(i + 4) = state(i) * A4 + C4 (mod 2^32).
// Four interleaved chains give exactly the serial sequence while the
// multiplications of neighbouring samples no longer wait for each other.
constexpr uint32_t kA = kNUVAKDenormMultiplier, kC = kNUVAKDenormIncrement;
constexpr uint32_t kA4 = kA * kA * kA * kA;
constexpr uint32_t kC4 = kC * (kA * kA * kA + kA * kA + kA + 1u);

template <class Sample>
inline uint32_t runGenerator(uint32_t state, int n, Sample sample) {
    int i = 0;
    if (n >= 4) {
        uint32_t s0 = state * kA + kC;
        uint32_t s1 = s0 * kA + kC;
        uint32_t s2 = s1 * kA + kC;
        uint32_t s3 = s2 * kA + kC;
        for (; i + 4 <= n; i += 4) {
            sample(i, s0);
            sample(i + 1, s1);
            sample(i + 2, s2);
            sample(i + 3, s3);
            state = s3;
            s0 = s0 * kA4 + kC4;
            s1 = s1 * kA4 + kC4;
            s2 = s2 * kA4 + kC4;
            s3 = s3 * kA4 + kC4;
        }
    }
    for (; i < n; ++i) {
        state = state * kA + kC;
        sample(i, state);
    }
    return state;
}

// One sample of NUVAK_denorm from the generator's new state v.
inline double addedNoise(double x, uint32_t v) {
    const double k = static_cast<double>(v & 8388608u); // bit 23 in place
    return (x + (-1e-11)) + k * 2.38418579101563e-18;
}

#if defined(__SSE2__)
typedef uint32_t DenormStates __attribute__((vector_size(16)));
typedef double DenormPair __attribute__((vector_size(16)));
#endif

#if defined(NUVAK_DENORM_WIDE)
typedef uint32_t DenormStates8 __attribute__((vector_size(32)));
typedef double DenormQuad __attribute__((vector_size(32)));
constexpr uint32_t kA8 = kA4 * kA4;
constexpr uint32_t kC8 = kC4 * (kA4 + 1u);
constexpr uint32_t kA16 = kA8 * kA8;
constexpr uint32_t kC16 = kC8 * (kA8 + 1u);

// Eight samples from eight states.
[[gnu::target("avx2")]] inline void denormEight(const double* in, double* out, DenormStates8 states) {
    const DenormQuad offset = {-1e-11, -1e-11, -1e-11, -1e-11};
    const DenormQuad scale = {2.38418579101563e-18, 2.38418579101563e-18, 2.38418579101563e-18,
                              2.38418579101563e-18};
    const __m256i bit = reinterpret_cast<__m256i>(states & 8388608u);
    const DenormQuad k0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(bit));
    const DenormQuad k1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(bit, 1));
    DenormQuad x0, x1;
    std::memcpy(&x0, in, sizeof x0);
    std::memcpy(&x1, in + 4, sizeof x1);
    const DenormQuad y0 = (x0 + offset) + k0 * scale;
    const DenormQuad y1 = (x1 + offset) + k1 * scale;
    std::memcpy(out, &y0, sizeof y0);
    std::memcpy(out + 4, &y1, sizeof y1);
}

// Sixteen samples a step, where the processor has AVX2: the generator states of
// samples i .. i + 7 and i + 8 .. i + 15 in the eight lanes of two vectors,
// each advanced sixteen steps at once (two chains of multiplications that do
// not wait for each other), bit 23 of each turned into a double four at a time
// (exact: at most 2^23), then the same two IEEE operations per sample as
// addedNoise, four samples a vector. Gives the samples done (a multiple of 16)
// and leaves `state` at the last one's.
[[gnu::target("avx2")]] int denormWide(const double* in, double* out, int n, uint32_t& state) {
    if (n < 16)
        return 0;
    uint32_t first[16];
    uint32_t v = state;
    for (uint32_t& f : first) {
        v = v * kA + kC;
        f = v;
    }
    DenormStates8 low, high;
    std::memcpy(&low, first, sizeof low);
    std::memcpy(&high, first + 8, sizeof high);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        denormEight(in + i, out + i, low);
        denormEight(in + i + 8, out + i + 8, high);
        state = high[7];
        low = low * kA16 + kC16;
        high = high * kA16 + kC16;
    }
    return i;
}
#endif

} // namespace

void NUVAKPlain_denorm(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    const double* in = s.data[2];
    uint32_t state = loadState(s.data[1]);
    for (int i = 0; i < n; ++i) {
        state = state * kA + kC;
        out[i] = addedNoise(in[i], state);
    }
    storeState(s.data[1], state);
}

void NUVAK_denorm(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    const double* in = s.data[2];
    uint32_t state = loadState(s.data[1]);
    int i = 0;
#if defined(NUVAK_DENORM_WIDE)
    if (nuvakVectorLevel() != NUVAKVectorLevel::Default)
        i = denormWide(in, out, n, state);
#endif
#if defined(__SSE2__)
    // Four samples a step: the four generator states in the lanes of one vector
    // (each advanced four steps at once, as runGenerator's chains are), their
    // bit 23 turned into doubles two at a time (exact: at most 2^23), then the
    // same two IEEE operations per sample as addedNoise, two samples a vector.
    if (n - i >= 4) {
        const uint32_t s0 = state * kA + kC, s1 = s0 * kA + kC, s2 = s1 * kA + kC, s3 = s2 * kA + kC;
        DenormStates v = {s0, s1, s2, s3};
        const DenormPair offset = {-1e-11, -1e-11};
        const DenormPair scale = {2.38418579101563e-18, 2.38418579101563e-18};
        for (; i + 4 <= n; i += 4) {
            const __m128i bit = reinterpret_cast<__m128i>(v & 8388608u);
            const DenormPair k01 = _mm_cvtepi32_pd(bit);
            const DenormPair k23 = _mm_cvtepi32_pd(_mm_shuffle_epi32(bit, 0xEE));
            DenormPair x01, x23;
            std::memcpy(&x01, in + i, sizeof x01);
            std::memcpy(&x23, in + i + 2, sizeof x23);
            const DenormPair y01 = (x01 + offset) + k01 * scale;
            const DenormPair y23 = (x23 + offset) + k23 * scale;
            std::memcpy(out + i, &y01, sizeof y01);
            std::memcpy(out + i + 2, &y23, sizeof y23);
            state = v[3];
            v = v * kA4 + kC4;
        }
    }
#endif
    for (; i < n; ++i) {
        state = state * kA + kC;
        out[i] = addedNoise(in[i], state);
    }
    storeState(s.data[1], state);
}

void NUVAK_denormn(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    const uint32_t state = runGenerator(loadState(s.data[1]), n, [out](int i, uint32_t v) {
        const double b = static_cast<double>((v >> 23) & 1u);
        out[i] = b * 2e-11 - 1e-11;
    });
    storeState(s.data[1], state);
}
