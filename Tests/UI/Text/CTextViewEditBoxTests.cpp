// The text view as a field and its edit box: Enter and Escape, trimming and the
// empty value, the box's creation attributes, tab groups, the rename question,
// the virtual keyboard, copy and paste, and a list refreshed while its box is
// open.
#include "Core/Services/CClipboard.h"
#include "Support/ScopedUIScale.h"
#include "UI/Text/TextListFixture.h"
#include "UI/Window/KeyCodes.h"

using namespace kortest;

namespace {

// Fixture for the edit box tests; its helpers click, focus, type and settle through the same calls
// the window uses, and each expects an empty chain result, so any stray output fails the step
// where it appeared.
class TextEditBoxTest : public TextListTest {
protected:
    // A read-only label that edits in a box on a single click.
    CRecordingTextView* readOut(const char* name, const char* title, const TextAttributes& more = {}) {
        // The caller's extra attributes go after the three defaults, so a test can add to them,
        // such as an empty value or a tab group.
        TextAttributes attributes = {{"title", title}, {"is-read-only", "true"}, {"is-editbox-on-singleclick", "true"}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        return textView(name, attributes);
    }
    // Clicks the view and lets the box appear at the next layout pass.
    void openBox(kor::CTextView* view) {
        // Both the press and the release must return nothing; the box path is only filled in by
        // the layout pass that follows.
        EXPECT_EQ(mouse(view, "mouse-press", 5, 5), std::vector<std::string>{});
        EXPECT_EQ(mouse(view, "mouse-release", 5, 5), std::vector<std::string>{});
        layoutNow();
        // An ASSERT inside a helper returns only from the helper, so callers that need the box
        // check it again with box() and ASSERT_NE.
        ASSERT_FALSE(view->editBoxPath.empty());
    }
    kor::CTextView* box(kor::CTextView* owner) {
        // The typing target is the box's child named "readout"; dynamic_cast yields null if it is
        // absent or not a text view.
        return dynamic_cast<kor::CTextView*>(root->findObjectInternal(owner->editBoxPath + ".readout"));
    }
    // Replaces the read-out's whole text by typing (it starts selected).
    void retype(const std::string& text) {
        // Select-all followed by typing replaces the text; an empty replacement needs Backspace,
        // because typing nothing would leave the old text selected.
        EXPECT_EQ(key(focusedView(), kor::kKeySelectAll), std::vector<std::string>{});
        if (text.empty()) {
            EXPECT_EQ(key(focusedView(), kor::kKeyBackspace), std::vector<std::string>{});
        }
        type(text);
    }
    void focus(kor::CView* view, bool tab = false) {
        // With is-tab set to 1 the field starts with its text selected, so in the ordinary-field
        // Escape test typing "xyz" replaces "keep" instead of extending it.
        EXPECT_EQ(run(textWindow, "change-key-focus", {{"is-tab", tab ? 1 : 0}},
                      {{"key-focus-view", str(view->getFullName()).c_str()}}),
                  std::vector<std::string>{});
    }
    // Runs the loop: the box released through the event bridge goes.
    void settle() { runLoop(); }
};

// " ab " is trimmed to "ab" on Enter; the owner reports text-changed, then paragraph-text-changed,
// and drops its box path and edited paragraph (-1) before the box object itself is gone.
TEST_F(TextEditBoxTest, EnterEndsTheEditingAndTheOwnerTakesTheTrimmedText) {
    CRecordingTextView* owner = readOut("name", "Old");
    recorder->listenTo(owner->getFullName());
    openBox(owner);
    kor::CTextView* readout = box(owner);
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(focusedView(), readout);
    EXPECT_EQ(paragraphs(readout), std::vector<std::string>{"Old"});
    EXPECT_EQ(owner->editedParagraph, 0);
    retype(" ab ");
    EXPECT_EQ(key(readout, kor::kKeyEnter), std::vector<std::string>{});
    EXPECT_EQ(focusedView(), nullptr);
    EXPECT_EQ(paragraphs(owner), std::vector<std::string>{"ab"});
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"text-changed", "paragraph-text-changed"}));
    EXPECT_TRUE(owner->editBoxPath.empty());
    EXPECT_EQ(owner->editedParagraph, -1);
    settle();
    // The box is named temp-editbox under its owner and disappears only after the loop has run.
    EXPECT_EQ(root->findObjectInternal("ui.main.name.temp-editbox"), nullptr);
}

