// The image scaler: its low-pass kernel, the FFT block filter against a direct
// convolution, the whole reduction against a plain reference written from the
// formulas (direct convolution, windowed sinc computed per tap), the edges, and
// the error diffusion.
#include "UI/Graphics/CImageScaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using kor::CImageFilterLP;
using kor::CImageScaler;
using Bytes = std::vector<unsigned char>;

// Checks a byte-image reducer against a slow reference built in this file. The reference filters
// each row and then each column with the scaler's own low-pass kernel, samples each output pixel
// with an eight-tap windowed sinc, and quantises rows through CImageScaler::quantizeRow. The
// reduce and plainReduce helpers take the same arguments, so one test can feed the same picture to
// both. The scaler keeps its filter between calls, and one test reads that state through the
// filter and filterFactor fields. Pictures come from seeded mt19937 generators, so every run sees
// the same bytes.
Bytes reduce(CImageScaler& scaler, const Bytes& src, int w, int h, int dw, int dh, double factor, double ox = 0.0,
             double oy = 0.0) {
    CImageScaler::CByteBuffer out;
    scaler.rescaleImage(src.data(), w, h, dw, dh, factor, out, ox, oy);
    const unsigned char* p = out.getData();
    // Refused sizes leave the buffer without data and give an empty vector. Otherwise the whole
    // capacity is copied, so a refused factor still yields dw*dh bytes, as EmptyAndRefusedInputs
    // expects zeros there.
    return p ? Bytes(p, p + out.getCapacity()) : Bytes();
}

Bytes randomPicture(std::mt19937& random, int w, int h) {
    // The size is formed in size_t before multiplying, so w*h is not computed in int.
    Bytes picture(static_cast<size_t>(w) * h);
    for (auto& b : picture)
        b = static_cast<unsigned char>(random());
    return picture;
}

// --- The plain reference -----------------------------------------------------

std::vector<double> plainKernel(double bandwidth) {
    // The second argument is fixed at 1.5, which is why the edge taps at bandwidth 0.5 come out as
    // 0.5^1.5 before normalising.
    CImageFilterLP filter(bandwidth, 1.5);
    filter.fillKernel();
    return std::vector<double>(filter.kernel.getData(), filter.kernel.getData() + filter.kernelLength);
}

// y[k] = sum_i kernel[i] x[k + L/2 - i], the line extended by its end samples.
std::vector<double> plainFilter(const std::vector<double>& kernel, const std::vector<double>& x) {
    const int n = static_cast<int>(x.size());
    const int length = static_cast<int>(kernel.size());
    std::vector<double> y(n);
    for (int k = 0; k < n; ++k) {
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
            sum += kernel[i] * x[std::clamp(k + length / 2 - i, 0, n - 1)];
        y[k] = sum;
    }
    return y;
}

double windowedSinc(double x) {
    // At x = 0, sin(px)/px is 0/0, so its limit 1 is returned instead.
    if (std::fabs(x) < 1e-15)
        return 1.0;
    // Taps four or more samples away get no weight; the cos(pi x / 8) window is already zero at
    // |x| = 4.
    if (std::fabs(x) >= 4.0)
        return 0.0;
    const double px = std::numbers::pi * x;
    const double window = std::cos(px / 8.0);
    return std::sin(px) / px * window * window;
}

// Eight taps around p, from floor(p) - 3 to floor(p) + 4, each weighed at its distance.
double plainInterpolate(const std::vector<double>& y, double p) {
    const int n = static_cast<int>(y.size());
    const double base = std::floor(p);
    double sum = 0.0;
    // For p = 5.3 the base is 5, and taps 2..9 sit at distances 3.3 down to -3.7, all inside the
    // window. For an integer p every other tap lands on a zero of the sinc, so the result is y[p]
    // itself.
    for (int m = -3; m <= 4; ++m) {
        const double at = base + m;
        sum += windowedSinc(p - at) * y[std::clamp(static_cast<int>(at), 0, n - 1)];
    }
    return sum;
}

