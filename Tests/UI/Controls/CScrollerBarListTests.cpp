// A text-view list of 200 rows in a headless window, scrolled by the vertical
// scroller bar of a container like the product's ("scroller-v", from the
// templates of Tests/Data/UI/Scrollers.xml): the thumb dragged with the mouse, the
// prev and next buttons held down while the scroll timer ticks, and the wheel
// turned over the text. At every step the list shows the offset the bar holds and
// the thumb contains the visible part. The golden picture of the scrolled list at
// interface scale 1.0.
#include <algorithm>
#include <string>
#include <vector>

#include "Core/Objects/CAttrDoubler.h"
#include "Core/Streams/CResourceReader.h"
#include "Description_Scrollers_xml.h"
#include "Platform/EventLoop.h"
#include "Support/GoldenImages.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/ScrollerFixture.h"
#include "UI/Text/TextViewFixture.h"
#include "UI/Views/CViewArea.h"
#include "UI/Window/WindowFixture.h"

using namespace kortest;

namespace {

using kor::CScrollerBar;

// Per-channel tolerance of the golden picture: the same code draws it; only the
// rounding of the merges may differ between compilers.
constexpr int kListTolerance = 2;

class ScrolledListTest : public TextTreeTest<WindowTest> {
protected:
    void SetUp() override {
        registerClass<CScrollerBar>("ui:scroller-bar");
        registerClass<kor::CPicture>("ui:picture");
        registerClass<kor::CAttrDoubler>("core:attr-doubler");
        TextTreeTest<WindowTest>::SetUp();
        if (HasFatalFailure())
            return;
        static const bool registered = [] {
            kor::CResourceReader::registerResources(kor::embedded::Description_Scrollers_xml::Table);
            return true;
        }();
        (void)registered;
        ASSERT_EQ(takeChain(root->loadXMLData("Scrollers.xml", true)), std::vector<std::string>{});
        ASSERT_TRUE(addScrollerImageSet());
        main = openWindow("main", 260, 200);
        ASSERT_NE(main, nullptr);
        InjectActivation(main->nativeWindow);
        InjectUserFocus(main->nativeWindow);
        items = add<kor::CValueList>(ui, "items", {}, "ui:value-list-manual");
        for (int i = 0; i < kRows; ++i)
            items->values.add(CString(("Row " + std::to_string(i)).c_str()));
        CMap<CString, CAttribute> attributes = attributeMap({{"text-source", "ui.items"}});
        CObject* made = nullptr;
        ASSERT_EQ(takeChain(rootOf(main)->createChild(made, "test:scrolled-list", "list", false, nullptr, &attributes)),
                  std::vector<std::string>{});
        list = dynamic_cast<kor::CTextView*>(made);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(takeChain(rootOf(main)->viewArea->updateDelayedOperations()), std::vector<std::string>{});
        render();
        bar = dynamic_cast<CScrollerBar*>(list->findObjectInternal(".scroller-v.bar"));
        ASSERT_NE(bar, nullptr);
        container = dynamic_cast<CView*>(list->findObjectInternal(".scroller-v"));
        ASSERT_NE(container, nullptr);
    }

    // One render pass of the windows and the delayed layout of the main one.
    void render() {
        GetMainEventLoop()->advance(1.0 / 40.0);
        EXPECT_EQ(takeChain(rootOf(main)->viewArea->updateDelayedOperations()), std::vector<std::string>{});
    }
    // One tick of a timer at 16 ticks a second, the scroll timer's rate, and the layout.
    void scrollTick() {
        GetMainEventLoop()->advance(1.0 / 16.0);
        EXPECT_EQ(takeChain(rootOf(main)->viewArea->updateDelayedOperations()), std::vector<std::string>{});
    }

    // The list's offset as its area scrolls it (what it shows).
    double shownOffset() const { return list->viewArea->getValue(kor::CViewArea::VarVirtualOffsetY); }
    double shownRatio() const { return list->viewArea->getValue(kor::CViewArea::VarVirtualRatioY); }
    // The bar's rectangle on the screen.
    kor::CRectangle barRect() const { return onScreen(bar->viewArea->totalRect); }
    // A rectangle of the window's content on the screen.
    kor::CRectangle onScreen(kor::CRectangle r) const {
        r.x += main->originX;
        r.y += main->originY;
        return r;
    }

