// Text sources: the title, the view's own children, value lists (single values,
// the separator cut, the placeholder of an empty list), dynamic lists (disabled
// items, the active item) and their sub-lists.
#include "UI/Text/TextListFixture.h"

using namespace kortest;

namespace {

// Adds two readers: items gives the raw stored texts behind the paragraphs, and disabled gives
// each paragraph's isDisabled flag.
class TextSourcesTest : public TextListTest {
protected:
    static std::vector<std::string> items(kor::CTextView* view) {
        std::vector<std::string> out;
        for (int i = 0; i < view->itemTexts.getCount(); ++i)
            out.push_back(str(view->itemTexts[i]));
        return out;
    }
    static std::vector<int> disabled(kor::CTextView* view) {
        std::vector<int> out;
        // The layout update runs first, so the flags are read from the current paragraphs.
        view->textEditor->update();
        for (int i = 0; i < view->textEditor->getParagraphCount(); ++i)
            out.push_back(view->textEditor->getParagraph(i)->isDisabled);
        return out;
    }
};

// A title wins over a text source: one paragraph is shown and no value list is bound.
TEST_F(TextSourcesTest, ATitleIgnoresTheTextSource) {
    valueList("items", {"a", "b"});
    CRecordingTextView* view = textView("label", {{"title", "Hello"}, {"text-source", "ui.items"}});
    EXPECT_EQ(paragraphs(view), std::vector<std::string>{"Hello"});
    EXPECT_EQ(view->valueList, nullptr);
}

TEST_F(TextSourcesTest, OwnChildrenGiveTheParagraphsOnce) {
    kor::CObject* made = nullptr;
    ASSERT_EQ(takeChain(rootPaint->createChild(made, "test:own-paragraphs", "own", true, nullptr, nullptr)),
              std::vector<std::string>{});
    auto* view = dynamic_cast<CRecordingTextView*>(made);
    ASSERT_NE(view, nullptr);
    // The view takes exactly these two paragraphs, with [BR] kept as written, and sets neither a
    // value list nor is-disabled.
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"first", "sec[BR]ond"}));
    EXPECT_EQ(view->valueList, nullptr);
    EXPECT_EQ(view->getAttribute("is-disabled"), nullptr);
}

TEST_F(TextSourcesTest, AValueListGivesOneParagraphPerValueOrTheSingleValue) {
    // The shown text is cut at the last separator only, so a;b;c shows as a;b, while itemTexts
    // keeps every raw value.
    valueList("items", {"Left;L", "a;b;c", "Right"});
    CRecordingTextView* all = textView("all", {{"text-source", "ui.items"}, {"separator-char", ";"}});
    EXPECT_EQ(paragraphs(all), (std::vector<std::string>{"Left", "a;b", "Right"}));
    EXPECT_EQ(items(all), (std::vector<std::string>{"Left;L", "a;b;c", "Right"}));
    // text-source-single-value shows only value 1, whole, since this view has no separator; index
    // 5 is past the three values and gives one empty paragraph.
    CRecordingTextView* second = textView("second", {{"text-source", "ui.items"}, {"text-source-single-value", "1"}});
    EXPECT_EQ(paragraphs(second), std::vector<std::string>{"a;b;c"});
    CRecordingTextView* beyond = textView("beyond", {{"text-source", "ui.items"}, {"text-source-single-value", "5"}});
    EXPECT_EQ(paragraphs(beyond), std::vector<std::string>{""});
}

TEST_F(TextSourcesTest, TheSeparatorCutsTheShownTextOnly) {
    valueList("items", {"Gain|gain-id"});
    CRecordingTextView* view = textView("list", {{"text-source", "ui.items"}, {"separator-char", "|"}});
    EXPECT_EQ(paragraphs(view), std::vector<std::string>{"Gain"});
    EXPECT_EQ(items(view), std::vector<std::string>{"Gain|gain-id"});
}

TEST_F(TextSourcesTest, AnEmptyListShowsThePlaceholderAndDisablesTheView) {
    valueList("empty", {});
    // With allow-no-paragraphs an empty list shows <no items>, or no-items-title when given, and
    // disables the view; without it the view keeps one empty paragraph and stays enabled.
    CRecordingTextView* allowed = textView("allowed", {{"text-source", "ui.empty"}, {"allow-no-paragraphs", "true"}});
    EXPECT_EQ(paragraphs(allowed), std::vector<std::string>{"<no items>"});
    EXPECT_EQ(allowed->isNoItemsShown, 1);
    EXPECT_TRUE(allowed->getIsDisabled());
    CRecordingTextView* titled = textView("titled", {{"text-source", "ui.empty"}, {"allow-no-paragraphs", "true"},
                                                     {"no-items-title", "Nothing here"}});
    EXPECT_EQ(paragraphs(titled), std::vector<std::string>{"Nothing here"});
    CRecordingTextView* plain = textView("plain", {{"text-source", "ui.empty"}});
    EXPECT_EQ(paragraphs(plain), std::vector<std::string>{""});
    EXPECT_EQ(plain->isNoItemsShown, 0);
    EXPECT_FALSE(plain->getIsDisabled());
}

