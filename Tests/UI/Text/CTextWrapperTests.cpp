// The text wrapper's paragraphs, settings and fonts: the disabled prefix and the
// maximum length, changes that queue work and changes that do not, the active
// paragraph, the five font slots and their metrics, renumbering on insertion and
// deletion, and wrapping only what was queued.
#include "UI/Text/CTextWrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/ErrorChain.h"
#include "Support/ScopedUIScale.h"
#include "TextEngineFixture.h"

namespace {

using namespace kor;
using kortest::readable;

// Copies the wrapper's paragraphsToWrap queue in queue order, keeping duplicates and negative
// indexes, so a test can compare the whole queue with one expected vector.
std::vector<int> queued(const CTextWrapper& wrapper) {
    std::vector<int> out;
    for (int i = 0; i < wrapper.paragraphsToWrap.getCount(); ++i)
        out.push_back(wrapper.paragraphsToWrap[i]);
    return out;
}

class TextWrapperTest : public kortest::TextEngineTest {};

TEST_F(TextWrapperTest, AssignedTextsLoseTheDisabledPrefixAndAreCutAfterIt) {
    struct Case {
        const char* text;
        int maxLength;
        const char* stored;
        bool disabled;
    };
    // A maxLength of 0 leaves the text uncut. Otherwise the cut is made after the prefix is
    // removed, so "[N/A]abcdefgh" with 5 keeps "abcde". Only a complete "[N/A]" at the very start
    // counts as the prefix.
    const Case cases[] = {
        {"[N/A]Word", 0, "Word", true},
        {"[N/A]", 0, "", true},
        {"[N/A", 0, "[N/A", false},
        {"Word[N/A]", 0, "Word[N/A]", false},
        {"abcdefgh", 5, "abcde", false},
        {"[N/A]abcdefgh", 5, "abcde", true}, // the prefix does not count
        {"abc", 5, "abc", false},
        {"abcdefgh", 0, "abcdefgh", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh wrapper for each case, so the paragraph added is always index 0.
        CTextWrapper wrapper;
        wrapper.maxParagraphLength = c.maxLength;
        const int index = wrapper.addParagraph(c.text);
        // addParagraph returns the index of the paragraph it appended.
        EXPECT_EQ(index, 0);
        EXPECT_EQ(readable(wrapper.paragraphs[0].text), c.stored);
        // isDisabled is an integer flag, so it is compared as non-zero.
        EXPECT_EQ(wrapper.paragraphs[0].isDisabled != 0, c.disabled);
    }
    // Assigning an enabled text clears the flag.
    CTextWrapper wrapper;
    wrapper.addParagraph("[N/A]x");
    // Returns true because "y" differs from the stored "x".
    EXPECT_TRUE(wrapper.changeParagraph(0, "y"));
    EXPECT_EQ(wrapper.paragraphs[0].isDisabled, 0);
}

TEST_F(TextWrapperTest, ChangingToTheSameTextQueuesNothing) {
    CTextWrapper wrapper;
    wrapper.addParagraph("one");
    wrapper.addParagraph("two");
    // update empties the queue that the two additions filled, as the next check shows.
    wrapper.update();
    EXPECT_TRUE(queued(wrapper).empty());

    // Unchanged text returns false and appends nothing to the queue.
    EXPECT_FALSE(wrapper.changeParagraph(0, "one"));
    // Indexes below 0 or at or past the count return false.
    EXPECT_FALSE(wrapper.changeParagraph(-1, "x"));
    EXPECT_FALSE(wrapper.changeParagraph(2, "x"));
    EXPECT_TRUE(queued(wrapper).empty());
    // The same characters in 32-bit storage are the same text.
    EXPECT_FALSE(wrapper.changeParagraph(1, kortest::textOf(U"two")));
    // The same three characters held as wchar_t must also compare equal to the stored "two".
    CString wide;
    const wchar_t chars[] = {L't', L'w', L'o'};
    wide.assign(chars, 3);
    EXPECT_FALSE(wrapper.changeParagraph(1, wide));
    // Texts differing only after a zero character differ.
    CString a, b;
    // Assigning with an explicit length keeps the zero, so the stored texts are three characters
    // long. Under a comparison that stopped at the zero, both would read as "x".
    a.assign("x\0y", 3);
    b.assign("x\0z", 3);
    EXPECT_TRUE(wrapper.changeParagraph(0, a));
    EXPECT_TRUE(wrapper.changeParagraph(0, b));
    // A text with the disabled prefix is always assigned again.
    EXPECT_TRUE(wrapper.changeParagraph(1, "[N/A]two"));
    EXPECT_TRUE(wrapper.changeParagraph(1, "[N/A]two"));
    // Each change that returned true appended its index, and repeats are not merged: 0 from a, 0
    // from b, then 1 twice.
    EXPECT_EQ(queued(wrapper), (std::vector<int>{0, 0, 1, 1}));
}

TEST_F(TextWrapperTest, TheActiveParagraphQueuesTheOldAndTheNewIndexOnce) {
    CTextWrapper wrapper;
    // The active index starts at -1. Moving it to 2 queues both the old index and the new one.
    wrapper.setActiveParagraph(2);
    EXPECT_EQ(queued(wrapper), (std::vector<int>{-1, 2}));
    // Setting the same index queues nothing.
    wrapper.setActiveParagraph(2);
    EXPECT_EQ(queued(wrapper), (std::vector<int>{-1, 2}));
    // Moving back to -1 would queue 2 and -1, but both are already queued, so nothing is appended.
    wrapper.setActiveParagraph(-1);
    EXPECT_EQ(queued(wrapper), (std::vector<int>{-1, 2}));
    // Wrapping indexes that do not exist does nothing.
    wrapper.isNoParagraphsAllowed = 1;
    wrapper.update();
    EXPECT_EQ(wrapper.getParagraphCount(), 0);
    EXPECT_TRUE(queued(wrapper).empty());
}

TEST_F(TextWrapperTest, TheActiveParagraphIsWrappedWithItsPrefix) {
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper);
    // Two glyphs of the fixture font, each 10 wide, so the active line grows by 20.
    wrapper.activeParagraphPrefix = "> ";
    wrapper.addParagraph("ab");
    wrapper.addParagraph("cd");
    wrapper.setActiveParagraph(1);
    // '> cd' is four glyphs, so its width is 40. Paragraph 1 starts one 14-high line down.
    EXPECT_EQ(lines(wrapper), (std::vector<std::string>{"p0 s0 'ab' x0 y0 w20 h14", "p1 s0 '> cd' x0 y14 w40 h14"}));
    // 'c' is at index 0 of the stored text, but its character reports 2 because the prefix's two
    // characters come before it.
    EXPECT_EQ(wrapper.paragraphs[1].lines[0].getCharacter(2).textIndex, 2); // indexes count the prefix
    EXPECT_EQ(readable(wrapper.paragraphs[1].text), "cd");
    // Changing the active paragraph re-wraps both: the prefix leaves paragraph 1 and appears on
    // paragraph 0.
    wrapper.setActiveParagraph(0);
    EXPECT_EQ(lines(wrapper), (std::vector<std::string>{"p0 s0 '> ab' x0 y0 w40 h14", "p1 s0 'cd' x0 y14 w20 h14"}));
}

TEST_F(TextWrapperTest, OutsideTheListGetParagraphGivesTheEmptyParagraph) {
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper);
    wrapper.addParagraph("one");
    wrapper.addParagraph("two");
    // Below the range, one past the last paragraph, and far beyond it.
    for (int index : {-1, 2, 1000}) {
        const CTextWrapper::CParagraph* p = wrapper.getParagraph(index);
        // Every out-of-range index gives the address of the wrapper's own emptyParagraph member.
        EXPECT_EQ(p, &wrapper.emptyParagraph);
        EXPECT_EQ(p->lines.getCount(), 0);
        EXPECT_EQ(p->y, 0.0);
        EXPECT_EQ(p->height, 0.0);
        EXPECT_TRUE(p->text.empty());
        EXPECT_EQ(p->isDisabled, 0);
    }
    EXPECT_EQ(readable(wrapper.getParagraph(1)->text), "two");
    // Paragraph 1 sits below paragraph 0's single line, with no spacing between them.
    EXPECT_EQ(wrapper.getParagraph(1)->y, kortest::kLineHeight);
}

