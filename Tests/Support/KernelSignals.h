#pragma once
// Helpers for the kernel tests: schedules built straight from data pointers
// (kernels read nothing else), test signals and bitwise comparison.
#include "Audio/Kernels/CNUVAKSchedule.h"
#include "Audio/Kernels/NUVAKLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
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

// --- Fast and two-channel forms against their plain forms ---

// The call lengths and the kinds of block every fast form is held to its plain
// form on, bit for bit.
inline const std::vector<int>& fastFormLengths() {
    static const std::vector<int> lengths = {1, 2, 3, 31, 64, 130, 4096};
    return lengths;
}

enum class BlockKind {
    Random,       // uniform in [-1, 1]
    Edges,        // random, with subnormals, tiny values and signed zeros scattered through it
    NonFinite,    // random, with +Inf, -Inf and NaN in the second half
    ZeroStuffed,  // random even samples, +0.0 at every odd one (the interpolator's output)
    ZeroStuffedEdges, // the same with a -0.0 at one odd sample and a subnormal at an even one
    ZeroStuffedNaN,   // the same with a NaN at a late even sample
};
inline const std::vector<BlockKind>& blockKinds() {
    static const std::vector<BlockKind> kinds = {BlockKind::Random,      BlockKind::Edges,
                                                 BlockKind::NonFinite,   BlockKind::ZeroStuffed,
                                                 BlockKind::ZeroStuffedEdges, BlockKind::ZeroStuffedNaN};
    return kinds;
}
inline const char* kindName(BlockKind kind) {
    static const char* const names[] = {"random", "edges", "non-finite", "zero-stuffed", "zero-stuffed edges",
                                        "zero-stuffed NaN"};
    return names[static_cast<int>(kind)];
}

inline std::vector<double> block(BlockKind kind, size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(rng);
    const double edges[] = {1e-310, -1e-310, 0.0, -0.0, 1e-300, -4.9e-324, 2.2e-308};
    const size_t last = n > 0 ? n - 1 : 0;
    switch (kind) {
    case BlockKind::Random:
        break;
    case BlockKind::Edges:
        for (size_t i = 0; i < n; i += 3 + rng() % 5)
            v[i] = edges[rng() % 7];
        break;
    case BlockKind::NonFinite:
        if (n > 0) {
            v[n / 2 + (last - n / 2) / 3] = std::numeric_limits<double>::infinity();
            v[last] = std::numeric_limits<double>::quiet_NaN();
            if (n > 2)
                v[last - 1] = -std::numeric_limits<double>::infinity();
        }
        break;
    case BlockKind::ZeroStuffed:
    case BlockKind::ZeroStuffedEdges:
    case BlockKind::ZeroStuffedNaN:
        for (size_t i = 1; i < n; i += 2)
            v[i] = 0.0;
        if (kind == BlockKind::ZeroStuffedEdges && n > 4) {
            v[2 * (rng() % (n / 2))] = 1e-310;
            v[1 + 2 * (rng() % ((n - 1) / 2))] = -0.0;
        }
        if (kind == BlockKind::ZeroStuffedNaN && n > 0)
            v[last & ~size_t(1)] = std::numeric_limits<double>::quiet_NaN();
        break;
    }
    return v;
}

// Runs `check` at every vector level this machine offers (kernels with a
// stage in wider vectors have a form per level), then restores the level.
template <class Check>
void atEveryVectorLevel(Check check) {
    const NUVAKVectorLevel before = nuvakVectorLevel();
    for (int level = 0; level <= static_cast<int>(nuvakSupportedVectorLevel()); ++level) {
        nuvakSetVectorLevel(static_cast<NUVAKVectorLevel>(level));
        ASSERT_EQ(static_cast<int>(nuvakVectorLevel()), level);
        SCOPED_TRACE("vector level " + std::to_string(level));
        check();
    }
    nuvakSetVectorLevel(before);
}

// Equal doubles bit for bit, or both not a number, over two records.
inline ::testing::AssertionResult sameRecords(const std::vector<double>& got, const std::vector<double>& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        if (!sameValue(got[i], want[i]))
            return ::testing::AssertionFailure() << "word " << i << ": got " << got[i] << " want " << want[i];
    return ::testing::AssertionSuccess();
}

