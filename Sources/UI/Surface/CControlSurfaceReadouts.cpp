// The control surface's published read-outs ("curpos-..." attributes) and the
// automatic scroll of the views that carry it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CValueConverter.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Surface/CControlSurface.h"

// Every error passed on below is tagged with this source and the surface's full name; each
// setAttribute that fails ends the method at once, so the read-outs after it keep their old
// values.
KOR_ERROR_SOURCE("Sources/UI/Surface/CControlSurfaceReadouts")

namespace kor {

namespace {

// The smallest difference counted: a scale power within it of 1 shapes nothing, and an offset
// within it of its next value is not written again.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// How close to a visible edge the labels move to the other side, pixels.
constexpr double kAlignmentMargin = 30.0;
// How far inside the visible part the automatic scroll keeps a point, pixels.
constexpr double kScrollMargin = 20.0;
// The share of the remaining way the automatic scroll moves per tick.
constexpr double kScrollStep = 0.15;

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// A normalised v on a range object's scale (shaped by its power, then logarithmic
// or linear between its ends); false for a range that cannot place it: a
// logarithmic one with an end at or below 0, or a result that is no finite
// number. A power at or below 0 (a range without "scale-power") shapes nothing.
bool rangeValue(const CMinMax* range, double v, double& out) {
    const double power = range->scalePower;
    const bool powered = std::isfinite(power) && power > 0.0 && std::fabs(power - 1.0) > kEpsilon;
    // The shaping takes the power-th root, with a negative v read as 0: power 2 and v 0.25 give p
    // 0.5.
    const double p = powered ? std::pow(v < 0.0 ? 0.0 : v, 1.0 / power) : v;
    double value = 0.0;
    if (range->isLog) {
        if (!(range->min > 0.0 && range->max > 0.0))
            return false;
        // min times (max / min) to the power p: min 20, max 20000 and p 0.5 give 20 * sqrt(1000),
        // about 632.5.
        value = std::exp(p * std::log(range->max / range->min) + std::log(range->min));
    } else {
        // Linear placement: min -24, max 24 and p 0.5 give 0.
        value = p * (range->max - range->min) + range->min;
    }
    if (!std::isfinite(value))
        return false;
    out = value;
    return true;
}

// What the automatic scroll reads of a carrying view along one axis.
struct ScrollAxis {
    // Offset and visible are shares of the whole size (offset 0.25 with size 800 starts the
    // visible part at 200 pixels); size is in pixels.
    double offset = 0.0;
    double visible = 1.0;
    double size = 0.0;
};

// A null view or a view without an area gives size 0, which makes the automatic scroll skip the
// axis; an area that is not scrollable or not usable gives offset 0 and visible 1, so the whole
// size counts as seen.
ScrollAxis readAxis(const CView* base, bool x) {
    ScrollAxis axis;
    if (base == nullptr || base->viewArea == nullptr)
        return axis;
    const CViewArea* area = base->viewArea;
    axis.size = x ? area->totalRect.width : area->totalRect.height;
    if (area->scrollable && area->isUsable()) {
        axis.offset = area->getValue(x ? CViewArea::VarVirtualOffsetX : CViewArea::VarVirtualOffsetY);
        axis.visible = area->getValue(x ? CViewArea::VarVirtualRatioX : CViewArea::VarVirtualRatioY);
    }
    return axis;
}

} // namespace

// Publishes the cursor's read-outs only when at least one export flag is set and the surface has
// exactly one group; every branch reads group 0.
unsigned long CControlSurface::updateExportedReadouts() {
    if (!(isExportX || isExportY || isExportBw) || groups.getCount() != 1)
        return 0;
    const CCSGroupStruct& g = *groups[0];
    CPoint visible;
    // The first call's result decides whether the coordinate read-outs are written and whether the
    // labels are hidden; c comes from the second call, whose result is not used.
    const bool inside = getCursorCoords(visible, true);
    CPoint c;
    getCursorCoords(c, false);

    // A hovered point wins; otherwise the active point is read only while a drag is active; with
    // neither, the read-outs come from the cursor position.
    const CCSPointStruct* point = nullptr;
    if (hoverPoint.point >= 0)
        point = getPointStruct(CCSPointIndex{0, hoverPoint.point});
    else if (pointDrag.isActive && isValidPoint(activePoint))
        point = getPointStruct(CCSPointIndex{0, activePoint.point});

    if (isExportX && inside) {
        // Without a point, x is the cursor's share of the graph's width: graphRect.x 10, width 201
        // and c.x 110 give 100 / 200 = 0.5. A width below 1.1 is read as 1.1, so the divisor never
        // drops below 0.1.
        double v = point != nullptr ? point->x : (c.x - graphRect.x) / (std::max(graphRect.width, 1.1) - 1.0);
        v = applyMinMax(false, 0, v, true);
        // A point's value is held to 0..1 after applyMinMax; a cursor value is not, so it can lie
        // outside the graph.
        if (point != nullptr)
            v = clamp01(v);
        CString text;
        double f = 0.0;
        // The x ui-param's bridge gives both the text and the display value. Without a bridge, the
        // x range object gives the value and the text is formatted as a frequency. With neither,
        // the text stays empty and f stays 0.
        if (g.paramX != nullptr && g.paramX->bridge != nullptr) {
            text = g.paramX->bridge->convertAutomationToStringValue(v, 0);
            f = g.paramX->getDisplayValue(v, 0);
        } else if (g.minMaxX != nullptr && rangeValue(g.minMaxX, v, f)) {
            text = CAudioParamConverterFreq::convertRealToStringS(f, 0);
        }
        // A frequency that is 0, negative or not finite has no note.
        CString note;
        int cents = 0;
        CValueConverter::convertFreqToNote(f, note, cents);
        // The cent offset is published only when there is a note, so both attributes are empty
        // together.
        const CString detune = note.empty() ? CString() : itos(cents, 0, 10);
        if (unsigned long error = setAttribute("curpos-x", text, true))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = setAttribute("curpos-note", note, true))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = setAttribute("curpos-detone", detune, true))
            return thisSource.at(m_fullName).passOn(error);
    }

    bool hasY = false;
    double rememberedY = 0.0;
    if (isExportY && inside) {
        // y runs upwards while pixels run downwards: graphRect.y 10, height 201 and c.y 60 give 50
        // / -200 + 1 = 0.75.
        double v = point != nullptr ? point->y : (c.y - graphRect.y) / (1.0 - std::max(graphRect.height, 1.1)) + 1.0;
        hasY = true;
        // The value kept here is taken before applyMinMax; the label alignment below places the
        // labels with it.
        rememberedY = v;
        v = applyMinMax(true, 0, v, true);
        if (point != nullptr)
            v = clamp01(v);
        CString text;
        if (g.paramY != nullptr && g.paramY->bridge != nullptr)
            text = g.paramY->bridge->convertAutomationToStringValue(v, 0);
        if (unsigned long error = setAttribute("curpos-y", text, true))
            return thisSource.at(m_fullName).passOn(error);
        // The y label is half opaque while it has text and fully transparent while it is empty.
        if (unsigned long error = setAttribute("curpos-y-opacity", text.empty() ? 0.0 : 0.5, true))
            return thisSource.at(m_fullName).passOn(error);
        CString alternative;
        double altValue = 0.0;
        // The alternative read-out has one decimal and stays empty when there is no alternative
        // range or the range cannot place v.
        if (g.minMaxYAlt != nullptr && rangeValue(g.minMaxYAlt, v, altValue))
            alternative = ftos(altValue, 1);
        if (unsigned long error = setAttribute("curpos-y-alt", alternative, true))
            return thisSource.at(m_fullName).passOn(error);
    }

    if (isExportBw && inside) {
        CString text;
        // Bandwidth has no cursor-position meaning, so it is shown only for a hovered or dragged
        // point.
        if (point != nullptr && g.paramBandwidth != nullptr && g.paramBandwidth->bridge != nullptr)
            text = g.paramBandwidth->bridge->convertAutomationToStringValue(point->bandwidth, 0);
        if (unsigned long error = setAttribute("curpos-bw", text, true))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = setAttribute("curpos-bw-opacity", text.empty() ? 0.0 : 0.5, true))
            return thisSource.at(m_fullName).passOn(error);
    }

    // The labels flip with hysteresis. They move to the bottom once the y position comes within 30
    // pixels of the clip's top, and back to the top once it comes within 30 pixels of the clip's
    // bottom. Clip y 0 and height 300 give limits 30 and 270; in between the last alignment stays.
    // The attribute is written only when it changes.
    if (viewArea != nullptr) {
        const CRectangle& clip = viewArea->clipRect;
        const double top = clip.y + kAlignmentMargin;
        const double bottom = clip.y + clip.height - kAlignmentMargin;
        const bool wasBottom = getStringAttribute("curpos-alignment", CString::EmptyString) == CString("bottom");
        bool atBottom = wasBottom;
        if (hasY) {
            // A y of 1 maps to the area's top pixel and a y of 0 to its bottom pixel.
            const double py = (1.0 - rememberedY) * viewArea->totalRect.height + viewArea->totalRect.y;
            if (atBottom && py > bottom)
                atBottom = false;
            else if (!atBottom && py < top)
                atBottom = true;
        }
        if (atBottom != wasBottom)
            if (unsigned long error = setAttribute("curpos-alignment", atBottom ? "bottom" : "top", true))
                return thisSource.at(m_fullName).passOn(error);
    }

    // Labels and spectrum are hidden, as 1, whenever the cursor is outside; the value display
    // depends only on whether there is an active point.
    if (unsigned long error = setAttribute("curpos-hide-labels", inside ? 0 : 1, true))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setAttribute("curpos-hide-spectrum", inside ? 0 : 1, true))
        return thisSource.at(m_fullName).passOn(error);
    const bool hasActive = activePoint.group != -1 && activePoint.point != -1;
    if (unsigned long error = setAttribute("curpos-hide-values", hasActive ? 0 : 1, true))
        return thisSource.at(m_fullName).passOn(error);
    // The colour is taken from the first draw point of the active point; without a matching draw
    // point the attribute keeps its old value.
    if (hasActive)
        for (int i = 0; i < drawPoints.getCount(); ++i)
            if (drawPoints[i].point == activePoint) {
                if (unsigned long error = setAttribute("curpos-active-color", drawPoints[i].colorName, true))
                    return thisSource.at(m_fullName).passOn(error);
                break;
            }
    return 0;
}

