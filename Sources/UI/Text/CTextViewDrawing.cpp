// The text view's picture: the paragraphs of the current sector, the hover and
// selection fills, the inverted selection and cursor; the clip regions that follow
// them; the view's area followed into the wrapper; the compact size and the
// scroll ratio.
#include <cmath>
#include <cstdio>
#include <limits>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewArea.h"

// Gives the error source that every thisSource.at(m_fullName).passOn call below reports through;
// it carries the same name as the edit box file's source.
KOR_ERROR_SOURCE("Sources/UI/CTextView")

namespace kor {

namespace {

// Machine epsilon is about 2.2e-16 and is used as an absolute bound, so differs treats almost any
// change as a change: 100.0 and 100.0000001 differ, while only values that are bit-for-bit close
// count as equal.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

bool differs(double a, double b) {
    return std::fabs(a - b) > kEpsilon;
}

// Rectangles differ as soon as any one of position or size differs, so a pure move counts as a
// change just like a resize.
bool differs(const CRectangle& a, const CRectangle& b) {
    return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.width, b.width) || differs(a.height, b.height);
}

} // namespace

// True only when the slot at index is in range, has a non-empty name and resolves to a color that
// is neither the palette's default nor the built-in color; draw uses this so a fill is painted
// only when the colors really set one.
bool CTextView::holdsColor(int index) {
    if (colors == nullptr || index < 0 || index >= colors->colorNames.getCount() || colors->colorNames[index].empty())
        return false;
    const CColor* color = colors->getColor(index);
    const CColor* fallback = colors->palette != nullptr ? colors->palette->getDefaultColor() : nullptr;
    return color != nullptr && color != fallback && color != CViewColors::getBuiltInColor();
}

// --- Clip regions ---

void CTextView::placeClipRegion(int region, const CRectangle& rect) {
    // Regions up to totalClipRegionIndex and indices past the list are never moved by this method.
    if (viewArea == nullptr || region <= totalClipRegionIndex || region >= clipRegions.getCount())
        return;
    const CRectangle& total = viewArea->totalRect;
    // requestedRect is kept in absolute coordinates while rect is relative to the view, so the
    // view's origin is added before comparing: total at (10, 20) and rect (0, 5, 100, 14) give
    // (10, 25, 100, 14).
    const CRectangle wanted(rect.x + total.x, rect.y + total.y, rect.width, rect.height);
    const CRectangle old = clipRegions[region]->requestedRect;
    // An unchanged region costs no redraw.
    if (!differs(old, wanted))
        return;
    // Both the vacated old area (converted back to view coordinates) and the new one are redrawn,
    // so neither leaves stale pixels.
    CViewBasePlacement::redrawArea(CRectangle(old.x - total.x, old.y - total.y, old.width, old.height));
    changeClipRegion(region, rect);
    CViewBasePlacement::redrawArea(rect);
}

// The editor is updated first so the paragraph count is current; a hovered index at or past that
// count is reset to -1 and stored back into the editor.
int CTextView::validHoveredParagraph() {
    textEditor->update();
    if (textEditor->hoveredParagraph >= textEditor->getParagraphCount())
        textEditor->hoveredParagraph = -1;
    return textEditor->hoveredParagraph;
}

void CTextView::updateClipRegions() {
    if (textEditor == nullptr || viewArea == nullptr)
        return;
    const int hovered = validHoveredParagraph();
    const int selected = textEditor->selectedParagraph;
    const double width = viewArea->totalRect.width;
    CRectangle hoverRect;
    // When the hovered paragraph is also the selected one, hoverRect keeps its default value, so
    // the hover fill is not painted over the selection fill.
    if (hovered != selected) {
        const CTextWrapper::CParagraph* p = textEditor->getParagraph(hovered);
        hoverRect = CRectangle(0.0, p->y, width, p->height);
    }
    placeClipRegion(hoverClipRegion, hoverRect);
    const CTextWrapper::CParagraph* s = textEditor->getParagraph(selected);
    placeClipRegion(selectedClipRegion, CRectangle(0.0, s->y, width, s->height));
    // The three selection rectangles are taken from selectionRects as they stand.
    for (int i = 0; i < 3; ++i)
        placeClipRegion(selectionClipRegions[i], selectionRects[i]);
    CRectangle cursorRect;
    // The cursor region is 2 wide and spans the full height of the cursor's line; a hidden cursor,
    // or no line at cursor.y, leaves it at the default rectangle.
    if (textEditor->isCursorVisible) {
        if (const CTextWrapper::CLine* line = textEditor->getLineAt(textEditor->cursor.y, false))
            cursorRect = CRectangle(textEditor->cursor.x, line->y, 2.0, line->height);
    }
    placeClipRegion(cursorClipRegion, cursorRect);
}

