// The A/B button in picture mode with its label children, as the product has it
// (the template "test:button-ab"): the side in bold flips on each left release,
// the labels move while pushed, a cancel or a right release does not flip, a
// button without its labels fails to start; golden pictures at two scales with the
// letters in the product's font.
#include "UI/Controls/CButtonAB.h"

#include "Support/GoldenImages.h"
#include "Support/ScopedUIScale.h"
#include "UI/Controls/ButtonFixture.h"
#include "UI/Graphics/GeneratedGraphics.h"

using namespace kortest;

namespace {

typedef std::vector<std::string> Lines;

constexpr int kGoldenTolerance = 2;

class ButtonABTest : public ButtonTest {
protected:
    // An A/B button of the template; its labels in the font named, the text
    // fixture's without one.
    kor::CButtonAB* ab(const char* name = "ab", const char* font = nullptr) {
        kor::CMap<kor::CString, kor::CAttribute> params;
        if (font != nullptr)
            params.insertNode(kor::CString("font-name"))->value.setString(kor::CString(font));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootPaint->createChild(made, "test:button-ab", name, false, &params, nullptr)), Lines{});
        layoutNow();
        return dynamic_cast<kor::CButtonAB*>(made);
    }
    // "inner-border of the labels | title of a | title of b".
    static std::string look(kor::CButtonAB* b) {
        return str(b->labels->getStringAttribute("inner-border")) + " | " +
               str(b->labelA->getStringAttribute("title")) + " | " + str(b->labelB->getStringAttribute("title"));
    }
};

TEST_F(ButtonABTest, ReleasesFlipTheBoldSideAndPushesMoveTheLabels) {
    kor::CButtonAB* b = ab();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->labels.get(), nullptr);
    EXPECT_TRUE(b->isPicture);
    EXPECT_EQ(look(b), "BR1 | [B]A[/B] | B");
    EXPECT_EQ(click(b, "mouse-press"), Lines{});
    EXPECT_EQ(look(b), "LT1 | [B]A[/B] | B");
    EXPECT_EQ(click(b, "mouse-release"), Lines{});
    EXPECT_FALSE(b->isA);
    EXPECT_EQ(look(b), "BR1 | A | [B]B[/B]");
    // The release's command shows the B picture.
    EXPECT_TRUE(b->isStateActive("b-state"));
    EXPECT_EQ(pressAndRelease(b), Lines{});
    EXPECT_TRUE(b->isA);
    EXPECT_EQ(look(b), "BR1 | [B]A[/B] | B");
    EXPECT_FALSE(b->isStateActive("b-state"));
}

TEST_F(ButtonABTest, ACancelOrARightReleaseDoesNotFlip) {
    kor::CButtonAB* b = ab();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(click(b, "mouse-press"), Lines{});
    EXPECT_EQ(click(b, "mouse-cancel"), Lines{});
    EXPECT_TRUE(b->isA);
    EXPECT_EQ(look(b), "BR1 | [B]A[/B] | B");
    // Leaving while pressed shows the labels at rest; coming back pushes them again.
    EXPECT_EQ(click(b, "mouse-press"), Lines{});
    EXPECT_EQ(click(b, "mouse-exit"), Lines{});
    EXPECT_EQ(look(b), "BR1 | [B]A[/B] | B");
    EXPECT_EQ(click(b, "mouse-enter"), Lines{});
    EXPECT_EQ(look(b), "LT1 | [B]A[/B] | B");
    EXPECT_EQ(click(b, "mouse-cancel"), Lines{});
    EXPECT_EQ(click(b, "mouse-press-r"), Lines{});
    EXPECT_EQ(click(b, "mouse-release-r"), Lines{});
    EXPECT_TRUE(b->isA);
    EXPECT_EQ(look(b), "BR1 | [B]A[/B] | B");
}

TEST_F(ButtonABTest, MissingLabelsFailInitChildsAndTheHookChangesNothing) {
    // Made without the template: no labels at all.
    const Lines bare = addFailing(rootPaint, "bare", {{"is-picture", "true"}}, "ui:button-ab");
    ASSERT_FALSE(bare.empty());
    EXPECT_NE(bare.front().find("Unable to find object '.labels'"), std::string::npos) << bare.front();
    // Labels without the letter B: the find names it, and the button that failed
    // keeps its labels as they were.
    kor::CObject* made = nullptr;
    const Lines partial = takeChain(rootPaint->createChild(made, "test:button-ab-no-b", "partial", false, nullptr, nullptr));
    ASSERT_FALSE(partial.empty());
    EXPECT_NE(partial.front().find("Unable to find object '.labels.b'"), std::string::npos) << partial.front();
    auto* b = dynamic_cast<kor::CButtonAB*>(rootPaint->findObjectInternal(".partial"));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->labels.get(), nullptr);
    ASSERT_NE(b->labelA.get(), nullptr);
    EXPECT_EQ(b->labelB.get(), nullptr);
    b->isA = false;
    EXPECT_EQ(takeChain(b->updatePushedState(1)), Lines{});
    EXPECT_EQ(str(b->labels->getStringAttribute("inner-border")), "BR1");
    EXPECT_EQ(str(b->labelA->getStringAttribute("title")), "[B]A[/B]");
    b->release();
}

class ButtonABGolden : public ButtonABTest {
protected:
    // Two A/B buttons side by side, their letters in the product's small font
    // (built at the scale in force): at rest on A, and pushed after a flip to B.
    Framebuffer drawBoth() {
        if (!productFonts.build()) {
            ADD_FAILURE() << "the product's generated fonts are not there";
            return Framebuffer();
        }
        kor::CButtonAB* first = ab("first", "shared::font.small");
        kor::CButtonAB* second = ab("second", "shared::font.small");
        EXPECT_EQ(second->setAttribute(kor::CString("outer-border"), kor::CString("L80 T10"), true), 0u);
        layoutNow();
        EXPECT_EQ(pressAndRelease(second), Lines{});
        EXPECT_EQ(click(second, "mouse-press"), Lines{});
        (void)first;
        layoutNow();
        return renderWindow();
    }

    // Released after the editor tree, whose labels hold them.
    ProductFonts productFonts;
};

TEST_F(ButtonABGolden, GoldenABButtonAtScale1) {
    EXPECT_TRUE(matchesGolden(drawBoth(), "UI/Controls/ButtonAB100", kGoldenTolerance));
}

TEST_F(ButtonABGolden, GoldenABButtonAtScale125) {
    ScopedUIScale ui(1.25);
    EXPECT_TRUE(matchesGolden(drawBoth(), "UI/Controls/ButtonAB125", kGoldenTolerance));
}

} // namespace
