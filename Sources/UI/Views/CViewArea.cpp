// The area record: construction and destruction, the setters of the placement
// attributes and the size programs.
#include "UI/Views/CViewArea.h"

#include "Core/System/CConsole.h"

namespace kor {

namespace {

// What the value pointers of an area without a variable read.
const float NoValue = 0.0f;

using E = CExpressionSystem;

// A fraction limited to 0 .. 1 (a fraction that is no number counts as 0).
double limitFraction(double fraction) {
    if (!(fraction > 0.0))
        return 0.0;
    return fraction > 1.0 ? 1.0 : fraction;
}

// A length that may not be negative (no number counts as 0).
double notNegative(double value) {
    return value > 0.0 ? value : 0.0;
}

} // namespace

// Each initializer follows the member order of CAxis, so the first entry (true) marks the X axis,
// which setSize uses to pick sizeModeX, and AxisY below lists the Y counterparts in the same
// slots.
const CViewArea::CAxis CViewArea::AxisX = {
    true, VarLeft, VarWidth, VarInnerBorderLeft, VarInnerBorderRight, VarOuterBorderLeft, VarOuterBorderRight,
    VarCompactWidth, VarMinWidth, VarAllottedLeft, VarAllottedWidth, VarAvailableWidth, VarVirtualOffsetX,
    VarVirtualRatioX, VarScrollerWidth};
const CViewArea::CAxis CViewArea::AxisY = {
    false, VarTop, VarHeight, VarInnerBorderTop, VarInnerBorderBottom, VarOuterBorderTop, VarOuterBorderBottom,
    VarCompactHeight, VarMinHeight, VarAllottedTop, VarAllottedHeight, VarAvailableHeight, VarVirtualOffsetY,
    VarVirtualRatioY, VarScrollerHeight};

// A root area creates and owns the expression system; every other area takes its parent's root and
// system and joins the parent's children before any variable exists.
CViewArea::CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parentArea, bool isScrollable)
    : scrollable(isScrollable), updateHandler(handler), parent(parentArea) {
    if (parent == nullptr) {
        root = this;
        placement = PlacementFull;
        expressionSystem = new CExpressionSystem();
        cumulativelyVisible = true;
    } else {
        // The parent is queued for rearrangement because its arrangement writes the position
        // programs of all its children, and the child starts with the parent's cumulative
        // visibility and scroller flag.
        root = parent->root;
        expressionSystem = parent->expressionSystem;
        parent->children.add(this);
        expressionSystem->rearrangeObject(parent);
        cumulativelyVisible = parent->cumulativelyVisible;
        scrollerFlag = parent->scrollerFlag;
    }
    // Every slot first reads NoValue with id -1, so getValue gives 0 for the six scrollable-only
    // variables of a plain area and for all variables of an area whose registration failed.
    for (int v = 0; v < kVariableCount; ++v) {
        variableIds[v] = -1;
        variables[v] = &NoValue;
    }
    // A plain area registers the first 23 variables (up to kPlainVariableCount), a scrollable one
    // all 29.
    const int count = scrollable ? kVariableCount : kPlainVariableCount;
    for (int v = 0; v < count; ++v) {
        variableIds[v] = expressionSystem->registerVariable(this, variables[v]);
        // A negative id means the registration failed; the ids of the earlier variables are
        // returned so the system gets its room back.
        if (variableIds[v] < 0) {
            // The system is full: give back what this area got; it stays unusable.
            for (int u = 0; u < v; ++u) {
                expressionSystem->unregisterVariable(variableIds[u]);
                variableIds[u] = -1;
                variables[u] = &NoValue;
            }
            variables[v] = &NoValue;
            usable = false;
            log(CString("Layout area without variables: it is not laid out"));
            return;
        }
    }
    // At construction minRatioX and minRatioY still hold DefaultMinRatio (0.0001), so both virtual
    // ratios start at 1.
    if (scrollable) {
        permanent(VarVirtualRatioX, minRatioX <= 1.0 ? 1.0 : minRatioX);
        permanent(VarVirtualRatioY, minRatioY <= 1.0 ? 1.0 : minRatioY);
    }
}

