#include "Audio/Kernels/NUVAKDenorm.h"

#include <cstring>

namespace {

inline uint32_t loadState(const double* block) {
    uint32_t v;
    std::memcpy(&v, block, sizeof v);
    return v;
}

inline void storeState(double* block, uint32_t v) { std::memcpy(block, &v, sizeof v); }

} // namespace

void NUVAK_denorm(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    const double* in = s.data[2];
    uint32_t state = loadState(s.data[1]);
    for (int i = 0; i < n; ++i) {
        state = state * kNUVAKDenormMultiplier + kNUVAKDenormIncrement;
        const double k = static_cast<double>(state & 8388608u); // bit 23 in place
        out[i] = (in[i] + (-1e-11)) + k * 2.38418579101563e-18;
    }
    storeState(s.data[1], state);
}

void NUVAK_denormn(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    uint32_t state = loadState(s.data[1]);
    for (int i = 0; i < n; ++i) {
        state = state * kNUVAKDenormMultiplier + kNUVAKDenormIncrement;
        const double b = static_cast<double>((state >> 23) & 1u);
        out[i] = b * 2e-11 - 1e-11;
    }
    storeState(s.data[1], state);
}
