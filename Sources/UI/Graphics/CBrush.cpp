/*
 * Loads, saves and builds a round brush held as precomputed coverage masks, one set per stored
 * display scale and one mask per sub-pixel offset. compile draws an oversampled disc for every
 * offset of every scale in kStoredScales and keeps the results in scaledData. writeToStream writes
 * that whole table: width, sub-pixel bits, the scale keys, then each scale's size, radius and mask
 * bytes. readFromStream reads the same layout back but keeps only the scale nearest the current
 * interface scale, either pointing into the stream's memory or copying into maskBuffer, after
 * checking each count against the limits.
 */
#include "UI/Graphics/CBrush.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Core/Services/CLocalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CImageScaler.h"
#include "UI/Graphics/DataSetLimits.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CBrush")

namespace {

// Assembles four bytes least-significant first, so bytes 01 00 00 00 give 1.
unsigned long readU32(CInputStream* stream, uint32_t& value) {
    unsigned char bytes[4];
    if (unsigned long err = stream->read(bytes, 4))
        return err;
    value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return 0;
}

// Builds the 64-bit pattern least-significant byte first, then copies those bits into the double
// without any numeric conversion.
unsigned long readF64(CInputStream* stream, double& value) {
    unsigned char bytes[8];
    if (unsigned long err = stream->read(bytes, 8))
        return err;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    std::memcpy(&value, &bits, 8);
    return 0;
}

} // namespace

void CBrush::reset() {
    maskBuffer.realloc(0);
    maskSize = 0;
    radius = 0.0;
    width = 0.0;
    subPixelBits = 0;
}

unsigned long CBrush::readFromStream(CInputStream* stream) {
    // Any mask from an earlier read is dropped first, so a read that fails leaves maskSize 0 and
    // maskBuffer empty.
    reset();
    if (unsigned long err = readF64(stream, width))
        return thisSource.passOn(err);
    uint32_t bits = 0;
    if (unsigned long err = readU32(stream, bits))
        return thisSource.passOn(err);
    // Checked before 2 * subPixelBits is used as a shift count below.
    if (bits > kMaxSubPixelBits)
        return thisSource.raise("@korstr_CBrush_readFromStream_SubPixelBits Invalid sub-pixel bits %1 "
                                "(at most %2).",
                                itos(static_cast<int>(bits)), itos(static_cast<int>(kMaxSubPixelBits)));
    subPixelBits = bits;
    uint32_t rawCount = 0;
    if (unsigned long err = readU32(stream, rawCount))
        return thisSource.passOn(err);
    const int scaleCount = static_cast<int>(rawCount);
    if (!countFits(stream, scaleCount, 8, kMaxScales))
        return thisSource.raise("@korstr_CBrush_readFromStream_ScaleCount Invalid scale count %1 (at most %2).",
                                itos(scaleCount), itos(kMaxScales));

    // Picks the stored scale nearest the current interface scale; strict less-than keeps the first
    // on a tie, so scales 1, 1.5, 2 against 1.25 choose index 0, and with no scales chosen stays
    // -1 and nothing is loaded.
    const double u = LocalSettings.getScale();
    double best = 99999.0;
    int chosen = -1;
    for (int s = 0; s < scaleCount; ++s) {
        double scale = 0.0;
        if (unsigned long err = readF64(stream, scale))
            return thisSource.passOn(err);
        if (!std::isfinite(scale))
            return thisSource.raise("@korstr_CBrush_readFromStream_Scale Scale %1 is not a finite number.",
                                    itos(s));
        if (std::fabs(scale - u) < best) {
            best = std::fabs(scale - u);
            chosen = s;
        }
    }

    // Masks per scale, the square of the sub-pixel positions per axis: 2 bits give 4 x 4 = 16.
    const long long positions = 1LL << (2 * subPixelBits);
    for (int s = 0; s < scaleCount; ++s) {
        int size = 0;
        if (unsigned long err = stream->readInt32(size))
            return thisSource.passOn(err);
        double scaleRadius = 0.0;
        if (unsigned long err = readF64(stream, scaleRadius))
            return thisSource.passOn(err);
        if (size < 0 || size > kMaxMaskSize || !std::isfinite(scaleRadius))
            return thisSource.raise("@korstr_CBrush_readFromStream_Masks Invalid mask size %1 or radius of "
                                    "scale %2.",
                                    itos(size), itos(s));
        // Only the chosen scale may be read in place, when the stream serves memory; its pointer
        // is taken before the four-byte count is read, hence the + 4 below.
        const bool embedded = s == chosen && readsEmbeddedMemory(stream);
        const unsigned char* at = embedded ? stream->getDataPtr() : nullptr;
        uint32_t byteCount = 0;
        if (unsigned long err = readU32(stream, byteCount))
            return thisSource.passOn(err);
        // Each scale must hold exactly positions masks of size x size bytes, so 16 masks of 10 x
        // 10 need 1600.
        if (static_cast<long long>(byteCount) != positions * size * size)
            return thisSource.raise("@korstr_CBrush_readFromStream_MaskBytes Scale %1 holds %2 mask bytes, "
                                    "not %3.",
                                    itos(s), itos(static_cast<int>(byteCount)),
                                    itos(static_cast<int>(positions * size * size)));
        const int count = static_cast<int>(byteCount);
        // The other scales, and the chosen one when read in place, are stepped over; only the
        // in-place case records where its masks lie.
        if (s != chosen || embedded) {
            if (unsigned long err = stream->consume(count))
                return thisSource.passOn(err);
            if (s == chosen) {
                maskData = at + 4;
                maskSize = size;
                radius = scaleRadius;
            }
            continue;
        }
        // Otherwise the chosen masks are copied into maskBuffer, which is emptied again if the
        // read fails.
        maskData = nullptr;
        maskBuffer.realloc(0);
        maskBuffer.realloc(count);
        if (unsigned long err = stream->read(maskBuffer.getData(), count)) {
            maskBuffer.realloc(0);
            return thisSource.passOn(err);
        }
        maskSize = size;
        radius = scaleRadius;
    }
    return 0;
}

