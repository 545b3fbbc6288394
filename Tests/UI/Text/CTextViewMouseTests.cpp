// The text view's mouse side: releases on items (disabled items, results of a
// popup list, the index attribute, sub-lists), the edit-box click delay on the
// loop clock, double clicks, the auto-click reset, the wheel, checking the
// selection and scrolling to it.
#include "Platform/EventLoop.h"
#include "UI/Text/TextListFixture.h"

using namespace kortest;

namespace {

// Adds helpers to TextListTest for one five-item list, clicks aimed by paragraph index and moving
// the main event loop's clock, on which the edit-box delay and the cursor timer run.
class TextMouseTest : public TextListTest {
protected:
    // A read-only list of items of 14 pixels (no spacing) on paragraphs a to e.
    CRecordingTextView* list(const TextAttributes& more = {}) {
        // The third value carries the [N/A] marker, and the tests below treat paragraph 2 as the
        // disabled item.
        valueList("items", {"a", "b", "[N/A]c", "d", "e"});
        TextAttributes attributes = {{"text-source", "ui.items"}, {"is-read-only", "true"},
                                     {"is-paragraph-hoverable", "true"}, {"is-paragraph-selectable", "true"}};
        // Extra attributes are appended after the defaults, so a test can add options such as
        // is-editbox-on-click to the same base list.
        attributes.insert(attributes.end(), more.begin(), more.end());
        return textView("list", attributes);
    }
    // A click: press and release at the middle of paragraph `item`.
    std::vector<std::string> click(kor::CTextView* view, int item, bool doubleClick = false) {
        // Paragraphs are 14 pixels tall with no spacing, so item 2 is hit at y = 2 × 14 + 7 = 35,
        // the vertical middle of the band from 28 to 42.
        const double y = item * 14 + 7;
        // The move comes first so the view has a hovered paragraph before the press; the lines of
        // all three events are gathered into one vector, which each test expects to be empty.
        std::vector<std::string> lines = mouse(view, "mouse-move", 20, y);
        for (const std::string& l : mouse(view, "mouse-press", 20, y, doubleClick))
            lines.push_back(l);
        for (const std::string& l : mouse(view, "mouse-release", 20, y))
            lines.push_back(l);
        return lines;
    }
    // Moves the main loop's clock forward by the given seconds, so timers that fall due in that
    // span fire, such as the edit-box delay.
    static void advance(double seconds) { GetMainEventLoop()->advance(seconds); }
};

TEST_F(TextMouseTest, AReleaseOverADisabledItemChangesNothing) {
    CRecordingTextView* view = list({{"is-editbox-on-click", "true"}});
    recorder->listenTo(view->getFullName());
    // The first click selects paragraph 1; the second, on the now selected paragraph, starts the
    // edit-box timer checked below.
    EXPECT_EQ(click(view, 1), std::vector<std::string>{});
    EXPECT_EQ(click(view, 1), std::vector<std::string>{});
    ASSERT_NE(view->editBoxTimer, nullptr);
    // Set by hand so the test can see that a release over a disabled item leaves it unconsumed.
    view->skipNextRelease = 1;
    recorder->events.clear();
    // The release over the disabled item keeps paragraph 1 selected, keeps the pending timer and
    // sends no event.
    EXPECT_EQ(click(view, 2), std::vector<std::string>{}); // "[N/A]c"
    EXPECT_EQ(view->textEditor->selectedParagraph, 1);
    EXPECT_EQ(view->skipNextRelease, 1);
    EXPECT_NE(view->editBoxTimer, nullptr);
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(TextMouseTest, APopupListDeliversItsResultToTheOpenerAndCancelsOnTheSelectedItem) {
    // The popup's root holds the opener's path in "opener"; the list sends its result there.
    add<kor::CObject>(ui, "popup", {{"opener", "ui.recorder"}}, "core:object");
    // With result-target-redirect-attr set to opener, the result goes to the path that ui.popup
    // holds in its opener attribute, the recorder, which also listens to the view's own events.
    CRecordingTextView* view = list({{"is-right-click-selects", "true"},
                                     {"is-selected-paragraph-click-cancels", "true"},
                                     {"result-target", "ui.popup"},
                                     {"result-target-redirect-attr", "opener"},
                                     {"separator-char", "|"}});
    recorder->listenTo(view->getFullName());
    EXPECT_EQ(click(view, 3), std::vector<std::string>{});
    // Selecting d sends the selection change first, then a result with exactly three parameters;
    // list-id is -1 for this value list, whereas the dynamic list in a later test gives 0.
    ASSERT_EQ(recorder->names(), (std::vector<std::string>{"selected-paragraph-changed", "popup-result"}));
    const std::map<std::string, std::string>& result = recorder->events[1].params;
    EXPECT_EQ(result.at("index"), "3");
    EXPECT_EQ(result.at("text"), "d");
    EXPECT_EQ(result.at("list-id"), "-1");
    EXPECT_EQ(result.size(), 3u);

    // A right release selects too.
    recorder->events.clear();
    // The move to y 7 hovers paragraph 0; only a right release follows, with no press.
    EXPECT_EQ(mouse(view, "mouse-move", 20, 7), std::vector<std::string>{});
    EXPECT_EQ(mouse(view, "mouse-release-r", 20, 7), std::vector<std::string>{});
    ASSERT_EQ(recorder->names(), (std::vector<std::string>{"selected-paragraph-changed", "popup-result"}));
    EXPECT_EQ(recorder->events[1].params.at("index"), "0");

    // The selected item again: the popup closes, nothing is delivered.
    recorder->events.clear();
    EXPECT_EQ(click(view, 0), std::vector<std::string>{});
    EXPECT_TRUE(recorder->events.empty());
    // is-selected-paragraph-click-cancels turns the click on the already selected paragraph 0 into
    // one close-window request recorded on the view, with no selection event and no result.
    ASSERT_EQ(view->recorded.size(), 1u);
    EXPECT_EQ(view->recorded[0].name, "close-window");
}

TEST_F(TextMouseTest, TheIndexAttributeOfTheTargetTakesTheSelection) {
    auto* target = add<kor::CObject>(ui, "target", {}, "core:object");
    // An empty redirect attribute makes ui.target itself the receiver, and
    // result-target-index-attr names the attribute there that takes the clicked index, here 4.
    CRecordingTextView* view =
        list({{"result-target", "ui.target"}, {"result-target-index-attr", "chosen"}, {"result-target-redirect-attr",
                                                                                       ""}});
    recorder->listenTo(view->getFullName());
    EXPECT_EQ(click(view, 4), std::vector<std::string>{});
    EXPECT_EQ(target->getIntAttribute("chosen", -1), 4);
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"selected-paragraph-changed"});
}

