/*
 * Builds and maintains the first layer of a view. `init` creates the view's `CViewArea`, links the
 * view to its parent and root views, and fixes the flags read only at start-up, the z-index and
 * the cumulative opacity. The static trampolines registered in `registerHandlers` forward each
 * attribute change to a virtual member. That member parses the description string and pushes the
 * values into the area's setters. The trampolines do nothing while `viewArea` is null, so
 * attribute work has effect only once `init` has created the area. Opacity, disabled state and
 * redraw requests all walk the `parentView` chain or the child objects, and share the area pointer
 * with the layout code.
 */
#include "UI/Views/CViewBasePlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

#include "Core/Services/CLocalSettings.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/CLayoutValues.h"
#include "UI/Views/CSectorMap.h"

KOR_ERROR_SOURCE("Sources/UI/CViewBasePlacement")

namespace kor {

namespace {

// Tolerance for the opacity and inner-border comparisons: differences at or below it count as no
// change, so tiny rounding noise triggers no recomputation or redraw.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// The placement words in table order; the kind is the index plus one.
const char* const PlacementWords[] = {"inline", "full",       "top",        "bottom",     "left",      "right",
                                      "overlay", "window-overlay", "match", "scroller-h", "scroller-v", "scroller-p"};

// `dynamic_cast` yields null for any object that is not a placement view (and for a null pointer),
// so callers use the result both as the type test and as the cast.
CViewBasePlacement* asPlacement(CObject* object) {
    return dynamic_cast<CViewBasePlacement*>(object);
}

} // namespace

// Every field takes its in-class initialiser; the real set-up happens in `init`.
CViewBasePlacement::CViewBasePlacement() = default;

CViewBasePlacement::~CViewBasePlacement() {
    // The area first (its destructor also takes it off the redraw list), then the
    // hint, the pending rectangles and the sector map.
    delete viewArea;
    viewArea = nullptr;
    hint = CString();
    dirtyRects.setItemCount(0);
    // Only a root view ever filled the keeper, in `init`; on other views it is already empty.
    sectorMap.reset();
}

// --- Initialisation ---

unsigned long CViewBasePlacement::init() {
    // The base object is initialised first; on its error nothing of the view is built and the
    // error is passed on under this view's name.
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);
    debug = getBoolAttribute("is-debug", false);
    debugName = m_fullName;

