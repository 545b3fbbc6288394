#pragma once
// kor::CSectorMap: the window cut into squares of 128 × 128 pixels, the sectors.
// For every sector it keeps the views whose clip rectangle touches it, by z-index
// (a level per z-index, in filing order within a level), the sector's picture, a
// snapshot of its static background and the part of it that must be drawn again.
// It answers the two questions of every mouse event and every redraw: which view
// lies at a point (getViewAt), and which sectors must be drawn again after a view
// changed (updateSectors, moveView, deleteView). The window draws; the map keeps
// the data and the rules of what is dirty and what a snapshot may hold.
//
// The snapshot part of a sector: its visible views met bottom-up before the first
// visible dynamic view (all of them when there is none). A view lies in the
// snapshot of a sector when it is static and met there before any visible dynamic
// view. While a sector's snapshot is valid the window copies it and draws only the
// first visible dynamic view and what lies above it.
//
// One map per view tree, owned by the root view. It holds views, never owns them;
// a view is unfiled (deleteView) before it goes. Everything runs on the editor's
// thread.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CRectangle.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Graphics/CLinearBitmapDC.h"

namespace kor {

class CViewBasePlacement;

class CSectorMap : public CCheckedObject {
public:
    static constexpr int kSectorShift = 7;
    static constexpr int kSectorSize = 1 << kSectorShift;
    // A rectangle narrower or lower than this is empty.
    static constexpr double kEmptySize = 0.00001;
    // The most columns and rows a map takes (a window of 16384 pixels): a size
    // beyond is laid out by a broken description, not by a window.
    static constexpr int kMaxSectorsPerSide = 128;

    // The views of one z-level of a sector, in filing order.
    using CViewList = CArray<CViewBasePlacement*, 8 * static_cast<int>(sizeof(void*))>;
    using CIndexList = CArray<int32_t, 8 * static_cast<int>(sizeof(int32_t))>;

    // One sector.
    struct CSector : public CCheckedObject {
        // What the window draws and shows at (column × 128, row × 128).
        CLinearBitmapDC bitmap;
        // Window coordinates; the union of all that was marked since the last render.
        CRectangle dirtyRect;
        // The snapshot holds the picture of the snapshot part.
        int32_t hasSnapshot = 0;
        CLinearBitmap snapshot;
        // z-index -> views. A level stays, possibly empty, while the map lives.
        CMap<int, CViewList> levels;
    };

    // Gives a sector bitmap its 128 × 128 pixels; an error leaves the map as it was.
    // The map calls it through bitmapSizer, which a test may replace to make the
    // allocation fail.
    typedef unsigned long (*CBitmapSizer)(CLinearBitmap& bitmap, int width, int height);
    static unsigned long sizeSectorBitmap(CLinearBitmap& bitmap, int width, int height);

    CSectorMap() = default;
    CSectorMap(const CSectorMap&) = delete;
    CSectorMap& operator=(const CSectorMap&) = delete;
    // Frees every sector; the views are not touched.
    ~CSectorMap();

    // Sizes the grid to the root view's clip rectangle: (round(width) >> 7) + 1
    // columns and rows likewise. Kept sectors keep their filing; new ones are
    // filed from the tree and marked dirty. On failure the old grid stays as it
    // was (busy cleared) and the error is returned.
    unsigned long resize(CViewBasePlacement* rootView, double width, double height);
    // Re-files a view whose clip rectangle changed from previous to next.
    void moveView(CViewBasePlacement* view, const CRectangle& previous, const CRectangle& next);
    // Unfiles a view that is being released, from the sectors of its rectangle.
    void deleteView(CViewBasePlacement* view, const CRectangle& rect);
    // Marks what a redraw of the view inside rect touches.
    void updateSectors(const CRectangle& rect, CViewBasePlacement* view);
    // The view at a point of the window (hint: the nearest one with a hint), or null.
    CViewBasePlacement* getViewAt(double x, double y, bool hint) const;
    // Every sector of rect draws whole again.
    void clearSnapshot(const CRectangle& rect);
    // Whether the view lies in the snapshot of the sector with that index.
    bool getIsViewStatic(int index, const CViewBasePlacement* view) const;
    // The sectors a rectangle touches; an empty rectangle or grid gives 0, -1, 0, -1.
    void convertAreaToSectorRange(const CRectangle& rect, int& left, int& right, int& top, int& bottom) const;
    // Files a view and its subtree into one sector.
    void populateSector(int column, int row, CViewBasePlacement* view);

    // Whether the view lies in the snapshot of the sector; with leaving set the
    // view counts as visible (it is being taken out, and what it left behind is
    // still in the snapshot).
    bool isInSnapshot(const CSector& sector, const CViewBasePlacement* view, bool leaving) const;
    CSector* getSector(int column, int row) const { return sectors[row * columns + column]; }

    // --- Fields (the window reads and empties the two lists) ---
    // The sectors the window drew in the current pass, each once.
    CIndexList flushList;
    // Set while resize rebuilds the grid: nothing is drawn from the map meanwhile.
    int32_t isResizing = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    // Row by row: index row × columns + column. Owned.
    CArray<CSector*, 8 * static_cast<int>(sizeof(void*))> sectors;
    // The dirty sectors, each once, in the order they were first marked.
    CIndexList renderList;
    CBitmapSizer bitmapSizer = &sizeSectorBitmap;

private:
    void markDirty(int index, const CRectangle& rect);
    // Takes the view out of its level of the sector (first occurrence), with the
    // snapshot test and marking of a view that leaves.
    void unfile(int index, CViewBasePlacement* view, const CRectangle& rect);
    unsigned long makeSector(CSector*& sector) const;
    static bool isEmpty(const CRectangle& rect) { return !(rect.width >= kEmptySize && rect.height >= kEmptySize); }
};

} // namespace kor
