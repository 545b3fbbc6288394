#pragma once
// View trees for the tests of the view layers, built without the window and
// without CView:
// - CTestView ("test:view"): a view on CViewBase that files itself in the root
//   view's sector map on every area report and unfiles itself at release, as
//   CView does, records its visibility updates and can hold a second user of the
//   render ticks (extraTicks);
// - CTestWindow ("test:window"): the window object, recording every event that
//   reaches it with its string parameters; it sizes the sector map on
//   "update-window-bounds" and sends "render" on tick();
// - CTestViewState ("test:view-state") and CTestViewCommand ("test:view-command"):
//   children that declare a state or bind a command on their parent view;
// - ViewTreeTest: an editor tree with the window "ui.win", a root view "ui.main"
//   and helpers that add views with attributes, run the delayed layout pass and
//   hand the redraw list to the sector map as the window's render pass does.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Description_ViewLayers_xml.h"
#include "Support/EditorTree.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewBaseCtlEvents.h"

namespace kortest {

using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

inline kor::CMap<kor::CString, kor::CAttribute> attributeMap(Attributes attributes) {
    kor::CMap<kor::CString, kor::CAttribute> map;
    for (const auto& [name, value] : attributes)
        map.insertNode(kor::CString(name))->value.setString(kor::CString(value));
    return map;
}

class CTestView : public kor::CViewBase {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* view = new CTestView;
        view->setHandlers(handlers);
        return view;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CViewBaseCtlEvents::registerHandlers(table); }

    unsigned long handleVisibilityUpdate() override {
        ++visibilityUpdates;
        return 0;
    }
    unsigned long handleViewAreaUpdate(const kor::CRectangle& total, const kor::CRectangle& clip) override {
        ++reports;
        if (rootView != nullptr && rootView->sectorMap.get() != nullptr)
            rootView->sectorMap->moveView(this, lastClip, clip);
        lastClip = clip;
        lastTotal = total;
        if (rootView == this) {
            if (kor::CObject* window = findWindow())
                return window->runEvent("update-window-bounds");
        }
        return 0;
    }
    void performRelease() override {
        if (rootView != nullptr && rootView->sectorMap.get() != nullptr && viewArea != nullptr)
            rootView->sectorMap->deleteView(this, viewArea->clipRect);
        kor::CViewBase::performRelease();
    }
    unsigned long onRenderTick(bool& running) override {
        running = false;
        if (extraTicks > 0) {
            --extraTicks;
            ++extraTicksTaken;
            running = extraTicks > 0;
        }
        return 0;
    }

    kor::CViewBasePlacement* getRedirectView() const override { return redirect; }

    kor::CRectangle lastClip;
    kor::CRectangle lastTotal;
    kor::CViewBasePlacement* redirect = nullptr;
    int reports = 0;
    int visibilityUpdates = 0;
    // Ticks a second animation of the view still wants, and the ticks it got.
    int extraTicks = 0;
    int extraTicksTaken = 0;

protected:
    CTestView() = default;
};

struct WindowEvent {
    std::string name;
    // Every parameter as text, and its kind (CAttribute::Kind).
    std::map<std::string, std::string> params;
    std::map<std::string, int> kinds;
};