    // A root view's area has no parent area and is never scrollable; the root points to itself,
    // always has z-index 0, is never dynamic, and is the only view that creates the sector map.
    if (getBoolAttribute("is-root-view", false)) {
        viewArea = new CViewArea(this, nullptr, false);
        rootView = this;
        parentView = nullptr;
        isDecorative = getBoolAttribute("is-decorative", false) ? 1 : 0;
        isDynamic = 0;
        zIndex = 0;
        sectorMap.set(new CSectorMap);
    } else {
        // The parent must be a view whose area already exists, so a parent's `init` has to have
        // run before its children's; otherwise initialisation fails here.
        parentView = asPlacement(getParent());
        if (parentView == nullptr || parentView->viewArea == nullptr)
            return thisSource.at(m_fullName)
                .raise("@korstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
        // The root is inherited from the parent, so every view of a tree shares one root and one
        // sector map.
        rootView = parentView->rootView;
        if (rootView == nullptr)
            return thisSource.at(m_fullName)
                .raise("@korstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
        isScrollable = getBoolAttribute("is-scrollable", false) ? 1 : 0;
        // The area hangs under the parent's area; scrollability is read only here and cannot be
        // changed later by an attribute.
        viewArea = new CViewArea(this, parentView->viewArea, isScrollable != 0);
        // The unclip level is set only on an area that registered its variables; an unusable area
        // is refused a few lines below anyway.
        if (viewArea->isUsable())
            applyUnclipLevel();
        isDecorative = getBoolAttribute("is-decorative", false) ? 1 : 0;
        // Dynamic is inherited: a child of a dynamic view is dynamic even without its own
        // `is-dynamic`, unless `is-force-non-dynamic` is set.
        isDynamic = parentView->isDynamic != 0 || getBoolAttribute("is-dynamic", false) ? 1 : 0;
        if (getBoolAttribute("is-force-non-dynamic", false))
            isDynamic = 0;
        // `isDynamic` must already be final here, because the computed z-index form chooses its
        // parent attribute and its band by it.
        if (unsigned long error = initZIndex())
            return thisSource.at(m_fullName).passOn(error);
    }
    // An area that could not register its variables never lays out nor reports:
    // the view would stay invisible for good, so it is refused here.
    if (!viewArea->isUsable())
        return thisSource.at(m_fullName)
            .raise("@korstr_CViewBasePlacement_init_NoArea Unable to create the layout area: the layout of this "
                   "window has no room for more variables.");

    // `cumulativeOpacity` still holds its initial 1.0 here; with a parent at 0.5 and an own
    // opacity of 1.0 the new value is 0.5, which differs, so the child views recompute theirs.
    const double before = cumulativeOpacity;
    cumulativeOpacity = computeCumulativeOpacity();
    if (std::fabs(cumulativeOpacity - before) > kEpsilon)
        updateChildOpacities();
    return 0;
}

// An explicit nonzero `unclip-level` wins. Otherwise the level is inherited: a positive parent
// level L gives L + 1 (parent 2 gives 3), -1 passes on as -1, and 0 or `INT32_MAX` leaves the
// area's own value. The upper bound keeps L + 1 from overflowing an int. Only called for non-root
// views, where `parentView` is set.
void CViewBasePlacement::applyUnclipLevel() {
    const int level = getIntAttribute("unclip-level", 0);
    if (level != 0) {
        viewArea->setUnclipLevel(level);
        return;
    }
    const int parentLevel = parentView->viewArea->unclipLevel;
    if (parentLevel > 0 && parentLevel < INT32_MAX)
        viewArea->setUnclipLevel(parentLevel + 1);
    else if (parentLevel == -1)
        viewArea->setUnclipLevel(-1);
}

// Two forms of `z-index`. In the relative form, "offset path", the first space splits the text;
// the target view's z-index plus the offset is used. For example, "5 ../panel" with the target at
// 2000 gives 2005. A target that is not a view is echoed to the console, a sum of exactly -1 is
// not taken, and in both cases the computed form below decides.
unsigned long CViewBasePlacement::initZIndex() {
    const CString value = getStringAttribute("z-index", CString::EmptyString);
    // Relative form: "<offset> <path>".
    for (int i = 0; i < value.length(); ++i) {
        if (value.charAt(i) != ' ')
            continue;
        const CString path = value.substr(i + 1, -1);
        if (CViewBasePlacement* target = asPlacement(findObjectInternal(path))) {
            const int64_t z = static_cast<int64_t>(value.substr(0, i).getInt(0)) + target->zIndex;
            if (z != -1) {
                zIndex = static_cast<int32_t>(std::clamp(z, kMinZIndex, kMaxZIndex));
                return 0;
            }
        } else {
            const CString shown = path.convertToASCII();
            std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "Z-index target not found: %s", shown.c_str());
            echoText(EchoStrBuf1, m_fullName);
        }
        break;
    }
    // Computed form: after the siblings, in a band of its own below the root.
    int64_t base = parentView->getIntAttribute(isDynamic ? "z-index-dynamic-childs" : "z-index-static-childs", 0);
    if (base == 0)
        base = parentView->zIndex;
    // Example: a static child of a non-root parent at z 1000 with 3 children gets 1000 + 3 + 1000
    // = 2003. A dynamic one gets 2503. Under the root the same static child also adds 3 × 100000,
    // giving 302003. A plain numeric `z-index` such as "10" is then added on top.
    const int64_t n = getParent()->getChildCount();
    int64_t z = base + n + (isDynamic ? 1500 : 1000);
    if (parentView == rootView)
        z += n * 100000;
    z += value.getInt(0);
    // The sum is built in 64 bits and clamped to the `int32` range, so large offsets saturate
    // instead of wrapping in the cast.
    zIndex = static_cast<int32_t>(std::clamp(z, kMinZIndex, kMaxZIndex));
    return 0;
}

// --- Handler registration ---

void CViewBasePlacement::registerHandlers(CObjectHandlers& table) {
    // The base object's handlers come first; each `regAttr` binds an attribute name to the
    // trampoline that runs when that attribute is applied.
    CObject::registerHandlers(table);
    table.regAttr("alignment-h", &_attrAlignmentH);
    table.regAttr("alignment-v", &_attrAlignmentV);
    table.regAttr("compact-width", &_attrCompactWidth);
    table.regAttr("compact-height", &_attrCompactHeight);
    table.regAttr("hint", &_attrHint);
    table.regAttr("inline-alignment-h", &_attrInlineAlignmentH);
    table.regAttr("inline-alignment-v", &_attrInlineAlignmentV);
    table.regAttr("inner-border", &_attrInnerBorder);
    table.regAttr("is-disabled", &_attrIsDisabled);
    table.regAttr("is-hidden", &_attrIsHidden);
    table.regAttr("is-inline-vertical", &_attrIsInlineVertical);
    table.regAttr("is-new-inline-row", &_attrIsNewInlineRow);
    table.regAttr("is-visible", &_attrIsVisible);
    table.regAttr("min-ratio-x", &_attrMinRatioX);
    table.regAttr("min-ratio-y", &_attrMinRatioY);
    table.regAttr("min-width", &_attrMinWidth);
    table.regAttr("min-height", &_attrMinHeight);
    table.regAttr("offset-x", &_attrOffsetX);
    table.regAttr("offset-y", &_attrOffsetY);
    table.regAttr("opacity", &_attrOpacity);
    table.regAttr("outer-border", &_attrOuterBorder);
    table.regAttr("placement", &_attrPlacement);
    table.regAttr("ratio-x", &_attrRatioX);
    table.regAttr("ratio-y", &_attrRatioY);
    table.regAttr("scroller-width", &_attrScrollerWidth);
    table.regAttr("scroller-height", &_attrScrollerHeight);
    table.regAttr("spread", &_attrSpread);
    table.regAttr("width", &_attrWidth);
    table.regAttr("height", &_attrHeight);
}

// Each trampoline casts the object statically, without a type check, and calls the virtual member,
// so a subclass override runs. An error comes back wrapped with the view's name; a view without an
// area returns 0 at once.
#define KOR_PLACEMENT_TRAMPOLINE(Name)                                                                       \
    unsigned long CViewBasePlacement::_##Name(CObject* object) {                                             \
        auto* view = static_cast<CViewBasePlacement*>(object);                                               \
        /* A view whose init failed has no area to lay out. */                                               \
        if (view->viewArea == nullptr)                                                                       \
            return 0;                                                                                        \
        if (unsigned long error = view->Name())                                                              \
            return thisSource.at(view->m_fullName).passOn(error);                                            \
        return 0;                                                                                            \
    }

