// The text view's picture and sizes: hover and selection fills, disabled
// paragraphs, the selected paragraph's colours, lines across sectors, the
// maximum text height, the scroll ratio, the cursor region, the compact width,
// and the golden picture of a list.
#include "Support/GoldenImages.h"
#include "Support/ScopedUIScale.h"
#include "UI/Text/TextViewFixture.h"

using namespace kortest;

namespace {

// Per-channel tolerance of the golden picture: the same code draws it; only
// rounding in the merges may differ between compilers.
constexpr int kGoldenTolerance = 2;

class TextViewDrawingTest : public TextViewTest {
protected:
    static RGB at(const Framebuffer& picture, int x, int y) {
        const uint8_t* p = picture.pixel(x, y);
        return RGB{p[1], p[2], p[3]};
    }
    // The pixel of a cell (window pixels) that differs most from the background,
    // in picture (the glyph's most opaque point).
    static std::pair<int, int> strongest(const Framebuffer& picture, int left, int top, int width, int height,
                                         const RGB& background) {
        int best = -1;
        std::pair<int, int> where{left, top};
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                const RGB c = at(picture, x, y);
                const int d = std::abs(c.r - background.r) + std::abs(c.g - background.g) +
                              std::abs(c.b - background.b);
                if (d > best) {
                    best = d;
                    where = {x, y};
                }
            }
        return where;
    }
    static bool near(const RGB& a, const RGB& b, int tolerance = 1) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }
    void hoverAt(kor::CTextView* view, double x, double y) {
        EXPECT_EQ(mouse(view, "mouse-move", x, y), std::vector<std::string>{});
    }
};

TEST_F(TextViewDrawingTest, TheHoveredParagraphIsFilledAcrossTheWidth) {
    valueList("items", {"one", "two", "three"});
    CRecordingTextView* view =
        textView("list", {{"text-source", "ui.items"}, {"is-paragraph-hoverable", "true"},
                          {"is-paragraph-selectable", "true"}, {"paragraph-hover-color", "/HoveredParagraph"},
                          {"paragraph-spacing", "4"}});
    hoverAt(view, 150, 20); // paragraph 1: y 18 to 32
    EXPECT_EQ(view->textEditor->hoveredParagraph, 1);
    const kor::CRectangle hover = regionRect(view, view->hoverClipRegion);
    EXPECT_DOUBLE_EQ(hover.x, 0.0);
    EXPECT_DOUBLE_EQ(hover.y, 18.0);
    EXPECT_DOUBLE_EQ(hover.width, 200.0);
    EXPECT_DOUBLE_EQ(hover.height, 14.0);
    const Framebuffer picture = renderWindow();
    const RGB back = colorOf("Back");
    EXPECT_EQ(at(picture, 10 + 199, 10 + 18), colorOf("HoveredParagraph"));
    EXPECT_EQ(at(picture, 10 + 150, 10 + 31), colorOf("HoveredParagraph"));
    EXPECT_EQ(at(picture, 10 + 150, 10 + 17), back);
    EXPECT_EQ(at(picture, 10 + 150, 10 + 32), back);

    // The selected paragraph hovered: no hover fill.
    EXPECT_EQ(mouse(view, "mouse-release", 150, 20), std::vector<std::string>{});
    EXPECT_EQ(view->textEditor->selectedParagraph, 1);
    hoverAt(view, 150, 21);
    const kor::CRectangle none = regionRect(view, view->hoverClipRegion);
    EXPECT_DOUBLE_EQ(none.width, 0.0);
    EXPECT_DOUBLE_EQ(none.height, 0.0);
    EXPECT_EQ(at(renderWindow(), 10 + 150, 10 + 20), back);
}