TEST_F(TextSourcesTest, TheViewFollowsItsValueList) {
    kor::CValueList* list = valueList("items", {});
    CRecordingTextView* view = textView("list", {{"text-source", "ui.items"}, {"allow-no-paragraphs", "true"}});
    ASSERT_TRUE(view->getIsDisabled());
    // Filling the list and sending its values-changed event rebuilds the paragraphs and lifts the
    // placeholder and the disabled state.
    setValues(list, {"one", "two"});
    EXPECT_EQ(takeChain(list->sendValuesChanged()), std::vector<std::string>{});
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(view->isNoItemsShown, 0);
    EXPECT_FALSE(view->getIsDisabled());
}

TEST_F(TextSourcesTest, ADynamicListMarksDisabledItemsOnceAndShowsItsActiveItem) {
    // activeItem 1 becomes the editor's active paragraph 1, shown with the prefix.
    dynList->activeItem = 1;
    CRecordingTextView* view =
        textView("list", {{"text-source", "ui.dyn"}, {"separator-char", "|"}, {"active-paragraph-prefix", "> "}});
    ASSERT_EQ(view->dynList, static_cast<kor::CDynList*>(dynList));
    EXPECT_EQ(view->dynListId, 0);
    // The fixture's list gives four items and a separator line; Old and Gone are marked disabled,
    // the separator is not.
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"Presets", "Banks", "Old", "Gone",
                                                          str(kor::CTextWrapper::SeparatorLine)}));
    EXPECT_EQ(disabled(view), (std::vector<int>{0, 0, 1, 1, 0}));
    EXPECT_EQ(view->textEditor->activeParagraph, 1);
    EXPECT_EQ(items(view)[0], "Presets|presets");
    // "dynamic-list-updated" rebuilds the paragraphs.
    const int before = dynList->generated;
    EXPECT_EQ(takeChain(dynList->sendListUpdated()), std::vector<std::string>{});
    // The update makes the list generate its items exactly once more.
    EXPECT_EQ(dynList->generated, before + 1);
    // The arrow of the item that opens a sub-list: the button set has no "DynListArrow".
    EXPECT_EQ(view->dynListArrow, nullptr);
}

TEST_F(TextSourcesTest, ASubListOpensInAPopupListOnlyForAnItemThatHasOne) {
    // A view with only a title has no dynamic list: opened is set to false and no request is
    // recorded.
    CRecordingTextView* plain = textView("plain", {{"title", "x"}});
    bool opened = true;
    EXPECT_EQ(takeChain(plain->openDynamicSubList(0, opened)), std::vector<std::string>{});
    EXPECT_FALSE(opened);
    EXPECT_TRUE(plain->recorded.empty());

    CRecordingTextView* view = textView("list", {{"text-source", "ui.dyn"}, {"is-paragraph-selectable", "true"},
                                                 {"paragraph-spacing", "6"}});
    view->textEditor->selectParagraph(0);
    // Presets has no sub-list, so nothing opens, yet a popup-toggle with no parameters is recorded
    // to close the popup.
    EXPECT_EQ(takeChain(view->openDynamicSubList(0, opened)), std::vector<std::string>{});
    EXPECT_FALSE(opened);
    ASSERT_EQ(view->recorded.size(), 1u); // the popup it had open is closed
    EXPECT_EQ(view->recorded[0].name, "popup-toggle");
    EXPECT_TRUE(view->recorded[0].params.empty());

    view->recorded.clear();
    view->textEditor->selectParagraph(1);
    // Banks has a sub-list: after the same empty toggle comes an open request for a popup list
    // that names parent list 0 and item 1, routes results through original-opener, and takes its
    // border from the spacing of 6.
    EXPECT_EQ(takeChain(view->openDynamicSubList(1, opened)), std::vector<std::string>{});
    EXPECT_TRUE(opened);
    ASSERT_EQ(view->recorded.size(), 2u);
    EXPECT_TRUE(view->recorded[0].params.empty());
    const std::map<std::string, std::string>& p = view->recorded[1].params;
    EXPECT_EQ(p.at("popup-tag"), "ui:window-app-popup-list");
    EXPECT_EQ(p.at("popup-dynamic-list-parent-id"), "0");
    EXPECT_EQ(p.at("popup-dynamic-list-parent-item"), "1");
    EXPECT_EQ(p.at("popup-result-target-redirect-attr"), "original-opener");
    EXPECT_EQ(p.at("original-opener"), "{original-opener}");
    EXPECT_EQ(p.at("popup-inner-border"), "LR6");
    EXPECT_EQ(p.at("popup-text-alignment"), "left");
    EXPECT_EQ(p.at("shift-x"), "-5");
    EXPECT_EQ(std::stod(p.at("shift-y")), 20.0); // paragraph 1 at 14 + 6
    EXPECT_EQ(p.at("window-alignment"), "right");
    EXPECT_EQ(p.at("is-popup-window"), "0");
    EXPECT_EQ(p.at("is-same-width"), "0");
}

} // namespace
