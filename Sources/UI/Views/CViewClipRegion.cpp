/*
 * Clips a requested rectangle by its base region, rounds it to whole pixels and splits it over
 * 128-pixel sectors, storing for each touched sector the covered part relative to that sector's
 * corner. doUpdate must run again whenever requestedRect or the base region changes. After that,
 * getEntry only indexes the stored entries, and columnCount 0 marks an empty region.
 */
#include "UI/Views/CViewClipRegion.h"

#include <algorithm>
#include <cmath>

namespace kor {

namespace {

constexpr int kSectorShift = 7;
constexpr int kSectorSize = 1 << kSectorShift;

// Rounded half away from zero, kept within the largest window.
int32_t pixel(double value) {
    if (std::isnan(value))
        return 0;
    const double limited = std::clamp(value, -CViewClipRegion::kMaxCoordinate, CViewClipRegion::kMaxCoordinate);
    return static_cast<int32_t>(std::lround(limited));
}

} // namespace

void CViewClipRegion::doUpdate() {
    effectiveRect = requestedRect;
    CRectangle& r = effectiveRect;
    if (baseRegion != nullptr && r.width >= kEmptySize && r.height >= kEmptySize) {
        const CRectangle& b = baseRegion->effectiveRect;
        if (b.width < kEmptySize || b.height < kEmptySize) {
            r = CRectangle();
        } else {
            const double baseRight = b.x + b.width, baseBottom = b.y + b.height;
            // Each edge is clamped into the base, so a rectangle outside it collapses: a base
            // spanning x 0 to 100 and a request at x 150, width 50 give left = right = 100, so
            // width 0.
            const double left = std::min(std::max(b.x, r.x), baseRight);
            const double top = std::min(std::max(b.y, r.y), baseBottom);
            const double right = std::min(std::max(r.x + r.width, b.x), baseRight);
            const double bottom = std::min(std::max(r.y + r.height, b.y), baseBottom);
            r = CRectangle(left, top, right - left, bottom - top);
        }
    }
    // The negated test also treats a NaN width or height as empty.
    if (!(r.width >= kEmptySize && r.height >= kEmptySize)) {
        columnCount = 0;
        return;
    }
    const int32_t x0 = pixel(r.x), y0 = pixel(r.y);
    const int32_t x1 = pixel(r.x + r.width), y1 = pixel(r.y + r.height);
    const int32_t pw = x1 - x0, ph = y1 - y0;
    // Negative bounds start at sector 0. Example: x0 100 and x1 300 give firstColumn 0 and
    // columnCount 2 − 0 + 1 = 3. Column 0 gets left 100, width 28; column 2 (sl 256) gets left 0,
    // width 44.
    firstColumn = std::max(x0, 0) >> kSectorShift;
    firstRow = std::max(y0, 0) >> kSectorShift;
    columnCount = (std::max(x1, 0) >> kSectorShift) - firstColumn + 1;
    rowCount = (std::max(y1, 0) >> kSectorShift) - firstRow + 1;
    entries.setItemCount(columnCount * rowCount);
    for (int r0 = 0; r0 < rowCount; ++r0) {
        for (int c0 = 0; c0 < columnCount; ++c0) {
            const int32_t sl = (firstColumn + c0) * kSectorSize;
            const int32_t st = (firstRow + r0) * kSectorSize;
            CRectangleInt& entry = entries[c0 + r0 * columnCount];
            if (pw != 0 && ph != 0) {
                const int32_t left = std::min(std::max(sl, x0), sl + kSectorSize);
                const int32_t top = std::min(std::max(st, y0), st + kSectorSize);
                const int32_t right = std::min(std::max(sl, x1), sl + kSectorSize);
                const int32_t bottom = std::min(std::max(st, y1), st + kSectorSize);
                entry = CRectangleInt{left - sl, top - st, right - left, bottom - top};
            } else {
                // Rounding can leave zero pixels (x 10.2, width 0.2 gives x0 = x1 = 10); the entry
                // then keeps the raw offset with zero size.
                entry = CRectangleInt{x0 - sl, y0 - st, pw, ph};
            }
        }
    }
}

const CRectangleInt& CViewClipRegion::getEntry(int column, int row) const {
    if (columnCount == 0 || column < firstColumn || row < firstRow || column >= firstColumn + columnCount ||
        row >= firstRow + rowCount)
        return emptyEntry;
    return entries[(column - firstColumn) + (row - firstRow) * columnCount];
}

} // namespace kor
