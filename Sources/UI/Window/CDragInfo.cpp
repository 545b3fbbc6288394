// The drag tracker: deltas, limits and the cursor during a drag.
#include "UI/Window/CDragInfo.h"

#include <algorithm>
#include <cmath>

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/CDragInfo")

namespace kor {

// Stopping here takes the tracker out of the record's listener list before it goes; on an inactive
// tracker, stop does nothing.
CDragInfo::~CDragInfo() {
    stop();
}

unsigned long CDragInfo::start(CView* dragged, CDragInfo* parentInfo, bool vertical, bool hideCursor,
                               bool restoreCursor) {
    isVertical = vertical ? 1 : 0;
    isLockX = isLockY = 0;
    isHideCursor = hideCursor ? 1 : 0;
    isRestoreCursor = restoreCursor ? 1 : 0;
    hasMinX = hasMinY = hasMaxX = hasMaxY = 0;
    isDeltaLimited = 0;
    // The settings are looked up only on the first start and kept by later ones, even for another
    // view; a null view fails here with the same message as the check below.
    if (globalSettings == nullptr) {
        if (dragged == nullptr)
            return thisSource.raise("@korstr_CDragInfo_start_NoView No view to drag.");
        cptr<CGlobalSettings*> settings;
        if (unsigned long error = dragged->findObjectChecked(settings, "ui.global-settings"))
            return thisSource.passOn(error);
        globalSettings = settings;
    }
    CHIDInfo* hid = dragged != nullptr ? dragged->getHIDInfo() : nullptr;
    if (hid == nullptr)
        return thisSource.raise("@korstr_CDragInfo_start_NoView No view to drag.");
    // A restart while active keeps its one place in the listener list.
    view = dragged;
    parent = parentInfo;
    rawX = rawY = deltaX = deltaY = posX = posY = 0.0;
    if (parent != nullptr) {
        holdX = parent->holdX;
        holdY = parent->holdY;
    } else {
        holdX = hid->eventCursorX;
        holdY = hid->eventCursorY;
    }
    // Scanning first keeps a restart from adding the tracker twice, so the single removal in stop
    // leaves no entry behind.
    bool listed = false;
    for (int i = 0; i < hid->updateHandlers.getCount() && !listed; ++i)
        listed = hid->updateHandlers[i] == this;
    if (!listed)
        hid->updateHandlers.add(this);
    isActive = 1;
    // The reference starts at the hold point, so the first update measures from where the drag
    // began.
    refX = holdX;
    refY = holdY;
    return 0;
}

void CDragInfo::update(bool usePrecision) {
    if (!isActive)
        return;
    // A child copies its parent's reference and deltas, so the parent's update must run first in
    // each step; the child's own locks and limits still apply to its copy.
    if (parent != nullptr) {
        refX = parent->refX;
        refY = parent->refY;
        deltaX = parent->deltaX;
        deltaY = parent->deltaY;
    } else {
        const CHIDInfo* hid = record();
        if (hid == nullptr)
            return;
        const double factor = usePrecision && globalSettings != nullptr ? globalSettings->m_shiftKeyFactor : 1.0;
        deltaX = factor * (hid->eventCursorX - refX);
        deltaY = factor * (hid->eventCursorY - refY);
        refX = hid->eventCursorX;
        refY = hid->eventCursorY;
    }
    if (isLockX)
        deltaX = 0.0;
    if (isLockY)
        deltaY = 0.0;
    applyDeltaLimits();
    if (isHideCursor && view != nullptr)
        view->showCursor(false);
}

void CDragInfo::applyDeltaLimits() {
    rawX += deltaX;
    rawY += deltaY;
    // Position mode: the delta is added and the position clamped, but the delta itself is left as
    // it was; with maxX 10, posX 8 and deltaX 5, posX becomes 10 and deltaX stays 5.
    if (!isDeltaLimited) {
        posX += deltaX;
        posY += deltaY;
        if (hasMinX && posX < minX)
            posX = minX;
        if (hasMinY && posY < minY)
            posY = minY;
        if (hasMaxX && posX > maxX)
            posX = maxX;
        if (hasMaxY && posY > maxY)
            posY = maxY;
        return;
    }
    // Delta mode: with maxX 10, posX 8 and a step of 5, rawX is 13, so deltaX becomes 2 and posX
    // 10. A step back of -2 leaves rawX at 11, still past the limit, so deltaX is 0 and posX stays
    // 10 until rawX is back at 10 or under.
    bool limitedX = false, limitedY = false;
    if (hasMaxX && rawX > maxX) {
        deltaX = std::max(maxX - posX, 0.0);
        posX = maxX;
        limitedX = true;
    }
    if (hasMaxY && rawY > maxY) {
        deltaY = std::max(maxY - posY, 0.0);
        posY = maxY;
        limitedY = true;
    }
    if (hasMinX && rawX < minX) {
        deltaX = std::min(minX - posX, 0.0);
        posX = minX;
        limitedX = true;
    }
    if (hasMinY && rawY < minY) {
        deltaY = std::min(minY - posY, 0.0);
        posY = minY;
        limitedY = true;
    }
    if (!limitedX)
        posX += deltaX;
    if (!limitedY)
        posY += deltaY;
}

void CDragInfo::stop() {
    if (!isActive)
        return;
    if (CHIDInfo* hid = record())
        for (int i = 0; i < hid->updateHandlers.getCount(); ++i)
            if (hid->updateHandlers[i] == this) {
                hid->updateHandlers.removeAt(i);
                break;
            }
    // The raw travel, reference and hold point are kept; start resets them.
    posX = posY = deltaX = deltaY = 0.0;
    parent = nullptr;
    // The cursor is put back before it is shown again.
    if (isRestoreCursor && !isTabletMode() && view != nullptr)
        view->moveCursor(CPoint{holdX, holdY}, true);
    if (isHideCursor && view != nullptr)
        view->showCursor(true);
    isActive = 0;
}

void CDragInfo::setMinMax(double min, double max) {
    // Only the drag's axis is limited; the other axis's limits are cleared.
    hasMinX = hasMinY = hasMaxX = hasMaxY = 0;
    isDeltaLimited = 1;
    if (isVertical) {
        minY = min;
        maxY = max;
        hasMinY = hasMaxY = 1;
    } else {
        minX = min;
        maxX = max;
        hasMinX = hasMaxX = 1;
    }
}

void CDragInfo::setMinMaxFromRect(const CRectangle& bounds, const CRectangle& item) {
    isDeltaLimited = 0;
    // Example: bounds x 0 and width 100 with item x 40 and width 20 give minX -60 and maxX 60. At
    // -60 the item's right edge is at the bounds' left edge; at 60 its left edge is at the bounds'
    // right edge.
    minX = bounds.x - item.x - item.width;
    minY = bounds.y - item.y - item.height;
    maxX = bounds.x + bounds.width - item.x;
    maxY = bounds.y + bounds.height - item.y;
    hasMinX = hasMinY = hasMaxX = hasMaxY = 1;
}

void CDragInfo::setMinMaxAuto() {
    hasMinX = hasMinY = hasMaxX = hasMaxY = 0;
    isDeltaLimited = 0;
    const double p = isVertical ? posY : posX;
    // A position of exactly 0 takes the else branch, so the position may then not go below 0.
    if (p > 0.0) {
        (isVertical ? maxY : maxX) = p;
        (isVertical ? hasMaxY : hasMaxX) = 1;
    } else {
        (isVertical ? minY : minX) = p;
        (isVertical ? hasMinY : hasMinX) = 1;
    }
}

void CDragInfo::center(const CRectangle& rect) {
    if (view == nullptr || isTabletMode())
        return;
    view->moveCursorInView(CPoint{rect.x + rect.width * 0.5, rect.y + rect.height * 0.5}, true);
    // The hold point is read back from the record after the move rather than taken from rect.
    if (const CHIDInfo* hid = record()) {
        holdX = hid->eventCursorX;
        holdY = hid->eventCursorY;
    }
}

void CDragInfo::holdCursor() {
    if (isActive && !isTabletMode() && view != nullptr)
        view->moveCursor(CPoint{holdX, holdY}, true);
}

double CDragInfo::getCursorDistance() const {
    const CHIDInfo* hid = record();
    if (hid == nullptr)
        return 0.0;
    // Example: hold point (0, 0) and cursor (3, 4) give 5.
    return std::hypot(holdX - hid->eventCursorX, holdY - hid->eventCursorY);
}

void CDragInfo::handleMouseMove() {
    // After holdCursor moves the cursor back, this makes the next update measure from the hold
    // point, so the jump back is not counted as travel.
    refX = holdX;
    refY = holdY;
}

} // namespace kor