CViewArea::~CViewArea() {
    // Areas that name this one as match area are found by a walk from the root, and each one found
    // drops this area's count.
    if (matchedByCount > 0 && root != this)
        root->forgetMatches(this);
    // Drops this area's own match, which lowers the target's matchedByCount.
    setMatchArea(nullptr);
    // Only the first entry equal to this area is removed; the parent then rearranges without it.
    if (parent != nullptr) {
        for (int i = 0; i < parent->children.getCount(); ++i) {
            if (parent->children[i] == this) {
                parent->children.removeAt(i);
                break;
            }
        }
        expressionSystem->rearrangeObject(parent);
    }
    clearInlineRowVars();
    for (int v = 0; v < kVariableCount; ++v)
        expressionSystem->unregisterVariable(variableIds[v]);
    // Last: freeing the variables may have queued this area again.
    expressionSystem->removeObject(this);
    // The root deletes the system after all its own variables are gone, so the other areas of the
    // tree must already be destroyed.
    if (root == this)
        delete expressionSystem;
}

// Depth-first over the whole subtree; each area matching gone clears its link and lowers gone's
// count by one.
void CViewArea::forgetMatches(CViewArea* gone) {
    if (matchArea == gone) {
        matchArea = nullptr;
        --gone->matchedByCount;
    }
    for (int i = 0; i < children.getCount(); ++i)
        getChild(i)->forgetMatches(gone);
}

// The old target is decremented before the new one is incremented, so setting the same area again
// leaves its count unchanged; an area of another tree, or null, leaves no match.
void CViewArea::setMatchArea(CViewArea* area) {
    if (area != nullptr && area->root != root)
        area = nullptr;
    if (matchArea != nullptr)
        --matchArea->matchedByCount;
    matchArea = area;
    if (area != nullptr)
        ++area->matchedByCount;
}

// The owner's debug name, when it has one, is appended after " // " to tell the areas apart in the
// log.
void CViewArea::log(const CString& text) const {
    CString line(text);
    if (updateHandler != nullptr && !updateHandler->debugName.empty()) {
        line.append(" // ");
        line.append(updateHandler->debugName);
    }
    CConsole::writeToLog(line);
}

void CViewArea::logProgramTooLong(const char* what) const {
    CString text("Layout program too long, terms left out: ");
    text.append(what);
    log(text);
}

void CViewArea::permanent(Variable variable, double value) {
    expressionSystem->assignPermanentValue(variableIds[variable], value);
}

void CViewArea::assign(Variable variable, const CExpression& e) {
    expressionSystem->assignExpression(variableIds[variable], e);
}

// --- Setters ---

void CViewArea::setOuterBorderTop(double value) { permanent(VarOuterBorderTop, value); }
void CViewArea::setOuterBorderRight(double value) { permanent(VarOuterBorderRight, value); }
void CViewArea::setOuterBorderLeft(double value) { permanent(VarOuterBorderLeft, value); }
void CViewArea::setOuterBorderBottom(double value) { permanent(VarOuterBorderBottom, value); }

// The inner borders also cut the children's clip rectangles, which follow none of
// the children's own variables: the descendants are updated too.
void CViewArea::setInnerBorder(Variable variable, double value) {
    // before is read back as the float the variable holds; only a value that actually changes it
    // queues the descendants, so setting the same border twice costs nothing.
    const float before = getValue(variable);
    permanent(variable, value);
    if (getValue(variable) != before)
        queueDescendantsForClipping(false);
}

void CViewArea::setInnerBorderTop(double value) { setInnerBorder(VarInnerBorderTop, value); }
void CViewArea::setInnerBorderRight(double value) { setInnerBorder(VarInnerBorderRight, value); }
void CViewArea::setInnerBorderLeft(double value) { setInnerBorder(VarInnerBorderLeft, value); }
void CViewArea::setInnerBorderBottom(double value) { setInnerBorder(VarInnerBorderBottom, value); }

// The flag marks the compact width as set by hand; a negative value or one that is no number is
// stored as 0.
void CViewArea::setCompactSizeX(double value) {
    compactWidthAutomatic = false;
    permanent(VarCompactWidth, notNegative(value));
}

void CViewArea::setCompactSizeY(double value) {
    compactHeightAutomatic = false;
    permanent(VarCompactHeight, notNegative(value));
}

// Only a scrollable area has the virtual offset and scroller variables registered; on a plain area
// these setters do nothing.
void CViewArea::setVirtualOffsetX(double value) {
    if (scrollable)
        permanent(VarVirtualOffsetX, value);
}

void CViewArea::setVirtualOffsetY(double value) {
    if (scrollable)
        permanent(VarVirtualOffsetY, value);
}

void CViewArea::setScrollerSizeX(double value) {
    if (scrollable)
        permanent(VarScrollerWidth, value);
}

void CViewArea::setScrollerSizeY(double value) {
    if (scrollable)
        permanent(VarScrollerHeight, value);
}

