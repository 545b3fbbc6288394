// Anti-denormal noise kernels against the generator written out per sample.
#include "Audio/Kernels/NUVAKDenorm.h"
#include "Support/KernelSignals.h"

using namespace kortest;

namespace {

struct Generator {
    double block[1] = {0.0}; // the state word lives in the first four bytes
    explicit Generator(uint32_t seed) { std::memcpy(block, &seed, 4); }
    uint32_t state() const {
        uint32_t v;
        std::memcpy(&v, block, 4);
        return v;
    }
};

TEST(Denorm, NoiseOnlyFromStateZero) {
    Generator g(0);
    std::vector<double> out(200);
    NUVAK_denormn(schedule(200, 0.0, {out.data(), g.block}));
    EXPECT_EQ(out[0], -1e-11); // first state 30011, bit 23 clear
    uint32_t s = 0;
    for (int i = 0; i < 200; ++i) {
        s = s * 30013u + 30011u;
        EXPECT_EQ(out[i], ((s >> 23) & 1u) ? 1e-11 : -1e-11) << i;
    }
    EXPECT_EQ(g.state(), s);
}

TEST(Denorm, AddedNoiseTakesTwoValuesOnZeroInput) {
    Generator g(123456789u);
    std::vector<double> in(500, 0.0), out(500);
    NUVAK_denorm(schedule(500, 0.0, {out.data(), g.block, in.data()}));
    int low = 0, high = 0;
    for (double v : out) {
        if (v == -1e-11)
            ++low;
        else if (v == 1.0000000000000041e-11)
            ++high;
    }
    EXPECT_EQ(low + high, 500);
    EXPECT_GT(low, 100);
    EXPECT_GT(high, 100);
}

TEST(Denorm, MatchesFormulaInPlaceAndAcrossBlocks) {
    const uint32_t seed = 0xDEADBEEFu;
    Generator a(seed), b(seed);
    std::vector<double> in = signal(100, 5), out(100), block = in;
    NUVAK_denorm(schedule(100, 0.0, {out.data(), a.block, in.data()}));
    NUVAK_denorm(schedule(37, 0.0, {block.data(), b.block, block.data()}));
    NUVAK_denorm(schedule(63, 0.0, {block.data() + 37, b.block, block.data() + 37}));
    EXPECT_TRUE(sameBlocks(block, out, 100));
    uint32_t s = seed;
    for (int i = 0; i < 100; ++i) {
        s = s * 30013u + 30011u;
        const double k = static_cast<double>(s & 8388608u);
        EXPECT_TRUE(sameValue(out[i], (in[i] + (-1e-11)) + k * 2.38418579101563e-18)) << i;
    }
    EXPECT_EQ(a.state(), s);
    EXPECT_EQ(b.state(), s);
}

TEST(Denorm, EmptyBlockKeepsStateAndSameSeedsAgree) {
    Generator g(42);
    std::vector<double> out = sentinel(4);
    NUVAK_denormn(schedule(0, 0.0, {out.data(), g.block}));
    NUVAK_denorm(schedule(-3, 0.0, {out.data(), g.block, out.data()}));
    EXPECT_EQ(g.state(), 42u);
    EXPECT_EQ(out, sentinel(4));
    Generator x(77), y(77);
    std::vector<double> ox(64), oy(64);
    NUVAK_denormn(schedule(64, 0.0, {ox.data(), x.block}));
    NUVAK_denormn(schedule(64, 0.0, {oy.data(), y.block}));
    EXPECT_EQ(ox, oy);
}

// The registered form (four samples a step in vector lanes, sixteen with AVX2)
// gives the plain form's output and state bit for bit at every vector level:
// every length, kind of block and seed, apart and in place, three calls in a
// row (lengths of 31 and 130 end with a stretch of fewer than sixteen samples,
// and 4096 runs the wide loop through many steps of the sixteen-step jump).
TEST(Denorm, FastFormMatchesPlainForm) {
    atEveryVectorLevel([] {
        for (const uint32_t seed : {0u, 42u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
            auto fresh = [seed](int channel) {
                Generator g(seed + static_cast<uint32_t>(channel));
                return std::vector<double>(g.block, g.block + 1);
            };
            expectSameAsPlain(("seed " + std::to_string(seed)).c_str(), NUVAK_denorm, NUVAKPlain_denorm, nullptr,
                              fresh, {0.0, 0.0});
        }
    });
}

} // namespace