KOR_PLACEMENT_TRAMPOLINE(attrAlignmentH)
KOR_PLACEMENT_TRAMPOLINE(attrAlignmentV)
KOR_PLACEMENT_TRAMPOLINE(attrCompactWidth)
KOR_PLACEMENT_TRAMPOLINE(attrCompactHeight)
KOR_PLACEMENT_TRAMPOLINE(attrHint)
KOR_PLACEMENT_TRAMPOLINE(attrInlineAlignmentH)
KOR_PLACEMENT_TRAMPOLINE(attrInlineAlignmentV)
KOR_PLACEMENT_TRAMPOLINE(attrInnerBorder)
KOR_PLACEMENT_TRAMPOLINE(attrIsDisabled)
KOR_PLACEMENT_TRAMPOLINE(attrIsHidden)
KOR_PLACEMENT_TRAMPOLINE(attrIsInlineVertical)
KOR_PLACEMENT_TRAMPOLINE(attrIsNewInlineRow)
KOR_PLACEMENT_TRAMPOLINE(attrIsVisible)
KOR_PLACEMENT_TRAMPOLINE(attrMinRatioX)
KOR_PLACEMENT_TRAMPOLINE(attrMinRatioY)
KOR_PLACEMENT_TRAMPOLINE(attrMinWidth)
KOR_PLACEMENT_TRAMPOLINE(attrMinHeight)
KOR_PLACEMENT_TRAMPOLINE(attrOffsetX)
KOR_PLACEMENT_TRAMPOLINE(attrOffsetY)
KOR_PLACEMENT_TRAMPOLINE(attrOpacity)
KOR_PLACEMENT_TRAMPOLINE(attrOuterBorder)
KOR_PLACEMENT_TRAMPOLINE(attrPlacement)
KOR_PLACEMENT_TRAMPOLINE(attrRatioX)
KOR_PLACEMENT_TRAMPOLINE(attrRatioY)
KOR_PLACEMENT_TRAMPOLINE(attrScrollerWidth)
KOR_PLACEMENT_TRAMPOLINE(attrScrollerHeight)
KOR_PLACEMENT_TRAMPOLINE(attrSpread)
KOR_PLACEMENT_TRAMPOLINE(attrWidth)
KOR_PLACEMENT_TRAMPOLINE(attrHeight)

