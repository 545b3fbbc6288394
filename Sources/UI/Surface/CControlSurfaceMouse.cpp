// The control surface's pointer: left gestures (element drags with their limits
// and linked moves, the rubber band, the temporary point, the bandwidth mode),
// the right button (the slider stroke, the point popup), the wheel, the slider
// reset, and the hold of the editable groups' updates while a gesture lasts,
// released 0.2 s after it. Each gesture ends in one undo step of groupUndo.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Services/CGlobalSettings.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CWindowSharedData.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/Surface/CControlSurfaceMouse")

namespace kor {

namespace {

// A button value compared with the "button" argument of a move event.
constexpr int kButtonLeft = 76;
// The delay between a gesture's end and the release of the held ui-params.
constexpr double kUnholdSeconds = 0.2;
// Stands for an unbounded half-width in the draw-mode hit bands.
constexpr double kHuge = 1e10;

double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

bool inside(const CRectangle& r, double x, double y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// The band ui-params that a hold covers, in their order.
template <class F> void forHeldParams(CCSGroupStruct* g, F&& f) {
    CUIParam* params[] = {g->paramX, g->paramY, g->paramBandwidth, g->paramFilterMode,
                          g->paramPrevFilterMode};
    for (CUIParam* p : params)
        if (p != nullptr)
            f(p);
}

} // namespace

// Static timer callback. It casts the listened object back to the surface and forwards any error
// under the object's name.
unsigned long CControlSurface::_onUnholdTimer(CObject* object) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->onUnholdTimer())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

void CControlSurface::clearSelection() {
    selectedPoints.setItemCount(0);
    requestActivePoint(noPoint, true);
    isGraphPointDirty = 1;
    redrawWhole();
}

// For a segment drag, the element is the segment's `from` point. The indices are checked against
// the current lists, since these can shrink during a gesture.
CCSPointIndex CControlSurface::getDragElementPoint() const {
    if (dragElement < 0)
        return CCSPointIndex{};
    if (dragIsSegment)
        return dragElement < segments.getCount() ? segments[dragElement].from : CCSPointIndex{};
    return dragElement < drawPoints.getCount() ? drawPoints[dragElement].point : CCSPointIndex{};
}

bool CControlSurface::getDragElementCoords(CPoint& out) const {
    const CCSPointStruct* p = getPointStruct(getDragElementPoint());
    if (p == nullptr)
        return false;
    // Normalised point coordinates are mapped to pixels with y flipped, so y=1 is the graph's top.
    // Example: graphRect.x=10, width=200, p->x=0.25 gives 60.
    out = CPoint{graphRect.x + p->x * graphRect.width, graphRect.y + (1.0 - p->y) * graphRect.height};
    return true;
}

// --- Left button ---

unsigned long CControlSurface::onMousePress(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CView::onMousePress(args))
        return thisSource.at(m_fullName).passOn(error);
    const bool isDoubleClick = argBool(args, "is-double-click");
    const bool isCtrl = argBool(args, "is-ctrl");
    const bool isShift = argBool(args, "is-shift");
    const double x = argDouble(args, "x"), y = argDouble(args, "y");

    // In slider mode a double-click resets the slider under the cursor (and, with Ctrl, its linked
    // slider) instead of starting a gesture.
    if (isDoubleClick && isSliderMode) {
        resetSliderAt(x, y, isCtrl);
        return 0;
    }
    if (isDoubleClick) {
        if (isCtrl) {
            for (int i = 0; i < selectedPoints.getCount(); ++i) {
                const CCSPointIndex p = selectedPoints[i];
                if (isValidPoint(p) && groups[p.group]->paramY != nullptr)
                    groups[p.group]->paramY->reset(p.point);
            }
            // Marks the press so that the matching release returns at once and does not reselect
            // or submit an undo step.
            isResetClick = 1;
            return 0;
        }
        const int n = getNearestDrawPoint(x, y, false);
        if (n >= 0) {
            const CCSPointIndex p = drawPoints[n].point;
            if (p.group != -1 && p.point != -1) {
                togglePointFilterMode(p, false);
                return 0;
            }
        } else if (isDblClickAddPoint && getGroup(0) != nullptr && groups[0]->paramCount != nullptr) {
            // Without group 0 or its count ui-param there is nothing to add to.
            CUIParam* countParam = groups[0]->paramCount;
            const double count = countParam->getRealValue(0);
            // An inactive count ui-param, or one without a bridge, gives a maximum of 0, so no
            // point is added.
            const double max = countParam->checkActiveState() && countParam->bridge != nullptr
                                   ? countParam->bridge->getMaxValue(0)
                                   : 0.0;
            if (!(max > count))
                return 0;
            if (editableGroup != -1) {
                CPoint projection;
                // A double-click on an editable segment inserts the new point at its foot on that
                // segment. Otherwise the point is inserted at the cursor. If no point was
                // inserted, the press goes on as a normal one.
                if (const CCSSegmentStruct* segment = getEditableSegmentAt(x, y, projection)) {
                    if (unsigned long error = insertPointOnSegment(segment, projection))
                        return thisSource.at(m_fullName).passOn(error);
                    return 0;
                }
            }
            bool inserted = false;
            if (unsigned long error = insertPointAt(0, x, y, inserted, false))
                return thisSource.at(m_fullName).passOn(error);
            if (inserted)
                return 0;
        }
    }