TEST_F(TextWrapperTest, FontSlotsTakeTheRegularFontForMissingStyles) {
    CTextWrapper wrapper;
    // A return of 0 means success. A failure returns an error chain, as the null test below shows.
    ASSERT_EQ(wrapper.setFontObject(resources.regularOnly), 0u);
    CFont* regular = resources.regularOnly->getStyle(CFontObject::StyleRegular);
    ASSERT_NE(regular, nullptr);
    // With only the regular style present, every slot holds the same regular font.
    for (CFont* font : wrapper.fonts)
        EXPECT_EQ(font, regular);
    EXPECT_EQ(wrapper.ascent, 11.0);
    EXPECT_EQ(wrapper.descent, 3.0);
    EXPECT_EQ(wrapper.capHeight, 8.0);
    // Assigning fonts to an empty wrapper changes slots, so a full update is required.
    EXPECT_EQ(wrapper.isFullUpdateRequired, 1);

    // The family: bold and superscript of their own, italic slots regular.
    wrapper.isFullUpdateRequired = 0;
    // The flag is cleared first, so a new value can only come from this call.
    ASSERT_EQ(wrapper.setFontObject(resources.fonts), 0u);
    EXPECT_EQ(wrapper.isFullUpdateRequired, 1);
    EXPECT_EQ(wrapper.fonts[CTextWrapper::SlotBold], resources.fonts->getStyle(CFontObject::StyleBold));
    EXPECT_EQ(wrapper.fonts[CTextWrapper::SlotSuperscript], resources.fonts->getStyle(CFontObject::StyleSuperscript));
    // The family has no italic style, so both italic slots fall back to the regular font.
    EXPECT_EQ(wrapper.fonts[CTextWrapper::SlotItalic], resources.fonts->getStyle(CFontObject::StyleRegular));
    EXPECT_EQ(wrapper.fonts[CTextWrapper::SlotBoldItalic], resources.fonts->getStyle(CFontObject::StyleRegular));
    // The superscript font's smaller metrics raise nothing.
    EXPECT_EQ(wrapper.ascent, 11.0);
    EXPECT_EQ(wrapper.capHeight, 8.0);
    // The same fonts again change no slot.
    wrapper.isFullUpdateRequired = 0;
    ASSERT_EQ(wrapper.setFontObject(resources.fonts), 0u);
    // The flag is raised only when a slot changes. The same fonts leave it at 0.
    EXPECT_EQ(wrapper.isFullUpdateRequired, 0);
}