#undef KOR_PLACEMENT_TRAMPOLINE

void CViewBasePlacement::convertStringToBorders(const CString& text, double& left, double& top, double& right,
                                                double& bottom, bool rounding, bool scaling, const CString& context) {
    // Forwards unchanged to `CLayoutValues`; the rounding and scaling flags are the caller's
    // choice per attribute.
    CLayoutValues::convertStringToBorders(text, left, top, right, bottom, rounding, scaling, context);
}

// --- Layout attributes ---

unsigned long CViewBasePlacement::attrPlacement() {
    // A root view has no parent layout to be placed in, so `placement` is ignored there.
    if (parentView == nullptr)
        return 0;
    const CString value = getStringAttribute("placement", CString("inline"));
    for (int i = 0; i < static_cast<int>(std::size(PlacementWords)); ++i) {
        if (!value.equalsText(PlacementWords[i]))
            continue;
        // The kind is the table index plus one: "top" at index 2 gives kind 3, "match" at index 8
        // gives kind 9.
        const auto kind = static_cast<CViewArea::CPlacement>(i + 1);
        if (kind == CViewArea::PlacementMatch) {
            const CString match = getStringAttribute("placement-match", CString::EmptyString);
            // For "match", `placement-match` must name a view with an area; that area is set
            // before the placement kind, and an empty or unresolved path raises an error naming
            // the path.
            CViewBasePlacement* matched = match.empty() ? nullptr : asPlacement(findObjectInternal(match));
            if (matched == nullptr || matched->viewArea == nullptr)
                return thisSource.at(m_fullName)
                    .raise("@korstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.", match);
            viewArea->setMatchArea(matched->viewArea);
        }
        viewArea->setPlacement(kind);
        return 0;
    }
    // Any word not in the table, compared with `equalsText`, raises an error naming the value; the
    // area keeps its previous placement.
    return thisSource.at(m_fullName)
        .raise("@korstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.", value);
}

