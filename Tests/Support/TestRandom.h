#pragma once
// A small linear congruential generator for test and benchmark input: the same
// sequence from the same seed on every platform and build, unlike the standard
// library's distributions.
#include <cstdint>

namespace kortest {

struct Random {
    uint32_t seed;
    // The next 24-bit number.
    uint32_t next() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
    // In [0, 1).
    float unit() { return static_cast<float>(next() / 16777216.0); }
    // In [0, n).
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

} // namespace kortest
