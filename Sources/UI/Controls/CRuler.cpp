// The ruler view: its settings, its layout update (hairline points and label
// views from the scale) and its drawing.
#include "UI/Controls/CRuler.h"

#include <cmath>

#include "Core/Foundation/cptr.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CViewArea.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CRuler")

namespace kor {

namespace {

// Double machine epsilon. setStep treats differences at or below it as no change.
constexpr double kEpsilon = 2.220446049250313e-16;
// Positions further than this from the view never show; they are not rounded.
constexpr double kFarAway = 1e9;

// Rounds halves away from zero.
double rounded(double v) {
    return std::round(v);
}

// Only these four placements get the visible-range tests and edge coordinates in the layout.
bool isEdgePlacement(int placement) {
    return placement == CViewArea::PlacementLeft || placement == CViewArea::PlacementRight ||
           placement == CViewArea::PlacementTop || placement == CViewArea::PlacementBottom;
}

} // namespace

// Factory for the "ui:ruler" tag: allocates the ruler and installs its handler table.
CObject* CRuler::create(const CObjectHandlers* handlers) {
    auto* ruler = new CRuler;
    ruler->setHandlers(handlers);
    return ruler;
}

// The base view handlers go in first. The three events registered here are the names that
// listenObject routes notifications to.
void CRuler::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regAttr("label-size", &CRuler::_attrLabelSize);
    table.regAttr("step-major", &CRuler::_attrStepMajor);
    table.regAttr("step-minor", &CRuler::_attrStepMinor);
    table.regEvent("min-max-update", &CRuler::_onMinMaxUpdate);
    table.regEvent("ruled-view-update", &CRuler::_onRuledViewUpdate);
    table.regEvent("titles-update", &CRuler::_onTitlesUpdate);
}