// --- Drawing ---

void CTextView::drawLine(const CTextWrapper::CLine* line, double areaLeft, double areaTop, double sectorRight) {
    const int index = line->paragraphIndex;
    // Lines of the paragraph open in the edit box are not drawn, and neither are lines whose
    // paragraph index is out of range.
    if (index < 0 || index >= textEditor->paragraphs.getCount() || index == editedParagraph)
        return;
    const CTextWrapper::CParagraph& paragraph = textEditor->paragraphs[index];
    // Disabled paragraphs are drawn at a third of full opacity.
    const double opacity = paragraph.isDisabled ? 0.33 : 1.0;
    const bool selected = index == textEditor->selectedParagraph;
    const double left = sectorRect.x;
    // x starts at the line's own x, shifted by the area's left edge and the horizontal scroll
    // offset.
    double x = line->x + areaLeft + scrollOffsetX;
    for (int c = 0; c < line->getCharacterCount(); ++c) {
        const CTextWrapper::CLine::CCharacter& ch = line->getCharacter(c);
        const double right = x + ch.advance;
        // Characters ending left of the sector, or with no image, are not drawn but still advance
        // x.
        if (right >= left && ch.image != nullptr) {
            // Positions are rounded to whole pixels: line y 12.4 with areaTop 30 and no offsets
            // gives 42.4, drawn at 42.
            const CPointInt point{static_cast<int>(std::lround(x)),
                                  static_cast<int>(std::lround(line->y + areaTop + ch.verticalOffset +
                                                               line->baselineShift))};
            CString slotName;
            if (ch.slotIndex >= 0 && ch.slotIndex < paragraph.slotNames.getCount())
                slotName = paragraph.slotNames[ch.slotIndex];
            // Each layer picks its color: text of the selected paragraph uses the select-text
            // color, characters without a slot use ColorText shifted by their colorIndex, and slot
            // characters look up the palette by slot name, with "[n]" appended for layer
            // colorIndex n, so slot "icon" on layer 2 looks up "icon[2]".
            for (int l = 0; l < ch.image->getLayerCount(); ++l) {
                CImageLayer* layer = ch.image->getLayer(l);
                const CColor* color = nullptr;
                if (selected && ch.isText) {
                    color = colors->getColor(ColorParagraphSelectText);
                } else if (ch.slotIndex < 0) {
                    color = colors->getColor(ColorText + ch.colorIndex);
                } else {
                    CString name = slotName;
                    if (layer->colorIndex != 0) {
                        name.append("[");
                        name.append(itos(layer->colorIndex));
                        name.append("]");
                    }
                    color = colors->palette != nullptr ? colors->palette->findColor(name, 0.0)
                                                       : CViewColors::getBuiltInColor();
                }
                drawImageLayer(layer, point, textClipRegion, color, opacity, true);
            }
        }
        // Blank characters add the line's spaceExtra; once x passes the sector's right edge, the
        // rest of the line lies outside the sector and is not visited.
        x = right + (ch.isBlank ? line->spaceExtra : 0.0);
        if (x > sectorRight)
            return;
    }
}

