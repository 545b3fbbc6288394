// kor::CTextEditor::handleKeyPress: one key press as typing, deleting, moving the
// cursor, extending the selection, the clipboard keys, undo, redo and escape.
#include "UI/Text/CTextEditor.h"
#include "UI/Window/KeyCodes.h"

namespace kor {

void CTextEditor::afterMovement(bool isShift) {
    // With Shift, selectionStart stays as the anchor and only selectionEnd follows the cursor, and
    // the old and the new area are both repainted. Without Shift, the selection collapses.
    if (isShift) {
        redrawSelection();
        selectionEnd = cursor;
        updateSelectedArea();
        redrawSelection();
    } else {
        resetSelection(true);
    }
}

void CTextEditor::moveHorizontally(int count) {
    const int p = cursorParagraph(cursor);
    if (p < 0)
        return;
    // Left moves snap, so a position inside a tag goes back to the tag's start; right moves go
    // forward past it.
    getCursorFromOffset(p, cursor.position + count, cursor, true, true, count < 0);
    isCursorVisible = 1;
}

void CTextEditor::moveVertically(int lines) {
    const CLine* line = getLineAt(cursor.y, false);
    if (line == nullptr)
        return;
    const CLine* neighbour = lines < 0 ? line->previousLine : line->nextLine;
    if (neighbour == nullptr) {
        // Up on the first line goes to its start, down on the last to its end.
        getNearestCursor(lines < 0 ? 0.0 : wrapWidth, line, cursor, true, true);
        return;
    }
    // setPreferred is false so preferredX survives: a run of up or down moves returns to the same
    // column after passing a shorter line. Page keys reach 10 lines through getSiblingLine, though
    // only the first neighbour is checked.
    update();
    getNearestCursor(cursor.preferredX, getSiblingLine(line, lines), cursor, true, false);
}

void CTextEditor::moveHome(bool isCtrl) {
    const CLine* line = getLineAt(cursor.y, false);
    if (line == nullptr)
        return;
    // Ctrl walks the previousLine chain to its first line.
    while (isCtrl && line->previousLine != nullptr)
        line = line->previousLine;
    getNearestCursor(0.0, line, cursor, true, true);
}

void CTextEditor::moveEnd(bool isCtrl) {
    const CLine* line = getLineAt(cursor.y, false);
    if (line == nullptr)
        return;
    while (isCtrl && line->nextLine != nullptr)
        line = line->nextLine;
    // Using wrapWidth as x makes the nearest boundary the end of the line.
    getNearestCursor(wrapWidth, line, cursor, true, true);
}

void CTextEditor::deleteByKey(int direction, bool isCtrl) {
    // The snapshot is taken before anything is checked, even when count turns out to be 0.
    makeUndoSnapshot();
    if (!isSelectionEmpty()) {
        clearSelection(false);
        return;
    }
    // With Ctrl the count is the word distance. Backspace at (p, 0) gives an end of (p, -1), which
    // deletePortion normalises to the end of p - 1, joining the two paragraphs.
    const int count = isCtrl ? getNearestSpacePos(cursor, direction) : direction;
    if (count == 0)
        return;
    const int p = cursorParagraph(cursor);
    if (p < 0)
        return;
    int paragraph = 0;
    int position = 0;
    deletePortion(p, cursor.position, p, cursor.position + count, paragraph, position);
    getCursorFromOffset(paragraph, position, cursor, true, true, false);
    resetSelection(true);
}

void CTextEditor::handleKeyPress(int code, bool isCtrl, bool isShift, bool& done) {
    done = false;
    // The cursor is shown and held even for read-only views and rejected keys.
    isCursorVisible = 1;
    isCursorHold = 1;
    if (isReadOnly)
        return;
    const bool isCharacter = isCharacterCode(code);
    const int32_t character = isCharacter ? storableCharacter(code) : 0;
    // A rejected character stops the key before undo, the selection or any edit.
    if (isCharacter && !isCharAccepted(character))
        return;
    if (getLineAt(cursor.y, false) == nullptr)
        return;
    // Undo and redo run before the selection is touched.
    if (code == kKeyRedo) {
        redo();
        return;
    }
    if (code == kKeyUndo) {
        undo();
        return;
    }
    if (isSelectionEmpty())
        resetSelection(true);
    if (isCharacter) {
        // A snapshot is taken only at a space, so the characters typed between two spaces are
        // undone together.
        if (character == 32)
            makeUndoSnapshot();
        // clearSelection without a snapshot lets a typed character replace any selection.
        clearSelection(false);
        insertAtCursor(character, true);
        resetSelection(true);
        return;
    }

    switch (code) {
    case kKeyEscape:
        // Escape is the only key that sets done.
        isCancelled = 1;
        done = true;
        resetSelection(true);
        break;
    case kKeyDelete:
        deleteByKey(+1, isCtrl);
        break;
    case kKeyBackspace:
        deleteByKey(-1, isCtrl);
        break;
    case kKeyTab:
        clearSelection(true);
        insertAtCursor(CString("    "), true);
        resetSelection(true);
        break;
    case kKeyEnter:
        clearSelection(true);
        // Ctrl+Enter keeps one paragraph with a line break in it, which copying writes as "[BR]";
        // a plain Enter splits the paragraph.
        if (isCtrl)
            insertAtCursor(10, true); // a line break inside the paragraph
        else
            insertNewParagraphAtCursor();
        resetSelection(true);
        break;
    case kKeyHome:
        moveHome(isCtrl);
        afterMovement(isShift);
        break;
    case kKeyEnd:
        moveEnd(isCtrl);
        afterMovement(isShift);
        break;
    case kKeyPageUp:
        moveVertically(-10);
        afterMovement(isShift);
        break;
    case kKeyPageDown:
        moveVertically(10);
        afterMovement(isShift);
        break;
    case kKeyLeft:
        moveHorizontally(isCtrl ? getNearestSpacePos(cursor, -1) : -1);
        afterMovement(isShift);
        break;
    case kKeyRight:
        moveHorizontally(isCtrl ? getNearestSpacePos(cursor, +1) : +1);
        afterMovement(isShift);
        break;
    case kKeyUp:
        moveVertically(-1);
        afterMovement(isShift);
        break;
    case kKeyDown:
        moveVertically(1);
        afterMovement(isShift);
        break;
    case kKeySelectAll:
        selectAll(true);
        break;
    case kKeyCut:
        // Cut copies first, because clearSelection then deletes the text, taking a snapshot before
        // it does.
        copyToClipboard();
        clearSelection(true);
        break;
    case kKeyCopy:
        copyToClipboard();
        break;
    case kKeyPaste:
        // The selection is deleted with a snapshot before pasting, so one undo removes the paste
        // and restores the replaced text.
        clearSelection(true);
        pasteFromClipboard();
        if (ownerView != nullptr)
            ownerView->redrawView();
        break;
    default:
        break; // insert, the reserved codes and codes outside the table
    }
}

} // namespace kor
