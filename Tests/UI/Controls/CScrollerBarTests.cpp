// The scroller bar over a scrollable view on the headless window system: the
// clamping and the change threshold of its offset and ratio, the minimum thumb and
// how it follows the visible part, zooming about the centre and at either end,
// the container shown while the content does not fit, auto-repeat on its timer,
// paging, thumb drags, snapshots and the wheel, through events and injected input.
#include "UI/Controls/CScrollerBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Services/CTimer.h"
#include "Platform/CarbonEvents.h"
#include "Support/GoldenImages.h"
#include "UI/Views/CViewArea.h"
#include "UI/Window/WindowFixture.h"

namespace kortest {
namespace {

using kor::CScrollerBar;

class ScrollerBarTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        registerClass<CScrollerBar>("ui:scroller-bar");
        window = openWindow("main", 300, 450);
    }

    // A scrollable view "list" at (10, 20), 200 × listHeight, with a container
    // "scroller-v" of width 20 along its right side (state "shown") and the bar.
    CScrollerBar* makeBar(int listHeight, Attributes barMore = {}) {
        const std::string h = std::to_string(listHeight);
        const std::string name = "list" + std::to_string(lists++);
        list = add<CPaintView>(rootOf(window), name.c_str(),
                               {{"placement", "overlay"}, {"outer-border", "L10 T20"}, {"width", "200"},
                                {"height", h.c_str()}, {"is-scrollable", "true"}},
                               "test:paint");
        container = add<CPaintView>(list, "scroller-v",
                                    {{"placement", "scroller-v"}, {"scrolled-view", "^"}, {"width", "20"}, {"height", "full"}},
                                    "test:paint");
        add<kor::CObject>(container, "shown", {{"state-name", "shown"}}, "ui:view-state");
        kor::CMap<kor::CString, kor::CAttribute> attributes =
            attributeMap({{"is-vertical", "true"}, {"placement", "full"}, {"width", "full"}, {"height", "full"}, {"scroll-fps", "16"}});
        for (const auto& [key, value] : barMore)
            attributes.insertNode(kor::CString(key))->value.setString(kor::CString(value));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(container->createChild(made, "ui:scroller-bar", "bar", false, nullptr, &attributes)),
                  std::vector<std::string>{});
        relayoutAll();
        return dynamic_cast<CScrollerBar*>(made);
    }
    void relayoutAll() {
        CView* root = rootOf(window);
        root->viewArea->addToUpdateList();
        EXPECT_EQ(takeChain(root->viewArea->updateDelayedOperations()), std::vector<std::string>{});
    }
    static double listOffset(CView* v) { return v->getDoubleAttribute("offset-y", -1.0); }
    static double listRatio(CView* v) { return v->getDoubleAttribute("ratio-y", -1.0); }
    static bool shown(CView* v) { return v->activeStates.findNode(kor::CString("shown")) != nullptr; }
    static unsigned long event(CScrollerBar* bar, const char* name, Attributes args = {}) {
        kor::CMap<kor::CString, kor::CAttribute> map = attributeMap(args);
        return bar->runEvent(kor::CString(name), map);
    }
    static std::vector<std::string> call(CScrollerBar* bar, const char* name, Attributes args = {}) {
        return takeChain(event(bar, name, args));
    }
    // An event with number parameters (NaN and infinities as they are).
    static std::vector<std::string> callNumbers(CScrollerBar* bar, const char* name,
                                                std::vector<std::pair<const char*, double>> args) {
        kor::CMap<kor::CString, kor::CAttribute> map;
        for (const auto& [key, value] : args)
            map.insertNode(kor::CString(key))->value.setDouble(value);
        return takeChain(bar->runEvent(kor::CString(name), map));
    }
    // Where the headless window system has the mouse.
    static std::pair<int, int> globalMouse() {
        Point now = {0, 0};
        GetGlobalMouse(&now);
        return {now.h, now.v};
    }
    void tick(CScrollerBar* bar) { ASSERT_EQ(takeChain(bar->scrollTimer->sendEvent("tick", false)), std::vector<std::string>{}); }

    CWindow* window = nullptr;
    int lists = 0;
    CPaintView* list = nullptr;
    CPaintView* container = nullptr;
};

TEST_F(ScrollerBarTest, FindsItsViewAndMeasuresItsLength) {
    CScrollerBar* bar = makeBar(400);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->scrolledView, list);
    EXPECT_DOUBLE_EQ(bar->barLength(), 400.0);
    EXPECT_EQ(bar->scrollOffset, 0.0);
    EXPECT_EQ(bar->scrollRatio, 1.0);
    EXPECT_EQ(bar->thumbLength, 1.0);
}

