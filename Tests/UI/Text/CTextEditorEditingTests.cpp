// Editing through the keys: a table of texts, cursor places, settings and key
// presses with the texts, cursor and undo history they give (typing with a
// maximum length, enter, delete and backspace joining paragraphs, snapshots per
// word, undo and redo, paste splits and filters, selections replaced, movement,
// word moves, tab, escape, codes outside the table, characters of every plane);
// then the clipboard's text, selections by shift, the preferred column, read-only
// and blurred editors, text widths, and a paste of a megabyte.
#include "UI/Text/CTextEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Services/CClipboard.h"
#include "TextEngineFixture.h"
#include "UI/Window/KeyCodes.h"

namespace {

using namespace kor;
using kortest::readable;
using kortest::textOf;

struct Key {
    int code;
    bool ctrl = false;
    bool shift = false;
};

// Each code point becomes one unmodified press whose key code is the code point itself, so U"ab"
// gives the presses 97 and 98, and a character outside the basic plane such as U+1F600 is still a
// single press.
std::vector<Key> typed(const std::u32string& text) {
    std::vector<Key> keys;
    for (char32_t c : text)
        keys.push_back({static_cast<int>(c)});
    return keys;
}

// Concatenates the press lists in the order given, so keys({typed(U"ab"), key(kKeyUndo)}) yields
// three presses: a, b, then undo.
std::vector<Key> keys(std::initializer_list<std::vector<Key>> parts) {
    std::vector<Key> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Repeats one identical press `times` times, so key(kKeyRight, true, false, 2) is two ctrl-right
// presses.
std::vector<Key> key(int code, bool ctrl = false, bool shift = false, int times = 1) {
    return std::vector<Key>(static_cast<size_t>(times), Key{code, ctrl, shift});
}

// Reads the clipboard back through CClipboard and renders it with readable, which, as the
// expectations show, writes codes such as carriage return and line feed as <U+000D> and <U+000A>.
std::string clipboardText() {
    CString text;
    CClipboard::getText(text);
    return readable(text);
}

class TextEditorEditingTest : public kortest::TextEngineTest {
protected:
    // Paragraphs are all added before update() runs, so the line layout that place, select and at
    // read through getCursorFromOffset and getLineAt covers every paragraph.
    void make(CTextEditor& editor, const std::vector<std::u32string>& texts, double width = 200.0) {
        setUpEditor(editor, width);
        for (const std::u32string& text : texts)
            editor.addParagraph(textOf(text));
        editor.update();
    }
    // resetSelection collapses the selection onto the new cursor, so a row starts with nothing
    // selected unless its setup selects.
    static void place(CTextEditor& editor, int paragraph, int position) {
        editor.getCursorFromOffset(paragraph, position, editor.cursor, false, true, false);
        editor.resetSelection(false);
    }
    // Selects from the first place to the second, the cursor at the second.
    static void select(CTextEditor& editor, int p1, int q1, int p2, int q2) {
        // The anchor goes into selectionStart and the cursor into selectionEnd, in whatever order
        // the caller gives; rows such as selecting(1, 1, 0, 2) select backwards.
        // updateSelectedArea then recomputes the highlight rectangles that selectedArea holds.
        editor.getCursorFromOffset(p1, q1, editor.selectionStart, false, false, false);
        editor.getCursorFromOffset(p2, q2, editor.cursor, false, true, false);
        editor.selectionEnd = editor.cursor;
        editor.updateSelectedArea();
    }
    // Every press shares one done flag, and handleKeyPress can write it on each call; in the shift
    // test escape sets it to true and a later letter sets it back to false, so the result reflects
    // the last press that wrote it.
    static bool press(CTextEditor& editor, const std::vector<Key>& presses) {
        bool done = false;
        for (const Key& k : presses)
            editor.handleKeyPress(k.code, k.ctrl, k.shift, done);
        return done;
    }
    // Cursors carry a y coordinate rather than a paragraph, so the paragraph comes from the line
    // found at that y; a cursor on no line reports -1 as its paragraph.
    static std::pair<int, int> at(CTextEditor& editor, const CTextEditor::CCursor& c) {
        const CTextWrapper::CLine* line = editor.getLineAt(c.y, false);
        return {line ? line->paragraphIndex : -1, c.position};
    }
};

// One table row: the paragraphs before, the cursor as (paragraph, position), a setup run after the
// cursor is placed, the presses, and the expected readable texts and cursor.
struct EditCase {
    const char* name;
    std::vector<std::u32string> before;
    std::pair<int, int> cursor;
    std::function<void(CTextEditor&)> setup;
    std::vector<Key> presses;
    std::vector<std::string> after;
    std::pair<int, int> cursorAfter;
    int snapshots = -1;     // records in the history; -1: not checked
    int historyIndex = -2;  // -2: not checked
};

TEST_F(TextEditorEditingTest, KeysEditTheText) {
    const auto none = [](CTextEditor&) {};
    // Each helper returns a setup closure that copies its arguments, so a row can name its setting
    // inline; maxLength(5) sets maxParagraphLength to 5 and nothing else.
    const auto maxLength = [](int n) { return [n](CTextEditor& e) { e.maxParagraphLength = n; }; };
    const auto clip = [](const char* text) { return [text](CTextEditor&) { CClipboard::setText(text); }; };
    const auto selecting = [this](int p1, int q1, int p2, int q2) {
        return [=](CTextEditor& e) { select(e, p1, q1, p2, q2); };
    };
    // Worked row: with hello and the cursor at (0, 2), enter leaves "he" and "llo" with the cursor
    // at (1, 0) and one snapshot. In the undo rows, the blank in "one two" records one snapshot
    // holding "one" at index 0; undo shows that record and moves the index to -1, and redo moves
    // it back to 0 and shows the same record.
    const std::vector<EditCase> cases = {
        {"with a maximum of 5, x fits after abcd", {U"abcd"}, {0, 4}, maxLength(5), typed(U"x"), {"abcdx"}, {0, 5}},
        {"and y after that changes nothing", {U"abcd"}, {0, 4}, maxLength(5), typed(U"xy"), {"abcdx"}, {0, 5}},
        {"pasting 12345 into abc with a maximum of 5 inserts 12",
         {U"abc"}, {0, 3},
         [](CTextEditor& e) {
             // The limit is set after make, so the initial "abc" is laid out first; the paste then
             // has room for 5 - 3 = 2 characters, inserting "12" and leaving the cursor at 5.
             e.maxParagraphLength = 5;
             CClipboard::setText("12345");
         },
         key(kKeyPaste, true), {"abc12"}, {0, 5}},
        {"enter splits hello at 2", {U"hello"}, {0, 2}, none, key(kKeyEnter), {"he", "llo"}, {1, 0}, 1},
        {"backspace there joins it back", {U"hello"}, {0, 2}, none, keys({key(kKeyEnter), key(kKeyBackspace)}),
         {"hello"}, {0, 2}, 2},
        {"backspace at the start of the second paragraph joins it to the first", {U"ab", U"cd"}, {1, 0}, none,
         key(kKeyBackspace), {"abcd"}, {0, 2}, 1},
        {"delete at the end of a paragraph joins the next", {U"ab", U"cd"}, {0, 2}, none, key(kKeyDelete), {"abcd"},
         {0, 2}, 1},
        {"delete at the end of the last paragraph changes no text but takes a snapshot", {U"ab", U"cd"}, {1, 2}, none,
         key(kKeyDelete), {"ab", "cd"}, {1, 2}, 1},
        {"backspace at the start of the first paragraph changes nothing", {U"ab"}, {0, 0}, none, key(kKeyBackspace),
         {"ab"}, {0, 0}, 1},
        {"typing one two takes one snapshot, before the blank", {U""}, {0, 0}, none, typed(U"one two"),
         {"one two"}, {0, 7}, 1, 0},
        {"one undo shows one with the cursor at 3", {U""}, {0, 0}, none, keys({typed(U"one two"), key(kKeyUndo)}),
         {"one"}, {0, 3}, 1, -1},
        {"a second undo does nothing", {U""}, {0, 0}, none,
         keys({typed(U"one two"), key(kKeyUndo), key(kKeyUndo)}), {"one"}, {0, 3}, 1, -1},
        {"one redo after it shows one again", {U""}, {0, 0}, none,
         keys({typed(U"one two"), key(kKeyUndo), key(kKeyRedo)}), {"one"}, {0, 3}, 1, 0},
        {"undo at -1 and redo at the last record do nothing", {U"ab"}, {0, 1}, none,
         keys({key(kKeyUndo), key(kKeyRedo)}), {"ab"}, {0, 1}, 0, -1},
        {"a snapshot after an undo drops the records after it", {U""}, {0, 0}, none,
         keys({typed(U"a b c"), key(kKeyUndo), key(kKeyUndo), typed(U" ")}), {"a "}, {0, 2}, 1, 0},
        {"pasting a, CR LF, CR LF, b gives a, an empty paragraph and b", {U""}, {0, 0}, clip("a\r\n\r\nb"),
         key(kKeyPaste, true), {"a", "", "b"}, {2, 1}},
        {"pasting a, LF, LF, b gives a and b", {U""}, {0, 0}, clip("a\n\nb"), key(kKeyPaste, true), {"a", "b"},
         {1, 1}},
        {"a trailing line feed adds nothing", {U"xy"}, {0, 1}, clip("a\n"), key(kKeyPaste, true), {"xay"}, {0, 2}},
        {"a pasted [BR] is a line break", {U""}, {0, 0}, clip("a[BR]b"), key(kKeyPaste, true), {"a<U+000A>b"},
         {0, 3}},
        {"with digits accepted, pasting 12a3, LF, 4 inserts 1234",
         {U""}, {0, 0},
         [](CTextEditor& e) {
             // With only digits accepted, the 'a' and the line feed are both dropped, so the paste
             // stays in one paragraph as "1234" instead of splitting at the line feed.
             e.setAcceptChars("0123456789");
             CClipboard::setText("12a3\n4");
         },
         key(kKeyPaste, true), {"1234"}, {0, 4}},
        {"paste replaces the selection, after a snapshot", {U"abcdef"}, {0, 0},
         [this](CTextEditor& e) {
             // The selection covers "bcd" (positions 1 to 4); the paste replaces it, giving a, XY
             // and ef, with the cursor after Y at 3.
             select(e, 0, 1, 0, 4);
             CClipboard::setText("XY");
         },
         key(kKeyPaste, true), {"aXYef"}, {0, 3}, 1},
        {"a letter replaces the selection without a snapshot", {U"abcdef"}, {0, 0}, selecting(0, 1, 0, 4),
         typed(U"x"), {"axef"}, {0, 2}, 0},
        {"a blank replaces the selection after a snapshot", {U"abcdef"}, {0, 0}, selecting(0, 1, 0, 4), typed(U" "),
         {"a ef"}, {0, 2}, 1},
        {"a selection across paragraphs is replaced", {U"abc", U"def"}, {0, 0}, selecting(1, 1, 0, 2), typed(U"x"),
         {"abxef"}, {0, 3}, 0},
        {"backspace with a selection deletes only the selection", {U"abcdef"}, {0, 0}, selecting(0, 1, 0, 4),
         key(kKeyBackspace), {"aef"}, {0, 1}, 1},
        {"a refused character does nothing, not even delete the selection", {U"1234"}, {0, 0},
         [this](CTextEditor& e) {
             // Both the x and the blank are refused, so the selected "23" survives, the cursor
             // stays at 3 where select put it, and no snapshot is taken.
             e.setAcceptChars("0123456789");
             select(e, 0, 1, 0, 3);
         },
         typed(U"x "), {"1234"}, {0, 3}, 0},
        {"tab inserts four blanks", {U"ab"}, {0, 1}, none, key(kKeyTab), {"a    b"}, {0, 5}, 1},
        {"tab with room for two inserts two", {U"ab"}, {0, 1}, maxLength(4), key(kKeyTab), {"a  b"}, {0, 3}},
        {"ctrl-enter inserts a line break into the paragraph", {U"ab"}, {0, 1}, none, key(kKeyEnter, true),
         {"a<U+000A>b"}, {0, 2}},
        {"ctrl-backspace deletes the word before", {U"abc def"}, {0, 7}, none, key(kKeyBackspace, true), {"abc "},
         {0, 4}},
        {"ctrl-delete deletes the word after", {U"abc def"}, {0, 0}, none, key(kKeyDelete, true), {" def"}, {0, 0}},
        {"ctrl-right moves by words", {U"abc def"}, {0, 0}, none, key(kKeyRight, true), {"abc def"}, {0, 3}},
        {"twice reaches the end", {U"abc def"}, {0, 0}, none, key(kKeyRight, true, false, 2), {"abc def"}, {0, 7}},
        {"ctrl-left moves back by a word", {U"abc def"}, {0, 7}, none, key(kKeyLeft, true), {"abc def"}, {0, 4}},
        {"right at a paragraph's end goes to the next", {U"ab", U"cd"}, {0, 2}, none, key(kKeyRight), {"ab", "cd"},
         {1, 0}},
        {"home and end stay on the line", {U"abc", U"def"}, {1, 1}, none, key(kKeyHome), {"abc", "def"}, {1, 0}},
        {"end", {U"abc", U"def"}, {0, 1}, none, key(kKeyEnd), {"abc", "def"}, {0, 3}},
        {"ctrl-home goes to the first line", {U"abc", U"def"}, {1, 2}, none, key(kKeyHome, true), {"abc", "def"},
         {0, 0}},
        {"ctrl-end goes to the last line", {U"abc", U"def"}, {0, 1}, none, key(kKeyEnd, true), {"abc", "def"}, {1, 3}},
        {"up on the first line goes to its start", {U"abc"}, {0, 2}, none, key(kKeyUp), {"abc"}, {0, 0}},
        {"down on the last line goes to its end", {U"abc"}, {0, 1}, none, key(kKeyDown), {"abc"}, {0, 3}},
        {"page down with four lines below lands on the last line", {U"ab", U"c", U"d", U"e", U"fg"}, {0, 1}, none,
         key(kKeyPageDown), {"ab", "c", "d", "e", "fg"}, {4, 1}},
        {"page up stops at the first line", {U"ab", U"c", U"d"}, {2, 1}, none, key(kKeyPageUp), {"ab", "c", "d"},
         {0, 1}},
        {"select all, then a letter replaces everything", {U"ab", U"cd"}, {1, 1}, none,
         keys({key(kKeySelectAll, true), typed(U"x")}), {"x"}, {0, 1}},
        {"cut deletes the selection after a snapshot", {U"abcdef"}, {0, 0}, selecting(0, 1, 0, 4), key(kKeyCut, true),
         {"aef"}, {0, 1}, 1},
        {"U+7F04, U+AC00 and U+1F600 are typed as characters", {U"ab"}, {0, 2}, none, typed(U"\u7F04\uAC00\U0001F600"),
         {"ab<U+7F04><U+AC00><U+1F600>"}, {0, 5}},
        {"a typed surrogate is stored as U+FFFD", {U"ab"}, {0, 1}, none, key(0xD800), {"a<U+FFFD>b"}, {0, 2}},
        {"insert, the reserved codes, codes past redo and negative codes do nothing", {U"ab"}, {0, 1}, none,
         keys({key(kKeyInsert), key(kKeyReserved1), key(kKeyReserved3), key(kKeyRedo + 1), key(kKeyCodeBase),
               key(0x7FFFFFFF), key(-5)}),
         {"ab"}, {0, 1}, 0},
    };
    // Each row gets a fresh editor, and the order matters: setup runs after place, so a selection
    // it makes is not collapsed by place's resetSelection.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTextEditor editor;
        make(editor, c.before);
        place(editor, c.cursor.first, c.cursor.second);
        c.setup(editor);
        const bool done = press(editor, c.presses);
        // No key in the table ends editing; in these tests only escape sets done.
        EXPECT_FALSE(done);
        EXPECT_EQ(texts(editor), c.after);
        EXPECT_EQ(at(editor, editor.cursor), c.cursorAfter);
        if (c.snapshots >= 0) {
            EXPECT_EQ(editor.history.getCount(), c.snapshots);
        }
        if (c.historyIndex >= -1) {
            EXPECT_EQ(editor.historyIndex, c.historyIndex);
        }
    }
}

// Checks that undo restores the texts, the cursor's paragraph and its line, redraws the view once,
// and leaves nothing selected.
TEST_F(TextEditorEditingTest, UndoRestoresTheTextsAndTheCursorsLine) {
    CTextEditor editor;
    make(editor, {U"first", U"second"});
    place(editor, 1, 3);
    // The blank takes a snapshot of "first" and "second" before it is inserted, then x follows,
    // giving "sec xond".
    press(editor, typed(U" x"));
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"first", "sec xond"}));
    // Clearing the view's records first means viewRedraws counts only what the undo does.
    view.clear();
    press(editor, key(kKeyUndo));
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(at(editor, editor.cursor), std::make_pair(1, 3));
    // At width 200 each paragraph is one line, so paragraph 1 lies on the second line, one line
    // height down.
    EXPECT_EQ(editor.cursor.y, kortest::kLineHeight);
    EXPECT_EQ(view.viewRedraws, 1); // the whole text may have changed
    EXPECT_TRUE(editor.isSelectionEmpty());
    // Redo shows the record the undo showed; the history outlives a text replaced
    // from outside.
    editor.changeParagraph(0, "other");
    // The index is -1 after the undo, so redo moves to record 0 and shows "first" and "second",
    // overwriting the "other" set from outside.
    press(editor, key(kKeyRedo));
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(editor.historyIndex, 0);
    editor.changeParagraph(0, "other");
    press(editor, key(kKeyRedo)); // nothing after the last record
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"other", "second"}));
    // At index 0, undo shows record 0 again and steps back to -1.
    press(editor, key(kKeyUndo));
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"first", "second"}));
}