TEST_F(TextMouseTest, AnItemThatOpensASubListDeliversNothingAndOthersReportTheirAttributes) {
    add<kor::CObject>(ui, "popup", {{"opener", "ui.recorder"}}, "core:object");
    // ui.dyn is the fixture's dynamic list, whose paragraphs are Presets, Banks, Old, Gone and a
    // separator line.
    CRecordingTextView* view = textView(
        "list", {{"text-source", "ui.dyn"}, {"is-read-only", "true"}, {"is-paragraph-hoverable", "true"},
                 {"is-paragraph-selectable", "true"}, {"result-target", "ui.popup"},
                 {"result-target-index-attr", "chosen"}, {"result-target-redirect-attr", "opener"},
                 {"separator-char", "|"}});
    recorder->listenTo(view->getFullName());
    EXPECT_EQ(click(view, 1), std::vector<std::string>{}); // "Banks" opens list 1
    // Opening a sub-list sends the selection change but no result, and the popup's chosen
    // attribute stays unset.
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"selected-paragraph-changed"});
    EXPECT_EQ(root->findObjectInternal("ui.popup")->getAttribute("chosen"), nullptr);
    // The first request closes any open popup, the second opens the sub-list and names the parent
    // item.
    ASSERT_EQ(view->recorded.size(), 2u);
    EXPECT_EQ(view->recorded[1].params.at("popup-dynamic-list-parent-item"), "1");

    recorder->events.clear();
    EXPECT_EQ(click(view, 0), std::vector<std::string>{});
    // Presets has no sub-list, so this click delivers a result; from a dynamic list it also
    // carries item-id and list-id 0, the list's id.
    ASSERT_EQ(recorder->names(), (std::vector<std::string>{"selected-paragraph-changed", "popup-result"}));
    const std::map<std::string, std::string>& result = recorder->events[1].params;
    EXPECT_EQ(result.at("item-id"), "0");
    EXPECT_EQ(result.at("text"), "Presets|presets"); // the raw item, over the list's own "text"
    EXPECT_EQ(result.at("list-id"), "0");
    EXPECT_EQ(result.at("index"), "0");
}