void CViewBasePlacement::applySize(bool horizontal) {
    // With match placement the width and height attributes are not applied at all, so the area
    // keeps whatever sizes it had.
    if (viewArea->placement == CViewArea::PlacementMatch)
        return;
    // An absent attribute reads as "compact". Full becomes a fraction of 1.0 (100 percent),
    // Fraction passes its value as a fraction, and every other kind is treated as a manual size.
    const CString text = getStringAttribute(horizontal ? "width" : "height", CString("compact"));
    const CSizeValue size = CLayoutValues::convertSizeValue(text, CSizeAttribute::Size);
    switch (size.kind) {
    case CSizeValue::Full:
        horizontal ? viewArea->setSizeXPercent(1.0) : viewArea->setSizeYPercent(1.0);
        break;
    case CSizeValue::Balanced:
        horizontal ? viewArea->setSizeXBalanced() : viewArea->setSizeYBalanced();
        break;
    case CSizeValue::Compact:
        horizontal ? viewArea->setSizeXCompact() : viewArea->setSizeYCompact();
        break;
    case CSizeValue::Fraction:
        horizontal ? viewArea->setSizeXPercent(size.value) : viewArea->setSizeYPercent(size.value);
        break;
    default:
        horizontal ? viewArea->setSizeXManual(size.value) : viewArea->setSizeYManual(size.value);
        break;
    }
}

void CViewBasePlacement::applyMinSize(bool horizontal) {
    // An absent attribute reads as the empty string; its conversion is left to `CLayoutValues`
    // with the `MinSize` rules.
    const CString text = getStringAttribute(horizontal ? "min-width" : "min-height", CString::EmptyString);
    const CSizeValue size = CLayoutValues::convertSizeValue(text, CSizeAttribute::MinSize);
    switch (size.kind) {
    case CSizeValue::Balanced:
        horizontal ? viewArea->setMinSizeXBalanced() : viewArea->setMinSizeYBalanced();
        break;
    case CSizeValue::Compact:
        horizontal ? viewArea->setMinSizeXCompact() : viewArea->setMinSizeYCompact();
        break;
    case CSizeValue::Fraction:
        horizontal ? viewArea->setMinSizeXPercent(size.value) : viewArea->setMinSizeYPercent(size.value);
        break;
    default:
        horizontal ? viewArea->setMinSizeXManual(size.value) : viewArea->setMinSizeYManual(size.value);
        break;
    }
}

void CViewBasePlacement::applyCompactSize(bool horizontal) {
    const CString text = getStringAttribute(horizontal ? "compact-width" : "compact-height", CString::EmptyString);
    const CSizeValue size = CLayoutValues::convertSizeValue(text, CSizeAttribute::CompactSize);
    // Auto means no change: the previous compact size is left in place, not reset.
    if (size.kind == CSizeValue::Auto)
        return;
    horizontal ? viewArea->setCompactSizeX(size.value) : viewArea->setCompactSizeY(size.value);
}

// These six wrappers only pick the axis; they never fail.
unsigned long CViewBasePlacement::attrWidth() {
    applySize(true);
    return 0;
}

unsigned long CViewBasePlacement::attrHeight() {
    applySize(false);
    return 0;
}

unsigned long CViewBasePlacement::attrMinWidth() {
    applyMinSize(true);
    return 0;
}

unsigned long CViewBasePlacement::attrMinHeight() {
    applyMinSize(false);
    return 0;
}

unsigned long CViewBasePlacement::attrCompactWidth() {
    applyCompactSize(true);
    return 0;
}

unsigned long CViewBasePlacement::attrCompactHeight() {
    applyCompactSize(false);
    return 0;
}

unsigned long CViewBasePlacement::attrOuterBorder() {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    // Outer borders are rounded and scaled; the default "0" sets all four sides to zero.
    convertStringToBorders(getStringAttribute("outer-border", CString("0")), left, top, right, bottom, true, true,
                           m_fullName);
    viewArea->setOuterBorderRight(right);
    viewArea->setOuterBorderBottom(bottom);
    viewArea->setOuterBorderLeft(left);
    viewArea->setOuterBorderTop(top);
    return 0;
}

