#pragma once
// kor::CLineDrawer: draws anti-aliased polylines by stamping a brush's pen masks
// along each segment into a coverage buffer (overlapping stamps keep the larger
// coverage), then blending the coverage into a bitmap in one colour. Each bitmap
// keeps one, made on its first polyline.
//
// Positions are fixed point with 22 fraction bits, held in 64 bits (a 32-bit
// position overflows from x = 512); the sub-pixel part of a stamp's corner picks
// one of the brush's (2^B)² masks. Buffer coordinates are bitmap coordinates plus
// 8: the buffer has a margin of 8 pixels on every side, so a stamp near the clip's
// edge stays inside it. A coverage row is int32 span start (−1: empty), int32 span
// end, then bufferWidth + 16 coverage bytes; bytes outside the span are stale.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CRectangle.h"
#include "UI/Graphics/CColor.h"

namespace kor {

class CBrush;
class CLinearBitmap;

class CLineDrawer : public CCheckedObject {
public:
    // Pixels to fixed-point positions.
    static constexpr double FractBitsMul = 4194304.0;
    static constexpr int kFractBits = 22;

    // Sizes the coverage buffer for a bitmap of 2^widthBits by 2^heightBits pixels.
    CLineDrawer(int widthBits, int heightBits);
    // Takes new sizes and a new buffer (its contents dropped).
    void setSize(int newWidthBits, int newHeightBits);

    // Clears the coverage and stamps the polyline: per segment floor(length / step)
    // stamps from its start (step = width / 3, at most 2^B per pixel of length;
    // none for a width of 0 or a step that is not finite), then one at its end.
    void drawPolyLine(const CInitArray<CPoint, 32>& points, double dx, double dy, const CBrush* brush,
                      const CRectangleInt& clip);
    // count stamps with their top-left corner from (x, y), moving by the step.
    void drawLine(int64_t x, int64_t y, int64_t stepX, int64_t stepY, int count);
    // Blends the coverage inside clip into the bitmap in shade i of the colour, at
    // the colour's opacity times opacity.
    void putToLinearBitmap(CLinearBitmap& bitmap, const CRectangleInt& clip, const CColor* color, int i,
                           double opacity) const;

    // The coverage of buffer row y (bitmap row y − 8) and its span; false when empty.
    bool getRow(int y, int& spanStart, int& spanEnd, const uint8_t*& bytes) const;

    double clipMinX = 0.0, clipMinY = 0.0, clipMaxX = 0.0, clipMaxY = 0.0;
    const uint8_t* masks = nullptr;
    double step = 0.0;
    int32_t stampSize = 0;
    int32_t stampBytes = 0;
    int32_t stampSubBits = 0;
    int32_t stampSubMask = 0;
    int32_t stampShift = 0;
    int32_t widthBits = 0;
    int32_t bufferWidth = 0;
    int32_t heightBits = 0;
    int32_t bufferHeight = 0;
    CBuffer<uint8_t, 32> coverage;
    int32_t rowPitch = 0;

private:
    uint8_t* row(int y) { return coverage.getData() + static_cast<long>(y) * rowPitch; }
    const uint8_t* row(int y) const { return coverage.getData() + static_cast<long>(y) * rowPitch; }
    void stamp(int column, int firstRow, const uint8_t* mask);
};

} // namespace kor
