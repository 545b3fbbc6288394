// The window-drag frame on the headless window system: dragged with the left
// button through injected input, its window follows the cursor and is kept on the
// screen once at the release; a root view that is not draggable never moves.
#include "UI/Controls/CWinDrag.h"

#include <gtest/gtest.h>

#include "UI/Window/WindowFixture.h"

namespace kortest {
namespace {

class WinDragTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        registerClass<kor::CWinDrag>("ui:window-drag");
        openWindow("main", 300, 200, {{"window-x", "20"}, {"window-y", "40"}});
    }
    CWindow* panel(const char* draggable) {
        rootTag = "ui:window-drag";
        CWindow* w = openWindow("panel", 200, 100,
                                {{"window-x", "400"}, {"window-y", "300"}, {"is-window-draggable", draggable}});
        rootTag = "test:paint";
        return w;
    }
    Rect contentOf(WindowRef w) {
        Rect r{0, 0, 0, 0};
        GetWindowBounds(w, kWindowContentRgn, &r);
        return r;
    }
};

TEST_F(WinDragTest, DraggingTheFrameMovesItsWindow) {
    CWindow* w = panel("true");
    auto* frame = dynamic_cast<kor::CWinDrag*>(rootOf(w));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isWindowDraggable);
    CRecordingWindow::Log.clear();
    ASSERT_EQ(InjectMouseDown(410, 310, kEventMouseButtonPrimary), noErr);
    EXPECT_TRUE(frame->isDragging);
    EXPECT_EQ(frame->startX, 400.0);
    InjectMouseMove(420, 315);
    EXPECT_EQ(contentOf(w->nativeWindow).left, 410);
    EXPECT_EQ(contentOf(w->nativeWindow).top, 305);
    InjectMouseMove(423, 313);
    EXPECT_EQ(contentOf(w->nativeWindow).left, 413);
    EXPECT_EQ(contentOf(w->nativeWindow).top, 303);
    EXPECT_TRUE(seen("constrain-window").empty());
    InjectMouseUp(423, 313, kEventMouseButtonPrimary);
    EXPECT_FALSE(frame->isDragging);
    EXPECT_EQ(seen("constrain-window").size(), 1u);
    EXPECT_EQ(w->getIntAttribute("x", 0), 413);
    EXPECT_EQ(w->getIntAttribute("y", 0), 303);
    // Moves after the release move nothing.
    InjectMouseMove(450, 330);
    EXPECT_EQ(contentOf(w->nativeWindow).left, 413);
    // A right press is no drag.
    InjectMouseDown(450, 330, kEventMouseButtonSecondary);
    EXPECT_FALSE(frame->isDragging);
    InjectMouseUp(450, 330, kEventMouseButtonSecondary);
}

TEST_F(WinDragTest, ARootViewThatIsNotDraggableNeverMovesTheWindow) {
    CWindow* w = panel("false");
    auto* frame = dynamic_cast<kor::CWinDrag*>(rootOf(w));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isWindowDraggable);
    // A nested frame follows its root view, whatever it says itself.
    auto* inner = add<kor::CWinDrag>(frame, "inner", {{"is-window-draggable", "true"}}, "ui:window-drag");
    EXPECT_FALSE(inner->isWindowDraggable);
    InjectMouseDown(410, 310, kEventMouseButtonPrimary);
    InjectMouseMove(430, 330);
    InjectMouseUp(430, 330, kEventMouseButtonPrimary);
    EXPECT_EQ(contentOf(w->nativeWindow).left, 400);
    EXPECT_EQ(contentOf(w->nativeWindow).top, 300);
    EXPECT_FALSE(frame->isDragging);
    EXPECT_TRUE(seen("constrain-window").empty());
}

} // namespace
} // namespace kortest