    const int k = selectedPoints.getCount();
    hadSelectionAtPress = k > 0 ? 1 : 0;
    isSelectingArea = 0;
    // Every press remembers the selection, so that the release after a segment
    // grab restores it whatever the modifiers.
    pressSelection = selectedPoints;
    bool onSelected = false;
    if (k > 0)
        for (int i = 0; i < drawPoints.getCount() && !onSelected; ++i)
            onSelected = inside(drawPoints[i].rect, x, y) && isSelected(drawPoints[i].point);
    // Shift on a selected point deselects it. A sole selected point is cleared and reselected.
    // Within a larger selection, the hit point becomes active and the others stay selected.
    if (onSelected) {
        if (isShift) {
            selectPointAt(x, y, true, true);
        } else if (k == 1) {
            clearSelection();
            selectPointAt(x, y, false, true);
        } else {
            selectPointAt(x, y, false, true);
        }
    } else if (!isShift) {
        // Near a segment the selection is kept, because the segment press below adds the segment's
        // ends to it.
        if (getNearestSegment(x, y, true) < 0)
            clearSelection();
        selectPointAt(x, y, false, true);
    } else {
        selectPointAt(x, y, true, true);
        // A Shift press that added nothing starts a rubber band, which adds to the selection.
        if (selectedPoints.getCount() == k)
            isSelectingArea = 1;
    }

    // The editable groups' ui-params are held for the whole gesture and released by the unhold
    // timer after the release.
    holdEditableGroups();
    isShiftAtPress = isShift ? 1 : 0;
    isPressed = 1;

    if (selectedPoints.getCount() == 0) {
        isSelectingArea = 1;
        // With nothing selected, Ctrl outside slider mode inserts a temporary point and drags it
        // instead of drawing a rubber band. It is recorded only if exactly one point ends up
        // selected.
        if (isCtrl && !isSliderMode) {
            isSelectingArea = 0;
            bool inserted = false;
            if (unsigned long error = insertPointAt(0, x, y, inserted, true))
                return thisSource.at(m_fullName).passOn(error);
            if (inserted) {
                clearSelection();
                selectPointAt(x, y, false, true);
                insertedPoint = selectedPoints.getCount() == 1 ? selectedPoints[0] : CCSPointIndex{};
            }
        }
    }

    selectAnchor = CPoint{x, y};
    selectArea = CRectangle(0.0, 0.0, 0.0, 0.0);
    clearClipRegion(selectAreaClipRegion);

    if (unsigned long error = pointDrag.start(this, nullptr, isLastGroupVertical != 0, true, false))
        return thisSource.at(m_fullName).passOn(error);

    isDragStarted = 0;
    dragStartPositions.setItemCount(0);
    // The element that the cursor is tied to is the nearest editable point, or else the nearest
    // editable segment. `dragOffset` keeps the cursor's distance from it so that the release can
    // put the cursor back at the same spot.
    dragElement = getNearestDrawPoint(x, y, true);
    dragOffset = CPoint{0.0, 0.0};
    dragIsSegment = dragElement == -1 ? 1 : 0;
    if (dragElement == -1)
        dragElement = getNearestSegment(x, y, true);
    if (const CCSPointStruct* p = getPointStruct(getDragElementPoint()))
        dragOffset = CPoint{x - (graphRect.x + p->x * graphRect.width),
                            y - (graphRect.y + (1.0 - p->y) * graphRect.height)};

