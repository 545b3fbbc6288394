#pragma once
// Text view trees for the text view tests, on the view tests' tree (palettes,
// shared window data, the drawing helpers) and the text engine's fixture fonts
// (glyphs 10 pixels wide, lines 14 high) and button set:
// - CRecordingTextView ("test:textview"): a text view that records the
//   "popup-toggle" and "close-window" runs it gets (the window's popup handling
//   stands behind them); the edit box's read-out is a plain "ui:textview";
// - CRecordingAutoScroll ("test:auto-scroll"): an auto-scrolling text view
//   registering "auto-scroll-timer", as the group label does;
// - CTextEventRecorder ("test:text-recorder", at "ui.recorder"): records the
//   events a test makes it listen to, and the events run on it, with their
//   parameters;
// - CTextTestWindow ("test:text-window"): the view tests' window that also moves
//   the key focus on "change-key-focus" and drops it on "focus-lost" through
//   the shared window data, as the window does;
// - TextViewTest: the window "ui.win" over the root view "ui.main" (400 x 300),
//   the global settings "ui.global-settings", the templates of
//   Tests/Data/UI/TextViews.xml and helpers to make text views and press keys.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CTimer.h"
#include "Core/Streams/CResourceReader.h"
#include "Description_TextViews_xml.h"
#include "Support/TextFixtures.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextViewAutoScroll.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/ViewFixture.h"

namespace kortest {

struct RecordedEvent {
    std::string name;
    std::map<std::string, std::string> params;
};

inline RecordedEvent recordEvent(const char* name, kor::CMap<kor::CString, kor::CAttribute>& args) {
    RecordedEvent event{name, {}};
    for (const auto* node = args.getFirstNode(); node != nullptr && node != args.getEnd();
         node = args.getNextNode(node))
        if (const kor::CString* value = node->value.getString())
            event.params[str(node->key)] = str(*value);
    return event;
}

class CRecordingTextView : public kor::CTextView {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* view = new CRecordingTextView;
        view->setHandlers(handlers);
        return view;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CTextView::registerHandlers(table);
        table.regEvent("popup-toggle", &_onRecorded<0>);
        table.regEvent("close-window", &_onRecorded<1>);
    }
    template <int I>
    static unsigned long _onRecorded(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>& args) {
        static const char* const names[] = {"popup-toggle", "close-window"};
        static_cast<CRecordingTextView*>(object)->recorded.push_back(recordEvent(names[I], args));
        return 0;
    }
    std::vector<RecordedEvent> recorded;

protected:
    CRecordingTextView() = default;
};

class CRecordingAutoScroll : public kor::CTextViewAutoScroll {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* view = new CRecordingAutoScroll;
        view->setHandlers(handlers);
        return view;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CTextView::registerHandlers(table);
        table.regEvent("auto-scroll-timer", &kor::CTextViewAutoScroll::_onAutoScrollTimer);
    }

protected:
    CRecordingAutoScroll() = default;
};

class CTextEventRecorder : public kor::CObject {
public:
    static constexpr const char* EventNames[] = {
        "selected-paragraph-changed", "paragraph-dbl-clicked", "text-changed", "paragraph-text-changed",
        "editbox-text-changed", "popup-result", "can-rename", "values-changed"};
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CTextEventRecorder;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CObject::registerHandlers(table);
        registerEvents(table, std::make_index_sequence<std::size(EventNames)>());
    }
    template <size_t... I>
    static void registerEvents(kor::CObjectHandlers& table, std::index_sequence<I...>) {
        (table.regEvent(EventNames[I], &CTextEventRecorder::_onEvent<I>), ...);
    }
    template <size_t I>
    static unsigned long _onEvent(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>& args) {
        auto* self = static_cast<CTextEventRecorder*>(object);
        self->events.push_back(recordEvent(EventNames[I], args));
        if (self->onEvent)
            self->onEvent(self->events.back());
        return 0;
    }
    // Listens to every recorded event of the object at path.
    void listenTo(const kor::CString& path) {
        for (const char* name : EventNames)
            listenObject(path, kor::CString(name), kor::CString(name));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const RecordedEvent& e : events)
            out.push_back(e.name);
        return out;
    }

    std::vector<RecordedEvent> events;
    std::function<void(const RecordedEvent&)> onEvent;

protected:
    CTextEventRecorder() = default;
};

