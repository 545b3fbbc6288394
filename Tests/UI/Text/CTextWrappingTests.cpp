// Wrapping and layout: a table of paragraphs and settings with the lines they give
// (breaks, overflowing words, dropped blanks, words moved to the next line, tags
// shown as text, images, the rule, alignment, justification, vertical centring),
// then what a line's characters carry (fonts, colours, offsets, slots), and a
// property over random texts: every character once and in order, and no line wider
// than the room unless it holds a single word.
#include "UI/Text/CTextWrapper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Support/RecordingConsole.h"
#include "UI/Graphics/CImageSetObject.h"
#include "TextEngineFixture.h"

namespace {

using namespace kor;
using kortest::textOf;

class TextWrappingTest : public kortest::TextEngineTest {};

struct WrapCase {
    const char* name;
    std::function<void(CTextWrapper&)> setup;
    std::vector<std::u32string> paragraphs;
    std::vector<std::string> lines;
};

TEST_F(TextWrappingTest, ParagraphsGiveTheseLines) {
    const auto width = [](double w) { return [w](CTextWrapper& t) { t.setWrapWidth(w); }; };
    const auto nothing = [](CTextWrapper&) {};
    const std::vector<WrapCase> cases = {
        {"an empty text centred sits at half the wrap width",
         [](CTextWrapper& t) { t.setTextAlignment(CTextWrapper::AlignCenter); },
         {U""},
         {"p0 s0 '' x100 y0 w0 h14"}},
        {"a text ending with BR has an empty last line", nothing, {U"a[BR]"},
         {"p0 s0 'a' x0 y0 w10 h14", "p0 s5 '' x0 y14 w0 h14"}},
        {"a letter, two BR tags and a letter make three lines", nothing, {U"a[BR][BR]b"},
         {"p0 s0 'a' x0 y0 w10 h14", "p0 s5 '' x0 y14 w0 h14", "p0 s9 'b' x0 y28 w10 h14"}},
        {"a line feed breaks as BR does", nothing, {U"a\nb"},
         {"p0 s0 'a' x0 y0 w10 h14", "p0 s2 'b' x0 y14 w10 h14"}},
        {"a word wider than the room overflows", width(50), {U"abcdefgh"}, {"p0 s0 'abcdefgh' x0 y0 w80 h14"}},
        {"without wrapping only breaks end lines",
         [](CTextWrapper& t) {
             t.setWrapWidth(50);
             t.setIsWrapped(false);
         },
         {U"aaa bbb ccc"},
         {"p0 s0 'aaa bbb ccc' x0 y0 w110 h14"}},
        {"a blank that does not fit is dropped", width(30), {U"abc def"},
         {"p0 s0 'abc' x0 y0 w30 h14", "p0 s4 'def' x0 y14 w30 h14"}},
        {"a blank that fits stays at the line's end, outside its width", width(55), {U"aa bb cc"},
         {"p0 s0 'aa bb' x0 y0 w50 h14", "p0 s6 'cc' x0 y14 w20 h14"}},
        {"the word after the last blank moves to the next line", width(45), {U"aa bbb"},
         {"p0 s0 'aa' x0 y0 w20 h14", "p0 s3 'bbb' x0 y14 w30 h14"}},
        {"a blank and a letter on an empty line overflow", width(5), {U" a"}, {"p0 s0 ' a' x0 y0 w20 h14"}},
        {"a lower-case tag is text", nothing, {U"[b]x"}, {"p0 s0 '[b]x' x0 y0 w40 h14"}},
        {"an unknown tag is text", nothing, {U"[Q]x"}, {"p0 s0 '[Q]x' x0 y0 w40 h14"}},
        {"a bracket without its end is text", nothing, {U"a[b"}, {"p0 s0 'a[b' x0 y0 w30 h14"}},
        {"an unknown name before BR: the bracket and the name are text, the break works", nothing,
         {U"[x[BR]y]"},
         {"p0 s0 '[x' x0 y0 w20 h14", "p0 s6 'y]' x0 y14 w20 h14"}},
        {"an image of an unknown set is text", nothing, {U"[IMG=x]"}, {"p0 s0 '[IMG=x]' x0 y0 w70 h14"}},
        {"an image set's unknown image shows its first image", nothing, {U"[IMG=is.button#Nope]"},
         {"p0 s0 '#' x0 y0 w10 h14"}},
        {"the separator line: the rule's height, width 0 at x 0", nothing,
         {U"[IMG=is.button#HR:Action]"},
         {"p0 s0 '#' x0 y0 w0 h4 shift-5"}},
        {"the separator line right aligned stays at x 0",
         [](CTextWrapper& t) { t.setTextAlignment(CTextWrapper::AlignRight); },
         {U"[IMG=is.button#HR:Action]"},
         {"p0 s0 '#' x0 y0 w0 h4 shift-5"}},
        {"the separator line centred stays at x 0",
         [](CTextWrapper& t) { t.setTextAlignment(CTextWrapper::AlignCenter); },
         {U"[IMG=is.button#HR:Action]"},
         {"p0 s0 '#' x0 y0 w0 h4 shift-5"}},
        {"a tall image makes its line taller and shifts the baseline", nothing,
         {U"a[IMG=is.button#IconLMB]b"},
         {"p0 s0 'a#b' x0 y0 w32 h20 shift3"}},
        {"two paragraphs with spacing 10, centred in 100",
         [](CTextWrapper& t) {
             t.setParagraphSpacing(10);
             t.setTextAlignmentV(CTextWrapper::AlignVCenter);
         },
         {U"a", U"b"},
         {"p0 s0 'a' x0 y31 w10 h14", "p1 s0 'b' x0 y55 w10 h14"}},
        {"right alignment keeps the inset and 2 pixels",
         [](CTextWrapper& t) {
             t.setTextAlignment(CTextWrapper::AlignRight);
             t.rightInset = 4;
             t.requireFullUpdate();
         },
         {U"abcde"},
         {"p0 s0 'abcde' x144 y0 w50 h14"}},
        {"centred lines sit in the middle of the wrap width",
         [](CTextWrapper& t) { t.setTextAlignment(CTextWrapper::AlignCenter); },
         {U"abcd"},
         {"p0 s0 'abcd' x80 y0 w40 h14"}},
        {"justified: wrapped lines spread their blanks, the last line does not",
         [](CTextWrapper& t) {
             t.setTextAlignment(CTextWrapper::AlignJustify);
             t.setWrapWidth(75);
         },
         {U"aa bb cc dd"},
         {"p0 s0 'aa bb' x0 y0 w50 h14 extra25", "p0 s6 'cc dd' x0 y14 w50 h14"}},
        {"insets wider than the view leave no lines",
         [](CTextWrapper& t) {
             t.setWrapWidth(10);
             t.leftInset = 5;
             t.rightInset = 6;
             t.requireFullUpdate();
         },
         {U"abc"},
         {}},
        {"left insets move left and justified lines",
         [](CTextWrapper& t) {
             t.leftInset = 7;
             t.requireFullUpdate();
         },
         {U"ab", U""},
         {"p0 s0 'ab' x7 y0 w20 h14", "p1 s0 '' x7 y14 w0 h14"}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        kortest::RecordingConsole console; // the unknown image name is logged
        CTextWrapper wrapper;
        setUpEditorFonts(wrapper);
        c.setup(wrapper);
        for (const std::u32string& text : c.paragraphs)
            wrapper.addParagraph(textOf(text));
        EXPECT_EQ(lines(wrapper), c.lines);
    }
}

// Fitted text in a box of the fixture fonts (glyphs 10 wide, lines 14 high): the
// lines below the height are left out and the last line shown ends in three full
// stops ("..." here, the regular font's glyphs), after as many characters as
// leave room for them and without blanks before them; text that fits stays as it
// is. The ellipsis is 30 wide (two advances and a glyph's ink).
TEST_F(TextWrappingTest, FittedTextEndsInAnEllipsisWhereItLeavesTheBox) {
    struct FitCase {
        const char* name;
        double width, height;
        std::function<void(CTextWrapper&)> setup;
        std::vector<std::u32string> paragraphs;
        std::vector<std::string> lines;
    };
    const auto nothing = [](CTextWrapper&) {};
    const std::vector<FitCase> cases = {
        {"text that fits stays", 200, 100, nothing, {U"aaa bbb"}, {"p0 'aaa bbb' x0 y0 w70"}},
        {"lines that fill the height exactly stay", 60, 28, nothing, {U"aa bb cc dd"},
         {"p0 'aa bb' x0 y0 w50", "p0 'cc dd' x0 y14 w50"}},
        {"the third line is left out, the second ends in the ellipsis", 60, 30, nothing, {U"aa bb cc dd ee"},
         {"p0 'aa bb' x0 y0 w50", "p0 'cc...' x0 y14 w50"}},
        {"a box lower than a line keeps the first line", 60, 10, nothing, {U"aa bb cc"}, {"p0 'aa...' x0 y0 w50"}},
        {"an unwrapped line wider than the box", 60, 100, [](CTextWrapper& t) { t.setIsWrapped(false); },
         {U"abcdefgh"}, {"p0 'abc...' x0 y0 w60"}},
        {"a paragraph below the height is left out", 200, 20, nothing, {U"ab", U"cd"}, {"p0 'ab...' x0 y0 w50"}},
        {"a centred line is centred with its ellipsis", 60, 30,
         [](CTextWrapper& t) { t.setTextAlignment(CTextWrapper::AlignCenter); }, {U"aa bb cc dd ee"},
         {"p0 'aa bb' x5 y0 w50", "p0 'cc...' x5 y14 w50"}},
        {"a vertically centred cut is centred as one block", 60, 30,
         [](CTextWrapper& t) { t.setTextAlignmentV(CTextWrapper::AlignVCenter); }, {U"aa bb cc dd ee"},
         {"p0 'aa bb' x0 y1 w50", "p0 'cc...' x0 y15 w50"}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTextWrapper wrapper;
        setUpEditorFonts(wrapper, c.width, c.height);
        wrapper.setIsFitted(true);
        c.setup(wrapper);
        for (const std::u32string& text : c.paragraphs)
            wrapper.addParagraph(textOf(text));
        wrapper.update();
        const kor::CImage* dot = wrapper.fonts[CTextWrapper::SlotRegular]->getGlyph('.');
        std::vector<std::string> shown;
        for (int p = 0; p < wrapper.getParagraphCount(); ++p)
            for (int l = 0; l < wrapper.paragraphs[p].lines.getCount(); ++l) {
                const CTextWrapper::CLine& line = wrapper.paragraphs[p].lines[l];
                std::string text;
                for (int k = 0; k < line.getCharacterCount(); ++k) {
                    const auto& ch = line.getCharacter(k);
                    text += ch.image == dot ? std::string(".")
                                            : kortest::readable(wrapper.paragraphs[p].text.substr(ch.textIndex, 1));
                }
                char entry[200];
                std::snprintf(entry, sizeof entry, "p%d '%s' x%g y%g w%g", line.paragraphIndex, text.c_str(), line.x,
                              line.y, line.width);
                shown.push_back(entry);
            }
        EXPECT_EQ(shown, c.lines);
        // The line map holds the lines shown, and only them.
        EXPECT_EQ(wrapper.lineMap.getCount(), static_cast<int>(c.lines.size()));
    }
}

// Fitting follows the box: a text cut in a low box shows whole again in a
// higher one, and a change of one paragraph cuts the text anew.
TEST_F(TextWrappingTest, FittedTextFollowsTheBoxAndItsText) {
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper, 60, 20);
    wrapper.setIsFitted(true);
    wrapper.addParagraph("aa bb cc");
    EXPECT_EQ(lines(wrapper).size(), 1u);
    wrapper.setAvailableHeight(100);
    EXPECT_EQ(lines(wrapper), (std::vector<std::string>{"p0 s0 'aa bb' x0 y0 w50 h14", "p0 s6 'cc' x0 y14 w20 h14"}));
    wrapper.setAvailableHeight(20);
    wrapper.addParagraph("dd");
    wrapper.changeParagraph(0, "ee");
    // 'ee' and the ellipsis (whose full stops this summary does not spell out).
    EXPECT_EQ(lines(wrapper), (std::vector<std::string>{"p0 s0 'ee' x0 y0 w50 h14"}));
    EXPECT_EQ(wrapper.paragraphs[0].lines[0].getCharacterCount(), 5);
    wrapper.setIsFitted(false);
    EXPECT_EQ(lines(wrapper), (std::vector<std::string>{"p0 s0 'ee' x0 y0 w20 h14", "p1 s0 'dd' x0 y14 w20 h14"}));
}

TEST_F(TextWrappingTest, TextSizeIsTheWidestLineAndTheStackedHeights) {
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper);
    wrapper.setParagraphSpacing(10);
    wrapper.addParagraph("a");
    wrapper.addParagraph("abcd");
    double width = 0.0, height = 0.0;
    wrapper.getTextSize(width, height);
    EXPECT_EQ(width, 40.0);
    EXPECT_EQ(height, 38.0);
    // No room: no lines anywhere, one line's height.
    wrapper.leftInset = 150;
    wrapper.rightInset = 50;
    wrapper.requireFullUpdate();
    wrapper.getTextSize(width, height);
    EXPECT_EQ(width, 0.0);
    EXPECT_EQ(height, kortest::kLineHeight);
    EXPECT_EQ(wrapper.lineMap.getCount(), 0);
}

TEST_F(TextWrappingTest, TheLineMapLinksEveryLineUnderItsTop) {
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper, 45.0);
    wrapper.setTextAlignmentV(CTextWrapper::AlignVCenter);
    wrapper.setAvailableHeight(71.0); // an odd offset: (71 - 56) / 2 = 7.5
    wrapper.addParagraph("aa bbb");
    wrapper.addParagraph("c[BR]d");
    wrapper.update();
    ASSERT_EQ(wrapper.lineMap.getCount(), 4);
    const CTextWrapper::CLine* previous = nullptr;
    int n = 0;
    for (const auto* node = wrapper.lineMap.getFirstNode(); node; node = wrapper.lineMap.getNextNode(node), ++n) {
        const CTextWrapper::CLine* line = node->value;
        EXPECT_EQ(node->key, line->y);
        EXPECT_EQ(line->previousLine, previous);
        if (previous) {
            EXPECT_EQ(previous->nextLine, line);
        }
        previous = line;
    }
    EXPECT_EQ(previous->nextLine, nullptr);
    // Lines rounded after the offset; paragraphs moved by it.
    EXPECT_EQ(wrapper.paragraphs[0].lines[0].y, 8.0);
    EXPECT_EQ(wrapper.paragraphs[1].lines[1].y, 50.0);
    EXPECT_EQ(wrapper.paragraphs[1].y, 35.5);
    EXPECT_EQ(wrapper.paragraphs[1].height, 28.0);
}

