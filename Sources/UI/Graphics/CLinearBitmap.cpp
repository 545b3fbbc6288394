// The bitmap, its copies and merges, and the primitives other than the
// anti-aliased polyline (CLineDrawer.cpp) and the waveform (CWaveform.cpp).
#include "UI/Graphics/CLinearBitmap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CImageLayer.h"
#include "UI/Graphics/CLineDrawer.h"
#include "UI/Graphics/LineClipping.h"

namespace kor {

int32_t CLinearBitmap::DrawLoad = 0;

// The single test !(opacity > 0) catches 0, negatives and NaN, since every comparison with NaN is
// false. For example −0.5 gives 0, 0.3 stays 0.3 and 7 gives 1.
double clampOpacity(double opacity) {
    if (!(opacity > 0.0))
        return 0.0; // NaN too
    return opacity < 1.0 ? opacity : 1.0;
}

// The bounds test keeps the three 256-entry ramp reads in range: i = 300 gives 255, 255, 255
// whatever the colour.
void shadeOf(const CColor& color, int i, int& r, int& g, int& b) {
    if (i < 0 || i > 255) {
        r = g = b = 255;
        return;
    }
    r = color.rampR[i];
    g = color.rampG[i];
    b = color.rampB[i];
}

// The sum is taken in 64 bits so it cannot wrap before the clamp: with DrawLoad at INT32_MAX − 10
// and an amount of 100 it stays exact and the clamp stores INT32_MAX.
void CLinearBitmap::addDrawLoad(long long amount) {
    const long long sum = static_cast<long long>(DrawLoad) + amount;
    DrawLoad = static_cast<int32_t>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
}

CLinearBitmap::~CLinearBitmap() {
    releasePixels();
    lineDrawer.reset();
}

// The sizes are zeroed along with the pointer, so a later resize back to the old size is not taken
// as the same size and gets a new block.
void CLinearBitmap::releasePixels() {
    CMemoryBlockPoolAllocator::freemem(pixels);
    pixels = nullptr;
    width = 0;
    height = 0;
    stride = 0;
}

// The size is computed in size_t because a 16384 × 16384 bitmap needs 1 GiB, more than an int
// holds. The stride has no padding, which pixelAt and the whole-block copies depend on. The memset
// makes a new bitmap black with byte 0 zero.
void CLinearBitmap::allocatePixels(int newWidth, int newHeight) {
    const size_t bytes = static_cast<size_t>(newWidth) * 4 * static_cast<size_t>(newHeight);
    pixels = static_cast<uint8_t*>(CMemoryBlockPoolAllocator::allocmem(bytes));
    std::memset(pixels, 0, bytes);
    width = newWidth;
    height = newHeight;
    stride = newWidth * 4;
}

// A zero side releases the block and leaves the bitmap 0 × 0: resize(100, 0) ends with width 0 as
// well. The same size returns before releasePixels, so the picture is kept.
unsigned long CLinearBitmap::resize(int newWidth, int newHeight) {
    if (newWidth < 0 || newHeight < 0 || newWidth > kMaxSide || newHeight > kMaxSide)
        newWidth = newHeight = 0;
    if (newWidth == width && newHeight == height)
        return 0;
    releasePixels();
    if (newWidth > 0 && newHeight > 0)
        allocatePixels(newWidth, newHeight);
    return 0;
}

// Bounds are computed in 64 bits so that r.x + r.width cannot overflow. For r = {−5, 10, 20, 100}
// on a 64 × 64 bitmap the edges are x 0 to 15 and y 10 to 64, so inside is {0, 10, 15, 54}. The
// results lie within the bitmap, so they fit int32.
bool CLinearBitmap::clipToBitmap(const CRectangleInt& r, CRectangleInt& inside) const {
    const long long x0 = std::max<long long>(r.x, 0);
    const long long y0 = std::max<long long>(r.y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(r.x) + r.width, width);
    const long long y1 = std::min<long long>(static_cast<long long>(r.y) + r.height, height);
    if (r.width <= 0 || r.height <= 0 || x1 <= x0 || y1 <= y0)
        return false;
    inside = CRectangleInt{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                           static_cast<int32_t>(y1 - y0)};
    return true;
}

void CLinearBitmap::drawFilledRect(const CRectangleInt& rect, const CColor* color, int i) const {
    CRectangleInt r;
    if (color == nullptr || !clipToBitmap(rect, r))
        return;
    // The 200 is counted before the alpha test, so a fully transparent fill still adds to the
    // load.
    addDrawLoad(200);
    // Rounded, so an opacity of 0.5 gives lround(127.5) = 128.
    const int alpha = static_cast<int>(std::lround(clampOpacity(color->opacity) * 255.0));
    if (alpha == 0)
        return;
    // A quarter of the clipped area: a 100 × 40 fill adds 1,000.
    addDrawLoad(static_cast<long long>(r.width) * r.height / 4);
    int c[3];
    shadeOf(*color, i, c[0], c[1], c[2]);
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint8_t* p = pixelAt(r.x, y);
        // An alpha of 255 writes the shade directly because the blend formula falls short there: c
        // = 255, d = 0 gives (255 × 255) >> 8 = 254.
        if (alpha == 255) {
            for (int x = 0; x < r.width; ++x, p += 4) {
                p[1] = static_cast<uint8_t>(c[0]);
                p[2] = static_cast<uint8_t>(c[1]);
                p[3] = static_cast<uint8_t>(c[2]);
            }
        } else {
            for (int x = 0; x < r.width; ++x, p += 4)
                for (int k = 0; k < 3; ++k) {
                    const int d = p[k + 1];
                    // With alpha 128, c = 255 and d = 0 this gives 32640 >> 8 = 127.
                    p[k + 1] = static_cast<uint8_t>(((c[k] - d) * alpha + d * 256) >> 8);
                }
        }
    }
}

