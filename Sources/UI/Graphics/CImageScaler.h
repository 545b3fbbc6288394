#pragma once
// kor::CImageScaler: reduces one 8-bit channel of a picture by a real factor (source
// pixels per destination pixel, 1 or more): a separable low-pass pre-filter by FFT
// block convolution, interpolation at fractional positions from a table of
// windowed-sinc weights, and Floyd–Steinberg error diffusion back to bytes. The
// low-pass filter of the last factor is kept, so the channels of one picture at
// one scale share it. Calls on one scaler must not overlap.
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "UI/Graphics/CImageFilter.h"

namespace kor {

class CImageScaler {
public:
    using CByteBuffer = CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>;

    // The reduction factors accepted; anything else leaves the output zero-filled.
    static constexpr double kMinFactor = 1.0;
    static constexpr double kMaxFactor = 256.0;
    // The largest offset accepted (in source pixels); a larger or non-finite one
    // leaves the output zero-filled.
    static constexpr double kMaxOffset = 1048576.0;

    // Eight taps, a window of half-width 4 and 1,024 fractional positions.
    CImageScaler();

    // Reduces src (srcWidth × srcHeight bytes, rows contiguous) into out (dstWidth ×
    // dstHeight bytes); destination pixel (i, j) is taken at source position
    // (offsetX + (factor − 1)/2 + i·factor, offsetY + (factor − 1)/2 + j·factor).
    // An empty source gives zeros, an empty destination nothing. A factor outside
    // kMinFactor .. kMaxFactor or not finite (or an offset beyond kMaxOffset) leaves
    // out zero-filled; negative sizes
    // or a pixel count beyond the int range leave it empty.
    void rescaleImage(const unsigned char* src, int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                      double factor, CByteBuffer& out, double offsetX, double offsetY);

    // Floyd–Steinberg for one row of width values (row and error hold width + 1):
    // each value is rounded to a byte, clamped to 0..255, and its rounding error
    // (not the clamping error) goes 7/16 to the right, 1/16, 5/16 and 3/16 to the
    // next row's error below right, below and below left.
    static void quantizeRow(double* row, double* error, int width, unsigned char* out);
    // Fills sincTable from tapCount, windowHalfWidth and fractionSteps.
    void prepareSincTable();
    // The line y[0..n−1] at position p (samples outside take the nearest end).
    double interpolate(const double* y, int n, double p) const;

    CPtrKeeper<CImageFilter*> filter;
    double filterFactor = 0.0;
    CBuffer<double, 32> sincTable;
    int tapShift = 3;
    int rowShift = 4;
    int tapCount = 8;
    int windowHalfWidth = 4;
    int firstTapOffset = 3;
    int fractionSteps = 1024;
    double fractionStepsF = 1024.0;
};

} // namespace kor