TEST_F(ScrollerBarTest, OffsetAndRatioRequestsAreClamped) {
    CScrollerBar* bar = makeBar(400);
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.25, 0, true)), std::vector<std::string>{});
    struct Case {
        double request, offset;
    };
    for (const Case& c : {Case{-0.5, 0.0}, Case{0.3, 0.3}, Case{0.9, 0.75}, Case{1e9, 0.75}, Case{0.1, 0.1}}) {
        ASSERT_EQ(takeChain(bar->setScrollOffset(c.request, true, true)), std::vector<std::string>{});
        EXPECT_DOUBLE_EQ(bar->scrollOffset, c.offset) << c.request;
        EXPECT_DOUBLE_EQ(listOffset(list), c.offset) << c.request;
    }
    const double minRatio = list->viewArea->minRatioY;
    for (const auto& [request, ratio] : {std::pair{-1.0, minRatio}, std::pair{0.0, minRatio}, std::pair{0.5, 0.5},
                                         std::pair{3.0, 1.0}}) {
        ASSERT_EQ(takeChain(bar->setScrollRatio(request, -1, true)), std::vector<std::string>{});
        EXPECT_NEAR(bar->scrollRatio, std::min(ratio, 1.0 - bar->scrollOffset), 1e-12) << request;
        EXPECT_NEAR(listRatio(list), bar->scrollRatio, 1e-6) << request;
    }
}

TEST_F(ScrollerBarTest, ChangesWithinTheEpsilonWriteAndRedrawNothing) {
    CScrollerBar* bar = makeBar(400);
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.5, 0, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.25, true, true)), std::vector<std::string>{});
    bar->isRedrawAll = 0;
    list->setAttribute("offset-y", "marker", false);
    list->setAttribute("ratio-y", "marker", false);
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.25 + 2e-16, true, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.5 - 2e-16, 0, true)), std::vector<std::string>{});
    EXPECT_EQ(bar->isRedrawAll, 0);
    EXPECT_EQ(str(list->getStringAttribute("offset-y")), "marker");
    EXPECT_EQ(str(list->getStringAttribute("ratio-y")), "marker");
    EXPECT_EQ(bar->scrollOffset, 0.25);
    // A real change writes and redraws.
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.25 + 1e-9, true, true)), std::vector<std::string>{});
    EXPECT_EQ(bar->isRedrawAll, 1);
    EXPECT_NEAR(listOffset(list), 0.25, 1e-8);
}

TEST_F(ScrollerBarTest, AShortVisiblePartKeepsTheMinimumThumbWhichFollowsAtHalfSpeedUntilPushed) {
    CScrollerBar* bar = makeBar(400);
    // Zooming from the whole content keeps the centre: the offset becomes 0.475.
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.05, 0, true)), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(bar->scrollOffset, 0.475);
    EXPECT_DOUBLE_EQ(bar->thumbLength, 0.1); // 40 px of 400
    EXPECT_DOUBLE_EQ(bar->thumbStart, 0.45);
    EXPECT_DOUBLE_EQ(bar->bodyArea.height, 40.0);
    struct Step {
        double offset, thumbStart;
    };
    // Half of each step until the real range reaches the thumb's end at 0.525,
    // then pushed so that the thumb ends where the real range ends.
    for (const Step& s : {Step{0.5, 0.4625}, Step{0.525, 0.475}, Step{0.55, 0.5}, Step{0.575, 0.525},
                          Step{0.55, 0.5125}, Step{0.0, 0.0}}) {
        ASSERT_EQ(takeChain(bar->setScrollOffset(s.offset, true, true)), std::vector<std::string>{});
        EXPECT_NEAR(bar->thumbStart, s.thumbStart, 1e-12) << s.offset;
        EXPECT_LE(bar->thumbStart, bar->scrollOffset + 1e-12);
        EXPECT_GE(bar->thumbStart + bar->thumbLength, bar->scrollOffset + bar->scrollRatio - 1e-12);
    }
}

// The minimum thumb is 40 pixels of the bar as it is now: a bar that shrinks or
// grows with its view while the ratio stays keeps a thumb of 40 pixels at least,
// which still holds the visible part, and one that grows back shows the ratio again.
TEST_F(ScrollerBarTest, TheMinimumThumbFollowsTheBarsLengthWhileTheRatioStays) {
    struct Case {
        double ratio, offset;
        int height;          // the bar's new length
        double thumbPixels;  // the thumb's length along the new bar
    };
    for (const Case& c : {Case{0.15, 0.2, 200, 40.0}, Case{0.05, 0.475, 200, 40.0}, Case{0.05, 0.95, 100, 40.0},
                          Case{0.15, 0.0, 800, 120.0}, Case{0.05, 0.5, 800, 40.0}}) {
        SCOPED_TRACE(c.height);
        CScrollerBar* bar = makeBar(400);
        ASSERT_EQ(takeChain(bar->setScrollRatio(c.ratio, 0, true)), std::vector<std::string>{});
        ASSERT_EQ(takeChain(bar->setScrollOffset(c.offset, true, true)), std::vector<std::string>{});
        list->setAttribute("height", std::to_string(c.height).c_str(), true);
        relayoutAll();
        ASSERT_DOUBLE_EQ(bar->barLength(), c.height);
        EXPECT_NEAR(bar->scrollRatio, c.ratio, 1e-7); // the view keeps it as a float
        EXPECT_NEAR(bar->thumbLength * c.height, c.thumbPixels, 1e-4);
        EXPECT_NEAR(bar->bodyArea.height, c.thumbPixels, 1e-4);
        EXPECT_LE(bar->thumbStart, bar->scrollOffset + 1e-12);
        EXPECT_GE(bar->thumbStart + bar->thumbLength, bar->scrollOffset + bar->scrollRatio - 1e-12);
        EXPECT_GE(bar->thumbStart, 0.0);
        EXPECT_LE(bar->thumbStart + bar->thumbLength, 1.0 + 1e-12);
        // Another layout of the same length leaves the thumb where it is.
        const double start = bar->thumbStart;
        relayoutAll();
        EXPECT_EQ(bar->thumbStart, start);
        list->setAttribute("is-hidden", "true", true);
    }
}

