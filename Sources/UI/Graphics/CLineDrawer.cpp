// The anti-aliased polyline: CLineDrawer and CLinearBitmap::drawPolyLine.
#include "UI/Graphics/CLineDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "UI/Graphics/CBrush.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Graphics/LineClipping.h"

namespace kor {

namespace {

// Each buffer row starts with an 8-byte header, the int32 start and end of its covered span;
// memcpy keeps the access independent of the row's alignment.
void setSpan(uint8_t* row, int32_t start, int32_t end) {
    std::memcpy(row, &start, 4);
    std::memcpy(row + 4, &end, 4);
}

void getSpan(const uint8_t* row, int32_t& start, int32_t& end) {
    std::memcpy(&start, row, 4);
    std::memcpy(&end, row + 4, 4);
}

} // namespace

CLineDrawer::CLineDrawer(int newWidthBits, int newHeightBits) { setSize(newWidthBits, newHeightBits); }

// The buffer is a power of two in each direction with an 8-pixel margin on every side: 16 extra
// rows, and per row 8 header bytes plus width + 16 coverage bytes, hence the pitch of width + 24.
// Bits 7 and 6 give 128 × 64, a pitch of 152 and 80 rows.
void CLineDrawer::setSize(int newWidthBits, int newHeightBits) {
    widthBits = newWidthBits;
    heightBits = newHeightBits;
    bufferWidth = 1 << widthBits;
    bufferHeight = 1 << heightBits;
    rowPitch = bufferWidth + 24;
    coverage.realloc(0);
    coverage.realloc(rowPitch * (bufferHeight + 16));
    // A start of −1 marks a row with no coverage.
    for (int y = 0; y < bufferHeight + 16; ++y)
        setSpan(row(y), -1, 0);
}

// Rows and columns are buffer coordinates, 8 more than bitmap coordinates; bytes is indexed by
// column and holds coverage only within start to end.
bool CLineDrawer::getRow(int y, int& spanStart, int& spanEnd, const uint8_t*& bytes) const {
    if (y < 0 || y >= bufferHeight + 16)
        return false;
    int32_t start, end;
    getSpan(row(y), start, end);
    if (start < 0)
        return false;
    spanStart = start;
    spanEnd = end;
    bytes = row(y) + 8;
    return true;
}

void CLineDrawer::stamp(int column, int firstRow, const uint8_t* mask) {
    const int n = stampSize;
    for (int k = 0; k < n; ++k, mask += n) {
        uint8_t* r = row(firstRow + k);
        uint8_t* bytes = r + 8;
        int32_t start, end;
        getSpan(r, start, end);
        // An empty row takes the stamp's bytes as they are; the stale bytes around them lie
        // outside the span and are never read.
        if (start < 0) {
            setSpan(r, column, column + n);
            std::memcpy(bytes + column, mask, static_cast<size_t>(n));
            continue;
        }
        // Bytes that join the span start at 0 (a gap between the old span and the stamp too).
        const int32_t newStart = std::min(start, column);
        const int32_t newEnd = std::max(end, column + n);
        if (newStart < start)
            std::memset(bytes + newStart, 0, static_cast<size_t>(start - newStart));
        if (newEnd > end)
            std::memset(bytes + end, 0, static_cast<size_t>(newEnd - end));
        setSpan(r, newStart, newEnd);
        // Coverage is combined by maximum, so stamps overlapping along a line never add up beyond
        // the strongest mask.
        for (int i = 0; i < n; ++i)
            bytes[column + i] = std::max(bytes[column + i], mask[i]);
    }
}

// Positions and steps are fixed point with kFractBits fraction bits; the count stamps start at x,
// y and move by the step each time.
void CLineDrawer::drawLine(int64_t x, int64_t y, int64_t stepX, int64_t stepY, int count) {
    if (count < 1)
        return;
    CLinearBitmap::addDrawLoad(50LL * count);
    // The largest corner that keeps a stamp inside the buffer's rows.
    const int lastColumn = bufferWidth + 16 - stampSize;
    const int lastRow = bufferHeight + 16 - stampSize;
    for (int s = 0; s < count; ++s, x += stepX, y += stepY) {
        // Without masks the positions still advance but nothing is stamped.
        if (stampSize == 0 || masks == nullptr)
            continue;
        // Dropping stampShift bits leaves stampSubBits sub-pixel bits: the integer part picks the
        // stamp's corner and the fraction picks one of the precomputed masks. With 2 sub-pixel
        // bits, sx = 13 and sy = 6 give column 3, row 1 and mask 2 × 4 + 1 = 9.
        const int64_t sx = x >> stampShift;
        const int64_t sy = y >> stampShift;
        const int64_t column = sx >> stampSubBits;
        const int64_t firstRow = sy >> stampSubBits;
        // A stamp that would overhang the buffer is dropped whole rather than cut.
        if (column < 0 || firstRow < 0 || column > lastColumn || firstRow > lastRow)
            continue;
        const int64_t number = ((sy & stampSubMask) << stampSubBits) + (sx & stampSubMask);
        stamp(static_cast<int>(column), static_cast<int>(firstRow), masks + number * stampBytes);
    }
}

void CLineDrawer::drawPolyLine(const CInitArray<CPoint, 32>& points, double dx, double dy, const CBrush* brush,
                               const CRectangleInt& clip) {
    // Stamps are spaced a third of the brush width apart.
    step = brush->width * 0.3333333333333333;
    masks = brush->getMasks();
    stampSize = brush->maskSize;
    stampBytes = stampSize * stampSize;
    stampSubBits = static_cast<int32_t>(brush->subPixelBits);
    stampSubMask = (1 << stampSubBits) - 1;
    stampShift = kFractBits - stampSubBits;
    // Points move into buffer coordinates, past the 8-pixel margin, and from the stamp's centre to
    // its top-left corner.
    const double ox = dx + (8.0 - brush->radius);
    const double oy = dy + (8.0 - brush->radius);
    // The box matches drawLine's corner limits, narrowed by 1e-5 so a coordinate on its edge still
    // floors to a stamp that fits.
    clipMinX = clip.x + 1e-5;
    clipMaxX = (clip.x + clip.width + 16 - stampSize) - 1e-5;
    clipMinY = clip.y + 1e-5;
    clipMaxY = (clip.y + clip.height + 16 - stampSize) - 1e-5;
    // Coverage from the previous call is dropped by resetting every span.
    for (int y = 0; y < bufferHeight + 16; ++y)
        setSpan(row(y), -1, 0);
    const bool stepped = step > 0.0 && std::isfinite(step);
    for (int k = 0; k + 1 < points.getCount(); ++k) {
        double ax = points[k].x + ox, ay = points[k].y + oy;
        double bx = points[k + 1].x + ox, by = points[k + 1].y + oy;
        if (!clipSegmentToBox(ax, ay, bx, by, clipMinX, clipMinY, clipMaxX, clipMaxY))
            continue;
        const double ddx = bx - ax, ddy = by - ay;
        const double length = std::sqrt(ddx * ddx + ddy * ddy);
        long long n = 0;
        // n is floor(length / step), capped at one stamp per sub-pixel step: width 6 gives step 2,
        // so a segment of length 10 gets 5 stamps 10/6 pixels apart. A zero or non-finite width
        // leaves n at 0.
        if (stepped) {
            const double stamps = std::floor(length / step);
            const double cap = std::ceil(length) * static_cast<double>(1 << stampSubBits);
            n = static_cast<long long>(std::min(stamps, cap));
        }
        drawLine(static_cast<int64_t>(std::floor(ax * FractBitsMul)), static_cast<int64_t>(std::floor(ay * FractBitsMul)),
                 std::lround(ddx / static_cast<double>(n + 1) * FractBitsMul),
                 std::lround(ddy / static_cast<double>(n + 1) * FractBitsMul), static_cast<int>(n));
        // The end point is stamped on its own, so each segment's end is covered whatever n is.
        drawLine(static_cast<int64_t>(std::floor(bx * FractBitsMul)), static_cast<int64_t>(std::floor(by * FractBitsMul)),
                 0, 0, 1);
    }
}

// Blends the coverage into the bitmap's clip rectangle, writing channels at byte offsets 1 to 3 of
// each 4-byte pixel and leaving byte 0 as it is.
void CLineDrawer::putToLinearBitmap(CLinearBitmap& bitmap, const CRectangleInt& clip, const CColor* color, int i,
                                    double opacity) const {
    int c[3];
    shadeOf(*color, i, c[0], c[1], c[2]);
    // a is the product of both opacities in units of 1/32768, so 32,768 means fully opaque.
    const long long a = std::lround(clampOpacity(color->opacity) * 32768.0 * clampOpacity(opacity));
    for (int y = clip.y; y < clip.y + clip.height; ++y) {
        int start, end;
        const uint8_t* bytes;
        if (!getRow(y + 8, start, end, bytes))
            continue;
        // The span is moved back to bitmap columns and cut to the clip.
        const int x0 = std::max(start - 8, clip.x);
        const int x1 = std::min(end - 8, clip.x + clip.width);
        uint8_t* p = bitmap.pixelAt(0, y);
        for (int x = x0; x < x1; ++x) {
            const long long cover = bytes[x + 8];
            if (cover == 0)
                continue;
            uint8_t* d = p + x * 4;
            for (int k = 0; k < 3; ++k) {
                const long long old = d[k + 1];
                // Fully opaque, a channel moves cover/256 of the way to the colour: cover 128
                // takes 0 towards 200 to 100. Otherwise the cover is scaled by a over 2^23 = 256 ×
                // 32,768, so with a = 16,384 the same pixel becomes 50.
                d[k + 1] = static_cast<uint8_t>(a >= 32768 ? (((c[k] - old) * cover + old * 256) >> 8)
                                                           : (((c[k] - old) * (cover * a) + (old << 23)) >> 23));
            }
        }
    }
}

void CLinearBitmap::drawPolyLine(const CInitArray<CPoint, 32>& points, int dx, int dy, CBrush* brush,
                                 const CRectangleInt& clip, const CColor* color, int i, double opacity) {
    CRectangleInt c;
    // Nothing is drawn without a brush or a colour, or when the clip misses the bitmap.
    if (brush == nullptr || color == nullptr || !clipToBitmap(clip, c))
        return;
    const int widthBits = getBitOccupancy(width);
    const int heightBits = getBitOccupancy(height);
    addDrawLoad(200);
    // The drawer is made once per bitmap, kept across calls, and resized only when its
    // power-of-two size no longer matches.
    if (!lineDrawer)
        lineDrawer.set(new CLineDrawer(widthBits, heightBits));
    else if (lineDrawer->widthBits != widthBits || lineDrawer->heightBits != heightBits)
        lineDrawer->setSize(widthBits, heightBits);
    lineDrawer->drawPolyLine(points, dx, dy, brush, c);
    lineDrawer->putToLinearBitmap(*this, c, color, i, opacity);
}

} // namespace kor