unsigned long CViewBasePlacement::attrInnerBorder() {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    convertStringToBorders(getStringAttribute("inner-border", CString("0")), left, top, right, bottom, true, true,
                           m_fullName);
    bool rightFirst = false, bottomFirst = false;
    // The current right and bottom values are read from the area before any side is set, so the
    // order depends on the old values.
    innerBorderOrder(viewArea->getValue(CViewArea::VarInnerBorderRight),
                     viewArea->getValue(CViewArea::VarInnerBorderBottom), right, bottom, rightFirst, bottomFirst);
    // Example: current right 10, new right 4 gives `rightFirst`, so right is set before left; a
    // new right of 12, or an unchanged 10, sets left first.
    if (rightFirst) {
        viewArea->setInnerBorderRight(right);
        viewArea->setInnerBorderLeft(left);
    } else {
        viewArea->setInnerBorderLeft(left);
        viewArea->setInnerBorderRight(right);
    }
    if (bottomFirst) {
        viewArea->setInnerBorderBottom(bottom);
        viewArea->setInnerBorderTop(top);
    } else {
        viewArea->setInnerBorderTop(top);
        viewArea->setInnerBorderBottom(bottom);
    }
    return 0;
}

void CViewBasePlacement::innerBorderOrder(double currentRight, double currentBottom, double right, double bottom,
                                          bool& rightFirst, bool& bottomFirst) {
    // Only a strict shrink beyond the epsilon counts; equal values put the right or bottom side
    // after its opposite.
    rightFirst = right < currentRight - kEpsilon;
    bottomFirst = bottom < currentBottom - kEpsilon;
}

unsigned long CViewBasePlacement::attrSpread() {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    // Unlike the borders, spread values are scaled but not rounded.
    convertStringToBorders(getStringAttribute("spread", CString("0")), left, top, right, bottom, false, true,
                           m_fullName);
    viewArea->setSpreadLeft(left);
    viewArea->setSpreadRight(right);
    viewArea->setSpreadTop(top);
    viewArea->setSpreadBottom(bottom);
    return 0;
}

// Maps the word to -1, 0 or 1; an absent attribute reads as "center". The first and last words
// depend on the axis: horizontal takes "left" and "right", vertical takes "top" and "bottom". So
// "left" on `alignment-v` raises that attribute's own error, and the area keeps its previous
// value.
unsigned long CViewBasePlacement::applyAlignment(const char* attribute, bool inlineAlignment, bool horizontal) {
    const CString value = getStringAttribute(attribute, CString("center"));
    int alignment = 0;
    if (value.equalsText(horizontal ? "left" : "top"))
        alignment = -1;
    else if (value.equalsText("center"))
        alignment = 0;
    else if (value.equalsText(horizontal ? "right" : "bottom"))
        alignment = 1;
    else if (!inlineAlignment)
        return horizontal ? thisSource.at(m_fullName)
                                .raise("@korstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid "
                                       "alignment-h '%1'.",
                                       value)
                          : thisSource.at(m_fullName)
                                .raise("@korstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid "
                                       "alignment-v '%1'.",
                                       value);
    else
        return horizontal ? thisSource.at(m_fullName)
                                .raise("@korstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid "
                                       "inline-alignment-h '%1'.",
                                       value)
                          : thisSource.at(m_fullName)
                                .raise("@korstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid "
                                       "inline-alignment-v '%1'.",
                                       value);
    if (inlineAlignment)
        horizontal ? viewArea->setInlineAlignmentX(alignment) : viewArea->setInlineAlignmentY(alignment);
    else
        horizontal ? viewArea->setAlignmentX(alignment) : viewArea->setAlignmentY(alignment);
    return 0;
}

unsigned long CViewBasePlacement::attrAlignmentH() {
    return applyAlignment("alignment-h", false, true);
}

unsigned long CViewBasePlacement::attrAlignmentV() {
    return applyAlignment("alignment-v", false, false);
}

unsigned long CViewBasePlacement::attrInlineAlignmentH() {
    return applyAlignment("inline-alignment-h", true, true);
}

