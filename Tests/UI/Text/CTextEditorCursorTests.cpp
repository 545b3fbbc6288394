// The text editor's positions, lines and cursors, the selection and its three
// rectangles, the mouse, paragraph hover and selection, focus and the cursor blink
// on the event loop's clock, and the accepted characters. Redraws are read from a
// recording owner view.
#include "UI/Text/CTextEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Platform/EventLoop.h"
#include "TextEngineFixture.h"
#include "UI/Window/KeyCodes.h"

namespace {

using namespace kor;
using kortest::textOf;

std::string rect(const CRectangle& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g %g %g %g)", r.x, r.y, r.width, r.height);
    return text;
}

std::vector<std::string> rects(const std::vector<CRectangle>& areas) {
    std::vector<std::string> out;
    for (const CRectangle& r : areas)
        out.push_back(rect(r));
    return out;
}

std::vector<std::string> selection(const CTextEditor& editor) {
    return {rect(editor.selectedArea[0]), rect(editor.selectedArea[1]), rect(editor.selectedArea[2])};
}

class TextEditorCursorTest : public kortest::TextEngineTest {
protected:
    // An editor of the paragraphs, laid out.
    void make(CTextEditor& editor, const std::vector<std::u32string>& texts, double width = 200.0,
              double height = 100.0) {
        setUpEditor(editor, width, height);
        for (const std::u32string& text : texts)
            editor.addParagraph(textOf(text));
        editor.update();
        view.clear();
    }
    // The cursor as "paragraph:position @x,y".
    static std::string where(CTextEditor& editor, const CTextEditor::CCursor& c) {
        const CTextWrapper::CLine* line = editor.getLineAt(c.y, false);
        char text[64];
        std::snprintf(text, sizeof text, "%d:%d @%g,%g", line ? line->paragraphIndex : -1, c.position, c.x, c.y);
        return text;
    }
};

TEST_F(TextEditorCursorTest, PositionsAreNormalisedAcrossParagraphBreaks) {
    CTextEditor editor;
    make(editor, {U"abc", U"de", U"fghij"});
    struct Case {
        int paragraph, position, toParagraph, toPosition;
    };
    const Case cases[] = {
        {0, -1, 0, 0},  {0, -5, 0, 0},  {1, -1, 0, 3}, {2, -1, 1, 2}, {2, -4, 0, 3}, {0, 4, 1, 0},
        {0, 5, 1, 1},   {0, 7, 2, 0},   {2, 12, 2, 5}, {1, 2, 1, 2},  {2, 5, 2, 5},
        // Indexes outside the list stand for the nearer end.
        {7, 0, 2, 5},   {-2, 3, 0, 0},
    };
    for (const Case& c : cases) {
        int p = c.paragraph, q = c.position;
        editor.getTruePosition(p, q);
        EXPECT_EQ(std::make_pair(p, q), std::make_pair(c.toParagraph, c.toPosition))
            << "(" << c.paragraph << ", " << c.position << ")";
    }
    int p1 = 2, q1 = 1, p2 = 0, q2 = 5;
    editor.normalizeRange(p1, q1, p2, q2);
    EXPECT_EQ((std::vector<int>{p1, q1, p2, q2}), (std::vector<int>{1, 1, 2, 1}));
}