    // The limits: the selection's bounding box may travel until its last point
    // reaches the opposite edge; nothing selected cannot move at all.
    double minX = 1.0, maxX = 0.0, minU = 1.0, maxU = 0.0;
    bool any = false;
    for (int i = 0; i < selectedPoints.getCount(); ++i) {
        const CCSPointStruct* p = getPointStruct(selectedPoints[i]);
        // One entry per selection entry, so that each keeps its own start.
        dragStartPositions.add(p != nullptr ? CPoint{p->x, p->y} : CPoint{0.0, 0.0});
        if (p == nullptr)
            continue;
        any = true;
        minX = std::min(minX, p->x);
        maxX = std::max(maxX, p->x);
        // The vertical extent uses 1-y because pixel rows grow downward.
        minU = std::min(minU, 1.0 - p->y);
        maxU = std::max(maxU, 1.0 - p->y);
    }
    // Example: graphRect (0,0,100,100) with selected x values of 0.2 and 0.5 gives a box starting
    // at x=20 with a width of 30. The empty case is a box of negative size at the far corner.
    const CRectangle box =
        any ? CRectangle(graphRect.x + minX * graphRect.width, graphRect.y + minU * graphRect.height,
                         (maxX - minX) * graphRect.width, (maxU - minU) * graphRect.height)
            : CRectangle(graphRect.x + graphRect.width, graphRect.y + graphRect.height, -graphRect.width,
                         -graphRect.height);
    pointDrag.setMinMaxFromRect(graphRect, box);

    // During the gesture, the hover shows the selection.
    hoverPoints = selectedPoints;
    isElementDrag = isSelectingArea ? 0 : 1;
    if (updateTimer != nullptr)
        listenObject(updateTimer->getFullName(), CString("tick"), CString("update-timer"));
    if (unsigned long error = updateExportedReadouts())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CControlSurface::onMouseMove(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CView::onMouseMove(args))
        return thisSource.at(m_fullName).passOn(error);
    const int button = argInt(args, "button");
    const bool isButtonL = argBool(args, "is-button-l"), isButtonR = argBool(args, "is-button-r");
    const bool isAlt = argBool(args, "is-alt"), isCtrl = argBool(args, "is-ctrl");
    const bool isShift = argBool(args, "is-shift");
    const double x = argDouble(args, "x"), y = argDouble(args, "y");

    // Precise motion comes from Shift, or from the right button held during a left drag in slider
    // mode.
    const bool precise = isShift || (isSliderMode && button == kButtonLeft && isButtonR);
    const bool recordLinkedMoves = isSliderMode && isCtrl;
    // Ctrl locks x during the drag, except while a temporary point is being dragged, which keeps
    // the lock it already has.
    if (!isSliderMode && insertedPoint == CCSPointIndex{})
        pointDrag.isLockX = isCtrl ? 1 : 0;
    const bool bothButtons = isButtonL && isButtonR && button == kButtonLeft;
    const bool altDrag = isButtonL && !isButtonR && button == kButtonLeft && isAlt;
    // Bandwidth mode lasts only while both buttons, or Alt with the left button, are held. Any
    // other move ends it.
    if (isBandwidthMode && !bothButtons && !altDrag)
        stopBandwidthMode();