unsigned long CViewBasePlacement::attrInlineAlignmentV() {
    return applyAlignment("inline-alignment-v", true, false);
}

unsigned long CViewBasePlacement::attrIsNewInlineRow() {
    viewArea->setNewInlineRow(getBoolAttribute("is-new-inline-row", false));
    return 0;
}

unsigned long CViewBasePlacement::attrIsInlineVertical() {
    viewArea->setInlineChildsVertical(getBoolAttribute("is-inline-vertical", false));
    return 0;
}

unsigned long CViewBasePlacement::attrRatioX() {
    // Ratios, minimum ratios and offsets pass through without the user-interface scale.
    viewArea->setVirtualRatioX(getDoubleAttribute("ratio-x", 1.0));
    return 0;
}

unsigned long CViewBasePlacement::attrRatioY() {
    viewArea->setVirtualRatioY(getDoubleAttribute("ratio-y", 1.0));
    return 0;
}

unsigned long CViewBasePlacement::attrMinRatioX() {
    viewArea->setVirtualMinRatioX(getDoubleAttribute("min-ratio-x", CViewArea::DefaultMinRatio));
    return 0;
}

unsigned long CViewBasePlacement::attrMinRatioY() {
    viewArea->setVirtualMinRatioY(getDoubleAttribute("min-ratio-y", CViewArea::DefaultMinRatio));
    return 0;
}

unsigned long CViewBasePlacement::attrOffsetX() {
    viewArea->setVirtualOffsetX(getDoubleAttribute("offset-x", 0.0));
    return 0;
}

unsigned long CViewBasePlacement::attrOffsetY() {
    viewArea->setVirtualOffsetY(getDoubleAttribute("offset-y", 0.0));
    return 0;
}

unsigned long CViewBasePlacement::attrScrollerWidth() {
    // Scroller sizes are scaled: 8 at scale 1.5 becomes 12.
    viewArea->setScrollerSizeX(getDoubleAttribute("scroller-width", 0.0) * LocalSettings.getScale());
    return 0;
}

unsigned long CViewBasePlacement::attrScrollerHeight() {
    viewArea->setScrollerSizeY(getDoubleAttribute("scroller-height", 0.0) * LocalSettings.getScale());
    return 0;
}

unsigned long CViewBasePlacement::attrHint() {
    // An absent hint leaves an empty string.
    hint = getStringAttribute("hint", CString::EmptyString);
    return 0;
}

// --- Visibility, opacity, disabled state ---

