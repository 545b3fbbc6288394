#pragma once
// kor::CBrush: the footprint of a round anti-aliased pen of one width, as coverage
// masks for every sub-pixel position of the pen's centre (2^B × 2^B masks of N × N
// bytes, mask j × 2^B + i being the pen moved i / 2^B pixel right and j / 2^B pixel
// down). A brush stores its masks for several user-interface scales; reading one
// keeps only the stored scale nearest to the current scale, so that drawing is a
// plain lookup. compile makes the masks of the stored scales with the image scaler.
//
// Stream form: f64 width, u32 sub-pixel bits B, u32 scale count S, S scales (f64,
// ascending), then per scale int32 N, f64 radius, u32 byte count 4^B × N² and the
// mask bytes.
#include <cstdint>

#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace kor {

class CImageScaler;

class CBrush : public CCheckedObject {
public:
    using CByteBuffer = CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>;

    // What a stream may declare of a brush.
    static constexpr unsigned kMaxSubPixelBits = 8;
    static constexpr int kMaxScales = 16;
    static constexpr int kMaxMaskSize = 16;
    // The scales compile stores.
    static constexpr double kStoredScales[3] = {0.8, 1.0, 1.25};

    // The masks of one scale, as compile makes them.
    struct CScaledData {
        CByteBuffer maskBytes;
        int32_t maskSize = 0;
        double radius = 0.0;
    };

    // Reads one brush, keeping the stored scale nearest to the user-interface scale
    // (the first of two equally near ones). Masks of a stream that reads an
    // embedded resource are not copied: maskData points into the resource.
    unsigned long readFromStream(CInputStream* stream);
    // Writes width, sub-pixel bits and the scales of scaledData (none for a brush
    // that was read).
    unsigned long writeToStream(COutputStream* stream) const;
    // Makes the masks of the stored scales into scaledData from a fine raster of
    // oversampling × N pixels a side reduced by the scaler; the selected-scale
    // fields stay as they are. Arguments outside the contract (a width not finite or
    // negative, oversampling below 1, sub-pixel bits above kMaxSubPixelBits, a fine
    // raster or a mask block above kMaxRasterBytes) change nothing.
    void compile(CImageScaler* scaler, double width, int oversampling, int subPixelBits);
    // Releases maskBuffer and zeroes the selected-scale fields, width and sub-pixel bits.
    void reset();

    // The selected scale's masks (maskData, else maskBuffer).
    const unsigned char* getMasks() const { return maskData ? maskData : maskBuffer.getData(); }

    static constexpr long long kMaxRasterBytes = 64LL * 1024 * 1024;

    CByteBuffer maskBuffer;
    const unsigned char* maskData = nullptr;
    int32_t maskSize = 0;
    double radius = 0.0;
    CMap<double, CScaledData> scaledData;
    double width = 0.0;
    uint32_t subPixelBits = 0;
};

} // namespace kor
