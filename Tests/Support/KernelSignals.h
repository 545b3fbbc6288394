#pragma once
// Helpers for the kernel tests: schedules built straight from data pointers
// (kernels read nothing else), test signals and bitwise comparison.
#include "Audio/Kernels/CNUVAKSchedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

namespace kortest {

inline CNUVAKSchedule schedule(int n, double param, std::initializer_list<double*> data) {
    CNUVAKSchedule s;
    std::memset(&s, 0, sizeof s);
    s.sampleCount = n;
    s.param = param;
    int i = 0;
    for (double* d : data)
        s.data[i++] = d;
    return s;
}

template <class T>
double* asBlock(T& record) {
    return reinterpret_cast<double*>(&record);
}

inline uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Equal bit patterns, or both not a number.
inline bool sameValue(double a, double b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

inline ::testing::AssertionResult sameBlocks(const std::vector<double>& got, const std::vector<double>& want,
                                             size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!sameValue(got[i], want[i]))
            return ::testing::AssertionFailure()
                   << "sample " << i << ": got " << got[i] << " want " << want[i];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult closeRelative(double got, double want, double tolerance = 1e-12) {
    if (sameValue(got, want))
        return ::testing::AssertionSuccess();
    const double scale = std::fabs(want) > 1e-300 ? std::fabs(want) : 1.0;
    if (std::fabs(got - want) <= tolerance * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << " want " << want;
}

// Random samples in [-1, 1] with the special values mixed in at fixed places.
inline std::vector<double> signal(size_t n, unsigned seed, bool specials = true) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(rng);
    if (specials && n > 8) {
        v[1] = -0.0;
        v[2] = 0.0;
        v[3] = std::numeric_limits<double>::quiet_NaN();
        v[5] = std::numeric_limits<double>::infinity();
        v[6] = -std::numeric_limits<double>::infinity();
        v[7] = 1e-310; // subnormal
    }
    return v;
}

// A sentinel-filled block: a kernel that writes nothing leaves it as it was.
constexpr double kSentinel = 12345.678;
inline std::vector<double> sentinel(size_t n) { return std::vector<double>(n, kSentinel); }

} // namespace kortest
