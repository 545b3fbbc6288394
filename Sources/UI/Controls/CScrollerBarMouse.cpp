// The scroller bar's mouse handling (hit test, drags of the thumb and its handles,
// paging, the wheel, snapshots on a double-click) and its drawing.
#include "UI/Controls/CScrollerBar.h"

#include <cmath>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/CViewColors.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CScrollerBar")

namespace kor {

namespace {

// Compared with a move event's "button" argument: a left-button move in a popup window starts a
// drag, and a right-button body drag on a resizeable bar changes the ratio instead of the offset.
constexpr int kButtonLeft = 76;  // 'L'
constexpr int kButtonRight = 82; // 'R'

// An event's number, where one that is not finite counts as 0 like a missing one:
// offsets and ratios written from it stay finite.
double finiteArg(const CMap<CString, CAttribute>& args, const char* name) {
    const double value = argDouble(args, name);
    return std::isfinite(value) ? value : 0.0;
}

// start ≤ coordinate < start + size on both axes.
bool contains(const CRectangle& r, double x, double y) {
    // Half-open on both axes: for r.x = 0 and r.width = 10, x = 9.9 is inside and x = 10 is not,
    // so a point on the shared edge of two touching areas belongs only to the area that starts
    // there.
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

} // namespace

// Any value other than the two handles, AreaNone included, gives the body's rectangle, so callers
// that centre the cursor check dragArea first.
const CRectangle& CScrollerBar::hitArea(int area) const {
    return area == AreaEndHandle ? endHandleArea : area == AreaStartHandle ? startHandleArea : bodyArea;
}

// Redraws only on a real change, so repeated calls with the same area cost nothing.
void CScrollerBar::setHover(int area) {
    if (hoverArea == area)
        return;
    hoverArea = area;
    redraw();
}

// The first area hit wins; a pan hits the body wherever it is and never a handle. A press on the
// area already dragged returns at once, which lets onMouseMove call this on every left-button move
// in a popup window without restarting the drag. With no area hit, no drag under way and a left
// press, the press pages instead.
unsigned long CScrollerBar::startDrag(double x, double y, bool isRight, bool isPan, bool allowPage) {
    const double length = barLength();
    for (int area = AreaBody; area <= AreaStartHandle; ++area) {
        const bool hit = area == AreaBody ? isPan || contains(bodyArea, x, y) : !isPan && contains(hitArea(area), x, y);
        if (!hit)
            continue;
        if (dragArea == area)
            return 0;
        dragArea = area;
        // Handle drags always hide the cursor; a body drag hides it on a pan, a right press or
        // when thumbLength exceeds scrollRatio; a popup drag never hides it.
        isDragHidingCursor = area == AreaBody ? isPan || isRight || thumbLength > scrollRatio : true;
        if (isPopupDrag)
            isDragHidingCursor = false;
        if (unsigned long err = dragInfo.start(this, nullptr, isVertical, isDragHidingCursor, false))
            return thisSource.at(getFullName()).passOn(err);
        // A fixed-size bar limits the drag, in pixels, to offsets 0 to 1 - scrollRatio: with
        // length 200, scrollOffset 0.25 and scrollRatio 0.5 the limits are -50 and +50, which take
        // the offset to 0 and to 0.5.
        if (!isResizeable)
            dragInfo.setMinMax(-scrollOffset * length, (1.0 - scrollRatio - scrollOffset) * length);
        return 0;
    }
    if (allowPage && dragArea == AreaNone && !isRight) {
        // The side of the body that was pressed sets the sign: with scrollRatio 0.2, a press
        // before the body sends delta -2 with "scroll-start" and one after it +2.
        const bool before = isVertical ? y < bodyArea.y : x < bodyArea.x;
        CMap<CString, CAttribute> args;
        args.insertNode(CString("delta"))->value.setDouble(scrollRatio * 10.0 * (before ? -1.0 : 1.0));
        if (unsigned long err = runEvent(CString("scroll-start"), args))
            return thisSource.at(getFullName()).passOn(err);
    }
    return 0;
}

// The bar's own "mouse-press" commands run first, so they see every press even without a scrolled
// view.
unsigned long CScrollerBar::onMousePress(CMap<CString, CAttribute>& args) {
    if (unsigned long err = runCommand("mouse-press", &args))
        return thisSource.at(getFullName()).passOn(err);
    if (scrolledView == nullptr)
        return 0;
    const bool isPan = argBool(args, "is-pan");
    // A left double-click switches snapshot instead of starting a drag when snapshots are enabled;
    // a pan double-click still drags.
    if (argBool(args, "is-double-click") && !isPan && isSnapshotsEnabled) {
        if (unsigned long err = switchSnapshot())
            return thisSource.at(getFullName()).passOn(err);
        return 0;
    }
    if (unsigned long err = startDrag(finiteArg(args, "x"), finiteArg(args, "y"), false, isPan, true))
        return thisSource.at(getFullName()).passOn(err);
    // A pan shows the body highlighted, since draw uses "Hilite" while hoverArea is AreaBody; the
    // redraw happens even if the hover already was the body.
    if (isPan) {
        hoverArea = AreaBody;
        redraw();
    }
    return 0;
}

// Unlike the left press this needs no scrolled view and ignores double-clicks; isRight true keeps
// startDrag from paging although allowPage is true.
unsigned long CScrollerBar::onMousePressR(CMap<CString, CAttribute>& args) {
    if (unsigned long err = runCommand("mouse-press-r", &args))
        return thisSource.at(getFullName()).passOn(err);
    const bool isPan = argBool(args, "is-pan");
    if (unsigned long err = startDrag(finiteArg(args, "x"), finiteArg(args, "y"), true, isPan, true))
        return thisSource.at(getFullName()).passOn(err);
    if (isPan) {
        hoverArea = AreaBody;
        redraw();
    }
    return 0;
}

unsigned long CScrollerBar::onMouseMove(CMap<CString, CAttribute>& args) {
    if (unsigned long err = runCommand("mouse-move", &args))
        return thisSource.at(getFullName()).passOn(err);
    const double length = barLength();
    // A bar shorter than 0.1 is ignored, which keeps the division by length below from blowing up.
    if (length < 0.1)
        return 0;
    const double x = finiteArg(args, "x");
    const double y = finiteArg(args, "y");
    const bool isPan = argBool(args, "is-pan");
    const int button = argInt(args, "button");
    // In a popup window a left-button move itself starts the drag, without paging; isPopupDrag
    // keeps startDrag from hiding the cursor.
    if (button == kButtonLeft && viewRoot != nullptr && viewRoot->getBoolAttribute(CString("is-popup-window"), false)) {
        isPopupDrag = true;
        if (unsigned long err = startDrag(x, y, false, isPan, false))
            return thisSource.at(getFullName()).passOn(err);
    }
    bool found = false;
    bool changed = false;
    // With no drag, the first area under the pointer becomes the hover (a pan hovers nothing);
    // during a drag only the pass for dragArea does any work.
    for (int area = AreaBody; area <= AreaStartHandle; ++area) {
        if (dragArea == AreaNone) {
            if (!isPan && contains(hitArea(area), x, y) && !found) {
                found = true;
                if (hoverArea != area) {
                    hoverArea = area;
                    changed = true;
                }
            }
            continue;
        }
        if (area != dragArea)
            continue;
        dragInfo.update(argBool(args, "is-shift"));
        if (isDragHidingCursor && (x < 0.0 || y < 0.0 || x > lastTotalRect.width || y > lastTotalRect.height))
            dragInfo.holdCursor();
        // Pixels become a fraction of the bar: deltaY 20 on a vertical bar of length 200 gives
        // 0.1.
        double delta = (isVertical ? dragInfo.deltaY : dragInfo.deltaX) / length;
        unsigned long err = 0;
        // Moving the end handle forward by 0.1 adds 0.1 to the ratio and moving the start handle
        // forward by 0.1 takes 0.1 away; a right-button body drag on a resizeable bar changes the
        // ratio (sign flipped when vertical), any other body drag moves the offset.
        if (area == AreaEndHandle) {
            err = setScrollRatio(scrollRatio + delta, -1, true);
        } else if (area == AreaStartHandle) {
            err = setScrollRatio(scrollRatio - delta, 1, true);
        } else if (isResizeable && button == kButtonRight) {
            if (isVertical)
                delta = -delta;
            err = setScrollRatio(scrollRatio + delta, 0, true);
        } else {
            err = setScrollOffset(scrollOffset + delta, true, true);
        }
        if (err)
            return thisSource.at(getFullName()).passOn(err);
    }
    // Without a drag and with nothing under the pointer, the hover is cleared and redrawn on every
    // such move, even when it already was AreaNone.
    if (!found && dragArea == AreaNone) {
        hoverArea = AreaNone;
        redraw();
    } else if (changed) {
        redraw();
    }
    return 0;
}

// Every left release, drag or not, goes through endLeftDrag and so fires "scroll-stop", which also
// closes paging begun by "scroll-start".
unsigned long CScrollerBar::onMouseRelease(CMap<CString, CAttribute>& args) {
    if (unsigned long err = runCommand("mouse-release", &args))
        return thisSource.at(getFullName()).passOn(err);
    if (unsigned long err = endLeftDrag(argBool(args, "is-pan")))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CScrollerBar::onMouseReleaseR(CMap<CString, CAttribute>& args) {
    if (unsigned long err = runCommand("mouse-release-r", &args))
        return thisSource.at(getFullName()).passOn(err);
    endRightDrag(argBool(args, "is-pan"));
    return 0;
}

// A press on the bar that is let go over another view reaches the bar as a cancel.
// It ends the drag and the paging as a release does: otherwise the bar would stay
// in its drag (the view's own changes ignored, the cursor hidden) until the next
// release over it.
unsigned long CScrollerBar::onMouseCancel() {
    if (unsigned long err = CView::onMouseCancel())
        return thisSource.at(getFullName()).passOn(err);
    if (unsigned long err = endLeftDrag(false))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CScrollerBar::onMouseCancelR() {
    if (unsigned long err = CView::onMouseCancelR())
        return thisSource.at(getFullName()).passOn(err);
    endRightDrag(false);
    return 0;
}

// The cursor is centred on the dragged area only when hidden, and before dragArea is reset, since
// afterwards hitArea would give the body's rectangle.
unsigned long CScrollerBar::endLeftDrag(bool isPan) {
    const CHIDInfo* record = getHIDInfo();
    if (record != nullptr && !record->isCursorVisible && dragArea != AreaNone)
        dragInfo.center(hitArea(dragArea));
    dragArea = AreaNone;
    if (isPan) {
        hoverArea = AreaNone;
        redraw();
    }
    dragInfo.stop();
    if (unsigned long err = runEvent(CString("scroll-stop")))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

// Unlike endLeftDrag this centres the cursor whether or not it is hidden, fires no "scroll-stop"
// and clears the hover only on a pan; dragInfo.stop runs even with no drag under way.
void CScrollerBar::endRightDrag(bool isPan) {
    if (dragArea != AreaNone) {
        if (!isPan) {
            dragInfo.center(hitArea(dragArea));
        } else {
            hoverArea = AreaNone;
            redraw();
        }
        dragArea = AreaNone;
    }
    dragInfo.stop();
}

unsigned long CScrollerBar::onMouseWheel(CMap<CString, CAttribute>& args) {
    if (dragArea != AreaNone)
        return 0;
    if (hoverArea != AreaNone)
        setHover(AreaNone);
    const double delta = finiteArg(args, "delta");
    unsigned long err = isResizeable ? setScrollRatio(scrollRatio + 0.1 * delta, 0, true)
                                     : setScrollOffset(scrollOffset - 0.1 * delta, true, true);
    if (err)
        return thisSource.at(getFullName()).passOn(err);
    // The move pass, fed the wheel's own arguments, sets the hover again to the area now under the
    // pointer; it was cleared above for this.
    if (unsigned long moveErr = onMouseMove(args))
        return thisSource.at(getFullName()).passOn(moveErr);
    return 0;
}

unsigned long CScrollerBar::onMouseExit() {
    if (hoverArea != AreaNone)
        setHover(AreaNone);
    // A popup drag is started by moves, not a press, so leaving the bar ends it here and the
    // scrolled view is redrawn.
    if (isPopupDrag) {
        dragInfo.stop();
        dragArea = AreaNone;
        if (scrolledView != nullptr)
            scrolledView->redraw();
    }
    return 0;
}

// Each selectColorState comes before the images it colours, so call order decides the states: the
// body's "Hilite" for images 0 to 2, a handle's "Hover" for image 3 or 4.
void CScrollerBar::draw() {
    CViewColors* table = getColors();
    const CString empty;
    if (table != nullptr)
        table->selectColorState(hoverArea == AreaBody ? CString("Hilite") : empty);
    drawImage(0, true, imagePositions[0], clipRegionIndices[0], 1.0, !isVertical, isVertical);
    drawImage(1, true, imagePositions[1], clipRegionIndices[1], 1.0, false, false);
    drawImage(2, true, imagePositions[2], clipRegionIndices[2], 1.0, false, false);
    if (isResizeable) {
        if (table != nullptr)
            table->selectColorState(hoverArea == AreaEndHandle ? CString("Hover") : empty);
        drawImage(3, true, imagePositions[3], clipRegionIndices[3], 1.0, false, false);
        if (table != nullptr)
            table->selectColorState(hoverArea == AreaStartHandle ? CString("Hover") : empty);
        drawImage(4, true, imagePositions[4], clipRegionIndices[4], 1.0, false, false);
    }
    // The real-range overlay is drawn last, over every image.
    if (isShowRealRange)
        drawInvertedRect(realRangeRegion);
}

} // namespace kor