TEST_F(ScrollerBarTest, ZoomingAboutTheCentreSnapsAnOffsetFarBeyondTheNewEnd) {
    struct Case {
        double offset, ratio, newRatio, newOffset;
    };
    const Case cases[] = {
        {0.2, 0.1, 0.3, 0.1},   // the centre stays: 0.2 − 0.2 / 2
        {0.9, 0.1, 0.5, 0.5},   // 0.9 is more than 0.01 beyond 1 − 0.5: snapped
        {0.4, 0.5, 0.595, 0.3525}, // 0.4 is within 0.01 of 0.405: the centre rule
        {0.5, 0.5, 0.2, 0.65},
    };
    for (const Case& c : cases) {
        CScrollerBar* bar = makeBar(400);
        ASSERT_EQ(takeChain(bar->setScrollRatio(c.ratio, -1, true)), std::vector<std::string>{});
        ASSERT_EQ(takeChain(bar->setScrollOffset(c.offset, true, true)), std::vector<std::string>{});
        ASSERT_DOUBLE_EQ(bar->scrollOffset, c.offset);
        ASSERT_EQ(takeChain(bar->setScrollRatio(c.newRatio, 0, true)), std::vector<std::string>{});
        EXPECT_NEAR(bar->scrollOffset, c.newOffset, 1e-12) << c.offset << " " << c.newRatio;
        EXPECT_NEAR(listOffset(list), c.newOffset, 1e-6);
        EXPECT_NEAR(listRatio(list), c.newRatio, 1e-6);
        list->setAttribute("is-hidden", "true", true);
    }
}

TEST_F(ScrollerBarTest, TheHandlesZoomAtOneEndWithinTheContent) {
    CScrollerBar* bar = makeBar(400, {{"is-resizeable", "true"}});
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.5, -1, true)), std::vector<std::string>{});
    ASSERT_DOUBLE_EQ(bar->scrollOffset, 0.0);
    // The start handle towards the start at offset 0: the ratio cannot grow.
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.6, 1, true)), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(bar->scrollRatio, 0.5);
    EXPECT_DOUBLE_EQ(bar->scrollOffset, 0.0);
    // The end handle beyond the end is held to 1 − offset.
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.3, true, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.9, -1, true)), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(bar->scrollRatio, 0.7);
    EXPECT_DOUBLE_EQ(bar->scrollOffset, 0.3);
    EXPECT_NEAR(listRatio(list), 0.7, 1e-6);
    // The start handle keeps the end: ratio 0.7 → 0.5 moves the offset to 0.5.
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.5, 1, true)), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(bar->scrollRatio, 0.5);
    EXPECT_DOUBLE_EQ(bar->scrollOffset, 0.5);
    EXPECT_NEAR(listOffset(list), 0.5, 1e-6);
    // The container of a resizeable bar stays shown, even at ratio 1.
    ASSERT_EQ(takeChain(bar->setScrollRatio(1.0, 0, true)), std::vector<std::string>{});
    EXPECT_TRUE(shown(container));
}

TEST_F(ScrollerBarTest, EventsScrollAndOnlyAResizeableBarChangesTheRatio) {
    CScrollerBar* bar = makeBar(400);
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.2, -1, true)), std::vector<std::string>{});
    EXPECT_EQ(call(bar, "change-ratio-by", {{"delta", "0.3"}}), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(bar->scrollRatio, 0.2);
    EXPECT_EQ(call(bar, "scroll", {{"offset", "0.5"}}), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(listOffset(list), 0.5);
    EXPECT_EQ(call(bar, "scroll-by", {{"delta", "-0.2"}}), std::vector<std::string>{});
    EXPECT_NEAR(listOffset(list), 0.3, 1e-12);
    // "scroll" without an offset goes to the start.
    EXPECT_EQ(call(bar, "scroll"), std::vector<std::string>{});
    EXPECT_EQ(listOffset(list), 0.0);
    list->setAttribute("is-hidden", "true", true);
    CScrollerBar* zoomer = makeBar(400, {{"is-resizeable", "true"}});
    ASSERT_EQ(takeChain(zoomer->setScrollRatio(0.2, -1, true)), std::vector<std::string>{});
    EXPECT_EQ(call(zoomer, "change-ratio-by", {{"delta", "0.3"}}), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(zoomer->scrollRatio, 0.5);
}

TEST_F(ScrollerBarTest, TheContainerShowsWhileTheContentDoesNotFit) {
    CScrollerBar* bar = makeBar(400);
    EXPECT_FALSE(shown(container));
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.5, 0, true)), std::vector<std::string>{});
    EXPECT_TRUE(shown(container));
    ASSERT_EQ(takeChain(bar->setScrollRatio(1.0, 0, true)), std::vector<std::string>{});
    EXPECT_FALSE(shown(container));
}

