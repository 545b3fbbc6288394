// CView: clip regions, the compositing of one sector (drawAll), the primitives and
// the diagnostic dump.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"

KOR_ERROR_SOURCE("Sources/UI/CView")

namespace kor {

namespace {

// a clipped by b, as the region update clips (on whole pixels).
CRectangleInt intersect(const CRectangleInt& a, const CRectangleInt& b) {
    // Sums are taken in 64 bits so x + width cannot overflow. A disjoint a collapses to zero size:
    // a at x 10, width 50 and b at x 40, width 100 give x 40, width 20.
    const int64_t bRight = static_cast<int64_t>(b.x) + b.width, bBottom = static_cast<int64_t>(b.y) + b.height;
    const int64_t left = std::min<int64_t>(std::max<int64_t>(b.x, a.x), bRight);
    const int64_t top = std::min<int64_t>(std::max<int64_t>(b.y, a.y), bBottom);
    const int64_t right = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(a.x) + a.width, b.x), bRight);
    const int64_t bottom = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(a.y) + a.height, b.y), bBottom);
    return CRectangleInt{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                         static_cast<int32_t>(bottom - top)};
}

} // namespace

// --- Clip regions ---

int CView::addClipRegion() {
    // The first region added gets no base and becomes region 0. Each later region is clipped by
    // region 0, so region 0 must be added first.
    auto* region = new CViewClipRegion(clipRegions.getCount() > 0 ? clipRegions[0] : nullptr);
    clipRegions.add(region);
    return clipRegions.getCount() - 1;
}

void CView::changeClipRegion(int index, const CRectangle& rect) {
    // Regions up to totalClipRegionIndex are not changed by these calls, and requests for them are
    // ignored without a log line.
    if (index <= totalClipRegionIndex)
        return;
    if (index >= clipRegions.getCount()) {
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "Unknown clip region %i", index);
        echoText(EchoStrBuf1, m_fullName);
        return;
    }
    // rect is relative to the view, and adding the total rect's origin gives window pixels: rect
    // (5, 5, 20, 10) with the view at (100, 40) requests (105, 45, 20, 10). Without a view area,
    // the last known total rect is used.
    const CRectangle& total = viewArea != nullptr ? viewArea->totalRect : lastTotalRect;
    clipRegions[index]->requestedRect = CRectangle(rect.x + total.x, rect.y + total.y, rect.width, rect.height);
    clipRegions[index]->doUpdate();
}

void CView::clearClipRegion(int index) {
    if (index <= totalClipRegionIndex)
        return;
    if (index >= clipRegions.getCount()) {
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "Unknown clip region %i", index);
        echoText(EchoStrBuf1, m_fullName);
        return;
    }
    clipRegions[index]->requestedRect = CRectangle();
    clipRegions[index]->doUpdate();
}

CRectangleInt CView::getClip(int region) const {
    if (region < 0 || region >= clipRegions.getCount())
        return CRectangleInt{};
    // sectorColumn and sectorRow are set by drawAll, so the result only fits the sector being
    // drawn.
    const CRectangleInt& entry = clipRegions[region]->getEntry(sectorColumn, sectorRow);
    // An empty entry is returned as it is, keeping its offset with zero size.
    if (entry.width == 0 || entry.height == 0)
        return entry;
    if (drawRect.width == 0 || drawRect.height == 0)
        return CRectangleInt{};
    // The entry is narrowed to drawRect, the area passed to drawAll.
    return intersect(entry, drawRect);
}

CRectangleInt CView::primitiveClip(int region, const char* what) const {
    // Region 0 still clips; drawing with it is only reported in the log.
    if (region == 0) {
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "%s CLIP 0", what);
        echoText(EchoStrBuf1, m_fullName);
    }
    return getClip(region);
}

// --- Compositing ---

void CView::drawAppearance(const CMorphState& appearance) {
    imageRangeName = appearance.imageSetRange;
    // Views with shared colours leave the colour state alone here.
    if (!isSharedColors && colors != nullptr)
        colors->selectColorState(appearance.colorState);
    draw();
}

void CView::drawAll(CLinearBitmap* bitmap, int sector, const CRectangleInt& rect) {
    if (bitmap == nullptr || viewArea == nullptr)
        return;
    const CRectangle& clip = viewArea->clipRect;
    // Nothing is drawn for a view whose visible part is 0.1 pixel or less on a side, or whose
    // opacity is below 0.001. The negated tests also skip NaN values.
    if (!(clip.width > 0.1 && clip.height > 0.1))
        return;
    if (!(cumulativeOpacity >= 0.001))
        return;
    const CSectorMap* map = rootView != nullptr ? rootView->sectorMap.get() : nullptr;
    if (map == nullptr || map->columns <= 0 || sector < 0)
        return;
    // Sectors are numbered row by row: with 8 columns, sector 19 is column 3, row 2, and
    // sectorRect's corner lies 3 sector sizes across and 2 down.
    sectorColumn = sector % map->columns;
    sectorRow = sector / map->columns;
    sectorRect.x = sectorColumn * kSectorSize;
    sectorRect.y = sectorRow * kSectorSize;
    drawRect = rect;
    currentBitmap = bitmap;

    const double opacity = cumulativeOpacity;
    // A translucent view draws into a copy of the area in work bitmap 0, which is merged back with
    // the view's opacity at the end. Without that bitmap, the view draws at full opacity.
    const bool translucent = opacity < 0.999 && workBitmaps[0] != nullptr;
    if (translucent) {
        workBitmaps[0]->copyFromArea(*bitmap, rect);
        currentBitmap = workBitmaps[0];
    }
    isDrawnDisabled = getIsDisabled() ? 1 : 0;

    // A morph needs work bitmaps 1 and 2; without them, only the starting appearance is drawn.
    if (!isMorphRunning || workBitmaps[1] == nullptr || workBitmaps[2] == nullptr) {
        drawAppearance(morph.from);
    } else {
        // Each appearance is drawn onto a copy of the target and merged back. At position 0.3 the
        // start is merged with weight 0.7, then the end, drawn over a copy of that result, with
        // weight 0.3. Below 0.01 or above 0.99, the side that would not show is skipped.
        const double m = morph.position;
        CLinearBitmap* target = currentBitmap;
        workBitmaps[1]->copyFromArea(*target, rect);
        currentBitmap = workBitmaps[1];
        imageRangeName = morph.from.imageSetRange;
        if (m < 0.99) {
            drawAppearance(morph.from);
            target->mergeFromArea(*workBitmaps[1], 1.0 - m, rect);
        }
        workBitmaps[2]->copyFromArea(*target, rect);
        currentBitmap = workBitmaps[2];
        imageRangeName = morph.to.imageSetRange;
        if (m > 0.01) {
            drawAppearance(morph.to);
            target->mergeFromArea(*workBitmaps[2], m, rect);
        }
        currentBitmap = target;
    }
    if (isDebugInvertArea)
        drawInvertedRect(totalClipRegionIndex);
    if (translucent)
        bitmap->mergeFromArea(*workBitmaps[0], opacity, rect);
    // Restored so the current bitmap does not stay on a work bitmap after the pass.
    currentBitmap = bitmap;
}

