// The window shared data's operations: the window registry, popups, key focus,
// hints and window groups (hover and the view under a point: CViewTests).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Support/ErrorChain.h"
#include "UI/Views/ViewFixture.h"

namespace kortest {
namespace {

using kor::CAttribute;
using kor::CMap;
using kor::CObject;
using kor::CString;
using kor::CView;

// A view that records its focus events, and may fail them or ask for another
// focus change while one runs.
class CFocusView : public CPaintView {
public:
    // Factory registered for "test:focus". It builds the view and attaches the handlers it is
    // given.
    static CObject* create(const kor::CObjectHandlers* handlers) {
        auto* view = new CFocusView;
        view->setHandlers(handlers);
        return view;
    }
    // Logs "<full name> blur". It returns an error code when fail is set and 0 otherwise, so a
    // test can make the blur refuse.
    unsigned long onBlur() override {
        log->push_back(kortest::str(getFullName()) + " blur");
        return fail ? kor::createErrorCode(0, CString("CFocusView"), 1, CString::EmptyString, CString("refused"))
                    : 0;
    }
    // Logs "<full name> focus <tab>", where tab is the "is-tab" argument. It then runs onFocusDo,
    // which lets a test make a new focus request from inside a running change.
    unsigned long onFocus(CMap<CString, CAttribute>& args) override {
        int tab = -1;
        args.findNode("is-tab")->value.getInt(tab);
        log->push_back(kortest::str(getFullName()) + " focus " + std::to_string(tab));
        if (onFocusDo)
            onFocusDo();
        return 0;
    }
    // Points at the fixture's log. Both handlers write through it, so these views must be made
    // through focusView.
    std::vector<std::string>* log = nullptr;
    bool fail = false;
    std::function<void()> onFocusDo;
};

// Fixture for the window shared data. The window is named "main-window", and its status view path
// points at a plain object "window-status" under the root view, which receives the hint titles.
class SharedDataTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        registerClass<CFocusView>("test:focus");
        makeViewWindow(400, 300, {{"window-status-path", "window-status"}, {"unique-name", "main-window"}});
        status = add<CObject>(rootPaint, "window-status", {}, "core:object");
    }
    CFocusView* focusView(CObject* parent, const char* name, Attributes attributes) {
        auto* v = add<CFocusView>(parent, name, attributes, "test:focus");
        v->log = &log;
        return v;
    }
    // Reads a "title" attribute, giving empty text when there is none.
    std::string title(CObject* object) { return kortest::str(object->getStringAttribute("title", CString())); }

    CObject* status = nullptr;
    std::vector<std::string> log;
};

TEST_F(SharedDataTest, TheRegistryKeepsPathsAndForgetsTheMainWindowWithIt) {
    // makeViewWindow registered "ui.win" once.
    sharedData->registerWindow(viewWindow);
    // The window is registered twice: once by makeViewWindow and once here.
    EXPECT_EQ(sharedData->windowPaths.getCount(), 2);
    sharedData->setMainAppWindow(viewWindow);
    EXPECT_EQ(sharedData->getMainAppWindow(), viewWindow);
    EXPECT_EQ(sharedData->findWindow("main-window"), viewWindow);
    EXPECT_EQ(sharedData->findWindow("other"), nullptr);
    // One unregister drops one path. It also clears the main window, whose path goes with it.
    sharedData->unregisterWindow(viewWindow);
    EXPECT_EQ(sharedData->windowPaths.getCount(), 1) << "registered twice, unregistered once";
    EXPECT_EQ(sharedData->getMainAppWindow(), nullptr);
    EXPECT_EQ(sharedData->mainAppWindowPath, CString());

    sharedData->setRealFocusedWindow(viewWindow);
    EXPECT_EQ(sharedData->getRealFocusedWindow(), viewWindow);
    // Passing nullptr clears the stored path.
    sharedData->setRealFocusedWindow(nullptr);
    EXPECT_EQ(sharedData->realFocusedWindowPath, CString());
    // Something that is no window never resolves as one.
    sharedData->setMainAppWindow(status);
    EXPECT_EQ(sharedData->getMainAppWindow(), nullptr);
}