TEST_F(TextMouseTest, AClickOnTheSelectedItemOpensTheEditBoxHalfASecondLater) {
    CRecordingTextView* view = list({{"is-editbox-on-click", "true"}});
    recorder->listenTo(view->getFullName());
    EXPECT_EQ(click(view, 1), std::vector<std::string>{});
    EXPECT_EQ(view->editBoxTimer, nullptr); // the first click selects
    EXPECT_EQ(click(view, 1), std::vector<std::string>{});
    kor::CObject* first = view->editBoxTimer;
    ASSERT_NE(first, nullptr);
    // 0.4 s after the second click the edit box has not opened.
    advance(0.4);
    EXPECT_TRUE(view->editBoxPath.empty());
    // A further click within the delay: a new timer.
    EXPECT_EQ(click(view, 1), std::vector<std::string>{});
    ASSERT_NE(view->editBoxTimer, nullptr);
    // 0.4 s after the third click, 0.8 s after the second, nothing is pending yet, so the delay
    // counts from the latest click; counted from the second it would have fired at 0.5 s.
    advance(0.4);
    EXPECT_EQ(view->isEditBoxPending, 0);
    // At 0.5 s after the last click the timer fires: editBoxTimer is cleared and isEditBoxPending
    // is set, but the edit box is only made in the layout pass.
    advance(0.1);
    EXPECT_EQ(view->editBoxTimer, nullptr);
    EXPECT_EQ(view->isEditBoxPending, 1);
    // The layout pass makes the edit box as the list's temp-editbox child, bound to paragraph 1,
    // and moves key focus to its readout.
    layoutNow();
    EXPECT_EQ(str(view->editBoxPath), "ui.main.list.temp-editbox");
    EXPECT_EQ(view->editedParagraph, 1);
    EXPECT_EQ(str(sharedData->keyFocusViewPath), "ui.main.list.temp-editbox.readout");
    (void)first;
}

TEST_F(TextMouseTest, ADoubleClickOnAReadOnlyListSendsOneEventAndLeavesNoTimer) {
    CRecordingTextView* view = list({{"is-editbox-on-click", "true"}});
    recorder->listenTo(view->getFullName());
    EXPECT_EQ(click(view, 1), std::vector<std::string>{});
    recorder->events.clear();
    // The double click's first release starts the timer, its second press is the double click.
    EXPECT_EQ(click(view, 1), std::vector<std::string>{});
    ASSERT_NE(view->editBoxTimer, nullptr);
    // The third click is flagged as a double click: it sends only paragraph-dbl-clicked (the
    // earlier events were cleared), drops the pending timer and leaves skipNextRelease at 0.
    EXPECT_EQ(click(view, 1, true), std::vector<std::string>{});
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"paragraph-dbl-clicked"});
    EXPECT_EQ(view->editBoxTimer, nullptr);
    EXPECT_EQ(view->skipNextRelease, 0);
    // A full second later nothing is pending, so the dropped timer never fired.
    advance(1.0);
    EXPECT_EQ(view->isEditBoxPending, 0);
}

TEST_F(TextMouseTest, OnlyAMoveToAnotherParagraphResetsTheAutoClick) {
    CRecordingTextView* view = list();
    // y 3 lies in paragraph 0, and this first hover of a paragraph resets the auto-click once.
    EXPECT_EQ(mouse(view, "mouse-move", 20, 3), std::vector<std::string>{});
    EXPECT_EQ(textWindow->count("reset-auto-click"), 1u);
    // y 10 is still in paragraph 0 (0 to 14), so a move within it sends no reset.
    EXPECT_EQ(mouse(view, "mouse-move", 25, 10), std::vector<std::string>{});
    EXPECT_EQ(textWindow->count("reset-auto-click"), 1u);
    // y 17 lies in paragraph 1 (14 to 28), which gives the second reset.
    EXPECT_EQ(mouse(view, "mouse-move", 25, 17), std::vector<std::string>{});
    EXPECT_EQ(textWindow->count("reset-auto-click"), 2u);
    // Leaving the view clears the hovered paragraph.
    EXPECT_EQ(run(view, "mouse-exit"), std::vector<std::string>{});
    EXPECT_EQ(view->textEditor->hoveredParagraph, -1);
}

