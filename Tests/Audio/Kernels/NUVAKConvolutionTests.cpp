// The convolution and spectrum kernels against plain references written from
// their definitions.
#include "Support/AllocationCounter.h"
#include "Support/KernelSignals.h"
#include "Audio/Kernels/NUVAKConvolution.h"
#include "Platform/RealFFT.h"
#include "Support/DirectDFT.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace {

using kortest::schedule;
using kortest::sentinel;
using kortest::kSentinel;

// Shorthand for the shared test signal with the false flag, as every test here uses it.
std::vector<double> randomBlock(size_t n, unsigned seed) { return kortest::signal(n, seed, false); }

// The acquire kernel takes a packed count of n samples, a scale, the frame position, the store
// position and the input. It writes the scaled input to the frame and the store, and copies the
// old store into the frame's second half, L = 16 samples past the first for p = 4.
TEST(NUVAKConvAcquire, WritesOnlyTheGivenPositionsOfBothHalvesAndTheStore) {
    const int p = 4, L = 16;
    std::vector<double> frame = sentinel(2 * L), store = randomBlock(L, 1), in = randomBlock(L, 2);
    const std::vector<double> oldStore = store;
    // Five samples at write position 3.
    const int at = 3, n = 5;
    // Samples 3 to 7 get 2*in[0..4], frame[19..23] gets the old store[3..7], and the rest of the
    // frame stays sentinel. The old store is checked in the frame, so it must be read before being
    // overwritten.
    NUVAK_convacquire(schedule(nuvakPackedCount(n, p), 2.0, {frame.data() + at, store.data() + at, in.data()}));
    for (int i = 0; i < 2 * L; ++i) {
        if (i >= at && i < at + n)
            EXPECT_EQ(frame[i], 2.0 * in[i - at]) << i;
        else if (i >= L + at && i < L + at + n)
            EXPECT_EQ(frame[i], oldStore[i - L]) << i;
        else
            EXPECT_EQ(frame[i], kSentinel) << i;
    }
    for (int i = 0; i < L; ++i)
        EXPECT_EQ(store[i], i >= at && i < at + n ? 2.0 * in[i - at] : oldStore[i]) << i;
    // A count of 0 writes nothing.
    const std::vector<double> before = frame;
    // A count of 0 must leave even the frame's first sample at the given positions untouched.
    NUVAK_convacquire(schedule(nuvakPackedCount(0, p), 1.0, {frame.data(), store.data(), in.data()}));
    EXPECT_EQ(frame, before);
}

// Bin k of a packed spectrum of B + 1 bins as a complex number.
std::complex<double> bin(const std::vector<double>& s, int k, int B) {
    // Bins 0 and B are real and packed in s[0] and s[1]. Every other bin k is the pair at 2k and
    // 2k + 1.
    if (k == 0)
        return {s[0], 0};
    if (k == B)
        return {s[1], 0};
    return {s[2 * k], s[2 * k + 1]};
}

// B + 1 = 33 bins covers the whole packed spectrum, including the two real bins. Each one must be
// the exact complex product, so every element of the sentinel output is overwritten.
TEST(NUVAKConvMult, FullRangeWritesEveryElement) {
    const int p = 5, B = 32;
    const std::vector<double> x = randomBlock(2 * B, 3), h = randomBlock(2 * B, 4);
    std::vector<double> out = sentinel(2 * B);
    NUVAK_convmult(schedule(nuvakPackedCount(B + 1, p), 0.0, {out.data(), const_cast<double*>(x.data()),
                                                              const_cast<double*>(h.data())}));
    for (int k = 0; k <= B; ++k) {
        const std::complex<double> want = bin(x, k, B) * bin(h, k, B);
        EXPECT_EQ(bin(out, k, B), want) << k;
    }
    // convmultadd adds the same product once more.
    NUVAK_convmultadd(schedule(nuvakPackedCount(B + 1, p), 0.0, {out.data(), const_cast<double*>(x.data()),
                                                                 const_cast<double*>(h.data())}));
    for (int k = 0; k <= B; ++k)
        EXPECT_EQ(bin(out, k, B), bin(x, k, B) * bin(h, k, B) + bin(x, k, B) * bin(h, k, B)) << k;
}

// Products over a bin range from the rounded parameter. For example 2.4 starts at bin 2 and 3.6 at
// bin 4, so 3.6 with 13 bins covers 4 to 16 and reaches the real bin B. 16 with count 1 touches
// only s[1], and 0 with count 5 includes s[0].
TEST(NUVAKConvMult, APartialRangeTouchesOnlyItsBins) {
    const int p = 4, B = 16;
    const std::vector<double> x = randomBlock(2 * B, 5), h = randomBlock(2 * B, 6);
    struct Range {
        double first;
        int count;
    };
    // The first bin is param rounded to the nearest integer.
    for (const Range& r : {Range{0.0, 5}, Range{2.4, 6}, Range{3.6, 13}, Range{10.0, 7}, Range{16.0, 1}}) {
        std::vector<double> out = sentinel(2 * B);
        NUVAK_convmult(schedule(nuvakPackedCount(r.count, p), r.first,
                                {out.data(), const_cast<double*>(x.data()), const_cast<double*>(h.data())}));
        const int first = static_cast<int>(std::floor(r.first + 0.5));
        for (int k = 0; k <= B; ++k) {
            if (k >= first && k < first + r.count)
                EXPECT_EQ(bin(out, k, B), bin(x, k, B) * bin(h, k, B)) << k << " first " << first;
            else if (k == 0 || k == B)
                EXPECT_EQ(out[k == 0 ? 0 : 1], kSentinel) << k << " first " << first;
            else
                EXPECT_EQ(bin(out, k, B), std::complex<double>(kSentinel, kSentinel)) << k << " first " << first;
        }
    }
}