TEST_F(ScrollerBarTest, ABarShorterThanTheMinimumThumbHasAThumbLongerThanItself) {
    CScrollerBar* bar = makeBar(30);
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.2, 0, true)), std::vector<std::string>{});
    EXPECT_GT(bar->thumbLength, 1.0);
    EXPECT_DOUBLE_EQ(bar->thumbLength * 30.0, 40.0);
}

TEST_F(ScrollerBarTest, AutoRepeatStepsAtOnceThenWaitsFourTicksThenStepsEveryTick) {
    CScrollerBar* bar = makeBar(400);
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.05, 0, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.0, true, true)), std::vector<std::string>{});
    EXPECT_EQ(call(bar, "scroll-start", {{"delta", "0.1"}}), std::vector<std::string>{});
    std::vector<double> offsets{bar->scrollOffset};
    for (int i = 0; i < 6; ++i) {
        tick(bar);
        offsets.push_back(bar->scrollOffset);
    }
    const std::vector<double> expected{0.01, 0.01, 0.01, 0.01, 0.01, 0.02, 0.03};
    ASSERT_EQ(offsets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(offsets[i], expected[i], 1e-12) << "tick " << i;
    // A second start without a stop: still one step per tick.
    EXPECT_EQ(call(bar, "scroll-start", {{"delta", "0.1"}}), std::vector<std::string>{});
    EXPECT_NEAR(bar->scrollOffset, 0.04, 1e-12);
    for (int i = 0; i < 5; ++i)
        tick(bar);
    EXPECT_NEAR(bar->scrollOffset, 0.05, 1e-12);
    EXPECT_EQ(call(bar, "scroll-stop"), std::vector<std::string>{});
    tick(bar);
    EXPECT_NEAR(bar->scrollOffset, 0.05, 1e-12);
    EXPECT_EQ(bar->scrollDelay, 0);
}

TEST_F(ScrollerBarTest, APressInTheTrackPagesALeftOneOnly) {
    CScrollerBar* bar = makeBar(400);
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.2, -1, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.6, true, true)), std::vector<std::string>{});
    // Thumb at 240..320 px; a right press above it does nothing.
    EXPECT_EQ(call(bar, "mouse-press-r", {{"x", "10"}, {"y", "100"}}), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(bar->scrollOffset, 0.6);
    EXPECT_EQ(bar->dragArea, CScrollerBar::AreaNone);
    EXPECT_EQ(call(bar, "mouse-release-r", {{"x", "10"}, {"y", "100"}}), std::vector<std::string>{});
    // A left press there steps one page back at once.
    EXPECT_EQ(call(bar, "mouse-press", {{"x", "10"}, {"y", "100"}}), std::vector<std::string>{});
    EXPECT_NEAR(bar->scrollOffset, 0.4, 1e-12);
    for (int i = 0; i < 4; ++i)
        tick(bar);
    EXPECT_NEAR(bar->scrollOffset, 0.4, 1e-12);
    tick(bar);
    EXPECT_NEAR(bar->scrollOffset, 0.2, 1e-12);
    EXPECT_EQ(call(bar, "mouse-release", {{"x", "10"}, {"y", "100"}}), std::vector<std::string>{});
    tick(bar);
    EXPECT_NEAR(bar->scrollOffset, 0.2, 1e-12);
    // Below the thumb (now 80..160 px) a page forward.
    EXPECT_EQ(call(bar, "mouse-press", {{"x", "10"}, {"y", "390"}}), std::vector<std::string>{});
    EXPECT_NEAR(bar->scrollOffset, 0.4, 1e-12);
    EXPECT_EQ(call(bar, "mouse-release", {{"x", "10"}, {"y", "390"}}), std::vector<std::string>{});
}

TEST_F(ScrollerBarTest, APressOnTheThumbHidesTheCursorOnlyWhenTheThumbIsEnlarged) {
    struct Case {
        double ratio;
        bool hides;
    };
    for (const Case& c : {Case{0.5, false}, Case{0.05, true}}) {
        CScrollerBar* bar = makeBar(400);
        ASSERT_EQ(takeChain(bar->setScrollRatio(c.ratio, 0, true)), std::vector<std::string>{});
        const double y = bar->bodyArea.y + bar->bodyArea.height / 2.0;
        EXPECT_EQ(call(bar, "mouse-press", {{"x", "10"}, {"y", std::to_string(y).c_str()}}),
                  std::vector<std::string>{});
        EXPECT_EQ(bar->dragArea, CScrollerBar::AreaBody);
        EXPECT_EQ(bar->isDragHidingCursor, c.hides) << c.ratio;
        // The drag's limits keep the offset within 0 .. 1 − ratio.
        EXPECT_DOUBLE_EQ(bar->dragInfo.minY, -bar->scrollOffset * 400.0);
        EXPECT_DOUBLE_EQ(bar->dragInfo.maxY, (1.0 - bar->scrollRatio - bar->scrollOffset) * 400.0);
        EXPECT_EQ(call(bar, "mouse-release", {{"x", "10"}, {"y", "0"}}), std::vector<std::string>{});
        EXPECT_EQ(bar->dragArea, CScrollerBar::AreaNone);
        list->setAttribute("is-hidden", "true", true);
    }
}

