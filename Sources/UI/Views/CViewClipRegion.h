#pragma once
// kor::CViewClipRegion: one clip rectangle of a view, precomputed per window
// sector. Every drawing primitive of a view clips to one region: region 0 follows
// the view's visible part (its clip rectangle), region 1 the whole view cut to
// what is visible, further regions are parts that a control draws separately.
// Every region but region 0 is clipped by region 0 (its base region).
//
// doUpdate turns the requested rectangle (window pixels) into pixel bounds rounded
// half away from zero and one entry per sector that the bounds touch: the part of
// the sector the region covers, relative to the sector's top-left corner. Drawing
// a sector then looks one entry up.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CRectangle.h"

namespace kor {

class CViewClipRegion : public CCheckedObject {
public:
    // A width or height below this is empty.
    static constexpr double kEmptySize = 0.00001;
    // Pixel bounds are kept within this distance of the origin, the extent of the
    // largest sector map: beyond, a rectangle comes from a broken layout, and an
    // entry per sector would not fit in memory.
    static constexpr double kMaxCoordinate = 16384.0;

    explicit CViewClipRegion(const CViewClipRegion* base = nullptr) : baseRegion(base) {}

    // Recomputes the effective rectangle, the sector range and the entries.
    void doUpdate();
    // The clip of the region in sector (column, row), relative to the sector:
    // the sector's entry, or the empty entry outside the region.
    const CRectangleInt& getEntry(int column, int row) const;
    bool isEmpty() const { return columnCount == 0; }

    // All 0: the clip of every sector outside the region.
    CRectangleInt emptyEntry;
    // Region 0 of the view, or null for region 0 itself.
    const CViewClipRegion* baseRegion = nullptr;
    // The requested rectangle clipped by the base region (window pixels).
    CRectangle effectiveRect;
    // The sectors the effective rectangle touches; 0 columns: the region is empty.
    int32_t columnCount = 0;
    int32_t rowCount = 0;
    int32_t firstColumn = 0;
    int32_t firstRow = 0;
    // Row by row: (column - firstColumn) + (row - firstRow) × columnCount.
    CArray<CRectangleInt, 2 * static_cast<int>(sizeof(CRectangleInt))> entries;
    // What the view asked for (window pixels).
    CRectangle requestedRect;
};

} // namespace kor
