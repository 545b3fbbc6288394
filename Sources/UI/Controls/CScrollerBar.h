#pragma once
// kor::CScrollerBar, class tag "ui:scroller-bar": the scroll and zoom bar of one
// scrollable view (the view named by the parent's "scrolled-view"). Along one axis
// it shows the visible part of the view's content as a thumb, never shorter than
// 40 pixels (when the visible part is shorter, the thumb keeps that length and the
// visible part moves inside it). It changes that part by writing the view's
// "offset-x"/"offset-y" and "ratio-x"/"ratio-y", and mirrors every change the view
// makes itself ("update-scroller"). Dragging the thumb scrolls, a press beside it
// pages with auto-repeat on the child timer "scroll-timer", the wheel scrolls; on a
// resizeable bar two handles, a right-button drag of the thumb and the wheel zoom.
// A double-click switches between two snapshots of offset and ratio. A bar that is
// not resizeable shows its container (parent state "shown") only while the
// content does not fit.
//
// Sources: CScrollerBar.cpp (settings, layout, the scroll and zoom model,
// auto-repeat), CScrollerBarMouse.cpp (hit test, mouse handling, drawing).
#include <cstdint>

#include "Core/Foundation/CMap.h"
#include "Core/Text/CRectangle.h"
#include "UI/Views/CView.h"
#include "UI/Window/CDragInfo.h"

namespace kor {

class CScrollerBar : public CView {
public:
    // The shortest thumb, in pixels at interface scale 1 as the images are drawn.
    static constexpr double kMinThumbPixels = 40.0;
    // Hit areas; also the values of hoverArea and dragArea.
    static constexpr int AreaNone = -1;
    static constexpr int AreaBody = 0;
    static constexpr int AreaEndHandle = 1;
    static constexpr int AreaStartHandle = 2;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onChangeRatioBy(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onScroll(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onScrollBy(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onScrollStart(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onScrollStop(CObject* object);
    static unsigned long _onScrollTimer(CObject* object);
    static unsigned long _onSwitchSnapshot(CObject* object);
    static unsigned long _onUpdateScroller(CObject* object);

    ~CScrollerBar() override;

    // Settings, clip regions, the timer, colour slots; listens to the scrolled view.
    unsigned long init() override;
    // A press let go over another view: ends the drag as a release does.
    unsigned long onMouseCancel() override;
    unsigned long onMouseCancelR() override;
    unsigned long onMouseExit() override;
    unsigned long onMouseMove(CMap<CString, CAttribute>& args) override;
    unsigned long onMousePress(CMap<CString, CAttribute>& args) override;
    unsigned long onMousePressR(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseRelease(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseReleaseR(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseWheel(CMap<CString, CAttribute>& args) override;
    // The view's report, the scrolled view found once, the layout.
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    // The thumb's caps and body, the handles, the real-range mark.
    void draw() override;

    // --- Own virtual operations, in slot order ---
    virtual unsigned long onChangeRatioBy(CMap<CString, CAttribute>& args);
    virtual unsigned long onScroll(CMap<CString, CAttribute>& args);
    virtual unsigned long onScrollBy(CMap<CString, CAttribute>& args);
    virtual unsigned long onScrollStart(CMap<CString, CAttribute>& args);
    virtual unsigned long onScrollStop();
    virtual unsigned long onScrollTimer();
    virtual unsigned long onSwitchSnapshot();
    virtual unsigned long onUpdateScroller();

    // Clip regions, hit rectangles and image positions from the thumb.
    void updateAreas();
    // The thumb's length for the bar's present length: the ratio, or the minimum
    // thumb when that is longer. A change keeps the thumb's centre as far as the
    // thumb still holds the visible part and stays on the bar.
    void fitThumb();
    // Hit test at (x, y) (bar coordinates) and the start of a drag or of paging.
    unsigned long startDrag(double x, double y, bool isRight, bool isPan, bool allowPage);
    // Stores the view's state in the snapshot in use and shows the other one.
    unsigned long switchSnapshot();
    // The offset clamped to 0 .. 1 − ratio; apply writes it to the view, moveThumb
    // moves the thumb along.
    unsigned long setScrollOffset(double offset, bool apply, bool moveThumb);
    // The ratio clamped to the view's minimum .. 1; anchor 0 keeps the centre of
    // the visible part, 1 its end, -1 its start.
    unsigned long setScrollRatio(double ratio, int anchor, bool apply);
    // Takes over the view's own offset and ratio without writing them back.
    unsigned long updateScroller();

    // The bar's length along its axis, pixels.
    double barLength() const;

    // --- Fields ---
    int clipRegionIndices[5] = {};
    CPointInt imagePositions[5];
    int snapshotIndex = 0;
    int hoverArea = AreaNone;
    CDragInfo dragInfo;
    bool isDragHidingCursor = false;
    bool isPopupDrag = false;
    bool isResizeable = false;
    bool isShowRealRange = false;
    bool isSnapshotsEnabled = false;
    bool isVertical = false;
    int dragArea = AreaNone;
    CRectangle bodyArea;
    CRectangle endHandleArea;
    CRectangle startHandleArea;
    int realRangeRegion = 0;
    // Not owned: the scrolled view lives elsewhere in the tree; none until the
    // first layout.
    CView* scrolledView = nullptr;
    double scrollOffset = 0.0;
    double scrollRatio = 1.0;
    // The child timer "scroll-timer" (owned by the tree).
    CObject* scrollTimer = nullptr;
    int scrollDelay = 0;
    double scrollStep = 0.0;
    // (offset, ratio) pairs.
    double snapshots[2][2] = {{0.0, 1.0}, {0.0, 1.0}};
    double initTime = 0.0;
    double thumbStart = 0.0;
    double thumbLength = 1.0;

protected:
    CScrollerBar() = default;

private:
    // The scrolled view's offset and ratio along the bar's axis (0 and 1 when its
    // area does not scroll).
    void readViewState(double& offset, double& ratio) const;
    // The end of a left press (release or cancel): the cursor on the dragged
    // area's centre when the drag hid it, no drag, no paging.
    unsigned long endLeftDrag(bool isPan);
    // The end of a right press: the cursor on the dragged area's centre.
    void endRightDrag(bool isPan);
    // The view's hover area set to area; a change redraws the bar.
    void setHover(int area);
    const CRectangle& hitArea(int area) const;
};

} // namespace kor