TEST_F(TextEditorEditingTest, CopiesJoinParagraphsWithCarriageReturnAndLineFeed) {
    CTextEditor editor;
    make(editor, {U"first", U"second", U"a\nb", U"third"});
    CClipboard::setText("kept");
    editor.copyToClipboard(); // nothing selected: the clipboard keeps its text
    EXPECT_EQ(clipboardText(), "kept");
    // From (0, 2) to (1, 3): "rst" from first and "sec" from second, joined by carriage return and
    // line feed.
    select(editor, 0, 2, 1, 3);
    press(editor, key(kKeyCopy, true));
    EXPECT_EQ(clipboardText(), "rst<U+000D><U+000A>sec");
    // A line break inside a copy across paragraphs is written [BR]; alone it stays.
    select(editor, 2, 0, 3, 2);
    editor.copyToClipboard();
    EXPECT_EQ(clipboardText(), "a[BR]b<U+000D><U+000A>th");
    select(editor, 2, 0, 2, 3);
    editor.copyToClipboard();
    EXPECT_EQ(clipboardText(), "a<U+000A>b");
    // Whole paragraphs between; the selection and cursor stay.
    select(editor, 3, 1, 0, 4);
    editor.copyToClipboard();
    EXPECT_EQ(clipboardText(), "t<U+000D><U+000A>second<U+000D><U+000A>a[BR]b<U+000D><U+000A>t");
    EXPECT_EQ(at(editor, editor.cursor), std::make_pair(0, 4));
    EXPECT_FALSE(editor.isSelectionEmpty());
    // A copy and a paste give the text back.
    CTextEditor other;
    make(other, {U""});
    place(other, 0, 0);
    // The carriage return and line feed pairs split the paste into paragraphs and [BR] becomes a
    // line feed again, so the four copied pieces come back as four paragraphs.
    other.pasteFromClipboard();
    EXPECT_EQ(texts(other), (std::vector<std::string>{"t", "second", "a<U+000A>b", "t"}));
}