void CLinearBitmap::mergeFrom(const CLinearBitmap& source, double opacity) {
    // The whole-bitmap rectangle comes back from clipToBitmap unchanged, and a 0 × 0 bitmap clips
    // to nothing, so it is left alone.
    mergeFromArea(source, opacity, CRectangleInt{0, 0, width, height});
}

void CLinearBitmap::mergeFromArea(const CLinearBitmap& source, double opacity, const CRectangleInt& rect) {
    CRectangleInt r;
    if (source.width != width || source.height != height || !clipToBitmap(rect, r))
        return;
    // 16.16 weight: an opacity of 0.5 gives 32768 and 1 gives 65536. Since a never exceeds 65536,
    // the sum below stays non-negative even when s < d.
    const long long a = std::lround(clampOpacity(opacity) * 65536.0);
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint8_t* d = pixelAt(r.x, y);
        const uint8_t* s = source.pixelAt(r.x, y);
        // With a = 32768, d = 100 and s = 200 the sum is 9863168, and >> 16 gives 150. With a =
        // 65536 the result is exactly s.
        for (int k = 0; k < r.width * 4; ++k)
            d[k] = static_cast<uint8_t>(((static_cast<long long>(d[k]) << 16) + 32768 + (s[k] - d[k]) * a) >> 16);
    }
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source) {
    if (width != source.width || height != source.height) {
        if (unsigned long err = resize(source.width, source.height)) {
            CErrorCodeInfo::release(err);
            return;
        }
    }
    // Copies nothing unless the sizes agree and a block exists, so a 0 × 0 source leaves this
    // bitmap empty.
    if (width != source.width || height != source.height || pixels == nullptr)
        return;
    // A single copy covers every row because both strides are width × 4 with no padding.
    std::memcpy(pixels, source.pixels, static_cast<size_t>(stride) * height);
}

void CLinearBitmap::copyFromArea(const CLinearBitmap& source, const CRectangleInt& rect) {
    // When the sizes differ, resize gives a cleared block first, so the copied area lands in an
    // otherwise black bitmap.
    if (width != source.width || height != source.height) {
        if (unsigned long err = resize(source.width, source.height)) {
            CErrorCodeInfo::release(err);
            return;
        }
    }
    CRectangleInt r;
    if (width != source.width || height != source.height || !clipToBitmap(rect, r))
        return;
    // Row by row, because the rectangle can be narrower than a row and the rows between are then
    // not contiguous.
    for (int y = r.y; y < r.y + r.height; ++y)
        std::memcpy(pixelAt(r.x, y), source.pixelAt(r.x, y), static_cast<size_t>(r.width) * 4);
}

void CLinearBitmap::drawInvertedRect(const CRectangleInt& rect, uint8_t b0, uint8_t b1, uint8_t b2,
                                     uint8_t b3) const {
    CRectangleInt r;
    if (!clipToBitmap(rect, r))
        return;
    // XOR with the same four bytes twice restores the pixels, so a second identical call undoes
    // the first. For example, b0 = 0 with 255 for the rest inverts the colour and leaves byte 0 as
    // it was.
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint8_t* p = pixelAt(r.x, y);
        for (int x = 0; x < r.width; ++x, p += 4) {
            p[0] ^= b0;
            p[1] ^= b1;
            p[2] ^= b2;
            p[3] ^= b3;
        }
    }
}