TEST_F(TextWrappingTest, CharactersCarryTheirFontColourOffsetAndSlot) {
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper);
    wrapper.addParagraph("[B]a[/B][C1]b[C2]c[/C2]d[/C1]x[SUP]2[/SUP][IMG=is.button#Arrow:Hint][IMG=is.button#Arrow]"
                         "[C2][IMG=is.button#Arrow:Hint][IMG=is.button#Arrow:Other]");
    wrapper.update();
    const CTextWrapper::CParagraph& p = wrapper.paragraphs[0];
    ASSERT_EQ(p.lines.getCount(), 1);
    const CTextWrapper::CLine& line = p.lines[0];
    ASSERT_EQ(line.getCharacterCount(), 10);
    const CFont* regular = wrapper.fonts[CTextWrapper::SlotRegular];
    const CFont* bold = wrapper.fonts[CTextWrapper::SlotBold];
    const CFont* sup = wrapper.fonts[CTextWrapper::SlotSuperscript];
    struct Expect {
        const CFont* font; // null: an image
        int32_t code;
        int colour, slot, textIndex;
        double offset;
    };
    const Expect expected[] = {
        {bold, 'a', 0, -1, 3, 11},   {regular, 'b', 1, -1, 12, 11}, {regular, 'c', 2, -1, 17, 11},
        {regular, 'd', 1, -1, 23, 11}, {regular, 'x', 0, -1, 29, 11}, {sup, '2', 0, -1, 35, 7},
        // Images: the middle half the cap height above the baseline: 11 - (8 + 8) / 2.
        {nullptr, 0, 0, 0, 42, 3},   {nullptr, 0, 0, -1, 68, 3},    {nullptr, 0, 2, 0, 93, 3},
        {nullptr, 0, 2, 1, 119, 3},
    };
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const auto& c = line.getCharacter(k);
        const Expect& e = expected[k];
        if (e.font) {
            EXPECT_EQ(c.image, e.font->getGlyph(e.code));
            EXPECT_EQ(c.isText, 1);
        } else {
            EXPECT_EQ(c.isText, 0);
            EXPECT_EQ(c.advance, 8.0);
        }
        EXPECT_EQ(c.colorIndex, e.colour);
        EXPECT_EQ(c.slotIndex, e.slot);
        EXPECT_EQ(c.textIndex, e.textIndex);
        EXPECT_EQ(c.verticalOffset, e.offset);
    }
    ASSERT_EQ(p.slotNames.getCount(), 2);
    EXPECT_EQ(kortest::readable(p.slotNames[0]), "Hint");
    EXPECT_EQ(kortest::readable(p.slotNames[1]), "Other");
    EXPECT_EQ(line.getCharacter(5).advance, 6.0); // the superscript font's glyph
}