TEST_F(TextEditorEditingTest, ShiftMovementsExtendTheSelection) {
    CTextEditor editor;
    make(editor, {U"abcdefg", U"hij"});
    place(editor, 0, 2);
    // Three shift-rights from position 2 move the active end to 5. A start x of 20 matches the 10
    // units per character seen elsewhere, such as x 40 at position 4.
    press(editor, key(kKeyRight, false, true, 3));
    EXPECT_EQ(at(editor, editor.selectionStart), std::make_pair(0, 2));
    EXPECT_EQ(at(editor, editor.selectionEnd), std::make_pair(0, 5));
    EXPECT_EQ(editor.selectedArea[0].x, 20.0);
    EXPECT_EQ(editor.selectedArea[0].width, 31.0);
    // Left without shift drops the selection and moves the cursor one step from 5 to 4.
    press(editor, key(kKeyLeft));
    EXPECT_EQ(at(editor, editor.cursor), std::make_pair(0, 4));
    EXPECT_TRUE(editor.isSelectionEmpty());
    // Shift with down and end reaches into the next paragraph; the anchor stays.
    press(editor, keys({key(kKeyDown, false, true), key(kKeyEnd, false, true)}));
    EXPECT_EQ(at(editor, editor.selectionStart), std::make_pair(0, 4));
    EXPECT_EQ(at(editor, editor.selectionEnd), std::make_pair(1, 3));
    // Ctrl-shift-home moves only the active end to the start of the text, before the anchor;
    // selectionStart keeps the anchor rather than being reordered.
    press(editor, key(kKeyHome, true, true));
    EXPECT_EQ(at(editor, editor.selectionEnd), std::make_pair(0, 0));
    EXPECT_EQ(at(editor, editor.selectionStart), std::make_pair(0, 4));
    // Escape collapses it, sets is cancelled and asks to end editing.
    bool done = false;
    editor.handleKeyPress(kKeyEscape, false, false, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(editor.isCancelled, 1);
    EXPECT_TRUE(editor.isSelectionEmpty());
    // A plain letter after escape writes done back to false.
    editor.handleKeyPress('a', false, false, done);
    EXPECT_FALSE(done);
}

TEST_F(TextEditorEditingTest, VerticalMovesKeepThePreferredColumn) {
    CTextEditor editor;
    make(editor, {U"aaaaaaaaaa", U"aa", U"aaaaaaaaaa"});
    place(editor, 0, 4);
    // 37 lies between the character edges at x 30 and x 40, so the moves below show the
    // nearest-edge choice.
    editor.cursor.preferredX = 37.0;
    press(editor, key(kKeyDown));
    // The line "aa" ends at x 20, short of 37, so the cursor goes to that end while preferredX
    // stays 37.
    EXPECT_EQ(at(editor, editor.cursor), std::make_pair(1, 2)); // the short line's end
    EXPECT_EQ(editor.cursor.preferredX, 37.0);
    press(editor, key(kKeyDown));
    EXPECT_EQ(at(editor, editor.cursor), std::make_pair(2, 4)); // nearest to 37: x 40
    EXPECT_EQ(editor.cursor.x, 40.0);
    press(editor, key(kKeyDown)); // the last line: to its end, the column there
    EXPECT_EQ(at(editor, editor.cursor), std::make_pair(2, 10));
    // The end of ten 10-unit characters is x 100, which becomes the new preferred column.
    EXPECT_EQ(editor.cursor.preferredX, 100.0);
    // With a preferred column of 100, the first up goes to the end of "aa" and the second reaches
    // position 10 of the first line.
    press(editor, key(kKeyUp, false, false, 2));
    EXPECT_EQ(at(editor, editor.cursor), std::make_pair(0, 10));
}

TEST_F(TextEditorEditingTest, ReadOnlyAndBlurredEditorsIgnoreEveryKey) {
    CTextEditor editor;
    make(editor, {U"abc", U"def"});
    place(editor, 0, 1);
    CClipboard::setText("kept");
    select(editor, 0, 0, 0, 2);
    // The selection is made before the editor turns read-only; copy, select all, x and backspace
    // then leave the clipboard, the selection and the texts as they were.
    editor.isReadOnly = 1;
    press(editor, keys({key(kKeyCopy, true), key(kKeySelectAll, true), typed(U"x"), key(kKeyBackspace)}));
    EXPECT_EQ(clipboardText(), "kept");
    EXPECT_EQ(at(editor, editor.selectionEnd), std::make_pair(0, 2));
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"abc", "def"}));
    EXPECT_EQ(editor.isCursorVisible, 1); // every key still shows the cursor

    editor.isReadOnly = 0;
    // The blank replaces the selected "ab" after a snapshot, giving " c" and history index 0.
    // After handleBlur, the typing, undo, select all and paste below change neither the text nor
    // the index.
    press(editor, typed(U" "));
    editor.handleBlur();
    press(editor, keys({typed(U"x"), key(kKeyUndo), key(kKeySelectAll, true), key(kKeyPaste, true)}));
    EXPECT_EQ(texts(editor), (std::vector<std::string>{" c", "def"}));
    EXPECT_EQ(editor.historyIndex, 0);
    EXPECT_TRUE(editor.isSelectionEmpty());
    // A click places the cursor again.
    editor.handleMousePress(0.0, 0.0, false);
    press(editor, typed(U"x"));
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"x c", "def"}));
}