void CTextView::draw() {
    if (textEditor == nullptr || viewArea == nullptr || colors == nullptr)
        return;
    // Fills are painted before the text so the text lies over them; the selection fill needs a
    // selection, a set color and an enabled view, while the hover fill only needs a set color.
    if (textEditor->selectedParagraph != -1 && holdsColor(ColorParagraphSelect) && !getIsDisabled())
        drawFilledRect(selectedClipRegion, colors->getColor(ColorParagraphSelect), 255);
    if (holdsColor(ColorParagraphHover))
        drawFilledRect(hoverClipRegion, colors->getColor(ColorParagraphHover), 255);

    const double areaLeft = viewArea->totalRect.x;
    const double areaTop = viewArea->totalRect.y;
    const double areaWidth = viewArea->totalRect.width;
    // top and bottom are the sector's kSectorSize-tall span in area-relative coordinates, the same
    // space as line->y.
    const double top = sectorRect.y - areaTop;
    const double bottom = top + kSectorSize;
    const double sectorRight = sectorRect.x + kSectorSize;
    CMap<double, CTextWrapper::CLine*>& map = textEditor->lineMap;
    // Starting at the last key at or below top also draws a line that begins above the sector and
    // reaches into it; with no such key, drawing starts at the first line.
    auto* node = map.findNodeAtOrBelow(top);
    if (node == nullptr)
        node = map.getFirstNode();
    for (; node != nullptr && node != map.getEnd() && node->key < bottom; node = map.getNextNode(node)) {
        const CTextWrapper::CLine* line = node->value;
        if (line == nullptr)
            continue;
        drawLine(line, areaLeft, areaTop, sectorRight);
        const int index = line->paragraphIndex;
        // The sub-list arrow is drawn only for paragraphs that are not being edited and that have
        // a sub list (an id other than -1).
        if (index == editedParagraph || dynList == nullptr || dynListArrow == nullptr)
            continue;
        if (dynList->getSubListId(dynListId, index) == -1)
            continue;
        // The arrow sits at the area's right edge and is centred on the line: width 200 with an
        // arrow 8 wide gives x 192, and line height 20 with an arrow 10 high puts it 5 below the
        // line's top plus the baseline shift.
        const CPointInt point{
            static_cast<int>(std::lround(areaLeft + areaWidth - dynListArrow->width)),
            static_cast<int>(std::lround(line->y + areaTop + line->baselineShift +
                                         (line->height - dynListArrow->height) * 0.5))};
        drawImageLayer(dynListArrow, point, textClipRegion, colors->getColor(ColorParagraphHover), 1.0, false);
    }
    // Inverted rectangles come last so they invert the text and fills already drawn beneath them.
    for (int i = 0; i < 3; ++i)
        drawInvertedRect(selectionClipRegions[i]);
    drawInvertedRect(cursorClipRegion);
}

// --- The view's area ---

