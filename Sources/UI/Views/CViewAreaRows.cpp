// The inline rows of an area (rows left to right stacked downwards, or columns
// top to bottom stacked rightwards) and its compact size.
//
// Every builder here writes into a CExpression of 256 slots and never past it:
// a term that does not fit is left out, with one log line naming the area.
#include "UI/Views/CViewArea.h"

namespace kor {

namespace {

using E = CExpressionSystem;

// Slots of the final "count, OpMaxOfCount" of a maximum.
constexpr int kMaxOfTail = 3;
// Slots kept free behind the row offset, for the cross positions written over it.
constexpr int kRowOffsetReserve = 32;

} // namespace

void CViewArea::clearInlineRowVars() {
    for (int i = 0; i < inlineRows.getCount(); ++i) {
        expressionSystem->unregisterVariable(inlineRows[i].lengthId);
        expressionSystem->unregisterVariable(inlineRows[i].thicknessId);
    }
    inlineRows.setItemCount(0);
}

void CViewArea::fillInlineSingleRowVars(int first, int last) {
    const CAxis& main = inlineChildsVertical ? AxisY : AxisX;
    const CAxis& cross = inlineChildsVertical ? AxisX : AxisY;
    CExpression length;
    CExpression thickness;
    CExpressionWriter l(length, *expressionSystem);
    CExpressionWriter t(thickness, *expressionSystem);
    int n = 0;
    bool leftOut = false;
    for (int i = first; i <= last && i < children.getCount(); ++i) {
        const CViewArea* c = getChild(i);
        if (!isArranged(c) || c->placement != PlacementInline)
            continue;
        // A length term takes 8 slots for the first child, 9 for each further
        // one; a thickness term 8, with the count and the maximum behind them.
        if (!l.room(n == 0 ? 8 : 9) || !t.room(8 + kMaxOfTail)) {
            leftOut = true;
            break;
        }
        l.var(c->id(main.size));
        if (n > 0)
            l.op(E::OpAdd);
        l.var(c->id(main.outerStart)).op(E::OpAdd).var(c->id(main.outerEnd)).op(E::OpAdd);
        t.var(c->id(cross.size)).var(c->id(cross.outerStart)).op(E::OpAdd).var(c->id(cross.outerEnd)).op(E::OpAdd);
        ++n;
    }
    if (n == 0)
        return;
    if (leftOut)
        logProgramTooLong("the children of an inline row");
    t.constant(n).op(E::OpMaxOfCount);
    CInlineRow row{first, last, -1, -1, nullptr, nullptr};
    row.lengthId = expressionSystem->registerVariable(this, row.length);
    row.thicknessId = expressionSystem->registerVariable(this, row.thickness);
    if (row.lengthId < 0 || row.thicknessId < 0) {
        expressionSystem->unregisterVariable(row.lengthId);
        expressionSystem->unregisterVariable(row.thicknessId);
        return;
    }
    inlineRows.add(row);
    expressionSystem->assignExpression(row.lengthId, length);
    expressionSystem->assignExpression(row.thicknessId, thickness);
}

void CViewArea::fillInlineRowVars() {
    clearInlineRowVars();
    bool newRow = true;
    int first = -1;
    int last = -1;
    for (int i = 0; i < children.getCount(); ++i) {
        const CViewArea* c = getChild(i);
        // An invisible child that asks for a new row still breaks the row.
        if (c->newInlineRow && c->placement == PlacementInline)
            newRow = true;
        if (!isArranged(c) || c->placement != PlacementInline)
            continue;
        if (newRow || first < 0) {
            if (first >= 0)
                fillInlineSingleRowVars(first, last);
            first = i;
        }
        last = i;
        newRow = false;
    }
    if (first >= 0)
        fillInlineSingleRowVars(first, last);
}

bool CViewArea::calculateInlineRowsSize(CExpression& e) {
    return calculateInlineRowsSize(e, 0);
}

bool CViewArea::calculateInlineRowMaxLength(CExpression& e) {
    return calculateInlineRowMaxLength(e, 0);
}

bool CViewArea::calculateInlineRowsSize(CExpression& e, int reserve) {
    CExpressionWriter w(e, *expressionSystem);
    w.clear();
    if (inlineRows.getCount() == 0) {
        w.constant(0.0);
        return false;
    }
    w.var(inlineRows[0].thicknessId);
    for (int i = 1; i < inlineRows.getCount(); ++i) {
        if (!w.room(3 + reserve)) {
            logProgramTooLong("the rows of a size");
            break;
        }
        w.var(inlineRows[i].thicknessId).op(E::OpAdd);
    }
    return true;
}

bool CViewArea::calculateInlineRowMaxLength(CExpression& e, int reserve) {
    CExpressionWriter w(e, *expressionSystem);
    w.clear();
    if (inlineRows.getCount() == 0) {
        w.constant(0.0);
        return false;
    }
    int n = 0;
    for (int i = 0; i < inlineRows.getCount(); ++i) {
        if (!w.room(2 + kMaxOfTail + reserve)) {
            logProgramTooLong("the rows of a size");
            break;
        }
        w.var(inlineRows[i].lengthId);
        ++n;
    }
    w.constant(n).op(E::OpMaxOfCount);
    return true;
}

void CViewArea::assignCompactSizeX() {
    assignCompactSize(AxisX);
}

void CViewArea::assignCompactSizeY() {
    assignCompactSize(AxisY);
}

void CViewArea::assignCompactSize(const CAxis& a) {
    if (children.getCount() == 0) {
        permanent(a.compact, 0.0);
        return;
    }
    // Along the axis of the rows (X for rows, Y for columns) the inline part is
    // the longest row, across it the rows' thicknesses added up.
    const bool alongRows = a.x != inlineChildsVertical;
    CExpression e;
    // Room behind the inline part: at least one summed child and the maximum.
    if (alongRows)
        calculateInlineRowMaxLength(e, 9 + kMaxOfTail);
    else
        calculateInlineRowsSize(e, 9 + kMaxOfTail);
    CExpressionWriter w(e, *expressionSystem);

    // Docks of this axis add up ("full" and the last docked child too); docks of
    // the other axis compete by maximum.
    const CPlacement sideStart = a.x ? PlacementLeft : PlacementTop;
    const CPlacement sideEnd = a.x ? PlacementRight : PlacementBottom;
    const CPlacement otherStart = a.x ? PlacementTop : PlacementLeft;
    const CPlacement otherEnd = a.x ? PlacementBottom : PlacementRight;
    const CViewArea* lastDocked = nullptr;
    for (int i = 0; i < children.getCount(); ++i) {
        const CViewArea* c = getChild(i);
        if (isArranged(c) && c->placement >= PlacementFull && c->placement <= PlacementRight)
            lastDocked = c;
    }
    bool leftOut = false;
    for (int i = 0; i < children.getCount(); ++i) {
        const CViewArea* c = getChild(i);
        if (!isArranged(c))
            continue;
        if (c->placement != sideStart && c->placement != sideEnd && c->placement != PlacementFull && c != lastDocked)
            continue;
        if (!w.room(9 + kMaxOfTail)) {
            leftOut = true;
            break;
        }
        w.var(c->id(a.size)).var(c->id(a.outerStart)).op(E::OpAdd).var(c->id(a.outerEnd)).op(E::OpAdd);
        w.op(E::OpAdd);
    }
    int candidates = 0;
    for (int i = 0; i < children.getCount() && !leftOut; ++i) {
        const CViewArea* c = getChild(i);
        if (!isArranged(c) || (c->placement != otherStart && c->placement != otherEnd))
            continue;
        if (!w.room(8 + kMaxOfTail)) {
            leftOut = true;
            break;
        }
        w.var(c->id(a.size)).var(c->id(a.outerStart)).op(E::OpAdd).var(c->id(a.outerEnd)).op(E::OpAdd);
        ++candidates;
    }
    if (leftOut)
        logProgramTooLong(a.x ? "the children of the compact width" : "the children of the compact height");
    w.constant(1 + candidates).op(E::OpMaxOfCount);
    assign(a.compact, e);
}

void CViewArea::rearrangeInlineRowOffset() {
    const int alignment = inlineChildsVertical ? inlineAlignmentX : inlineAlignmentY;
    if (alignment < 0)
        return;
    CExpression& crossStart = inlineChildsVertical ? freeLeft : freeTop;
    const CExpression& crossSize = inlineChildsVertical ? freeWidth : freeHeight;
    CExpression e;
    CExpressionWriter w(e, *expressionSystem);
    w.copy(crossStart).program(crossSize);
    const int tail = (alignment == 0 ? 2 : 0) + 1 + kRowOffsetReserve;
    for (int i = 0; i < inlineRows.getCount(); ++i) {
        if (!w.room(3 + tail)) {
            logProgramTooLong("the rows of the row offset");
            break;
        }
        w.var(inlineRows[i].thicknessId).op(E::OpSubtract);
    }
    if (alignment == 0)
        w.op(E::OpHalve).op(E::OpRound);
    w.op(E::OpAdd);
    if (w.overflowed())
        return; // the free area stays where docking left it
    CExpressionWriter(crossStart, *expressionSystem).copy(e);
}

void CViewArea::rearrangeInlines() {
    rearrangeInlineRowOffset();
    // The free area as it is now is what the inline children's percentages and
    // balanced shares refer to.
    CExpression availableWidth;
    CExpression availableHeight;
    CExpressionWriter(availableWidth, *expressionSystem).copy(freeWidth);
    CExpressionWriter(availableHeight, *expressionSystem).copy(freeHeight);
    if (inlineRows.getCount() == 0)
        return;

    const CAxis& main = inlineChildsVertical ? AxisY : AxisX;
    const CAxis& cross = inlineChildsVertical ? AxisX : AxisY;
    CExpression& mainStart = inlineChildsVertical ? freeTop : freeLeft;
    CExpression& mainSize = inlineChildsVertical ? freeHeight : freeWidth;
    CExpression& crossStart = inlineChildsVertical ? freeLeft : freeTop;
    CExpression& crossSize = inlineChildsVertical ? freeWidth : freeHeight;
    const int mainAlignment = inlineChildsVertical ? inlineAlignmentY : inlineAlignmentX;

    CExpression p;
    CExpression e;
    CExpressionWriter pw(p, *expressionSystem);
    CExpressionWriter w(e, *expressionSystem);
    for (int r = 0; r < inlineRows.getCount(); ++r) {
        const CInlineRow row = inlineRows[r];
        // Where the row starts on the main axis (not rounded).
        pw.copy(mainStart);
        if (mainAlignment >= 0) {
            pw.program(mainSize).var(row.lengthId).op(E::OpSubtract);
            if (mainAlignment == 0)
                pw.op(E::OpHalve);
            pw.op(E::OpAdd);
        }
        const CViewArea* lastPlaced = nullptr;
        for (int i = row.first; i <= row.last && i < children.getCount(); ++i) {
            CViewArea* c = getChild(i);
            if (!isArranged(c) || c->placement != PlacementInline)
                continue;
            c->assign(VarAllottedLeft, freeLeft);
            c->assign(VarAllottedTop, freeTop);
            c->assign(VarAllottedWidth, freeWidth);
            c->assign(VarAllottedHeight, freeHeight);
            c->assign(VarAvailableWidth, availableWidth);
            c->assign(VarAvailableHeight, availableHeight);

            w.copy(p).var(c->id(main.outerStart)).op(E::OpAdd).op(E::OpRound);
            c->assign(main.position, e);

            // Across the row: at the row's start, or moved by the child's own
            // alignment within the row's thickness.
            const int crossAlignment = inlineChildsVertical ? c->alignmentX : c->alignmentY;
            w.copy(crossStart).var(c->id(cross.outerStart)).op(E::OpAdd);
            if (crossAlignment >= 0) {
                w.var(row.thicknessId);
                w.var(c->id(cross.size)).var(c->id(cross.outerStart)).op(E::OpAdd).var(c->id(cross.outerEnd));
                w.op(E::OpAdd).op(E::OpSubtract);
                if (crossAlignment == 0)
                    w.op(E::OpHalve);
                w.op(E::OpAdd);
            }
            w.op(E::OpRound);
            c->assign(cross.position, e);

            // The next child starts behind this one.
            pw.clear().var(c->id(main.position)).var(c->id(main.size)).op(E::OpAdd);
            pw.var(c->id(main.outerEnd)).op(E::OpAdd);
            lastPlaced = c;
        }
        if (lastPlaced != nullptr) {
            // The free area moves past the row.
            w.clear().var(lastPlaced->id(cross.allottedStart)).var(row.thicknessId).op(E::OpAdd);
            CExpressionWriter(crossStart, *expressionSystem).copy(e);
            w.clear().var(lastPlaced->id(cross.allottedSize)).var(row.thicknessId).op(E::OpSubtract);
            CExpressionWriter(crossSize, *expressionSystem).copy(e);
        }
    }
}

} // namespace kor
