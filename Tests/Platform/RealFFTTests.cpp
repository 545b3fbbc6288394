/*
 * Checks rdft, an in-place real FFT over power-of-two sizes, against direct sums from the support
 * DFT helpers. Forward results are checked element by element in their packed order, and inverse
 * results as unnormalised sums. Round trips are checked to scale the data by n/2. Each call gets
 * int and trig work tables sized by rdftIntTableSize and rdftTrigTableSize, followed by guard
 * entries that are checked afterwards, and ip[0] starts at 0 so the first call builds the tables.
 * The non-power-of-two sizes tested must leave both data and tables untouched.
 */
#include "Platform/RealFFT.h"

#include "Support/DirectDFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Uniform values in [-1, 1) from a fixed seed, so a failure reproduces; the tests add n to
// distinct bases so each size and each test gets its own signal.
std::vector<double> randomSignal(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(rng);
    return v;
}

// Work tables of exactly the documented sizes, followed by guard values that
// no transform may touch.
struct Tables {
    static constexpr int kGuard = 8;
    // Both guard values are compared exactly in guardsIntact, so a write past the documented sizes
    // that stores any other value is caught.
    static constexpr int kIntGuard = 0x5a5a5a5a;
    static constexpr double kTrigGuard = -4242.25;

    // The guard value also fills the table part itself; ip[0] = 0 marks the tables as unbuilt, and
    // the first rdft call replaces it with a nonzero value, as the table test below checks.
    explicit Tables(int n)
        : ipSize(rdftIntTableSize(n)), wSize(rdftTrigTableSize(n)), ip(ipSize + kGuard, kIntGuard),
          w(wSize + kGuard, kTrigGuard) {
        ip[0] = 0;
    }
    bool guardsIntact() const {
        for (int i = 0; i < kGuard; ++i)
            if (ip[ipSize + i] != kIntGuard || w[wSize + i] != kTrigGuard)
                return false;
        return true;
    }
    // Declared before ip and w because members are initialised in declaration order and the
    // constructor sizes ip and w from these two.
    int ipSize, wSize;
    std::vector<int> ip;
    std::vector<double> w;
};

// The elements to compare against the direct sums: all of them up to 4096
// points, beyond that the edges and a spread of random elements (each direct
// element costs n operations).
std::vector<int> elementsToCheck(int n, unsigned seed) {
    std::vector<int> e;
    if (n <= 4096) {
        for (int i = 0; i < n; ++i)
            e.push_back(i);
        return e;
    }
    // Above 4096 points: the first two pairs, the pair at the middle and the last pair, then 56
    // random picks, 64 checks in all; a repeated pick only repeats a check.
    for (int i : {0, 1, 2, 3, n / 2, n / 2 + 1, n - 2, n - 1})
        e.push_back(i);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, n - 1);
    for (int i = 0; i < 56; ++i)
        e.push_back(pick(rng));
    return e;
}