TEST_F(TextWrappingTest, AWordMovedToTheNextLineKeepsItsMarkup) {
    // "bb" is bold and "cc" not; the word "bbcc" moves to the next line and is
    // scanned again from its start, where bold was still on.
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper, 55.0);
    wrapper.addParagraph("[B]aa bb[/B]cc");
    EXPECT_EQ(lines(wrapper),
              (std::vector<std::string>{"p0 s0 'aa' x0 y0 w20 h14", "p0 s6 'bbcc' x0 y14 w40 h14"}));
    const CTextWrapper::CLine& second = wrapper.paragraphs[0].lines[1];
    const CFont* bold = wrapper.fonts[CTextWrapper::SlotBold];
    const CFont* regular = wrapper.fonts[CTextWrapper::SlotRegular];
    EXPECT_EQ(second.getCharacter(0).image, bold->getGlyph('b'));
    EXPECT_EQ(second.getCharacter(1).image, bold->getGlyph('b'));
    EXPECT_EQ(second.getCharacter(2).image, regular->getGlyph('c'));

    // A rule inside the moved word leaves the line before it aligned as usual.
    CTextWrapper ruled;
    setUpEditorFonts(ruled, 55.0);
    ruled.setTextAlignment(CTextWrapper::AlignRight);
    ruled.addParagraph("aa b[IMG=is.button#HR]bbb");
    EXPECT_EQ(lines(ruled), (std::vector<std::string>{"p0 s0 'aa' x33 y0 w20 h14", "p0 s3 'b#bbb' x0 y14 w40 h14"}));
}