class CTextTestWindow : public CTestViewWindow {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* window = new CTextTestWindow;
        window->setHandlers(handlers);
        return window;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        CTestViewWindow::registerHandlers(table);
        table.regEvent("change-key-focus", &_onChangeKeyFocus);
        table.regEvent("focus-lost", &_onFocusLost);
        table.regEvent("reset-auto-click", &_onResetAutoClick);
    }
    static unsigned long _onChangeKeyFocus(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>& args) {
        auto* window = static_cast<CTextTestWindow*>(object);
        window->recorded.push_back(recordEvent("change-key-focus", args));
        const auto* path = args.findNode(kor::CString("key-focus-view"));
        const auto* tab = args.findNode(kor::CString("is-tab"));
        int isTab = 0;
        if (tab != nullptr)
            tab->value.getInt(isTab);
        kor::CView* view = nullptr;
        if (path != nullptr && path->value.getString() != nullptr && !path->value.getString()->empty())
            view = dynamic_cast<kor::CView*>(window->findObjectInternal(*path->value.getString()));
        return window->sharedData->setFocusedView(window, view, isTab != 0);
    }
    static unsigned long _onFocusLost(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>& args) {
        auto* window = static_cast<CTextTestWindow*>(object);
        window->recorded.push_back(recordEvent("focus-lost", args));
        return window->sharedData->setFocusedView(window, nullptr, false);
    }
    static unsigned long _onResetAutoClick(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>& args) {
        static_cast<CTextTestWindow*>(object)->recorded.push_back(recordEvent("reset-auto-click", args));
        return 0;
    }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const RecordedEvent& e : recorded)
            n += e.name == name;
        return n;
    }

    std::vector<RecordedEvent> recorded;
    kor::CWindowSharedData* sharedData = nullptr;

protected:
    CTextTestWindow() = default;
};

// The text views' part of a view test's set-up and tear-down, over either fixture
// of the view tests (ViewTest, or WindowTest with real windows): the fixture fonts
// and button set, the text view and value list classes, the templates of
// Tests/Data/UI/TextViews.xml; at the end the editor tree first (its views hold the
// shared sets), then the shared sets the fonts made.
template <class Base>
class TextTreeTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        ASSERT_TRUE(resources.build());
        registerClass<kor::CTextView>("ui:textview");
        registerClass<kor::CValueList>("ui:value-list-manual");
        kor::CResourceReader::registerResources(kor::embedded::Description_TextViews_xml::Table);
        ASSERT_EQ(takeChain(EditorTreeTest::root->loadXMLData("TextViews.xml", true)), std::vector<std::string>{});
    }
    void TearDown() override {
        if (EditorTreeTest::root != nullptr) {
            GetMainEventLoop()->advance(0);
            EditorTreeTest::root->release();
            EditorTreeTest::root = nullptr;
        }
        for (const char* name : {"is", "text-fonts", "text-regular"})
            if (kor::CObject* object = kor::CObject::SharedObject->findObjectInternal(name))
                object->release();
        Base::TearDown();
    }

    ScopedTextConstants constants;
    TextResources resources;
};

using TextAttributes = std::vector<std::pair<std::string, std::string>>;

class TextViewTest : public TextTreeTest<ViewTest> {
protected:
    void SetUp() override {
        registerClass<CRecordingTextView>("test:textview");
        registerClass<CRecordingAutoScroll>("test:auto-scroll");
        registerClass<CTextEventRecorder>("test:text-recorder");
        registerClass<CTextTestWindow>("test:text-window");
        registerClass<kor::CGlobalSettings>("core:global-settings");
        registerClass<kor::CTimer>("core:timer");
        registerClass<kor::CObject>("ui:textview-p");
        registerClass<kor::CObject>("ui:textview-br");
        registerClass<kor::CObject>("content");
        TextTreeTest<ViewTest>::SetUp();
        if (HasFatalFailure())
            return;
        settings = add<kor::CGlobalSettings>(ui, "global-settings", {}, "core:global-settings");
        recorder = add<CTextEventRecorder>(ui, "recorder", {}, "test:text-recorder");
        makeTextWindow();
    }

    // The window "ui.win" (a CTextTestWindow) over the root view "ui.main".
    void makeTextWindow(double width = 400, double height = 300) {
        textWindow = add<CTextTestWindow>(ui, "win", {}, "test:text-window");
        textWindow->sharedData = sharedData;
        viewWindow = textWindow;
        kor::CMap<kor::CString, kor::CAttribute> attributes =
            attributeMap({{"is-root-view", "true"}, {"window", "ui.win"}, {"palette", "Default"}, {"color", "Back"},
                          {"paint-fill", "1"}, {"cursor-timer", "ui.cursor"}});
        attributes.insertNode("width")->value.setString(std::to_string(static_cast<int>(width)).c_str());
        attributes.insertNode("height")->value.setString(std::to_string(static_cast<int>(height)).c_str());
        kor::CObject* made = nullptr;
        ASSERT_EQ(takeChain(ui->createChild(made, "test:paint", "main", false, nullptr, &attributes)),
                  std::vector<std::string>{});
        rootPaint = dynamic_cast<CPaintView*>(made);
        ASSERT_NE(rootPaint, nullptr);
        textWindow->rootView = rootPaint;
        relayout();
        sharedData->windowPaths.add(textWindow->getFullName());
        textWindow->events.clear();
    }