TEST_F(ScrollerBarTest, ADoubleClickSwitchesToTheWholeContentAndBack) {
    CScrollerBar* bar = makeBar(400, {{"is-snapshots-enabled", "true"}});
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.25, -1, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.5, true, true)), std::vector<std::string>{});
    relayoutAll();
    const Attributes click = {{"x", "10"}, {"y", "250"}, {"is-double-click", "true"}};
    EXPECT_EQ(call(bar, "mouse-press", click), std::vector<std::string>{});
    EXPECT_EQ(bar->dragArea, CScrollerBar::AreaNone);
    EXPECT_DOUBLE_EQ(listOffset(list), 0.0);
    EXPECT_DOUBLE_EQ(listRatio(list), 1.0);
    EXPECT_DOUBLE_EQ(bar->scrollRatio, 1.0);
    EXPECT_EQ(call(bar, "mouse-release", click), std::vector<std::string>{});
    relayoutAll();
    EXPECT_EQ(call(bar, "mouse-press", click), std::vector<std::string>{});
    EXPECT_NEAR(listOffset(list), 0.5, 1e-6);
    EXPECT_NEAR(listRatio(list), 0.25, 1e-6);
    EXPECT_NEAR(bar->scrollOffset, 0.5, 1e-6);
    EXPECT_NEAR(bar->scrollRatio, 0.25, 1e-6);
    EXPECT_EQ(call(bar, "mouse-release", click), std::vector<std::string>{});
    list->setAttribute("is-hidden", "true", true);
    // Without snapshots a double-click is a press: here on the thumb, a drag.
    CScrollerBar* plain = makeBar(400);
    ASSERT_EQ(takeChain(plain->setScrollRatio(0.25, -1, true)), std::vector<std::string>{});
    EXPECT_EQ(call(plain, "mouse-press", {{"x", "10"}, {"y", "20"}, {"is-double-click", "true"}}),
              std::vector<std::string>{});
    EXPECT_EQ(plain->dragArea, CScrollerBar::AreaBody);
    EXPECT_EQ(call(plain, "mouse-release", {{"x", "10"}, {"y", "20"}}), std::vector<std::string>{});
}

TEST_F(ScrollerBarTest, TheWheelScrollsZoomsOnAResizeableBarAndWaitsForADrag) {
    CScrollerBar* bar = makeBar(400);
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.2, -1, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.5, true, true)), std::vector<std::string>{});
    EXPECT_EQ(call(bar, "mouse-wheel", {{"x", "10"}, {"y", "5"}, {"delta", "1"}}), std::vector<std::string>{});
    EXPECT_NEAR(listOffset(list), 0.4, 1e-12);
    bar->dragArea = CScrollerBar::AreaBody;
    EXPECT_EQ(call(bar, "mouse-wheel", {{"x", "10"}, {"y", "5"}, {"delta", "1"}}), std::vector<std::string>{});
    EXPECT_NEAR(listOffset(list), 0.4, 1e-12);
    bar->dragArea = CScrollerBar::AreaNone;
    list->setAttribute("is-hidden", "true", true);
    CScrollerBar* zoomer = makeBar(400, {{"is-resizeable", "true"}});
    ASSERT_EQ(takeChain(zoomer->setScrollRatio(0.2, -1, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(zoomer->setScrollOffset(0.5, true, true)), std::vector<std::string>{});
    EXPECT_EQ(call(zoomer, "mouse-wheel", {{"x", "10"}, {"y", "5"}, {"delta", "1"}}), std::vector<std::string>{});
    EXPECT_NEAR(listRatio(list), 0.3, 1e-6);
    EXPECT_NEAR(listOffset(list), 0.45, 1e-6); // the centre 0.6 kept
}

TEST_F(ScrollerBarTest, DraggingTheThumbWithTheMouseScrollsTheViewInStep) {
    CScrollerBar* bar = makeBar(400);
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.25, -1, true)), std::vector<std::string>{});
    relayoutAll();
    // The list's top at window y 20, the bar at x 190..210; the thumb 0..100 px.
    ASSERT_EQ(InjectMouseDown(200, 70, kEventMouseButtonPrimary), noErr);
    EXPECT_EQ(bar->dragArea, CScrollerBar::AreaBody);
    for (int y = 80; y <= 420; y += 40) {
        InjectMouseMove(200, y);
        relayoutAll();
        EXPECT_NEAR(bar->scrollOffset, std::min(0.75, (y - 70) / 400.0), 1e-9) << y;
        EXPECT_NEAR(listOffset(list), bar->scrollOffset, 1e-9) << y;
        EXPECT_NEAR(bar->thumbStart, bar->scrollOffset, 1e-9) << y;
        EXPECT_NEAR(list->viewArea->getValue(kor::CViewArea::VarVirtualOffsetY), bar->scrollOffset, 1e-6) << y;
    }
    InjectMouseUp(200, 420, kEventMouseButtonPrimary);
    EXPECT_EQ(bar->dragArea, CScrollerBar::AreaNone);
}