TEST_F(TextEditorEditingTest, CharactersAbove255WidenTheText) {
    CTextEditor editor;
    make(editor, {U"ab"});
    place(editor, 0, 1);
    // Code 200 fits in a byte, so the text stays narrow; code 300 forces the wide form, and both
    // codes are kept.
    press(editor, key(200));
    EXPECT_FALSE(editor.paragraphs[0].text.isWide());
    press(editor, key(300));
    EXPECT_TRUE(editor.paragraphs[0].text.isWide());
    EXPECT_EQ(kortest::codesOf(editor.paragraphs[0].text), U"a\u00C8\u012Cb");
    // The glyph of 300 is laid out like any other.
    EXPECT_EQ(editor.cursor.x, 30.0);
}

TEST_F(TextEditorEditingTest, APasteTakesAtMostItsShareOfTheClipboard) {
    CTextEditor editor;
    make(editor, {U"<>"});
    place(editor, 0, 1);
    // One line of a megabyte: the first 65,536 characters.
    std::string big(1 << 20, 'x');
    CClipboard::setText(big.c_str());
    press(editor, key(kKeyPaste, true));
    ASSERT_EQ(editor.getParagraphCount(), 1);
    // The two original characters plus kMaxPasteCharacters pasted ones; '>' moves from index 1 to
    // 1 + kMaxPasteCharacters.
    EXPECT_EQ(editor.paragraphs[0].text.length(), 2 + CTextEditor::kMaxPasteCharacters);
    EXPECT_EQ(at(editor, editor.cursor), std::make_pair(0, 1 + CTextEditor::kMaxPasteCharacters));
    EXPECT_EQ(editor.paragraphs[0].text.charAt(1 + CTextEditor::kMaxPasteCharacters), '>');

    // Many short lines: the first 1,024 paragraphs.
    CTextEditor lines;
    make(lines, {U""});
    place(lines, 0, 0);
    std::string many;
    // 3,000 lines, each ending in carriage return and line feed, which is more than
    // kMaxPasteParagraphs.
    for (int i = 0; i < 3000; ++i)
        many += "line\r\n";
    CClipboard::setText(many.c_str());
    press(lines, key(kKeyPaste, true));
    EXPECT_EQ(lines.getParagraphCount(), CTextEditor::kMaxPasteParagraphs);
    EXPECT_EQ(readable(lines.paragraphs[CTextEditor::kMaxPasteParagraphs - 1].text), "line");
    // The maximum paragraph length still cuts each piece.
    CTextEditor cut;
    make(cut, {U""});
    // The limit is set after make, so each pasted piece is cut to 3 characters: "abc" and "ghi".
    cut.maxParagraphLength = 3;
    place(cut, 0, 0);
    CClipboard::setText("abcdef\nghijkl");
    cut.pasteFromClipboard();
    EXPECT_EQ(texts(cut), (std::vector<std::string>{"abc", "ghi"}));
}