TEST_F(TextViewDrawingTest, AMovedRegionMarksItsOldAndNewRectangles) {
    valueList("items", {"one", "two", "three"});
    CRecordingTextView* view = textView("list", {{"text-source", "ui.items"}, {"is-paragraph-selectable", "true"},
                                                 {"paragraph-select-color", "/Button"}, {"selected-paragraph", "2"}});
    const kor::CRectangle before = regionRect(view, view->selectedClipRegion);
    EXPECT_DOUBLE_EQ(before.y, 28.0);
    view->dirtyRects.setItemCount(0);
    view->isRedrawAll = 0;
    // The spacing moves the paragraph without the editor marking anything.
    EXPECT_EQ(takeChain(view->setAttribute("paragraph-spacing", 10.0, true)), std::vector<std::string>{});
    view->updateClipRegions();
    const kor::CRectangle after = regionRect(view, view->selectedClipRegion);
    EXPECT_DOUBLE_EQ(after.y, 48.0);
    std::vector<std::pair<double, double>> marked;
    for (int i = 0; i < view->dirtyRects.getCount(); ++i)
        marked.emplace_back(view->dirtyRects[i].y, view->dirtyRects[i].height);
    EXPECT_EQ(marked, (std::vector<std::pair<double, double>>{{10.0 + 28.0, 14.0}, {10.0 + 48.0, 14.0}}));
    // Placing the regions again where they are marks nothing.
    view->dirtyRects.setItemCount(0);
    view->updateClipRegions();
    EXPECT_EQ(view->dirtyRects.getCount(), 0);
}

TEST_F(TextViewDrawingTest, ADisabledViewFillsTheHoverButNotTheSelection) {
    valueList("items", {"one", "two", "three"});
    CRecordingTextView* view =
        textView("list", {{"text-source", "ui.items"}, {"is-paragraph-hoverable", "true"},
                          {"is-paragraph-selectable", "true"}, {"paragraph-hover-color", "/HoveredParagraph"},
                          {"paragraph-select-color", "/Button"}, {"selected-paragraph", "0"}});
    hoverAt(view, 150, 20);
    ASSERT_EQ(view->textEditor->hoveredParagraph, 1);
    EXPECT_EQ(at(renderWindow(), 10 + 150, 10 + 5), colorOf("Button"));
    // Disabling the view takes its hover away ("mouse-exit"); the pointer comes back.
    EXPECT_EQ(takeChain(view->setAttribute("is-disabled", 1, true)), std::vector<std::string>{});
    EXPECT_EQ(view->textEditor->hoveredParagraph, -1);
    hoverAt(view, 150, 20);
    const Framebuffer picture = renderWindow();
    EXPECT_EQ(at(picture, 10 + 150, 10 + 5), colorOf("Back"));
    // A disabled view fills in its disabled colour.
    EXPECT_EQ(at(picture, 10 + 150, 10 + 20), colorOf("Disabled"));
}

TEST_F(TextViewDrawingTest, ADisabledParagraphIsDrawnAtAThirdOfItsOpacity) {
    valueList("items", {"ab", "[N/A]ab"});
    CRecordingTextView* view = textView("list", {{"text-source", "ui.items"}, {"text-color", "/Fore"}});
    EXPECT_EQ(view->textEditor->getParagraph(1)->isDisabled, 1);
    const Framebuffer picture = renderWindow();
    const RGB back = colorOf("Back");
    const auto [x, y] = strongest(picture, 10, 10, 10, 14, back);
    const RGB normal = at(picture, x, y);
    const RGB faded = at(picture, x, y + 14);
    EXPECT_NE(normal, back);
    EXPECT_TRUE(near(faded, mix(back, normal, 0.33), 2)) << faded << " vs " << mix(back, normal, 0.33);
}

TEST_F(TextViewDrawingTest, TheSelectedParagraphsLettersTakeTheSelectTextColourAndImagesKeepTheirs) {
    // The same text twice: "a" and an image tinted through the palette colour "Fore".
    valueList("items", {"a[IMG=is.button#Arrow:Fore]", "a[IMG=is.button#Arrow:Fore]"});
    CRecordingTextView* plain = textView("plain", {{"text-source", "ui.items"}, {"text-color", "/Slot"}});
    CRecordingTextView* selected =
        textView("selected", {{"text-source", "ui.items"}, {"text-color", "/Slot"},
                              {"paragraph-select-text-color", "/Button"}, {"selected-paragraph", "0"},
                              {"is-paragraph-selectable", "true"},
                              {"outer-border", "L10 T150"}});
    // The reference of the selected letter: a view whose text colour is the select text colour.
    textView("reference", {{"title", "a"}, {"text-color", "/Button"}, {"outer-border", "L250 T10"}, {"width", "100"}});
    (void)plain;
    ASSERT_EQ(selected->textEditor->selectedParagraph, 0);
    const Framebuffer picture = renderWindow();
    const RGB back = colorOf("Back");
    const auto [lx, ly] = strongest(picture, 10, 10, 10, 14, back);
    // The letter of the selected paragraph is as the reference draws it.
    EXPECT_EQ(at(picture, lx, ly + 140), at(picture, lx + 240, ly));
    EXPECT_NE(at(picture, lx, ly), at(picture, lx + 240, ly));
    // The image keeps its palette colour in both.
    const auto [ix, iy] = strongest(picture, 20, 10, 8, 14, back);
    EXPECT_EQ(at(picture, ix, iy + 140), at(picture, ix, iy));
    EXPECT_NE(at(picture, ix, iy), back);
    // The second paragraph of the selected view is drawn as the plain view's.
    EXPECT_EQ(at(picture, lx, ly + 140 + 14), at(picture, lx, ly + 14));
}