    // The branches are tried in order: bandwidth, draw stroke, rubber band, element drag, and
    // finally plain hover when no button gesture is running.
    if (!isSliderMode && (bothButtons || altDrag) && hoverPoints.getCount() > 0) {
        if (unsigned long error = handleBandwidthMode(x, y, isShift))
            return thisSource.at(m_fullName).passOn(error);
        if (isPressed)
            calcWeakUpdates();
    } else if (isBandwidthMode) {
        if (isPressed)
            calcWeakUpdates();
    } else if (isDrawMode) {
        handleDrawMode(x, y);
        calcWeakUpdates();
    } else if (isSelectingArea) {
        if (unsigned long error = handleSelectArea(x, y))
            return thisSource.at(m_fullName).passOn(error);
        if (isPressed)
            calcWeakUpdates();
    } else if (isPressed) {
        CPoint cursor;
        // When the cursor is outside the view, the drag holds the cursor in place.
        const bool within = getCursorCoords(cursor, true);
        handlePointDrag(x, y, recordLinkedMoves, precise, !within);
        calcWeakUpdates();
    } else {
        hoverAt(x, y);
    }
    if (unsigned long error = updateExportedReadouts())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// The x and y arguments are unused; motion comes from `pointDrag`. Each point moves from its own
// start position, so deltas never pile up.
void CControlSurface::handlePointDrag(double, double, bool recordLinkedMoves, bool precise, bool holdCursor) {
    pointDrag.update(precise);
    if (holdCursor)
        pointDrag.holdCursor();
    // A dead zone of one pixel before the drag moves anything; once it has moved,
    // a cursor back near its start puts the points back near theirs.
    if (!isDragStarted && pointDrag.getCursorDistance() < 1.0)
        return;
    // The drag's pixel offset from the start is turned into graph units. Example: posX=50 on a
    // graph 200 pixels wide gives dx=0.25.
    const double dx = pointDrag.posX / graphRect.width;
    const double dy = pointDrag.posY / graphRect.height;

    // The first real move switches the selected bands on and registers the drag element's group x,
    // y and bandwidth ui-params with the undo step.
    if (dragElement != -1 && !isDragStarted) {
        isDragStarted = 1;
        // A band that is off is switched on, one step each; not the temporary
        // band, which keeps the type it was made with: the release removes it
        // without a step, and the switch would leave one behind.
        for (int i = 0; i < selectedPoints.getCount(); ++i)
            if (selectedPoints[i].group != -1 && selectedPoints[i].point != -1 &&
                isValidPoint(selectedPoints[i]) && selectedPoints[i] != insertedPoint)
                togglePointFilterMode(selectedPoints[i], true);
        if (CCSGroupStruct* g = getGroup(getDragElementPoint().group)) {
            gestureParams.setItemCount(0);
            for (CUIParam* p : {g->paramX, g->paramY, g->paramBandwidth})
                if (p != nullptr) {
                    gestureParams.add(p);
                    groupUndo.registerParamChange(p);
                }
        }
    }

    for (int i = 0; i < selectedPoints.getCount() && i < dragStartPositions.getCount(); ++i) {
        const CCSPointIndex index = selectedPoints[i];
        if (!isValidPoint(index))
            continue;
        CCSGroupStruct* g = groups[index.group];
        CCSPointStruct* p = g->getPoint(index.point);
        const CPoint& s = dragStartPositions[i];
        // A positive minDistance keeps a point at least that far from its neighbours, along x in
        // horizontal groups and along y in vertical ones. Example: minDistance 0.05 with a left
        // neighbour at 0.3 gives v ≥ 0.35.
        const bool spaced = g->minDistance > 0.0;
        if (!p->isFixedX) {
            double v = s.x + dx;
            if (!g->isVertical && spaced) {
                if (index.point > 0)
                    v = std::max(v, g->getPoint(index.point - 1)->x + g->minDistance);
                if (index.point + 1 < g->pointCount)
                    v = std::min(v, g->getPoint(index.point + 1)->x - g->minDistance);
            }
            p->x = clamp01(v);
            updateGroupPoint(index);
        }
        if (!p->isFixedY) {
            // dy is subtracted because pixel rows grow downward while point y grows upward.
            double v = s.y - dy;
            if (g->isVertical && spaced) {
                if (index.point > 0)
                    v = std::max(v, g->getPoint(index.point - 1)->y + g->minDistance);
                if (index.point + 1 < g->pointCount)
                    v = std::min(v, g->getPoint(index.point + 1)->y - g->minDistance);
            }
            p->y = clamp01(v);
            updateGroupPoint(index);
        }
        // With Ctrl in slider mode, each point's linked-group twin at the same index gets one
        // pending move. Each motion event subtracts that event's delta from it.
        if (recordLinkedMoves) {
            const CCSPointIndex linked{g->linkedGroup, index.point};
            CCSMoveStruct* move = nullptr;
            for (int m = 0; m < pendingMoves.getCount() && move == nullptr; ++m)
                if (pendingMoves[m].point == linked)
                    move = &pendingMoves[m];
            if (move == nullptr) {
                move = &pendingMoves.add();
                move->point = linked;
            }
            if (!p->isFixedX)
                move->hasX = 1;
            if (!p->isFixedY)
                move->hasY = 1;
            move->dx -= pointDrag.deltaX / graphRect.width;
            move->dy -= pointDrag.deltaY / graphRect.height;
        }
    }

    // Groups with pending updates are reordered after every move, so points that pass each other
    // keep their order.
    for (auto* node = pendingGroupUpdates.getFirstNode(); node != nullptr;
         node = pendingGroupUpdates.getNextNode(node))
        reorderGroupPoints(node->key);
    for (auto* node = pendingPointUpdates.getFirstNode(); node != nullptr;
         node = pendingPointUpdates.getNextNode(node))
        reorderGroupPoints(node->key);
    scrollToPointStart();
}

unsigned long CControlSurface::onMouseRelease(CMap<CString, CAttribute>& args) {
    const double x = argDouble(args, "x"), y = argDouble(args, "y");
    if (isResetClick) {
        isResetClick = 0;
        return 0;
    }
    bool hasTarget = false;
    CPoint target;
    // In tablet mode, the cursor is not put back on the dragged element.
    if ((globalSettings == nullptr || !globalSettings->m_tabletMode) && getDragElementCoords(target)) {
        target.x += dragOffset.x;
        target.y += dragOffset.y;
        hasTarget = true;
    }

    bool madeTempPoint = false;
    // The temporary point is deleted on release. Its bandwidth is kept in `newPointBandwidth`, and
    // the gesture's undo step is cancelled.
    if (insertedPoint != CCSPointIndex{}) {
        if (isValidPoint(insertedPoint)) {
            if (CUIParam* bw = groups[insertedPoint.group]->paramBandwidth)
                newPointBandwidth = bw->getRealValue(insertedPoint.point);
            if (unsigned long error = deletePoint(insertedPoint, true))
                return thisSource.at(m_fullName).passOn(error);
        }
        insertedPoint = CCSPointIndex{};
        madeTempPoint = true;
    }

    // A release less than a pixel from the press, without Shift at the press and outside bandwidth
    // mode, counts as a click and reselects under the cursor.
    if (!isShiftAtPress && std::hypot(pointDrag.posX, pointDrag.posY) < 1.0 && !isBandwidthMode) {
        const int n = getNearestDrawPoint(x, y, true);
        if (n < 0 || !isSelected(drawPoints[n].point))
            clearSelection();
        if (unsigned long error = selectPointAt(x, y, false, true))
            return thisSource.at(m_fullName).passOn(error);
        // A click on empty space with nothing selected before, on a surface with a single group,
        // writes 0 to that group's reset ui-param.
        if (!hadSelectionAtPress && (selectArea.width < 1e-05 || selectArea.height < 1e-05) &&
            selectedPoints.getCount() == 0 && groups.getCount() == 1 && groups[0]->paramReset != nullptr) {
            const double zero = 0.0;
            groups[0]->paramReset->setRealValue(0, &zero);
        }
    }
    hadSelectionAtPress = 0;

    if (isSelectingArea) {
        for (int i = 0; i < drawPoints.getCount(); ++i) {
            const CCSDrawPoint& dp = drawPoints[i];
            // The rubber band selects by each draw point's position, not by its rect, and skips
            // points already selected.
            if (inside(selectArea, dp.position.x, dp.position.y) && !isSelected(dp.point))
                selectedPoints.add(dp.point);
        }
        if (selectedPoints.getCount() == 1 && (activePoint.group == -1 || activePoint.point == -1))
            requestActivePoint(selectedPoints[0], true);
    }

    // A segment grab selected its ends for the drag only.
    if (pressSegment != -1)
        selectedPoints = pressSelection;
    pressSegment = -1;

    // The selection size is read before slider mode clears it, and it names the undo step.
    const int count = selectedPoints.getCount();
    if (isSliderMode)
        selectedPoints.setItemCount(0);

    // What the gesture changed since the update timer's last tick is written
    // before its step closes: written after, it would miss this step and join
    // the next gesture's.
    if (unsigned long error = sendGroupUpdates())
        return thisSource.at(m_fullName).passOn(error);
    if (madeTempPoint)
        groupUndo.submitCancelled();
    else
        groupUndo.submit(CString(count > 1 ? "Filter group position change" : "Filter position change"));

    gestureParams.setItemCount(0);
    pointDrag.stop();
    stopBandwidthMode();
    isSelectingArea = 0;
    isPressed = 0;
    isShiftAtPress = 0;

    // A second flush after the undo step and the reset of the press state sends anything these
    // steps queued.
    if (unsigned long error = resetFocus())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = sendGroupUpdates())
        return thisSource.at(m_fullName).passOn(error);
    if (isElementDrag) {
        isElementDrag = 0;
        // The cursor is moved back onto the dragged element at the offset taken at the press.
        if (hasTarget)
            moveCursorInView(target, false);
        dragElement = -1;
    }
    if (updateTimer != nullptr)
        unlistenObject(updateTimer->getFullName(), CString("tick"));
    // Starts the unhold timer, so the ui-params are released 0.2 s later.
    if (unsigned long error = unholdEditableGroups())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updateExportedReadouts())
        return thisSource.at(m_fullName).passOn(error);
    calcWeakUpdates();
    // The base class sees the release only after all the surface's own handling.
    if (unsigned long error = CView::onMouseRelease(args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Bandwidth mode ---

unsigned long CControlSurface::startBandwidthMode() {
    if (isBandwidthMode)
        return 0;
    isBandwidthMode = 1;
    if (unsigned long error = bandwidthDrag.start(this, nullptr, false, true, true))
        return thisSource.at(m_fullName).passOn(error);
    // One start bandwidth is stored per selection entry, with the same index, so
    // `handleBandwidthMode` pairs them by position.
    dragStartBandwidths.setItemCount(0);
    for (int i = 0; i < selectedPoints.getCount(); ++i) {
        const CCSPointStruct* p = getPointStruct(selectedPoints[i]);
        dragStartBandwidths.add(p != nullptr ? p->bandwidth : 0.0);
    }
    return 0;
}

unsigned long CControlSurface::handleBandwidthMode(double x, double y, bool precise) {
    if (!isBandwidthMode)
        if (unsigned long error = startBandwidthMode())
            return thisSource.at(m_fullName).passOn(error);
    bandwidthDrag.update(precise);
    const double w = viewArea != nullptr ? viewArea->totalRect.width : 0.0;
    const double h = viewArea != nullptr ? viewArea->totalRect.height : 0.0;
    // A cursor outside the view's size is held in place.
    if (x < 0.0 || y < 0.0 || x > w || y > h)
        bandwidthDrag.holdCursor();
    // Horizontal motion alone drives bandwidth. A whole graph width adds 1.
    const double d = bandwidthDrag.posX / graphRect.width;
    for (int i = 0; i < selectedPoints.getCount() && i < dragStartBandwidths.getCount(); ++i) {
        CCSPointStruct* p = getPointStruct(selectedPoints[i]);
        if (p == nullptr)
            continue;
        const double v = dragStartBandwidths[i] + d;
        // Once any point would leave [0,1] by more than a small tolerance, the drag's limits are
        // recomputed automatically; the value itself is clamped.
        if (v < -0.0001 || v > 1.0001)
            bandwidthDrag.setMinMaxAuto();
        p->bandwidth = clamp01(v);
        updateGroupPoint(selectedPoints[i]);
    }
    return 0;
}

void CControlSurface::stopBandwidthMode() {
    if (!isBandwidthMode)
        return;
    isBandwidthMode = 0;
    bandwidthDrag.stop();
    // The point drag's cursor is held so that it does not jump to where the bandwidth drag left
    // it.
    pointDrag.holdCursor();
}

// --- Right button ---

unsigned long CControlSurface::onMousePressR(CMap<CString, CAttribute>& args) {
    const double x = argDouble(args, "x"), y = argDouble(args, "y");
    if (unsigned long error = CView::onMousePressR(args))
        return thisSource.at(m_fullName).passOn(error);
    // Outside slider mode, the hold is released at once (through the timer) before the point popup
    // opens. In slider mode it lasts through the draw stroke.
    holdEditableGroups();
    if (!isSliderMode) {
        if (windowSharedData != nullptr)
            windowSharedData->pressedViewPath = CString();
        if (unsigned long error = unholdEditableGroups())
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = showPopupForPointAt(x, y))
            return thisSource.at(m_fullName).passOn(error);
    } else {
        // The stroke starts at the press position, so the first `handleDrawMode` call sees a
        // stroke of zero length. That call moves only the slider whose band contains the press.
        drawModeLastPos = CPoint{x, y};
        hoverPoints.setItemCount(0);
        hoverPoint = CCSPointIndex{};
        isGraphPointDirty = 1;
        redrawWhole();
        hoverSlider = CCSPointIndex{};
        isDrawMode = 1;
        gestureParams.setItemCount(0);
        handleDrawMode(x, y);
    }
    if (updateTimer != nullptr)
        listenObject(updateTimer->getFullName(), CString("tick"), CString("update-timer"));
    requestAreaUpdate();
    return 0;
}

unsigned long CControlSurface::onMouseReleaseR(CMap<CString, CAttribute>& args) {
    // The stroke's remaining changes are flushed before its single undo step is submitted.
    if (unsigned long error = sendGroupUpdates())
        return thisSource.at(m_fullName).passOn(error);
    groupUndo.submit(CString("Filter position change"));
    gestureParams.setItemCount(0);
    isDrawMode = 0;
    requestAreaUpdate();
    if (updateTimer != nullptr)
        unlistenObject(updateTimer->getFullName(), CString("tick"));
    if (unsigned long error = unholdEditableGroups())
        return thisSource.at(m_fullName).passOn(error);
    stopBandwidthMode();
    if (unsigned long error = CView::onMouseReleaseR(args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// Moves each editable slider that the stroke from the last position to the current one lies on or
// crosses. Horizontal groups set x where the stroke meets the slider's row; vertical groups set y
// where it meets the column.
void CControlSurface::handleDrawMode(double x, double y) {
    const double px = drawModeLastPos.x, py = drawModeLastPos.y;
    drawModeLastPos = CPoint{x, y};
    const int count = drawPoints.getCount();
    if (count == 0)
        return;
    const double loX = std::min(px, x), hiX = std::max(px, x);
    const double loY = std::min(py, y), hiY = std::max(py, y);
    double halfX = kHuge, halfY = kHuge;
    // Half the spacing of the first two draw points is the half-width of every slider's band. With
    // one point, the band is unbounded.
    if (count >= 2) {
        halfY = (drawPoints[1].position.y - drawPoints[0].position.y) / 2.0;
        halfX = (drawPoints[1].position.x - drawPoints[0].position.x) / 2.0;
    }
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i)
        if (isGroupEditableActive(drawPoints[i].point.group)) {
            if (first < 0)
                first = i;
            last = i;
        }
    // The share of the stroke from its last position to where it crossed c.
    auto crossing = [](double c, double lo, double hi, double from, double to, double& f) {
        if (!(c > lo && c < hi))
            return false;
        f = std::fabs(to - from) <= std::numeric_limits<double>::epsilon()
                ? 1.0
                : std::fabs((c - from) / (to - from));
        return f > 0.0;
    };
    for (int i = 0; i < count; ++i) {
        const CCSDrawPoint& dp = drawPoints[i];
        if (!isGroupEditableActive(dp.point.group) || !isValidPoint(dp.point))
            continue;
        CCSGroupStruct* g = groups[dp.point.group];
        CCSPointStruct* p = g->getPoint(dp.point.point);
        double f = 0.0;
        if (!g->isVertical) {
            const double c = dp.position.y;
            // The first and last sliders get an unbounded outer half, so strokes past the ends
            // still reach them.
            const double lo = i == 0 ? kHuge : halfY, hi = i == count - 1 ? kHuge : halfY;
            if (y > c - lo && y < c + hi)
                f = 1.0;
            else if (!crossing(c, loY, hiY, py, y, f))
                continue;
            // Example: a stroke from (10,0) to (30,40) crossing a row at c=10 gives f=0.25, so x
            // is set at pixel 15.
            p->x = clamp01((px + f * (x - px) - graphRect.x) / graphRect.width);
            updateGroupPoint(dp.point);
            // Only the first changed ui-param of a stroke is registered with the undo step.
            if (gestureParams.getCount() == 0 && g->paramX != nullptr) {
                groupUndo.registerParamChange(g->paramX);
                gestureParams.add(g->paramX);
            }
        } else {
            const double c = dp.position.x;
            // Vertical groups take their unbounded ends from the first and last editable draw
            // points, not from the list's ends.
            const double lo = i == first ? kHuge : halfX, hi = i == last ? kHuge : halfX;
            if (x > c - lo && x < c + hi)
                f = 1.0;
            else if (!crossing(c, loX, hiX, px, x, f))
                continue;
            p->y = clamp01(1.0 - (py + f * (y - py) - graphRect.y) / graphRect.height);
            updateGroupPoint(dp.point);
            if (gestureParams.getCount() == 0 && g->paramY != nullptr) {
                groupUndo.registerParamChange(g->paramY);
                gestureParams.add(g->paramY);
            }
        }
    }
}

// --- Wheel, enter and exit ---

unsigned long CControlSurface::onMouseWheel(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CView::onMouseWheel(args))
        return thisSource.at(m_fullName).passOn(error);
    const double wheel = globalSettings != nullptr ? globalSettings->m_mouseWheelFactor : 1.0;
    const double shift = globalSettings != nullptr ? globalSettings->m_shiftKeyFactor : 1.0;
    // The step is the wheel delta times the wheel factor, times the Shift factor when Shift is
    // held.
    const double step = (argBool(args, "is-shift") ? shift : 1.0) * wheel * argDouble(args, "delta", 0.0);
    if (isSliderMode) {
        if (hoverSlider.group == -1 || hoverSlider.point == -1 || isPressed)
            return 0;
        // The hovered slider moves along x unless x is fixed, in which case it moves along y. The
        // change is one combined undo step.
        if (isGroupEditableActive(hoverSlider.group)) {
            if (CCSPointStruct* p = getPointStruct(hoverSlider)) {
                groupUndo.startCombining();
                // The changed ui-param joins first: the step is named after it.
                CCSGroupStruct* g = groups[hoverSlider.group];
                groupUndo.registerParamChange(!p->isFixedX ? g->paramX : g->paramY);
                if (!p->isFixedX)
                    p->x = clamp01(p->x + step);
                else
                    p->y = clamp01(p->y + step);
                updateGroupPoint(hoverSlider);
                if (unsigned long error = sendGroupUpdates())
                    return thisSource.at(m_fullName).passOn(error);
                calcWeakUpdates();
                groupUndo.submit(CString());
            }
        }
    } else {
        // While a gesture is pressed, the wheel changes the bandwidth of every selected point
        // within the gesture's own undo step. Otherwise it changes the hovered point's bandwidth
        // as a separate combined step.
        if (!isPressed)
            groupUndo.startCombining();
        CInitArray<CCSPointIndex> targets;
        if (isPressed)
            targets = selectedPoints;
        else
            targets.add(hoverPoint);
        bool first = true;
        for (int i = 0; i < targets.getCount(); ++i) {
            const CCSPointIndex index = targets[i];
            CCSPointStruct* p = getPointStruct(index);
            if (p == nullptr)
                continue;
            // The bandwidth joins before the flush writes x and y too: the step
            // is named after it.
            groupUndo.registerParamChange(groups[index.group]->paramBandwidth);
            p->bandwidth = clamp01(p->bandwidth + step);
            updateGroupPoint(index);
            if (unsigned long error = sendGroupUpdates())
                return thisSource.at(m_fullName).passOn(error);
            // Outside a gesture, the wheeled point becomes the active point and the selection is
            // cleared.
            if (first && !isPressed) {
                clearSelection();
                requestActivePoint(index, true);
            }
            first = false;
        }
        if (!isPressed)
            groupUndo.submit(CString());
    }
    if (hoverPoint.group != -1 && hoverPoint.point != -1)
        if (unsigned long error = updateExportedReadouts())
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CControlSurface::onMouseEnter() {
    if (unsigned long error = CView::onMouseEnter())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updateExportedReadouts())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CControlSurface::onMouseExit() {
    if (unsigned long error = CView::onMouseExit())
        return thisSource.at(m_fullName).passOn(error);
    hoverPoints.setItemCount(0);
    hoverPoint = CCSPointIndex{};
    isGraphPointDirty = 1;
    redrawWhole();
    hoverSegment = -1;
    if (unsigned long error = updateExportedReadouts())
        return thisSource.at(m_fullName).passOn(error);
    calcWeakUpdates();
    return 0;
}

// --- Slider reset ---

void CControlSurface::resetSliderAt(double x, double y, bool alsoLinked) {
    if (!isSliderMode)
        return;
    const int n = getNearestDrawPoint(x, y, true);
    if (n >= 0 && isValidPoint(drawPoints[n].point)) {
        const CCSPointIndex index = drawPoints[n].point;
        CCSGroupStruct* g = groups[index.group];
        // Resets every held band ui-param of the nearest slider. With `alsoLinked`, the linked
        // group's ui-params at the same index are reset too, if that group has a point there.
        forHeldParams(g, [&](CUIParam* p) { p->reset(index.point); });
        if (alsoLinked) {
            CCSGroupStruct* linked = getGroup(g->linkedGroup);
            if (linked != nullptr && linked->pointCount > index.point)
                forHeldParams(linked, [&](CUIParam* p) { p->reset(index.point); });
        }
    }
    hoverPoints.setItemCount(0);
    hoverPoint = CCSPointIndex{};
    isGraphPointDirty = 1;
    redrawWhole();
    hoverSlider = CCSPointIndex{};
}

// --- Hold of updates ---

void CControlSurface::holdEditableGroups() {
    for (int g = 0; g < groups.getCount(); ++g)
        if (groups[g]->isEditable)
            forHeldParams(groups[g], [](CUIParam* p) {
                // A ui-param that is already held is left alone. Otherwise its pending set is
                // cleared before the hold begins.
                if (!p->held) {
                    p->pendingSet.clear();
                    p->holdUpdates();
                }
            });
}

unsigned long CControlSurface::unholdEditableGroups() {
    // A running unhold timer is first fired by hand, so the previous hold ends before a new 0.2 s
    // timer replaces it.
    if (unholdTimer != nullptr)
        if (unsigned long error = doUnholdEditableGroups())
            return thisSource.at(m_fullName).passOn(error);
    CMap<CString, CAttribute> args;
    args.insertNode("interval")->value.setDouble(kUnholdSeconds);
    CObject* timer = nullptr;
    if (unsigned long error =
            createChild(timer, CString("core:timer"), CString("unhold-timer"), false, &args, nullptr))
        return thisSource.at(m_fullName).passOn(error);
    unholdTimer = timer;
    if (timer != nullptr)
        listenObject(timer->getFullName(), CString("tick"), CString("unhold-timer"));
    return 0;
}

// Releases the timer, then unholds every held ui-param of the editable groups. All are tried even
// after a failure, and the first error is returned.
unsigned long CControlSurface::doUnholdEditableGroups() {
    if (unholdTimer != nullptr) {
        unholdTimer->releaseBridged();
        unholdTimer = nullptr;
    }
    unsigned long first = 0;
    for (int g = 0; g < groups.getCount(); ++g)
        if (groups[g]->isEditable)
            forHeldParams(groups[g], [&](CUIParam* p) {
                const unsigned long error = p->unholdUpdates();
                if (first == 0)
                    first = error;
            });
    if (first != 0)
        return thisSource.at(m_fullName).passOn(first);
    return 0;
}

unsigned long CControlSurface::onUnholdTimer() {
    if (unsigned long error = doUnholdEditableGroups())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
