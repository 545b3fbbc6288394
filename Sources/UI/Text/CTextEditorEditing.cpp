// kor::CTextEditor: inserting and deleting text, the undo history of whole-text
// snapshots, and the transfer of the selection to and from the clipboard.
#include <algorithm>
#include <vector>

#include "Core/Services/CClipboard.h"
#include "UI/Text/CTextEditor.h"

namespace kor {

namespace {

// A string of the codes: 8-bit when every code fits 8 bits, else 32-bit.
CString textOfCodes(const std::vector<int32_t>& codes) {
    // The width is chosen by scanning every code: {72, 233} stays 8-bit because 233 fits a byte,
    // while {72, 8364} makes the whole string 32-bit; a negative code also forces the wide form.
    CString text;
    const int count = static_cast<int>(codes.size());
    const bool wide = std::any_of(codes.begin(), codes.end(), [](int32_t c) { return c < 0 || c > 255; });
    if (wide) {
        std::vector<wchar_t> chars(codes.begin(), codes.end());
        text.assign(chars.data(), count);
    } else {
        std::vector<char> chars(codes.size());
        for (int i = 0; i < count; ++i)
            chars[i] = static_cast<char>(static_cast<unsigned char>(codes[i]));
        text.assign(chars.data(), count);
    }
    return text;
}

// The text with every character that must not be stored replaced by U+FFFD.
CString storableText(const CString& text) {
    // An 8-bit string holds only codes up to 255, which are never surrogates, so it is returned as
    // it is.
    if (!text.isWide())
        return text;
    // The first pass only looks for a character that storableCharacter would change, so the common
    // case returns the input without building a copy.
    bool clean = true;
    for (int i = 0; i < text.length() && clean; ++i)
        clean = CTextEditor::storableCharacter(text.charAt(i)) == text.charAt(i);
    if (clean)
        return text;
    // The text is rebuilt with one output character per input character, so its length is kept and
    // the counts of callers stay valid.
    std::vector<int32_t> codes(static_cast<size_t>(text.length()));
    for (int i = 0; i < text.length(); ++i)
        codes[i] = CTextEditor::storableCharacter(text.charAt(i));
    return textOfCodes(codes);
}

// text[0, at) + middle + text[at, end).
CString spliced(const CString& text, int at, const CString& middle) {
    CString result = text.substr(0, at);
    result.append(middle);
    result.append(text.substr(at, -1));
    return result;
}

} // namespace

int CTextEditor::cursorParagraph(const CCursor& at) {
    // Only an exact line counts, so a cursor whose y hits no line gives -1, which every caller
    // treats as an absent cursor.
    const CLine* line = getLineAt(at.y, false);
    return line != nullptr ? line->paragraphIndex : -1;
}

// --- Inserting ---

void CTextEditor::insertAtCursor(int code, bool moveCursor) {
    const int p = cursorParagraph(cursor);
    if (p < 0)
        return;
    // The text is copied because changeParagraph replaces it. A full paragraph (length at or above
    // a positive maxParagraphLength) drops the character silently.
    const CString text = paragraphs[p].text;
    if (maxParagraphLength > 0 && text.length() >= maxParagraphLength)
        return;
    const int32_t c = storableCharacter(code);
    CString character;
    // The character becomes a one-character string of the narrowest width that holds it.
    if (c <= 255) {
        const char byte = static_cast<char>(static_cast<unsigned char>(c));
        character.assign(&byte, 1);
    } else {
        const wchar_t wide = static_cast<wchar_t>(c);
        character.assign(&wide, 1);
    }
    // The clamp only guards the splice point; the new cursor is still computed from
    // cursor.position.
    const int at = std::clamp(cursor.position, 0, text.length());
    // The strip is marked both before and after the change, so the old and the new extent of the
    // paragraph are both repainted.
    redrawParagraph(p);
    changeParagraph(p, spliced(text, at, character));
    redrawParagraph(p);
    getCursorFromOffset(p, cursor.position + (moveCursor ? 1 : 0), cursor, true, true, false);
}

void CTextEditor::insertAtCursor(const CString& inserted, bool moveCursor) {
    const int p = cursorParagraph(cursor);
    if (p < 0)
        return;
    const CString text = paragraphs[p].text;
    // For example, maxParagraphLength 10 on an 8-character paragraph gives room 2, so inserting
    // "hello" puts in only "he" and the cursor advances by 2.
    const int room = (maxParagraphLength > 0 ? maxParagraphLength : kUnlimitedRoom) - text.length();
    if (room <= 0)
        return;
    const int k = std::min(room, inserted.length());
    const int at = std::clamp(cursor.position, 0, text.length());
    redrawParagraph(p);
    // storableText keeps the length, so k is still the number of characters inserted and the
    // cursor advances by exactly that.
    changeParagraph(p, spliced(text, at, storableText(inserted.substr(0, k))));
    redrawParagraph(p);
    getCursorFromOffset(p, cursor.position + (moveCursor ? k : 0), cursor, true, true, false);
}

void CTextEditor::insertNewParagraphAtCursor() {
    const int p = cursorParagraph(cursor);
    if (p < 0)
        return;
    const CString text = paragraphs[p].text;
    // There is no length check because splitting a paragraph only shortens it.
    const int at = std::clamp(cursor.position, 0, text.length());
    redrawParagraph(p);
    // Whichever side of p the empty paragraph lands on, p and p + 1 are both overwritten next. So
    // "abcdef" split at 2 becomes "ab" and "cdef", and the cursor goes to (p + 1, 0).
    insertParagraph(p, CString());
    changeParagraph(p, text.substr(0, at));
    changeParagraph(p + 1, text.substr(at, -1));
    redrawParagraph(p);
    redrawParagraph(p + 1);
    getCursorFromOffset(p + 1, 0, cursor, true, true, false);
}

// --- Deleting ---

void CTextEditor::deletePortion(int paragraph1, int position1, int paragraph2, int position2, int& paragraph,
                                int& position) {
    // Normalising turns an end like (p, -1) into the end of p - 1, which is how deleting backwards
    // from a paragraph's start joins it to the previous paragraph.
    normalizeRange(paragraph1, position1, paragraph2, position2);
    const int a = paragraph1;
    const int b = paragraph2;
    const CString& first = paragraphAt(a).text;
    const CString& second = paragraphAt(b).text;
    // merged is built before any paragraph is deleted, because second refers to paragraph b's
    // text. With "hello", "x", "world" and the range (0,3)-(2,1), paragraph 0 becomes "hel" +
    // "orld", paragraphs 2 and 1 go, and the result is (0,3).
    CString merged = first.substr(0, std::clamp(position1, 0, first.length()));
    merged.append(second.substr(std::clamp(position2, 0, second.length()), -1));
    redrawCursor(cursor);
    redrawParagraph(a);
    // Deleting from the highest index down keeps the lower indices valid. b is capped at the last
    // paragraph because a normalised end may lie past it.
    for (int i = std::min(b, paragraphs.getCount() - 1); i > a; --i) {
        redrawParagraph(i);
        deleteParagraph(i);
    }
    changeParagraph(a, merged);
    redrawParagraph(a);
    paragraph = a;
    // The result is the normalised start, not clamped to the text.
    position = position1;
}

void CTextEditor::deleteAtCursor(CCursor& at, int count) {
    const int p = cursorParagraph(at);
    // count is signed: +1 deletes the character after the position and -1 the one before it.
    if (p < 0 || count == 0)
        return;
    int paragraph = 0;
    int position = 0;
    deletePortion(p, at.position, p, at.position + count, paragraph, position);
    getCursorFromOffset(paragraph, position, at, true, true, false);
    resetSelection(true);
}

void CTextEditor::clearSelection(bool snapshot) {
    // The snapshot comes before any change, so undo brings back the text with the selected part
    // still in it.
    if (snapshot)
        makeUndoSnapshot();
    // The old selection area is marked before the deletion; the redraw at the end marks the
    // collapsed one.
    redrawSelection();
    const int a = cursorParagraph(selectionStart);
    const int b = cursorParagraph(selectionEnd);
    // Text is deleted only when both ends stand on lines and the selection is not empty; otherwise
    // the selection is only collapsed.
    if (a >= 0 && b >= 0 && !isSelectionEmpty()) {
        int paragraph = 0;
        int position = 0;
        deletePortion(a, selectionStart.position, b, selectionEnd.position, paragraph, position);
        getCursorFromOffset(paragraph, position, cursor, true, true, false);
    }
    // Both ends collapse onto the cursor in every case, so after a deletion they sit at the
    // deletion's start.
    selectionStart = cursor;
    selectionEnd = cursor;
    updateSelectedArea();
    redrawSelection();
}

// --- History ---

void CTextEditor::makeUndoSnapshot() {
    // The line is stored as a count of earlier lines rather than as a y, because y keys change
    // with the layout. A cursor on the third line is stored as 2.
    int lineIndex = -1;
    if (const CLine* line = getLineAt(cursor.y, false)) {
        lineIndex = 0;
        for (const CLine* l = line->previousLine; l != nullptr; l = l->previousLine)
            ++lineIndex;
    }
    // The cursor is copied before update() runs.
    const CCursor saved = cursor;
    update();
    // Advancing and then setting the count to historyIndex + 1 drops every entry past the new one.
    // With 5 entries at index 2, the index becomes 3, entry 3 is overwritten and entry 4 is
    // dropped.
    ++historyIndex;
    history.setItemCount(historyIndex + 1);
    CUndoItem& item = history[historyIndex];
    item.cursor = saved;
    item.lineIndex = lineIndex;
    // The slot may be a reused item, so its paragraph list is emptied before the copy.
    item.paragraphs.setItemCount(0);
    for (int p = 0; p < paragraphs.getCount(); ++p)
        item.paragraphs.add(paragraphs[p].text);
}

void CTextEditor::restoreHistoryState() {
    // An index outside the history does nothing.
    if (historyIndex < 0 || historyIndex >= history.getCount())
        return;
    const CUndoItem& item = history[historyIndex];
    clearParagraphs();
    for (int p = 0; p < item.paragraphs.getCount(); ++p)
        addParagraph(item.paragraphs[p]);
    update();
    cursor = item.cursor;
    // The saved number of lines is walked from the first node of the line map. When the new layout
    // has fewer lines, line ends up null and y = -1 leaves the cursor absent.
    const auto* first = lineMap.getFirstNode();
    const CLine* line = first != nullptr ? first->value : nullptr;
    for (int k = 0; k < item.lineIndex && line != nullptr; ++k)
        line = line->nextLine;
    cursor.y = line != nullptr ? line->y : -1.0;
    // The text may wrap differently now than when the snapshot was taken (another
    // wrap width), so the saved line can belong to a shorter paragraph: keep the
    // cursor inside the paragraph it now stands in.
    if (line != nullptr)
        cursor.position = std::clamp(cursor.position, 0, wrappedLength(line->paragraphIndex));
    // The selection resets without redrawing itself because the whole view is redrawn just after.
    resetSelection(false);
    if (ownerView != nullptr)
        ownerView->redrawView();
}

void CTextEditor::undo() {
    // Undo restores the entry at historyIndex and then steps back; redo steps forward and then
    // restores. So undo at -1 and redo at the last entry do nothing.
    if (historyIndex >= 0) {
        restoreHistoryState();
        --historyIndex;
    }
}

void CTextEditor::redo() {
    if (historyIndex < history.getCount() - 1) {
        ++historyIndex;
        restoreHistoryState();
    }
}

// --- Clipboard ---

void CTextEditor::copyToClipboard() {
    int a = cursorParagraph(selectionStart);
    int b = cursorParagraph(selectionEnd);
    // Nothing is copied unless both ends stand on lines and the selection is not empty.
    if (a < 0 || b < 0 || isSelectionEmpty())
        return;
    int pa = selectionStart.position;
    int pb = selectionEnd.position;
    // The ends are ordered after they are read, so a selection made right to left copies the same
    // text.
    normalizeRange(a, pa, b, pb);
    if (a == b) {
        const CString& text = paragraphAt(a).text;
        const int from = std::clamp(pa, 0, text.length());
        // The end is clamped to at least from, so the length is never negative.
        CClipboard::setText(text.substr(from, std::clamp(pb, from, text.length()) - from));
        return;
    }
    // Paragraphs joined by CR LF; a line break inside one is written "[BR]".
    std::vector<int32_t> codes;
    // For example, "ab" from position 1 to "cd" up to position 1 gives 'b', 13, 10, 'c'. No CR LF
    // follows the last paragraph.
    for (int q = a; q <= b; ++q) {
        const CString& text = paragraphAt(q).text;
        const int from = q == a ? std::clamp(pa, 0, text.length()) : 0;
        const int to = q == b ? std::clamp(pb, 0, text.length()) : text.length();
        for (int i = from; i < to; ++i) {
            const int32_t c = text.charAt(i);
            if (c == 10)
                codes.insert(codes.end(), {'[', 'B', 'R', ']'});
            else
                codes.push_back(c);
        }
        if (q != b)
            codes.insert(codes.end(), {13, 10});
    }
    CClipboard::setText(textOfCodes(codes));
}

void CTextEditor::pasteFromClipboard() {
    CString clip;
    CClipboard::getText(clip);
    const int length = clip.length();

    // Pieces between line feeds (empty ones dropped), of the accepted characters
    // only, carriage returns removed and "[BR]" made a line break; at most
    // kMaxPasteParagraphs pieces of kMaxPasteCharacters characters in all.
    std::vector<std::vector<int32_t>> pieces;
    int budget = kMaxPasteCharacters;
    int i = 0;
    // Reading stops when the character budget is spent or kMaxPasteParagraphs pieces exist, and
    // the rest of the clipboard is ignored.
    while (i < length && budget > 0 && static_cast<int>(pieces.size()) < kMaxPasteParagraphs) {
        std::vector<int32_t> raw;
        bool any = false;
        while (i < length) {
            const int32_t c = clip.charAt(i++);
            // Rejected characters are skipped before the line-feed test, so when code 10 is not
            // accepted line feeds vanish and the whole clip becomes one piece.
            if (!isCharAccepted(c))
                continue;
            if (c == 10)
                break;
            // A carriage return also sets any, so a line of only CR gives an empty piece, which
            // becomes an empty paragraph.
            any = true;
            if (c != 13)
                raw.push_back(c);
        }
        if (!any)
            continue;
        std::vector<int32_t> piece;
        for (size_t k = 0; k < raw.size() && static_cast<int>(piece.size()) < budget; ++k) {
            // "[BR]" is matched after carriage returns are removed, and it counts as one character
            // against the budget.
            if (raw[k] == '[' && k + 3 < raw.size() && raw[k + 1] == 'B' && raw[k + 2] == 'R' && raw[k + 3] == ']') {
                piece.push_back(10);
                k += 3;
            } else {
                piece.push_back(storableCharacter(raw[k]));
            }
        }
        // For example, "a[BR]b\r\n\ncd" gives the pieces {a, 10, b} and {c, d}: the blank line is
        // skipped and the budget drops by 5.
        budget -= static_cast<int>(piece.size());
        pieces.push_back(std::move(piece));
    }

    for (size_t k = 0; k < pieces.size(); ++k) {
        // Each piece goes through insertAtCursor, so maxParagraphLength truncation applies. A new
        // paragraph is opened between pieces, so the text after the cursor ends up after the last
        // piece.
        insertAtCursor(textOfCodes(pieces[k]), true);
        if (k + 1 < pieces.size())
            insertNewParagraphAtCursor();
    }
    resetSelection(true);
}

} // namespace kor
