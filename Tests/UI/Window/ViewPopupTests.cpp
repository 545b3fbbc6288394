// A view's popups: opened from a run-time template below the view (names, placement
// attributes, the scaled width), closed by toggling, results passed along targets
// with the loop guard.
#include <gtest/gtest.h>

#include "Core/Streams/CResourceReader.h"
#include "Description_WindowPopups_xml.h"
#include "Support/RecordingConsole.h"
#include "Support/ScopedUIScale.h"
#include "UI/Window/WindowFixture.h"

namespace kortest {
namespace {

class ViewPopupTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        kor::CResourceReader::registerResources(kor::embedded::Description_WindowPopups_xml::Table);
        // A fatal assertion here ends SetUp, so no test body runs if the load reports any error.
        ASSERT_EQ(takeChain(root->loadXMLData("WindowPopups.xml", true)), std::vector<std::string>{});
        main = openWindow("main", 300, 200, {{"window-x", "300"}, {"window-y", "200"}});
        // The expected coordinates in WhereThePopupOpens add this (300, 200) origin, so it is
        // applied before any view or popup is placed.
        ASSERT_EQ(takeChain(main->runEvent("update-window-origin")), std::vector<std::string>{});
        opener = input(rootOf(main), "opener", 10, 10, 50, 20);
    }
    using Params = std::vector<std::pair<const char*, const char*>>;
    unsigned long toggle(CView* view, const Params& params) {
        CMap<CString, CAttribute> args;
        for (const auto& [k, v] : params)
            args.insertNode(CString(k))->value.setString(CString(v));
        // An empty params list sends popup-toggle with no popup-tag, which only closes an open
        // popup, as the first test checks.
        return view->runEvent("popup-toggle", args);
    }
    CObject* popupOf(CView* view, int n) {
        // The name is relative to the view, so the opener's second popup is ".popup-2" below it;
        // null means no popup of that number exists.
        return view->findObjectInternal(CString((".popup-" + std::to_string(n)).c_str()));
    }
    std::string attr(CObject* o, const char* name) {
        const CAttribute* a = o->getAttribute(CString(name));
        const CString* text = a != nullptr ? a->getString() : nullptr;
        // A missing attribute and one whose value is not a string both read as "(none)".
        return text != nullptr ? str(*text) : "(none)";
    }
    static std::vector<std::string> loopLines(const RecordingConsole& console) {
        std::vector<std::string> out;
        for (const std::string& line : console.lines())
            if (line.rfind("Infinite loop", 0) == 0)
                out.push_back(line);
        return out;
    }
    CWindow* main = nullptr;
    CInputView* opener = nullptr;
};

TEST_F(ViewPopupTest, TogglingOpensClosesAndNamesPopups) {
    const Params list = {{"popup-tag", "test:popup-list"}};
    ASSERT_EQ(takeChain(toggle(opener, list)), std::vector<std::string>{});
    CObject* first = popupOf(opener, 1);
    ASSERT_NE(first, nullptr);
    // The popup window object is a child of the popup itself, and the shared data records both it
    // and the view that opened it.
    auto* window = dynamic_cast<CWindow*>(sharedData->getPopupWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getParent(), first);
    EXPECT_EQ(sharedData->getPopupOpener(), opener);
    EXPECT_EQ(opener->popupWindowPath, window->getFullName());
    EXPECT_TRUE(opener->isPopupWindowOpen);
    EXPECT_TRUE(window->isNativeCreated);
    // Toggling closes it and opens nothing.
    ASSERT_EQ(takeChain(toggle(opener, list)), std::vector<std::string>{});
    // The shared popup window is cleared at once, while the popup object stays until runLoop runs.
    EXPECT_EQ(sharedData->getPopupWindow(), nullptr);
    runLoop();
    EXPECT_EQ(popupOf(opener, 1), nullptr);
    EXPECT_EQ(str(opener->popupWindowPath), "");
    // Then a new one with the next number; always-create closes and reopens.
    ASSERT_EQ(takeChain(toggle(opener, list)), std::vector<std::string>{});
    EXPECT_NE(popupOf(opener, 2), nullptr);
    ASSERT_EQ(takeChain(toggle(opener, {{"popup-tag", "test:popup-list"}, {"is-popup-toggle-always-create", "true"}})),
              std::vector<std::string>{});
    runLoop();
    // Popup 2 is gone and 3 is open, so always-create closed and reopened rather than only
    // closing.
    EXPECT_EQ(popupOf(opener, 2), nullptr);
    ASSERT_NE(popupOf(opener, 3), nullptr);
    EXPECT_EQ(sharedData->getPopupWindow()->getParent(), popupOf(opener, 3));
    // Without a tag: only the close.
    ASSERT_EQ(takeChain(toggle(opener, {})), std::vector<std::string>{});
    runLoop();
    EXPECT_EQ(popupOf(opener, 3), nullptr);
    EXPECT_EQ(popupOf(opener, 4), nullptr);
    // A window that is no popup window: no "popup-changed", its path still kept.
    ASSERT_EQ(takeChain(toggle(opener, {{"popup-tag", "test:popup-box"}})), std::vector<std::string>{});
    ASSERT_NE(popupOf(opener, 4), nullptr);
    EXPECT_EQ(sharedData->getPopupWindow(), nullptr);
    EXPECT_FALSE(opener->isPopupWindowOpen);
    EXPECT_EQ(attr(popupOf(opener, 4), "is-popup-window"), "(none)") << "the opener sets no is-popup-window";
    // The path is set although isPopupWindowOpen stays false.
    EXPECT_NE(str(opener->popupWindowPath), "");
}