// A process kernel of the family "output (0), state record (1), input (2)".
// Three calls of n samples each through one state record; the output of all of
// them, and the record, go back. In place: the output is the input block.
inline std::vector<double> runProcessCalls(CNUVAKFunction f, std::vector<double>& state,
                                           const std::vector<double>& input, int n, double param, bool inPlace) {
    std::vector<double> out(input.size(), kSentinel);
    if (inPlace)
        out = input;
    for (int call = 0; call * n < static_cast<int>(input.size()); ++call) {
        double* o = out.data() + call * n;
        double* in = inPlace ? o : const_cast<double*>(input.data()) + call * n;
        CNUVAKSchedule s = schedule(n, param, {o, state.data(), in});
        f(s);
    }
    return out;
}

// The same for a two-channel form over two channels at once.
inline void runPairCalls(CNUVAKPairFunction f, std::vector<double> (&state)[2], const std::vector<double> (&input)[2],
                         int n, const double (&param)[2], bool inPlace, std::vector<double> (&out)[2]) {
    for (int c = 0; c < 2; ++c)
        out[c] = inPlace ? input[c] : std::vector<double>(input[c].size(), kSentinel);
    for (int call = 0; call * n < static_cast<int>(input[0].size()); ++call) {
        CNUVAKSchedule s[2];
        for (int c = 0; c < 2; ++c) {
            double* o = out[c].data() + call * n;
            double* in = inPlace ? o : const_cast<double*>(input[c].data()) + call * n;
            s[c] = schedule(n, param[c], {o, state[c].data(), in});
        }
        f(s[0], s[1]);
    }
}

// Holds a process kernel's fast form, and its two-channel form, to its plain
// form: every length of fastFormLengths and every kind of block, three calls in
// a row, apart and in place, output and state record bit for bit (NaN where the
// plain form gives NaN). `fresh(c)` makes the initial state record of channel c
// (0 or 1: the two channels differ in coefficients or history); the kinds to
// use are given (the zero-stuffed ones matter for the half-band kernels).
template <class Fresh>
void expectSameAsPlain(const char* name, CNUVAKFunction fast, CNUVAKFunction plain, CNUVAKPairFunction pair,
                       Fresh fresh, const double (&param)[2],
                       const std::vector<BlockKind>& kinds = blockKinds()) {
    unsigned seed = 1;
    for (BlockKind kind : kinds)
        for (int n : fastFormLengths())
            for (bool inPlace : {false, true}) {
                const std::string where = std::string(name) + ", " + kindName(kind) + " blocks of " +
                                          std::to_string(n) + (inPlace ? ", in place" : "");
                std::vector<double> input[2] = {block(kind, 3 * static_cast<size_t>(n), seed),
                                                block(kind, 3 * static_cast<size_t>(n), seed + 1000)};
                ++seed;
                std::vector<double> plainState[2] = {fresh(0), fresh(1)};
                std::vector<double> plainOut[2];
                for (int c = 0; c < 2; ++c)
                    plainOut[c] = runProcessCalls(plain, plainState[c], input[c], n, param[c], inPlace);
                if (fast != nullptr) {
                    for (int c = 0; c < 2; ++c) {
                        std::vector<double> state = fresh(c);
                        const std::vector<double> out = runProcessCalls(fast, state, input[c], n, param[c], inPlace);
                        EXPECT_TRUE(sameBlocks(out, plainOut[c], out.size())) << where << ", channel " << c;
                        EXPECT_TRUE(sameRecords(state, plainState[c])) << where << ", channel " << c << " state";
                    }
                }
                if (pair != nullptr) {
                    std::vector<double> state[2] = {fresh(0), fresh(1)};
                    std::vector<double> out[2];
                    runPairCalls(pair, state, input, n, param, inPlace, out);
                    for (int c = 0; c < 2; ++c) {
                        EXPECT_TRUE(sameBlocks(out[c], plainOut[c], out[c].size())) << where << ", pair channel " << c;
                        EXPECT_TRUE(sameRecords(state[c], plainState[c])) << where << ", pair channel " << c << " state";
                    }
                }
            }
}

} // namespace kortest