TEST_F(TextMouseTest, TheWheelOverAViewThatDoesNotScrollDoesNothing) {
    CRecordingTextView* view = list();
    EXPECT_EQ(mouse(view, "mouse-move", 20, 3), std::vector<std::string>{});
    // The global cursor is the window origin (100, 200) plus the view's offset 10 plus the point
    // in the view; y 45 is over paragraph 3, yet over a view that does not scroll the wheel leaves
    // the hover on paragraph 0.
    sharedData->hidInfo.cursorX = 100 + 10 + 20;
    sharedData->hidInfo.cursorY = 200 + 10 + 45;
    EXPECT_EQ(run(view, "mouse-wheel", {{"delta", 1}}), std::vector<std::string>{});
    EXPECT_EQ(view->textEditor->hoveredParagraph, 0);
}

TEST_F(TextMouseTest, TheDwellClickSelectsAndOpensSubListsWithoutResults) {
    add<kor::CObject>(ui, "popup", {{"opener", "ui.recorder"}}, "core:object");
    CRecordingTextView* view = textView(
        "list", {{"text-source", "ui.dyn"}, {"is-read-only", "true"}, {"is-paragraph-selectable", "true"},
                 {"result-target", "ui.popup"}, {"result-target-redirect-attr", "opener"}});
    recorder->listenTo(view->getFullName());
    // y 20 hits paragraph 1, Banks: the auto-click selects it and opens its sub-list, as the two
    // recorded requests show.
    EXPECT_EQ(run(view, "auto-click", {{"x", 20}, {"y", 20}}), std::vector<std::string>{});
    EXPECT_EQ(view->textEditor->selectedParagraph, 1);
    ASSERT_EQ(view->recorded.size(), 2u); // the sub-list of "Banks"
    EXPECT_EQ(view->recorded[1].params.at("popup-dynamic-list-parent-item"), "1");
    // y 6 hits Presets and selects paragraph 0; across both auto-clicks the recorder gets no event
    // at all, not even the selection changes.
    EXPECT_EQ(run(view, "auto-click", {{"x", 20}, {"y", 6}}), std::vector<std::string>{});
    EXPECT_EQ(view->textEditor->selectedParagraph, 0);
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(TextMouseTest, TheWindowsCursorTimerBlinksTheFocusedFieldOnly) {
    kor::CMap<kor::CString, kor::CAttribute> rate;
    // At 4 frames per second the timer ticks every 0.25 s, the step advanced below.
    rate.insertNode("fps")->value.setInt(4);
    kor::CObject* timer = nullptr;
    ASSERT_EQ(takeChain(ui->createChild(timer, "core:timer", "cursor", false, &rate, nullptr)),
              std::vector<std::string>{});
    CRecordingTextView* field = textView("field", {{"title", "abc"}, {"is-focusable", "true"}});
    // A tab focus change (is-tab 1) gives the field key focus with its cursor shown.
    EXPECT_EQ(run(textWindow, "change-key-focus", {{"is-tab", 1}}, {{"key-focus-view", "ui.main.field"}}),
              std::vector<std::string>{});
    ASSERT_EQ(field->textEditor->isCursorVisible, 1);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        advance(0.25);
        seen.push_back(field->textEditor->isCursorVisible);
    }
    // The first tick only ends the hold after the focus; then the cursor blinks.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0}));
    // After focus-lost on the window the cursor is hidden, and later ticks leave it hidden.
    EXPECT_EQ(run(textWindow, "focus-lost"), std::vector<std::string>{});
    EXPECT_EQ(field->textEditor->isCursorVisible, 0);
    advance(0.5);
    EXPECT_EQ(field->textEditor->isCursorVisible, 0);
}

TEST_F(TextMouseTest, AfterAWheelStepTheHoverFollowsTheRestingPointer) {
    valueList("items", {"a", "b", "c", "d"});
    CRecordingTextView* view = textView("scroll", {{"text-source", "ui.items"}, {"is-paragraph-hoverable", "true"},
                                                   {"is-scrollable", "true"}, {"height", "30"}});
    // Opening the platform window places the window at its origin, so the global cursor position
    // set below can be mapped back into the view.
    textWindow->openPlatformWindow(400, 300);
    EXPECT_EQ(mouse(view, "mouse-move", 20, 3), std::vector<std::string>{});
    ASSERT_EQ(view->textEditor->hoveredParagraph, 0);
    // The pointer rests over the third item (window origin 100, 200; the view at 10, 10).
    sharedData->hidInfo.cursorX = 100 + 10 + 20;
    sharedData->hidInfo.cursorY = 200 + 10 + 30;
    // The wheel step takes the hover from the resting pointer rather than from the last move
    // event, so it moves from paragraph 0 to paragraph 2.
    EXPECT_EQ(run(view, "mouse-wheel", {{"delta", 1}}), std::vector<std::string>{});
    EXPECT_EQ(view->textEditor->hoveredParagraph, 2);
    // Outside the view's area the hover stays.
    sharedData->hidInfo.cursorX = 100 + 10 + 250;
    EXPECT_EQ(run(view, "mouse-wheel", {{"delta", 1}}), std::vector<std::string>{});
    EXPECT_EQ(view->textEditor->hoveredParagraph, 2);
}