namespace {

// Blends one run of a layer into a row of pixels (dst at its first pixel).
template <int kBytesPerPixel>
void blendRun(uint8_t* dst, const unsigned char* payload, int count, int runClass, const CColor& color, bool opaque,
              long long a) {
    // The offset of the alpha byte within a payload pixel: 4-byte pixels carry three colour bytes
    // before it, 2-byte pixels one intensity byte, and 1-byte pixels only the alpha.
    constexpr int kColourBytes = kBytesPerPixel == 4 ? 3 : (kBytesPerPixel == 2 ? 1 : 0);
    // Only class 1 pixels carry the alpha byte, so other classes are one byte shorter: with 4
    // bytes per pixel, class 1 steps 4 and the others step 3. dst always steps 4.
    const int step = runClass == 1 ? kBytesPerPixel : kBytesPerPixel - 1;
    for (int i = 0; i < count; ++i, dst += 4, payload += step) {
        int c[3];
        if constexpr (kBytesPerPixel == 1) {
            // A coverage mask in the colour's brightest shade.
            c[0] = color.rampR[255];
            c[1] = color.rampG[255];
            c[2] = color.rampB[255];
        } else if constexpr (kBytesPerPixel == 2) {
            // The pixel's intensity picks the shade.
            c[0] = color.rampR[payload[0]];
            c[1] = color.rampG[payload[0]];
            c[2] = color.rampB[payload[0]];
        } else {
            // The payload holds B, G, R, which this reverses into bytes 1 to 3.
            c[0] = payload[2];
            c[1] = payload[1];
            c[2] = payload[0];
        }
        if (runClass == 1) {
            const long long alpha = payload[kColourBytes];
            for (int k = 0; k < 3; ++k) {
                const long long d = dst[k + 1];
                // When not opaque, a 15-bit a times an 8-bit alpha needs >> 23. With a = 16384,
                // alpha 255, c = 255 and d = 0: 16384 × 255 × 255 = 1065369600, which gives 127.
                dst[k + 1] = static_cast<uint8_t>(opaque ? (((c[k] - d) * alpha + d * 256) >> 8)
                                                         : ((a * alpha * (c[k] - d) + (d << 23)) >> 23));
            }
        } else {
            for (int k = 0; k < 3; ++k) {
                const long long d = dst[k + 1];
                // Pixels without alpha: with a = 16384, c = 200 and d = 0 the blend gives (16384 ×
                // 200) >> 15 = 100.
                dst[k + 1] = static_cast<uint8_t>(opaque ? c[k] : ((a * (c[k] - d) + (d << 15)) >> 15));
            }
        }
    }
}

} // namespace

void CLinearBitmap::drawImageLayer(const CImageLayer* layer, int x, int y, const CRectangleInt& clip,
                                   const CColor* color, double opacity) const {
    CRectangleInt c;
    if (layer == nullptr || color == nullptr || !clipToBitmap(clip, c))
        return;
    // Counted before the block is checked, so a layer with no data still adds 500.
    addDrawLoad(500);
    const unsigned char* block = layer->getBlock();
    const long long codedWidth = layer->codedWidth;
    const long long codedHeight = layer->codedHeight;
    if (block == nullptr || codedWidth <= 0 || codedHeight <= 0)
        return;
    const long long px = static_cast<long long>(x) + layer->left;
    const long long py = static_cast<long long>(y) + layer->top;
    // skipX and skipY are the layer columns and rows left of and above the clip. visibleWidth and
    // visibleHeight count from the layer's column and row 0 up to the clip's right and bottom
    // edges. With px = −10, c.x = 0, c.width = 64 and a coded width of 100, skipX is 10 and
    // visibleWidth is 100 − 26 = 74, so layer columns 10 to 73 land on x = 0 to 63.
    const long long skipX = c.x > px ? c.x - px : 0;
    const long long skipY = c.y > py ? c.y - py : 0;
    if (skipX >= codedWidth || skipY >= codedHeight)
        return;
    const long long visibleWidth = codedWidth - std::max<long long>(0, px + codedWidth - (c.x + c.width));
    const long long visibleHeight = codedHeight - std::max<long long>(0, py + codedHeight - (c.y + c.height));
    if (visibleWidth <= 0 || visibleHeight <= 0)
        return;
    addDrawLoad(visibleWidth * visibleHeight);

    // Both opacities are combined in 15 bits (32768 = 1), and an a of 32640 to 32768 is treated as
    // opaque.
    long long a = static_cast<long long>(std::floor(clampOpacity(color->opacity) * 32768.0 * clampOpacity(opacity)));
    const bool opaque = a > 32639;
    a = std::min<long long>(a, 32768);
    const int bytesPerPixel = layer->bytesPerPixel;

    CImageLayerWalker walker(block, bytesPerPixel);
    // Only layer rows from skipY up to the clip's bottom are walked. A row that beginRow refuses
    // is skipped.
    for (long long r = skipY; r < visibleHeight; ++r) {
        if (!walker.beginRow(static_cast<int>(r)))
            continue;
        uint8_t* row = pixelAt(0, static_cast<int>(py + r));
        // budget also counts from layer column 0, so the skipped columns are taken from it as
        // well.
        long long budget = visibleWidth;
        long long skip = skipX;
        long long dx = px;
        while (budget > 0) {
            int runClass, count, pixelBytes;
            const unsigned char* payload;
            walker.nextRun(runClass, count, payload, pixelBytes);
            long long n = count;
            // With skip = 10, a run of 4 is passed over whole, leaving skip = 6. A following run
            // of 8 then has its payload advanced 6 pixels and draws 2.
            if (skip > 0) {
                if (n <= skip) {
                    skip -= n;
                    budget -= n;
                    dx += n;
                    continue;
                }
                payload += skip * pixelBytes;
                n -= skip;
                budget -= skip;
                dx += skip;
                skip = 0;
            }
            // The cap stops the last run at the clip's right edge. Class 0 runs blend nothing and
            // only advance dx and the budget.
            n = std::min(n, budget);
            if (runClass != 0 && n > 0) {
                uint8_t* dst = row + dx * 4;
                const int cnt = static_cast<int>(n);
                if (bytesPerPixel == 1)
                    blendRun<1>(dst, payload, cnt, runClass, *color, opaque, a);
                else if (bytesPerPixel == 2)
                    blendRun<2>(dst, payload, cnt, runClass, *color, opaque, a);
                else
                    blendRun<4>(dst, payload, cnt, runClass, *color, opaque, a);
            }
            budget -= n;
            dx += n;
        }
    }
}

