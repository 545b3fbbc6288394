#pragma once
// kor::CTextEditor: the editing engine of a text view, over the paragraphs of its
// wrapper. It adds a cursor, a selection between two cursors, a hovered and a
// selected paragraph for list-like views, the accepted characters, the cursor
// blink, an undo history of whole-text snapshots, clipboard transfer and the keys.
//
// Positions: a place in the text is (paragraph, position), the position counting
// characters of the paragraph's text from 0 to its length; the break between two
// paragraphs counts as one position, so (p, length + 1) is (p + 1, 0) and (p, -1)
// the end of p - 1 (getTruePosition normalises). A mark-up tag spans several
// positions and draws nothing. A cursor stands on a line, found by its y in the
// line map; a cursor whose line is not found is absent: keys and insertions do
// nothing and nothing is drawn.
//
// The editor draws nothing: it has its owner view mark the cursor column, the
// paragraph strips and the selection rectangles it changes, each before and after
// the change. Characters are stored as code points; a surrogate never is (U+FFFD
// takes its place). UI thread only.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Text/CRectangle.h"
#include "Core/Text/CString.h"
#include "UI/Text/CTextWrapper.h"

namespace kor {

class CTextEditor : public CTextWrapper {
public:
    // A place on a laid-out line.
    struct CCursor {
        double y = -1.0;         // the line's top (its key in the line map); -1.0 on no line
        int32_t position = 0;    // in the paragraph's text
        double x = 0.0;          // left edge of the cursor
        double preferredX = 0.0; // where vertical moves aim
    };

    // One snapshot of the whole text.
    class CUndoItem : public CCheckedObject {
    public:
        CCursor cursor;
        int32_t lineIndex = -1;  // lines before the cursor's line; -1 without a line
        CStructArray<CString, 32> paragraphs;
    };

    // What a paste takes at most of the clipboard's text; the rest is dropped.
    static constexpr int kMaxPasteCharacters = 65536;
    static constexpr int kMaxPasteParagraphs = 1024;
    // A string insertion's room when there is no maximum paragraph length.
    static constexpr int kUnlimitedRoom = 999999999;

    CTextEditor() = default;
    ~CTextEditor();

    // --- Positions and lines ---
    void getTruePosition(int& paragraph, int& position);
    // Normalises both pairs and orders them (paragraph first, then position).
    void normalizeRange(int& paragraph1, int& position1, int& paragraph2, int& position2);
    // The line at a height: exact (inside its top and bottom) or the nearest one.
    // Separator paragraphs have no line.
    CLine* getLineAt(double y, bool nearest);
    CLine* getSiblingLine(const CLine* line, int count);
    // Places the cursor on the line at the character boundary nearest to x.
    void getNearestCursor(double x, const CLine* line, CCursor& cursor, bool redraw, bool setPreferred);
    // Places the cursor at (paragraph, position); snap moves a position inside a
    // character (a tag) back to the character's start instead of forward.
    void getCursorFromOffset(int paragraph, int position, CCursor& cursor, bool redraw, bool setPreferred,
                             bool snap);
    // How far a word move goes from the cursor in a direction (+1 or -1).
    int getNearestSpacePos(const CCursor& cursor, int direction);
    // Places the cursor again after the layout changed.
    void updateCursor();
    bool isPositionDisabled(double x, double y);

    // --- Selection ---
    void setSelectionEnd(const CCursor& cursor);
    void resetSelection(bool redraw);
    void selectAll(bool moveCursor);
    void updateSelectedArea();
    bool selectParagraph(int index);
    // Whether the two ends of the selection are the same place.
    bool isSelectionEmpty() const;

    // --- Redraw (through the owner view) ---
    void redrawCursor(const CCursor& cursor);
    void redrawParagraph(int index);
    void redrawSelection();

    // --- Input from the view ---
    void handleMousePress(double x, double y, bool isDoubleClick);
    void handleMouseMove(double x, double y, bool isButtonDown);
    void handleMouseRelease(double x, double y);
    void handleFocus(bool selectNow, bool selectOnClick);
    void handleBlur();
    void handleCursorTimer();

    // --- Accepted characters ---
    // Exactly the characters of the text are accepted; the empty text accepts all.
    void setAcceptChars(const CString& characters);
    bool isCharAccepted(int code) const;

    // --- Editing ---
    void insertAtCursor(int code, bool moveCursor);
    void insertAtCursor(const CString& text, bool moveCursor);
    void insertNewParagraphAtCursor();
    void deletePortion(int paragraph1, int position1, int paragraph2, int position2, int& paragraph,
                       int& position);
    void deleteAtCursor(CCursor& cursor, int count);
    void clearSelection(bool snapshot);

    // --- History ---
    void makeUndoSnapshot();
    void restoreHistoryState();
    void undo();
    void redo();

    // --- Clipboard ---
    void copyToClipboard();
    void pasteFromClipboard();

    // --- Keys: a framework key code (UI/Window/KeyCodes.h) or a character ---
    void handleKeyPress(int code, bool isCtrl, bool isShift, bool& done);

    // The character stored for a code: U+FFFD for a surrogate and for a value
    // that is no code point.
    static int32_t storableCharacter(int64_t code);

    // --- Fields (the owning view reads them to draw) ---
    CCursor cursor;
    int32_t isCursorVisible = 0;
    int32_t isCursorHold = 0;
    CStructArray<CUndoItem, 32> history;
    int32_t historyIndex = -1;
    int32_t hoveredParagraph = -1;
    int32_t isCancelled = 0;
    // The accepted characters in ascending order without repeats; empty accepts all.
    CArray<int32_t, 32> acceptedCharacters;
    int32_t isSelectAllOnClick = 0;
    int32_t isParagraphHoverable = 0;
    int32_t isParagraphSelectable = 0;
    int32_t isReadOnly = 0;
    CRectangle selectedArea[3];
    int32_t selectedParagraph = -1;
    CCursor selectionStart;
    CCursor selectionEnd;

protected:
    // The paragraph at an index as it stands (no update), or the empty paragraph.
    CParagraph& paragraphAt(int index) {
        return index >= 0 && index < paragraphs.getCount() ? paragraphs[index] : emptyParagraph;
    }
    bool isSeparatorParagraph(int index);
    // The character at an index of a paragraph's wrapped text (the active
    // paragraph's prefix first), or 0 outside it.
    int32_t wrappedCharacterAt(int paragraph, int index);
    int wrappedLength(int paragraph);
    // Asks the owner view to place its clip regions and mark the rectangle.
    void redrawRect(const CRectangle& area);
    // The paragraph of the exact line at a cursor's y, or -1.
    int cursorParagraph(const CCursor& cursor);
    // Moves the cursor by a key and extends or collapses the selection.
    void moveVertically(int lines);
    void moveHome(bool isCtrl);
    void moveEnd(bool isCtrl);
    void moveHorizontally(int count);
    void afterMovement(bool isShift);
    void deleteByKey(int direction, bool isCtrl);
};

} // namespace kor