TEST_F(TextEditorEditingTest, IllFormedClipboardTextPastesWithReplacementCharacters) {
    CTextEditor editor;
    make(editor, {U""});
    place(editor, 0, 0);
    // The clipboard is filled through the Pasteboard API directly, so raw bytes can be stored
    // under the plain-text flavors that the paste reads.
    PasteboardRef board = nullptr;
    ASSERT_EQ(PasteboardCreate(kPasteboardClipboard, &board), noErr);
    ASSERT_EQ(PasteboardClear(board), noErr);
    // Seven bytes with explicit length; the expected text has one replacement character for the
    // 0xFF byte and three for the three bytes that follow b.
    const std::string bytes("a\xFF" "b\xED\xA0\x80" "c", 7);
    ASSERT_EQ(PasteboardPutItemFlavor(board, reinterpret_cast<PasteboardItemID>(1), "public.utf8-plain-text",
                                      bytes.data(), bytes.size(), kPasteboardFlavorNoFlags),
              noErr);
    editor.pasteFromClipboard();
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"a<U+FFFD>b<U+FFFD><U+FFFD><U+FFFD>c"}));
    // A lone surrogate in UTF-16 text.
    ASSERT_EQ(PasteboardClear(board), noErr);
    // 0xD83D is followed by y rather than by a second surrogate, so it stands alone and becomes
    // one replacement character.
    const char16_t units[] = {u'x', 0xD83D, u'y'};
    ASSERT_EQ(PasteboardPutItemFlavor(board, reinterpret_cast<PasteboardItemID>(1), "public.utf16-plain-text", units,
                                      sizeof units, kPasteboardFlavorNoFlags),
              noErr);
    // The first paste left the cursor after c, so this text is appended there.
    editor.pasteFromClipboard();
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"a<U+FFFD>b<U+FFFD><U+FFFD><U+FFFD>cx<U+FFFD>y"}));
    PasteboardRelease(board);
}