// Trampolines: each casts the object and passes on a nonzero error without tagging it with the
// object's name.
unsigned long CRuler::_attrLabelSize(CObject* object) {
    if (unsigned long err = static_cast<CRuler*>(object)->attrLabelSize())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CRuler::_attrStepMajor(CObject* object) {
    if (unsigned long err = static_cast<CRuler*>(object)->attrStepMajor())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CRuler::_attrStepMinor(CObject* object) {
    if (unsigned long err = static_cast<CRuler*>(object)->attrStepMinor())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CRuler::_onMinMaxUpdate(CObject* object) {
    if (unsigned long err = static_cast<CRuler*>(object)->onMinMaxUpdate())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CRuler::_onRuledViewUpdate(CObject* object) {
    if (unsigned long err = static_cast<CRuler*>(object)->onRuledViewUpdate())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CRuler::_onTitlesUpdate(CObject* object) {
    if (unsigned long err = static_cast<CRuler*>(object)->onTitlesUpdate())
        return thisSource.passOn(err);
    return 0;
}

CRuler::~CRuler() = default;

// The base init runs first. The display scale is read once here: label-size becomes whole scaled
// pixels now, while the shift, font height and ruler size stay unscaled and are multiplied at
// layout.
unsigned long CRuler::init() {
    if (unsigned long err = CView::init())
        return thisSource.at(getFullName()).passOn(err);
    const double scale = LocalSettings.getScale();
    // The range stays 0..0 until the first layout fills it in, unless an owner sets it manually.
    isRangeManual = false;
    rangeStart = 0.0;
    rangeEnd = 0.0;
    isVertical = true;
    isHairlineInward = getBoolAttribute(CString("is-hairline-inward"), false);
    isLabelsLinear = getBoolAttribute(CString("is-labels-linear"), false);
    isShowHairlines = getBoolAttribute(CString("is-show-hairlines"), false);
    isShowLabels = getBoolAttribute(CString("is-show-labels"), false);
    isWaveform = getBoolAttribute(CString("is-waveform"), false);
    const CString format = getStringAttribute(CString("label-format"));
    labelFormat.set(format, getFullName(), "label-format");
    labelFontHeight = getDoubleAttribute(CString("label-font-height"), 0.0);
    labelShift = getDoubleAttribute(CString("label-shift"), 0.0);
    // For example, label-size 40 at scale 1.5 becomes 60 pixels.
    labelSize = rounded(getDoubleAttribute(CString("label-size"), 0.0) * scale);
    labelTag = getStringAttribute(CString("label-tag"));
    rulerSize = getDoubleAttribute(CString("ruler-size"), 0.0);
    // Defaults: steps 3 and 6, power 1, range 0..1. These hold until a step handler or the min-max
    // range replaces them.
    stepMinor = 3.0;
    stepMajor = 6.0;
    scalePower = 1.0;
    minValue = 0.0;
    maxValue = 1.0;
    // Whole numbers: no "." in the format, or it ends in ".0f".
    bool hasPoint = false;
    // For example, "%.0f" has a point but ends in ".0f", giving integer labels. "%.2f" does not.
    // "%d" has no point, so it gives integer labels.
    for (int i = 0; i < format.length() && !hasPoint; ++i)
        hasPoint = format.charAt(i) == '.';
    const int n = format.length();
    isIntegerLabels = !hasPoint || (n >= 3 && format.charAt(n - 3) == '.' && format.charAt(n - 2) == '0' &&
                                    format.charAt(n - 1) == 'f');
    return 0;
}

// Layout is deferred: the view area is queued, and handleViewAreaUpdate does the work later.
// Without a view area this does nothing.
void CRuler::queueLayout() {
    if (viewArea != nullptr)
        viewArea->addToUpdateList();
}

// A missing attribute reads as 0. A scaled value is rounded to whole pixels before comparing. For
// example, label-size 20 at scale 2 gives 40, and if the field already holds 40, no layout is
// queued.
unsigned long CRuler::setStep(double& field, const char* attribute, bool scaled) {
    double value = getDoubleAttribute(CString(attribute), 0.0);
    if (scaled)
        value = rounded(value * LocalSettings.getScale());
    if (std::fabs(value - field) > kEpsilon) {
        field = value;
        queueLayout();
    }
    return 0;
}

unsigned long CRuler::attrLabelSize() {
    return setStep(labelSize, "label-size", true);
}

unsigned long CRuler::attrStepMajor() {
    return setStep(stepMajor, "step-major", false);
}

unsigned long CRuler::attrStepMinor() {
    return setStep(stepMinor, "step-minor", false);
}

// After the base children, the min-max range and the titles list are looked up by attribute. Both
// are optional.
unsigned long CRuler::initChilds() {
    if (unsigned long err = CView::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CMinMax*> range;
    if (unsigned long err = findObjectByAttr(range, CString("min-max"), false))
        return thisSource.at(getFullName()).passOn(err);
    minMax = range;
    if (minMax != nullptr) {
        // The scale type and power are copied only here. onMinMaxUpdate later refreshes just min
        // and max.
        isLog = minMax->isLog;
        scalePower = minMax->scalePower;
        listenObject(minMax->getFullName(), CString("min-max-update"), CString("min-max-update"));
        // Called at once so the bounds are current before the first layout.
        if (unsigned long err = onMinMaxUpdate())
            return thisSource.at(getFullName()).passOn(err);
    }
    cptr<CValueList*> list;
    if (unsigned long err = findObjectByAttr(list, CString("titles"), false))
        return thisSource.at(getFullName()).passOn(err);
    titles = list;
    // A change in the titles list arrives as "titles-update" and queues a new layout.
    if (titles != nullptr)
        listenObject(titles->getFullName(), CString("values-changed"), CString("titles-update"));
    return 0;
}

// Copies the bounds when a range is present, then always queues a layout.
unsigned long CRuler::onMinMaxUpdate() {
    if (minMax != nullptr) {
        minValue = minMax->min;
        maxValue = minMax->max;
    }
    queueLayout();
    return 0;
}

unsigned long CRuler::onRuledViewUpdate() {
    queueLayout();
    return 0;
}

unsigned long CRuler::onTitlesUpdate() {
    queueLayout();
    return 0;
}

// Once found, the ruled view is kept. While it is missing, each layout repeats the lookup. A
// lookup error is echoed, not returned.
void CRuler::updateRuledView() {
    if (ruledView != nullptr)
        return;
    cptr<CView*> view;
    unsigned long err = findObjectByAttr(view, CString("ruled-view"), false);
    if (err) {
        CSystem::echoErrorCodeInfo(err);
        return;
    }
    ruledView = view;
    if (ruledView == nullptr)
        return;
    // Makes the ruled view send "view-area-update", which reaches the ruler as "ruled-view-update"
    // and queues a layout.
    ruledView->isAreaUpdateEvents = 1;
    listenObject(ruledView->getFullName(), CString("view-area-update"), CString("ruled-view-update"));
}

// Returns the cached view when present. Otherwise it makes one from labelTag: invisible, titled
// "?", tagged with its index, and vertically centred on a vertical ruler.
unsigned long CRuler::labelView(int index, CView*& view) {
    view = labels[index];
    if (view != nullptr)
        return 0;
    CMap<CString, CAttribute> attributes;
    attributes.insertNode(CString("element"))->value.setInt(index);
    attributes.insertNode(CString("opacity"))->value.setInt(0);
    attributes.insertNode(CString("title"))->value.setString(CString("?"));
    if (isVertical)
        attributes.insertNode(CString("text-alignment-v"))->value.setString(CString("center"));
    CObject* made = nullptr;
    // On failure the partial object is released, and labels[index] stays null, so the next layout
    // tries again.
    if (unsigned long err = createChild(made, labelTag, CString("label"), false, &attributes, nullptr)) {
        if (made != nullptr)
            made->release();
        return thisSource.at(getFullName()).passOn(err);
    }
    view = dynamic_cast<CView*>(made);
    if (view == nullptr) {
        made->release();
        return thisSource.at(getFullName()).raise("@korstr_CRuler_update_FailLabel Unable to create a label.");
    }
    labels[index] = view;
    // Cleared so that the first non-empty title computed for this label differs and gets written.
    labelTitles[index] = CString();
    return 0;
}

// The base runs first. Without the ruled view or its area, layout stops there and the old
// hairlines remain.
unsigned long CRuler::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long err = CView::handleViewAreaUpdate(total, clip))
        return thisSource.at(getFullName()).passOn(err);
    updateRuledView();
    if (ruledView == nullptr || ruledView->viewArea == nullptr)
        return 0;
    const double s = LocalSettings.getScale();
    const int placement = viewArea->placement;
    // Left/right placements make the ruler vertical and fix its width, top/bottom fix its height.
    // For example, rulerSize 20 at scale 1.5 gives 30 pixels.
    if (placement == CViewArea::PlacementLeft || placement == CViewArea::PlacementRight) {
        isVertical = true;
        viewArea->setSizeXManual(s * rulerSize);
    } else {
        isVertical = false;
        viewArea->setSizeYManual(s * rulerSize);
    }
    const CRectangle& rt = ruledView->viewArea->totalRect;
    const CRectangle& rc = ruledView->viewArea->clipRect;
    // The default range runs 0 to height when vertical and width to 0 when horizontal. A manual
    // range is left as the owner set it.
    if (!isRangeManual) {
        rangeStart = isVertical ? 0.0 : rt.width;
        rangeEnd = isVertical ? rt.height : 0.0;
    }
    // o is the ruled view's origin along the axis, since calcPositions' positions are relative to
    // it. lo..hi is the visible clip span along the axis, and c0/c1 are the clip's start and size
    // across it.
    const double o = rounded(isVertical ? rt.y : rt.x);
    const double lo = isVertical ? rc.y : rc.x;
    const double hi = lo + (isVertical ? rc.height : rc.width);
    const double c0 = rounded(isVertical ? rc.x : rc.y);
    const double c1 = isVertical ? rc.width : rc.height;
    double e;
    // e is the clip edge the ticks stand on. Top and non-edge placements use the top edge.
    switch (placement) {
    case CViewArea::PlacementLeft: e = rounded(rc.x); break;
    case CViewArea::PlacementRight: e = rounded(rc.x + rc.width); break;
    case CViewArea::PlacementBottom: e = rounded(rc.y + rc.height); break;
    default: e = rounded(rc.y); break;
    }
    const bool edge = isEdgePlacement(placement);

    CLines levels;
    CLabelPairs pairs;
    // levels maps a level to its tick positions, and pairs holds each label's position and title.
    calcPositions(isVertical, levels, pairs);

    // Hairline points; a position that is not finite, or far outside, never shows.
    hairlines.clear();
    for (auto* node = levels.getFirstNode(); node != nullptr; node = levels.getNextNode(node)) {
        CPoints& points = hairlines.insertNode(node->key)->value;
        for (int i = 0; i < node->value.getCount(); ++i) {
            const double p = node->value[i];
            if (!std::isfinite(p) || std::fabs(p + o) > kFarAway)
                continue;
            // For example, o=100 and p=37.4 give a=137.
            const double a = rounded(p + o);
            CPointInt point;
            if (edge) {
                // One pixel of slack at each end keeps ticks on the clip border. With lo=100 and
                // hi=300, a=301 is kept and a=302 dropped.
                if (a < lo - 1.0 || a > hi + 1.0)
                    continue;
                const bool side = placement == CViewArea::PlacementLeft || placement == CViewArea::PlacementRight;
                point.x = static_cast<int32_t>(side ? e : a);
                point.y = static_cast<int32_t>(side ? a : e);
            }
            points.add(point);
        }
    }

    // Labels: surplus views hidden, missing ones made, each placed by its tick.
    const int n = isShowLabels ? pairs.getCount() : 0;
    for (int i = n; i < labels.getCount(); ++i)
        if (labels[i] != nullptr)
            labels[i]->setOpacity(0.0);
    // Null placeholders let labelView make each view only when it is first needed.
    while (labels.getCount() < n) {
        labels.add(nullptr);
        labelTitles.add(CString());
    }
    const CRectangle& own = viewArea->totalRect;
    for (int i = 0; i < n; ++i) {
        CView* label = nullptr;
        if (unsigned long err = labelView(i, label))
            return thisSource.at(getFullName()).passOn(err);
        const double p = pairs[i].first;
        // Snap to the nearest tick position of any level (the first of equals).
        double q = p;
        // A label farther than 9999 pixels from every tick keeps its own position. For example,
        // p=50.3 with ticks at 48 and 52 gives q=52.
        double nearest = 9999.0;
        for (auto* node = levels.getFirstNode(); node != nullptr; node = levels.getNextNode(node))
            for (int j = 0; j < node->value.getCount(); ++j) {
                const double distance = std::fabs(node->value[j] - p);
                if (distance < nearest) {
                    nearest = distance;
                    q = node->value[j];
                }
            }
        if (!std::isfinite(q) || std::fabs(q + o) > kFarAway) {
            label->setOpacity(0.0);
            continue;
        }
        // o is already whole, so a is a whole pixel.
        const double a = rounded(q) + o;
        if (edge && (a < lo - 1.0 || a > hi + 1.0)) {
            label->setOpacity(0.0);
            continue;
        }
        // x and y are the label's top-left corner. Along a top or bottom edge the label is centred
        // on the tick. Along a side it is centred and then raised by one scaled pixel. For
        // example, on a top ruler a=200 with labelSize 60 gives x=170.
        double x, y;
        switch (placement) {
        case CViewArea::PlacementTop:
            x = a - labelSize / 2.0;
            y = c0 - s * labelFontHeight - s * labelShift;
            break;
        case CViewArea::PlacementBottom:
            x = a - labelSize / 2.0;
            y = c0 + c1 + s * labelShift;
            break;
        case CViewArea::PlacementLeft:
            x = c0 - s * rulerSize - s * labelShift;
            y = a - s - labelSize / 2.0;
            break;
        case CViewArea::PlacementRight:
            x = c0 + c1 + s * labelShift;
            y = a - s - labelSize / 2.0;
            break;
        default:
            x = o;
            y = c0;
            break;
        }
        const CString& title = pairs[i].second;
        // The title attribute is set only when the text changed, not on every layout.
        if (!(title == labelTitles[i])) {
            labelTitles[i] = title;
            if (unsigned long err = label->setAttribute(CString("title"), title, true))
                return thisSource.at(getFullName()).passOn(err);
        }
        // Sizes are set, and offsets are relative to the ruler's own area. A label without a view
        // area is only made visible.
        if (CViewArea* area = label->viewArea) {
            area->setSizeXManual(isVertical ? s * rulerSize : labelSize);
            area->setSizeYManual(isVertical ? labelSize : s * rulerSize);
            area->setOuterBorderLeft(x - own.x);
            area->setOuterBorderTop(y - own.y);
        }
        label->setOpacity(1.0);
    }
    // Sent once all hairline points have been rebuilt.
    if (unsigned long err = sendEvent(CString("hairlines-update"), false))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

// Hairlines are drawn only when shown and only with a view area. The side index is 0 for top or
// any other placement, 1 bottom, 2 left, 3 right.
void CRuler::draw() {
    if (!isShowHairlines || viewArea == nullptr)
        return;
    int side = 0;
    switch (viewArea->placement) {
    case CViewArea::PlacementBottom: side = 1; break;
    case CViewArea::PlacementLeft: side = 2; break;
    case CViewArea::PlacementRight: side = 3; break;
    default: side = 0; break;
    }
    for (auto* node = hairlines.getFirstNode(); node != nullptr; node = hairlines.getNextNode(node)) {
        // Eight images per level: four sides, inward then outward. For example, level 1 on the
        // left drawn inward uses 2*(2+4)=12, and outward uses 13.
        const int image = 2 * (side + 4 * node->key) + (isHairlineInward ? 0 : 1);
        for (int i = 0; i < node->value.getCount(); ++i)
            drawImage(image, true, node->value[i], totalClipRegionIndex, 1.0, false, false);
    }
}

// A range under one pixel, or one running backwards, yields no coordinates.
void CRuler::getLineCoords(CArray<double, 32>& out) {
    out.setItemCount(0);
    if (rangeEnd - rangeStart < 1.0)
        return;
    // The range, an owner's as well as the default, counts from the ruled view's
    // origin, and the points are window pixels: both are taken back to it.
    double base = 0.0;
    if (ruledView != nullptr && ruledView->viewArea != nullptr)
        base = isVertical ? ruledView->viewArea->totalRect.y : ruledView->viewArea->totalRect.x;
    for (auto* node = hairlines.getFirstNode(); node != nullptr; node = hairlines.getNextNode(node))
        for (int i = 0; i < node->value.getCount(); ++i) {
            // For example, base 100, range 0 to 200 and c=150 give 0.25.
            const double c = isVertical ? node->value[i].y : node->value[i].x;
            out.add((c - base - rangeStart) / (rangeEnd - rangeStart));
        }
}

} // namespace kor