// The ratio never goes below minRatioX: with minRatioX 0.5 a value of 0.2 is stored as 0.5, and a
// value that is no number also gives minRatioX.
void CViewArea::setVirtualRatioX(double value) {
    if (scrollable)
        permanent(VarVirtualRatioX, value >= minRatioX ? value : minRatioX);
}

void CViewArea::setVirtualRatioY(double value) {
    if (scrollable)
        permanent(VarVirtualRatioY, value >= minRatioY ? value : minRatioY);
}

namespace {
// Limits to DefaultMinRatio .. 1: 0.00001 and no number give 0.0001, 3 gives 1, 0.3 stays 0.3.
double limitMinRatio(double value) {
    if (!(value >= CViewArea::DefaultMinRatio))
        return CViewArea::DefaultMinRatio;
    return value > 1.0 ? 1.0 : value;
}
} // namespace

// Only stores the limit; the current ratio is held to it on the next setVirtualRatioX, not now.
void CViewArea::setVirtualMinRatioX(double value) {
    minRatioX = limitMinRatio(value);
}

void CViewArea::setVirtualMinRatioY(double value) {
    minRatioY = limitMinRatio(value);
}

// Alignment places this area inside its parent, so the parent rearranges; an unchanged value
// returns early and queues nothing.
void CViewArea::setAlignmentX(int value) {
    if (value == alignmentX)
        return;
    alignmentX = value;
    if (parent != nullptr)
        expressionSystem->rearrangeObject(parent);
}

void CViewArea::setAlignmentY(int value) {
    if (value == alignmentY)
        return;
    alignmentY = value;
    if (parent != nullptr)
        expressionSystem->rearrangeObject(parent);
}

// Inline alignment concerns this area's own inline children, so this area itself is rearranged,
// even when the value is unchanged.
void CViewArea::setInlineAlignmentX(int value) {
    inlineAlignmentX = value;
    expressionSystem->rearrangeObject(this);
}

void CViewArea::setInlineAlignmentY(int value) {
    inlineAlignmentY = value;
    expressionSystem->rearrangeObject(this);
}

void CViewArea::setInlineChildsVertical(bool value) {
    inlineChildsVertical = value;
    expressionSystem->rearrangeObject(this);
}

// Starting a new row changes the rows of the parent's inline children, so the parent is
// rearranged.
void CViewArea::setNewInlineRow(bool value) {
    newInlineRow = value;
    if (parent != nullptr)
        expressionSystem->rearrangeObject(parent);
}

// No variable changes here, so the area is marked changed and queued for update by hand.
void CViewArea::setUnclipLevel(int value) {
    unclipLevel = value;
    changed = true;
    expressionSystem->updateObject(this);
}

// The spreads are plain fields, not variables, so the area is queued for update explicitly; the
// value is narrowed to float.
void CViewArea::setSpreadTop(double value) {
    spreadTop = static_cast<float>(value);
    expressionSystem->updateObject(this);
}

void CViewArea::setSpreadRight(double value) {
    spreadRight = static_cast<float>(value);
    expressionSystem->updateObject(this);
}

void CViewArea::setSpreadLeft(double value) {
    spreadLeft = static_cast<float>(value);
    expressionSystem->updateObject(this);
}

void CViewArea::setSpreadBottom(double value) {
    spreadBottom = static_cast<float>(value);
    expressionSystem->updateObject(this);
}

void CViewArea::setPlacement(CPlacement value) {
    // A root area keeps PlacementFull and ignores any placement.
    if (parent == nullptr)
        return;
    // The placement also says how this area's descendants are clipped where the
    // walk up the ancestors passes it (a window overlay by the root only).
    if (value != placement)
        queueDescendantsForClipping(false);
    placement = value;
    // The scroller placements (10 to 12) need a scrollable parent; under any other parent the area
    // is logged and falls back to inline.
    if (value >= PlacementScrollerH && value <= PlacementScrollerP) {
        scrollerFlag = true;
        if (!parent->scrollable) {
            CString text("Invalid placement ");
            text.append(itos(value));
            text.append(", parent view does not support scrolling");
            log(text);
            placement = PlacementInline;
        }
    }
    // The parent rearranges on every call, even when the placement did not change.
    expressionSystem->rearrangeObject(parent);
}

// --- Sizes ---

