// Text views in headless windows, driven by injected input as a person drives
// them: a popup list chosen by a click delivers its result to its opener and
// closes; a click opens a label's edit box, and the keys typed into it reach the
// label's paragraph.
#include "UI/Text/CTextView.h"
#include "UI/Text/CValueList.h"
#include "UI/Text/TextViewFixture.h"
#include "UI/Window/WindowFixture.h"

using namespace kortest;

namespace {

// Records the results that reach it.
class CResultRecorder : public kor::CObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CResultRecorder;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CObject::registerHandlers(table);
        table.regEvent("popup-result", &_onResult);
    }
    static unsigned long _onResult(kor::CObject* object, CMap<CString, CAttribute>& args) {
        static_cast<CResultRecorder*>(object)->results.push_back(recordEvent("popup-result", args).params);
        return 0;
    }
    std::vector<std::map<std::string, std::string>> results;

protected:
    CResultRecorder() = default;
};

class TextViewWindowTest : public TextTreeTest<WindowTest> {
protected:
    void SetUp() override {
        registerClass<CResultRecorder>("test:result-recorder");
        TextTreeTest<WindowTest>::SetUp();
        if (HasFatalFailure())
            return;
        recorder = add<CResultRecorder>(ui, "results", {}, "test:result-recorder");
        main = openWindow("main", 300, 200, {{"window-x", "300"}, {"window-y", "200"}});
        ASSERT_NE(main, nullptr);
        InjectActivation(main->nativeWindow);
        InjectUserFocus(main->nativeWindow);
    }
    kor::CTextView* text(CObject* parent, const char* name, Attributes attributes) {
        CMap<CString, CAttribute> map = attributeMap({{"font-name", "shared::text-fonts"}, {"text-alignment", "left"},
                                                      {"placement", "overlay"}, {"palette", "Default"}});
        for (const auto& [key, value] : attributes)
            map.insertNode(CString(key))->value.setString(CString(value));
        CObject* made = nullptr;
        EXPECT_EQ(takeChain(parent->createChild(made, "ui:textview", name, false, nullptr, &map)),
                  std::vector<std::string>{});
        auto* view = dynamic_cast<kor::CTextView*>(made);
        if (view != nullptr)
            EXPECT_EQ(takeChain(view->viewRoot->viewArea->updateDelayedOperations()), std::vector<std::string>{});
        return view;
    }
    // A click of the primary button at a point of a window's content.
    static void click(CWindow* window, double x, double y) {
        const double gx = window->originX + x, gy = window->originY + y;
        InjectMouseMove(gx, gy);
        EXPECT_EQ(InjectMouseDown(gx, gy, kEventMouseButtonPrimary), noErr);
        InjectMouseUp(gx, gy, kEventMouseButtonPrimary);
    }
    // One render tick of the windows (the layout pass runs in it).
    static void render() { GetMainEventLoop()->advance(1.0 / 40.0); }

    CResultRecorder* recorder = nullptr;
    CWindow* main = nullptr;
};

TEST_F(TextViewWindowTest, APopupListChosenByAClickDeliversItsResultAndCloses) {
    CInputView* opener = input(rootOf(main), "opener", 10, 10, 80, 20, {{"popup-result-target", "ui.results"}});
    ASSERT_NE(opener, nullptr);
    auto* items = add<kor::CValueList>(ui, "items", {}, "ui:value-list-manual");
    for (const char* item : {"Low|low", "Mid|mid", "High|high"})
        items->values.add(CString(item));
    CWindow* popup = openWindow("popup", 100, 60, {{"is-popup-window", "true"}, {"opener", "ui.main.opener"},
                                                   {"window-x", "310"}, {"window-y", "230"}});
    ASSERT_NE(popup, nullptr);
    kor::CTextView* list = text(rootOf(popup), "list",
                                {{"width", "100"}, {"height", "60"}, {"text-source", "ui.items"},
                                 {"separator-char", "|"}, {"is-read-only", "true"}, {"is-paragraph-hoverable", "true"},
                                 {"is-paragraph-selectable", "true"}, {"is-right-click-selects", "true"},
                                 {"is-selected-paragraph-click-cancels", "true"}, {"result-target", "ui.popup"},
                                 {"result-target-redirect-attr", "opener"}});
    ASSERT_NE(list, nullptr);
    click(popup, 20, 14 + 7); // "Mid"
    ASSERT_EQ(recorder->results.size(), 1u);
    EXPECT_EQ(recorder->results[0].at("index"), "1");
    EXPECT_EQ(recorder->results[0].at("text"), "Mid|mid");
    EXPECT_EQ(recorder->results[0].at("list-id"), "-1");
    runLoop();
    EXPECT_EQ(root->findObjectInternal("ui.popup"), nullptr);
}

TEST_F(TextViewWindowTest, TextTypedIntoAnEditBoxReachesTheOwnersParagraph) {
    kor::CTextView* label = text(rootOf(main), "label",
                                 {{"title", "Old"}, {"outer-border", "L20 T20"}, {"width", "120"}, {"height", "20"},
                                  {"is-read-only", "true"}, {"is-editbox-on-singleclick", "true"}});
    ASSERT_NE(label, nullptr);
    click(main, 30, 25);
    render();
    ASSERT_FALSE(label->editBoxPath.empty());
    EXPECT_EQ(str(sharedData->keyFocusViewPath), str(label->editBoxPath) + ".readout");
    // The keyboard hook adds the key events to the focused window's handler; the
    // tests have no hook, so they are added here.
    AddEventTypesToHandler(main->windowHandler, 2, kor::CKeyboardHook::HookedEvents);
    InjectUserFocus(main->nativeWindow);
    ASSERT_TRUE(main->hasKeyboardFocus);
    // Typed over the selected text; Return ends the editing.
    for (char32_t c : std::u32string(U"New name"))
        ASSERT_EQ(InjectKeyDown(0x00, std::u32string(1, c)), noErr);
    ASSERT_EQ(InjectKeyDown(0x24, U"\r"), noErr);
    EXPECT_TRUE(label->editBoxPath.empty());
    label->textEditor->update();
    EXPECT_EQ(str(label->textEditor->getParagraph(0)->text), "New name");
    EXPECT_TRUE(sharedData->keyFocusViewPath.empty());
}

} // namespace