TEST_F(TextWrapperTest, ANullFontObjectIsAnErrorAndChangesNothing) {
    CTextWrapper wrapper;
    ASSERT_EQ(wrapper.setFontObject(resources.fonts), 0u);
    wrapper.isFullUpdateRequired = 0;
    // takeChain splits the returned error into its messages: the text first, then where it was
    // raised.
    const std::vector<std::string> chain = kortest::takeChain(wrapper.setFontObject(nullptr));
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "Font object is empty.");
    // rfind with position 0 checks only the path prefix, so the rest of the location may vary.
    EXPECT_EQ(chain[1].rfind("Sources/UI/Text/CTextWrapper( ", 0), 0u) << chain[1];
    // A failed call leaves the slots, the metrics and the update flag as they were.
    EXPECT_EQ(wrapper.fonts[CTextWrapper::SlotBold], resources.fonts->getStyle(CFontObject::StyleBold));
    EXPECT_EQ(wrapper.ascent, 11.0);
    EXPECT_EQ(wrapper.isFullUpdateRequired, 0);
}

TEST_F(TextWrapperTest, FontMetricsFollowTheInterfaceScale) {
    // The scale applies for the lifetime of this object, that is, this test only.
    kortest::ScopedUIScale scale(1.25);
    CTextWrapper wrapper;
    ASSERT_EQ(wrapper.setFontObject(resources.fonts), 0u);
    // round(11 x 1.25) = 14, round(3 x 1.25) = 4, 14 - round(3 x 1.25) = 10.
    EXPECT_EQ(wrapper.ascent, 14.0);
    EXPECT_EQ(wrapper.descent, 4.0);
    EXPECT_EQ(wrapper.capHeight, 10.0);
    // getFontParams only raises, and a null font changes nothing.
    double a = 20.0, d = 1.0, c = 2.0;
    CTextWrapper::getFontParams(resources.fonts->getStyle(CFontObject::StyleRegular), a, d, c);
    EXPECT_EQ(a, 20.0);
    EXPECT_EQ(d, 4.0);
    EXPECT_EQ(c, 10.0);
    CTextWrapper::getFontParams(nullptr, a, d, c);
    EXPECT_EQ(a, 20.0);
}

TEST_F(TextWrapperTest, InsertingAndDeletingRenumbersTheLaterLines) {
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper);
    wrapper.addParagraph("first");
    wrapper.addParagraph("second");
    wrapper.update();
    // A pointer to the line object itself. After the insertion the same object reports paragraph
    // 1, so existing lines are renumbered in place, not wrapped again.
    const CTextWrapper::CLine* formerFirst = &wrapper.paragraphs[0].lines[0];
    wrapper.insertParagraph(0, "new");
    EXPECT_EQ(formerFirst->paragraphIndex, 1);
    EXPECT_EQ(wrapper.paragraphs[2].lines[0].paragraphIndex, 2);
    // The later paragraphs' positions are stale, so a layout pass is queued.
    EXPECT_EQ(wrapper.isLayoutRequired, 1);
    EXPECT_EQ(lines(wrapper), (std::vector<std::string>{"p0 s0 'new' x0 y0 w30 h14", "p1 s0 'first' x0 y14 w50 h14",
                                                        "p2 s0 'second' x0 y28 w60 h14"}));
    // Deleting shifts the later lines back down, and their paragraph indexes drop by one.
    wrapper.deleteParagraph(0);
    EXPECT_EQ(wrapper.paragraphs[0].lines[0].paragraphIndex, 0);
    EXPECT_EQ(wrapper.paragraphs[1].lines[0].paragraphIndex, 1);
    EXPECT_EQ(lines(wrapper),
              (std::vector<std::string>{"p0 s0 'first' x0 y0 w50 h14", "p1 s0 'second' x0 y14 w60 h14"}));
}