// Starts each axis's target at the view's current offset (0 for a missing view) and marks the
// scroll as running for scrollToPointAdvance.
void CControlSurface::scrollToPointStart() {
    scrollTarget.x = readAxis(scrollerBaseViewX, true).offset;
    scrollTarget.y = readAxis(scrollerBaseViewY, false).offset;
    isScrolling = 1;
}

// Moves each axis's target just far enough to keep the normalised point 20 pixels inside the
// visible part. With fromCurrent the target starts from the current offset; otherwise it starts
// from the target left by earlier calls, so calls add up. Size 1000, visible 0.5, start 0 and x
// 0.6 give pos 600, which is past 480, so newPos 120 and t 0.12; the view then shows 120..620.
void CControlSurface::scrollToPoint(double x, double y, bool fromCurrent) {
    for (int a = 0; a < 2; ++a) {
        const bool isX = a == 0;
        const CView* base = isX ? scrollerBaseViewX : scrollerBaseViewY;
        if (base == nullptr)
            continue;
        const ScrollAxis axis = readAxis(base, isX);
        double& target = isX ? scrollTarget.x : scrollTarget.y;
        const double start = fromCurrent ? axis.offset : target;
        // A missing area reads as size 0 and the axis is left alone.
        if (axis.size < 0.1)
            continue;
        // y is flipped because y 1 is the top of the content.
        const double pos = isX ? axis.size * x : axis.size * (1.0 - y);
        const double low = start * axis.size;
        double newPos = 0.0;
        if (pos > low + axis.visible * axis.size - kScrollMargin)
            newPos = pos + kScrollMargin - axis.visible * axis.size;
        else if (pos < low + kScrollMargin)
            newPos = pos - kScrollMargin;
        else
            continue;
        double t = (newPos - low) / axis.size + start;
        // The target is held so that the visible part stays inside the content: t stays within
        // 0..1 - visible.
        if (t < 0.0)
            t = 0.0;
        if (t + axis.visible > 1.0)
            t = 1.0 - axis.visible;
        target = t;
    }
}