TEST_F(TextMouseTest, CheckingTheSelectionAfterTheParagraphsChanged) {
    struct Case {
        int paragraphs;
        int selected;
        int expected;
        bool notified;
    };
    // Per case: 7 of 5 clamps to the last index 4; -1 with paragraphs becomes 0; any index with no
    // paragraphs becomes -1; only these changes notify, while -1 with none and 2 of 5 stay silent.
    const Case cases[] = {{5, 7, 4, true}, {5, -1, 0, true}, {0, 3, -1, true}, {0, -1, -1, false}, {5, 2, 2, false}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own named view, and the name tags the failure messages.
        const std::string name = "view" + std::to_string(n++);
        CRecordingTextView* view = textView(name.c_str(), {{"is-paragraph-selectable", "true"},
                                                           {"allow-no-paragraphs", "true"}});
        // The paragraphs are rebuilt and laid out before the index is written directly, bypassing
        // selectParagraph, so the index may be out of range.
        view->textEditor->clearParagraphs();
        for (int i = 0; i < c.paragraphs; ++i)
            view->textEditor->addParagraph(kor::CString("p"));
        view->textEditor->update();
        view->textEditor->selectedParagraph = c.selected;
        recorder->events.clear();
        recorder->listenTo(view->getFullName());
        EXPECT_EQ(takeChain(view->updateSelectedParagraph(true)), std::vector<std::string>{});
        EXPECT_EQ(view->textEditor->selectedParagraph, c.expected) << name;
        EXPECT_EQ(recorder->events.size(), c.notified ? 1u : 0u) << name;
    }
}

TEST_F(TextMouseTest, ScrollingToTheSelectionCentresItWithinTheOffsets) {
    std::vector<std::string> values;
    for (int i = 0; i < 20; ++i)
        values.push_back("item" + std::to_string(i));
    valueList("many", values);
    // 20 items of 14 in 70 visible pixels of a scrollable view.
    CRecordingTextView* view = textView("scroll", {{"text-source", "ui.many"}, {"is-paragraph-selectable", "true"},
                                                   {"is-scrollable", "true"}, {"height", "70"}});
    ASSERT_TRUE(view->viewArea->scrollable);
    const double ratio = view->getDoubleAttribute("ratio-y", 0.0);
    // 20 × 14 = 280 pixels of content in 70 visible ones gives a ratio-y of 0.25.
    EXPECT_NEAR(ratio, 70.0 / 280.0, 1e-9);
    // 0.2 of 280 is 56 pixels; with paragraph 0 selected this offset stays unchanged.
    view->setAttribute("offset-y", 0.2, true);
    view->textEditor->selectParagraph(0);
    EXPECT_EQ(takeChain(view->doScrollToSelectedParagraph()), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(view->getDoubleAttribute("offset-y", 0.0), 0.2); // the first one is at the top already
    view->textEditor->selectParagraph(10);
    EXPECT_EQ(takeChain(view->doScrollToSelectedParagraph()), std::vector<std::string>{});
    // The middle between the tops of 10 and 11 (147) at the middle of 70 pixels: (147 - 35) / 280.
    EXPECT_NEAR(view->getDoubleAttribute("offset-y", 0.0), 112.0 / 280.0, 1e-9);
    // Centring paragraph 19 would need (273 − 35) / 280 = 0.85, beyond the largest offset, so the
    // offset stops at 1 − 0.25 = 0.75.
    view->textEditor->selectParagraph(19);
    EXPECT_EQ(takeChain(view->doScrollToSelectedParagraph()), std::vector<std::string>{});
    EXPECT_NEAR(view->getDoubleAttribute("offset-y", 0.0), 1.0 - ratio, 1e-9);
    // An index past the 20 paragraphs, written directly, leaves the offset at that maximum.
    view->textEditor->selectedParagraph = 25;
    EXPECT_EQ(takeChain(view->doScrollToSelectedParagraph()), std::vector<std::string>{});
    EXPECT_NEAR(view->getDoubleAttribute("offset-y", 0.0), 1.0 - ratio, 1e-9);
}

} // namespace