bool CViewArea::writeRelativeSize(CExpressionWriter& w, const CAxis& a, SizeMode mode, double value) const {
    // The writer builds postfix programs. Example of percent with fraction 0.5, available 400 and
    // outer borders 10 and 10: 0.5 × 400 − 10 − 10 = 180. Compact with compact 50 and inner
    // borders 4 and 4 gives 58, plus the scroller size on a scrollable area.
    switch (mode) {
    case SizePercent:
        w.var(id(a.available)).constant(limitFraction(value)).op(E::OpMultiply);
        w.var(id(a.outerStart)).op(E::OpSubtract).var(id(a.outerEnd)).op(E::OpSubtract);
        return true;
    case SizeCompact:
        w.var(id(a.compact)).var(id(a.innerStart)).op(E::OpAdd).var(id(a.innerEnd)).op(E::OpAdd);
        if (scrollable)
            w.var(id(a.scroller)).op(E::OpAdd);
        return true;
    case SizeBalanced:
        if (parent == nullptr)
            return false;
        // share(available, flow child count of the parent)
        w.var(id(a.available)).var(parent->id(VarFlowChildCount)).var(id(a.available)).op(E::OpDivideOr);
        w.var(id(a.outerStart)).op(E::OpSubtract).var(id(a.outerEnd)).op(E::OpSubtract);
        return true;
    case SizeManual:
    case SizeNone:
        break;
    }
    return false;
}

// The size is max(program, minimum) rounded last; a manual 120.4 with minimum 130 gives 130, and a
// manual −5 is first made 0, so only the minimum counts.
void CViewArea::setSize(const CAxis& a, SizeMode mode, double value) {
    if (mode == SizeNone)
        return;
    CExpression e;
    CExpressionWriter w(e, *expressionSystem);
    if (mode == SizeManual)
        w.constant(notNegative(value));
    else if (!writeRelativeSize(w, a, mode, value))
        w.constant(0.0); // a balanced root area
    w.var(id(a.minimum)).op(E::OpMax).op(E::OpRound);
    // current refers to the axis's own mode field, so the comparison below sees the old mode
    // before it is overwritten.
    SizeMode& current = a.x ? sizeModeX : sizeModeY;
    // Side docks of one orientation share their base only while their size
    // modes are equal: a new mode changes how the parent docks its children.
    if (mode != current && parent != nullptr)
        expressionSystem->rearrangeObject(parent);
    current = mode;
    assign(a.size, e);
}

// A manual minimum is a permanent value; the other modes give the minimum a program with neither
// max nor rounding.
void CViewArea::setMinSize(const CAxis& a, SizeMode mode, double value) {
    if (mode == SizeNone)
        return;
    if (mode == SizeManual) {
        permanent(a.minimum, notNegative(value));
        return;
    }
    CExpression e;
    CExpressionWriter w(e, *expressionSystem);
    // A root area's balanced minimum is the empty program (value 0).
    writeRelativeSize(w, a, mode, value);
    assign(a.minimum, e);
}

void CViewArea::setSizeXManual(double value) { setSize(AxisX, SizeManual, value); }
void CViewArea::setSizeYManual(double value) { setSize(AxisY, SizeManual, value); }
void CViewArea::setSizeXPercent(double fraction) { setSize(AxisX, SizePercent, fraction); }
void CViewArea::setSizeYPercent(double fraction) { setSize(AxisY, SizePercent, fraction); }
void CViewArea::setSizeXCompact() { setSize(AxisX, SizeCompact, 0.0); }
void CViewArea::setSizeYCompact() { setSize(AxisY, SizeCompact, 0.0); }
void CViewArea::setSizeXBalanced() { setSize(AxisX, SizeBalanced, 0.0); }
void CViewArea::setSizeYBalanced() { setSize(AxisY, SizeBalanced, 0.0); }
void CViewArea::setMinSizeXManual(double value) { setMinSize(AxisX, SizeManual, value); }
void CViewArea::setMinSizeYManual(double value) { setMinSize(AxisY, SizeManual, value); }
void CViewArea::setMinSizeXPercent(double fraction) { setMinSize(AxisX, SizePercent, fraction); }
void CViewArea::setMinSizeYPercent(double fraction) { setMinSize(AxisY, SizePercent, fraction); }
void CViewArea::setMinSizeXCompact() { setMinSize(AxisX, SizeCompact, 0.0); }
void CViewArea::setMinSizeYCompact() { setMinSize(AxisY, SizeCompact, 0.0); }
void CViewArea::setMinSizeXBalanced() { setMinSize(AxisX, SizeBalanced, 0.0); }
void CViewArea::setMinSizeYBalanced() { setMinSize(AxisY, SizeBalanced, 0.0); }

} // namespace kor