// Without is-accept-enter the key reaches the text editor: pressing at x=25 puts the caret inside
// "ab", and Enter splits it into two paragraphs while the focus stays.
TEST_F(TextEditBoxTest, EnterWithoutAcceptEnterGoesToTheEditor) {
    CRecordingTextView* field = textView("field", {{"title", "ab"}, {"is-focusable", "true"}});
    focus(field);
    EXPECT_EQ(mouse(field, "mouse-press", 25, 5), std::vector<std::string>{});
    EXPECT_EQ(key(field, kor::kKeyEnter), std::vector<std::string>{});
    EXPECT_EQ(focusedView(), field);
    EXPECT_EQ(paragraphs(field).size(), 2u);
}

// Escape throws away the typed "New": no event is recorded and "Old" stays.
TEST_F(TextEditBoxTest, EscapeClosesTheBoxAndKeepsTheParagraph) {
    CRecordingTextView* owner = readOut("name", "Old", {{"is-editbox-on-click", "true"}});
    recorder->listenTo(owner->getFullName());
    openBox(owner);
    retype("New");
    EXPECT_EQ(key(focusedView(), kor::kKeyEscape), std::vector<std::string>{});
    EXPECT_EQ(focusedView(), nullptr);
    EXPECT_TRUE(owner->editBoxPath.empty());
    EXPECT_EQ(paragraphs(owner), std::vector<std::string>{"Old"});
    EXPECT_TRUE(recorder->events.empty());
    // The owner is left waiting to skip one release.
    EXPECT_EQ(owner->skipNextRelease, 1);
}

// An ordinary field also handles Escape, but here it restores "keep" and reports it as a cancelled
// editbox-text-changed.
TEST_F(TextEditBoxTest, EscapeInAnOrdinaryFieldRestoresItsText) {
    CRecordingTextView* field = textView("field", {{"title", "keep"}, {"is-focusable", "true"}});
    recorder->listenTo(field->getFullName());
    focus(field, true);
    type("xyz");
    EXPECT_EQ(paragraphs(field), std::vector<std::string>{"xyz"});
    EXPECT_EQ(key(field, kor::kKeyEscape), std::vector<std::string>{});
    EXPECT_EQ(paragraphs(field), std::vector<std::string>{"keep"});
    ASSERT_EQ(recorder->names(), std::vector<std::string>{"editbox-text-changed"});
    EXPECT_EQ(recorder->events[0].params.at("text"), "keep");
    EXPECT_EQ(recorder->events[0].params.at("is-cancelled"), "1");
}

// Each case traced: "   " trims to nothing and takes the empty value trimmed to "Unnamed
// instance"; "" with an empty value gives "", which differs from "Old" and is reported; " Old  "
// trims to "Old", equal to the old text, so nothing is reported.
TEST_F(TextEditBoxTest, ATextThatTrimsToNothingTakesTheEmptyValue) {
    struct Case {
        const char* typed;
        const char* emptyValue;
        const char* result;
        bool reported;
    };
    const Case cases[] = {{"   ", "  Unnamed instance ", "Unnamed instance", true},
                          {"", "", "", true},
                          {" Old  ", "", "Old", false}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs its own owner name, because earlier owners stay in the window.
        const std::string name = "owner" + std::to_string(n++);
        CRecordingTextView* owner = readOut(name.c_str(), "Old", {{"editbox-empty-value", c.emptyValue}});
        // Events are cleared before listening so each case counts only its own reports.
        recorder->events.clear();
        recorder->listenTo(owner->getFullName());
        openBox(owner);
        retype(c.typed);
        EXPECT_EQ(key(focusedView(), kor::kKeyEnter), std::vector<std::string>{});
        EXPECT_EQ(paragraphs(owner), std::vector<std::string>{c.result}) << name;
        const std::vector<std::string> names = recorder->names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "paragraph-text-changed"), c.reported ? 1 : 0)
            << name;
        // The box of this case must be released before the next owner opens one.
        settle();
    }
}

