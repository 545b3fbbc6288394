// What lies under a position of the control surface (draw points, segments,
// slider bars), the hover state, click selection, the rubber band's geometry and
// stepping the active point.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Foundation/CMap.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Surface/CControlSurface.h"

KOR_ERROR_SOURCE("Sources/UI/Surface/CControlSurfaceHitTest")

namespace kor {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

bool contains(const CRectangle& r, double x, double y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

double distance(const CPoint& a, const CPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

// Searches from the last draw point down to the first. Because `<=` lets a later-visited entry
// replace an equal distance, a tie goes to the lowest index. A point counts only if the position
// lies inside its rect; among those, the one whose position is nearest wins. Returns -1 when no
// rect contains the position.
int CControlSurface::getNearestDrawPoint(double x, double y, bool editableOnly) const {
    double best = NoHitDistance;
    int result = -1;
    for (int i = drawPoints.getCount() - 1; i >= 0; --i) {
        const CCSDrawPoint& dp = drawPoints[i];
        if (editableOnly && !isGroupEditableActive(dp.point.group))
            continue;
        if (!contains(dp.rect, x, y))
            continue;
        const double d = distance(CPoint{x, y}, dp.position);
        if (d <= best) {
            best = d;
            result = i;
        }
    }
    return result;
}

// Returns NoHitDistance when p is closer than MinDistToSegmentVertex to either end, so presses
// near a vertex are left to the point tests. Past either end, it returns the distance to that end.
// Only an inner projection is written to `projection`. Example: a=(0,0), b=(10,0), p=(4,3) gives
// dot=40, len2=100, t=0.4, q=(4,0) and a distance of 3.
double CControlSurface::getDistancePointToSegment(const CPoint& p, const CPoint& a, const CPoint& b,
                                                  CPoint* projection) {
    const double dA = distance(p, a);
    if (dA < MinDistToSegmentVertex)
        return NoHitDistance;
    const double dB = distance(p, b);
    if (dB < MinDistToSegmentVertex)
        return NoHitDistance;
    // `dot` is the length of the projection of a→p on a→b, scaled by |ab|. Comparing it with 0 and
    // with len2 tells whether the foot falls before a, beyond b or between them.
    const double abX = b.x - a.x, abY = b.y - a.y;
    const double dot = abX * (p.x - a.x) + abY * (p.y - a.y);
    if (dot <= 0.0)
        return dA;
    const double len2 = abX * abX + abY * abY;
    if (dot >= len2)
        return dB;
    if (!(len2 > kEpsilon))
        return NoHitDistance;
    // `t` is the foot's share of the way from a to b, in the open range (0,1) at this point.
    const double t = dot / len2;
    const CPoint q{a.x + t * abX, a.y + t * abY};
    if (projection != nullptr)
        *projection = q;
    return distance(p, q);
}

int CControlSurface::getNearestSegment(double x, double y, bool editableOnly) const {
    // Segment points are offset by the view area's origin, so the position is shifted by the same
    // amount before measuring.
    const double ox = viewArea != nullptr ? viewArea->totalRect.x : 0.0;
    const double oy = viewArea != nullptr ? viewArea->totalRect.y : 0.0;
    const CPoint p{x + ox, y + oy};
    // Only segments strictly closer than MaxDistToSegment can win. Because the test is strict, the
    // first of two equal distances is kept.
    double best = MaxDistToSegment;
    int result = -1;
    for (int i = 0; i < segments.getCount(); ++i) {
        const CCSSegmentStruct& s = segments[i];
        if (editableOnly && !isGroupEditableActive(s.from.group))
            continue;
        // A segment needs at least two points, and only its first two are measured.
        if (s.points.getCount() < 2)
            continue;
        const double d = getDistancePointToSegment(p, s.points[0], s.points[1], nullptr);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

// Returns the first matching segment of the editable group, not the nearest. Returns null when no
// group is editable.
CCSSegmentStruct* CControlSurface::getEditableSegmentAt(double x, double y, CPoint& projection) const {
    if (editableGroup == -1)
        return nullptr;
    const double ox = viewArea != nullptr ? viewArea->totalRect.x : 0.0;
    const double oy = viewArea != nullptr ? viewArea->totalRect.y : 0.0;
    const CPoint p{x + ox, y + oy};
    for (int i = 0; i < segments.getCount(); ++i) {
        const CCSSegmentStruct& s = segments[i];
        if (s.from.group != editableGroup || s.points.getCount() < 2)
            continue;
        CPoint q;
        if (getDistancePointToSegment(p, s.points[0], s.points[1], &q) < MaxDistToSegment) {
            // The foot is shifted back by the view area's origin so the caller gets it in its own
            // coordinates.
            projection = CPoint{q.x - ox, q.y - oy};
            return const_cast<CCSSegmentStruct*>(&s);
        }
    }
    return nullptr;
}

// Returns the first editable-group draw point whose rect holds the position, in index order, or
// `noPoint`. The returned reference points into `drawPoints` or at `noPoint`.
const CCSPointIndex& CControlSurface::getEditablePointAt(double x, double y) const {
    if (editableGroup == -1)
        return noPoint;
    for (int i = 0; i < drawPoints.getCount(); ++i) {
        const CCSDrawPoint& dp = drawPoints[i];
        if (dp.point.group == editableGroup && contains(dp.rect, x, y))
            return dp.point;
    }
    return noPoint;
}

// True if any selected draw point's rect contains the position.
bool CControlSurface::findSelectedPointsAt(double x, double y) const {
    for (int i = 0; i < drawPoints.getCount(); ++i)
        if (contains(drawPoints[i].rect, x, y) && isSelected(drawPoints[i].point))
            return true;
    return false;
}

// Only points of editable active groups are hovered. A segment is looked for only when no point is
// hovered.
void CControlSurface::hoverAt(double x, double y) {
    hoverSegment = -1;
    const int n = getNearestDrawPoint(x, y, true);
    hoverPoints.setItemCount(0);
    if (n >= 0) {
        hoverPoints.add(drawPoints[n].point);
        hoverPoint = drawPoints[n].point;
    } else {
        hoverPoint = CCSPointIndex{};
    }
    // The graph is redrawn before the segment and slider hovers below are set.
    isGraphPointDirty = 1;
    redrawWhole();
    if (hoverPoints.getCount() == 0)
        hoverSegment = getNearestSegment(x, y, true);
    hoverSlider = CCSPointIndex{};
    // Slider rects beyond MaxSliders are ignored even if `sliderCount` is larger.
    for (int i = 0; i < sliderCount && i < MaxSliders; ++i)
        if (contains(sliderRects[i], x, y)) {
            hoverSlider = sliderPoints[i];
            break;
        }
}

// Always returns 0. The redraw is requested even when there are no draw points and the call does
// nothing else.
unsigned long CControlSurface::selectPointAt(double x, double y, bool toggle, bool editableOnly) {
    isGraphPointDirty = 1;
    redrawWhole();
    if (drawPoints.getCount() == 0)
        return 0;
    const int n = getNearestDrawPoint(x, y, editableOnly);
    // A miss on every point falls back to the nearest segment. If one is found, both of its end
    // points are added to the selection.
    if (n < 0) {
        if (segments.getCount() == 0) {
            pressSegment = -1;
        } else {
            pressSegment = getNearestSegment(x, y, editableOnly);
            if (pressSegment >= 0) {
                const CCSSegmentStruct& s = segments[pressSegment];
                // A segment drags up and down only (until the press restarts the
                // tracker, which clears the lock).
                pointDrag.isLockX = 1;
                selectedPoints.addUnique(s.from);
                selectedPoints.addUnique(s.to);
            }
        }
    } else {
        const CCSPointIndex p = drawPoints[n].point;
        // A toggle on an already selected point deselects it. If it was the active point, the
        // surface first drops to no active point.
        if (toggle && selectedPoints.getCount() > 0 && isSelected(p)) {
            if (p == activePoint)
                requestActivePoint(noPoint, true);
            for (int i = 0; i < selectedPoints.getCount(); ++i)
                if (selectedPoints[i] == p) {
                    selectedPoints.removeAt(i);
                    break;
                }
        } else {
            requestActivePoint(p, true);
            selectedPoints.addUnique(p);
        }
    }
    calcWeakUpdates();
    return 0;
}

unsigned long CControlSurface::handleSelectArea(double x, double y) {
    selectCorner = CPoint{x, y};
    // The rubber band is normalised from the anchor and the current corner, so a drag up or left
    // still gives a positive width and height.
    selectArea = CRectangle(std::min(x, selectAnchor.x), std::min(y, selectAnchor.y), std::fabs(x - selectAnchor.x),
                            std::fabs(y - selectAnchor.y));
    changeClipRegion(selectAreaClipRegion, selectArea);
    // Image positions are computed for the vertical and horizontal bands at two alignments,
    // (-1,-1) and (1,1), all aligned to the band's clip region.
    getAlignedImageCoords(ImageBandVertical, true, -1, -1, selectAreaClipRegion, selectAreaImagePos[0]);
    getAlignedImageCoords(ImageBandHorizontal, true, -1, -1, selectAreaClipRegion, selectAreaImagePos[1]);
    getAlignedImageCoords(ImageBandVertical, true, 1, 1, selectAreaClipRegion, selectAreaImagePos[2]);
    getAlignedImageCoords(ImageBandHorizontal, true, 1, 1, selectAreaClipRegion, selectAreaImagePos[3]);
    return 0;
}

// Replaces the whole selection with the one point and makes it active. An invalid point leaves
// everything as it was.
void CControlSurface::selectPoint(const CCSPointIndex& point) {
    if (!isValidPoint(point))
        return;
    selectedPoints.setItemCount(0);
    selectedPoints.add(point);
    requestActivePoint(point, true);
    isGraphPointDirty = 1;
    redrawWhole();
}

unsigned long CControlSurface::selectNextActivePoint(int step) {
    if (groups.getCount() == 0)
        return 0;
    // With no active point, stepping starts at the first point of group 0 whatever the direction.
    if (activePoint.group == -1 || activePoint.point == -1) {
        selectPoint(CCSPointIndex{0, 0});
        return 0;
    }
    // Left to right; draw points in one pixel column keep their draw order.
    CMap<long long, CCSPointIndex> order;
    for (int i = 0; i < drawPoints.getCount(); ++i) {
        // The key is the truncated pixel column times 1000. A taken key is bumped by one, so up to
        // 1000 points in one column keep their order. Example: two points at x=12.7 get the keys
        // 12000 and 12001.
        long long key = static_cast<long long>(drawPoints[i].imagePos.x) * 1000;
        while (order.findNode(key) != nullptr)
            ++key;
        order.insertNode(key)->value = drawPoints[i].point;
    }
    CInitArray<CCSPointIndex> listed;
    for (auto* node = order.getFirstNode(); node != nullptr && node != order.getEnd(); node = order.getNextNode(node))
        listed.add(node->value);
    CCSPointIndex target = activePoint;
    if (listed.getCount() > 0) {
        int k = -1;
        for (int i = 0; i < listed.getCount(); ++i)
            if (listed[i] == activePoint) {
                k = i;
                break;
            }
        // An active point missing from the list leaves k at -1. A step of 1 then gives 0 (the
        // first point), and a step of -1 gives -2, which wraps to the last point.
        k += step;
        if (k < 0)
            k = listed.getCount() - 1;
        else if (k >= listed.getCount())
            k = 0;
        target = listed[k];
        // If the listed point is no longer valid, it falls back to its group's first point when
        // stepping forward and to its last point when stepping back.
        if (!isValidPoint(target)) {
            const CCSGroupStruct* g = getGroup(target.group);
            target.point = step > 0 || g == nullptr ? 0 : g->pointCount - 1;
        }
    }
    selectPoint(target);
    return 0;
}

unsigned long CControlSurface::onSelNext() {
    // Forwards the error from the step with this view's name attached.
    if (unsigned long error = selectNextActivePoint(1))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CControlSurface::onSelPrev() {
    if (unsigned long error = selectNextActivePoint(-1))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
