// The control surface's active point (asked of the selection ui-param, set by its
// report), the redraw after hover and selection changes and "current-graph-point".
#include <cmath>
#include <limits>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Surface/CControlSurface.h"

KOR_ERROR_SOURCE("Sources/UI/Surface/CControlSurfaceSelection")

namespace kor {

namespace {
// Moves smaller than this do not count as a change of a slider's point.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
} // namespace

// Does not change activePoint itself; it writes the selection ui-params, whose report sets it.
// When asked, the pending request is dropped first. The old group's ui-param gets 0 unless the new
// group's ui-param uses the same bridge, which the new value then overwrites. The new one gets the
// point index plus 1, so point 2 writes 3 and point -1 writes 0.
void CControlSurface::requestActivePoint(const CCSPointIndex& point, bool clearRequested) {
    if (clearRequested)
        requestedActivePoint = CCSPointIndex{};
    const CCSGroupStruct* oldGroup = getGroup(activePoint.group);
    const CCSGroupStruct* newGroup = getGroup(point.group);
    CUIParam* oldSel = oldGroup != nullptr ? oldGroup->paramSel : nullptr;
    CUIParam* newSel = newGroup != nullptr ? newGroup->paramSel : nullptr;
    if (oldSel != nullptr && oldSel->bridge != nullptr && (newSel == nullptr || newSel->bridge != oldSel->bridge)) {
        const double zero = 0.0;
        oldSel->setRealValue(0, &zero);
    }
    if (newSel != nullptr) {
        const double value = point.point + 1.0;
        newSel->setRealValue(0, &value);
    }
}

// A valid point becomes active, is published as "curpos-band-sel" and joins selectedPoints once.
// Any other point clears the active point and publishes -1 but leaves selectedPoints alone. The
// area is redrawn only when the active point really changed.
unsigned long CControlSurface::updateActivePoint(const CCSPointIndex& point) {
    const CCSPointIndex old = activePoint;
    if (isValidPoint(point)) {
        activePoint = point;
        if (unsigned long error = setAttribute("curpos-band-sel", point.point, true))
            return thisSource.at(m_fullName).passOn(error);
        selectedPoints.addUnique(point);
    } else {
        if (unsigned long error = setAttribute("curpos-band-sel", -1, true))
            return thisSource.at(m_fullName).passOn(error);
        activePoint = CCSPointIndex{};
    }
    if (activePoint != old)
        requestAreaUpdate();
    return 0;
}

// Walks backwards so that each removal leaves the entries still to be checked at their indices.
void CControlSurface::validateSelectedPoints() {
    for (int i = selectedPoints.getCount() - 1; i >= 0; --i)
        if (!isValidPoint(selectedPoints[i]))
            selectedPoints.removeAt(i);
}

// Outside the slider presentation any change redraws the whole area. In it, the records are
// rebuilt with a full redraw whenever their count differs from the draw points. Otherwise only the
// bars whose point moved, or whose hover or selection changed, are redrawn.
void CControlSurface::calcWeakUpdates() {
    if (!isSliderMode) {
        requestAreaUpdate();
        return;
    }
    if (weakUpdates.getCount() != drawPoints.getCount()) {
        weakUpdates.setItemCount(0);
        for (int i = 0; i < drawPoints.getCount(); ++i) {
            CCSWeakUpdateStruct& record = weakUpdates.add();
            record.point = drawPoints[i].point;
            if (const CCSPointStruct* p = getPointStruct(record.point))
                record.position = CPoint{p->x, p->y};
            record.isHovered = isHovered(record.point) ? 1 : 0;
            record.isSelected = isSelected(record.point) ? 1 : 0;
        }
        requestAreaUpdate();
        return;
    }
    for (int i = 0; i < weakUpdates.getCount(); ++i) {
        CCSWeakUpdateStruct& record = weakUpdates[i];
        const CCSPointStruct* p = getPointStruct(record.point);
        if (p == nullptr)
            continue;
        const bool moved =
            std::fabs(p->x - record.position.x) > kEpsilon || std::fabs(p->y - record.position.y) > kEpsilon;
        const int hovered = isHovered(record.point) ? 1 : 0;
        const int selected = isSelected(record.point) ? 1 : 0;
        if (!moved && hovered == record.isHovered && selected == record.isSelected)
            continue;
        record.isHovered = hovered;
        record.isSelected = selected;
        record.position = CPoint{p->x, p->y};
        // Only points with a slider bar, index below sliderCount, have a rectangle to redraw.
        if (record.point.point < sliderCount) {
            isSurfaceDirty = 1;
            CRectangle rect = sliderRects[record.point.point];
            if (viewArea != nullptr) {
                // A horizontal bar's rectangle is widened to the full width of the area and a
                // vertical bar's to its full height, so the whole row or column repaints.
                if (!groups[record.point.group]->isVertical) {
                    rect.x = 0.0;
                    rect.width = viewArea->totalRect.width;
                } else {
                    rect.y = 0.0;
                    rect.height = viewArea->totalRect.height;
                }
            }
            redrawArea(rect);
        }
    }
}

unsigned long CControlSurface::updateCurrentGraphPointAttr(bool force) {
    // The hovered point wins over the active one.
    const CCSPointIndex point = hoverPoint.group != -1 && hoverPoint.point != -1 ? hoverPoint : activePoint;
    if (isValidPoint(point)) {
        CUIParam* mode = groups[point.group]->paramFilterMode;
        if (mode != nullptr) {
            // A rounded filter mode of 0 or less publishes -1 unless force is set; mode 2.4 rounds
            // to 2 and publishes the point.
            const double f = std::round(mode->getRealValue(point.point));
            if (f > 0.0 || force) {
                if (unsigned long error = setAttribute("current-graph-point", point.point, true))
                    return thisSource.at(m_fullName).passOn(error);
                return 0;
            }
        }
    }
    if (unsigned long error = setAttribute("current-graph-point", -1, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