unsigned long CControlSurface::scrollToPointAdvance() {
    bool moved = false;
    for (int a = 0; a < 2; ++a) {
        const bool isX = a == 0;
        CView* base = isX ? scrollerBaseViewX : scrollerBaseViewY;
        if (base == nullptr)
            continue;
        const ScrollAxis axis = readAxis(base, isX);
        const double target = isX ? scrollTarget.x : scrollTarget.y;
        const double next = axis.offset * (1.0 - kScrollStep) + target * kScrollStep;
        const CString name(isX ? "offset-x" : "offset-y");
        if (std::fabs(base->getDoubleAttribute(name, 0.0) - next) > kEpsilon) {
            if (unsigned long error = base->setAttribute(name, next, true))
                return thisSource.at(m_fullName).passOn(error);
            moved = true;
        }
    }
    // Once no axis needed a write, the scroll counts as arrived and stops.
    if (!moved)
        isScrolling = 0;
    return 0;
}

// Does nothing in slider, bandwidth or draw mode, or when the area is under 0.1 pixels on either
// side, which also keeps the divisions below from dividing by zero.
unsigned long CControlSurface::onAutoScrollTimer() {
    const double areaW = viewArea != nullptr ? viewArea->totalRect.width : 0.0;
    const double areaH = viewArea != nullptr ? viewArea->totalRect.height : 0.0;
    if (isSliderMode || isBandwidthMode || isDrawMode || areaW < 0.1 || areaH < 0.1)
        return 0;
    if (isSelectingArea) {
        CPoint c;
        getCursorCoords(c, false);
        scrollToPointStart();
        // While an area is being selected, each tick restarts the target from the current offsets
        // and follows the cursor, given as a share of the area with y flipped. The selection is
        // then updated with the same cursor position.
        scrollToPoint(c.x / areaW, 1.0 - c.y / areaH, true);
        if (unsigned long error = scrollToPointAdvance())
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = handleSelectArea(c.x, c.y))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    if (isScrolling) {
        // The first point starts from the current offset and every later one builds on its target,
        // so all selected points and then the active point pull the view; a later point can push
        // the target past an earlier one.
        bool first = true;
        for (int i = 0; i < selectedPoints.getCount(); ++i)
            if (const CCSPointStruct* p = getPointStruct(selectedPoints[i])) {
                scrollToPoint(p->x, p->y, first);
                first = false;
            }
        if (const CCSPointStruct* p = getPointStruct(activePoint))
            scrollToPoint(p->x, p->y, first);
        if (unsigned long error = scrollToPointAdvance())
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

} // namespace kor