// An empty paragraph opens a box titled with one space; the box fills its owner and sits 10000
// above it.
TEST_F(TextEditBoxTest, TheBoxOfAnEmptyParagraphShowsABlank) {
    CRecordingTextView* owner = readOut("name", "");
    openBox(owner);
    auto* boxView = root->findObjectInternal(owner->editBoxPath);
    ASSERT_NE(boxView, nullptr);
    EXPECT_EQ(str(boxView->getStringAttribute("title", kor::CString())), " ");
    EXPECT_EQ(str(boxView->getStringAttribute("width", kor::CString())), "100%");
    EXPECT_EQ(str(boxView->getStringAttribute("height", kor::CString())), "100%");
    EXPECT_EQ(boxView->getIntAttribute("z-index", 0), owner->zIndex + 10000);
    EXPECT_EQ(str(boxView->getStringAttribute("temp-editbox-owner", kor::CString())), "ui.main.name");
}

// The 1.25 scale is undone when the scope ends.
TEST_F(TextEditBoxTest, ACompactBoxLiesOverItsParagraph) {
    ScopedUIScale scale(1.25);
    valueList("items", {"a", "b", "c"});
    CRecordingTextView* owner =
        textView("list", {{"text-source", "ui.items"}, {"is-read-only", "true"}, {"is-paragraph-selectable", "true"},
                          {"is-editbox-full", "false"}, {"editbox-inner-border", "LR2"}});
    // Paragraph 1 at 50 pixels: one line and the spacing.
    const double line = owner->textEditor->ascent + owner->textEditor->descent;
    // Spacing is given in unscaled units: (50 - line) / 1.25 scaled by 1.25 gives 50 - line
    // pixels, so paragraph 1 starts at line + spacing = 50.
    EXPECT_EQ(takeChain(owner->setAttribute("paragraph-spacing", (50.0 - line) / 1.25, true)),
              std::vector<std::string>{});
    ASSERT_DOUBLE_EQ(owner->textEditor->getParagraph(1)->y, 50.0);
    owner->textEditor->selectParagraph(1);
    // -1 opens the box on the selected paragraph, paragraph 1.
    EXPECT_EQ(takeChain(owner->showEditBox(-1, false)), std::vector<std::string>{});
    layoutNow();
    auto* boxView = root->findObjectInternal(owner->editBoxPath);
    ASSERT_NE(boxView, nullptr);
    // The box's top border is the paragraph's y in unscaled units: 50 / 1.25 = 40.
    EXPECT_EQ(str(boxView->getStringAttribute("outer-border", kor::CString())), "L0.0000 T40.0000");
    EXPECT_EQ(str(boxView->getStringAttribute("inner-border", kor::CString())), "LR2");
    // With is-editbox-full false the box is compact, and the inner border passes through
    // unchanged.
    EXPECT_EQ(str(boxView->getStringAttribute("width", kor::CString())), "compact");
    EXPECT_EQ(owner->editedParagraph, 1);
}