TEST_F(TextEditorCursorTest, LinesAreFoundExactlyOrNearest) {
    CTextEditor editor;
    make(editor, {U"ab", U"cd"});
    editor.setParagraphSpacing(10); // lines at 0 and 24, a gap from 14 to 24
    editor.update();
    CTextWrapper::CLine* first = &editor.paragraphs[0].lines[0];
    CTextWrapper::CLine* second = &editor.paragraphs[1].lines[0];
    EXPECT_EQ(editor.getLineAt(0.0, false), first);
    EXPECT_EQ(editor.getLineAt(13.9, false), first);
    EXPECT_EQ(editor.getLineAt(14.0, false), nullptr);
    EXPECT_EQ(editor.getLineAt(14.0, true), first);
    EXPECT_EQ(editor.getLineAt(24.0, false), second);
    EXPECT_EQ(editor.getLineAt(38.0, false), nullptr);
    EXPECT_EQ(editor.getLineAt(500.0, true), second);
    EXPECT_EQ(editor.getLineAt(-3.0, false), nullptr);
    // Above the text: the first line, found without bringing the layout up to date.
    editor.setParagraphSpacing(20);
    EXPECT_EQ(editor.getLineAt(-3.0, true), first);
    EXPECT_EQ(editor.isLayoutRequired, 1);
    // The siblings stop at the ends.
    EXPECT_EQ(editor.getSiblingLine(first, 5), second);
    EXPECT_EQ(editor.getSiblingLine(second, -5), first);
    EXPECT_EQ(editor.getSiblingLine(second, 0), second);
    EXPECT_EQ(editor.getSiblingLine(nullptr, 1), nullptr);
}

// A line taller than its view and centred in it starts above the view's top: it
// is hit there too, so a press puts the cursor on it and keys then edit it (an
// edit box of a small read-out).
TEST_F(TextEditorCursorTest, ALineCentredAboveTheTopIsHitAndEditedThere) {
    CTextEditor editor;
    make(editor, {U"ab"}, 200.0, 6.0);
    editor.setTextAlignmentV(CTextWrapper::AlignVCenter);
    editor.update();
    CTextWrapper::CLine* line = &editor.paragraphs[0].lines[0];
    ASSERT_LT(line->y, -1.0);
    EXPECT_EQ(editor.getLineAt(line->y, false), line);
    EXPECT_EQ(editor.getLineAt(line->y - 0.5, false), nullptr);
    EXPECT_EQ(editor.getLineAt(line->y - 0.5, true), line);
    editor.handleMousePress(100.0, 3.0, false);
    EXPECT_EQ(editor.cursor.y, line->y);
    bool done = true;
    editor.handleKeyPress('x', false, false, done);
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"abx"}));
}

