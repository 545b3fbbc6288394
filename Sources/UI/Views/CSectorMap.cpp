/*
 * Files each view into the 128-pixel sectors its clip rectangle touches, keeps per-sector dirty
 * rectangles and snapshot validity, and answers hit tests. resize builds or grows the grid and
 * files the tree into new sectors. moveView, deleteView, updateSectors and clearSnapshot mark what
 * must be redrawn and add those sectors to renderList. A view's snapshot membership is tested
 * before its filing changes, so a change to a static view drops the snapshot of that sector.
 * Sectors are addressed by row × columns + column, so resize remaps the index lists whenever the
 * column count changes.
 */
#include "UI/Views/CSectorMap.h"

#include <algorithm>
#include <cmath>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/CViewBasePlacement.h"

KOR_ERROR_SOURCE("Sources/UI/CSectorMap")

namespace kor {

namespace {

// A view with no view area counts as hidden, so hit tests and snapshot scans pass over it.
bool isVisible(const CViewBasePlacement* view) {
    return view->viewArea != nullptr && view->viewArea->cumulativelyVisible;
}

const CRectangle& clipOf(const CViewBasePlacement* view) {
    // Shared static default rectangle, so the returned reference stays valid for a view with no
    // view area.
    static const CRectangle none;
    return view->viewArea != nullptr ? view->viewArea->clipRect : none;
}

// A coordinate rounded half away from zero, or nothing when it cannot be a pixel.
bool roundCoordinate(double value, long long& result) {
    // The negated test also rejects NaN and infinities. The 1e15 bound keeps llround well inside
    // long long.
    if (!(std::fabs(value) < 1e15))
        return false;
    result = std::llround(value);
    return true;
}

// Example: 300 rounds to 300, and 300 >> 7 gives sector 2. Values below 0 give 0, and +infinity
// gives INT32_MAX, which callers clamp to the last column or row.
int sectorOf(double value) {
    long long rounded = 0;
    if (!roundCoordinate(value, rounded))
        return value > 0 ? INT32_MAX : 0;
    if (rounded < 0)
        return 0;
    return static_cast<int>(std::min<long long>(rounded >> CSectorMap::kSectorShift, INT32_MAX));
}

bool inRange(int column, int row, int left, int right, int top, int bottom) {
    return column >= left && column <= right && row >= top && row <= bottom;
}

// Only the first entry goes, so a view filed twice in a level keeps one entry.
void removeFirst(CSectorMap::CViewList& list, const CViewBasePlacement* view) {
    for (int i = 0; i < list.getCount(); ++i) {
        if (list[i] == view) {
            list.removeAt(i);
            return;
        }
    }
}

} // namespace

unsigned long CSectorMap::sizeSectorBitmap(CLinearBitmap& bitmap, int width, int height) {
    if (unsigned long error = bitmap.resize(width, height))
        return thisSource.passOn(error);
    // A resize that reports success but leaves another size still counts as failure.
    if (bitmap.getWidth() != width || bitmap.getHeight() != height)
        return thisSource.raise("@korstr_CSectorMap_resize_NoBitmap Unable to make a sector bitmap of %1 x %2 pixels.",
                                itos(width), itos(height));
    return 0;
}

CSectorMap::~CSectorMap() {
    for (int i = 0; i < sectors.getCount(); ++i)
        delete sectors[i];
    sectors.setItemCount(0);
}

void CSectorMap::convertAreaToSectorRange(const CRectangle& rect, int& left, int& right, int& top,
                                          int& bottom) const {
    // The inverted range 0..-1 makes every caller's loops run zero times.
    if (isEmpty(rect) || columns == 0 || rows == 0) {
        left = top = 0;
        right = bottom = -1;
        return;
    }
    left = std::min(sectorOf(rect.x), columns - 1);
    // The last pixel inside the rectangle is used: x = 100 with width 200 ends at 299, giving
    // columns 0..2, while x = 0 with width 128 stays in column 0.
    right = std::min(sectorOf(rect.x + rect.width - 1.0), columns - 1);
    top = std::min(sectorOf(rect.y), rows - 1);
    bottom = std::min(sectorOf(rect.y + rect.height - 1.0), rows - 1);
}

void CSectorMap::markDirty(int index, const CRectangle& rect) {
    CSector* sector = sectors[index];
    CRectangle& dirty = sector->dirtyRect;
    // An empty dirty rectangle is replaced. Otherwise both are joined into their bounding box:
    // (0,0,10,10) joined with (20,5,10,10) gives (0,0,30,15), in window coordinates and not cut to
    // the sector.
    if (isEmpty(dirty)) {
        dirty = rect;
    } else {
        const double left = std::min(dirty.x, rect.x);
        const double top = std::min(dirty.y, rect.y);
        const double right = std::max(dirty.x + dirty.width, rect.x + rect.width);
        const double bottom = std::max(dirty.y + dirty.height, rect.y + rect.height);
        dirty = CRectangle(left, top, right - left, bottom - top);
    }
    renderList.addUnique(index);
}

// Scans the levels from the first node and each level in filing order. It is true only when the
// view is met before any visible dynamic view; hidden views other than the target do not stop the
// scan.
bool CSectorMap::isInSnapshot(const CSector& sector, const CViewBasePlacement* view, bool leaving) const {
    if (view->isDynamic)
        return false;
    for (auto* level = sector.levels.getFirstNode(); level != sector.levels.getEnd();
         level = sector.levels.getNextNode(level)) {
        const CViewList& views = level->value;
        for (int i = 0; i < views.getCount(); ++i) {
            const CViewBasePlacement* other = views[i];
            if (other == view) {
                if (leaving || isVisible(other))
                    return true;
                // A hidden target that is not leaving is passed over, and any later entry of it is
                // hidden too, so the result ends false.
                continue;
            }
            if (!isVisible(other))
                continue;
            if (other->isDynamic)
                return false;
        }
    }
    return false;
}

void CSectorMap::updateSectors(const CRectangle& rect, CViewBasePlacement* view) {
    if (isEmpty(rect))
        return;
    int left, right, top, bottom;
    convertAreaToSectorRange(rect, left, right, top, bottom);
    for (int c = left; c <= right; ++c) {
        for (int r = top; r <= bottom; ++r) {
            const int index = r * columns + c;
            // A view drawn from the snapshot makes that picture stale, so the snapshot is dropped
            // before the area is marked. A null view only marks.
            if (view != nullptr && isInSnapshot(*sectors[index], view, false))
                sectors[index]->hasSnapshot = 0;
            markDirty(index, rect);
        }
    }
}

void CSectorMap::unfile(int index, CViewBasePlacement* view, const CRectangle& rect) {
    CSector* sector = sectors[index];
    auto* level = sector->levels.findNode(view->zIndex);
    // A view never filed at this z-index leaves the sector untouched and unmarked.
    if (level == nullptr)
        return;
    // Tested before removal, because the scan must still find the view in its level.
    if (isInSnapshot(*sector, view, true))
        sector->hasSnapshot = 0;
    else
        markDirty(index, rect);
    renderList.addUnique(index);
    removeFirst(level->value, view);
}

// The old area is always marked so the old picture is redrawn. Example: previous columns 0..1 and
// next 1..2 file the view into column 2, unfile it from column 0 and keep column 1. The first call
// passes an empty previous rectangle, giving range 0..-1, so the view is filed into every new
// sector.
void CSectorMap::moveView(CViewBasePlacement* view, const CRectangle& previous, const CRectangle& next) {
    int pl, pr, pt, pb, nl, nr, nt, nb;
    convertAreaToSectorRange(previous, pl, pr, pt, pb);
    convertAreaToSectorRange(next, nl, nr, nt, nb);
    for (int c = pl; c <= pr; ++c)
        for (int r = pt; r <= pb; ++r)
            markDirty(r * columns + c, previous);
    // Same sector range: the filing stays as it is, and only the old area was marked.
    if (pl == nl && pr == nr && pt == nt && pb == nb)
        return;
    for (int c = nl; c <= nr; ++c) {
        for (int r = nt; r <= nb; ++r) {
            if (inRange(c, r, pl, pr, pt, pb))
                continue;
            // insertNode gives the level for the view's z-index; addUnique keeps a single entry
            // per level.
            CViewList& views = sectors[r * columns + c]->levels.insertNode(view->zIndex)->value;
            views.addUnique(view);
        }
    }
    for (int c = pl; c <= pr; ++c)
        for (int r = pt; r <= pb; ++r)
            if (!inRange(c, r, nl, nr, nt, nb))
                unfile(r * columns + c, view, previous);
}

void CSectorMap::deleteView(CViewBasePlacement* view, const CRectangle& rect) {
    int left, right, top, bottom;
    convertAreaToSectorRange(rect, left, right, top, bottom);
    // Only the sectors of rect are visited, so rect must cover where the view was filed.
    for (int c = left; c <= right; ++c)
        for (int r = top; r <= bottom; ++r)
            unfile(r * columns + c, view, rect);
}

void CSectorMap::clearSnapshot(const CRectangle& rect) {
    int left, right, top, bottom;
    convertAreaToSectorRange(rect, left, right, top, bottom);
    for (int c = left; c <= right; ++c) {
        for (int r = top; r <= bottom; ++r) {
            const int index = r * columns + c;
            sectors[index]->hasSnapshot = 0;
            renderList.addUnique(index);
        }
    }
}

bool CSectorMap::getIsViewStatic(int index, const CViewBasePlacement* view) const {
    // An index outside the grid gives false instead of reading past the array.
    if (index < 0 || index >= sectors.getCount())
        return false;
    return isInSnapshot(*sectors[index], view, false);
}

CViewBasePlacement* CSectorMap::getViewAt(double x, double y, bool hint) const {
    long long ix = 0, iy = 0;
    // The sector is picked from the rounded point, while the clip test below uses the exact
    // coordinates. Example: (200.4, 50) gives column 1, row 0.
    if (!roundCoordinate(x, ix) || !roundCoordinate(y, iy) || ix < 0 || iy < 0)
        return nullptr;
    const long long column = ix >> kSectorShift;
    const long long row = iy >> kSectorShift;
    if (column >= columns || row >= rows)
        return nullptr;
    const CSector* sector = sectors[static_cast<int>(row * columns + column)];
    CViewBasePlacement* hit = nullptr;
    // Levels are walked from the last node backwards and each level from the last filed view, so
    // the latest visible, non-decorative view whose clip contains the point wins. The hit test
    // keeps the outer loop from continuing after a break.
    for (auto* level = sector->levels.getLastNode(); level != sector->levels.getEnd() && hit == nullptr;
         level = sector->levels.getPrevNode(level)) {
        const CViewList& views = level->value;
        for (int i = views.getCount() - 1; i >= 0; --i) {
            CViewBasePlacement* view = views[i];
            if (!isVisible(view) || view->isDecorative)
                continue;
            const CRectangle& clip = clipOf(view);
            // Half-open test: a point on the right or bottom edge belongs to the neighbour.
            if (clip.x <= x && x < clip.x + clip.width && clip.y <= y && y < clip.y + clip.height) {
                hit = view;
                break;
            }
        }
    }
    if (hit == nullptr)
        return nullptr;
    if (hint) {
        // Walks up through parentView to the nearest view with a non-empty hint; none gives null.
        while (hit != nullptr && hit->hint.empty())
            hit = hit->parentView;
        if (hit == nullptr)
            return nullptr;
    }
    // A redirect replaces the result after the hint walk.
    if (CViewBasePlacement* redirect = hit->getRedirectView())
        return redirect;
    return hit;
}

void CSectorMap::populateSector(int column, int row, CViewBasePlacement* view) {
    int left, right, top, bottom;
    convertAreaToSectorRange(clipOf(view), left, right, top, bottom);
    // The level's list takes the view with add, not addUnique. resize calls this only for sectors
    // it has just made, which start with no levels.
    if (inRange(column, row, left, right, top, bottom))
        sectors[row * columns + column]->levels.insertNode(view->zIndex)->value.add(view);
    // A child may reach beyond its parent's clip rectangle (unclip levels).
    for (int i = 0; i < view->getChildCount(); ++i) {
        // Children that are not CViewBasePlacement or have no parentView are skipped with their
        // whole subtree.
        auto* child = dynamic_cast<CViewBasePlacement*>(view->getChild(i));
        if (child != nullptr && child->parentView != nullptr)
            populateSector(column, row, child);
    }
}

unsigned long CSectorMap::makeSector(CSector*& sector) const {
    sector = new CSector;
    unsigned long error = bitmapSizer(sector->bitmap, kSectorSize, kSectorSize);
    if (error == 0)
        error = bitmapSizer(sector->snapshot, kSectorSize, kSectorSize);
    // On any failure the half-made sector is freed and the out parameter is null.
    if (error) {
        delete sector;
        sector = nullptr;
        return thisSource.passOn(error);
    }
    return 0;
}

unsigned long CSectorMap::resize(CViewBasePlacement* rootView, double width, double height) {
    // Example: 300 pixels give (300 >> 7) + 1 = 3 sectors, and 256 also give 3 because pixel 256
    // starts the third. 0 pixels give 1, and anything at or beyond 16256 gives the cap of 128.
    auto count = [](double pixels) {
        long long rounded = 0;
        // Negative or NaN sizes fall to 0, giving one sector; positive infinity gives the cap.
        if (!roundCoordinate(pixels, rounded) || rounded < 0)
            rounded = pixels > 0 ? static_cast<long long>(kMaxSectorsPerSide) << kSectorShift : 0;
        return static_cast<int>(std::min<long long>((rounded >> kSectorShift) + 1, kMaxSectorsPerSide));
    };
    const int newColumns = count(width);
    const int newRows = count(height);
    // Unchanged counts return at once, without touching the snapshots.
    if (newColumns == columns && newRows == rows)
        return 0;
    isResizing = 1;

    // The new grid is built aside: a failure leaves the old one untouched.
    CArray<CSector*, 8 * static_cast<int>(sizeof(void*))> grid;
    grid.setItemCount(newColumns * newRows);
    CIndexList made;
    for (int r = 0; r < newRows; ++r) {
        for (int c = 0; c < newColumns; ++c) {
            const int index = r * newColumns + c;
            // A sector whose column and row both existed is reused by pointer at the same
            // position.
            if (c < columns && r < rows) {
                grid[index] = sectors[r * columns + c];
                continue;
            }
            if (unsigned long error = makeSector(grid[index])) {
                // Only the sectors made here are freed; reused ones still belong to the old grid,
                // which stays intact.
                for (int i = 0; i < made.getCount(); ++i)
                    delete grid[made[i]];
                isResizing = 0;
                return thisSource.passOn(thisSource.passOn(error));
            }
            made.add(index);
        }
    }

    // The lists name sectors by index: kept sectors move to their new indexes and
    // the lost ones leave the lists.
    auto remap = [&](CIndexList& list) {
        // Example: going from 3 columns to 2, index 5 (row 1, column 2) is dropped and index 4
        // (row 1, column 1) becomes 3.
        CIndexList kept;
        for (int i = 0; i < list.getCount(); ++i) {
            const int c = list[i] % columns;
            const int r = list[i] / columns;
            if (c < newColumns && r < newRows)
                kept.add(r * newColumns + c);
        }
        list.takeOver(kept);
    };
    // With no old grid there is nothing to remap, and the modulo by zero is avoided.
    if (columns > 0) {
        remap(renderList);
        remap(flushList);
    }
    // Old sectors outside the new grid are freed only now, after every allocation has succeeded.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (c >= newColumns || r >= newRows)
                delete sectors[r * columns + c];
    sectors.takeOver(grid);
    columns = newColumns;
    rows = newRows;
    // Every snapshot is invalidated, including those of kept sectors.
    for (int i = 0; i < sectors.getCount(); ++i)
        sectors[i]->hasSnapshot = 0;
    for (int i = 0; i < made.getCount(); ++i) {
        const int index = made[i];
        // New sectors are filed from the whole tree and listed for rendering. Without a root view
        // they stay empty but are still listed.
        if (rootView != nullptr)
            populateSector(index % columns, index / columns, rootView);
        renderList.addUnique(index);
    }
    isResizing = 0;
    return 0;
}

} // namespace kor