TEST_F(TextWrappingTest, ABlankWithoutAGlyphIsNoPlaceToBreak) {
    // A superscript font without a blank: the superscript blank draws nothing. The
    // word "bbcc" around it must go to the next line whole, from the drawn blank
    // before it, not from the blank that drew nothing.
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper, 55.0);
    wrapper.fonts[CTextWrapper::SlotSuperscript]->setImage(32, new CImage); // no layers: no glyph
    wrapper.addParagraph("aa bb[SUP] [/SUP]cc");
    EXPECT_EQ(lines(wrapper),
              (std::vector<std::string>{"p0 s0 'aa' x0 y0 w20 h14", "p0 s3 'bbcc' x0 y14 w40 h14"}));
}

// Random texts of words, blanks, tags and breaks: every character with a glyph
// appears once and in order, and a line wider than the room is a single word.
TEST_F(TextWrappingTest, WrappingKeepsEveryCharacterOnceAndLinesWithinTheRoom) {
    std::mt19937 random(46);
    const std::vector<std::u32string> pieces = {U"a",   U"bb",  U"cccc", U" ",   U"  ", U"[B]", U"[/B]",
                                                U"[SUP]", U"[/SUP]", U"[BR]", U"\n", U"[C1]", U"[x]",
                                                U"[IMG=is.button#Arrow]", U"[IMG=is.button#HR]", U"\u012C"};
    for (int round = 0; round < 400; ++round) {
        std::u32string text;
        const int count = static_cast<int>(random() % 30);
        for (int k = 0; k < count; ++k)
            text += pieces[random() % pieces.size()];
        const double wrapWidth = 15.0 + random() % 120;
        const int alignment = static_cast<int>(random() % 4);
        SCOPED_TRACE(kortest::readable(textOf(text)) + " in " + std::to_string(wrapWidth));
        CTextWrapper wrapper;
        setUpEditorFonts(wrapper, wrapWidth);
        wrapper.setTextAlignment(static_cast<CTextWrapper::CTextAlignment>(alignment));
        wrapper.addParagraph(textOf(text));
        wrapper.update();

        // The reference: the text positions that draw something, in order.
        CTextWrapper unwrapped;
        setUpEditorFonts(unwrapped, wrapWidth);
        unwrapped.setIsWrapped(false);
        unwrapped.addParagraph(textOf(text));
        unwrapped.update();
        std::vector<int> drawn, expected;
        std::vector<int> blanksDropped;
        for (const auto* lines : {&wrapper.paragraphs[0].lines, &unwrapped.paragraphs[0].lines})
            for (int l = 0; l < lines->getCount(); ++l)
                for (int k = 0; k < (*lines)[l].getCharacterCount(); ++k)
                    (lines == &wrapper.paragraphs[0].lines ? drawn : expected)
                        .push_back((*lines)[l].getCharacter(k).textIndex);
        // Wrapping may drop only the blanks where lines end.
        std::vector<int> kept;
        size_t d = 0;
        for (int index : expected) {
            if (d < drawn.size() && drawn[d] == index) {
                kept.push_back(index);
                ++d;
            } else {
                EXPECT_EQ(text[index], U' ') << "lost character at " << index;
            }
        }
        EXPECT_EQ(kept, drawn) << "characters repeated or out of order";

        // The rule is drawn across its line whatever the room; its lines are not measured.
        const CImage* rule = CImageSetObject::findImage("is.button", "HR", false);
        const double room = wrapWidth;
        for (int l = 0; l < wrapper.paragraphs[0].lines.getCount(); ++l) {
            const CTextWrapper::CLine& line = wrapper.paragraphs[0].lines[l];
            bool ruled = false;
            for (int k = 0; k < line.getCharacterCount(); ++k)
                ruled = ruled || line.getCharacter(k).image == rule;
            if (line.width <= room || ruled)
                continue;
            for (int k = 1; k < line.getCharacterCount(); ++k)
                EXPECT_FALSE(line.getCharacter(k).isBlank) << "line " << l << " too wide with a blank inside";
        }
    }
}

} // namespace