TEST_F(SharedDataTest, ThePopupAndItsOpenerAreFollowedByPath) {
    CPaintView* opener = box(rootPaint, "opener", 0, 0, 20, 20);
    // The opener and the popup window are kept as paths and looked up on each call. The popup view
    // is the popup window's root view.
    sharedData->setPopupWindow(opener, viewWindow);
    EXPECT_EQ(sharedData->getPopupWindow(), viewWindow);
    EXPECT_EQ(sharedData->getPopupOpener(), opener);
    EXPECT_EQ(sharedData->getPopupView(), rootPaint);
    opener->release();
    EXPECT_EQ(sharedData->getPopupOpener(), nullptr) << "a released opener is never followed";
    sharedData->setPopupWindow(nullptr, nullptr);
    EXPECT_EQ(sharedData->getPopupWindow(), nullptr);
    EXPECT_EQ(sharedData->getPopupView(), nullptr);
}

TEST_F(SharedDataTest, KeyFocusCases) {
    CFocusView* a = focusView(rootPaint, "a", {{"is-focusable", "true"}});
    CFocusView* b = focusView(rootPaint, "b", {{"is-focusable", "true"}});
    CFocusView* plain = focusView(rootPaint, "plain", {});
    CFocusView* disabled = focusView(rootPaint, "disabled", {{"is-focusable", "true"}, {"is-disabled", "true"}});
    struct Step {
        CFocusView* view;
        bool tab;
        std::vector<std::string> events;
        std::vector<std::string> hooks;
        const char* focused;
    };
    // Each step clears the log and keyboard hooks, then asks to focus step.view, with the tab flag
    // reaching onFocus as 0 or 1. It then checks the events, the keyboard hooks ("set"/"reset")
    // and the focused path. A view that may not take focus still takes it from the current one.
    const Step steps[] = {
        {a, false, {"ui.main.a focus 0"}, {"set"}, "ui.main.a"},
        {a, true, {}, {}, "ui.main.a"}, // the same view: nothing
        {b, true, {"ui.main.a blur", "ui.main.b focus 1"}, {"reset", "set"}, "ui.main.b"},
        {plain, false, {"ui.main.b blur"}, {"reset"}, ""},     // may not take it: no focus left
        {disabled, false, {}, {}, ""},                         // neither
        {nullptr, false, {}, {}, ""},                          // none already
        {a, false, {"ui.main.a focus 0"}, {"set"}, "ui.main.a"},
        {nullptr, false, {"ui.main.a blur"}, {"reset"}, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.view != nullptr ? kortest::str(step.view->getFullName()) : std::string("none"));
        log.clear();
        viewWindow->keyboardHooks.clear();
        EXPECT_EQ(takeChain(sharedData->setFocusedView(viewWindow, step.view, step.tab)), std::vector<std::string>{});
        EXPECT_EQ(log, step.events);
        EXPECT_EQ(viewWindow->keyboardHooks, step.hooks);
        EXPECT_EQ(kortest::str(sharedData->keyFocusViewPath), step.focused);
    }
}

TEST_F(SharedDataTest, FocusFailuresAndRequestsMadeWhileOneRuns) {
    CFocusView* a = focusView(rootPaint, "a", {{"is-focusable", "true"}});
    CFocusView* b = focusView(rootPaint, "b", {{"is-focusable", "true"}});
    CFocusView* c = focusView(rootPaint, "c", {{"is-focusable", "true"}});
    // A focus request made by a focus handler is dropped.
    a->onFocusDo = [&] { EXPECT_EQ(sharedData->setFocusedView(viewWindow, c, false), 0u); };
    EXPECT_EQ(takeChain(sharedData->setFocusedView(viewWindow, a, false)), std::vector<std::string>{});
    EXPECT_EQ(log, (std::vector<std::string>{"ui.main.a focus 0"}));
    EXPECT_EQ(kortest::str(sharedData->keyFocusViewPath), "ui.main.a");
    // A failing blur ends the change; the next request is not blocked by it.
    a->fail = true;
    // The refused blur comes back as an error, and isFocusBusy returns to 0, so the next request
    // is not blocked.
    EXPECT_FALSE(takeChain(sharedData->setFocusedView(viewWindow, b, false)).empty());
    EXPECT_EQ(sharedData->isFocusBusy, 0);
    a->fail = false;
    log.clear();
    EXPECT_EQ(takeChain(sharedData->setFocusedView(viewWindow, b, false)), std::vector<std::string>{});
    EXPECT_EQ(log, (std::vector<std::string>{"ui.main.a blur", "ui.main.b focus 0"}));
    // A released focus view gets no blur.
    log.clear();
    // "b" is released while it holds focus. The change then skips its blur and focuses "c"
    // directly.
    b->release();
    EXPECT_EQ(takeChain(sharedData->setFocusedView(viewWindow, c, false)), std::vector<std::string>{});
    EXPECT_EQ(log, (std::vector<std::string>{"ui.main.c focus 0"}));
}

