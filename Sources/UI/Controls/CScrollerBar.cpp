// The scroller bar: its settings, its layout, the scroll and zoom model that keeps
// the thumb and the scrolled view's placement in step, snapshots and auto-repeat.
#include "UI/Controls/CScrollerBar.h"

#include <cmath>

#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CScrollerBar")

namespace kor {

namespace {

// Absolute tolerance below which an offset or ratio change counts as none.
constexpr double kEpsilon = 2.220446049250313e-16;
// Below this length along its axis the bar keeps its layout and ignores zooming.
constexpr double kMinLength = 0.1;

// An event's number, where one that is not finite counts as 0 like a missing one:
// offsets and ratios written from it stay finite.
double finiteArg(const CMap<CString, CAttribute>& args, const char* name) {
    const double value = argDouble(args, name);
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

// Creates the bar with its handler table; the event handlers registered below dispatch through
// that table.
CObject* CScrollerBar::create(const CObjectHandlers* handlers) {
    auto* bar = new CScrollerBar;
    bar->setHandlers(handlers);
    return bar;
}

// Base handlers first, then each event name bound to a static forwarder.
void CScrollerBar::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regEvent("change-ratio-by", &CScrollerBar::_onChangeRatioBy);
    table.regEvent("scroll", &CScrollerBar::_onScroll);
    table.regEvent("scroll-by", &CScrollerBar::_onScrollBy);
    table.regEvent("scroll-start", &CScrollerBar::_onScrollStart);
    table.regEvent("scroll-stop", &CScrollerBar::_onScrollStop);
    table.regEvent("scroll-timer", &CScrollerBar::_onScrollTimer);
    table.regEvent("switch-snapshot", &CScrollerBar::_onSwitchSnapshot);
    table.regEvent("update-scroller", &CScrollerBar::_onUpdateScroller);
}

// Each forwarder casts the object to CScrollerBar, calls the virtual handler of the same name and
// passes any error on through this file's error source.
unsigned long CScrollerBar::_onChangeRatioBy(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long err = static_cast<CScrollerBar*>(object)->onChangeRatioBy(args))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CScrollerBar::_onScroll(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long err = static_cast<CScrollerBar*>(object)->onScroll(args))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CScrollerBar::_onScrollBy(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long err = static_cast<CScrollerBar*>(object)->onScrollBy(args))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CScrollerBar::_onScrollStart(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long err = static_cast<CScrollerBar*>(object)->onScrollStart(args))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CScrollerBar::_onScrollStop(CObject* object) {
    if (unsigned long err = static_cast<CScrollerBar*>(object)->onScrollStop())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CScrollerBar::_onScrollTimer(CObject* object) {
    if (unsigned long err = static_cast<CScrollerBar*>(object)->onScrollTimer())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CScrollerBar::_onSwitchSnapshot(CObject* object) {
    if (unsigned long err = static_cast<CScrollerBar*>(object)->onSwitchSnapshot())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CScrollerBar::_onUpdateScroller(CObject* object) {
    if (unsigned long err = static_cast<CScrollerBar*>(object)->onUpdateScroller())
        return thisSource.passOn(err);
    return 0;
}

CScrollerBar::~CScrollerBar() = default;

double CScrollerBar::barLength() const {
    // Taken from the last layout; before any layout it is whatever lastTotalRect holds initially.
    return isVertical ? lastTotalRect.height : lastTotalRect.width;
}

unsigned long CScrollerBar::init() {
    if (unsigned long err = CView::init())
        return thisSource.at(getFullName()).passOn(err);
    // The base is initialised first; then the settings are read once, so later attribute changes
    // to them are not picked up.
    snapshotIndex = 0;
    isResizeable = getBoolAttribute(CString("is-resizeable"), false);
    isShowRealRange = getBoolAttribute(CString("is-show-real-range"), false);
    isSnapshotsEnabled = getBoolAttribute(CString("is-snapshots-enabled"), false);
    isVertical = getBoolAttribute(CString("is-vertical"), false);
    // Recorded so that ratio changes in the first second after init show or hide the container
    // with setState's immediate flag.
    initTime = CViewBaseState::Time;
    // The five regions map to the image slots used by updateAreas: 0 body, 1 end cap, 2 start cap,
    // 3 end handle, 4 start handle.
    for (int& region : clipRegionIndices)
        region = addClipRegion();
    if (isShowRealRange)
        realRangeRegion = addClipRegion();

    CMap<CString, CAttribute> timerArgs;
    // The timer child's rate comes from "scroll-fps", 0 when unset; onScrollStart listens to its
    // ticks.
    timerArgs.insertNode(CString("fps"))->value.setDouble(getDoubleAttribute(CString("scroll-fps"), 0.0));
    if (unsigned long err = createChild(scrollTimer, CString("core:timer"), CString("scroll-timer"), false,
                                        &timerArgs, nullptr))
        return thisSource.at(getFullName()).passOn(err);

    if (colors != nullptr) {
        // Slot 0 the bar's own colour, slot 1 its edge colour.
        const CString names[2] = {CString(), CString("Edge")};
        for (int slot = 0; slot < 2; ++slot) {
            // A slot is renamed only when it is missing or named otherwise, so matching slots keep
            // their colours.
            if (slot >= colors->slotNames.getCount() || !(colors->slotNames[slot] == names[slot]))
                colors->setSlotColor(slot, names[slot]);
        }
    }
    // scrolledView is set only in handleViewAreaUpdate, so before the first layout this returns at
    // once.
    if (unsigned long err = updateScroller())
        return thisSource.at(getFullName()).passOn(err);
    // A resizeable bar keeps its container shown for good; otherwise setScrollRatio shows it only
    // while the ratio is below 1.
    if (isResizeable && viewParent != nullptr)
        if (unsigned long err = viewParent->setState(CString("shown"), true))
            return thisSource.at(getFullName()).passOn(err);
    if (viewParent != nullptr) {
        // An empty or unresolved path leaves the bar not listening for the view's own changes.
        const CString path = viewParent->getStringAttribute(CString("scrolled-view"));
        CObject* scrolled = path.empty() ? nullptr : viewParent->findObjectInternal(path);
        if (scrolled != nullptr)
            listenObject(scrolled->getFullName(), CString("update-scroller"), CString("update-scroller"));
    }
    return 0;
}

unsigned long CScrollerBar::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long err = CView::handleViewAreaUpdate(total, clip))
        return thisSource.at(getFullName()).passOn(err);
    // The scrolled view is looked up once, at the first layout with a parent, and then kept.
    if (scrolledView == nullptr && viewParent != nullptr) {
        cptr<CView*> view;
        if (unsigned long err = viewParent->findObjectByAttr(view, CString("scrolled-view"), true))
            return thisSource.at(getFullName()).passOn(err);
        scrolledView = view;
    }
    // The minimum thumb is a length in pixels: a bar that grew or shrank needs it
    // anew even when the ratio stayed.
    fitThumb();
    updateAreas();
    return 0;
}

void CScrollerBar::fitThumb() {
    const double length = barLength();
    if (length < kMinLength)
        return;
    // The minimum thumb as a fraction of the bar: a 400 px bar gives 0.1.
    const double minThumb = kMinThumbPixels / length;
    // A visible part at least that long is shown as it is.
    if (minThumb <= scrollRatio) {
        thumbStart = scrollOffset;
        thumbLength = scrollRatio;
        return;
    }
    // A thumb already at the minimum length stays where it is.
    if (std::fabs(minThumb - thumbLength) <= kEpsilon)
        return;
    // Otherwise the thumb keeps its centre, then is pushed so it still holds the whole visible
    // part and stays within 0 .. 1. Example: 400 px, offset 0.5, ratio 0.05, old thumb 0.5 ..
    // 0.55: the centre 0.525 gives 0.475 .. 0.575.
    const double centre = thumbStart + thumbLength / 2.0;
    thumbLength = minThumb;
    thumbStart = centre - minThumb / 2.0;
    if (thumbStart > scrollOffset)
        thumbStart = scrollOffset;
    if (thumbStart + minThumb < scrollOffset + scrollRatio)
        thumbStart = scrollOffset + scrollRatio - minThumb;
    if (thumbStart < 0.0)
        thumbStart = 0.0;
    if (thumbStart > 1.0 - minThumb)
        thumbStart = 1.0 - minThumb;
}

void CScrollerBar::updateAreas() {
    const double length = barLength();
    if (length < kMinLength)
        return;
    const double across = isVertical ? lastTotalRect.width : lastTotalRect.height;
    // An image's length along the axis, 0 when the image slot has no first layer.
    auto along = [this](int index) {
        double w = 0.0;
        double h = 0.0;
        if (!getFirstLayerSize(index, true, w, h))
            return 0.0;
        return isVertical ? h : w;
    };
    const double endCap = along(1);
    const double startCap = along(2);
    const double endHandle = isResizeable ? along(3) : 0.0;
    const double startHandle = isResizeable ? along(4) : 0.0;
    // Example: a 200 px bar, thumb 0.25 long 0.3, caps 8 px: start cap 50 .. 58, body 58 .. 102,
    // end cap 102 .. 110.
    const double a = length * thumbStart;
    const double b = length * thumbLength;
    // The cap and body regions start at the rounded pixel; the handle regions and hit rectangles
    // use the exact one.
    const double ar = std::round(a);
    auto rect = [this, across](double start, double size) {
        return isVertical ? CRectangle(0.0, start, across, size) : CRectangle(start, 0.0, size, across);
    };
    changeClipRegion(clipRegionIndices[2], rect(ar, startCap));
    changeClipRegion(clipRegionIndices[0], rect(ar + startCap, b - endCap - startCap));
    changeClipRegion(clipRegionIndices[1], rect(ar + b - endCap, endCap));
    changeClipRegion(clipRegionIndices[4], rect(a, startHandle));
    changeClipRegion(clipRegionIndices[3], rect(a + b - endHandle, endHandle));
    startHandleArea = rect(a, startHandle);
    // The hit rectangle for dragging is the thumb without its handles; both handles are empty on a
    // bar that is not resizeable.
    bodyArea = rect(a + startHandle, b - endHandle - startHandle);
    endHandleArea = rect(a + b - endHandle, endHandle);
    if (isShowRealRange) {
        // The real-range mark covers the middle fifth across the bar and exactly the visible part
        // along it, which can be shorter than the thumb.
        const CRectangle real = isVertical ? CRectangle(across * 0.4, length * scrollOffset, across * 0.2,
                                                        length * scrollRatio)
                                           : CRectangle(length * scrollOffset, across * 0.4, length * scrollRatio,
                                                        across * 0.2);
        changeClipRegion(realRangeRegion, real);
    }
    for (int i = 0; i < 5; ++i)
        getAlignedImageCoords(i, true, isVertical ? 0 : -1, isVertical ? -1 : 0, clipRegionIndices[i],
                              imagePositions[i]);
}

unsigned long CScrollerBar::setScrollOffset(double offset, bool apply, bool moveThumb) {
    // Without a scrolled view or for a NaN offset nothing changes.
    if (scrolledView == nullptr || std::isnan(offset))
        return 0;
    double v = offset;
    if (v < 0.0)
        v = 0.0;
    if (v > 1.0 - scrollRatio)
        v = 1.0 - scrollRatio;
    const double d = v - scrollOffset;
    // A change within tolerance does nothing, and does not redraw.
    if (std::fabs(d) <= kEpsilon)
        return 0;
    scrollOffset = v;
    if (moveThumb) {
        // Normally the thumb moves with the offset. Example for a minimum-length thumb: ratio
        // 0.05, thumb 0.1, offset 0.5 → 0.52: the thumb moves only 0.01.
        thumbStart += d;
        if (scrollRatio < thumbLength) {
            // The thumb has its minimum length: it moves half as far as the real
            // range, and is pushed when the real range reaches its end.
            thumbStart -= d / 2.0;
            if (d < 0.0 && thumbStart > v)
                thumbStart = v;
            if (d > 0.0 && thumbStart + thumbLength < v + scrollRatio)
                thumbStart = v + scrollRatio - thumbLength;
        }
        // Finally the thumb is kept on the bar.
        if (thumbStart < 0.0)
            thumbStart = 0.0;
        if (thumbStart > 1.0 - thumbLength)
            thumbStart = 1.0 - thumbLength;
    }
    // The stored offset changes either way; only writing it to the view needs the bar to have a
    // length.
    if (apply && barLength() >= kMinLength)
        if (unsigned long err =
                scrolledView->setAttribute(CString(isVertical ? "offset-y" : "offset-x"), scrollOffset, true))
            return thisSource.at(getFullName()).passOn(err);
    updateAreas();
    redraw();
    scrolledView->redraw();
    return 0;
}

unsigned long CScrollerBar::setScrollRatio(double ratio, int anchor, bool apply) {
    const double length = barLength();
    if (scrolledView == nullptr || length < kMinLength || std::isnan(ratio))
        return 0;
    // The lower bound is the view area's minimum ratio along this axis, or the default when the
    // view has no area.
    double minRatio = CViewArea::DefaultMinRatio;
    if (scrolledView->viewArea != nullptr)
        minRatio = isVertical ? scrolledView->viewArea->minRatioY : scrolledView->viewArea->minRatioX;
    double r = ratio;
    if (r < minRatio)
        r = minRatio;
    if (r > 1.0)
        r = 1.0;
    const double d = r - scrollRatio;
    if (std::fabs(d) <= kEpsilon)
        return 0;
    // The same fraction as in fitThumb, from the present bar length.
    const double minThumb = kMinThumbPixels / length;
    const double oldThumbStart = thumbStart;
    const double oldThumbEnd = thumbStart + thumbLength;
    if (anchor == 0) {
        // The ratio is stored first so setScrollOffset clamps against the new ratio.
        scrollRatio = r;
        // Keeps the centre: offset 0.4, ratio 0.2 → 0.3 gives d 0.1 and target 0.35, so the centre
        // stays at 0.5. A view scrolled to the end (offset above 1−r+0.01) stays at the end.
        const double target = scrollOffset > 1.0 - r + 0.01 ? 1.0 - r : scrollOffset - d / 2.0;
        if (unsigned long err = setScrollOffset(target, apply, false))
            return thisSource.at(getFullName()).passOn(err);
        if (minThumb > scrollRatio) {
            thumbLength = minThumb;
            thumbStart = scrollOffset + (scrollRatio - minThumb) / 2.0;
            if (thumbStart < 0.0)
                thumbStart = 0.0;
            if (thumbStart > 1.0 - minThumb)
                thumbStart = 1.0 - minThumb;
        } else {
            thumbStart = scrollOffset;
            thumbLength = scrollRatio;
        }
    } else if (anchor == 1) {
        const double offset = scrollOffset;
        // The start moves back by d but not past 0, and the ratio grows by the same amount, so the
        // end stays. Example: offset 0.1, ratio 0.3, request 0.5: d 0.2 is cut to 0.1, giving
        // offset 0 and ratio 0.4, with the end still at 0.4.
        const double dd = offset - d >= 0.0 ? d : offset;
        const double grown = scrollRatio + dd;
        const bool grew = grown > scrollRatio;
        scrollRatio = grown;
        // When the result is longer than the minimum thumb, the thumb equals the visible part;
        // otherwise it keeps minimum length, ending where the old thumb ended.
        if (minThumb < grown) {
            thumbLength = grown;
            thumbStart = offset - dd;
            if (thumbStart < 0.0)
                thumbStart = 0.0;
            if (thumbStart > 1.0 - grown)
                thumbStart = 1.0 - grown;
        } else {
            thumbLength = minThumb;
            thumbStart = oldThumbEnd - minThumb;
            if (grew && offset < oldThumbStart && grown + offset < oldThumbEnd)
                thumbStart = offset;
        }
        if (unsigned long err = setScrollOffset(offset - dd, apply, false))
            return thisSource.at(getFullName()).passOn(err);
    } else if (anchor == -1) {
        const double before = scrollRatio;
        // The start stays put and the ratio is cut so the end does not pass 1; the offset is not
        // changed here.
        scrollRatio = r > 1.0 - scrollOffset ? 1.0 - scrollOffset : r;
        if (minThumb < scrollRatio) {
            thumbStart = scrollOffset;
            thumbLength = scrollRatio;
        } else {
            thumbLength = minThumb;
            // A minimum-length thumb moves only when the visible part grew past its end.
            if (scrollRatio > before && scrollOffset + scrollRatio - minThumb > thumbStart)
                thumbStart = scrollOffset + scrollRatio - minThumb;
        }
    }
    if (apply)
        if (unsigned long err =
                scrolledView->setAttribute(CString(isVertical ? "ratio-y" : "ratio-x"), scrollRatio, true))
            return thisSource.at(getFullName()).passOn(err);
    // A bar that is not resizeable hides its container when everything fits (ratio 1) and shows it
    // otherwise.
    if (!isResizeable && viewParent != nullptr) {
        const bool immediate = CViewBaseState::Time - initTime < 1.0;
        if (std::fabs(scrollRatio - 1.0) <= kEpsilon) {
            if (unsigned long err = viewParent->unsetState(CString("shown"), immediate))
                return thisSource.at(getFullName()).passOn(err);
        } else if (unsigned long err = viewParent->setState(CString("shown"), immediate)) {
            return thisSource.at(getFullName()).passOn(err);
        }
    }
    updateAreas();
    redraw();
    scrolledView->redraw();
    return 0;
}

void CScrollerBar::readViewState(double& offset, double& ratio) const {
    offset = 0.0;
    ratio = 1.0;
    const CViewArea* area = scrolledView != nullptr ? scrolledView->viewArea : nullptr;
    // A view area that does not scroll reads as offset 0, ratio 1.
    if (area == nullptr || !area->scrollable)
        return;
    offset = area->getValue(isVertical ? CViewArea::VarVirtualOffsetY : CViewArea::VarVirtualOffsetX);
    ratio = area->getValue(isVertical ? CViewArea::VarVirtualRatioY : CViewArea::VarVirtualRatioX);
}

unsigned long CScrollerBar::updateScroller() {
    if (scrolledView == nullptr)
        return 0;
    double offset = 0.0;
    double ratio = 1.0;
    readViewState(offset, ratio);
    // Setting the offset first clamps it against the old ratio. The centred ratio change then
    // shifts it, so the second call restores the view's own offset. Example: old ratio 0.5, view
    // offset 0.7, ratio 0.2: 0.5, then 0.65, then 0.7. Nothing is written back.
    if (unsigned long err = setScrollOffset(offset, false, true))
        return thisSource.at(getFullName()).passOn(err);
    if (unsigned long err = setScrollRatio(ratio, 0, false))
        return thisSource.at(getFullName()).passOn(err);
    if (unsigned long err = setScrollOffset(offset, false, true))
        return thisSource.at(getFullName()).passOn(err);
    updateAreas();
    return 0;
}

unsigned long CScrollerBar::switchSnapshot() {
    if (!isSnapshotsEnabled || scrolledView == nullptr)
        return 0;
    // The view's present state goes into the slot in use, then the other slot is written to the
    // view. Both slots start as (0, 1), the whole content.
    readViewState(snapshots[snapshotIndex][0], snapshots[snapshotIndex][1]);
    snapshotIndex = 1 - snapshotIndex;
    if (unsigned long err = scrolledView->setAttribute(CString(isVertical ? "offset-y" : "offset-x"),
                                                      snapshots[snapshotIndex][0], true))
        return thisSource.at(getFullName()).passOn(err);
    if (unsigned long err = scrolledView->setAttribute(CString(isVertical ? "ratio-y" : "ratio-x"),
                                                      snapshots[snapshotIndex][1], true))
        return thisSource.at(getFullName()).passOn(err);
    // The view then updates its scrollers, which moves this bar's thumb to the new state.
    if (unsigned long err = scrolledView->redrawScrollers())
        return thisSource.at(getFullName()).passOn(err);
    // The hover is cleared, as the thumb has moved from under the cursor.
    hoverArea = AreaNone;
    redraw();
    return 0;
}

unsigned long CScrollerBar::onChangeRatioBy(CMap<CString, CAttribute>& args) {
    if (!isResizeable)
        return 0;
    // Centre-anchored zoom by a relative delta, only on resizeable bars.
    if (unsigned long err = setScrollRatio(scrollRatio + finiteArg(args, "delta"), 0, true))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CScrollerBar::onScroll(CMap<CString, CAttribute>& args) {
    if (unsigned long err = setScrollOffset(finiteArg(args, "offset"), true, true))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CScrollerBar::onScrollBy(CMap<CString, CAttribute>& args) {
    if (unsigned long err = setScrollOffset(scrollOffset + finiteArg(args, "delta"), true, true))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CScrollerBar::onScrollStart(CMap<CString, CAttribute>& args) {
    // Each repeat moves a tenth of the delta; the first step is taken at once.
    scrollStep = finiteArg(args, "delta") * 0.1;
    if (unsigned long err = onScrollTimer())
        return thisSource.at(getFullName()).passOn(err);
    // Four ticks pass before the repeats begin.
    scrollDelay = 4;
    // A second start while running listens once only: one step per tick at most.
    if (scrollTimer != nullptr)
        listenObject(scrollTimer->getFullName(), CString("tick"), CString("scroll-timer"));
    return 0;
}

unsigned long CScrollerBar::onScrollStop() {
    if (scrollTimer != nullptr)
        unlistenObject(scrollTimer->getFullName(), CString("tick"));
    scrollDelay = 0;
    return 0;
}

unsigned long CScrollerBar::onScrollTimer() {
    // Counts the start delay down, then takes one step per tick; setScrollOffset clamps so repeats
    // stop moving at either end.
    if (scrollDelay < 1) {
        if (unsigned long err = setScrollOffset(scrollOffset + scrollStep, true, true))
            return thisSource.at(getFullName()).passOn(err);
    } else {
        --scrollDelay;
    }
    return 0;
}

unsigned long CScrollerBar::onSwitchSnapshot() {
    if (unsigned long err = switchSnapshot())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CScrollerBar::onUpdateScroller() {
    // Reports from the view are ignored while a drag is running, so its echo does not move the
    // thumb under the cursor.
    if (dragArea != AreaNone)
        return 0;
    if (unsigned long err = updateScroller())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

} // namespace kor