TEST_F(ViewPopupTest, WhereThePopupOpens) {
    CInputView* low = input(rootOf(main), "low", 10, 150, 50, 20);
    CInputView* middle = input(rootOf(main), "middle", 100, 90, 50, 20);
    struct Case {
        CInputView* view;
        Params params;
        const char* x;
        const char* y;
        const char* constrainY;
    };
    // Worked numbers: the opener at (10, 10), 50 × 20, in a window at (300, 200) gives x = 300 +
    // 10 = 310 and y = 200 + 10 + 20 = 230, its lower edge; shift-x 7 and shift-y -1 give 317 and
    // 229. For low at y 150 the edge is 370, less 1 is 369. middle at (100, 90) gives 400 and 310.
    // With is-manual-coords the shifts count from the window origin alone: 300 + 7 = 307 and 200 -
    // 1 = 199.
    const Case cases[] = {
        {opener, {}, "310.0000", "230.0000", "(none)"},
        {opener, {{"shift-x", "7"}, {"shift-y", "-1"}}, "317.0000", "229.0000", "(none)"},
        {low, {{"shift-y", "-1"}}, "310.0000", "369.0000", "352.0000"},
        {middle, {}, "400.0000", "310.0000", "(none)"}, // its centre exactly at the middle
        {low, {{"is-manual-coords", "true"}, {"shift-x", "7"}, {"shift-y", "-1"}}, "307.0000", "199.0000", "(none)"},
    };
    for (const Case& c : cases) {
        // Every case opens test:popup-box with a title and a tag; title is copied onto the popup,
        // while tag and the placement keys are not, as checked below.
        Params params = {{"popup-tag", "test:popup-box"}, {"title", "Settings"}, {"tag", "x"}};
        params.insert(params.end(), c.params.begin(), c.params.end());
        ASSERT_EQ(takeChain(toggle(c.view, params)), std::vector<std::string>{});
        // popupSerial holds the number of the newest popup, so this finds the one just opened in
        // whichever case runs.
        CObject* popup = popupOf(c.view, sharedData->popupSerial);
        ASSERT_NE(popup, nullptr);
        SCOPED_TRACE(str(popup->getFullName()));
        EXPECT_EQ(attr(popup, "window-x"), c.x);
        EXPECT_EQ(attr(popup, "window-y"), c.y);
        EXPECT_EQ(attr(popup, "constrain-y"), c.constrainY);
        EXPECT_EQ(attr(popup, "opener"), str(c.view->getFullName()));
        EXPECT_EQ(attr(popup, "title"), "Settings");
        EXPECT_EQ(attr(popup, "popup-width"), "compact");
        for (const char* gone : {"tag", "shift-x", "shift-y", "is-manual-coords"})
            EXPECT_EQ(attr(popup, gone), "(none)") << gone;
        // Closing and running the loop lets each case start with no popup open.
        ASSERT_EQ(takeChain(toggle(c.view, {})), std::vector<std::string>{});
        runLoop();
    }
}

TEST_F(ViewPopupTest, TheSameWidthAtAScale) {
    // At scale 1.25 the view made 80 wide measures 80 × 1.25 = 100, as asserted next.
    ScopedUIScale scale(1.25);
    CInputView* wide = input(rootOf(main), "wide", 10, 10, 80, 20);
    ASSERT_EQ(wide->viewArea->totalRect.width, 100.0);
    ASSERT_EQ(takeChain(toggle(wide, {{"popup-tag", "test:popup-box"}, {"is-same-width", "true"}, {"width-modif", "-3"}})),
              std::vector<std::string>{});
    // The expected 77 is the unscaled width 80 plus width-modif -3, not 100 - 3.
    EXPECT_EQ(attr(popupOf(wide, sharedData->popupSerial), "popup-width"), "77.0000");
}

TEST_F(ViewPopupTest, ResultsPassAlongTargetsAndLoopsStop) {
    // loopLines reads the lines this console records.
    RecordingConsole console;
    // A result closes the window's popup.
    ASSERT_EQ(takeChain(toggle(opener, {{"popup-tag", "test:popup-list"}})), std::vector<std::string>{});
    ASSERT_NE(sharedData->getPopupWindow(), nullptr);
    CMap<CString, CAttribute> result;
    // The same result map is reused for the two-view chain at the end.
    result.insertNode("index")->value.setInt(2);
    ASSERT_EQ(takeChain(opener->runEvent("popup-result", result)), std::vector<std::string>{});
    EXPECT_EQ(sharedData->getPopupWindow(), nullptr);
    EXPECT_TRUE(loopLines(console).empty());
    // A result that names its receiver as its source goes nowhere.
    CMap<CString, CAttribute> own;
    own.insertNode("source")->value.setString(opener->getFullName());
    // The event still returns an empty error chain; the loop is reported only on the console,
    // once, naming the receiver.
    ASSERT_EQ(takeChain(opener->runEvent("popup-result", own)), std::vector<std::string>{});
    EXPECT_EQ(loopLines(console),
              (std::vector<std::string>{"Infinite loop caused by popup-result-target // ui.main.opener"}));
    // Two views naming each other: the chain stops after 16 steps.
    console.clear();
    CInputView* one = input(rootOf(main), "one", 100, 100, 10, 10, {{"popup-result-target", "ui.main.two"}});
    input(rootOf(main), "two", 120, 100, 10, 10, {{"popup-result-target", "ui.main.one"}});
    // The single line names one, the view where the chain began.
    ASSERT_EQ(takeChain(one->runEvent("popup-result", result)), std::vector<std::string>{});
    EXPECT_EQ(loopLines(console),
              (std::vector<std::string>{"Infinite loop caused by popup-result-target // ui.main.one"}));
}

} // namespace
} // namespace kortest