// Largest absolute value, 0 for an empty vector; the tolerances are 1e-12 times this, so a peak of
// 30 allows an error of 3e-11.
double peakOf(const std::vector<double>& v) {
    double peak = 0;
    for (double x : v)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

class RealFFTSizes : public ::testing::TestWithParam<int> {};

TEST_P(RealFFTSizes, ForwardAgreesWithDirectDFT) {
    const int n = GetParam();
    const std::vector<double> x = randomSignal(n, 100 + n);
    std::vector<double> a = x;
    Tables t(n);
    rdft(n, 1, a.data(), t.ip.data(), t.w.data());
    EXPECT_TRUE(t.guardsIntact());

    const kortest::DirectDFTTable table(n);
    const double peak = peakOf(a);
    // A zero peak would make the tolerance zero, so any rounding at all would fail.
    ASSERT_GT(peak, 0.0);
    for (int e : elementsToCheck(n, 7u * n)) {
        const double want = kortest::directPackedElement(table, x.data(), e);
        ASSERT_NEAR(a[e], want, 1e-12 * peak) << "n " << n << " element " << e;
    }
}

// The random values are read as a packed spectrum; comparing with directInversePoint without
// dividing by n shows rdft leaves the inverse unscaled.
TEST_P(RealFFTSizes, InverseAgreesWithDirectSumAndIsUnnormalised) {
    const int n = GetParam();
    const std::vector<double> spectrum = randomSignal(n, 300 + n);
    std::vector<double> a = spectrum;
    Tables t(n);
    rdft(n, -1, a.data(), t.ip.data(), t.w.data());
    EXPECT_TRUE(t.guardsIntact());

    const kortest::DirectDFTTable table(n);
    const double peak = peakOf(a);
    for (int j : elementsToCheck(n, 11u * n)) {
        const double want = kortest::directInversePoint(table, spectrum.data(), j);
        ASSERT_NEAR(a[j], want, 1e-12 * peak) << "n " << n << " point " << j;
    }

    // Forward after inverse: n/2 times the spectrum, with the same tables.
    rdft(n, 1, a.data(), t.ip.data(), t.w.data());
    // Forward after inverse multiplies by n/2: for n = 8, a spectrum entry of 0.5 must come back
    // as 2.0.
    const double scaledPeak = 0.5 * n * peakOf(spectrum);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(a[i], 0.5 * n * spectrum[i], 1e-12 * scaledPeak) << "n " << n << " i " << i;
}

TEST_P(RealFFTSizes, ForwardThenInverseGivesHalfTheSizeTimesTheInput) {
    const int n = GetParam();
    const std::vector<double> x = randomSignal(n, 500 + n);
    std::vector<double> a = x;
    Tables t(n);
    rdft(n, 1, a.data(), t.ip.data(), t.w.data());
    rdft(n, -1, a.data(), t.ip.data(), t.w.data());
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(a[i], 0.5 * n * x[i], 1e-12 * 0.5 * n) << "n " << n << " i " << i;
}

// The name generator gives each case its size as suffix; sizes from 8192 up are checked only on
// the sampled elements.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RealFFTSizes,
                         ::testing::Values(2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384,
                                           32768),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

TEST(RealFFT, KnownSmallSpectra) {
    // n = 2: sum and difference.
    {
        double a[2] = {3.0, 1.0};
        Tables t(2);
        rdft(2, 1, a, t.ip.data(), t.w.data());
        EXPECT_EQ(a[0], 4.0);
        EXPECT_EQ(a[1], 2.0);
    }
    // n = 4: the sine of bin 1 carries a plus sign: x = (0, 1, 0, -1) gives
    // R[1] = 0, I[1] = sum x[j] sin(pi j / 2) = 2.
    {
        double a[4] = {0.0, 1.0, 0.0, -1.0};
        Tables t(4);
        rdft(4, 1, a, t.ip.data(), t.w.data());
        EXPECT_NEAR(a[0], 0.0, 1e-15);
        EXPECT_NEAR(a[1], 0.0, 1e-15);
        EXPECT_NEAR(a[2], 0.0, 1e-15);
        EXPECT_NEAR(a[3], 2.0, 1e-15);
    }
    // An impulse at 0 has the flat spectrum 1 in every real part.
    {
        std::vector<double> a(16, 0.0);
        a[0] = 1.0;
        Tables t(16);
        rdft(16, 1, a.data(), t.ip.data(), t.w.data());
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(a[k], (k == 0 || k == 1 || k % 2 == 0) ? 1.0 : 0.0, 1e-15) << k;
    }
}

TEST(RealFFT, TablesAreBuiltOnFirstUseAndRebuiltForAnotherSize) {
    const std::vector<double> x = randomSignal(64, 1);
    Tables t(256); // room for the larger size
    // Garbage in the tables beyond the first entry is ignored when it is 0.
    std::fill(t.w.begin(), t.w.begin() + t.wSize, 99.0);
    std::fill(t.ip.begin() + 1, t.ip.begin() + t.ipSize, 77);
    t.ip[0] = 0;

    std::vector<double> a = x;
    rdft(64, 1, a.data(), t.ip.data(), t.w.data());
    // A nonzero ip[0] shows the call built the tables over the garbage.
    EXPECT_NE(t.ip[0], 0);
    const std::vector<double> want = kortest::directPackedDFT(x);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(a[i], want[i], 1e-12 * peakOf(want)) << i;

    // The same tables, now built for 64 points, serve a second call unchanged.
    const std::vector<int> ipBuilt(t.ip.begin(), t.ip.begin() + t.ipSize);
    const std::vector<double> wBuilt(t.w.begin(), t.w.begin() + t.wSize);
    a = x;
    rdft(64, 1, a.data(), t.ip.data(), t.w.data());
    // A second call with the same size must leave both tables as built, entry for entry.
    EXPECT_EQ(std::vector<int>(t.ip.begin(), t.ip.begin() + t.ipSize), ipBuilt);
    EXPECT_EQ(std::vector<double>(t.w.begin(), t.w.begin() + t.wSize), wBuilt);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(a[i], want[i], 1e-12 * peakOf(want)) << i;

    // Used for 256 points, the tables are rebuilt for that size.
    const std::vector<double> y = randomSignal(256, 2);
    std::vector<double> b = y;
    // The tables still hold what was built for 64 points; the right result for 256 shows rdft
    // notices the new size, and the guards show it stayed within the sizes for 256.
    rdft(256, 1, b.data(), t.ip.data(), t.w.data());
    const std::vector<double> wantY = kortest::directPackedDFT(y);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(b[i], wantY[i], 1e-12 * peakOf(wantY)) << i;
    EXPECT_TRUE(t.guardsIntact());
}

TEST(RealFFT, SizesThatAreNotPowersOfTwoLeaveTheDataAlone) {
    for (int n : {0, 1, 3, 6, 100}) {
        // At least one element, so data() points at storage even for n = 0.
        std::vector<double> a(std::max(n, 1), 0.5);
        Tables t(128);
        rdft(n, 1, a.data(), t.ip.data(), t.w.data());
        for (double v : a)
            EXPECT_EQ(v, 0.5) << n;
        // ip[0] is still 0: a refused size does not build the tables either.
        EXPECT_EQ(t.ip[0], 0) << n;
    }
}

TEST(RealFFT, TableSizes) {
    EXPECT_EQ(rdftIntTableSize(2), 3);
    EXPECT_EQ(rdftIntTableSize(4), 4);         // ceil(sqrt(2) + 2)
    EXPECT_EQ(rdftIntTableSize(32768), 130);   // sqrt(16384) + 2
    EXPECT_EQ(rdftIntTableSize(65536), 184);   // ceil(181.02 + 2)
    EXPECT_EQ(rdftTrigTableSize(2), 1);
    EXPECT_EQ(rdftTrigTableSize(1024), 512);
}

} // namespace
