// User panes: the control an editor embeds in a host's window.
#include <gtest/gtest.h>

#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"

namespace {

// Fixture that makes two document windows before each test and disposes both after it, so that
// embedding across windows can be tried.
class UserPanes : public ::testing::Test {
protected:
    void SetUp() override {
        const Rect bounds{0, 0, 400, 600};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &window), noErr);
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &otherWindow), noErr);
    }
    void TearDown() override {
        DisposeWindow(window);
        DisposeWindow(otherWindow);
    }
    // Makes a pane whose Rect is top 5, left 10, bottom 105, right 210, in the order the bounds
    // checks below read back.
    ControlRef pane(WindowRef in, UInt32 features) {
        const Rect bounds{5, 10, 105, 210};
        ControlRef control = nullptr;
        EXPECT_EQ(CreateUserPaneControl(in, &bounds, features, &control), noErr);
        return control;
    }
    static ControlRef superOf(ControlRef control) {
        // The container starts out pointing at itself as a sentinel, so a call that never wrote it
        // cannot pass for a nullptr result.
        ControlRef container = reinterpret_cast<ControlRef>(&container);
        EXPECT_EQ(GetSuperControl(control, &container), noErr);
        return container;
    }

    WindowRef window = nullptr;
    WindowRef otherWindow = nullptr;
};

TEST_F(UserPanes, AreMadeInAWindowWithTheirBounds) {
    ControlRef control = pane(window, 0);
    EXPECT_EQ(GetControlOwner(control), window);
    Rect bounds{};
    // GetControlBounds returns the same pointer it was given.
    EXPECT_EQ(GetControlBounds(control, &bounds), &bounds);
    EXPECT_EQ(bounds.top, 5);
    EXPECT_EQ(bounds.left, 10);
    EXPECT_EQ(bounds.bottom, 105);
    EXPECT_EQ(bounds.right, 210);
    // A newly made pane is not embedded in any container.
    EXPECT_EQ(superOf(control), nullptr);
    CFStringRef text = CFSTR("no text here");
    // A user pane carries no static-text data, so setting some is refused with
    // errDataNotSupported.
    EXPECT_EQ(SetControlData(control, kControlEntireControl, kControlStaticTextCFStringTag, sizeof text, &text),
              errDataNotSupported);
    DisposeControl(control);

    // A pane may be made in no window, to join one when it is embedded; it needs bounds.
    ControlRef none = reinterpret_cast<ControlRef>(&none);
    EXPECT_EQ(CreateUserPaneControl(window, nullptr, 0, &none), paramErr);
    // On failure the output is cleared to nullptr, overwriting its sentinel value.
    EXPECT_EQ(none, nullptr);
    const Rect bounds2{0, 0, 1, 1};
    ASSERT_EQ(CreateUserPaneControl(nullptr, &bounds2, 0, &none), noErr);
    EXPECT_EQ(GetControlOwner(none), nullptr);
    DisposeControl(none);
}

TEST_F(UserPanes, EmbedOnlyInAnEmbeddingPaneOfTheSameWindowAndNeverInThemselves) {
    // root and inner accept embedded controls, plain does not, and elsewhere belongs to the other
    // window.
    ControlRef root = pane(window, kControlSupportsEmbedding);
    ControlRef inner = pane(window, kControlSupportsEmbedding);
    ControlRef plain = pane(window, 0);
    ControlRef elsewhere = pane(otherWindow, kControlSupportsEmbedding);
    ControlRef text = nullptr;
    ASSERT_EQ(CreateStaticTextControl(window, nullptr, nullptr, nullptr, &text), noErr);

    EXPECT_EQ(EmbedControl(inner, root), noErr);
    EXPECT_EQ(superOf(inner), root);
    EXPECT_EQ(EmbedControl(plain, inner), noErr);
    // plain lacks kControlSupportsEmbedding, so nothing can be embedded in it.
    EXPECT_EQ(EmbedControl(root, plain), errControlIsNotEmbedder);
    EXPECT_EQ(EmbedControl(plain, text), errControlIsNotEmbedder);
    EXPECT_EQ(EmbedControl(root, inner), paramErr) << "a container inside the control itself";
    EXPECT_EQ(EmbedControl(root, root), paramErr);
    EXPECT_EQ(EmbedControl(elsewhere, root), paramErr) << "another window";
    // Embedding again moves the control.
    EXPECT_EQ(EmbedControl(plain, root), noErr);
    EXPECT_EQ(superOf(plain), root);

    // A disposed container leaves its controls embedded in nothing; a disposed
    // control leaves its container.
    DisposeControl(root);
    EXPECT_EQ(superOf(inner), nullptr);
    EXPECT_EQ(superOf(plain), nullptr);
    // With root gone, inner can take plain as a top-level container.
    EXPECT_EQ(EmbedControl(plain, inner), noErr);
    DisposeControl(plain);
    EXPECT_EQ(EmbedControl(text, inner), noErr);
    DisposeControl(inner);
    // Disposing inner leaves text embedded in nothing.
    EXPECT_EQ(superOf(text), nullptr);
    DisposeControl(elsewhere);
    DisposeControl(text);
}

} // namespace