// Same order as readFromStream reads: all scale keys first, then each scale's size, radius, byte
// count and bytes, in scaledData's order.
unsigned long CBrush::writeToStream(COutputStream* stream) const {
    if (unsigned long err = stream->writeDouble(width))
        return thisSource.passOn(err);
    if (unsigned long err = stream->writeInt32(static_cast<int>(subPixelBits)))
        return thisSource.passOn(err);
    if (unsigned long err = stream->writeInt32(scaledData.getCount()))
        return thisSource.passOn(err);
    for (const auto& entry : scaledData)
        if (unsigned long err = stream->writeDouble(entry.key))
            return thisSource.passOn(err);
    for (const auto& entry : scaledData) {
        const CScaledData& data = entry.value;
        if (unsigned long err = stream->writeInt32(data.maskSize))
            return thisSource.passOn(err);
        if (unsigned long err = stream->writeDouble(data.radius))
            return thisSource.passOn(err);
        if (unsigned long err = stream->writeInt32(data.maskBytes.getCapacity()))
            return thisSource.passOn(err);
        if (data.maskBytes.getCapacity() > 0)
            if (unsigned long err = stream->write(data.maskBytes.getData(), data.maskBytes.getCapacity()))
                return thisSource.passOn(err);
    }
    return 0;
}

void CBrush::compile(CImageScaler* scaler, double newWidth, int oversampling, int newSubPixelBits) {
    if (scaler == nullptr || !std::isfinite(newWidth) || newWidth < 0.0 || oversampling < 1 ||
        newSubPixelBits < 0 || newSubPixelBits > static_cast<int>(kMaxSubPixelBits))
        return;
    const double v = oversampling;
    // Every stored scale is checked before any field changes, so an oversize request leaves the
    // brush as it was; the fine raster is (sides * oversampling) squared bytes and the masks
    // 4^bits * sides squared.
    for (double s : kStoredScales) {
        const double w = s * newWidth;
        const double sides = std::ceil(w + 2.0);
        const double masks = static_cast<double>(1LL << (2 * newSubPixelBits)) * sides * sides;
        if (sides * v * sides * v > static_cast<double>(kMaxRasterBytes) ||
            masks > static_cast<double>(kMaxRasterBytes))
            return;
    }
    width = newWidth;
    subPixelBits = static_cast<uint32_t>(newSubPixelBits);
    const int positions = 1 << newSubPixelBits;

    CByteBuffer raster;
    CByteBuffer reduced;
    for (double s : kStoredScales) {
        const double w = s * newWidth;
        // w is the width in pixels, n the mask side with one pixel of margin each side, m the
        // oversampled side, r and c the radius and centre in fine pixels, step the fine shift of
        // one sub-pixel position; width 3, scale 1, oversampling 4 and 2 bits give n 5, m 20, r 6,
        // c 8, step 1.
        const int n = static_cast<int>(std::ceil(w + 2.0));
        const int m = oversampling * n;
        const double r = w * v * 0.5;
        const double c = r + v * 0.5;
        const double step = v / positions;
        const int maskBytes = n * n;
        CScaledData& data = scaledData.insertNode(s)->value;
        data.maskBytes.realloc(0);
        data.maskBytes.realloc(positions * positions * maskBytes);
        raster.realloc(0);
        raster.realloc(m * m);
        // Mask (j, i) is the disc shifted down j and right i sub-pixel steps, stored at slot j *
        // positions + i.
        for (int j = 0; j < positions; ++j) {
            std::printf("Creating brush %i\n", j);
            for (int i = 0; i < positions; ++i) {
                unsigned char* fine = raster.getData();
                std::memset(fine, 0, static_cast<size_t>(m) * m);
                // Each fine row fills the span where it crosses the disc, clamped to the raster;
                // rows that miss the disc stay 0.
                for (int k = 0; k < m; ++k) {
                    const double dy = k - c - j * step;
                    const double square = r * r - dy * dy;
                    if (square < 0.0)
                        continue;
                    const double h = std::sqrt(square);
                    long x0 = std::lround(c - h + i * step);
                    long x1 = std::lround(c + h + i * step);
                    if (x0 < 0)
                        x0 = 0;
                    if (x1 >= m)
                        x1 = m - 1;
                    for (long x = x0; x <= x1; ++x)
                        fine[static_cast<long>(k) * m + x] = 255;
                }
                // The m x m raster is reduced to n x n and copied into the mask's slot.
                scaler->rescaleImage(fine, m, m, n, n, v, reduced, 0.0, 0.0);
                std::memcpy(data.maskBytes.getData() + (j * positions + i) * maskBytes, reduced.getData(),
                            static_cast<size_t>(maskBytes));
            }
        }
        data.maskSize = n;
        // Half the scaled width plus one pixel, so width 3 at scale 1 gives (3 + 1) * 0.5 = 2.
        data.radius = (s * newWidth + 1.0) * 0.5;
    }
}

} // namespace kor
