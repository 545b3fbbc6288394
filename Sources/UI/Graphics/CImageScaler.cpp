/*
 * Reduces one byte channel in three passes that share scratch buffers: each source row is widened
 * to doubles and run through the kept low-pass filter, each filtered column is filtered again and
 * sampled at the destination rows, and each resulting row is sampled at the destination columns
 * and error-diffused back to bytes. Sampling at fractional positions reads the windowed-sinc table
 * the constructor fills, blending linearly between its 1,025 fraction rows. The filter is rebuilt
 * only when the factor differs from the one it was built for, so the scaler keeps state between
 * calls.
 */
#include "UI/Graphics/CImageScaler.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace kor {

// The table depends only on the tap and fraction fields, so it is built once here; changing those
// fields later needs another prepareSincTable call before interpolate reads it.
CImageScaler::CImageScaler() { prepareSincTable(); }

void CImageScaler::prepareSincTable() {
    sincTable.realloc(0);
    // Each of the fractionSteps + 1 rows holds, per tap, a pair: the weight at that fraction and
    // the step to the next row's weight, so 8 × 2 × 1,025 doubles with the defaults.
    sincTable.realloc(tapCount * 2 * (fractionSteps + 1));
    double* table = sincTable.getData();
    const double h = windowHalfWidth;
    for (int f = 0; f <= fractionSteps; ++f) {
        for (int k = 0; k < tapCount; ++k) {
            // x is the tap's distance from the sampled point: it runs from k − 4 at fraction 0 to
            // k − 3 in the last row, so tap 7 of row 1,024 reaches x = 4.
            const double x = f == 0 ? k - h : k + (static_cast<double>(f) / fractionSteps - h);
            double weight = 1.0;
            // At x = 0 the sinc is 0/0, so its limit 1 is kept; row 0 at k = 4 and the last row at
            // k = 3 land exactly there.
            if (std::fabs(x) >= 1e-15) {
                const double px = std::numbers::pi * x;
                // The window is cos² of πx/8: 1 at the centre, falling to 0 at x = ±4, the ends of
                // the eight taps.
                const double window = std::cos(px / (2.0 * h));
                weight = std::sin(px) / px * (window * window);
            }
            table[(f * tapCount + k) * 2] = weight;
            // The delta is stored on the previous row, so row f − 1's weight plus t times its
            // delta blends linearly towards row f.
            if (f >= 1)
                table[((f - 1) * tapCount + k) * 2 + 1] = weight - table[((f - 1) * tapCount + k) * 2];
        }
    }
    // The last row's deltas are never read.
    for (int k = 0; k < tapCount; ++k)
        table[(fractionSteps * tapCount + k) * 2 + 1] = 0.0;
}

// With the defaults, p = 10.25 gives base 10, table row 256 and t = 0, so samples 7 to 14 are
// weighted and sample 10 takes the weight at x = 0.25.
double CImageScaler::interpolate(const double* y, int n, double p) const {
    const double base = std::floor(p);
    const double r = (p - base) * fractionStepsF;
    const double f = std::floor(r);
    const double t = r - f;
    // s0 is the first of the eight samples used, three before floor(p).
    const long long s0 = static_cast<long long>(base) - firstTapOffset;
    const double* row = sincTable.getData() + static_cast<long long>(f) * tapCount * 2;
    double clamped = 0.0;
    double inside = 0.0;
    for (int m = 0; m < tapCount; ++m) {
        // Taps are read in reverse so that the weight used for sample s0 + m is the one at
        // distance p minus that sample's index.
        const double* pair = row + (tapCount - 1 - m) * 2;
        const double weight = pair[0] + t * pair[1];
        const long long index = s0 + m;
        // Indices before the start or past the end reuse the end samples, so a position near an
        // edge, or outside the line, still gets the full set of weights.
        if (index < 0)
            clamped += weight * y[0];
        else if (index > n - 1)
            clamped += weight * y[n - 1];
        else
            inside += weight * y[index];
    }
    return inside + clamped;
}

// The 7/16 share is added to row[i + 1] before that value is rounded, so it travels along the row;
// the last pixel's share lands in row[width], which is never written out.
void CImageScaler::quantizeRow(double* row, double* error, int width, unsigned char* out) {
    for (int i = 0; i < width; ++i) {
        const double q = std::round(row[i]);
        const double e = row[i] - q;
        row[i + 1] += e * 0.4375;
        error[i + 1] += e * 0.0625;
        error[i] += e * 0.3125;
        if (i > 0)
            error[i - 1] += e * 0.1875;
        out[i] = q < 0.0 ? 0 : (q > 255.0 ? 255 : static_cast<unsigned char>(q));
    }
}