class CTestWindow : public kor::CObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* window = new CTestWindow;
        window->setHandlers(handlers);
        return window;
    }
    static constexpr const char* EventNames[] = {
        "content-ready", "update-window-bounds", "block-window", "unblock-window", "mouse-exit", "focus-lost",
        "close-window", "popup-close", "popup-changed", "update-window-origin", "mouse-move", "test-event"};
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CObject::registerHandlers(table);
        registerEvents(table, std::make_index_sequence<std::size(EventNames)>());
    }
    template <size_t... I>
    static void registerEvents(kor::CObjectHandlers& table, std::index_sequence<I...>) {
        (table.regEvent(EventNames[I], &CTestWindow::_onEvent<I>), ...);
    }
    template <size_t I>
    static unsigned long _onEvent(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>& args) {
        return static_cast<CTestWindow*>(object)->onEvent(EventNames[I], args);
    }
    unsigned long onEvent(const std::string& name, kor::CMap<kor::CString, kor::CAttribute>& args) {
        WindowEvent event;
        event.name = name;
        for (const auto* node = args.getFirstNode(); node; node = args.getNextNode(node)) {
            if (const kor::CString* value = node->value.getString())
                event.params[str(node->key)] = str(*value);
            event.kinds[str(node->key)] = node->value.getKind();
        }
        events.push_back(event);
        if (name == "test-event" && onTestEvent)
            onTestEvent();
        if (name == "update-window-bounds" && rootView != nullptr) {
            const kor::CRectangle& clip = rootView->viewArea->clipRect;
            return rootView->sectorMap->resize(rootView, clip.width, clip.height);
        }
        if (name == "test-event" && failTestEvent)
            return kor::createErrorCode(0, kor::CString("CTestWindow"), 1, kor::CString::EmptyString,
                                        kor::CString("The window refuses the event."));
        return 0;
    }

    // The names of the events received, in order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            out.push_back(e.name);
        return out;
    }
    // One render pass at the time now: the clock first, then "render" to the
    // listeners (the window sets the clock after sending; setting it first keeps
    // the tests' times readable).
    unsigned long tick(double now) {
        kor::CViewBaseState::Time = now;
        return sendEvent("render", false);
    }

    std::vector<WindowEvent> events;
    kor::CViewBasePlacement* rootView = nullptr;
    bool failTestEvent = false;
    // Runs inside every "test-event".
    std::function<void()> onTestEvent;

protected:
    CTestWindow() = default;
};

// Declares the state "state-name" on its parent view with its other attributes.
class CTestViewState : public kor::CObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* state = new CTestViewState;
        state->setHandlers(handlers);
        return state;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
    unsigned long initChilds() override {
        if (unsigned long error = kor::CObject::initChilds())
            return error;
        owner = dynamic_cast<kor::CViewBaseState*>(getParent());
        stateName = getStringAttribute("state-name", kor::CString::EmptyString);
        if (owner)
            owner->addViewState(stateName, this);
        return 0;
    }
    void performRelease() override {
        if (owner)
            owner->removeViewState(stateName);
        kor::CObject::performRelease();
    }
    kor::CViewBaseState* owner = nullptr;
    kor::CString stateName;

protected:
    CTestViewState() = default;
};

// Binds itself as a command of its parent view under "on-event".
class CTestViewCommand : public kor::CObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* command = new CTestViewCommand;
        command->setHandlers(handlers);
        return command;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
    unsigned long init() override {
        if (unsigned long error = kor::CObject::init())
            return error;
        owner = dynamic_cast<kor::CViewBaseState*>(getParent());
        if (owner)
            owner->addViewCommand(getStringAttribute("on-event", kor::CString::EmptyString), this);
        return 0;
    }
    void performRelease() override {
        if (owner)
            owner->removeViewCommand(getStringAttribute("on-event", kor::CString::EmptyString), this);
        kor::CObject::performRelease();
    }
    kor::CViewBaseState* owner = nullptr;

protected:
    CTestViewCommand() = default;
};

class ViewTreeTest : public EditorTreeTest {
protected:
    void SetUp() override {
        EditorTreeTest::SetUp();
        registerClass<CTestView>("test:view");
        registerClass<CTestWindow>("test:window");
        registerClass<CTestViewState>("test:view-state");
        registerClass<CTestViewCommand>("test:view-command");
        registerClass<kor::CObject>("core:object");
        kor::CResourceReader::registerResources(kor::embedded::Description_ViewLayers_xml::Table);
        // The templates ("ui:window-blocker") live at the tree's root.
        ASSERT_EQ(takeChain(root->loadXMLData("ViewLayers.xml", true)), std::vector<std::string>{});
        savedTime = kor::CViewBaseState::Time;
        kor::CViewBaseState::Time = 1000.0;
    }
    void TearDown() override {
        kor::CViewBaseState::Time = savedTime;
        EditorTreeTest::TearDown();
    }