// rdftm writes a*b, rdftma adds a*b to what is already there, and rdftsqr squares its one argument
// in place. All use the same packed layout over n = 64 values, so B = 32.
TEST(NUVAKSpectrumProducts, PackedProductsAndSquare) {
    const int n = 64;
    const std::vector<double> a = randomBlock(n, 7), b = randomBlock(n, 8);
    std::vector<double> m(n), ma = randomBlock(n, 9), sq = a;
    const std::vector<double> ma0 = ma;
    NUVAK_rdftm(schedule(n, 0.0, {m.data(), const_cast<double*>(a.data()), const_cast<double*>(b.data())}));
    NUVAK_rdftma(schedule(n, 0.0, {ma.data(), const_cast<double*>(a.data()), const_cast<double*>(b.data())}));
    NUVAK_rdftsqr(schedule(n, 0.0, {sq.data()}));
    const int B = n / 2;
    for (int k = 0; k <= B; ++k) {
        EXPECT_EQ(bin(m, k, B), bin(a, k, B) * bin(b, k, B)) << k;
        EXPECT_EQ(bin(ma, k, B), bin(ma0, k, B) + bin(a, k, B) * bin(b, k, B)) << k;
        EXPECT_EQ(bin(sq, k, B), bin(a, k, B) * bin(a, k, B)) << k;
    }
}

// The forward transform works in place, with the zeroed integer table passed as a double pointer.
// Its result is compared with a direct DFT within 1e-12 of the largest value, and the inverse must
// return n/2 times the input, for example 4x for n = 8.
TEST(NUVAKTransforms, ForwardMatchesTheDirectDFTAndInverseUndoesItTimesHalfTheSize) {
    for (int n : {2, 8, 256, 2048}) {
        const std::vector<double> x = randomBlock(n, 10 + n);
        std::vector<double> a = x, w(rdftTrigTableSize(n));
        std::vector<int32_t> ip(rdftIntTableSize(n), 0);
        double* table = reinterpret_cast<double*>(ip.data());
        {
            kortest::AllocationCounter counter; // the first call builds the tables, without allocating
            NUVAK_rdftf(schedule(n, 0.0, {a.data(), table, w.data()}));
            EXPECT_EQ(counter.count(), 0);
        }
        const std::vector<double> want = kortest::directPackedDFT(x);
        double peak = 0;
        for (double v : want)
            peak = std::max(peak, std::fabs(v));
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(a[i], want[i], 1e-12 * peak) << n << " " << i;
        NUVAK_rdfti(schedule(n, 0.0, {a.data(), table, w.data()}));
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(a[i], 0.5 * n * x[i], 1e-12 * n) << n << " " << i;
    }
}

// Direct convolution with a history of zeros before the first sample.
std::vector<double> direct(const std::vector<double>& h, const std::vector<double>& x) {
    // Terms with j > i are skipped, which is the same as zero input before the first sample.
    std::vector<double> y(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t j = 0; j < h.size() && j <= i; ++j)
            y[i] += h[j] * x[i - j];
    return y;
}

// Each basicconv form is checked against direct convolution over 100 samples split 37 + 63. Forms
// with a ring take the state block and the ring. The others take no first block and keep their
// history in the state block. state[0] holds the ring size and state[1] that size minus one.
TEST(NUVAKBasicConv, DirectFormsMatchDirectConvolutionAcrossCalls) {
    const std::vector<double> x = randomBlock(100, 20);
    struct Form {
        CNUVAKFunction f;
        int taps;
        int ring; // 0: no ring
        bool maskStep;
    };
    for (const Form& form : {Form{NUVAK_basicconv0, 1, 0, false}, Form{NUVAK_basicconv1, 2, 0, false},
                             Form{NUVAK_basicconv2, 4, 8, true}, Form{NUVAK_basicconv3, 8, 8, true},
                             Form{NUVAK_basicconv4, 16, 16, false}, Form{NUVAK_basicconv4, 32, 32, false}}) {
        const std::vector<double> h = randomBlock(form.taps, 30 + form.taps);
        const std::vector<double> want = direct(h, x);
        // The ring has twice the ring size, at least 2; state has three zeroed values.
        std::vector<double> y(x.size()), state(3, 0.0), ring(2 * std::max(form.ring, 1), 0.0);
        if (form.ring) {
            state[0] = form.ring;
            state[1] = form.ring - 1; // the mask, or the step one back
        }
        // Two calls: the history carries over.
        for (int start : {0, 37}) {
            // Together the two calls cover all 100 samples, so the second call needs the taps of
            // history left by the first.
            const int n = start == 0 ? 37 : 63;
            double* data1 = form.ring ? state.data() : nullptr;
            double* data2 = form.ring ? ring.data() : state.data();
            form.f(schedule(n, 0.0, {y.data() + start, data1, data2, const_cast<double*>(h.data()),
                                     const_cast<double*>(x.data()) + start}));
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], want[i], 1e-13) << form.taps << " taps, sample " << i;
    }
}

} // namespace