TEST_F(ScrollerBarTest, TheRealRangeIsMarkedInvertedInsideTheThumb) {
    CScrollerBar* bar = makeBar(400, {{"is-show-real-range", "true"}});
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.05, 0, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.2, true, true)), std::vector<std::string>{});
    // Across: from 0.4 of the bar's 20 pixels, 0.2 of them; along: the real range.
    const kor::CRectangle& total = bar->viewArea->totalRect;
    kor::CRectangle mark = bar->clipRegions[bar->realRangeRegion]->requestedRect;
    mark.x -= total.x;
    mark.y -= total.y;
    EXPECT_DOUBLE_EQ(mark.x, 8.0);
    EXPECT_DOUBLE_EQ(mark.width, 4.0);
    EXPECT_DOUBLE_EQ(mark.y, 80.0);
    EXPECT_DOUBLE_EQ(mark.height, 20.0);
    EXPECT_LE(bar->bodyArea.y, mark.y);
    EXPECT_GE(bar->bodyArea.y + bar->bodyArea.height, mark.y + mark.height);
    relayoutAll();
    const Framebuffer picture = renderWindow();
    const int left = static_cast<int>(total.x), top = static_cast<int>(total.y);
    // Inside the mark each pixel is the inverse of its neighbour beside the mark.
    for (int y : {80, 90, 99}) {
        const uint8_t* inside = picture.pixel(left + 9, top + y);
        const uint8_t* beside = picture.pixel(left + 3, top + y);
        EXPECT_EQ(inside[1], beside[1] ^ 0xFF) << y;
        EXPECT_EQ(inside[2], beside[2] ^ 0xFF) << y;
        EXPECT_EQ(inside[3], beside[3] ^ 0x40) << y;
    }
    // Above and below the real range nothing is inverted.
    for (int y : {78, 101}) {
        const uint8_t* outside = picture.pixel(left + 9, top + y);
        const uint8_t* beside = picture.pixel(left + 3, top + y);
        EXPECT_EQ(outside[1], beside[1]) << y;
        EXPECT_EQ(outside[3], beside[3]) << y;
    }
}

// In a popup window a move with the left button down starts a drag of the thumb
// without a press on the bar (the press was on the opener); it never pages, it does
// not hide the cursor, and leaving the bar ends it.
TEST_F(ScrollerBarTest, InAPopupWindowAMoveWithTheButtonDownDragsUntilTheMouseLeaves) {
    struct Case {
        bool popup;
        int button;
        bool drags;
    };
    for (const Case& c : {Case{true, 76, true}, Case{true, 0, false}, Case{false, 76, false}}) {
        SCOPED_TRACE(std::to_string(c.popup) + " " + std::to_string(c.button));
        rootOf(window)->setAttribute("is-popup-window", c.popup ? "true" : "false", false);
        CScrollerBar* bar = makeBar(400);
        ASSERT_EQ(takeChain(bar->setScrollRatio(0.05, 0, true)), std::vector<std::string>{});
        ASSERT_EQ(takeChain(bar->setScrollOffset(0.2, true, true)), std::vector<std::string>{});
        const double start = bar->scrollOffset;
        kor::CHIDInfo& hid = sharedData->hidInfo;
        // Over the track before the thumb: no paging.
        hid.eventCursorY = 100;
        EXPECT_EQ(callNumbers(bar, "mouse-move", {{"x", 10}, {"y", 5}, {"button", c.button}}),
                  std::vector<std::string>{});
        EXPECT_EQ(bar->dragArea, CScrollerBar::AreaNone);
        EXPECT_DOUBLE_EQ(bar->scrollOffset, start);
        const double onThumb = bar->bodyArea.y + 5;
        hid.eventCursorY = 200;
        EXPECT_EQ(callNumbers(bar, "mouse-move", {{"x", 10}, {"y", onThumb}, {"button", c.button}}),
                  std::vector<std::string>{});
        EXPECT_EQ(bar->dragArea, c.drags ? CScrollerBar::AreaBody : CScrollerBar::AreaNone);
        EXPECT_EQ(bar->isPopupDrag, c.popup && c.button == 76);
        EXPECT_FALSE(bar->isDragHidingCursor); // the thumb is enlarged, but a popup drag shows the cursor
        hid.eventCursorY = 240;
        EXPECT_EQ(callNumbers(bar, "mouse-move", {{"x", 10}, {"y", onThumb + 40}, {"button", c.button}}),
                  std::vector<std::string>{});
        EXPECT_NEAR(bar->scrollOffset, c.drags ? start + 0.1 : start, 1e-12);
        EXPECT_NEAR(listOffset(list), bar->scrollOffset, 1e-12);
        EXPECT_EQ(takeChain(bar->runEvent(kor::CString("mouse-exit"))), std::vector<std::string>{});
        EXPECT_EQ(bar->dragArea, c.popup && c.button == 76 ? CScrollerBar::AreaNone : bar->dragArea);
        EXPECT_EQ(bar->dragInfo.isActive, 0);
        EXPECT_EQ(bar->hoverArea, CScrollerBar::AreaNone);
        list->setAttribute("is-hidden", "true", true);
    }
}

