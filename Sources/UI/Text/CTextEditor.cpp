// kor::CTextEditor: positions, lines and cursors, the selection, redraw marks,
// the mouse, focus and blink, paragraph hover and selection, accepted characters.
#include "UI/Text/CTextEditor.h"

#include <algorithm>
#include <cmath>

#include "Core/Text/UnicodeDecoding.h"
#include "UI/Window/KeyCodes.h"

namespace kor {

namespace {

// Two reals closer than this are one value.
constexpr double kSameValue = 2.220446049250313e-16;

// Two cursors are at the same place when their text positions match and x and y differ by no more
// than kSameValue; the preferred x is ignored.
bool isSamePlace(const CTextEditor::CCursor& a, const CTextEditor::CCursor& b) {
    return a.position == b.position && std::fabs(a.y - b.y) <= kSameValue && std::fabs(a.x - b.x) <= kSameValue;
}

} // namespace

CTextEditor::~CTextEditor() {
    acceptedCharacters.setItemCount(0);
    history.setItemCount(0);
}

// Codes that are not characters and single surrogate halves are stored as the replacement
// character.
int32_t CTextEditor::storableCharacter(int64_t code) {
    if (!isCharacterCode(code) || isHighSurrogate(code) || isLowSurrogate(code))
        return kReplacementCharacter;
    return static_cast<int32_t>(code);
}

// The active paragraph is read with activeParagraphPrefix in front of its text. With a prefix of
// length 2, index 3 reads character 1 of the text. Any index outside the combined text reads 0.
int32_t CTextEditor::wrappedCharacterAt(int paragraph, int index) {
    const CString& text = paragraphAt(paragraph).text;
    if (paragraph == activeParagraph) {
        const int prefix = activeParagraphPrefix.length();
        if (index < prefix)
            return index >= 0 ? activeParagraphPrefix.charAt(index) : 0;
        index -= prefix;
    }
    return index >= 0 && index < text.length() ? text.charAt(index) : 0;
}

int CTextEditor::wrappedLength(int paragraph) {
    const int length = paragraphAt(paragraph).text.length();
    return paragraph == activeParagraph ? length + activeParagraphPrefix.length() : length;
}

bool CTextEditor::isSeparatorParagraph(int index) {
    return SeparatorLine.length() > 0 && isSameText(paragraphAt(index).text, SeparatorLine);
}

// --- Positions and lines ---

void CTextEditor::getTruePosition(int& paragraph, int& position) {
    // An index outside the list stands for the nearer end of the text.
    const int count = paragraphs.getCount();
    // Past the last paragraph means the end of the text. With no paragraphs at all this case is
    // skipped.
    if (paragraph >= count && count > 0) {
        paragraph = count - 1;
        position = paragraphAt(paragraph).text.length();
        return;
    }
    if (paragraph < 0) {
        paragraph = 0;
        position = 0;
        return;
    }
    // Positions carry across paragraph breaks, each break counting as one position. Paragraph 0 of
    // length 5 with position 7 becomes paragraph 1, position 1. Paragraph 1 with position -1
    // becomes paragraph 0, position 5, the end of paragraph 0.
    for (;;) {
        if (position < 0) {
            if (paragraph <= 0) {
                paragraph = 0;
                position = 0;
                return;
            }
            --paragraph;
            position += paragraphAt(paragraph).text.length() + 1;
        } else {
            const int length = paragraphAt(paragraph).text.length();
            if (length >= position)
                return;
            update();
            const int last = paragraphs.getCount() - 1;
            // Positions past the last paragraph stop at its end.
            if (paragraph >= last) {
                paragraph = last;
                position = paragraphAt(paragraph).text.length();
                return;
            }
            position -= length + 1;
            ++paragraph;
        }
    }
}

// Makes both ends real positions, then swaps them so the first never lies after the second.
void CTextEditor::normalizeRange(int& paragraph1, int& position1, int& paragraph2, int& position2) {
    getTruePosition(paragraph1, position1);
    getTruePosition(paragraph2, position2);
    if (paragraph2 < paragraph1 || (paragraph2 == paragraph1 && position2 < position1)) {
        std::swap(paragraph1, paragraph2);
        std::swap(position1, position2);
    }
}

// Finds the line covering y. With nearest false, y must lie inside the line's span; otherwise the
// nearest line is returned. A separator line is never returned.
CTextWrapper::CLine* CTextEditor::getLineAt(double y, bool nearest) {
    CLine* line = nullptr;
    if (y < 0.0) {
        // A text taller than its view and centred in it starts above the view's
        // top: its first line is hit there too (a cursor put on it is found again,
        // and keys reach it).
        const auto* first = lineMap.getFirstNode();
        line = first ? first->value : nullptr;
        if (!nearest && line != nullptr && !(y >= line->y && y < line->y + line->height))
            return nullptr;
    } else {
        update();
        // Takes the line starting at or above y; a y above every line start falls back to the
        // first line.
        const auto* node = lineMap.findNodeAtOrBelow(y);
        if (node == nullptr)
            node = lineMap.getFirstNode();
        if (node == nullptr)
            return nullptr;
        line = node->value;
        if (!nearest && !(y >= line->y && y < line->y + line->height))
            return nullptr;
    }
    if (line != nullptr && isSeparatorParagraph(line->paragraphIndex))
        return nullptr;
    return line;
}

// Moves count lines forward (positive) or back (negative) and stops at the first or last line, so
// an overlarge count lands on an end line.
CTextWrapper::CLine* CTextEditor::getSiblingLine(const CLine* line, int count) {
    if (line == nullptr || count == 0)
        return const_cast<CLine*>(line);
    update();
    CLine* at = const_cast<CLine*>(line);
    for (; count > 0 && at->nextLine != nullptr; --count)
        at = at->nextLine;
    for (; count < 0 && at->previousLine != nullptr; ++count)
        at = at->previousLine;
    return at;
}

// Walks the line's characters, adding each advance plus spaceExtra after a blank. An x in a
// character's left half puts the cursor before it and an x in its right half puts it after it.
// With line.x 0 and advances of 10, x 14 falls in the left half of character 1 and gives x 10. An
// x past the line puts the cursor after the last character; without a line y becomes -1.
void CTextEditor::getNearestCursor(double x, const CLine* line, CCursor& target, bool redraw, bool setPreferred) {
    if (redraw)
        redrawCursor(target);
    if (line == nullptr) {
        target.y = -1.0;
    } else {
        target.y = line->y;
        const int count = line->getCharacterCount();
        if (count == 0) {
            target.position = line->startIndex;
            target.x = line->x;
        } else {
            double pen = line->x;
            bool placed = false;
            for (int i = 0; i < count && !placed; ++i) {
                const CLine::CCharacter& character = line->getCharacter(i);
                if (i > 0 && line->getCharacter(i - 1).isBlank)
                    pen += line->spaceExtra;
                if (x < pen + character.advance / 2) {
                    target.position = character.textIndex;
                    target.x = pen;
                    placed = true;
                    break;
                }
                pen += character.advance;
                if (x < pen) {
                    target.position = i + 1 < count ? line->getCharacter(i + 1).textIndex : character.textIndex + 1;
                    target.x = pen;
                    placed = true;
                }
            }
            if (!placed) {
                const CLine::CCharacter& last = line->getCharacter(count - 1);
                if (last.isBlank)
                    pen += line->spaceExtra;
                target.position = last.textIndex + 1;
                target.x = pen;
            }
        }
        // A cursor never sits left of 0.
        if (target.x < 0.0)
            target.x = 0.0;
    }
    if (setPreferred)
        target.preferredX = target.x;
    if (redraw)
        redrawCursor(target);
}

// Turns a paragraph and position into cursor coordinates by finding the line and character holding
// the position. Without snap, the first character at or after the position is taken. With snap,
// the character whose range holds it is taken. With no lines, or a position before the first line,
// y becomes -1 and x 0.
void CTextEditor::getCursorFromOffset(int paragraph, int position, CCursor& target, bool redraw, bool setPreferred,
                                      bool snap) {
    if (redraw)
        redrawCursor(target);
    getTruePosition(paragraph, position);
    CParagraph* p = getParagraph(paragraph);
    const int lineCount = p->lines.getCount();
    if (lineCount == 0 || position < p->lines[0].startIndex) {
        target.y = -1.0;
        target.x = 0.0;
        target.position = position;
    } else {
        for (int l = 0; l < lineCount; ++l) {
            const CLine& line = p->lines[l];
            const CLine* following = l + 1 < lineCount ? &p->lines[l + 1] : nullptr;
            const int count = line.getCharacterCount();
            double pen = line.x;
            int found = -1;
            bool atBreak = false;
            for (int k = 0; k < count && found < 0; ++k) {
                const CLine::CCharacter& character = line.getCharacter(k);
                if (!snap) {
                    if (position <= character.textIndex)
                        found = k;
                } else if (k + 1 < count) {
                    if (position < line.getCharacter(k + 1).textIndex)
                        found = k;
                } else if (following != nullptr ? position < following->startIndex
                                                 : position < wrappedLength(paragraph)) {
                    // The last character of a line holds the positions up to the
                    // next line's start (later ones belong to the next line), or up
                    // to the paragraph's end (which stands after it), except the
                    // blank the line was broken at, which stands at the line's end.
                    if (following != nullptr && position > character.textIndex &&
                        wrappedCharacterAt(paragraph, position) == 32)
                        atBreak = true;
                    else
                        found = k;
                }
                if (found < 0)
                    pen += character.advance + (character.isBlank ? line.spaceExtra : 0.0);
                if (atBreak)
                    break;
            }
            if (atBreak) {
                target.position = position;
                target.x = pen;
                target.y = line.y;
                break;
            }
            if (found >= 0) {
                target.position = line.getCharacter(found).textIndex;
                target.x = pen;
                target.y = line.y;
                break;
            }
            // A position that the next line starts at or after belongs to that line; otherwise the
            // cursor goes to the end of this one.
            if (following != nullptr && following->startIndex <= position)
                continue;
            target.y = line.y;
            target.x = pen;
            target.position = position;
            break;
        }
    }
    if (setPreferred)
        target.preferredX = target.x;
    if (redraw)
        redrawCursor(target);
}

// Steps through the text in the sign of direction, crossing paragraph breaks, until a space (code
// 32) or a paragraph's first or last character. It returns the signed step count, one more at an
// end. It returns 0 for direction 0 or a cursor on no line.
int CTextEditor::getNearestSpacePos(const CCursor& from, int direction) {
    if (direction == 0)
        return 0;
    const CLine* line = getLineAt(from.y, false);
    if (line == nullptr)
        return 0;
    int paragraph = line->paragraphIndex;
    int q = from.position - (direction < 0 ? 1 : 0);
    int n = 0;
    for (;;) {
        q += direction;
        n += direction;
        getTruePosition(paragraph, q);
        const CString& text = paragraphAt(paragraph).text;
        const int length = text.length();
        if (direction > 0) {
            if (q >= length - 1) {
                ++n;
                break;
            }
        } else if (q < 1) {
            --n;
            break;
        }
        if (text.charAt(q) == 32)
            break;
    }
    return n;
}

// Recomputes the cursor's x and y from its text position after a change of layout, keeping its
// paragraph. A cursor on no line is left alone.
void CTextEditor::updateCursor() {
    const CLine* line = getLineAt(cursor.y, false);
    if (line == nullptr)
        return;
    const int paragraph = line->paragraphIndex;
    redrawCursor(cursor);
    getCursorFromOffset(paragraph, cursor.position, cursor, true, true, false);
    redrawCursor(cursor);
}

// Only y counts: a point is disabled when the nearest line's paragraph is disabled.
bool CTextEditor::isPositionDisabled(double, double y) {
    const CLine* line = getLineAt(y, true);
    return line != nullptr && paragraphAt(line->paragraphIndex).isDisabled != 0;
}

// --- Selection ---

bool CTextEditor::isSelectionEmpty() const { return isSamePlace(selectionStart, selectionEnd); }

// Both redraws are needed, so the old area and the new area repaint.
void CTextEditor::setSelectionEnd(const CCursor& end) {
    redrawSelection();
    selectionEnd = end;
    updateSelectedArea();
    redrawSelection();
}

// Collapses the selection onto the cursor; the new area is always redrawn, the old one only when
// redraw is set.
void CTextEditor::resetSelection(bool redraw) {
    if (redraw)
        redrawSelection();
    selectionStart = cursor;
    selectionEnd = cursor;
    updateSelectedArea();
    redrawSelection();
}

// Up to three rectangles cover the selection. The first line runs from the earlier x to the wrap
// width, a band of full lines sits in between, and the last line runs from 0 to the later x plus
// 1. Start x 20 on a line at y 0, height 12, and end x 50 on a line at y 36 give (20, 0, wrapWidth
// - 20, 12), (0, 12, wrapWidth, 24) and (0, 36, 51, height).
void CTextEditor::updateSelectedArea() {
    const CLine* a = getLineAt(selectionStart.y, false);
    const CLine* b = getLineAt(selectionEnd.y, false);
    for (CRectangle& r : selectedArea)
        r = CRectangle();
    if (a == nullptr || b == nullptr || isSelectionEmpty())
        return;
    const bool startFirst =
        !(a->paragraphIndex > b->paragraphIndex ||
          (a->paragraphIndex == b->paragraphIndex && selectionStart.position > selectionEnd.position));
    const CLine* first = startFirst ? a : b;
    const CLine* last = startFirst ? b : a;
    const double xf = startFirst ? selectionStart.x : selectionEnd.x;
    const double xl = startFirst ? selectionEnd.x : selectionStart.x;
    if (first == last) {
        selectedArea[0] = CRectangle(xf, first->y, xl + 1.0 - xf, first->height);
        return;
    }
    selectedArea[0] = CRectangle(xf, first->y, wrapWidth - xf, first->height);
    selectedArea[2] = CRectangle(0.0, last->y, xl + 1.0, last->height);
    const double gap = last->y - (first->y + first->height);
    // Lines that touch give a band of height 0, which is still set; overlapping lines give none.
    if (gap >= 0.0)
        selectedArea[1] = CRectangle(0.0, first->y + first->height, wrapWidth, gap);
}

// Selects from the start of the first paragraph to the end of the last, whatever the cursor does.
void CTextEditor::selectAll(bool moveCursor) {
    if (moveCursor) {
        // The cursor goes to the end of the line at the top. The nearest line, not
        // only one that covers height 0: a line centred in a view taller than it
        // (an edit box over a read-out) starts below 0, and a cursor left on no
        // line would drop every key typed into a field that has just taken the
        // focus.
        CCursor target = cursor;
        if (const CLine* line = getLineAt(0.0, true)) {
            // An x far right of any line puts the cursor after the line's last character.
            getNearestCursor(9999.0, line, target, false, false);
        } else {
            target.y = -1.0;
            target.position = 0;
            target.x = 0.0;
        }
        if (!isSamePlace(target, cursor)) {
            redrawCursor(cursor);
            cursor = target;
            cursor.preferredX = cursor.x;
            redrawCursor(cursor);
            resetSelection(true);
        }
    }
    redrawSelection();
    update();
    getCursorFromOffset(0, 0, selectionStart, false, false, false);
    const int last = paragraphs.getCount() - 1;
    getCursorFromOffset(last, paragraphAt(last).text.length(), selectionEnd, false, false, false);
    updateSelectedArea();
    redrawSelection();
}

// A disabled paragraph is replaced by the current selection, or by -1 when that is disabled too.
// Returns false, redrawing nothing, when paragraphs cannot be selected or nothing changes.
bool CTextEditor::selectParagraph(int index) {
    if (getParagraph(index)->isDisabled)
        index = getParagraph(selectedParagraph)->isDisabled ? -1 : selectedParagraph;
    if (!isParagraphSelectable || index == selectedParagraph)
        return false;
    redrawParagraph(selectedParagraph);
    selectedParagraph = index;
    redrawParagraph(index);
    return true;
}

// --- Redraw ---

void CTextEditor::redrawRect(const CRectangle& area) {
    // Clip regions are brought up to date before each redraw.
    if (ownerView == nullptr)
        return;
    ownerView->updateClipRegions();
    ownerView->redrawArea(area);
}

void CTextEditor::redrawCursor(const CCursor& at) {
    // The cursor's mark is 2 pixels wide and one line tall; a cursor on no line redraws nothing.
    if (const CLine* line = getLineAt(at.y, false))
        redrawRect(CRectangle(at.x, line->y, 2.0, line->height));
}

void CTextEditor::redrawParagraph(int index) {
    const CParagraph* p = getParagraph(index);
    // 4 pixels of margin on each side cover the paragraph's hover and selection marks.
    redrawRect(CRectangle(-4.0, p->y, wrapWidth + 8.0, p->height));
}

void CTextEditor::redrawSelection() {
    if (ownerView == nullptr)
        return;
    ownerView->updateClipRegions();
    for (const CRectangle& r : selectedArea)
        ownerView->redrawArea(r);
}

// --- Mouse, focus, blink ---

void CTextEditor::handleMousePress(double x, double y, bool isDoubleClick) {
    update(); // lines found below stay valid through the redraws
    const CLine* line = getLineAt(y, true);
    // A press on a disabled paragraph does nothing, not even select-all.
    if (line != nullptr && paragraphAt(line->paragraphIndex).isDisabled)
        return;
    if (!isReadOnly) {
        if (isDoubleClick) {
            selectAll(true);
        } else {
            redrawCursor(cursor);
            if (line != nullptr) {
                getNearestCursor(x, line, cursor, false, true);
            } else {
                cursor.y = -1.0;
                cursor.position = 0;
                cursor.x = 0.0;
                cursor.preferredX = 0.0;
            }
            redrawCursor(cursor);
            resetSelection(true);
        }
    }
    // A pending select-on-click selects everything even in a read-only editor.
    if (isSelectAllOnClick)
        selectAll(true);
}

void CTextEditor::handleMouseMove(double x, double y, bool isButtonDown) {
    update();
    // Hover counts only within 0..wrapWidth and only on an enabled, non-separator line; the old
    // and new paragraphs are both redrawn.
    if (isParagraphHoverable) {
        int target = -1;
        if (const CLine* line = getLineAt(y, false))
            if (x >= 0.0 && x <= wrapWidth && !paragraphAt(line->paragraphIndex).isDisabled)
                target = line->paragraphIndex;
        if (target != hoveredParagraph) {
            redrawParagraph(hoveredParagraph);
            hoveredParagraph = target;
            redrawParagraph(target);
        }
    }
    // Dragging moves only the selection's end, to the nearest place on the nearest line; while a
    // select-all on click is pending, a drag selects nothing.
    if (isButtonDown && !isSelectAllOnClick) {
        const CLine* line = getLineAt(y, true);
        if (line == nullptr)
            return;
        CCursor at = cursor;
        getNearestCursor(x, line, at, false, false);
        // A line at a negative y, the first line of centred text taller than the view, does not
        // take the end of a drag.
        if (line->y > -0.1) {
            redrawSelection();
            selectionEnd.y = line->y;
            selectionEnd.position = at.position;
            selectionEnd.x = std::max(at.x, 0.0);
            selectionEnd.preferredX = 0.0;
            updateSelectedArea();
            redrawSelection();
        }
    }
}

void CTextEditor::handleMouseRelease(double, double y) {
    update();
    const CLine* line = getLineAt(y, true);
    if (line != nullptr && paragraphAt(line->paragraphIndex).isDisabled)
        return;
    // A release off every line clears the paragraph selection to -1.
    if (isParagraphSelectable) {
        const int index = line != nullptr ? line->paragraphIndex : -1;
        if (index != selectedParagraph) {
            redrawParagraph(selectedParagraph);
            selectedParagraph = index;
            redrawParagraph(index);
        }
    }
    // The select-all on click runs once and is then cleared.
    if (isSelectAllOnClick) {
        isSelectAllOnClick = 0;
        selectAll(true);
    }
}

void CTextEditor::handleFocus(bool selectNow, bool selectOnClick) {
    // The hold makes the next blink tick keep the cursor shown instead of hiding it right away.
    isCursorHold = 1;
    isCancelled = 0;
    isCursorVisible = 1;
    redrawCursor(cursor);
    if (selectNow && !isReadOnly) {
        isSelectAllOnClick = selectOnClick ? 1 : 0;
        selectAll(true);
    }
}

void CTextEditor::handleBlur() {
    isCursorVisible = 0;
    isCursorHold = 0;
    redrawCursor(cursor);
    // The cursor returns to its default place, and the selection collapses there.
    cursor = CCursor();
    resetSelection(true);
}

void CTextEditor::handleCursorTimer() {
    // A held cursor skips one toggle; the hold is cleared.
    if (isCursorHold) {
        isCursorHold = 0;
        return;
    }
    isCursorVisible = isCursorVisible ? 0 : 1;
    redrawCursor(cursor);
}

// --- Accepted characters ---

void CTextEditor::setAcceptChars(const CString& characters) {
    // Stores the codes sorted and without repeats, so isCharAccepted can search them by halves:
    // "cab" becomes a, b, c.
    acceptedCharacters.setItemCount(0);
    for (int i = 0; i < characters.length(); ++i)
        acceptedCharacters.add(characters.charAt(i));
    const int count = acceptedCharacters.getCount();
    if (count == 0)
        return;
    int32_t* codes = &acceptedCharacters[0];
    std::sort(codes, codes + count);
    acceptedCharacters.setItemCount(static_cast<int>(std::unique(codes, codes + count) - codes));
}

bool CTextEditor::isCharAccepted(int code) const {
    const int count = acceptedCharacters.getCount();
    // An empty set accepts every character.
    if (count == 0)
        return true;
    const int32_t* codes = &acceptedCharacters[0];
    return std::binary_search(codes, codes + count, static_cast<int32_t>(code));
}

} // namespace kor
