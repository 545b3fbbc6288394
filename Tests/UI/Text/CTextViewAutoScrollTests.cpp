// The auto-scrolling text view: the overflow and the offset across the mouse
// positions, the arrows and the text's clip region, the glide back on the loop
// clock, texts that fit and views without room.
#include "Platform/EventLoop.h"
#include "UI/Text/TextViewFixture.h"

using namespace kortest;

namespace {

class TextAutoScrollTest : public TextViewTest {
protected:
    CRecordingAutoScroll* label(const char* name, const std::string& title) {
        kor::CMap<kor::CString, kor::CAttribute> attributes;
        attributes.insertNode("title")->value.setString(title.c_str());
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootPaint->createChild(made, "test:auto-scroll-label", name, true, &attributes, nullptr)),
                  std::vector<std::string>{});
        layoutNow();
        return dynamic_cast<CRecordingAutoScroll*>(made);
    }
    // One tick of the timer's 50 a second on the loop clock.
    static void tick() { GetMainEventLoop()->advance(1.0 / 50.0); }
};

TEST_F(TextAutoScrollTest, TheMouseAtTheRightShowsTheEndOfTheText) {
    CRecordingAutoScroll* view = label("label", std::string(30, 'x')); // 300 wide in 200
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(view->overflow, 100.0);
    EXPECT_EQ(run(view, "mouse-enter"), std::vector<std::string>{});
    ASSERT_NE(view->autoScrollTimer, nullptr);
    EXPECT_EQ(mouse(view, "mouse-move", 200, 5), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(view->mouseRatio, 1.0);
    double last = 0.0;
    for (int i = 0; i < 60; ++i) {
        tick();
        const double p = view->scrollPosition;
        ASSERT_GT(p, last);
        last = p;
        const double t = std::clamp(p * 1.6 - 0.3, 0.0, 1.0);
        EXPECT_NEAR(view->scrollOffsetX, -t * 100.0, 1e-9);
        EXPECT_EQ(view->isLeftArrowShown, p > 0.3 ? 1 : 0) << p;
        EXPECT_EQ(view->isRightArrowShown, p < 0.7 ? 1 : 0) << p;
        if (p > 0.8125) {
            EXPECT_DOUBLE_EQ(view->scrollOffsetX, -100.0);
        }
    }
    EXPECT_GT(view->scrollPosition, 0.99);
    // Both arrows' room: the left one shown, the right one hidden.
    const kor::CRectangle clip = regionRect(view, view->textClipRegion);
    EXPECT_DOUBLE_EQ(clip.x, 11.0);
    EXPECT_DOUBLE_EQ(clip.width, 189.0);

    // The mouse at the left: the text comes back to its beginning.
    EXPECT_EQ(mouse(view, "mouse-move", 0, 5), std::vector<std::string>{});
    for (int i = 0; i < 80; ++i)
        tick();
    EXPECT_NEAR(view->scrollOffsetX, 0.0, 1e-9);
    EXPECT_EQ(view->isLeftArrowShown, 0);
    EXPECT_EQ(view->isRightArrowShown, 1);
}

TEST_F(TextAutoScrollTest, AnOverflowingTextStartsClippedShortOfTheRightArrow) {
    CRecordingAutoScroll* view = label("label", std::string(30, 'x'));
    EXPECT_DOUBLE_EQ(view->scrollPosition, 0.0);
    EXPECT_DOUBLE_EQ(view->scrollOffsetX, 0.0);
    EXPECT_EQ(view->isLeftArrowShown, 0);
    EXPECT_EQ(view->isRightArrowShown, 1);
    EXPECT_NE(view->textClipRegion, view->totalClipRegionIndex);
    const kor::CRectangle clip = regionRect(view, view->textClipRegion);
    EXPECT_DOUBLE_EQ(clip.x, 0.0);
    EXPECT_DOUBLE_EQ(clip.width, 188.0);
    EXPECT_DOUBLE_EQ(clip.height, 20.0);
}

TEST_F(TextAutoScrollTest, LeavingGlidesBackAndReleasesTheTimerAfter66Ticks) {
    CRecordingAutoScroll* view = label("label", std::string(30, 'x'));
    EXPECT_EQ(run(view, "mouse-enter"), std::vector<std::string>{});
    EXPECT_EQ(mouse(view, "mouse-move", 200, 5), std::vector<std::string>{});
    view->scrollPosition = 1.0;
    EXPECT_EQ(run(view, "mouse-exit"), std::vector<std::string>{});
    EXPECT_EQ(view->isStopRequested, 1);
    // Entering again while the timer lives keeps it.
    kor::CObject* timer = view->autoScrollTimer;
    EXPECT_EQ(run(view, "mouse-enter"), std::vector<std::string>{});
    EXPECT_EQ(view->autoScrollTimer, timer);
    EXPECT_EQ(view->isStopRequested, 1);
    EXPECT_EQ(run(view, "mouse-exit"), std::vector<std::string>{});
    view->scrollPosition = 1.0;
    int ticks = 0;
    while (view->autoScrollTimer != nullptr && ticks < 200) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 66);
    EXPECT_EQ(view->isStopRequested, 0);
    EXPECT_NEAR(view->scrollOffsetX, 0.0, 1e-9);
    runLoop();
    EXPECT_EQ(root->findObjectInternal("ui.main.label.auto-scroll-timer"), nullptr);
}

TEST_F(TextAutoScrollTest, ASmallOverflowShowsNoArrowAndAFittingTextResetsAtOnce) {
    // 21 glyphs (210 pixels) overflow the 200 by 10.
    CRecordingAutoScroll* view = label("label", std::string(21, 'x'));
    EXPECT_DOUBLE_EQ(view->overflow, 10.0);
    view->mouseRatio = 1.0;
    view->scrollPosition = 1.0;
    EXPECT_EQ(takeChain(view->advanceAutoScroll()), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(view->scrollOffsetX, -10.0);
    EXPECT_EQ(view->isLeftArrowShown, 1);
    // The text changes and fits: the offset and the arrows go at once.
    EXPECT_EQ(takeChain(view->setAttribute("title", "short", true)), std::vector<std::string>{});
    layoutNow();
    EXPECT_DOUBLE_EQ(view->overflow, 0.0);
    EXPECT_DOUBLE_EQ(view->scrollOffsetX, 0.0);
    EXPECT_EQ(view->isLeftArrowShown, 0);
    EXPECT_EQ(view->isRightArrowShown, 0);
    // An overflow of one pixel or less scrolls at most that far and shows no arrow.
    view->overflow = 1.0;
    view->mouseRatio = 1.0;
    view->scrollPosition = 1.0;
    EXPECT_EQ(takeChain(view->advanceAutoScroll()), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(view->scrollOffsetX, -1.0);
    EXPECT_EQ(view->isLeftArrowShown, 0);
    EXPECT_EQ(view->isRightArrowShown, 0);
}

TEST_F(TextAutoScrollTest, AViewWithoutItsArrowsFailsItsChildInitialisation) {
    const std::vector<std::string> lines = addFailing(rootPaint, "bare", {{"title", "x"}}, "test:auto-scroll");
    ASSERT_FALSE(lines.empty());
    bool named = false;
    for (const std::string& line : lines)
        named = named || line.find("auto-scroll-arrow-left") != std::string::npos;
    EXPECT_TRUE(named);
}

} // namespace
