// The text view's life and attributes: the title, the item count, spacing and
// alignment, the font, colour entries, tab-group membership.
#include "Support/ScopedUIScale.h"
#include "UI/Text/TextViewFixture.h"

using namespace kortest;

namespace {

class TextViewBasicsTest : public TextViewTest {};

TEST_F(TextViewBasicsTest, ATitleEqualToTheOnlyParagraphChangesNothing) {
    CRecordingTextView* view = textView("label", {{"title", "Gain"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(paragraphs(view), std::vector<std::string>{"Gain"});
    layoutNow();
    // The redraw flag is cleared and a width of 999 is planted, so that a compact-size update or a
    // redraw caused by the same title would show.
    view->isRedrawAll = 0;
    view->setAttribute("compact-width", 999.0, false);
    EXPECT_EQ(takeChain(view->setAttribute("title", "Gain", true)), std::vector<std::string>{});
    // No compact-size update (it would have written the width back) and no redraw.
    EXPECT_DOUBLE_EQ(view->getDoubleAttribute("compact-width", 0.0), 999.0);
    EXPECT_EQ(view->isRedrawAll, 0);

    // A different title replaces the paragraph, recomputes compact-width and asks for a full
    // redraw.
    EXPECT_EQ(takeChain(view->setAttribute("title", "Mix", true)), std::vector<std::string>{});
    EXPECT_EQ(paragraphs(view), std::vector<std::string>{"Mix"});
    // Three glyphs of 10 and the cursor's room of 2 (the label is editable).
    EXPECT_DOUBLE_EQ(view->getDoubleAttribute("compact-width", 0.0), 32.0);
    EXPECT_EQ(view->isRedrawAll, 1);
}

TEST_F(TextViewBasicsTest, ATitleSetWhileFocusedIsIgnored) {
    CRecordingTextView* view = textView("field", {{"title", "one"}, {"is-focusable", "true"}});
    // A non-tab focus change (is-tab 0) gives the field key focus; while it has focus, a title set
    // on it leaves the paragraph unchanged.
    EXPECT_EQ(run(textWindow, "change-key-focus", {{"is-tab", 0}}, {{"key-focus-view", "ui.main.field"}}),
              std::vector<std::string>{});
    ASSERT_EQ(view->hasFocus, 1);
    EXPECT_EQ(takeChain(view->setAttribute("title", "two", true)), std::vector<std::string>{});
    EXPECT_EQ(paragraphs(view), std::vector<std::string>{"one"});
}

TEST_F(TextViewBasicsTest, MaxItemCountSetsTheMaximumTextHeight) {
    // Ascent 11, descent 3, spacing 10: 3 × 14 + 2 × 10.
    CRecordingTextView* three = textView("three", {{"max-item-count", "3"}, {"paragraph-spacing", "10"}});
    EXPECT_DOUBLE_EQ(three->maxTextHeight, 62.0);
    EXPECT_DOUBLE_EQ(three->getDoubleAttribute("max-text-height", 0.0), 62.0);
    // A count of zero or below sets no height and leaves max-text-height unset.
    for (const char* count : {"0", "-2"}) {
        CRecordingTextView* none = textView(count[0] == '0' ? "zero" : "negative", {{"max-item-count", count}});
        EXPECT_DOUBLE_EQ(none->maxTextHeight, 0.0) << count;
        EXPECT_EQ(none->getAttribute("max-text-height"), nullptr) << count;
    }
}

TEST_F(TextViewBasicsTest, ParagraphSpacingIsScaled) {
    // At a UI scale of 1.25 a spacing of 10 becomes 12.5.
    ScopedUIScale scale(1.25);
    CRecordingTextView* view = textView("spaced", {{"paragraph-spacing", "10"}});
    EXPECT_DOUBLE_EQ(view->textEditor->paragraphSpacing, 12.5);
}

TEST_F(TextViewBasicsTest, AlignmentsAreComparedExactly) {
    struct Case {
        const char* horizontal;
        const char* vertical;
        kor::CTextWrapper::CTextAlignment h;
        kor::CTextWrapper::CTextAlignmentV v;
    };
    // left, right and justify match; capitalised Left and Top get the centre alignments, as do
    // middle, an empty vertical value and centre.
    const Case cases[] = {
        {"left", "top", kor::CTextWrapper::AlignLeft, kor::CTextWrapper::AlignVTop},
        {"Left", "Top", kor::CTextWrapper::AlignCenter, kor::CTextWrapper::AlignVCenter},
        {"right", "middle", kor::CTextWrapper::AlignRight, kor::CTextWrapper::AlignVCenter},
        {"justify", "top", kor::CTextWrapper::AlignJustify, kor::CTextWrapper::AlignVTop},
        {"centre", "", kor::CTextWrapper::AlignCenter, kor::CTextWrapper::AlignVCenter},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "view" + std::to_string(n++);
        CRecordingTextView* view =
            textView(name.c_str(), {{"text-alignment", c.horizontal}, {"text-alignment-v", c.vertical}});
        EXPECT_EQ(view->textEditor->textAlignment, c.h) << c.horizontal;
        EXPECT_EQ(view->textEditor->textAlignmentV, c.v) << c.vertical;
    }
}

TEST_F(TextViewBasicsTest, EditOnDoubleClickForcesTheClickOptionsOff) {
    // is-editbox-on-dblclick wins: with all three options set, the single-click and click options
    // read as 0.
    CRecordingTextView* view = textView("list", {{"is-editbox-on-dblclick", "true"},
                                                 {"is-editbox-on-singleclick", "true"},
                                                 {"is-editbox-on-click", "true"}});
    EXPECT_EQ(view->isEditBoxOnDblClick, 1);
    EXPECT_EQ(view->isEditBoxOnSingleClick, 0);
    EXPECT_EQ(view->isEditBoxOnClick, 0);
}

TEST_F(TextViewBasicsTest, AMissingFontIsAnErrorAndAnEmptyOneIsNoChange) {
    // addFailing returns the lines of a creation that fails, and the first of them names the
    // missing font.
    const std::vector<std::string> lines =
        addFailing(rootPaint, "lost", {{"font-name", "shared::no-such-font"}}, "test:textview");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("Font 'shared::no-such-font' not found."), std::string::npos) << lines.front();
    // An empty name on a view without a font: no lookup, no error.
    CRecordingTextView* plain = textView("plain", {{"font-name", ""}});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->fontName, kor::CString());
}

TEST_F(TextViewBasicsTest, InitNamesTheTextEntriesAndTheColourAttributesReplaceThem) {
    CRecordingTextView* view =
        textView("coloured", {{"color-slots", "A|B|C|D|E|F"}, {"text-color1", "/Fore"}, {"paragraph-hover-color",
                                                                                            "/HoveredParagraph"}});
    kor::CViewColors* colors = view->getColors();
    ASSERT_GE(colors->colorNames.getCount(), 6);
    EXPECT_EQ(str(colors->colorNames[0]), "/HoveredParagraph");
    EXPECT_EQ(str(colors->colorNames[3]), "Text");
    EXPECT_EQ(str(colors->colorNames[4]), "/Fore");
    EXPECT_EQ(str(colors->colorNames[5]), "Text");
    // holdsColor is true only for an entry whose name resolves in the palette.
    EXPECT_TRUE(view->holdsColor(kor::CTextView::ColorParagraphHover));
    EXPECT_FALSE(view->holdsColor(kor::CTextView::ColorParagraphSelect)); // no name
    EXPECT_FALSE(view->holdsColor(kor::CTextView::ColorText)); // "BackText" is not in the palette
}

TEST_F(TextViewBasicsTest, TabGroupMembersShareOneListUnderTheRootView) {
    CRecordingTextView* a = textView("a", {{"is-accept-tab", "true"}, {"tab-group", "mix.main"}});
    CRecordingTextView* b = textView("b", {{"is-accept-tab", "true"}, {"tab-group", "mix.main"}});
    CRecordingTextView* c = textView("c", {{"is-accept-tab", "true"}, {"tab-group", "mix.main"}});
    CRecordingTextView* loner = textView("loner", {{"is-accept-tab", "true"}, {"tab-group", ""}});
    // Each dot of the group name becomes -- in the list's name, so mix.main gives
    // .tab-group-value-list-mix--main, and an empty group gives the bare prefix.
    EXPECT_EQ(str(a->tabGroupListName), ".tab-group-value-list-mix--main");
    EXPECT_EQ(str(loner->tabGroupListName), ".tab-group-value-list-");
    auto* list = dynamic_cast<kor::CValueList*>(rootPaint->findObjectInternal(".tab-group-value-list-mix--main"));
    ASSERT_NE(list, nullptr);
    auto values = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < list->values.getCount(); ++i)
            out.push_back(str(list->values[i]));
        return out;
    };
    // Members are listed by full path in the order they were made; releasing b removes only its
    // own entry.
    EXPECT_EQ(values(), (std::vector<std::string>{"ui.main.a", "ui.main.b", "ui.main.c"}));
    (void)c;
    b->release();
    EXPECT_EQ(values(), (std::vector<std::string>{"ui.main.a", "ui.main.c"}));
    // The empty group also gets its own list, found under the root view.
    EXPECT_NE(rootPaint->findObjectInternal(".tab-group-value-list-"), nullptr);
}

} // namespace