// Hidden and disabled members of the group are skipped: forward from c wraps to a, then b; with
// the fourth argument set Tab goes back, b to a, then a wraps to c.
TEST_F(TextEditBoxTest, TabMovesAlongTheGroupAndWraps) {
    auto field = [&](const char* name, TextAttributes more = {}) {
        TextAttributes attributes = {{"title", name}, {"is-focusable", "true"}, {"is-accept-tab", "true"},
                                     {"tab-group", "fields"}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        return textView(name, attributes);
    };
    CRecordingTextView* a = field("a");
    CRecordingTextView* hidden = field("hidden", {{"is-hidden", "true"}});
    CRecordingTextView* b = field("b");
    CRecordingTextView* off = field("off", {{"is-disabled", "true"}});
    CRecordingTextView* c = field("c");
    (void)hidden;
    (void)off;
    focus(c);
    EXPECT_EQ(key(c, kor::kKeyTab), std::vector<std::string>{});
    EXPECT_EQ(focusedView(), a);
    EXPECT_EQ(key(a, kor::kKeyTab), std::vector<std::string>{});
    EXPECT_EQ(focusedView(), b);
    EXPECT_EQ(key(b, kor::kKeyTab, false, true), std::vector<std::string>{});
    EXPECT_EQ(focusedView(), a);
    EXPECT_EQ(key(a, kor::kKeyTab, false, true), std::vector<std::string>{});
    EXPECT_EQ(focusedView(), c);
    // A Tab reached field starts with its text selected.
    EXPECT_FALSE(c->textEditor->isSelectionEmpty());

    // A group of one, and a view in no group: Tab does nothing and reaches no editor.
    CRecordingTextView* alone = textView("alone", {{"title", "x"}, {"is-focusable", "true"}, {"is-accept-tab", "true"},
                                                   {"tab-group", "single"}});
    CRecordingTextView* none = textView("none", {{"title", "y"}, {"is-focusable", "true"}});
    // Neither view moves the focus on Tab, and the text stays one paragraph of one character, so
    // no tab character was typed.
    for (CRecordingTextView* view : {alone, none}) {
        focus(view);
        EXPECT_EQ(key(view, kor::kKeyTab), std::vector<std::string>{});
        EXPECT_EQ(focusedView(), view);
        EXPECT_EQ(paragraphs(view).size(), 1u);
        EXPECT_EQ(paragraphs(view)[0].size(), 1u);
    }
}

// Tab in the first box marks the second read-out's box as pending; it opens only at the next
// layout pass.
TEST_F(TextEditBoxTest, TabInABoxOpensTheBoxOfTheNextReadOut) {
    CRecordingTextView* first = readOut("first", "1.0", {{"is-accept-tab", "true"}, {"tab-group", "knobs"},
                                                         {"outer-border", "L10 T10"}});
    CRecordingTextView* second = readOut("second", "2.0", {{"is-accept-tab", "true"}, {"tab-group", "knobs"},
                                                           {"outer-border", "L10 T150"}});
    openBox(first);
    retype("1.5");
    EXPECT_EQ(key(focusedView(), kor::kKeyTab), std::vector<std::string>{});
    EXPECT_EQ(second->isEditBoxPending, 1);
    layoutNow();
    ASSERT_FALSE(second->editBoxPath.empty());
    // The first box reported when its read-out lost the focus to the new box.
    EXPECT_EQ(paragraphs(first), std::vector<std::string>{"1.5"});
    EXPECT_TRUE(first->editBoxPath.empty());
    EXPECT_EQ(focusedView(), box(second));
}

// A press alone sends can-rename to ui.recorder and opens no box.
TEST_F(TextEditBoxTest, TheRenameQuestionGoesToItsTargetFirst) {
    CRecordingTextView* owner = readOut("name", "Old", {{"editbox-can-rename-event", "can-rename"},
                                                        {"editbox-can-rename-target", "ui.recorder"}});
    EXPECT_EQ(mouse(owner, "mouse-press", 5, 5), std::vector<std::string>{});
    layoutNow();
    EXPECT_TRUE(owner->editBoxPath.empty());
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"can-rename"});
    // The target allows it: the box opens at the next layout pass without asking again.
    EXPECT_EQ(takeChain(owner->showEditBox(-1, false)), std::vector<std::string>{});
    layoutNow();
    EXPECT_FALSE(owner->editBoxPath.empty());
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"can-rename"});
}

