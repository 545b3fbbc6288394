#pragma once
// kor::CTextViewAutoScroll: a text view whose text may be wider than the view
// (group labels derive from it). While the text fits it is a plain text view.
// When it is wider, the mouse position across the view scrolls the text: at the
// left the text shows its beginning, at the right its end, with a smoothed glide
// driven by a timer of 50 ticks a second that lives only while the mouse is over
// the view or the text glides back. The children "auto-scroll-arrow-left" and
// "auto-scroll-arrow-right" fade in (state "show") while text is hidden on their
// side, and the text is clipped to the room between them.
//
// It has no tag of its own: a class built on it registers "auto-scroll-timer"
// with _onAutoScrollTimer.
#include <cstdint>

#include "UI/Text/CTextView.h"

namespace kor {

class CTextViewAutoScroll : public CTextView {
public:
    // The smoothing of the mouse position per tick, and the timer's rate.
    static constexpr double kSmoothing = 0.9;
    static constexpr int kTimerFps = 50;
    // Room the shown arrows take from the text's clip region.
    static constexpr double kLeftArrowRoom = 11.0;
    static constexpr double kRightArrowRoom = 12.0;

    ~CTextViewAutoScroll() override;

    // The text view's child initialisation, then both arrows, which must exist.
    unsigned long initChilds() override;
    unsigned long onMouseEnter() override;
    unsigned long onMouseExit() override;
    unsigned long onMouseMove(CMap<CString, CAttribute>& args) override;
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    unsigned long updateCompactSize() override;
    // One tick of the timer: a scroll step; the timer goes once the glide back ended.
    virtual unsigned long onAutoScrollTimer();

    // Places the text's clip region between the shown arrows.
    void updateAutoScrollRegion();
    // One smoothing step of the position, the offset and the arrows.
    unsigned long advanceAutoScroll();
    // The text or the size changed: the overflow again.
    unsigned long checkAutoScroll();

    static unsigned long _onAutoScrollTimer(CObject* object);

    // --- Fields ---
    CView* leftArrow = nullptr;
    CView* rightArrow = nullptr;
    int32_t isLeftArrowShown = 0;
    int32_t isRightArrowShown = 0;
    int32_t isStopRequested = 0;
    double overflow = 0.0;
    double scrollPosition = 0.0;
    double mouseRatio = 0.0;
    CObject* autoScrollTimer = nullptr;

protected:
    CTextViewAutoScroll() = default;

private:
    // Sets or unsets an arrow's state "show" when its flag differs from show.
    unsigned long showArrow(CView* arrow, int32_t& shown, bool show, bool immediate, bool& changed);
};

} // namespace kor