TEST_F(SharedDataTest, HintsGoToTheStatusViewOfTheWindow) {
    CPaintView* holder = box(rootPaint, "holder", 0, 0, 100, 100, {{"hint", "Holder hint"}});
    CPaintView* own = box(holder, "own", 0, 0, 20, 20, {{"hint", "Own hint"}});
    CPaintView* bare = box(holder, "bare", 30, 0, 20, 20);
    struct Step {
        CView* view;
        const char* title;
    };
    // A view without a hint shows the nearest ancestor's hint. No view clears the status title.
    const Step steps[] = {{own, "Own hint"}, {bare, "Holder hint"}, {nullptr, ""}, {own, "Own hint"}};
    for (const Step& step : steps) {
        EXPECT_EQ(takeChain(sharedData->setHintView(step.view)), std::vector<std::string>{});
        EXPECT_EQ(title(status), step.title);
    }
    EXPECT_EQ(kortest::str(sharedData->statusViewPath), "ui.main.window-status");

    // Hints switched off change nothing, not even the hint view.
    EXPECT_EQ(takeChain(sharedData->setAttribute("is-show-hints", CString("false"), true)),
              std::vector<std::string>{});
    EXPECT_EQ(takeChain(sharedData->setHintView(bare)), std::vector<std::string>{});
    EXPECT_EQ(title(status), "Own hint");
    EXPECT_EQ(kortest::str(sharedData->hintViewPath), "ui.main.holder.own");
    EXPECT_EQ(takeChain(sharedData->setAttribute("is-show-hints", CString("true"), true)),
              std::vector<std::string>{});

    // A window without a status view: the old status line is cleared, nothing shown.
    EXPECT_EQ(takeChain(rootPaint->setAttribute("window-status-path", CString(""), false)),
              std::vector<std::string>{});
    EXPECT_EQ(takeChain(sharedData->setHintView(bare)), std::vector<std::string>{});
    EXPECT_EQ(title(status), "");
    EXPECT_EQ(sharedData->statusViewPath, CString());
}

TEST_F(SharedDataTest, WindowGroupsNestAndLevelsAreClamped) {
    Rect bounds = {100, 100, 200, 300};
    WindowRef window = nullptr;
    // A real window, so the created groups can be checked through the window group calls.
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &window), noErr);
    const WindowGroupRef classGroup = GetWindowGroup(window);
    EXPECT_EQ(takeChain(sharedData->createWindowGroups(window)), std::vector<std::string>{});
    // Four groups are created. The first hangs under the window's class group and each later one
    // under the one before, so they nest; the window moves into the first.
    ASSERT_EQ(sharedData->windowGroupCount, 4);
    EXPECT_EQ(GetWindowGroup(window), sharedData->windowGroups[0]);
    EXPECT_EQ(GetWindowGroupParent(sharedData->windowGroups[0]), classGroup);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(GetWindowGroupParent(sharedData->windowGroups[i]), sharedData->windowGroups[i - 1]);
    // A level maps to group level + 1, clamped to 0..3: -7 and -1 give 0, 0 gives 1, 2 gives 3,
    // and 5 is clamped to 3.
    const std::pair<int, int> levels[] = {{-7, 0}, {-1, 0}, {0, 1}, {2, 3}, {5, 3}};
    for (const auto& [level, group] : levels) {
        EXPECT_EQ(takeChain(sharedData->assignWindowGroup(window, level)), std::vector<std::string>{});
        EXPECT_EQ(GetWindowGroup(window), sharedData->windowGroups[group]) << "level " << level;
    }
    DisposeWindow(window);
}

TEST_F(SharedDataTest, AWindowGroupThatCannotBeMadeIsReported) {
    // Makes the next group creation fail, so createWindowGroups reports the error text with the
    // failing code and records no groups.
    SetNextWindowGroupCreationResult(memFullErr);
    EXPECT_EQ(takeFirstErrorLine(sharedData->createWindowGroups(nullptr)), "Unable to create window group (error -108).");
    EXPECT_EQ(sharedData->windowGroupCount, 0);
}

} // namespace
} // namespace kortest