// The keyboard is created as a child of the field; its keys live under main.alpha and act on the
// mouse press.
TEST_F(TextEditBoxTest, TheVirtualKeyboardTypesItsKeys) {
    CRecordingTextView* field = textView("field", {{"title", ""}, {"is-focusable", "true"}, {"is-accept-enter", "true"},
                                                   {"is-accept-tab", "true"}, {"tab-group", "vk"}});
    CRecordingTextView* next = textView("next", {{"title", ""}, {"is-focusable", "true"}, {"is-accept-tab", "true"},
                                                 {"tab-group", "vk"}, {"outer-border", "L10 T150"}});
    kor::CObject* keyboard = nullptr;
    ASSERT_EQ(takeChain(field->createChild(keyboard, "test:virtual-keyboard", "keyboard", true, nullptr, nullptr)),
              std::vector<std::string>{});
    layoutNow();
    const std::string caps = str(keyboard->getFullName()) + ".main.alpha.caps";
    // A key is pressed as the mouse presses it: its command sends the key to the field.
    auto press = [&](const char* keyName) {
        const std::string path = str(keyboard->getFullName()) + ".main.alpha." + keyName;
        kor::CObject* keyView = root->findObjectInternal(path.c_str());
        EXPECT_NE(keyView, nullptr) << keyName;
        // A missing key returns "no key" so the failing step shows in the expectation.
        return keyView != nullptr ? mouse(keyView, "mouse-press", 5, 5) : std::vector<std::string>{"no key"};
    };
    focus(field, true);
    // Traced: "a", caps on, "a" typed as "A", "seven" as "7", "space" as " ", giving "aA7 ".
    EXPECT_EQ(press("a"), std::vector<std::string>{});
    EXPECT_EQ(press("caps"), std::vector<std::string>{});
    EXPECT_TRUE(root->findObjectInternal(caps.c_str())->getBoolAttribute("is-active", false));
    EXPECT_EQ(press("a"), std::vector<std::string>{});
    EXPECT_EQ(press("seven"), std::vector<std::string>{});
    EXPECT_EQ(press("space"), std::vector<std::string>{});
    EXPECT_EQ(paragraphs(field), std::vector<std::string>{"aA7 "});
    EXPECT_EQ(press("bkspace"), std::vector<std::string>{});
    EXPECT_EQ(paragraphs(field), std::vector<std::string>{"aA7"});
    // Without "key" nothing happens; "CAPS" without its button types nothing.
    EXPECT_EQ(run(field, "virtual-keyboard-press", {}, {{"caps-button", caps.c_str()}}), std::vector<std::string>{});
    EXPECT_EQ(run(field, "virtual-keyboard-press", {}, {{"key", "CAPS"}}), std::vector<std::string>{});
    EXPECT_EQ(paragraphs(field), std::vector<std::string>{"aA7"});
    // The keyboard's tab moves along the "vk" group to next.
    EXPECT_EQ(press("tab"), std::vector<std::string>{});
    EXPECT_EQ(focusedView(), next);
    focus(field, true);
    // ok ends editing and keeps the text.
    EXPECT_EQ(press("ok"), std::vector<std::string>{});
    EXPECT_EQ(focusedView(), nullptr);
    EXPECT_EQ(paragraphs(field), std::vector<std::string>{"aA7"});
    focus(field, true);
    // The field starts selected, so "zz" replaces "aA7", and cancel restores it.
    type("zz");
    EXPECT_EQ(press("cancel"), std::vector<std::string>{});
    EXPECT_EQ(focusedView(), nullptr);
    EXPECT_EQ(paragraphs(field), std::vector<std::string>{"aA7"});
}

// With the setting off, focusing records nothing even after layout.
TEST_F(TextEditBoxTest, TheKeyboardOpensAtTheNextLayoutPassOnlyWhenTheSettingAllowsIt) {
    CRecordingTextView* field = textView("field", {{"title", "1"}, {"is-focusable", "true"},
                                                   {"is-virtual-keyboard-allowed", "true"},
                                                   {"virtual-keyboard-tag", "test:virtual-keyboard"}});
    settings->m_showVirtualKeyboard = false;
    focus(field);
    layoutNow();
    EXPECT_TRUE(field->recorded.empty());
    // Moving the focus away and back makes the field gain focus again once the setting is on.
    focus(textView("other", {{"title", "2"}, {"is-focusable", "true"}, {"outer-border", "L10 T150"}}));
    settings->m_showVirtualKeyboard = true;
    focus(field);
    // The popup request waits for the layout pass.
    EXPECT_TRUE(field->recorded.empty());
    layoutNow();
    ASSERT_EQ(field->recorded.size(), 1u);
    EXPECT_EQ(field->recorded[0].name, "popup-toggle");
    EXPECT_EQ(field->recorded[0].params.at("popup-tag"), "test:virtual-keyboard");
    EXPECT_EQ(field->recorded[0].params.at("is-popup-toggle-always-create"), "1");
    EXPECT_EQ(field->recorded[0].params.at("window-alignment"), "bottom-local-center");
    // The blur closes it.
    EXPECT_EQ(run(textWindow, "focus-lost"), std::vector<std::string>{});
    ASSERT_EQ(field->recorded.size(), 2u);
    EXPECT_TRUE(field->recorded[1].params.empty());
}