Bytes plainReduce(const Bytes& src, int w, int h, int dw, int dh, double factor, double ox, double oy) {
    // The bandwidth is the inverse factor: factor 2 gives 0.5 and a kernel of 8 taps.
    const std::vector<double> kernel = plainKernel(1.0 / factor);
    std::vector<std::vector<double>> rows(h);
    for (int y = 0; y < h; ++y)
        rows[y] = plainFilter(kernel, std::vector<double>(src.begin() + y * w, src.begin() + (y + 1) * w));
    // b holds the vertically reduced picture: dh rows, each still the full source width w.
    std::vector<std::vector<double>> b(dh, std::vector<double>(w));
    for (int x = 0; x < w; ++x) {
        std::vector<double> column(h);
        for (int y = 0; y < h; ++y)
            column[y] = rows[y][x];
        column = plainFilter(kernel, column);
        for (int j = 0; j < dh; ++j)
            b[j][x] = plainInterpolate(column, oy + (factor - 1.0) * 0.5 + j * factor);
    }
    Bytes out(static_cast<size_t>(dw) * dh);
    // quantizeRow writes one entry past the last pixel into both error and row, so both get dw + 1
    // entries.
    std::vector<double> error(dw + 1, 0.0);
    for (int j = 0; j < dh; ++j) {
        std::vector<double> row(dw + 1, 0.0);
        for (int i = 0; i < dw; ++i)
            row[i] = plainInterpolate(b[j], ox + (factor - 1.0) * 0.5 + i * factor) + error[i];
        // Cleared only after it has been read, so quantizeRow collects this row's errors for the
        // next row.
        std::fill(error.begin(), error.end(), 0.0);
        CImageScaler::quantizeRow(row.data(), error.data(), dw, out.data() + static_cast<size_t>(j) * dw);
    }
    return out;
}

// -----------------------------------------------------------------------------

TEST(ImageScaler, TheLowPassKernelIsANormalisedBell) {
    CImageFilterLP one(1.0, 1.5);
    one.fillKernel();
    // At bandwidth 1 the kernel is a single 1 at index L/2 = 2, so the filter leaves a line
    // unchanged.
    EXPECT_EQ(one.kernelLength, 4);
    EXPECT_EQ(std::vector<double>(one.kernel.getData(), one.kernel.getData() + 4), (std::vector<double>{0, 0, 1, 0}));

    const std::vector<double> half = plainKernel(0.5);
    ASSERT_EQ(half.size(), 8u);
    const double edge = std::pow(0.5, 1.5);
    // The edge taps are 0.5^1.5 ≈ 0.3536 each and the centre is 1, for a sum of 1.7071. Dividing
    // by that sum gives 0.2071 and 0.5858, so the taps add up to one.
    EXPECT_NEAR(half[3], edge / (1 + 2 * edge), 1e-15);
    EXPECT_NEAR(half[4], 1 / (1 + 2 * edge), 1e-15);
    EXPECT_NEAR(half[5], edge / (1 + 2 * edge), 1e-15);
    EXPECT_NEAR(half[3], 0.2071, 1e-4);
    EXPECT_NEAR(half[4], 0.5858, 1e-4);
    EXPECT_EQ(half[0] + half[1] + half[2] + half[6] + half[7], 0.0);

    // m = ceil(2 / bandwidth); L is the power of two above it.
    for (const auto& [bandwidth, length] : std::vector<std::pair<double, int>>{{1.0 / 3, 8}, {0.4, 8}, {0.25, 16}, {1.0 / 64, 256}})
        EXPECT_EQ(static_cast<int>(plainKernel(bandwidth).size()), length) << bandwidth;
}

TEST(ImageScaler, TheBlockFilterIsTheDirectConvolution) {
    std::mt19937 random(110);
    for (double bandwidth : {1.0, 0.5, 0.3, 1.0 / 7, 1.0 / 40}) {
        CImageFilterLP filter(bandwidth, 1.5);
        // prepareKernel is used here because filterLine runs the block form, not the tap list that
        // fillKernel fills.
        filter.prepareKernel();
        const std::vector<double> kernel = plainKernel(bandwidth);
        // The line lengths sit just below, at and just above the kernel length, plus very short
        // and long lines, to reach every block boundary and the edge clamping.
        for (int n : {1, 2, 3, filter.kernelLength - 1, filter.kernelLength, filter.kernelLength + 1, 200}) {
            std::vector<double> x(n);
            for (auto& v : x)
                v = static_cast<double>(random() % 256);
            std::vector<double> y(n);
            filter.filterLine(x.data(), n, y.data());
            const std::vector<double> expected = plainFilter(kernel, x);
            for (int k = 0; k < n; ++k)
                ASSERT_NEAR(y[k], expected[k], 1e-9) << "bandwidth " << bandwidth << " n " << n << " k " << k;
        }
    }
}