TEST_F(TextViewDrawingTest, ALongLineContinuesInTheNextSector) {
    CRecordingTextView* view =
        textView("line", {{"title", "abcdefghijklmnopqrstuvwxyz"}, {"width", "300"}, {"text-color", "/Fore"}});
    ASSERT_EQ(view->textEditor->lineMap.getCount(), 1);
    const Framebuffer picture = renderWindow();
    const RGB back = colorOf("Back");
    // Every glyph cell along the line holds its glyph, on both sides of x = 128.
    for (int i = 0; i < 26; ++i) {
        const auto [x, y] = strongest(picture, 10 + 10 * i, 10, 10, 14, back);
        EXPECT_NE(at(picture, x, y), back) << "glyph " << i;
    }
    // Past the line's end nothing is drawn.
    const auto [x, y] = strongest(picture, 10 + 260, 10, 40, 14, back);
    EXPECT_EQ(at(picture, x, y), back);
}

TEST_F(TextViewDrawingTest, TheMaximumTextHeightSetsTheHeight) {
    // Lines of 14 and a spacing chosen so the text is 50, 104 or 120 high.
    struct Case {
        int paragraphs;
        const char* spacing;
        double textHeight;
        double height;
    };
    const Case cases[] = {{2, "22", 50.0, 50.3}, {4, "16", 104.0, 104.3}, {5, "12.5", 120.0, 100.0}};
    int n = 0;
    for (const Case& c : cases) {
        std::vector<std::string> values;
        for (int i = 0; i < c.paragraphs; ++i)
            values.push_back("p" + std::to_string(i));
        const std::string listName = "items" + std::to_string(n);
        const std::string viewName = "view" + std::to_string(n++);
        valueList(listName.c_str(), values);
        CRecordingTextView* view =
            textView(viewName.c_str(), {{"text-source", "ui." + listName}, {"paragraph-spacing", c.spacing},
                                        {"max-text-height", "100"}, {"height", "compact"}});
        double w = 0, h = 0;
        view->textEditor->getTextSize(w, h);
        EXPECT_DOUBLE_EQ(h, c.textHeight) << viewName;
        EXPECT_DOUBLE_EQ(view->getDoubleAttribute("height", 0.0), c.height) << viewName;
    }
}

TEST_F(TextViewDrawingTest, AlmostAllTextVisibleGivesRatioOne) {
    valueList("items", {"1", "2", "3", "4", "5"});
    // Five lines of 14 with a spacing of 7.5: 100 pixels of text in 99.5.
    CRecordingTextView* view = textView("scroll", {{"text-source", "ui.items"}, {"paragraph-spacing", "7.5"},
                                                   {"is-scrollable", "true"}, {"height", "99.5"},
                                                   {"offset-y", "0.3"}});
    ASSERT_EQ(view->isScrollable, 1);
    EXPECT_DOUBLE_EQ(view->getDoubleAttribute("ratio-y", 0.0), 1.0);
    EXPECT_LE(view->getDoubleAttribute("offset-y", 1.0), 0.0);
}

