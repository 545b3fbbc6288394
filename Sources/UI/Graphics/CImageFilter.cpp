/*
 * Builds the low-pass kernel, turns it into a spectrum and filters picture lines by block
 * convolution. prepareKernel must run before filterLine, which reuses the spectrum and the history
 * and block buffers that prepareKernel sizes. Each block transforms L new samples followed by the
 * L before them, multiplies by the spectrum and keeps the first L outputs.
 */
#include "UI/Graphics/CImageFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kor {

void CImageFilterLP::fillKernel() {
    const int m = static_cast<int>(std::ceil(2.0 / bandwidth));
    order = getBitOccupancy(m);
    kernelLength = 1 << order;
    const int length = kernelLength;
    kernel.realloc(0);
    kernel.realloc(2 * length);
    double sum = 0.0;
    // Entry 0 stays zero, so the nonzero taps sit around index L/2.
    kernel[0] = 0.0;
    for (int i = 1; i < length; ++i) {
        // Example with bandwidth 0.5, exponent 1 and a length of 8: x = (i − 4) × 0.5 is below 1
        // in size only for i = 3, 4, 5, giving 0.5, 1, 0.5, normalised to 0.25, 0.5, 0.25.
        const double x = (i - length / 2) * bandwidth;
        double value = 0.0;
        if (std::fabs(x) < 1.0) {
            value = std::pow((std::cos(std::numbers::pi * x) + 1.0) * 0.5, exponent);
            sum += value;
        }
        kernel[i] = value;
    }
    const double norm = 1.0 / sum;
    for (int i = 1; i < length; ++i)
        kernel[i] *= norm;
}

void CImageFilter::prepareKernel() {
    fillKernel();
    const int length = kernelLength;
    dft.setOrder(order + 1);
    for (int i = 0; i < length; ++i)
        kernel[i] *= dft.scale;
    for (int i = length; i < 2 * length; ++i)
        kernel[i] = 0.0;
    dft.forward(kernel.getData());
    history.realloc(0);
    history.realloc(length);
    block.realloc(0);
    block.realloc(2 * length);
}

void CImageFilter::filterLine(const double* x, int n, double* y) {
    const int length = kernelLength;
    double* h = history.getData();
    double* b = block.getData();
    const double* k = kernel.getData();
    for (int i = 0; i < length; ++i)
        h[i] = x[0];
    // Dropping the first L/2 outputs of the first block centres the kernel, so the line is not
    // shifted.
    int skip = length / 2;
    int toRead = n;
    int toWrite = n;
    int readPos = 0;
    int writePos = 0;
    while (toWrite > 0) {
        const int c = std::min(toRead, length);
        toRead -= c;
        for (int i = 0; i < length; ++i) {
            b[length + i] = h[i];
            const double v = i < c ? x[readPos++] : x[n - 1];
            h[i] = v;
            b[i] = v;
        }
        dft.forward(b);
        // The first two packed entries are multiplied as plain reals, the rest as complex (re, im)
        // pairs.
        b[0] *= k[0];
        b[1] *= k[1];
        for (int j = 2; j < 2 * length; j += 2) {
            const double re = b[j];
            const double im = b[j + 1];
            const double kr = k[j];
            const double ki = k[j + 1];
            b[j] = kr * re - ki * im;
            b[j + 1] = im * kr + ki * re;
        }
        dft.inverse(b);
        if (skip >= length) {
            skip -= length;
            continue;
        }
        const int count = std::min(length - skip, toWrite);
        for (int i = 0; i < count; ++i)
            y[writePos++] = b[skip + i];
        toWrite -= count;
        skip = 0;
    }
}

} // namespace kor