// A field that takes the focus with everything selected gets its cursor after
// the last character of its first line wherever that line stands: at the top,
// centred below the top in a view taller than the line (a one-line edit box), or
// centred above it in a smaller one; a key typed at once replaces the whole text.
TEST_F(TextEditorCursorTest, FocusWithSelectAllPutsTheCursorAtTheEndOfTheFirstLine) {
    struct Case {
        const char* name;
        double height;
        bool centred;
    };
    const Case cases[] = {
        {"top", 100.0, false},
        {"centred below the top", 40.0, true},
        {"centred above the top", 6.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextEditor editor;
        make(editor, {U"120"}, 200.0, c.height);
        if (c.centred) {
            editor.setTextAlignmentV(CTextWrapper::AlignVCenter);
            editor.update();
        }
        const CTextWrapper::CLine* line = &editor.paragraphs[0].lines[0];
        editor.handleFocus(true, false);
        EXPECT_EQ(editor.cursor.y, line->y);
        EXPECT_EQ(editor.cursor.position, 3);
        EXPECT_EQ(editor.selectionStart.position, 0);
        EXPECT_EQ(editor.selectionEnd.position, 3);
        EXPECT_FALSE(editor.isSelectionEmpty());
        bool done = true;
        editor.handleKeyPress('8', false, false, done);
        EXPECT_EQ(texts(editor), (std::vector<std::string>{"8"}));
    }
}

TEST_F(TextEditorCursorTest, TheLineMapNeverHoldsADestroyedLine) {
    CTextEditor editor;
    make(editor, {U"ab", U"cd"});
    // Lines are destroyed here and the layout not yet run again: nothing is found
    // above the text rather than a freed line.
    editor.deleteParagraph(0);
    EXPECT_EQ(editor.getLineAt(-3.0, true), nullptr);
    editor.changeParagraph(0, "xy");
    editor.wrapParagraph(0);
    EXPECT_EQ(editor.getLineAt(-3.0, true), nullptr);
    editor.update();
    EXPECT_EQ(editor.getLineAt(-3.0, true), &editor.paragraphs[0].lines[0]);
}

TEST_F(TextEditorCursorTest, SeparatorsCannotBeHitOrEdited) {
    CTextEditor editor;
    make(editor, {U"ab", U"[IMG=is.button#HR:Action]", U"cd"});
    EXPECT_EQ(editor.getLineAt(15.0, true), nullptr);
    EXPECT_EQ(editor.getLineAt(15.0, false), nullptr);
    editor.handleMousePress(4.0, 5.0, false);
    EXPECT_EQ(where(editor, editor.cursor), "0:0 @0,0");
    editor.handleMousePress(15.0, 15.0, false); // the rule's line, 14 to 18
    EXPECT_EQ(editor.cursor.y, -1.0);
    EXPECT_EQ(editor.cursor.position, 0);
    EXPECT_EQ(editor.cursor.x, 0.0);
    bool done = true;
    editor.handleKeyPress('x', false, false, done);
    editor.handleKeyPress(kKeySelectAll, false, false, done);
    EXPECT_EQ(texts(editor), (std::vector<std::string>{"ab", "[IMG=is.button#HR:Action]", "cd"}));
    EXPECT_EQ(selection(editor)[0], "(0 0 0 0)");
    EXPECT_FALSE(done);
}

TEST_F(TextEditorCursorTest, AnXFindsTheNearerCharacterEdge) {
    CTextEditor editor;
    make(editor, {U"ab"});
    const CTextWrapper::CLine* line = editor.getLineAt(0.0, false);
    ASSERT_NE(line, nullptr);
    const std::pair<double, std::pair<int, double>> cases[] = {
        {4.9, {0, 0.0}}, {5.0, {1, 10.0}}, {14.9, {1, 10.0}}, {15.0, {2, 20.0}}, {25.0, {2, 20.0}}, {-7.0, {0, 0.0}}};
    for (const auto& [x, expected] : cases) {
        CTextEditor::CCursor c;
        editor.getNearestCursor(x, line, c, false, true);
        EXPECT_EQ(std::make_pair(c.position, c.x), expected) << x;
        EXPECT_EQ(c.preferredX, c.x);
        EXPECT_EQ(c.y, 0.0);
    }
    // Without a line the cursor stands on none and keeps its place.
    CTextEditor::CCursor c;
    c.position = 7;
    c.x = 3.0;
    c.y = 14.0;
    editor.getNearestCursor(1.0, nullptr, c, false, false);
    EXPECT_EQ(c.y, -1.0);
    EXPECT_EQ(c.position, 7);
    EXPECT_EQ(c.x, 3.0);
}

TEST_F(TextEditorCursorTest, PositionsInsideATagMoveForwardOrSnapBack) {
    CTextEditor editor;
    make(editor, {U"a[B]b"}); // a at 0, b at 4
    CTextEditor::CCursor c;
    editor.getCursorFromOffset(0, 2, c, false, false, false);
    EXPECT_EQ(where(editor, c), "0:4 @10,0");
    editor.getCursorFromOffset(0, 2, c, false, false, true);
    EXPECT_EQ(where(editor, c), "0:0 @0,0");
    editor.getCursorFromOffset(0, 5, c, false, false, false);
    EXPECT_EQ(where(editor, c), "0:5 @20,0");
    // Arrows step over the letter and the tag together.
    editor.getCursorFromOffset(0, 0, editor.cursor, false, true, false);
    bool done = false;
    editor.handleKeyPress(kKeyRight, false, false, done);
    EXPECT_EQ(where(editor, editor.cursor), "0:4 @10,0");
    editor.handleKeyPress(kKeyLeft, false, false, done);
    EXPECT_EQ(where(editor, editor.cursor), "0:0 @0,0");
}

TEST_F(TextEditorCursorTest, APositionAtAWrappedLinesStartIsShownThere) {
    CTextEditor editor;
    make(editor, {U"aa bbb"}, 45.0); // "aa " and "bbb" from 3
    CTextEditor::CCursor c;
    editor.getCursorFromOffset(0, 3, c, false, false, false);
    EXPECT_EQ(where(editor, c), "0:3 @0,14");
    editor.getCursorFromOffset(0, 2, c, false, false, false);
    EXPECT_EQ(where(editor, c), "0:2 @20,0");
    // Moving left on the second line stays on it.
    editor.getCursorFromOffset(0, 6, editor.cursor, false, true, false);
    EXPECT_EQ(where(editor, editor.cursor), "0:6 @30,14");
    bool done = false;
    editor.handleKeyPress(kKeyLeft, false, false, done);
    EXPECT_EQ(where(editor, editor.cursor), "0:5 @20,14");
    editor.handleKeyPress(kKeyLeft, false, false, done);
    editor.handleKeyPress(kKeyLeft, false, false, done);
    EXPECT_EQ(where(editor, editor.cursor), "0:3 @0,14");
    // Then onto the blank where the line broke, shown at the first line's end.
    editor.handleKeyPress(kKeyLeft, false, false, done);
    EXPECT_EQ(where(editor, editor.cursor), "0:2 @20,0");
    editor.handleKeyPress(kKeyLeft, false, false, done);
    EXPECT_EQ(where(editor, editor.cursor), "0:1 @10,0");
}

TEST_F(TextEditorCursorTest, WordMovesStopAtBlanksAndCrossParagraphs) {
    CTextEditor editor;
    make(editor, {U"abc def", U"gh"});
    struct Case {
        int paragraph, position, direction, count;
    };
    const Case cases[] = {
        {0, 0, +1, 3}, {0, 3, +1, 4}, {0, 1, +1, 2}, {0, 7, +1, 3},  {1, 0, +1, 2},  {1, 2, +1, 2},
        {0, 7, -1, -3}, {0, 4, -1, -4}, {0, 2, -1, -2}, {1, 0, -1, -4}, {0, 0, -1, -2}, {0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        CTextEditor::CCursor at;
        editor.getCursorFromOffset(c.paragraph, c.position, at, false, false, false);
        EXPECT_EQ(editor.getNearestSpacePos(at, c.direction), c.count)
            << c.paragraph << ":" << c.position << " " << c.direction;
    }
    CTextEditor::CCursor nowhere;
    EXPECT_EQ(editor.getNearestSpacePos(nowhere, 1), 0);
}

TEST_F(TextEditorCursorTest, TheSelectedAreaIsOneOrThreeRectangles) {
    CTextEditor editor;
    make(editor, {U"abcd", U"efgh", U"ijkl", U"mnop"});
    editor.getCursorFromOffset(0, 1, editor.selectionStart, false, false, false);
    editor.getCursorFromOffset(2, 2, editor.selectionEnd, false, false, false);
    editor.updateSelectedArea();
    EXPECT_EQ(selection(editor), (std::vector<std::string>{"(10 0 190 14)", "(0 14 200 14)", "(0 28 21 14)"}));
    // Either order; adjacent lines leave no block between.
    std::swap(editor.selectionStart, editor.selectionEnd);
    editor.updateSelectedArea();
    EXPECT_EQ(selection(editor)[0], "(10 0 190 14)");
    editor.getCursorFromOffset(1, 3, editor.selectionEnd, false, false, false);
    editor.updateSelectedArea();
    EXPECT_EQ(selection(editor), (std::vector<std::string>{"(30 14 170 14)", "(0 28 200 0)", "(0 28 21 14)"}));
    // One line: from x1 to x2 + 1.
    editor.getCursorFromOffset(0, 1, editor.selectionStart, false, false, false);
    editor.getCursorFromOffset(0, 3, editor.selectionEnd, false, false, false);
    editor.updateSelectedArea();
    EXPECT_EQ(selection(editor), (std::vector<std::string>{"(10 0 21 14)", "(0 0 0 0)", "(0 0 0 0)"}));
    // Empty.
    editor.selectionEnd = editor.selectionStart;
    editor.updateSelectedArea();
    EXPECT_EQ(selection(editor), (std::vector<std::string>{"(0 0 0 0)", "(0 0 0 0)", "(0 0 0 0)"}));
}

TEST_F(TextEditorCursorTest, APressPlacesTheCursorAndCollapsesTheSelection) {
    CTextEditor editor;
    make(editor, {U"abc", U"def"});
    editor.handleMousePress(26.0, 3.0, false);
    EXPECT_EQ(where(editor, editor.cursor), "0:3 @30,0");
    EXPECT_EQ(editor.cursor.preferredX, 30.0);
    EXPECT_EQ(rects(view.areas), (std::vector<std::string>{"(30 0 2 14)"})); // no old cursor, empty selection
    view.clear();
    editor.handleMousePress(9.0, 20.0, false);
    EXPECT_EQ(where(editor, editor.cursor), "1:1 @10,14");
    EXPECT_EQ(rects(view.areas), (std::vector<std::string>{"(30 0 2 14)", "(10 14 2 14)"}));
    EXPECT_GT(view.clipUpdates, 0);
    // A drag selects from the press to the pointer; the cursor stays.
    editor.handleMouseMove(25.0, 3.0, true);
    EXPECT_EQ(where(editor, editor.selectionEnd), "0:3 @30,0");
    EXPECT_EQ(where(editor, editor.cursor), "1:1 @10,14");
    EXPECT_EQ(selection(editor)[0], "(30 0 170 14)");
    // Below the text the nearest line is the last.
    editor.handleMouseMove(500.0, 500.0, true);
    EXPECT_EQ(where(editor, editor.selectionEnd), "1:3 @30,14");
    // Without the button nothing is selected.
    editor.handleMouseMove(0.0, 0.0, false);
    EXPECT_EQ(where(editor, editor.selectionEnd), "1:3 @30,14");
    // A double click selects everything, the cursor at the end of the first line.
    editor.handleMousePress(0.0, 0.0, true);
    EXPECT_EQ(where(editor, editor.cursor), "0:3 @30,0");
    EXPECT_EQ(where(editor, editor.selectionStart), "0:0 @0,0");
    EXPECT_EQ(where(editor, editor.selectionEnd), "1:3 @30,14");
    // A single click collapses it.
    editor.handleMousePress(10.0, 0.0, false);
    EXPECT_TRUE(editor.isSelectionEmpty());
}

TEST_F(TextEditorCursorTest, DisabledParagraphsAndReadOnlyEditorsIgnorePresses) {
    CTextEditor editor;
    make(editor, {U"abc", U"[N/A]def"});
    editor.handleMousePress(10.0, 0.0, false);
    editor.handleMousePress(10.0, 0.0, true); // select everything
    const std::string before = where(editor, editor.cursor);
    editor.handleMousePress(20.0, 20.0, false);
    EXPECT_EQ(where(editor, editor.cursor), before);
    EXPECT_FALSE(editor.isSelectionEmpty());
    EXPECT_TRUE(editor.isPositionDisabled(0.0, 20.0));
    EXPECT_FALSE(editor.isPositionDisabled(0.0, 5.0));
    editor.isReadOnly = 1;
    editor.handleMousePress(0.0, 0.0, false);
    EXPECT_EQ(where(editor, editor.cursor), before);
    EXPECT_FALSE(editor.isSelectionEmpty());
}

TEST_F(TextEditorCursorTest, DraggingAboveTheTopKeepsTheSelectionEnd) {
    CTextEditor editor;
    make(editor, {U"abc", U"def"}, 200.0, 10.0);
    editor.setTextAlignmentV(CTextWrapper::AlignVCenter); // 28 high in 10: lines at -9 and 5
    editor.update();
    ASSERT_EQ(editor.paragraphs[0].lines[0].y, -9.0);
    editor.handleMousePress(30.0, 6.0, false);
    EXPECT_EQ(where(editor, editor.cursor), "1:3 @30,5");
    editor.handleMouseMove(0.0, 6.0, true);
    EXPECT_EQ(where(editor, editor.selectionEnd), "1:0 @0,5");
    editor.handleMouseMove(0.0, -3.0, true); // the first line, whose y is -9
    EXPECT_EQ(where(editor, editor.selectionEnd), "1:0 @0,5");
}

TEST_F(TextEditorCursorTest, HoverAndParagraphSelectionOfLists) {
    CTextEditor editor;
    make(editor, {U"one", U"[N/A]two", U"three"});
    editor.isParagraphHoverable = 1;
    editor.isParagraphSelectable = 1;
    editor.handleMouseMove(50.0, 30.0, false);
    EXPECT_EQ(editor.hoveredParagraph, 2);
    EXPECT_EQ(rects(view.areas), (std::vector<std::string>{"(-4 28 208 14)"}));
    view.clear();
    editor.handleMouseMove(50.0, 16.0, false); // disabled
    EXPECT_EQ(editor.hoveredParagraph, -1);
    EXPECT_EQ(rects(view.areas), (std::vector<std::string>{"(-4 28 208 14)"}));
    editor.handleMouseMove(201.0, 2.0, false); // right of the wrap width
    EXPECT_EQ(editor.hoveredParagraph, -1);
    editor.handleMouseMove(-0.5, 2.0, false);
    EXPECT_EQ(editor.hoveredParagraph, -1);
    editor.handleMouseMove(0.0, 2.0, false);
    EXPECT_EQ(editor.hoveredParagraph, 0);

    editor.handleMouseRelease(10.0, 30.0);
    EXPECT_EQ(editor.selectedParagraph, 2);
    editor.handleMouseRelease(10.0, 16.0); // disabled: nothing
    EXPECT_EQ(editor.selectedParagraph, 2);
    EXPECT_FALSE(editor.selectParagraph(1)); // disabled while 2 is enabled: kept
    EXPECT_EQ(editor.selectedParagraph, 2);
    EXPECT_TRUE(editor.selectParagraph(0));
    EXPECT_FALSE(editor.selectParagraph(0));
    EXPECT_TRUE(editor.selectParagraph(-1));
    editor.isParagraphSelectable = 0;
    EXPECT_FALSE(editor.selectParagraph(2));
    EXPECT_EQ(editor.selectedParagraph, -1);
}

TEST_F(TextEditorCursorTest, FocusSelectsAllUntilTheFirstClickIsReleased) {
    CTextEditor editor;
    make(editor, {U"abc", U"def"});
    editor.handleFocus(true, true);
    EXPECT_EQ(editor.isCursorVisible, 1);
    EXPECT_EQ(editor.isCursorHold, 1);
    EXPECT_EQ(editor.isSelectAllOnClick, 1);
    EXPECT_EQ(where(editor, editor.selectionEnd), "1:3 @30,14");
    // The first click keeps everything selected; its release ends that.
    editor.handleMousePress(10.0, 0.0, false);
    EXPECT_FALSE(editor.isSelectionEmpty());
    editor.handleMouseRelease(10.0, 0.0);
    EXPECT_EQ(editor.isSelectAllOnClick, 0);
    EXPECT_FALSE(editor.isSelectionEmpty());
    editor.handleMousePress(10.0, 0.0, false);
    EXPECT_TRUE(editor.isSelectionEmpty());
    // A focus without select-now keeps the flag; a read-only editor selects nothing.
    editor.isCancelled = 1;
    editor.handleFocus(false, true);
    EXPECT_EQ(editor.isSelectAllOnClick, 0);
    EXPECT_EQ(editor.isCancelled, 0);
    editor.isReadOnly = 1;
    editor.handleFocus(true, true);
    EXPECT_TRUE(editor.isSelectionEmpty());
    // A blur leaves the cursor on no line.
    editor.handleBlur();
    EXPECT_EQ(editor.cursor.y, -1.0);
    EXPECT_EQ(editor.isCursorVisible, 0);
}

// The view's cursor timer on the main loop, driven by its clock (4 ticks a second
// here, so that every tick falls on an exact time).
TEST_F(TextEditorCursorTest, TheCursorBlinksOnTheLoopsClock) {
    CTextEditor editor;
    make(editor, {U"abc"});
    editor.handleMousePress(10.0, 0.0, false);
    editor.handleFocus(false, false);
    struct Blink {
        CTextEditor* editor;
        std::vector<int> seen;
        EventLoopTimerRef timer = nullptr;
        ~Blink() {
            if (timer)
                RemoveEventLoopTimer(timer);
        }
    } blink{&editor, {}};
    const EventLoopTimerUPP tick = [](EventLoopTimerRef, void* data) {
        auto* b = static_cast<Blink*>(data);
        b->editor->handleCursorTimer();
        b->seen.push_back(b->editor->isCursorVisible);
    };
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.25, 0.25, tick, &blink, &blink.timer), noErr);
    // The focus holds the cursor visible through the first tick.
    GetMainEventLoop()->advance(0.75);
    EXPECT_EQ(blink.seen, (std::vector<int>{1, 0, 1}));
    // A key press shows it and holds it through the next tick.
    bool done = false;
    editor.handleKeyPress(kKeyRight, false, false, done);
    GetMainEventLoop()->advance(0.5);
    EXPECT_EQ(blink.seen, (std::vector<int>{1, 0, 1, 1, 0}));
    // After a blur the first tick inverts at once.
    editor.handleBlur();
    GetMainEventLoop()->advance(0.25);
    EXPECT_EQ(blink.seen, (std::vector<int>{1, 0, 1, 1, 0, 1}));
}