unsigned long CViewBasePlacement::attrIsDisabled() {
    if (unsigned long error = setIsDisabled(getBoolAttribute("is-disabled", false)))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CViewBasePlacement::attrIsHidden() {
    // The attribute is inverted into visibility; when the area already has that visibility nothing
    // happens, so `handleVisibilityUpdate` runs only on a real change.
    const bool visible = !getBoolAttribute("is-hidden", false);
    if (viewArea->visible == visible)
        return 0;
    viewArea->setVisibility(visible);
    if (unsigned long error = handleVisibilityUpdate())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CViewBasePlacement::attrIsVisible() {
    const bool visible = getBoolAttribute("is-visible", false);
    // The work is left to the `is-hidden` handler by writing the inverse value into that
    // attribute; an error from it is passed on.
    if (unsigned long error = setAttribute("is-hidden", CAttribute(!visible), true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CViewBasePlacement::attrOpacity() {
    // "50%" strips the sign and gives 50 × 0.01 = 0.5; "0.3" gives 0.3; "150%" is clamped to 1.0;
    // text that does not parse takes `getDouble`'s fallback 0.0.
    const CString text = getStringAttribute("opacity", CString("1.0"));
    double value = 0.0;
    if (text.doPatternMatch(CString("*%"), 0, 0))
        value = text.substr(0, text.length() - 1).getDouble(0.0) * 0.01;
    else
        value = text.getDouble(0.0);
    setOpacity(std::clamp(value, 0.0, 1.0));
    return 0;
}

bool CViewBasePlacement::getIsDisabled() const {
    // Walks the `parentView` chain up to the root, whose null parent ends the loop; any own flag
    // on the way makes the view disabled.
    for (const CViewBasePlacement* view = this; view != nullptr; view = view->parentView)
        if (view->isDisabled)
            return true;
    return false;
}

unsigned long CViewBasePlacement::setIsDisabled(bool value) {
    // An unchanged flag returns before the event and the redraws.
    if ((isDisabled != 0) == value)
        return 0;
    isDisabled = value ? 1 : 0;
    // Whether disabled or enabled, a hovered look goes.
    if (unsigned long error = runEvent("mouse-exit"))
        return thisSource.at(m_fullName).passOn(error);
    // The view itself is redrawn, then every descendant view, since `redrawAllChilds` skips the
    // view it starts from.
    redraw();
    redrawAllChilds();
    return 0;
}

double CViewBasePlacement::computeCumulativeOpacity() const {
    // Example: a parent at 0.5 and an own opacity of 0.8 give 0.4; the root's null parent ends the
    // product.
    double product = 1.0;
    for (const CViewBasePlacement* view = this; view != nullptr; view = view->parentView)
        product *= view->opacity;
    return product;
}

void CViewBasePlacement::updateChildOpacities() {
    // Only direct child objects that are views are updated; each one goes on to its own children
    // only if its value changed. View descendants below a non-view child are not reached.
    for (int i = 0; i < getChildCount(); ++i)
        if (CViewBasePlacement* child = asPlacement(getChild(i)))
            child->updateCumulativeOpacity();
}

void CViewBasePlacement::setOpacity(double value) {
    // A change within the epsilon neither updates the cumulative values nor redraws.
    if (std::fabs(value - opacity) <= kEpsilon)
        return;
    opacity = value;
    updateCumulativeOpacity();
    redraw();
}

void CViewBasePlacement::updateCumulativeOpacity() {
    const double value = computeCumulativeOpacity();
    // The change is tested before storing, so the recursion into the children stops wherever the
    // product stays the same.
    const bool changed = std::fabs(value - cumulativeOpacity) > kEpsilon;
    cumulativeOpacity = value;
    if (changed)
        updateChildOpacities();
}

// --- Redraw requests ---

void CViewBasePlacement::redraw() {
    // The flag is set even without an area or expression system; the area is listed on the redraw
    // list only when both exist.
    isRedrawAll = 1;
    if (viewArea != nullptr && viewArea->expressionSystem != nullptr)
        viewArea->expressionSystem->redrawObject(viewArea);
}

void CViewBasePlacement::redrawArea(const CRectangle& rect) {
    // A rectangle narrower or lower than `kEmptySize` in either direction asks for nothing.
    if (rect.width < CViewArea::kEmptySize || rect.height < CViewArea::kEmptySize)
        return;
    // A whole-view request with a rectangle already noted covers everything.
    if (isRedrawAll && dirtyRects.getCount() > 0)
        return;
    if (viewArea == nullptr)
        return;
    const CRectangle& total = viewArea->totalRect;
    // Own coordinates become window coordinates by adding the total rectangle's origin: (5, 5) on
    // an area at (100, 40) is stored as (105, 45).
    dirtyRects.add(CRectangle(rect.x + total.x, rect.y + total.y, rect.width, rect.height));
    if (viewArea->expressionSystem != nullptr)
        viewArea->expressionSystem->redrawObject(viewArea);
}

// Depth first: each child view is redrawn, then its subtree; non-view children and their subtrees
// are skipped.
void CViewBasePlacement::redrawAllChilds() {
    for (int i = 0; i < getChildCount(); ++i) {
        if (CViewBasePlacement* child = asPlacement(getChild(i))) {
            child->redraw();
            child->redrawAllChilds();
        }
    }
}

} // namespace kor
