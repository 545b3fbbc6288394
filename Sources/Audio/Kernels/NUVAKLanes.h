#pragma once
// What the two-channel forms of the kernels share: a pair of doubles that the
// compiler keeps in one vector register of the default target (SSE2 on x86-64,
// NEON on AArch64; no instruction set beyond the default is needed), and the
// loads and stores that move one sample of each of two channels in and out of
// it. Every operation on a pair is the IEEE operation on each lane, rounded as
// the scalar one is (the build never contracts a * b + c), so lane 0 holds
// bit for bit what the one-channel kernel computes for channel a and lane 1
// what it computes for channel b.
//
// The kernels write their loops once over a width W (1: one channel in a
// double, 2: two channels in a pair) through NUVAKWide<W>, so that the
// one-channel and two-channel forms are the same code.
#include "Audio/Kernels/CNUVAKSchedule.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if !defined(__GNUC__) && !defined(__clang__)
#error "the two-channel kernels need the vector extension of GCC or Clang"
#endif

typedef double NUVAKPairValue __attribute__((vector_size(16)));
typedef int64_t NUVAKPairMask __attribute__((vector_size(16)));

// Lane by lane: `yes` where `take` is set, `no` elsewhere.
inline NUVAKPairValue nuvakChoose(NUVAKPairMask take, NUVAKPairValue yes, NUVAKPairValue no) {
    return take ? yes : no;
}

// The correctly rounded square root of each lane (what std::sqrt gives each).
inline NUVAKPairValue nuvakSqrt(NUVAKPairValue v) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(v); // SSE2 is part of every x86-64 target
#else
    return NUVAKPairValue{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

template <int W>
struct NUVAKWide;

// One channel: plain doubles.
template <>
struct NUVAKWide<1> {
    using T = double;
    static constexpr int kWidth = 1;
    static T splat(double v) { return v; }
    // Field `offset` (in doubles) of each channel's record.
    static T field(double* const* records, int offset) { return records[0][offset]; }
    static void setField(double* const* records, int offset, T v) { records[0][offset] = v; }
    static T load(const double* const* channels, int i) { return channels[0][i]; }
    static void store(double* const* channels, int i, T v) { channels[0][i] = v; }
    static T select(bool take, T a, T b) { return take ? a : b; }
    static bool isZeroBits(T v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b == 0;
    }
    static bool isFinite(T v) { return std::isfinite(v); }
    static double lane(T v, int) { return v; }
};

// Two channels: lane 0 is channel a, lane 1 channel b.
template <>
struct NUVAKWide<2> {
    using T = NUVAKPairValue;
    static constexpr int kWidth = 2;
    static T splat(double v) { return T{v, v}; }
    static T field(double* const* records, int offset) { return T{records[0][offset], records[1][offset]}; }
    static void setField(double* const* records, int offset, T v) {
        records[0][offset] = v[0];
        records[1][offset] = v[1];
    }
    static T load(const double* const* channels, int i) { return T{channels[0][i], channels[1][i]}; }
    static void store(double* const* channels, int i, T v) {
        channels[0][i] = v[0];
        channels[1][i] = v[1];
    }
    static bool isZeroBits(T v) { return NUVAKWide<1>::isZeroBits(v[0]) && NUVAKWide<1>::isZeroBits(v[1]); }
    static bool isFinite(T v) { return std::isfinite(v[0]) && std::isfinite(v[1]); }
    static double lane(T v, int k) { return v[k]; }
};

// The schedules of the W channels a W-wide kernel runs over.
template <int W>
struct NUVAKChannels {
    const CNUVAKSchedule* schedule[W];
    // Block argument `arg` of every channel.
    void blocks(int arg, double** to) const {
        for (int k = 0; k < W; ++k)
            to[k] = schedule[k]->data[arg];
    }
    void constBlocks(int arg, const double** to) const {
        for (int k = 0; k < W; ++k)
            to[k] = schedule[k]->data[arg];
    }
    // Each channel's `param`.
    typename NUVAKWide<W>::T param() const {
        if constexpr (W == 1)
            return schedule[0]->param;
        else
            return typename NUVAKWide<W>::T{schedule[0]->param, schedule[1]->param};
    }
};

inline NUVAKChannels<1> nuvakOneChannel(const CNUVAKSchedule& s) { return NUVAKChannels<1>{{&s}}; }
inline NUVAKChannels<2> nuvakTwoChannels(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    return NUVAKChannels<2>{{&a, &b}};
}

// The widest vectors a kernel may run a stage of independent samples in. The
// build targets the default instruction set (SSE2 on x86-64); where the
// processor and the operating system offer AVX2 or AVX-512, such a stage runs
// in a function compiled for it, picked at run time, computing every lane
// through the same IEEE operations as the default form (which stays). The
// level starts at what the machine offers; tests and benchmarks lower it to
// run every form a machine has.
enum class NUVAKVectorLevel : int {
    Default = 0, // SSE2 on x86-64, NEON on AArch64: pairs of doubles
    Avx2 = 1,    // four doubles
    Avx512 = 2,  // eight doubles
};
// The level the kernels use now.
NUVAKVectorLevel nuvakVectorLevel();
// The widest level this machine offers.
NUVAKVectorLevel nuvakSupportedVectorLevel();
// Sets the level the kernels use, held to what the machine offers; gives the
// level before.
NUVAKVectorLevel nuvakSetVectorLevel(NUVAKVectorLevel level);

// The registered two-channel form of a kernel; null when it has none. Every
// kernel with a two-channel form is listed in NUVAKPairForms.cpp.
CNUVAKPairFunction nuvakPairForm(CNUVAKFunction kernel);

// The cascade form of two kernels in series over two channels: a1 then a2 on
// channel a, where a2 reads what a1 writes (a2's input block is a1's output
// block), and b1 then b2 on channel b, all four over one sample count; gives
// each call exactly the result that running a1, a2, b1, b2 one after the other
// gives it.
typedef void (*CNUVAKCascadePairFunction)(const CNUVAKSchedule& a1, const CNUVAKSchedule& a2,
                                          const CNUVAKSchedule& b1, const CNUVAKSchedule& b2);
// The cascade form of kernel `first` followed by kernel `second`; null when
// they have none. Every such pair is listed in NUVAKPairForms.cpp.
CNUVAKCascadePairFunction nuvakCascadePairForm(CNUVAKFunction first, CNUVAKFunction second);