// A Bresenham line with doubled error terms. The axis of the larger delta steps every pixel, ties
// go to the y branch, and adx + 1 or ady + 1 pixels are plotted. From (0, 0) to (4, 2): e starts
// at 0, and the pixels are (0, 0), (1, 1), (2, 1), (3, 2), (4, 2). Coordinates are held in 64 bits
// so the steps cannot overflow.
void CLinearBitmap::drawLineFast(int x0, int y0, int x1, int y1, int r, int g, int b) {
    const auto plot = [&](long long x, long long y) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = pixelAt(static_cast<int>(x), static_cast<int>(y));
        p[1] = static_cast<uint8_t>(r);
        p[2] = static_cast<uint8_t>(g);
        p[3] = static_cast<uint8_t>(b);
    };
    long long x = x0, y = y0;
    const long long adx = std::llabs(static_cast<long long>(x1) - x0);
    const long long ady = std::llabs(static_cast<long long>(y1) - y0);
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    plot(x, y);
    if (ady >= adx) {
        long long e = 2 * adx - ady;
        for (long long k = 0; k < ady; ++k) {
            if (e >= 0) {
                x += sx;
                e -= 2 * ady;
            }
            y += sy;
            plot(x, y);
            e += 2 * adx;
        }
    } else {
        long long e = 2 * ady - adx;
        for (long long k = 0; k < adx; ++k) {
            if (e >= 0) {
                y += sy;
                e -= 2 * adx;
            }
            x += sx;
            plot(x, y);
            e += 2 * ady;
        }
    }
}

void CLinearBitmap::drawPolyLineFast(const CInitArray<CPoint, 32>& points, int dx, int dy, const CRectangleInt& clip,
                                     const CColor* color, int i) {
    CRectangleInt c;
    if (color == nullptr || !clipToBitmap(clip, c))
        return;
    int r, g, b;
    shadeOf(*color, i, r, g, b);
    // The clip box is pulled in by 1e-5 so that an end clipped to the right or bottom edge floors
    // to the last column or row inside it, not one past.
    const double minX = c.x + 1e-5, maxX = c.x + c.width - 1e-5;
    const double minY = c.y + 1e-5, maxY = c.y + c.height - 1e-5;
    // Each segment is clipped and drawn on its own, so shared vertices are plotted twice with the
    // same colour. Fewer than two points draw nothing.
    for (int k = 0; k + 1 < points.getCount(); ++k) {
        double x0 = points[k].x + dx, y0 = points[k].y + dy;
        double x1 = points[k + 1].x + dx, y1 = points[k + 1].y + dy;
        if (!clipSegmentToBox(x0, y0, x1, y1, minX, minY, maxX, maxY))
            continue;
        drawLineFast(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                     static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)), r, g, b);
    }
}

// Applied to every byte, byte 0 included. Repeated calls bring 151 to 147, then 77, and there it
// stays. An empty bitmap has 0 bytes and is left as it is.
void CLinearBitmap::fadeOut() {
    const size_t bytes = static_cast<size_t>(stride) * height;
    for (size_t k = 0; k < bytes; ++k) {
        const int v = pixels[k];
        pixels[k] = static_cast<uint8_t>(v > 150 ? v - 4 : (v > 80 ? v - 70 : v));
    }
}

} // namespace kor