TEST_F(TextWrapperTest, OnlyQueuedParagraphsAreWrappedAgain) {
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper);
    for (const char* text : {"zero", "one", "two"})
        wrapper.addParagraph(text);
    wrapper.update();
    // Line addresses of the untouched paragraphs. If they are the same after the next update,
    // those paragraphs were not wrapped again.
    const CTextWrapper::CLine* zero = &wrapper.paragraphs[0].lines[0];
    const CTextWrapper::CLine* two = &wrapper.paragraphs[2].lines[0];
    EXPECT_TRUE(wrapper.changeParagraph(1, "one more"));
    wrapper.update();
    EXPECT_EQ(&wrapper.paragraphs[0].lines[0], zero);
    EXPECT_EQ(&wrapper.paragraphs[2].lines[0], two);
    // 'one more' is eight glyphs, 80 wide, and it stays on the second line at y 14.
    EXPECT_EQ(lines(wrapper)[1], "p1 s0 'one more' x0 y14 w80 h14");
    // A full update wraps everything.
    wrapper.requireFullUpdate();
    wrapper.update();
    EXPECT_EQ(lines(wrapper).size(), 3u);
}

TEST_F(TextWrapperTest, SettersIgnoreTheSameValueAndSpacingOnlyLaysOut) {
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper);
    wrapper.addParagraph("a");
    wrapper.update();
    // In double arithmetic 1e-17 is lost when added to 200, so this equals the current wrap width
    // exactly. Every setter below is given its current value.
    const double same = 200.0 + 1e-17;
    wrapper.setWrapWidth(same);
    wrapper.setAvailableHeight(100.0);
    wrapper.setIsWrapped(true);
    wrapper.setTextAlignment(CTextWrapper::AlignLeft);
    wrapper.setTextAlignmentV(CTextWrapper::AlignVTop);
    EXPECT_EQ(wrapper.isFullUpdateRequired, 0);
    EXPECT_EQ(wrapper.isLayoutRequired, 0);
    // Spacing only moves paragraphs, so layout is required but wrapping is not.
    wrapper.setParagraphSpacing(6.0);
    EXPECT_EQ(wrapper.isFullUpdateRequired, 0);
    EXPECT_EQ(wrapper.isLayoutRequired, 1);
    wrapper.update();
    // Each setter given a new value requires a full update.
    for (auto set : std::vector<void (*)(CTextWrapper&)>{
             [](CTextWrapper& w) { w.setWrapWidth(201.0); }, [](CTextWrapper& w) { w.setAvailableHeight(50.0); },
             [](CTextWrapper& w) { w.setIsWrapped(false); },
             [](CTextWrapper& w) { w.setTextAlignment(CTextWrapper::AlignRight); },
             [](CTextWrapper& w) { w.setTextAlignmentV(CTextWrapper::AlignVCenter); }}) {
        set(wrapper);
        EXPECT_EQ(wrapper.isFullUpdateRequired, 1);
        // Updating clears the flag, so each setter is checked on its own.
        wrapper.update();
    }
}

TEST_F(TextWrapperTest, ClearingDropsTheQueueKeepsTheActiveIndexAndMayAddAnEmptyParagraph) {
    CTextWrapper wrapper;
    setUpEditorFonts(wrapper);
    wrapper.addParagraph("a");
    wrapper.addParagraph("b");
    wrapper.setActiveParagraph(1);
    // Clearing drops the queue and the line map but not the active index.
    wrapper.clearParagraphs();
    EXPECT_TRUE(queued(wrapper).empty());
    EXPECT_EQ(wrapper.activeParagraph, 1);
    EXPECT_EQ(wrapper.isFullUpdateRequired, 1);
    EXPECT_EQ(wrapper.lineMap.getCount(), 0);
    // Without "allow-no-paragraphs" an empty wrapper gets one empty paragraph.
    EXPECT_EQ(lines(wrapper), (std::vector<std::string>{"p0 s0 '' x0 y0 w0 h14"}));
    wrapper.clearParagraphs();
    wrapper.isNoParagraphsAllowed = 1;
    double width = -1.0, height = -1.0;
    // With no paragraphs and no lines, the reported size is width 0 and one line's height.
    wrapper.getTextSize(width, height);
    EXPECT_EQ(wrapper.getParagraphCount(), 0);
    EXPECT_EQ(width, 0.0);
    EXPECT_EQ(height, kortest::kLineHeight); // no lines: one line's height
}

} // namespace
