#pragma once
// kor::CLinearBitmap: the 32-bit pixel buffer that every editor view draws into.
// A pixel is 4 bytes X, R, G, B in memory order (byte 0 is ignored by the screen),
// rows of width × 4 bytes. Drawing is integer arithmetic on bytes in three
// fixed-point forms: an 8-bit alpha, d' = ((C − d) a + 256 d) >> 8; a 15-bit
// opacity (32768 = 1), >> 15, or >> 23 with an 8-bit alpha or coverage; and 16.16
// weights with a rounding term, d' = ((d << 16) + 32768 + (s − d) a) >> 16.
// Colour primitives write bytes 1 to 3 only; copies, merges, inversion and fading
// touch all four.
//
// Every rectangle and clip is cut to the bitmap before use, so nothing writes
// outside the block; a null colour, brush or layer draws nothing; opacities are
// taken as 0 to 1 (NaN as 0) and a shade index outside 0 to 255 draws white.
// DrawLoad is the process-wide estimate of drawing work that the primitives add
// to and the window's renderer reads and resets (one thread, no lock).
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Text/CRectangle.h"
#include "UI/Graphics/CColor.h"
#include "UI/Graphics/CLineDrawer.h"

namespace kor {

class CBrush;
class CImageLayer;
class CWaveform;

class CLinearBitmap : public CCheckedObject {
public:
    // The largest side a bitmap takes; a larger or negative size makes it empty.
    static constexpr int kMaxSide = 16384;

    static int32_t DrawLoad;

    CLinearBitmap() = default;
    CLinearBitmap(const CLinearBitmap&) = delete;
    CLinearBitmap& operator=(const CLinearBitmap&) = delete;
    virtual ~CLinearBitmap();

    // A new size, every byte 0; the same size keeps the pixels. Always 0.
    virtual unsigned long resize(int newWidth, int newHeight);

    // Fills rect with shade i of the colour at the colour's opacity.
    void drawFilledRect(const CRectangleInt& rect, const CColor* color, int i) const;
    // Blends the whole source over this bitmap with the 16.16 weight of opacity
    // (all four bytes); nothing when the sizes differ.
    void mergeFrom(const CLinearBitmap& source, double opacity);
    void mergeFromArea(const CLinearBitmap& source, double opacity, const CRectangleInt& rect);
    // Takes the source's size (through resize) and copies all of it, or one rectangle.
    void copyFrom(const CLinearBitmap& source);
    void copyFromArea(const CLinearBitmap& source, const CRectangleInt& rect);
    // XORs the four bytes of every pixel of rect.
    void drawInvertedRect(const CRectangleInt& rect, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) const;
    // Draws a layer's coded pixels with its frame origin at (x, y), tinted by the
    // colour, at the colour's opacity times opacity, within clip.
    void drawImageLayer(const CImageLayer* layer, int x, int y, const CRectangleInt& clip, const CColor* color,
                        double opacity) const;
    // An aliased line, both ends included; pixels outside the bitmap are skipped.
    void drawLineFast(int x0, int y0, int x1, int y1, int r, int g, int b);
    // An aliased polyline in shade i (opacity not used), offset by (dx, dy), within clip.
    void drawPolyLineFast(const CInitArray<CPoint, 32>& points, int dx, int dy, const CRectangleInt& clip,
                          const CColor* color, int i);
    // An anti-aliased polyline stamped with the brush's masks (CLineDrawer).
    void drawPolyLine(const CInitArray<CPoint, 32>& points, int dx, int dy, CBrush* brush, const CRectangleInt& clip,
                      const CColor* color, int i, double opacity);
    // A waveform's history in rect, newest at the right, as a line or as bars,
    // with grid lines every half time unit in the grid colour (CWaveform).
    void drawWaveform(const CRectangle& rect, CWaveform& waveform, int dx, int dy, const CRectangleInt& clip,
                      const CColor* color, int index, const CColor* gridColor, int gridIndex, bool barMode,
                      double now, CBrush* brush);
    // Lowers every byte: above 150 by 4, from 81 to 150 by 70, 80 or less stays.
    void fadeOut();

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    uint8_t* getPixels() const { return pixels; }
    uint8_t* pixelAt(int x, int y) const { return pixels + static_cast<long>(y) * stride + x * 4; }

    // The part of r inside the bitmap; false when nothing is.
    bool clipToBitmap(const CRectangleInt& r, CRectangleInt& inside) const;
    // Adds to DrawLoad, saturating at the int32 range.
    static void addDrawLoad(long long amount);

    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    CPtrKeeper<CLineDrawer*> lineDrawer;

protected:
    // Releases the pixel block and makes the bitmap empty.
    void releasePixels();
    // Takes a cleared block for a size already checked.
    void allocatePixels(int newWidth, int newHeight);
};

// Opacity as the drawing code takes it: 0 to 1, NaN as 0.
double clampOpacity(double opacity);
// Shade i of a colour as R, G, B; white for i outside 0 to 255.
void shadeOf(const CColor& color, int i, int& r, int& g, int& b);

} // namespace kor