TEST_F(TextEditorCursorTest, AcceptedCharactersAreExactlyThoseGiven) {
    CTextEditor editor;
    EXPECT_TRUE(editor.isCharAccepted(' '));
    editor.setAcceptChars("0123456789");
    EXPECT_FALSE(editor.isCharAccepted(' '));
    for (int c = 'a'; c <= 'z'; ++c)
        EXPECT_FALSE(editor.isCharAccepted(c)) << c;
    EXPECT_TRUE(editor.isCharAccepted(57));
    EXPECT_TRUE(editor.isCharAccepted('0'));
    EXPECT_FALSE(editor.isCharAccepted(58));
    EXPECT_FALSE(editor.isCharAccepted(-1));
    EXPECT_FALSE(editor.isCharAccepted(0x110004));
    // Repeats count once; a high code point costs one entry, not a table up to it.
    editor.setAcceptChars(textOf(U"9\U0010FFFF.-9"));
    EXPECT_EQ(editor.acceptedCharacters.getCount(), 4);
    EXPECT_TRUE(editor.isCharAccepted(0x10FFFF));
    EXPECT_TRUE(editor.isCharAccepted('.'));
    EXPECT_FALSE(editor.isCharAccepted(0x10FFFE));
    editor.setAcceptChars("");
    EXPECT_TRUE(editor.isCharAccepted(0x10FFFE));
    EXPECT_TRUE(editor.isCharAccepted(58));
}

TEST_F(TextEditorCursorTest, TheCursorFollowsALayoutChange) {
    CTextEditor editor;
    make(editor, {U"abcdef"});
    editor.getCursorFromOffset(0, 4, editor.cursor, false, true, false);
    EXPECT_EQ(where(editor, editor.cursor), "0:4 @40,0");
    editor.setTextAlignment(CTextWrapper::AlignRight); // x = 200 - 60 - 2 = 138
    editor.updateCursor();
    EXPECT_EQ(where(editor, editor.cursor), "0:4 @178,0");
    EXPECT_EQ(editor.cursor.preferredX, 178.0);
    // A cursor on no line stays there.
    editor.handleBlur();
    editor.updateCursor();
    EXPECT_EQ(editor.cursor.y, -1.0);
}

} // namespace