TEST(ImageScaler, FactorOneReturnsTheSource) {
    std::mt19937 random(1);
    CImageScaler scaler;
    const Bytes picture = randomPicture(random, 37, 23);
    // Factor 1 must be byte-exact: the kernel is the identity, the sample positions are integers,
    // and no rounding error arises.
    EXPECT_EQ(reduce(scaler, picture, 37, 23, 37, 23, 1.0), picture);
}

TEST(ImageScaler, ReductionsMatchThePlainReference) {
    std::mt19937 random(2);
    CImageScaler scaler;
    struct Case {
        int w, h;
        double factor, ox, oy;
    };
    for (const Case& c : {Case{40, 30, 2.0, 0, 0}, Case{50, 37, 1.25, 0, 0}, Case{64, 64, 3.3, -0.4, -1.2},
                          Case{90, 20, 8.0, 0, 0}, Case{1, 30, 2.0, 0, 0}, Case{30, 1, 2.0, 0, 0}}) {
        const Bytes picture = randomPicture(random, c.w, c.h);
        // For 64 wide with ox -0.4 and factor 3.3: 64.4 / 3.3 = 19.52, which gives 20. The 0.9999
        // rounds up fractions while an exact quotient such as 40 / 2 stays 20, and the max keeps
        // one-pixel results.
        const int dw = std::max(1, static_cast<int>(std::floor((c.w - c.ox) / c.factor + 0.9999)));
        const int dh = std::max(1, static_cast<int>(std::floor((c.h - c.oy) / c.factor + 0.9999)));
        const Bytes fast = reduce(scaler, picture, c.w, c.h, dw, dh, c.factor, c.ox, c.oy);
        const Bytes plain = plainReduce(picture, c.w, c.h, dw, dh, c.factor, c.ox, c.oy);
        ASSERT_EQ(fast.size(), plain.size());
        int exact = 0;
        for (size_t i = 0; i < fast.size(); ++i) {
            ASSERT_LE(std::abs(fast[i] - plain[i]), 1) << c.w << "x" << c.h << " by " << c.factor << " at " << i;
            exact += fast[i] == plain[i];
        }
        EXPECT_GE(exact * 100, static_cast<int>(fast.size()) * 95) << c.w << "x" << c.h << " by " << c.factor;
    }
}

TEST(ImageScaler, AConstantPictureStaysConstantWithinOne) {
    CImageScaler scaler;
    for (double factor : {1.0, 1.25, 1.5, 2.0, 3.0, 4.5, 8.0})
        for (int level : {0, 17, 128, 255}) {
            const Bytes picture(48 * 40, static_cast<unsigned char>(level));
            // The sizes truncate: 48 / 1.25 = 38.4 gives 38.
            const int dw = static_cast<int>(48 / factor), dh = static_cast<int>(40 / factor);
            for (unsigned char b : reduce(scaler, picture, 48, 40, dw, dh, factor))
                ASSERT_LE(std::abs(b - level), 1) << "factor " << factor << " level " << level;
        }
}

// Every row of a nine-row stack is the same line, so vertical filtering leaves each column
// constant. Its 2x reduction must then match the single row reduced on its own.
TEST(ImageScaler, OneRowAndOneColumnAreTheirPicturesRepeated) {
    std::mt19937 random(3);
    CImageScaler scaler;
    const Bytes row = randomPicture(random, 60, 1);
    Bytes rows;
    for (int i = 0; i < 9; ++i)
        rows.insert(rows.end(), row.begin(), row.end());
    const Bytes single = reduce(scaler, row, 60, 1, 30, 1, 2.0);
    const Bytes repeated = reduce(scaler, rows, 60, 9, 30, 4, 2.0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 30; ++i)
            ASSERT_LE(std::abs(repeated[j * 30 + i] - single[i]), 1) << j << " " << i;

    Bytes column = randomPicture(random, 1, 60);
    const Bytes tall = reduce(scaler, column, 1, 60, 1, 30, 2.0);
    // A 1x60 column and a 60x1 row carry the same 60 samples along their only long axis, so both
    // reductions must agree.
    const Bytes lying = reduce(scaler, column, 60, 1, 30, 1, 2.0); // the same line as a row
    for (int i = 0; i < 30; ++i)
        ASSERT_LE(std::abs(tall[i] - lying[i]), 1) << i;
}