// --- Primitives ---

void CView::drawFilledRect(int region, const CColor* color, int level) {
    const CRectangleInt clip = primitiveClip(region, "drawFilledRect");
    if (currentBitmap == nullptr)
        return;
    // A disabled view draws every filled rectangle in the disabled colour, whatever colour was
    // passed.
    if (isDrawnDisabled && colors != nullptr)
        color = colors->getDisabledColor();
    currentBitmap->drawFilledRect(clip, color, level);
}

void CView::drawInvertedRect(int region) {
    const CRectangleInt clip = primitiveClip(region, "drawInvertedRect");
    if (currentBitmap != nullptr)
        currentBitmap->drawInvertedRect(clip, 0xFF, 0xFF, 0xFF, 0x40);
}

CBrush* CView::findBrush(double width) const {
    if (brushSet == nullptr)
        return nullptr;
    // Picks the brush whose width is closest, and ties keep the earlier brush: with widths 1, 2
    // and 4, asking for 3 gives 2. An empty set gives null, and the callers then draw nothing.
    CBrush* best = nullptr;
    double nearest = 99999.0;
    for (int i = 0; i < brushSet->getCount(); ++i) {
        CBrush* brush = brushSet->getBrush(i);
        const double distance = std::fabs(brush->width - width);
        if (distance < nearest) {
            nearest = distance;
            best = brush;
        }
    }
    return best;
}

void CView::drawPolyLine(const CInitArray<CPoint, 32>& points, double width, double opacity, const CColor* color,
                         int level) {
    CBrush* brush = findBrush(width);
    if (brush == nullptr || currentBitmap == nullptr)
        return;
    // Points are in window pixels, and the negative sector origin moves them into the sector. The
    // line is clipped by the view's total clip region, not by a region the caller chooses.
    currentBitmap->drawPolyLine(points, -sectorRect.x, -sectorRect.y, brush, getClip(totalClipRegionIndex), color,
                                level, opacity);
}

void CView::drawPolyLineFast(const CInitArray<CPoint, 32>& points, const CColor* color, int level) {
    if (currentBitmap == nullptr)
        return;
    currentBitmap->drawPolyLineFast(points, -sectorRect.x, -sectorRect.y, getClip(totalClipRegionIndex), color,
                                    level);
}

void CView::drawWaveform(const CRectangle& rect, CWaveform& waveform, const CColor* lineColor, int lineLevel,
                         const CColor* fillColor, int fillLevel, bool bars, double value, double width) {
    CBrush* brush = findBrush(width);
    if (brush == nullptr || currentBitmap == nullptr)
        return;
    currentBitmap->drawWaveform(rect, waveform, -sectorRect.x, -sectorRect.y, getClip(totalClipRegionIndex),
                                lineColor, lineLevel, fillColor, fillLevel, bars, value, brush);
}

// --- The dump ---

unsigned long CView::debugObjects(CObject* object, int depth) {
    // Four spaces per depth level, up to 512.
    const CString indent = [&] {
        CString text;
        for (int i = 0; i < depth * 4 && i < 512; ++i)
            text.append(" ");
        return text;
    }();
    const CString indentText = indent.convertToASCII();
    for (const auto& attribute : object->getAttributes()) {
        // The name attribute is left out of the dump.
        if (attribute.key.equalsText("name"))
            continue;
        const CString* value = attribute.value.getString();
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "%s%s=\"%s\"", indentText.c_str(),
                      attribute.key.convertToASCII().c_str(), value != nullptr ? value->convertToASCII().c_str() : "");
        echoText(EchoStrBuf1, m_fullName);
    }
    for (int i = 0; i < object->getChildCount(); ++i) {
        CObject* child = object->getChild(i);
        const CString tag = child->getClassTag().convertToASCII();
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "%s<%s>    ", indentText.c_str(), tag.c_str());
        echoText(EchoStrBuf1, m_fullName);
        // A child's error stops the dump and is passed on; that child's closing tag is not
        // written.
        if (unsigned long error = debugObjects(child, depth + 1))
            return thisSource.at(m_fullName).passOn(error);
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "%s</%s>    ", indentText.c_str(), tag.c_str());
        echoText(EchoStrBuf1, m_fullName);
    }
    return 0;
}

} // namespace kor