    // The list shows what the bar holds; the thumb contains the visible part and
    // its body sits where the thumb is (window pixels relative to the bar).
    void expectInStep(const std::string& where) {
        SCOPED_TRACE(where);
        const double length = bar->barLength();
        EXPECT_NEAR(shownOffset(), bar->scrollOffset, 1e-6);
        EXPECT_NEAR(shownRatio(), bar->scrollRatio, 1e-6);
        EXPECT_NEAR(list->getDoubleAttribute("offset-y", 0.0), bar->scrollOffset, 1e-6);
        EXPECT_LE(bar->thumbStart, bar->scrollOffset + 1e-6);
        EXPECT_GE(bar->thumbStart + bar->thumbLength, bar->scrollOffset + bar->scrollRatio - 1e-6);
        EXPECT_NEAR(bar->bodyArea.y, bar->thumbStart * length, 1e-6);
        EXPECT_NEAR(bar->bodyArea.height, bar->thumbLength * length, 1e-6);
        // The first row drawn is the one the offset names.
        const kor::CRectangle& total = list->viewArea->totalRect;
        const kor::CRectangle& clip = list->viewArea->clipRect;
        EXPECT_NEAR(clip.y - total.y, shownOffset() * total.height, 1e-6);
    }

    static constexpr int kRows = 200;
    CWindow* main = nullptr;
    kor::CValueList* items = nullptr;
    kor::CTextView* list = nullptr;
    CScrollerBar* bar = nullptr;
    CView* container = nullptr;
};

TEST_F(ScrolledListTest, TheContainerIsShownAndTheBarMirrorsTheLongList) {
    EXPECT_EQ(bar->scrolledView, list);
    EXPECT_TRUE(container->isStateActive(CString("shown")));
    EXPECT_DOUBLE_EQ(container->viewArea->totalRect.width, 22.0);
    // The doubler passed the container's width on to the list.
    EXPECT_DOUBLE_EQ(list->getDoubleAttribute("scroller-width", -1.0), 22.0);
    // 150 of 2800 pixels visible: a real range of about 6 pixels in the minimum thumb.
    EXPECT_NEAR(bar->scrollRatio, 150.0 / (kRows * 14.0), 0.01);
    // The minimum thumb, taken while the container was still closed: at least 40 pixels.
    EXPECT_GT(bar->thumbLength, bar->scrollRatio);
    EXPECT_GE(bar->thumbLength * bar->barLength(), CScrollerBar::kMinThumbPixels);
    EXPECT_EQ(bar->scrollOffset, 0.0);
    expectInStep("start");
}

// The container follows whether the content fits: at once during the first second
// after the bar's start, with the transitions of its state afterwards.
TEST_F(ScrolledListTest, TheContainerClosesAtOnceInTheFirstSecondAndWithItsTransitionLater) {
    // The list's rows: the first `count` of the 200.
    auto rows = [&](int count) {
        items->values.setItemCount(0);
        items->rawValues.setItemCount(0);
        for (int i = 0; i < count; ++i) {
            items->values.add(CString(("Row " + std::to_string(i)).c_str()));
            items->rawValues.add(CString(("Row " + std::to_string(i)).c_str()));
        }
        ASSERT_EQ(takeChain(items->sendValuesChanged()), std::vector<std::string>{});
        render();
    };
    ASSERT_DOUBLE_EQ(container->viewArea->totalRect.width, 22.0);
    // Within the first second: five rows fit, closed; all of them again, open at once.
    rows(5);
    EXPECT_DOUBLE_EQ(bar->scrollRatio, 1.0);
    EXPECT_FALSE(container->isStateActive(CString("shown")));
    EXPECT_DOUBLE_EQ(container->viewArea->totalRect.width, 0.0);
    rows(kRows);
    EXPECT_TRUE(container->isStateActive(CString("shown")));
    EXPECT_DOUBLE_EQ(container->viewArea->totalRect.width, 22.0);
    // A second and a half later the opening takes the state's transition (0.1 s);
    // closing returns to the container's own width, which has none.
    for (int i = 0; i < 60; ++i)
        render();
    rows(5);
    EXPECT_FALSE(container->isStateActive(CString("shown")));
    EXPECT_DOUBLE_EQ(container->viewArea->totalRect.width, 0.0);
    rows(kRows);
    EXPECT_TRUE(container->isStateActive(CString("shown")));
    EXPECT_LT(container->viewArea->totalRect.width, 22.0);
    for (int i = 0; i < 8; ++i)
        render();
    EXPECT_DOUBLE_EQ(container->viewArea->totalRect.width, 22.0);
    expectInStep("open again");
}

TEST_F(ScrolledListTest, DraggingTheThumbKeepsTheListAndTheThumbInStep) {
    const kor::CRectangle r = barRect();
    const double x = r.x + r.width / 2;
    double y = r.y + bar->bodyArea.y + bar->bodyArea.height / 2;
    InjectMouseMove(x, y);
    ASSERT_EQ(InjectMouseDown(x, y, kEventMouseButtonPrimary), noErr);
    ASSERT_EQ(bar->dragArea, CScrollerBar::AreaBody);
    double previous = bar->scrollOffset;
    for (int step = 0; step < 12; ++step) {
        y += 5;
        InjectMouseMove(x, y);
        render();
        EXPECT_GT(bar->scrollOffset, previous) << step;
        previous = bar->scrollOffset;
        expectInStep("down " + std::to_string(step));
    }
    for (int step = 0; step < 30; ++step) {
        y = std::max(y - 7, static_cast<double>(main->originY + 2));
        InjectMouseMove(x, y);
        render();
        expectInStep("up " + std::to_string(step));
    }
    // Dragged back beyond the start: the offset stops at 0.
    EXPECT_NEAR(bar->scrollOffset, 0.0, 1e-12);
    InjectMouseUp(x, y, kEventMouseButtonPrimary);
    EXPECT_EQ(bar->dragArea, CScrollerBar::AreaNone);
}

TEST_F(ScrolledListTest, TheButtonsStepOnceWaitFourTicksThenStepEveryTick) {
    CView* next = dynamic_cast<CView*>(container->findObjectInternal(".button-next"));
    CView* prev = dynamic_cast<CView*>(container->findObjectInternal(".button-prev"));
    ASSERT_NE(next, nullptr);
    ASSERT_NE(prev, nullptr);
    const kor::CRectangle n = onScreen(next->viewArea->totalRect);
    const kor::CRectangle p = onScreen(prev->viewArea->totalRect);
    // Each step is a tenth of the content.
    InjectMouseMove(n.x + 5, n.y + 5);
    ASSERT_EQ(InjectMouseDown(n.x + 5, n.y + 5, kEventMouseButtonPrimary), noErr);
    render();
    EXPECT_NEAR(bar->scrollOffset, 0.1, 1e-6);
    expectInStep("pressed");
    const std::vector<double> afterTicks{0.1, 0.1, 0.1, 0.1, 0.2, 0.3};
    for (size_t i = 0; i < afterTicks.size(); ++i) {
        scrollTick();
        EXPECT_NEAR(bar->scrollOffset, afterTicks[i], 1e-6) << "tick " << i + 1;
        expectInStep("tick " + std::to_string(i + 1));
    }
    InjectMouseUp(n.x + 5, n.y + 5, kEventMouseButtonPrimary);
    scrollTick();
    scrollTick();
    EXPECT_NEAR(bar->scrollOffset, 0.3, 1e-6);
    InjectMouseMove(p.x + 5, p.y + 5);
    ASSERT_EQ(InjectMouseDown(p.x + 5, p.y + 5, kEventMouseButtonPrimary), noErr);
    render();
    EXPECT_NEAR(bar->scrollOffset, 0.2, 1e-6);
    for (int i = 0; i < 6; ++i)
        scrollTick();
    EXPECT_NEAR(bar->scrollOffset, 0.0, 1e-6); // 0.1, then 0.0 and held there
    expectInStep("back at the start");
    InjectMouseUp(p.x + 5, p.y + 5, kEventMouseButtonPrimary);
}

TEST_F(ScrolledListTest, TheWheelOverTheTextScrollsThroughTheBar) {
    const kor::CRectangle l = onScreen(list->viewArea->clipRect);
    const double x = l.x + 40, y = l.y + 60;
    InjectMouseMove(x, y);
    render();
    for (int turn = 1; turn <= 5; ++turn) {
        ASSERT_EQ(InjectMouseWheel(x, y, -3), noErr); // towards the end: one notch of 0.1
        render();
        EXPECT_NEAR(bar->scrollOffset, 0.1 * turn, 1e-6) << turn;
        expectInStep("down " + std::to_string(turn));
    }
    ASSERT_EQ(InjectMouseWheel(x, y, 1), noErr);
    render();
    EXPECT_NEAR(bar->scrollOffset, 0.4, 1e-6);
    expectInStep("up");
}

TEST_F(ScrolledListTest, GoldenScrolledListAtScaleOne) {
    kor::CMap<CString, CAttribute> args = attributeMap({{"offset", "0.5"}});
    ASSERT_EQ(takeChain(bar->runEvent(CString("scroll"), args)), std::vector<std::string>{});
    render();
    expectInStep("scrolled");
    EXPECT_TRUE(matchesGolden(renderWindow(), "UI/Controls/ScrolledList", kListTolerance));
}

} // namespace