unsigned long CTextView::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    // The base view's area handling runs first; its error stops everything after it.
    if (unsigned long error = CView::handleViewAreaUpdate(total, clip))
        return thisSource.at(m_fullName).passOn(error);
    if (textEditor == nullptr || viewArea == nullptr)
        return 0;
    const double insetLeft = viewArea->getValue(CViewArea::VarInnerBorderLeft);
    const double insetRight = viewArea->getValue(CViewArea::VarInnerBorderRight);
    const double insetTop = viewArea->getValue(CViewArea::VarInnerBorderTop);
    const double insetBottom = viewArea->getValue(CViewArea::VarInnerBorderBottom);
    // The area's inner borders become the editor's insets, and any change forces a full re-wrap.
    if (differs(textEditor->leftInset, insetLeft) || differs(textEditor->rightInset, insetRight) ||
        differs(textEditor->topInset, insetTop) || differs(textEditor->bottomInset, insetBottom)) {
        textEditor->leftInset = insetLeft;
        textEditor->rightInset = insetRight;
        textEditor->topInset = insetTop;
        textEditor->bottomInset = insetBottom;
        textEditor->requireFullUpdate();
    }
    double textWidth = 0.0, textHeight = 0.0;
    textEditor->getTextSize(textWidth, textHeight);
    CExpressionSystem* system = viewArea->expressionSystem;
    // A maxTextHeight above 1 makes the view size its height to the text, and limitedHeight
    // remembers the text height last applied. In unscaled units, at uiScale 2 and max 40: text
    // height 60 gives 30, below 48, so the height becomes 30.3; text height 120 gives 60, so the
    // height becomes 40.
    if (maxTextHeight > 1.0 && differs(textHeight, limitedHeight)) {
        limitedHeight = textHeight;
        const double scaled = textHeight / uiScale();
        const double height = scaled < maxTextHeight + 8.0 ? scaled + 0.3 : maxTextHeight;
        if (unsigned long error = setAttribute(CString("height"), height, true))
            return thisSource.at(m_fullName).passOn(error);
        if (system != nullptr)
            system->compactSizeObject(viewArea);
    }
    // Wrap width and available height follow the area's size, and each change asks the expression
    // system to recompute the compact size.
    if (differs(viewArea->totalRect.width, textEditor->wrapWidth)) {
        textEditor->setWrapWidth(viewArea->totalRect.width);
        if (system != nullptr)
            system->compactSizeObject(viewArea);
    }
    if (differs(viewArea->totalRect.height, textEditor->availableHeight)) {
        textEditor->setAvailableHeight(viewArea->totalRect.height);
        if (system != nullptr)
            system->compactSizeObject(viewArea);
    }
    // Clip regions are placed after the re-wrap, since paragraph positions may have moved.
    updateClipRegions();
    // Requests from showEditBox and onFocus are carried out here; each flag is cleared before
    // acting, so a failing request is not retried on the next update.
    if (isEditBoxPending) {
        isEditBoxPending = 0;
        if (unsigned long error = doShowEditBox())
            return thisSource.at(m_fullName).passOn(error);
    }
    if (isVirtualKeyboardPending) {
        isVirtualKeyboardPending = 0;
        CMap<CString, CAttribute> args;
        args.insertNode("popup-tag")->value.setString(getStringAttribute("virtual-keyboard-tag", CString::EmptyString));
        args.insertNode("is-popup-toggle-always-create")->value.setInt(1);
        args.insertNode("window-alignment")->value.setString("bottom-local-center");
        if (unsigned long error = runEvent(CString("popup-toggle"), args))
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

// --- Sizes ---

unsigned long CTextView::updateCompactSize() {
    if (textEditor == nullptr)
        return 0;
    double width = 0.0, height = 0.0;
    textEditor->getTextSize(width, height);
    const double scale = uiScale();
    // Wrapped text takes its width from the view, so compact-width is set only for unwrapped text;
    // an editable view adds 2 for the cursor, which is 2 wide. Sizes are divided by uiScale into
    // unscaled units.
    if (!isTextWrapped) {
        if (!textEditor->isReadOnly)
            width += 2.0;
        if (unsigned long error = setAttribute(CString("compact-width"), width / scale, true))
            return thisSource.at(m_fullName).passOn(error);
    }
    if (unsigned long error = setAttribute(CString("compact-height"), height / scale, true))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updateRatio())
        return thisSource.at(m_fullName).passOn(error);
    textEditor->updateCursor();
    // While scrollToSelectionUntil lies in the future, each size update scrolls the selected
    // paragraph back into view.
    if (scrollToSelectionUntil > Time) {
        if (unsigned long error = doScrollToSelectedParagraph())
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CTextView::updateRatio() {
    // Only vertical scrolling is handled, and only for scrollable views; a visible height under 1
    // leaves the attributes untouched.
    if (!isScrollable || viewArea == nullptr || textEditor == nullptr)
        return 0;
    const double visible = viewArea->clipRect.height;
    if (visible < 1.0)
        return 0;
    double width = 0.0, height = 0.0;
    textEditor->getTextSize(width, height);
    // ratio is the visible share of the rounded text height: visible 100 and text 400 give ratio
    // 0.25 and a largest offset of 0.75, so an offset of 0.9 is pulled back to 0.75. Above 0.99,
    // or text 1 or less high, everything counts as visible, with offset limit 0.
    const double h = std::round(height);
    const double offset = getDoubleAttribute("offset-y", 0.0);
    double ratio = 1.0;
    double maxOffset = 0.0;
    if (h > 1.0) {
        ratio = visible / h;
        if (ratio < 0.0) {
            ratio = 0.0;
            maxOffset = 1.0;
        } else if (ratio > 0.99) {
            ratio = 1.0;
            maxOffset = 0.0;
        } else {
            maxOffset = 1.0 - ratio;
        }
    }
    if (offset > maxOffset) {
        if (unsigned long error = setAttribute(CString("offset-y"), maxOffset, true))
            return thisSource.at(m_fullName).passOn(error);
    }
    if (unsigned long error = setAttribute(CString("ratio-y"), ratio, true))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = redrawScrollers())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