TEST_F(TextEditorEditingTest, EditsRedrawTheParagraphStripsBeforeAndAfter) {
    CTextEditor editor;
    // A width of 45 makes "ab xy" wrap onto two lines.
    make(editor, {U"ab", U"cd"}, 45.0);
    place(editor, 0, 2);
    view.clear();
    press(editor, typed(U" xy")); // "ab xy" wraps to two lines
    bool strip14 = false, strip28 = false;
    // Both strips span x -4 with width 53, which is the 45 width widened by 4 on each side (45 + 2
    // × 4 = 53); a height of 14 matches the single old line and 28 the two new ones.
    for (const CRectangle& r : view.areas) {
        strip14 = strip14 || (r.x == -4.0 && r.y == 0.0 && r.width == 53.0 && r.height == 14.0);
        strip28 = strip28 || (r.x == -4.0 && r.y == 0.0 && r.width == 53.0 && r.height == 28.0);
    }
    EXPECT_TRUE(strip14); // the old extent
    EXPECT_TRUE(strip28); // the new one
    // Two lines for "ab xy" and one for "cd".
    EXPECT_EQ(lines(editor).size(), 3u);
}

TEST_F(TextEditorEditingTest, DeletingARangeJoinsTheParagraphsBetweenItsEnds) {
    struct Case {
        const char* name;
        std::vector<std::u32string> before;
        int p1, q1, p2, q2;
        std::vector<std::string> after;
        std::pair<int, int> start; // where the range began
    };
    const Case cases[] = {
        {"the later end first joins the two paragraphs", {U"ab", U"cd"}, 1, 0, 0, 2, {"abcd"}, {0, 2}},
        {"a range over three paragraphs keeps the outer parts", {U"ab", U"cd", U"ef"}, 2, 1, 0, 1, {"af"}, {0, 1}},
        {"an empty range stores the same text", {U"ab"}, 0, 1, 0, 1, {"ab"}, {0, 1}},
        {"pairs outside the text are clamped to it", {U"ab", U"cd"}, 0, -3, 5, 9, {""}, {0, 0}},
        {"a position past a paragraph's end reaches into the next", {U"ab", U"cd"}, 0, 1, 0, 4, {"ad"}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextEditor editor;
        make(editor, c.before);
        int paragraph = -1, position = -1;
        // Both outputs start at -1, so every row shows they were written; they report the start of
        // the range after its ends are put in order.
        editor.deletePortion(c.p1, c.q1, c.p2, c.q2, paragraph, position);
        EXPECT_EQ(texts(editor), c.after);
        EXPECT_EQ(std::make_pair(paragraph, position), c.start);
    }
}

TEST_F(TextEditorEditingTest, DeletingAtTheCursorJoinsAtParagraphEnds) {
    struct Case {
        const char* name;
        std::pair<int, int> cursor;
        int count;
        std::vector<std::string> after;
        std::pair<int, int> cursorAfter;
    };
    const Case cases[] = {
        {"one before the start of a paragraph joins it to the previous", {1, 0}, -1, {"abcd"}, {0, 2}},
        {"one after the end joins the next", {0, 2}, +1, {"abcd"}, {0, 2}},
        {"two before the cursor", {1, 2}, -2, {"ab", ""}, {1, 0}},
        {"a count of 0 changes nothing", {0, 1}, 0, {"ab", "cd"}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextEditor editor;
        make(editor, {U"ab", U"cd"});
        place(editor, c.cursor.first, c.cursor.second);
        // A negative count deletes before the cursor and a positive one after it. With -2 at (1,
        // 2) both characters of "cd" go and the empty paragraph stays, since only two characters
        // are removed.
        editor.deleteAtCursor(editor.cursor, c.count);
        EXPECT_EQ(texts(editor), c.after);
        EXPECT_EQ(at(editor, editor.cursor), c.cursorAfter);
        EXPECT_TRUE(editor.isSelectionEmpty());
    }
    // A cursor on no line deletes nothing.
    CTextEditor editor;
    make(editor, {U"ab", U"cd"});
    // Without place, the cursor lies on no line, so nothing is deleted.
    editor.deleteAtCursor(editor.cursor, -1);
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"ab", "cd"}));
}

} // namespace
