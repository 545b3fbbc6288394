#include "Audio/Kernels/NUVAKDenorm.h"

#include <cstring>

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

} // namespace

void NUVAK_denorm(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    const double* in = s.data[2];
    const uint32_t state = runGenerator(loadState(s.data[1]), n, [out, in](int i, uint32_t v) {
        const double k = static_cast<double>(v & 8388608u); // bit 23 in place
        out[i] = (in[i] + (-1e-11)) + k * 2.38418579101563e-18;
    });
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