    // A text view under parent (the root view by default) with the fixture fonts,
    // left and top aligned, laid out; attributes given override the defaults.
    template <class T = CRecordingTextView>
    T* textView(const char* name, const TextAttributes& attributes, kor::CObject* parent = nullptr,
                const char* tag = "test:textview") {
        std::map<std::string, std::string> all = {{"font-name", "shared::text-fonts"},
                                                  {"text-alignment", "left"},
                                                  {"placement", "overlay"},
                                                  {"outer-border", "L10 T10"},
                                                  {"width", "200"},
                                                  {"height", "100"}};
        for (const auto& [key, value] : attributes)
            all[key] = value;
        kor::CMap<kor::CString, kor::CAttribute> map;
        for (const auto& [key, value] : all)
            map.insertNode(kor::CString(key.c_str()))->value.setString(kor::CString(value.c_str()));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain((parent != nullptr ? parent : rootPaint)
                                ->createChild(made, tag, name, false, nullptr, &map)),
                  std::vector<std::string>{})
            << name;
        layoutNow();
        return dynamic_cast<T*>(made);
    }
    // The delayed layout pass of the whole tree.
    void layoutNow() {
        EXPECT_EQ(takeChain(rootPaint->viewArea->updateDelayedOperations()), std::vector<std::string>{});
    }
    // A value list under ui with these values.
    kor::CValueList* valueList(const char* name, const std::vector<std::string>& values) {
        auto* list = add<kor::CValueList>(ui, name, {}, "ui:value-list-manual");
        if (list == nullptr)
            return nullptr;
        setValues(list, values);
        return list;
    }
    void setValues(kor::CValueList* list, const std::vector<std::string>& values) {
        list->values.setItemCount(0);
        list->rawValues.setItemCount(0);
        for (const std::string& v : values) {
            list->values.add(kor::CString(v.c_str()));
            list->rawValues.add(kor::CString(v.c_str()));
        }
    }

    // Runs an event on an object with string, int and double parameters.
    static std::vector<std::string> run(kor::CObject* object, const char* event,
                                        const std::vector<std::pair<const char*, double>>& numbers = {},
                                        const std::vector<std::pair<const char*, const char*>>& strings = {}) {
        kor::CMap<kor::CString, kor::CAttribute> args;
        for (const auto& [key, value] : numbers)
            args.insertNode(kor::CString(key))->value.setDouble(value);
        for (const auto& [key, value] : strings)
            args.insertNode(kor::CString(key))->value.setString(value);
        return takeChain(object->runEvent(kor::CString(event), args));
    }
    // A mouse event at (x, y) in the view's coordinates.
    static std::vector<std::string> mouse(kor::CObject* view, const char* event, double x, double y,
                                          bool doubleClick = false) {
        kor::CMap<kor::CString, kor::CAttribute> args;
        args.insertNode("x")->value.setDouble(x);
        args.insertNode("y")->value.setDouble(y);
        args.insertNode("is-double-click")->value.setBool(doubleClick);
        return takeChain(view->runEvent(kor::CString(event), args));
    }
    // A key as the window delivers it to the key-focus view.
    static std::vector<std::string> key(kor::CObject* view, int code, bool ctrl = false, bool shift = false) {
        kor::CMap<kor::CString, kor::CAttribute> args;
        args.insertNode("keycode")->value.setInt(code);
        args.insertNode("is-ctrl")->value.setBool(ctrl);
        args.insertNode("is-shift")->value.setBool(shift);
        return takeChain(view->runEvent(kor::CString("key-press"), args));
    }
    // Types the characters of text into the key-focus view.
    void type(const std::string& text) {
        for (char c : text)
            EXPECT_EQ(key(focusedView(), static_cast<unsigned char>(c)), std::vector<std::string>{});
    }
    kor::CView* focusedView() const {
        return dynamic_cast<kor::CView*>(root->findObjectInternal(sharedData->keyFocusViewPath));
    }
    static std::vector<std::string> paragraphs(kor::CTextView* view) {
        std::vector<std::string> out;
        view->textEditor->update();
        for (int i = 0; i < view->textEditor->getParagraphCount(); ++i)
            out.push_back(str(view->textEditor->getParagraph(i)->text));
        return out;
    }
    // The requested rectangle of a clip region in view coordinates.
    static kor::CRectangle regionRect(kor::CView* view, int region) {
        const kor::CRectangle& r = view->clipRegions[region]->requestedRect;
        const kor::CRectangle& total = view->viewArea->totalRect;
        return kor::CRectangle(r.x - total.x, r.y - total.y, r.width, r.height);
    }

    kor::CGlobalSettings* settings = nullptr;
    CTextEventRecorder* recorder = nullptr;
    CTextTestWindow* textWindow = nullptr;
};

} // namespace kortest