TEST(ImageScaler, EmptyAndRefusedInputs) {
    CImageScaler scaler;
    const Bytes picture(16, 200);
    // A zero-width source still yields a dw*dh buffer, here 6 zero bytes.
    EXPECT_EQ(reduce(scaler, picture, 0, 4, 3, 2, 2.0), Bytes(6, 0)); // an empty source gives zeros
    // A zero destination width gives no data at all.
    EXPECT_EQ(reduce(scaler, picture, 4, 4, 0, 2, 2.0), Bytes());
    // Factors below 1, 256.5, NaN and infinity are all refused with a zeroed 2x2 buffer.
    for (double factor : {0.5, 0.999, 256.5, std::nan(""), static_cast<double>(INFINITY)})
        EXPECT_EQ(reduce(scaler, picture, 4, 4, 2, 2, factor), Bytes(4, 0)) << factor;
    EXPECT_EQ(reduce(scaler, picture, 4, 4, 2, 2, 2.0, std::nan(""), 0.0), Bytes(4, 0));
    EXPECT_EQ(reduce(scaler, picture, 4, -4, 2, 2, 2.0), Bytes());
    // 70000 * 70000 is about 4.9e9, above the int range, so nothing is allocated.
    EXPECT_EQ(reduce(scaler, picture, 4, 4, 70000, 70000, 2.0), Bytes()); // beyond the int range
}

TEST(ImageScaler, ARepeatedFactorReusesTheFilter) {
    CImageScaler scaler;
    const Bytes picture(64, 90);
    reduce(scaler, picture, 8, 8, 4, 4, 2.0);
    const kor::CImageFilter* first = scaler.filter.get();
    ASSERT_NE(first, nullptr);
    reduce(scaler, picture, 8, 8, 4, 4, 2.0);
    // The same factor keeps the same filter object.
    EXPECT_EQ(scaler.filter.get(), first);
    reduce(scaler, picture, 8, 8, 2, 2, 4.0);
    EXPECT_EQ(scaler.filterFactor, 4.0);
    // Factor 4 means bandwidth 0.25, and its kernel length of 16 matches the table in the kernel
    // test.
    EXPECT_EQ(scaler.filter->kernelLength, 16);
}

TEST(ImageScaler, OnlyTheRoundingErrorIsDiffused) {
    // 300.4 is written as 255, but only its rounding error 0.4 travels on.
    std::vector<double> row{300.4, 10.0, -20.3, 0.0};
    std::vector<double> error(4, 0.0);
    unsigned char out[3];
    CImageScaler::quantizeRow(row.data(), error.data(), 3, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[2], 0);
    // The weights are 7/16 to the next pixel in the row, then 3/16, 5/16 and 1/16 below-left,
    // below and below-right. 300.4 is clamped to 255, but its error is measured against 300, so
    // only 0.4 moves on.
    EXPECT_NEAR(row[1], 10.0 + 0.4 * 0.4375, 1e-12);
    const double e1 = 10.0 + 0.4 * 0.4375 - 10.0;
    // -20.3 plus the carried error rounds to -20, and its error is taken from that rounded value
    // even though the byte written is 0.
    const double e2 = (-20.3 + e1 * 0.4375) - (-20.0);
    // error[0] gets 5/16 of pixel 0's error and 3/16 of pixel 1's.
    EXPECT_NEAR(error[0], 0.4 * 0.3125 + e1 * 0.1875, 1e-12);
    EXPECT_NEAR(error[1], 0.4 * 0.0625 + e1 * 0.3125 + e2 * 0.1875, 1e-12);
    EXPECT_NEAR(error[2], e1 * 0.0625 + e2 * 0.3125, 1e-12);
    // error[3] lies one past the three pixels and receives 1/16 of the last pixel's error.
    EXPECT_NEAR(error[3], e2 * 0.0625, 1e-12);
}

} // namespace