    // The window "ui.win" and a root view "ui.main" of the given size, laid out.
    void makeWindow(double width = 400, double height = 300, Attributes more = {}) {
        window = make<CTestWindow>(ui, "test:window", "win");
        kor::CMap<kor::CString, kor::CAttribute> attributes = attributeMap(
            {{"is-root-view", "true"}, {"window", "ui.win"}, {"placement", "full"}, {"z-index-static-childs", "0"}});
        char size[32];
        std::snprintf(size, sizeof size, "%g", width);
        attributes.insertNode("width")->value.setString(size);
        std::snprintf(size, sizeof size, "%g", height);
        attributes.insertNode("height")->value.setString(size);
        for (const auto& [name, value] : more)
            attributes.insertNode(kor::CString(name))->value.setString(kor::CString(value));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(ui->createChild(made, "test:view", "main", false, nullptr, &attributes)),
                  std::vector<std::string>{});
        mainView = dynamic_cast<CTestView*>(made);
        ASSERT_NE(mainView, nullptr);
        window->rootView = mainView;
        layout();
        window->events.clear();
    }

    // A view (or any object) made under parent with these attributes, initialised.
    template <class T = CTestView>
    T* add(kor::CObject* parent, const char* name, Attributes attributes, const char* tag = "test:view") {
        const kor::CMap<kor::CString, kor::CAttribute> map = attributeMap(attributes);
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(parent->createChild(made, tag, name, false, nullptr, &map)), std::vector<std::string>{})
            << name;
        return dynamic_cast<T*>(made);
    }
    // The lines of the error that making a view with these attributes fails with
    // (the failed view is released).
    std::vector<std::string> addFailing(kor::CObject* parent, const char* name, Attributes attributes,
                                        const char* tag = "test:view") {
        const kor::CMap<kor::CString, kor::CAttribute> map = attributeMap(attributes);
        kor::CObject* made = nullptr;
        std::vector<std::string> lines = takeChain(parent->createChild(made, tag, name, false, nullptr, &map));
        for (int i = parent->getChildCount() - 1; i >= 0; --i) {
            kor::CObject* child = parent->getChild(i);
            if (child->getFullName() == parent->getFullName() + "." + name) {
                child->release();
                break;
            }
        }
        return lines;
    }
    kor::CObject* addState(kor::CObject* view, const char* stateName, Attributes attributes) {
        kor::CMap<kor::CString, kor::CAttribute> map = attributeMap(attributes);
        map.insertNode("state-name")->value.setString(stateName);
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(view->createChild(made, "test:view-state", "state", false, nullptr, &map)),
                  std::vector<std::string>{});
        return made;
    }
    kor::CObject* addCommand(kor::CObject* view, Attributes attributes) {
        const kor::CMap<kor::CString, kor::CAttribute> map = attributeMap(attributes);
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(view->createChild(made, "test:view-command", "command", false, nullptr, &map)),
                  std::vector<std::string>{});
        return made;
    }

    // The delayed layout pass of the tree.
    void layout() { EXPECT_EQ(takeChain(mainView->viewArea->updateDelayedOperations()), std::vector<std::string>{}); }

    // What the window's render pass does before drawing: the pending layout, then
    // every listed view's requests handed to the sector map.
    void collectRedraws() {
        layout();
        kor::CExpressionSystem* system = mainView->viewArea->expressionSystem;
        kor::CPtrKeeper<kor::CObjectList*> list(system->takeList(kor::CExpressionSystem::ListRedraw));
        if (list.get() == nullptr)
            return;
        for (int i = 0; i < list->getCount(); ++i) {
            auto* area = static_cast<kor::CViewArea*>((*list)[i]);
            auto* view = dynamic_cast<kor::CViewBasePlacement*>(area->updateHandler);
            if (view == nullptr)
                continue;
            if (!view->isRedrawAll && view->dirtyRects.getCount() > 0) {
                for (int j = 0; j < view->dirtyRects.getCount(); ++j)
                    map()->updateSectors(view->dirtyRects[j], view);
            } else {
                map()->updateSectors(view->viewArea->clipRect, view);
            }
            view->isRedrawAll = 0;
            view->dirtyRects.setItemCount(0);
        }
    }

    // What the window does after drawing: every sector rendered, snapshots taken.
    void renderAll() {
        collectRedraws();
        for (int i = 0; i < map()->renderList.getCount(); ++i) {
            kor::CSectorMap::CSector* sector = map()->sectors[map()->renderList[i]];
            sector->hasSnapshot = 1;
            sector->dirtyRect = kor::CRectangle();
        }
        map()->renderList.setItemCount(0);
    }

    kor::CSectorMap* map() const { return mainView->sectorMap.get(); }
    std::vector<int> dirtySectors() const {
        std::vector<int> out;
        for (int i = 0; i < map()->renderList.getCount(); ++i)
            out.push_back(map()->renderList[i]);
        return out;
    }

    CTestWindow* window = nullptr;
    CTestView* mainView = nullptr;
    double savedTime = 0.0;
};

} // namespace kortest