void CImageScaler::rescaleImage(const unsigned char* src, int srcWidth, int srcHeight, int dstWidth,
                                int dstHeight, double factor, CByteBuffer& out, double offsetX,
                                double offsetY) {
    // Counts are formed in 64 bits so the int-range checks see the true product; 40,000 × 60,000
    // would overflow an int.
    const long long srcCount = static_cast<long long>(srcWidth) * srcHeight;
    const long long dstCount = static_cast<long long>(dstWidth) * dstHeight;
    out.realloc(0);
    // Out is emptied first, so these rejections return an empty buffer; the third product bounds
    // b, which holds srcWidth values per destination row.
    if (srcWidth < 0 || srcHeight < 0 || dstWidth < 0 || dstHeight < 0 || srcCount > INT_MAX ||
        dstCount > INT_MAX || static_cast<long long>(srcWidth) * dstHeight > INT_MAX)
        return;
    out.realloc(static_cast<int>(dstCount));
    if (dstCount > 0)
        std::memset(out.getData(), 0, static_cast<size_t>(dstCount));
    // From here on out already holds dstCount zero bytes, which is what an empty source or a
    // rejected factor or offset returns.
    if (srcWidth == 0 || srcHeight == 0 || dstCount == 0)
        return;
    // Written as negated in-range tests so that NaN, which fails every comparison, is rejected as
    // well.
    if (!(factor >= kMinFactor && factor <= kMaxFactor) || !(std::fabs(offsetX) <= kMaxOffset) ||
        !(std::fabs(offsetY) <= kMaxOffset))
        return;
    // The comparison is exact: any other factor, however close, rebuilds the filter and prepares
    // its kernel again.
    if (!filter || filterFactor != factor) {
        filter.set(new CImageFilterLP(1.0 / factor, 1.5));
        filter->prepareKernel();
        filterFactor = factor;
    }

    // a holds the source after the row filter; b holds srcWidth columns sampled at dstHeight rows,
    // row-major; column is one filtered column; filtered is scratch input for either pass, hence
    // the larger side; row and error hold one destination row plus a spill slot.
    CBuffer<double, 32> a, b, column, filtered, row, error;
    a.realloc(static_cast<int>(srcCount));
    b.realloc(srcWidth * dstHeight);
    column.realloc(srcHeight);
    filtered.realloc(srcWidth > srcHeight ? srcWidth : srcHeight);
    row.realloc(dstWidth + 1);
    error.realloc(dstWidth + 1);

    // Rows: bytes to doubles, then the low-pass filter.
    for (int y = 0; y < srcHeight; ++y) {
        double* line = filtered.getData();
        const unsigned char* s = src + static_cast<long long>(y) * srcWidth;
        for (int x = 0; x < srcWidth; ++x)
            line[x] = s[x];
        filter->filterLine(line, srcWidth, a.getData() + static_cast<long long>(y) * srcWidth);
    }
    // Columns: gathered, filtered and sampled at the destination rows.
    for (int x = 0; x < srcWidth; ++x) {
        double* gathered = filtered.getData();
        for (int y = 0; y < srcHeight; ++y)
            gathered[y] = a[y * srcWidth + x];
        filter->filterLine(gathered, srcHeight, column.getData());
        // The first sample sits at the centre of the first factor-sized block: factor 2 gives p =
        // 0.5, between source rows 0 and 1, then 2.5, 4.5 and so on.
        double p = offsetY + (factor - 1.0) * 0.5;
        for (int j = 0; j < dstHeight; ++j) {
            b[j * srcWidth + x] = interpolate(column.getData(), srcHeight, p);
            p += factor;
        }
    }
    // Zeroed once for the whole image; the spill slots keep collecting afterwards, but no output
    // byte is taken from them.
    row[dstWidth] = 0.0;
    for (int i = 0; i <= dstWidth; ++i)
        error[i] = 0.0;
    unsigned char* dst = out.getData();
    for (int j = 0; j < dstHeight; ++j) {
        const double* line = b.getData() + static_cast<long long>(j) * srcWidth;
        double p = offsetX + (factor - 1.0) * 0.5;
        for (int i = 0; i < dstWidth; ++i) {
            row[i] = interpolate(line, srcWidth, p);
            p += factor;
        }
        // The errors diffused from the previous destination row are added, and error is cleared so
        // quantizeRow can collect this row's errors for the next one.
        for (int i = 0; i < dstWidth; ++i) {
            row[i] += error[i];
            error[i] = 0.0;
        }
        quantizeRow(row.getData(), error.getData(), dstWidth, dst + static_cast<long long>(j) * dstWidth);
    }
}

} // namespace kor
