// The arrangement pass of an area: docking, then the inline rows in what docking
// left, then overlays, window overlays, matches and scrollers. It computes no
// value: it writes programs, which the expression system keeps current.
#include "UI/Views/CViewArea.h"

#include "Core/Services/CLocalSettings.h"

namespace kor {

namespace {

using E = CExpressionSystem;

// True for the placements from PlacementFull through PlacementRight in enum order, which are the
// ones rearrangeNonInlines docks against the free box.
bool isDocked(CViewArea::CPlacement p) {
    return p >= CViewArea::PlacementFull && p <= CViewArea::PlacementRight;
}

// True for the placements from PlacementInline through PlacementRight in enum order;
// assignChildCount counts only these.
bool isFlow(CViewArea::CPlacement p) {
    return p >= CViewArea::PlacementInline && p <= CViewArea::PlacementRight;
}

} // namespace

// Each step writes programs that the next one reads, so the order is fixed. The inline rows must
// exist before the compact sizes add up their lengths and thicknesses. Docking must shrink the
// free box before the inline rows are laid into it. The overlays then take a free box rebuilt
// without inner borders.
void CViewArea::rearrangeChilds() {
    if (!usable)
        return;
    // Rebuilds each row's length and thickness variables from the current children; the compact
    // sizes and rearrangeInlines both read them.
    fillInlineRowVars();
    if (compactWidthAutomatic)
        assignCompactSizeX();
    if (compactHeightAutomatic)
        assignCompactSizeY();
    assignChildCount();
    // The free box now starts inside the inner borders; the docks and the inline rows use it up.
    calculateTotalAvailableArea(true);
    // Drops the old position and allotted programs first, so a child this pass does not place
    // keeps nothing from an earlier arrangement.
    rearrangeClear();
    rearrangeNonInlines();
    rearrangeInlines();
    // Overwrites whatever docking and the inline rows left in the free box, so the overlays span
    // the whole content box, inner borders included.
    calculateTotalAvailableArea(false);
    rearrangeOverlays();
}

void CViewArea::assignChildCount() {
    int count = 0;
    for (int i = 0; i < children.getCount(); ++i) {
        const CViewArea* c = getChild(i);
        if (isArranged(c) && isFlow(c->placement))
            ++count;
    }
    // A fixed value rather than a program, so it only changes at the next rearrangement.
    permanent(VarFlowChildCount, count);
}

// Fills freeLeft, freeTop, freeWidth and freeHeight with postfix programs: each var pushes a value
// and each op works on the top of the stack. They start as this area's own box and are narrowed
// from there.
void CViewArea::calculateTotalAvailableArea(bool withInnerBorders) {
    CExpressionWriter l(freeLeft, *expressionSystem);
    CExpressionWriter t(freeTop, *expressionSystem);
    CExpressionWriter w(freeWidth, *expressionSystem);
    CExpressionWriter h(freeHeight, *expressionSystem);
    l.clear().var(id(VarLeft));
    t.clear().var(id(VarTop));
    w.clear().var(id(VarWidth));
    h.clear().var(id(VarHeight));
    if (scrollable) {
        // The content is the viewport divided by the ratio, shifted back by the offset.
        l.var(id(VarVirtualOffsetX)).var(id(VarWidth)).var(id(VarScrollerWidth)).op(E::OpSubtract);
        // Left becomes VarLeft minus the offset times (width minus scroller width) divided by the
        // ratio. Example: left 0, width 110, scroller 10, ratio 0.5 and offset 0.5 give 0 -
        // 0.5*100/0.5 = -100. The width below becomes 100/0.5 = 200, so the second half of the
        // content shows.
        l.op(E::OpMultiply).var(id(VarVirtualRatioX)).op(E::OpDivide).op(E::OpSubtract);
        t.var(id(VarVirtualOffsetY)).var(id(VarHeight)).var(id(VarScrollerHeight)).op(E::OpSubtract);
        t.op(E::OpMultiply).var(id(VarVirtualRatioY)).op(E::OpDivide).op(E::OpSubtract);
        w.var(id(VarScrollerWidth)).op(E::OpSubtract).var(id(VarVirtualRatioX)).op(E::OpDivide);
        h.var(id(VarScrollerHeight)).op(E::OpSubtract).var(id(VarVirtualRatioY)).op(E::OpDivide);
    }
    if (withInnerBorders) {
        l.var(id(VarInnerBorderLeft)).op(E::OpAdd);
        t.var(id(VarInnerBorderTop)).op(E::OpAdd);
        // The width loses both side borders. For example, width 200 with borders 4 and 6 gives
        // 190, starting 4 further right.
        w.var(id(VarInnerBorderLeft)).op(E::OpSubtract).var(id(VarInnerBorderRight)).op(E::OpSubtract);
        h.var(id(VarInnerBorderTop)).op(E::OpSubtract).var(id(VarInnerBorderBottom)).op(E::OpSubtract);
    }
    // Children of a scaled editor start on whole pixels.
    const double scale = LocalSettings.getScale();
    if (scale < 0.9 || scale > 1.1) {
        // Only the start is rounded; the width and height keep their fractions.
        l.op(E::OpRound);
        t.op(E::OpRound);
    }
}

// Every usable child is cleared, whether arranged or not; a child that is not usable keeps its
// programs.
void CViewArea::rearrangeClear() {
    static constexpr Variable cleared[] = {VarLeft,          VarTop,           VarAllottedLeft,   VarAllottedTop,
                                           VarAllottedWidth, VarAllottedHeight, VarAvailableWidth, VarAvailableHeight};
    for (int i = 0; i < children.getCount(); ++i) {
        CViewArea* c = getChild(i);
        if (!c->usable)
            continue;
        for (Variable v : cleared)
            expressionSystem->removeExpression(c->id(v));
        expressionSystem->updateObject(c);
    }
}

// Docks each docked child, in child order, against the free box, then shrinks the free box by the
// child's outer size on its docked side. Later docks and the inline rows get only what is left.
void CViewArea::rearrangeNonInlines() {
    // A run of side docks of one orientation with equal size modes shares one
    // base, taken when the run began.
    enum Orientation { None, Vertical, Horizontal };
    CExpression baseWidth;
    CExpression baseHeight;
    CExpressionWriter bw(baseWidth, *expressionSystem);
    CExpressionWriter bh(baseHeight, *expressionSystem);
    bw.copy(freeWidth);
    bh.copy(freeHeight);
    Orientation orientation = None;
    SizeMode modeX = SizeNone;
    SizeMode modeY = SizeNone;

    CExpression e;
    CExpressionWriter w(e, *expressionSystem);
    for (int i = 0; i < children.getCount(); ++i) {
        CViewArea* c = getChild(i);
        if (!isArranged(c) || !isDocked(c->placement))
            continue;
        const CPlacement p = c->placement;
        // A full dock always retakes the base, but it leaves the run's orientation and modes as
        // they were.
        if (p == PlacementFull) {
            bw.copy(freeWidth);
            bh.copy(freeHeight);
        } else {
            const Orientation own = (p == PlacementTop || p == PlacementBottom) ? Vertical : Horizontal;
            // A change of orientation or of either size mode starts a new run and retakes the base
            // from the current free box. Example: two left docks with equal modes in a free box
            // 300 wide both see 300 as their available width, though the second is allotted only
            // what the first left.
            if (own != orientation || c->sizeModeX != modeX || c->sizeModeY != modeY) {
                bw.copy(freeWidth);
                bh.copy(freeHeight);
            }
            orientation = own;
            modeX = c->sizeModeX;
            modeY = c->sizeModeY;
        }

        // The allotted box takes the free box's programs before the free box below is rewritten to
        // refer to these allotted variables; in the other order they would refer to themselves.
        c->assign(VarAllottedLeft, freeLeft);
        c->assign(VarAllottedTop, freeTop);
        c->assign(VarAllottedWidth, freeWidth);
        c->assign(VarAllottedHeight, freeHeight);
        c->assign(VarAvailableWidth, baseWidth);
        c->assign(VarAvailableHeight, baseHeight);

        // The outer width and height of the child, pushed as one value.
        auto outerWidth = [&](CExpressionWriter& x) {
            x.var(c->id(VarWidth)).var(c->id(VarOuterBorderLeft)).op(E::OpAdd);
            x.var(c->id(VarOuterBorderRight)).op(E::OpAdd);
        };
        auto outerHeight = [&](CExpressionWriter& x) {
            x.var(c->id(VarHeight)).var(c->id(VarOuterBorderTop)).op(E::OpAdd);
            x.var(c->id(VarOuterBorderBottom)).op(E::OpAdd);
        };

        // What remains free names the child's allotted box.
        CExpressionWriter l(freeLeft, *expressionSystem);
        CExpressionWriter t(freeTop, *expressionSystem);
        CExpressionWriter fw(freeWidth, *expressionSystem);
        CExpressionWriter fh(freeHeight, *expressionSystem);
        // Left docks move the start past the child and top docks move the top; right and bottom
        // docks only shrink the size, and full shrinks nothing. Example: with allotted left 0 and
        // width 300, a left dock 100 wide with outer borders 2 and 2 leaves free left 104 and free
        // width 196.
        l.clear().var(c->id(VarAllottedLeft));
        if (p == PlacementLeft) {
            outerWidth(l);
            l.op(E::OpAdd);
        }
        t.clear().var(c->id(VarAllottedTop));
        if (p == PlacementTop) {
            outerHeight(t);
            t.op(E::OpAdd);
        }
        fw.clear().var(c->id(VarAllottedWidth));
        if (p == PlacementLeft || p == PlacementRight) {
            outerWidth(fw);
            fw.op(E::OpSubtract);
        }
        fh.clear().var(c->id(VarAllottedHeight));
        if (p == PlacementTop || p == PlacementBottom) {
            outerHeight(fh);
            fh.op(E::OpSubtract);
        }

        // Left: a "right" child at the right end, a "left" child at the start;
        // the others by their alignment across the docking direction.
        w.clear().var(c->id(VarAllottedLeft)).var(c->id(VarOuterBorderLeft)).op(E::OpAdd);
        // A right dock ends at the end of the allotted box: its left is the allotted left plus the
        // outer left border plus the allotted width minus the rounded outer width. Example:
        // allotted left 0, width 300, child width 100.4 and borders 2 and 2 give 0+2+300-104 =
        // 198.
        if (p == PlacementRight) {
            w.var(c->id(VarAllottedWidth));
            outerWidth(w);
            w.op(E::OpRound).op(E::OpSubtract).op(E::OpAdd);
        } else if (p != PlacementLeft && c->alignmentX >= 0) {
            w.var(c->id(VarAllottedWidth));
            outerWidth(w);
            w.op(E::OpSubtract);
            if (c->alignmentX == 0)
                w.op(E::OpHalve);
            w.op(E::OpAdd);
        }
        // The final rounding puts the child on whole units whatever the alignment chose.
        w.op(E::OpRound);
        c->assign(VarLeft, e);

        w.clear().var(c->id(VarAllottedTop)).var(c->id(VarOuterBorderTop)).op(E::OpAdd);
        // The same rules on the vertical axis: bottom docks end at the allotted bottom, top docks
        // stay at the start, and the others follow alignmentY.
        if (p == PlacementBottom) {
            w.var(c->id(VarAllottedHeight));
            outerHeight(w);
            w.op(E::OpRound).op(E::OpSubtract).op(E::OpAdd);
        } else if (p != PlacementTop && c->alignmentY >= 0) {
            w.var(c->id(VarAllottedHeight));
            outerHeight(w);
            w.op(E::OpSubtract);
            if (c->alignmentY == 0)
                w.op(E::OpHalve);
            w.op(E::OpAdd);
        }
        w.op(E::OpRound);
        c->assign(VarTop, e);
    }
}

// None of these placements shrinks the free box, so they lie over the docks and the inline rows.
void CViewArea::rearrangeOverlays() {
    CExpression e;
    CExpressionWriter w(e, *expressionSystem);
    for (int i = 0; i < children.getCount(); ++i) {
        CViewArea* c = getChild(i);
        if (!isArranged(c) || c->placement < PlacementOverlay || c->placement > PlacementScrollerP)
            continue;
        const CPlacement p = c->placement;
        // The allotted box; the available size is the same.
        if (p == PlacementOverlay) {
            // The free box here is the one rebuilt without inner borders, and when scrolling it is
            // shifted like the content.
            c->assign(VarAllottedLeft, freeLeft);
            c->assign(VarAllottedTop, freeTop);
            c->assign(VarAllottedWidth, freeWidth);
            c->assign(VarAvailableWidth, freeWidth);
            c->assign(VarAllottedHeight, freeHeight);
            c->assign(VarAvailableHeight, freeHeight);
        } else {
            // Window overlays and matches lie over the root area, scrollers over
            // this area's own box (not its scrolled content).
            const CViewArea* box = (p == PlacementWindowOverlay || p == PlacementMatch) ? root : this;
            w.clear().var(box->id(VarLeft));
            c->assign(VarAllottedLeft, e);
            w.clear().var(box->id(VarTop));
            c->assign(VarAllottedTop, e);
            w.clear().var(box->id(VarWidth));
            // A horizontal scroller is VarScrollerWidth of this area shorter than the box;
            // likewise, a vertical scroller's height below loses VarScrollerHeight.
            if (p == PlacementScrollerH)
                w.var(id(VarScrollerWidth)).op(E::OpSubtract);
            c->assign(VarAllottedWidth, e);
            c->assign(VarAvailableWidth, e);
            w.clear().var(box->id(VarHeight));
            if (p == PlacementScrollerV)
                w.var(id(VarScrollerHeight)).op(E::OpSubtract);
            c->assign(VarAllottedHeight, e);
            c->assign(VarAvailableHeight, e);
        }

        // The position (not rounded; overlays have no alignment).
        switch (p) {
        case PlacementOverlay:
        case PlacementWindowOverlay:
            w.clear().var(c->id(VarAllottedLeft)).var(c->id(VarOuterBorderLeft)).op(E::OpAdd);
            c->assign(VarLeft, e);
            w.clear().var(c->id(VarAllottedTop)).var(c->id(VarOuterBorderTop)).op(E::OpAdd);
            c->assign(VarTop, e);
            break;
        case PlacementMatch:
            // Without a match area the position and the size stay as they are.
            if (c->matchArea != nullptr && c->matchArea->usable) {
                // A match takes the other area's exact left, top, width and height, with no outer
                // borders added.
                const CViewArea* m = c->matchArea;
                w.clear().var(m->id(VarLeft));
                c->assign(VarLeft, e);
                w.clear().var(m->id(VarTop));
                c->assign(VarTop, e);
                w.clear().var(m->id(VarWidth));
                c->assign(VarWidth, e);
                w.clear().var(m->id(VarHeight));
                c->assign(VarHeight, e);
            }
            break;
        case PlacementScrollerH:
            w.clear().var(c->id(VarAllottedLeft));
            c->assign(VarLeft, e);
            // Bottom edge: the top is the allotted top plus the allotted height minus the
            // scroller's own height, for example 0+200-10 = 190.
            w.clear().var(c->id(VarAllottedTop)).var(c->id(VarAllottedHeight)).op(E::OpAdd);
            w.var(c->id(VarHeight)).op(E::OpSubtract);
            c->assign(VarTop, e);
            break;
        case PlacementScrollerV:
            // Right edge: the allotted left plus the allotted width minus the scroller's own
            // width, at the allotted top.
            w.clear().var(c->id(VarAllottedLeft)).var(c->id(VarAllottedWidth)).op(E::OpAdd);
            w.var(c->id(VarWidth)).op(E::OpSubtract);
            c->assign(VarLeft, e);
            w.clear().var(c->id(VarAllottedTop));
            c->assign(VarTop, e);
            break;
        case PlacementScrollerP:
            // Bottom right corner of this area's full box, since its allotted width and height are
            // not reduced.
            w.clear().var(c->id(VarAllottedLeft)).var(c->id(VarAllottedWidth)).op(E::OpAdd);
            w.var(c->id(VarWidth)).op(E::OpSubtract);
            c->assign(VarLeft, e);
            w.clear().var(c->id(VarAllottedTop)).var(c->id(VarAllottedHeight)).op(E::OpAdd);
            w.var(c->id(VarHeight)).op(E::OpSubtract);
            c->assign(VarTop, e);
            break;
        default:
            break;
        }
    }
}

} // namespace kor
