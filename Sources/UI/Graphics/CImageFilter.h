#pragma once
// kor::CImageFilter: a zero-phase FIR filter for the lines of a picture, applied
// by block convolution through a real transform of twice the kernel length.
// kor::CImageFilterLP: its bell-shaped low-pass kernel, ((cos(pi x) + 1) / 2)^exponent
// over |x| < 1 with x = (i − L/2) × bandwidth, normalised to a sum of 1. The image
// scaler keeps one for its current reduction factor.
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "UI/Graphics/CRealDFT.h"

namespace kor {

class CImageFilter : public CCheckedObject {
public:
    virtual ~CImageFilter() = default;
    // Writes the kernel into the first kernelLength entries of `kernel` and sets
    // order and kernelLength.
    virtual void fillKernel() = 0;

    // Builds the kernel and replaces it by its packed spectrum (pre-scaled so that
    // forward and inverse transform together are the identity); sizes the work buffers.
    void prepareKernel();
    // Filters x[0..n−1] (n ≥ 1) into y[0..n−1]: y[k] = Σ kernel[i] x[k + L/2 − i],
    // the line extended by its first and last sample.
    void filterLine(const double* x, int n, double* y);

    int order = 0;
    int kernelLength = 0;
    CRealDFT<double> dft;
    CBuffer<double, 32> kernel;
    CBuffer<double, 32> history;
    CBuffer<double, 32> block;
};

class CImageFilterLP : public CImageFilter {
public:
    CImageFilterLP(double bandwidth, double exponent) : bandwidth(bandwidth), exponent(exponent) {}
    void fillKernel() override;

    // Cut-off relative to the source sampling, 0 < bandwidth ≤ 1.
    double bandwidth;
    double exponent;
};

} // namespace kor
