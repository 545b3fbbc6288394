// The frame view: nine cells laid out from the corner images, drawn edge by edge.
#include "UI/Controls/CFrame.h"

#include <algorithm>

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CFrame")

namespace kor {

namespace {

// Cell k (column by column) is row k % 3 of column k / 3; its image in the table.
int imageOfCell(int cell) {
    // Cell 1 (row 1, column 0) reads entry 3, image 1; cell 4, the centre, reads -1.
    return CFrame::BorderIndices[(cell % 3) * 3 + cell / 3];
}

constexpr int kAlignStart = -1;
constexpr int kAlignEnd = 1;

} // namespace

// Row by row: images 6, 7, 4, 5 in the top-left, top-right, bottom-left and bottom-right corners,
// and -1 in the centre, which has no image.
const int CFrame::BorderIndices[9] = {6, 3, 7, 1, -1, 2, 4, 0, 5};

CObject* CFrame::create(const CObjectHandlers* handlers) {
    auto* frame = new CFrame;
    frame->setHandlers(handlers);
    return frame;
}

void CFrame::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
}

CFrame::~CFrame() = default;

unsigned long CFrame::init() {
    if (unsigned long error = CView::init())
        return thisSource.at(m_fullName).passOn(error);
    hasBorders = getBoolAttribute("has-borders", false);
    isFixedFrame = getBoolAttribute("is-fixed-frame", false);
    // The nine clip regions exist only with borders; without them draw fills the total clip region
    // and never touches cellClips.
    if (hasBorders)
        for (int& clip : cellClips)
            clip = addClipRegion();
    return 0;
}

unsigned long CFrame::attrImageSet() {
    if (unsigned long error = CView::attrImageSet())
        return thisSource.at(m_fullName).passOn(error);
    // The fill colour comes from the image set, so it is read again at the next draw.
    isFillColorDirty = true;
    return 0;
}

unsigned long CFrame::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long error = CView::handleViewAreaUpdate(total, clip))
        return thisSource.at(m_fullName).passOn(error);
    // Layout is only flagged here and recomputed in draw.
    isLayoutDirty = true;
    return 0;
}

void CFrame::updateFrameAreas() {
    // Cleared first, so an area too small to lay out leaves nothing drawn.
    hasAreas = false;
    const CRectangle& total = viewArea->totalRect;
    // A fixed frame lays out within the clip rectangle's size instead of the total's.
    const CRectangle& frame = isFixedFrame ? viewArea->clipRect : total;
    const double w = frame.width, h = frame.height;
    if (w < 0.1 || h < 0.1)
        return;
    auto size = [this](int index, double& iw, double& ih) {
        iw = ih = 0.0;
        getFirstLayerSize(index, true, iw, ih);
    };
    double w6, h6, w4, h4, w5, h5, w7, h7;
    size(6, w6, h6);
    size(4, w4, h4);
    size(5, w5, h5);
    size(7, w7, h7);
    // Each border is the larger of its two corner images: left from images 6 and 4, top from 6 and
    // 7.
    double left = std::max(w6, w4), right = std::max(w5, w7);
    double top = std::max(h6, h7), bottom = std::max(h5, h4);
    // Too-wide borders shrink equally: w 20 with left 16 and right 8 loses 2 from each, giving 14
    // and 6.
    if (left + right > w) {
        const double excess = (left + right - w) * 0.5;
        left -= excess;
        right -= excess;
    }
    if (top + bottom > h) {
        const double excess = (top + bottom - h) * 0.5;
        top -= excess;
        bottom -= excess;
    }
    // With w 100, left 10 and right 12 the columns start at 0, 10 and 88, with widths 10, 78 and
    // 12.
    const double xs[3] = {0.0, left, w - right}, ws[3] = {left, w - left - right, right};
    const double ys[3] = {0.0, top, h - bottom}, hs[3] = {top, h - top - bottom, bottom};
    for (int cell = 0; cell < 9; ++cell) {
        const int column = cell / 3, row = cell % 3;
        CRectangle rect{0, 0, 0, 0};
        // A cell narrower or shorter than 0.1 gets an empty rectangle.
        if (ws[column] > 0.1 && hs[row] > 0.1)
            rect = CRectangle{xs[column], ys[row], ws[column], hs[row]};
        if (isFixedFrame) {
            // Shifts the cell by the clip rectangle's offset from the total one.
            rect.x += viewArea->clipRect.x - total.x;
            rect.y += viewArea->clipRect.y - total.y;
        }
        changeClipRegion(cellClips[cell], rect);
        // hasAreas follows the top-left corner cell alone.
        if (cell == 0)
            hasAreas = rect.width > 0.0 && rect.height > 0.0;
    }
}

void CFrame::updateFrameCoords() {
    for (int cell = 0; cell < 9; ++cell) {
        const int image = imageOfCell(cell);
        if (image < 0)
            continue;
        const int column = cell / 3, row = cell % 3;
        // The right column and bottom row align to their far edge, the rest to the start, so each
        // corner image sits in its corner.
        getAlignedImageCoords(image, true, column == 2 ? kAlignEnd : kAlignStart, row == 2 ? kAlignEnd : kAlignStart,
                              cellClips[cell], cellCoords[cell]);
    }
}

void CFrame::draw() {
    const void* palette = viewRoot != nullptr && viewRoot->getColors() != nullptr ? viewRoot->getColors()->palette
                                                                                   : nullptr;
    // Read again after an image set change or when the root's palette pointer changes.
    if (isFillColorDirty || palette != fillPalette) {
        isFillColorDirty = false;
        fillPalette = palette;
        fillColor = nullptr;
        fillIntensity = 0;
        getFirstLayerColor(5, true, fillColor, fillIntensity);
    }
    if (!hasBorders) {
        if (fillColor != nullptr)
            drawFilledRect(totalClipRegionIndex, fillColor, fillIntensity);
        return;
    }
    if (isLayoutDirty) {
        isLayoutDirty = false;
        updateFrameAreas();
        updateFrameCoords();
    }
    if (!hasAreas)
        return;
    // The centre cell is filled, not drawn with an image.
    if (fillColor != nullptr)
        drawFilledRect(cellClips[4], fillColor, fillIntensity);
    // Corners once, edges repeated along their cells: the left column, the top
    // and bottom edges, the right column.
    struct Piece {
        int cell;
        bool tileX, tileY;
    };
    // Cells 1 and 7 (the side edges) tile vertically, 3 and 5 (top and bottom) horizontally; cell
    // 4 has no entry.
    constexpr Piece pieces[] = {{0, false, false}, {1, false, true}, {2, false, false}, {3, true, false},
                                {5, true, false},  {6, false, false}, {7, false, true}, {8, false, false}};
    for (const Piece& p : pieces)
        drawImage(imageOfCell(p.cell), true, cellCoords[p.cell], cellClips[p.cell], 1.0, p.tileX, p.tileY);
}

} // namespace kor
