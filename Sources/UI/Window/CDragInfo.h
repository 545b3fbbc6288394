#pragma once
// kor::CDragInfo: the drag tracker that a dragged view embeds by value (the window
// drag frame, scroller bars, the value controller of knobs and sliders, the
// control surface). While a drag runs it turns the cursor's travel, as the
// editor's mouse record (CHIDInfo) holds it, into deltas and an accumulated
// position, optionally limited; it can hide the cursor, hold it at the point of
// the press and put it back there at the end.
//
// Two limit modes: position mode (the limits clamp the position; start,
// setMinMaxFromRect and setMinMaxAuto) and delta mode (setMinMax: the limits act
// on the raw travel, so that once the mouse has gone past a limit the position
// stays there until the mouse has come all the way back).
//
// A horizontal and a vertical lock: while one is set, update adds no step on
// that axis (start clears both).
//
// While active the tracker listens to the record's programmatic cursor moves, so
// that holding the cursor in place is not counted as movement. The destructor
// stops a running drag, so a tracker never outlives its place in that list.
#include <cstdint>

#include "Core/Services/CGlobalSettings.h"
#include "Core/Text/CRectangle.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CView.h"

namespace kor {

class CDragInfo : public CHIDInfoUpdateHandler {
public:
    ~CDragInfo() override;

    // Starts (or restarts) a drag of view: no limits, position mode, positions 0,
    // the hold point the parent's or the cursor's. With a parent, every update takes
    // the parent's deltas. Fails when the editor has no global settings.
    unsigned long start(CView* dragged, CDragInfo* parentInfo, bool vertical, bool hideCursor, bool restoreCursor);
    // The deltas since the last update (times the shift-key precision factor with
    // usePrecision, zero on a locked axis), then the limits; hides the cursor when
    // asked to.
    void update(bool usePrecision);
    // Ends the drag: leaves the listener list, zeroes the position, puts the cursor
    // back at the hold point when asked to (not in tablet mode), shows it.
    void stop();

    // Delta mode, on the drag's axis.
    void setMinMax(double min, double max);
    // Position mode, all four limits: item moved by the position may travel until
    // it just leaves bounds on either side.
    void setMinMaxFromRect(const CRectangle& bounds, const CRectangle& item);
    // Position mode: the position may not move further from 0 on its current side.
    void setMinMaxAuto();
    // Adds the deltas to the raw travel and the position, within the limits.
    void applyDeltaLimits();

    // Moves the cursor silently to the centre of rect (view coordinates) and makes
    // that the hold point (not in tablet mode).
    void center(const CRectangle& rect);
    // Puts the cursor back at the hold point (not in tablet mode).
    void holdCursor();
    // How far the cursor is from the hold point; 0 without a view.
    double getCursorDistance() const;
    // A programmatic cursor move: the next delta is measured from the hold point.
    void handleMouseMove() override;

    // --- Fields ---
    int32_t hasMinX = 0;
    int32_t hasMinY = 0;
    int32_t hasMaxX = 0;
    int32_t hasMaxY = 0;
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    CGlobalSettings* globalSettings = nullptr;
    int32_t isDeltaLimited = 0;
    int32_t isHideCursor = 0;
    int32_t isRestoreCursor = 0;
    int32_t isActive = 0;
    int32_t isVertical = 0;
    // While set, update makes no horizontal (isLockX) or vertical (isLockY) step.
    int32_t isLockX = 0;
    int32_t isLockY = 0;
    double refX = 0.0;
    double refY = 0.0;
    double deltaX = 0.0;
    double deltaY = 0.0;
    CDragInfo* parent = nullptr;
    double holdX = 0.0;
    double holdY = 0.0;
    CView* view = nullptr;
    double posX = 0.0;
    double posY = 0.0;
    double rawX = 0.0;
    double rawY = 0.0;

private:
    CHIDInfo* record() const { return view != nullptr ? view->getHIDInfo() : nullptr; }
    bool isTabletMode() const { return globalSettings != nullptr && globalSettings->m_tabletMode; }
};

} // namespace kor