// A right-button drag of the thumb zooms a resizeable bar about the centre
// (upwards widens the visible part) and scrolls one that is not resizeable.
TEST_F(ScrollerBarTest, ARightDragOfTheThumbZoomsOnlyAResizeableBar) {
    struct Case {
        bool resizeable;
        int dy;
        double ratio, offset;
    };
    const Case cases[] = {
        {true, -40, 0.6, 0.2},  // 40 pixels up: the ratio grows by 0.1, the offset gives half
        {true, 40, 0.4, 0.3},
        {false, 40, 0.5, 0.35}, // a plain bar scrolls by 40 of 400 pixels
        {false, -40, 0.5, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resizeable) + " " + std::to_string(c.dy));
        CScrollerBar* bar = makeBar(400, {{"is-resizeable", c.resizeable ? "true" : "false"}});
        ASSERT_EQ(takeChain(bar->setScrollRatio(0.5, -1, true)), std::vector<std::string>{});
        ASSERT_EQ(takeChain(bar->setScrollOffset(0.25, true, true)), std::vector<std::string>{});
        relayoutAll();
        const double x = window->originX + 200, y = window->originY + 20 + bar->bodyArea.y + bar->bodyArea.height / 2;
        InjectMouseMove(x, y);
        ASSERT_EQ(InjectMouseDown(x, y, kEventMouseButtonSecondary), noErr);
        EXPECT_EQ(bar->dragArea, CScrollerBar::AreaBody);
        EXPECT_TRUE(bar->isDragHidingCursor); // a right drag always hides it
        InjectMouseMove(x, y + c.dy / 2.0);
        InjectMouseMove(x, y + c.dy);
        EXPECT_NEAR(bar->scrollRatio, c.ratio, 1e-9);
        EXPECT_NEAR(bar->scrollOffset, c.offset, 1e-9);
        EXPECT_NEAR(listRatio(list), c.ratio, 1e-9);
        EXPECT_NEAR(listOffset(list), c.offset, 1e-9);
        InjectMouseUp(x, y + c.dy, kEventMouseButtonSecondary);
        EXPECT_EQ(bar->dragArea, CScrollerBar::AreaNone);
        list->setAttribute("is-hidden", "true", true);
        relayoutAll();
    }
}

// On release the cursor goes to the centre of the dragged area when the drag hid
// it (an enlarged thumb), and stays where it was let go otherwise. A bar that does
// not intercept the mouse hears of a release over another view as a cancel, which
// ends its drag the same way.
TEST_F(ScrollerBarTest, TheEndOfAHidingDragPutsTheCursorOnTheThumbsCentre) {
    struct Case {
        double ratio;
        bool intercepting;
        bool centred;
    };
    for (const Case& c : {Case{0.05, true, true}, Case{0.5, true, false}, Case{0.05, false, true},
                          Case{0.5, false, false}}) {
        SCOPED_TRACE(std::to_string(c.ratio) + (c.intercepting ? " intercepting" : " cancelled"));
        CScrollerBar* bar = makeBar(400, {{"is-intercepting", c.intercepting ? "true" : "false"}});
        ASSERT_EQ(takeChain(bar->setScrollRatio(c.ratio, -1, true)), std::vector<std::string>{});
        relayoutAll();
        const double x = window->originX + 195, y = window->originY + 20 + bar->bodyArea.y + 10;
        InjectMouseMove(x, y);
        ASSERT_EQ(InjectMouseDown(x, y, kEventMouseButtonPrimary), noErr);
        ASSERT_EQ(bar->dragArea, CScrollerBar::AreaBody);
        EXPECT_EQ(bar->isDragHidingCursor, c.centred);
        InjectMouseMove(x, y + 100);
        EXPECT_GT(bar->scrollOffset, 0.0);
        EXPECT_EQ(sharedData->hidInfo.isCursorVisible == 0, c.centred);
        // Let go to the right of the bar, over the window's root.
        InjectMouseMove(x + 30, y + 100);
        InjectMouseUp(x + 30, y + 100, kEventMouseButtonPrimary);
        EXPECT_EQ(bar->dragArea, CScrollerBar::AreaNone);
        EXPECT_EQ(bar->dragInfo.isActive, 0);
        const kor::CRectangle& total = bar->viewArea->totalRect;
        const std::pair<int, int> expected =
            c.centred ? std::pair<int, int>{static_cast<int>(std::lround(window->originX + total.x + total.width / 2)),
                                            static_cast<int>(std::lround(window->originY + total.y + bar->bodyArea.y +
                                                                         bar->bodyArea.height / 2))}
                      : std::pair<int, int>{static_cast<int>(x + 30), static_cast<int>(y + 100)};
        const std::pair<int, int> now = globalMouse();
        EXPECT_NEAR(now.first, expected.first, 1);
        EXPECT_NEAR(now.second, expected.second, 1);
        EXPECT_NE(sharedData->hidInfo.isCursorVisible, 0);
        list->setAttribute("is-hidden", "true", true);
        relayoutAll();
    }
}

