/*
 * Slides a text view's text sideways when it is wider than the view, following the mouse. Entering
 * the view creates a timer child. Each tick eases scrollPosition toward the mouse's share of the
 * width and turns it into a left offset of up to overflow. The tick also shows or hides the two
 * arrow views, and the text's clip region narrows to leave room for them. Leaving sets mouseRatio
 * to 0 and asks for a stop; the timer goes once the position is back below 0.001. checkAutoScroll
 * recomputes overflow after compact-size and view-area updates.
 */
#include "UI/Text/CTextViewAutoScroll.h"

#include <algorithm>
#include <cmath>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/CTextViewAutoScroll")

namespace kor {

CTextViewAutoScroll::~CTextViewAutoScroll() = default;

unsigned long CTextViewAutoScroll::_onAutoScrollTimer(CObject* object) {
    auto* view = static_cast<CTextViewAutoScroll*>(object);
    const CString path = view->getFullName();
    if (unsigned long error = view->onAutoScrollTimer())
        return thisSource.at(path).passOn(error);
    return 0;
}

unsigned long CTextViewAutoScroll::initChilds() {
    if (unsigned long error = CTextView::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    // Both arrow children are needed: an error from either lookup fails initChilds.
    cptr<CView*> left;
    if (unsigned long error = findObjectChecked(left, ".auto-scroll-arrow-left"))
        return thisSource.at(m_fullName).passOn(error);
    leftArrow = left;
    cptr<CView*> right;
    if (unsigned long error = findObjectChecked(right, ".auto-scroll-arrow-right"))
        return thisSource.at(m_fullName).passOn(error);
    rightArrow = right;
    return 0;
}

unsigned long CTextViewAutoScroll::onMouseEnter() {
    if (unsigned long error = CTextView::onMouseEnter())
        return thisSource.at(m_fullName).passOn(error);
    // Only one timer exists at a time; entering again before it stopped keeps it and the current
    // position.
    if (autoScrollTimer == nullptr) {
        CMap<CString, CAttribute> args;
        args.insertNode("fps")->value.setInt(kTimerFps);
        CObject* timer = nullptr;
        if (unsigned long error =
                createChild(timer, CString("core:timer"), CString("auto-scroll-timer"), false, &args, nullptr))
            return thisSource.at(m_fullName).passOn(error);
        autoScrollTimer = timer;
        listenObject(timer->getFullName(), CString("tick"), CString("auto-scroll-timer"));
        if (unsigned long error = advanceAutoScroll())
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CTextViewAutoScroll::onMouseMove(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CTextView::onMouseMove(args))
        return thisSource.at(m_fullName).passOn(error);
    const double width = viewArea != nullptr ? viewArea->totalRect.width : 0.0;
    // Widths of 1 or less are skipped, so the ratio is never divided by a near-zero width.
    if (width <= 1.0)
        return 0;
    double x = argDouble(args, "x");
    if (!std::isfinite(x))
        x = 0.0;
    // E.g. x 150 in a 300-wide view gives 0.5; ratios outside 0 to 1 are held in range by the
    // clamp in advanceAutoScroll.
    mouseRatio = x / width;
    return 0;
}

unsigned long CTextViewAutoScroll::onMouseExit() {
    if (unsigned long error = CTextView::onMouseExit())
        return thisSource.at(m_fullName).passOn(error);
    isStopRequested = 1;
    mouseRatio = 0.0;
    return 0;
}

unsigned long CTextViewAutoScroll::onAutoScrollTimer() {
    if (unsigned long error = advanceAutoScroll())
        return thisSource.at(m_fullName).passOn(error);
    // The timer is released only after the position has eased back below 0.001; a later
    // onMouseEnter makes a new one.
    if (isStopRequested && scrollPosition < 0.001) {
        isStopRequested = 0;
        if (autoScrollTimer != nullptr) {
            unlistenObject(autoScrollTimer->getFullName(), CString("tick"));
            autoScrollTimer->releaseBridged();
            autoScrollTimer = nullptr;
        }
    }
    return 0;
}

unsigned long CTextViewAutoScroll::showArrow(CView* arrow, int32_t& shown, bool show, bool immediate,
                                             bool& changed) {
    // Nothing happens when the arrow already has the wanted state; otherwise the flag and changed
    // are set even when the arrow view is missing.
    if (show == (shown != 0))
        return 0;
    shown = show ? 1 : 0;
    changed = true;
    if (arrow == nullptr)
        return 0;
    if (unsigned long error = show ? arrow->setState(CString("show"), immediate)
                                   : arrow->unsetState(CString("show"), immediate))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextViewAutoScroll::advanceAutoScroll() {
    // kSmoothing is the share of the old position kept on each step.
    scrollPosition = scrollPosition * kSmoothing + mouseRatio * (1.0 - kSmoothing);
    // Positions up to 0.1875 give t = 0, from 0.8125 on t = 1; e.g. position 0.5 gives t 0.5, so
    // overflow 200 gives offset -100.
    const double t = std::clamp(scrollPosition * 1.6 - 0.3, 0.0, 1.0);
    const double offset = -t * overflow;
    const double old = scrollOffsetX;
    scrollOffsetX = offset;
    if (std::fabs(offset - old) > 0.1)
        redraw();
    bool changed = false;
    // Left arrow above 0.3, right arrow below 0.7, so both show in between; neither shows when
    // overflow is 1 or less.
    if (unsigned long error =
            showArrow(leftArrow, isLeftArrowShown, scrollPosition > 0.3 && overflow > 1.0, false, changed))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error =
            showArrow(rightArrow, isRightArrowShown, scrollPosition < 0.7 && overflow > 1.0, false, changed))
        return thisSource.at(m_fullName).passOn(error);
    if (changed)
        updateAutoScrollRegion();
    return 0;
}

void CTextViewAutoScroll::updateAutoScrollRegion() {
    // The first call replaces the whole-view region with a region of the text's own; later calls
    // only move it.
    if (textClipRegion == totalClipRegionIndex)
        textClipRegion = addClipRegion();
    CRectangle rect;
    if (viewArea != nullptr) {
        rect.width = viewArea->totalRect.width;
        rect.height = viewArea->totalRect.height;
    }
    if (isLeftArrowShown) {
        rect.x = kLeftArrowRoom;
        rect.width -= kLeftArrowRoom;
    }
    if (isRightArrowShown)
        rect.width -= kRightArrowRoom;
    changeClipRegion(textClipRegion, rect);
    redraw();
}

unsigned long CTextViewAutoScroll::checkAutoScroll() {
    if (textEditor == nullptr || viewArea == nullptr)
        return 0;
    double textWidth = 0.0, textHeight = 0.0;
    textEditor->getTextSize(textWidth, textHeight);
    const double width = viewArea->totalRect.width;
    if (textWidth < 1.0 || width < 1.0)
        return 0;
    if (width < textWidth) {
        overflow = textWidth - width;
        if (unsigned long error = advanceAutoScroll())
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    // Text that fits resets position and ratio, puts the text back at offset 0 and hides both
    // arrows at once.
    overflow = 0.0;
    scrollPosition = 0.0;
    mouseRatio = 0.0;
    if (std::fabs(scrollOffsetX) > 0.4) {
        scrollOffsetX = 0.0;
        redraw();
    }
    bool changed = false;
    if (unsigned long error = showArrow(leftArrow, isLeftArrowShown, false, true, changed))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = showArrow(rightArrow, isRightArrowShown, false, true, changed))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextViewAutoScroll::updateCompactSize() {
    if (unsigned long error = CTextView::updateCompactSize())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = checkAutoScroll())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextViewAutoScroll::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long error = CTextView::handleViewAreaUpdate(total, clip))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = checkAutoScroll())
        return thisSource.at(m_fullName).passOn(error);
    updateAutoScrollRegion();
    return 0;
}

} // namespace kor