TEST_F(TextViewDrawingTest, TheCursorRegionIsTwoPixelsWideAndAsTallAsItsLine) {
    CRecordingTextView* view = textView("field", {{"title", "abc[BR]def"}, {"is-focusable", "true"}});
    EXPECT_EQ(run(textWindow, "change-key-focus", {{"is-tab", 0}}, {{"key-focus-view", "ui.main.field"}}),
              std::vector<std::string>{});
    EXPECT_EQ(mouse(view, "mouse-press", 21, 20), std::vector<std::string>{});
    ASSERT_EQ(view->textEditor->isCursorVisible, 1);
    const kor::CRectangle cursor = regionRect(view, view->cursorClipRegion);
    EXPECT_DOUBLE_EQ(cursor.x, 20.0);
    EXPECT_DOUBLE_EQ(cursor.y, 14.0);
    EXPECT_DOUBLE_EQ(cursor.width, 2.0);
    EXPECT_DOUBLE_EQ(cursor.height, 14.0);
    // Blurred: no cursor region.
    EXPECT_EQ(run(textWindow, "focus-lost"), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(regionRect(view, view->cursorClipRegion).width, 0.0);
}

TEST_F(TextViewDrawingTest, TheCompactWidthLeavesRoomForTheCursorOfAnEditableLabel) {
    ScopedUIScale scale(1.25);
    CRecordingTextView* editable = textView("editable", {{"title", "abcd"}, {"width", "compact"}});
    CRecordingTextView* readOnly =
        textView("read-only", {{"title", "abcd"}, {"width", "compact"}, {"is-read-only", "true"}});
    double w = 0, h = 0;
    editable->textEditor->getTextSize(w, h);
    ASSERT_DOUBLE_EQ(w, 40.0);
    EXPECT_NEAR(editable->getDoubleAttribute("compact-width", 0.0), 33.6, 1e-12);
    EXPECT_NEAR(readOnly->getDoubleAttribute("compact-width", 0.0), 32.0, 1e-12);
    EXPECT_NEAR(readOnly->getDoubleAttribute("compact-height", 0.0), h / 1.25, 1e-12);
    // A wrapped view takes its width from the layout.
    CRecordingTextView* wrapped =
        textView("wrapped", {{"title", "abcd"}, {"is-text-wrapped", "true"}, {"width", "100"}});
    EXPECT_EQ(wrapped->getAttribute("compact-width"), nullptr);
}

// "is-text-fitted" keeps a wrapped title within the view's height: set after the
// start it cuts the title to the line that fits and ends it in the ellipsis (three
// characters at one place of the text), and cleared it shows every line again.
TEST_F(TextViewDrawingTest, AFittedTitleKeepsToTheViewsHeight) {
    CRecordingTextView* view = textView(
        "fitted", {{"title", "aa bb cc dd"}, {"is-text-wrapped", "true"}, {"width", "60"}, {"height", "20"}});
    auto shown = [&] {
        kor::CTextWrapper& text = *view->textEditor;
        text.update();
        std::vector<int> counts;
        for (int l = 0; l < text.paragraphs[0].lines.getCount(); ++l)
            counts.push_back(text.paragraphs[0].lines[l].getCharacterCount());
        return counts;
    };
    EXPECT_EQ(shown(), (std::vector<int>{5, 5}));
    ASSERT_EQ(takeChain(view->setAttribute(kor::CString("is-text-fitted"), true, true)), std::vector<std::string>{});
    ASSERT_EQ(shown(), (std::vector<int>{5})); // "aa" and the ellipsis
    const kor::CTextWrapper::CLine& line = view->textEditor->paragraphs[0].lines[0];
    EXPECT_EQ(line.getCharacter(2).textIndex, line.getCharacter(4).textIndex);
    EXPECT_LE(line.x + line.width, 60.0);
    ASSERT_EQ(takeChain(view->setAttribute(kor::CString("is-text-fitted"), false, true)), std::vector<std::string>{});
    EXPECT_EQ(shown(), (std::vector<int>{5, 5}));
}

TEST_F(TextViewDrawingTest, GoldenListWithHoverSelectionAndImage) {
    valueList("items", {"Bass [IMG=is.button#Arrow:Fore]", "[B]Thump[/B]", "[N/A]Sub", "[C1]Mix[/C1]", "Out"});
    CRecordingTextView* view = textView(
        "list", {{"text-source", "ui.items"}, {"is-paragraph-hoverable", "true"}, {"is-paragraph-selectable", "true"},
                 {"paragraph-hover-color", "/HoveredParagraph"}, {"paragraph-select-color", "/Button"},
                 {"paragraph-select-text-color", "/Glass"}, {"text-color", "/Fore"}, {"text-color1", "/Slot"},
                 {"paragraph-spacing", "4"}, {"inner-border", "L6 T4"}, {"width", "150"}, {"height", "110"}});
    EXPECT_EQ(mouse(view, "mouse-release", 20, 10), std::vector<std::string>{});
    EXPECT_EQ(view->textEditor->selectedParagraph, 0);
    EXPECT_EQ(mouse(view, "mouse-move", 20, 60), std::vector<std::string>{});
    EXPECT_EQ(view->textEditor->hoveredParagraph, 3);
    EXPECT_TRUE(matchesGolden(renderWindow(), "UI/Text/TextViewList", kGoldenTolerance));
}

} // namespace