// Copy with no selection takes the whole text, [BR] included, selects nothing and reports nothing.
TEST_F(TextEditBoxTest, CopyTakesTheWholeTextAndPasteReplacesIt) {
    CRecordingTextView* field = textView("field", {{"title", "one[BR]two"}});
    recorder->listenTo(field->getFullName());
    kor::CClipboard::setText("before");
    EXPECT_EQ(run(field, "copy"), std::vector<std::string>{});
    kor::CString text;
    kor::CClipboard::getText(text);
    EXPECT_EQ(str(text), "one[BR]two");
    EXPECT_TRUE(field->textEditor->isSelectionEmpty());
    EXPECT_TRUE(recorder->events.empty());
    kor::CClipboard::setText("pasted");
    // Paste replaces the whole text and reports text-changed once.
    EXPECT_EQ(run(field, "paste"), std::vector<std::string>{});
    EXPECT_EQ(paragraphs(field), std::vector<std::string>{"pasted"});
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"text-changed"});
}

// The box is opened on paragraph 1, "Beta", before the list grows and the selection moves to 3;
// Enter still renames item 1, because its text is unchanged.
TEST_F(TextEditBoxTest, AListRefreshedWhileItsBoxIsOpenRenamesTheEditedItemOrNothing) {
    kor::CValueList* items = valueList("items", {"Alpha", "Beta", "Gamma"});
    CRecordingTextView* owner =
        textView("list", {{"text-source", "ui.items"}, {"is-read-only", "true"}, {"is-paragraph-selectable", "true"}});
    recorder->listenTo(owner->getFullName());
    owner->textEditor->selectParagraph(1);
    EXPECT_EQ(takeChain(owner->showEditBox(-1, false)), std::vector<std::string>{});
    layoutNow();
    retype("Renamed");
    // The list refreshes and the selection moves while the box is open.
    setValues(items, {"Alpha", "Beta", "Gamma", "Delta"});
    EXPECT_EQ(takeChain(items->sendValuesChanged()), std::vector<std::string>{});
    owner->textEditor->selectParagraph(3);
    EXPECT_EQ(key(focusedView(), kor::kKeyEnter), std::vector<std::string>{});
    EXPECT_EQ(paragraphs(owner), (std::vector<std::string>{"Alpha", "Renamed", "Gamma", "Delta"}));
    settle();

    // The edited item itself changed meanwhile: the text is dropped.
    recorder->events.clear();
    // The box opens on item 2, "Gamma", which the refresh changes to "Epsilon", so Enter drops
    // "Lost" and reports nothing.
    EXPECT_EQ(takeChain(owner->showEditBox(2, false)), std::vector<std::string>{});
    layoutNow();
    retype("Lost");
    setValues(items, {"Alpha", "Beta", "Epsilon", "Delta"});
    EXPECT_EQ(takeChain(items->sendValuesChanged()), std::vector<std::string>{});
    EXPECT_EQ(key(focusedView(), kor::kKeyEnter), std::vector<std::string>{});
    EXPECT_EQ(paragraphs(owner), (std::vector<std::string>{"Alpha", "Beta", "Epsilon", "Delta"}));
    EXPECT_TRUE(recorder->events.empty());
}

} // namespace