// A right press on the thumb let go elsewhere ends its drag too, the cursor put on
// the thumb's centre as after a right release.
TEST_F(ScrollerBarTest, ACancelledRightDragEnds) {
    CScrollerBar* bar = makeBar(400, {{"is-resizeable", "true"}});
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.5, -1, true)), std::vector<std::string>{});
    relayoutAll();
    EXPECT_EQ(call(bar, "mouse-press-r", {{"x", "10"}, {"y", "50"}}), std::vector<std::string>{});
    ASSERT_EQ(bar->dragArea, CScrollerBar::AreaBody);
    EXPECT_EQ(takeChain(bar->runEvent(kor::CString("mouse-cancel-r"))), std::vector<std::string>{});
    EXPECT_EQ(bar->dragArea, CScrollerBar::AreaNone);
    EXPECT_EQ(bar->dragInfo.isActive, 0);
    // The view's own changes are mirrored again.
    list->setAttribute("offset-y", 0.25, true);
    ASSERT_EQ(takeChain(list->redrawScrollers()), std::vector<std::string>{});
    relayoutAll();
    EXPECT_NEAR(bar->scrollOffset, 0.25, 1e-6);
}

// Numbers that are not finite count as 0, like missing ones: nothing written to
// the view is ever NaN or infinite.
TEST_F(ScrollerBarTest, NumbersThatAreNotFiniteCountAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CScrollerBar* bar = makeBar(400, {{"is-resizeable", "true"}});
    struct Case {
        const char* event;
        const char* name;
        double value;
        double offset, ratio; // afterwards, from offset 0.3 and ratio 0.2
    };
    const Case cases[] = {
        {"scroll-by", "delta", nan, 0.3, 0.2},      {"scroll-by", "delta", inf, 0.3, 0.2},
        {"scroll-by", "delta", -inf, 0.3, 0.2},     {"change-ratio-by", "delta", nan, 0.3, 0.2},
        {"change-ratio-by", "delta", inf, 0.3, 0.2}, {"mouse-wheel", "delta", nan, 0.3, 0.2},
        {"scroll-start", "delta", inf, 0.3, 0.2},   {"scroll", "offset", nan, 0.0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + std::to_string(c.value));
        ASSERT_EQ(takeChain(bar->setScrollRatio(0.2, -1, true)), std::vector<std::string>{});
        ASSERT_EQ(takeChain(bar->setScrollOffset(0.3, true, true)), std::vector<std::string>{});
        EXPECT_EQ(callNumbers(bar, c.event, {{c.name, c.value}, {"x", nan}, {"y", inf}}), std::vector<std::string>{});
        EXPECT_EQ(call(bar, "scroll-stop"), std::vector<std::string>{});
        EXPECT_NEAR(bar->scrollOffset, c.offset, 1e-12);
        EXPECT_NEAR(bar->scrollRatio, c.ratio, 1e-12);
        EXPECT_TRUE(std::isfinite(listOffset(list)));
        EXPECT_TRUE(std::isfinite(listRatio(list)));
        EXPECT_TRUE(std::isfinite(bar->thumbStart));
    }
    // Direct requests of NaN change nothing.
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.3, true, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(bar->setScrollOffset(nan, true, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(bar->setScrollRatio(nan, 0, true)), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(bar->scrollOffset, 0.3);
    EXPECT_DOUBLE_EQ(bar->scrollRatio, 0.2);
    // A press at a point that is not finite is a press at (0, 0): before the thumb, a page back.
    EXPECT_EQ(callNumbers(bar, "mouse-press", {{"x", nan}, {"y", -inf}}), std::vector<std::string>{});
    EXPECT_NEAR(bar->scrollOffset, 0.1, 1e-12);
    EXPECT_EQ(callNumbers(bar, "mouse-release", {{"x", nan}, {"y", nan}}), std::vector<std::string>{});
}

// A bar shorter than 0.1 pixel keeps the offset it is given but writes nothing to
// the view, and ignores ratio changes.
TEST_F(ScrollerBarTest, ABarWithoutLengthWritesNothing) {
    CScrollerBar* bar = makeBar(0);
    ASSERT_NE(bar, nullptr);
    ASSERT_LT(bar->barLength(), 0.1);
    list->setAttribute("offset-y", "marker", false);
    list->setAttribute("ratio-y", "marker", false);
    ASSERT_EQ(takeChain(bar->setScrollRatio(0.5, 0, true)), std::vector<std::string>{});
    EXPECT_EQ(bar->scrollRatio, 1.0);
    bar->scrollRatio = 0.5;
    ASSERT_EQ(takeChain(bar->setScrollOffset(0.25, true, true)), std::vector<std::string>{});
    EXPECT_EQ(bar->scrollOffset, 0.25);
    EXPECT_EQ(call(bar, "scroll-by", {{"delta", "0.1"}}), std::vector<std::string>{});
    EXPECT_NEAR(bar->scrollOffset, 0.35, 1e-12);
    EXPECT_EQ(str(list->getStringAttribute("offset-y")), "marker");
    EXPECT_EQ(str(list->getStringAttribute("ratio-y")), "marker");
}

} // namespace
} // namespace kortest
