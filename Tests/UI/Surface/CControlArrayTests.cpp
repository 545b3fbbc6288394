// The control array in an editor window on the loopback link: children per object
// from run-time templates (Tests/Data/UI/ControlArrays.xml), counts from a title
// list, a count ui-param or "object-count", value indices and titles through a
// value list over the engine's "mix" (0..100) and "xover-freq" (20..300), popup
// choices written as one gesture, the toggle of the default value and the
// disabled state.
#include "UI/Surface/CControlArray.h"

#include <string>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Description_ControlArrays_xml.h"
#include "UI/Binding/CDynListValueList.h"
#include "UI/Binding/ControllerFixture.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Text/ValueListTree.h"

namespace kortest {
namespace {

using kor::CControlArray;
using kor::CString;

class ControlArray : public ControllerFixture {
protected:
    ControlArray() : previousPrefix(kor::CTextWrapper::DisabledPrefix) {
        registerClass<kor::CView>("ui:view");
        registerClass<kor::CObject>("core:object");
        registerClass<CControlArray>("ui:control-array");
        registerClass<kor::CDynListValueList>("ui:dynlist-value-list");
        registerClass<CProducerList>("test:value-list");
        kor::CTextWrapper::DisabledPrefix = "[N/A]";
        static const bool registered = [] {
            kor::CResourceReader::registerResources(kor::embedded::Description_ControlArrays_xml::Table);
            return true;
        }();
        (void)registered;
        EXPECT_EQ(takeChain(editor->root->loadXMLData(CString("ControlArrays.xml"), true)), Lines{});
        xoverBridge = activeBridge("xover-bridge", "plugin.modMain.xover-freq");
    }
    ~ControlArray() override { kor::CTextWrapper::DisabledPrefix = previousPrefix; }

    // A producer list under "ui" with its items, published.
    CProducerList* list(const char* name, const std::vector<std::string>& items, const char* separator = ";") {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "test:value-list", name,
                           {{"add-empty-value", "false"}, {"is-add-manual-items", "false"}, {"max-capacity", "0"},
                            {"separator-char", separator}}),
                  Lines{});
        auto* produced = dynamic_cast<CProducerList*>(made);
        produced->setItems(items);
        EXPECT_EQ(takeChain(produced->doUpdateValues()), Lines{});
        return produced;
    }
    // Republishes a list with new items (its "values-changed" reaches the arrays).
    void republish(CProducerList* produced, const std::vector<std::string>& items) {
        produced->setItems(items);
        EXPECT_EQ(takeChain(produced->doUpdateValues()), Lines{});
    }

    // The array "ui.main.array" with its attributes ("object-tag" a label item
    // unless given).
    CControlArray* array(AttributeList attributes, Lines* errors = nullptr) {
        bool tagged = false;
        for (const auto& [key, value] : attributes)
            tagged = tagged || std::string(key) == "object-tag";
        if (!tagged)
            attributes.push_back({"object-tag", "test:label-item"});
        attributes.push_back({"placement", "overlay"});
        kor::CMap<CString, kor::CAttribute> map;
        for (const auto& [key, value] : attributes)
            map.insertNode(CString(key))->value.setString(CString(value));
        kor::CObject* made = nullptr;
        const Lines lines = takeChain(rootView->createChild(made, "ui:control-array", "array", false, &map, nullptr));
        if (errors != nullptr)
            *errors = lines;
        else
            EXPECT_EQ(lines, Lines{});
        pump();
        return dynamic_cast<CControlArray*>(made);
    }

    // A ui-param child of the array, its engine answers delivered unless not
    // settled; it registers and refreshes the array as a declared one does.
    kor::CUIParam* param(CControlArray* a, const char* name, const AttributeList& attributes, bool settle = true) {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(a, made, "ui:ui-param", name, attributes), Lines{});
        if (settle)
            pump();
        return dynamic_cast<kor::CUIParam*>(made);
    }

    static std::string text(kor::CObject* child, const char* name) {
        return child == nullptr ? "<none>" : str(child->getStringAttribute(CString(name), CString("<missing>")));
    }
    static int number(kor::CObject* child, const char* name) { return child->getIntAttribute(CString(name), -99); }
    // Each child's "object-title".
    // Children of the array that are views and not hidden.
    static int shownViews(CControlArray* a) {
        int shown = 0;
        for (int i = 0; i < a->getChildCount(); ++i) {
            kor::CObject* c = a->getChild(i);
            shown += dynamic_cast<kor::CView*>(c) != nullptr && !c->getBoolAttribute(CString("is-hidden"), false);
        }
        return shown;
    }
    static std::vector<std::string> titles(CControlArray* a) {
        std::vector<std::string> out;
        for (int i = 0; i < a->getObjectCount(); ++i)
            out.push_back(text(a->getObject(i), "object-title"));
        return out;
    }
    // Each child's "object-value" ":" "object-value-title", "!" when its state
    // target shows "error".
    static std::vector<std::string> values(CControlArray* a, const char* target = nullptr) {
        std::vector<std::string> out;
        for (int i = 0; i < a->getObjectCount(); ++i) {
            kor::CView* child = a->getObject(i);
            kor::CView* stateView = child;
            if (target != nullptr)
                stateView = dynamic_cast<kor::CView*>(child->findObjectInternal(CString(target)));
            if (stateView == nullptr)
                return {"no state target"};
            out.push_back(std::to_string(number(child, "object-value")) + ":" + text(child, "object-value-title") +
                          (stateView->isStateActive(CString("error")) ? "!" : ""));
        }
        return out;
    }
    void setMix(int element, double real) {
        mixBridge->setElements(0, element, 1, &real, true);
        pump();
    }
    void setXover(double real) {
        xoverBridge->setElements(0, 0, 1, &real, true);
        pump();
    }
    static Lines popup(CControlArray* a, int object, int index) {
        kor::CMap<CString, kor::CAttribute> args;
        args.insertNode("source")->value.setString(CString(".object") + CString(std::to_string(object).c_str()));
        args.insertNode("index")->value.setInt(index);
        return takeChain(a->runEvent(CString("popup-result"), args));
    }
    static Lines toggle(CControlArray* a, int object) {
        kor::CMap<CString, kor::CAttribute> args;
        args.insertNode("object-index")->value.setInt(object);
        return takeChain(a->runEvent(CString("toggle-default-value"), args));
    }

    kor::CString previousPrefix;
    kor::CParamBridgeAudio* xoverBridge = nullptr;
};

// How many children "object-count" makes, and what the first one is given.
TEST_F(ControlArray, ObjectCountTable) {
    const struct {
        const char* count;
        int objects;
    } cases[] = {{"-1", 0}, {"0", 0}, {"1", 1}, {"3", 3}, {"-4", 0}, {"500", CControlArray::kMaxObjects}};
    for (const auto& c : cases) {
        CControlArray* a = array({{"object-count", c.count}});
        ASSERT_NE(a, nullptr) << c.count;
        EXPECT_EQ(a->getObjectCount(), c.objects) << c.count;
        if (c.objects > 0) {
            kor::CView* first = a->getObject(0);
            EXPECT_EQ(first, a->getNamedChild(CString("object0")));
            EXPECT_EQ(number(first, "object-index"), 0);
            EXPECT_EQ(number(first, "object-index-incr"), 1);
            EXPECT_EQ(text(first, "object-title"), "?");
            // Without a values ui-param: -1 and "?" in "error".
            EXPECT_EQ(values(a)[0], "-1:?!");
            kor::CView* last = a->getObject(c.objects - 1);
            EXPECT_EQ(last, a->getNamedChild(CString(("object" + std::to_string(c.objects - 1)).c_str())));
            EXPECT_EQ(last->getParent(), a);
        }
        a->release();
    }
}

TEST_F(ControlArray, InitFailures) {
    Lines errors;
    CControlArray* a = array({{"object-tag", ""}}, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Object tag not defined.");
    if (a != nullptr)
        a->release();
    a = array({{"object-count", "1"}, {"object-tag", "test:missing"}}, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Run-time template 'test:missing' does not exist.");
    if (a != nullptr) {
        EXPECT_EQ(a->getObjectCount(), 0);
        a->release();
    }
    a = array({{"object-count", "2"}, {"object-tag", "test:not-a-view"}}, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Object is not a view.");
    if (a != nullptr) {
        EXPECT_EQ(a->getObjectCount(), 0);
        a->release();
    }
    a = array({{"object-title-list", "ui.nothing"}}, &errors);
    ASSERT_FALSE(errors.empty());
    if (a != nullptr) {
        EXPECT_EQ(a->getObjectCount(), 0);
        a->release();
    }
}

// The title list sets the count and the titles; shrinking hides and releases the
// children beyond it, in order.
TEST_F(ControlArray, TitleListGrowsRetitlesAndShrinks) {
    CProducerList* names = list("names", {"A", "B", "C"});
    CControlArray* a = array({{"object-title-list", "ui.names"}});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(titles(a), (std::vector<std::string>{"A", "B", "C"}));
    kor::CView* first = a->getObject(0);
    republish(names, {"a", "b", "c", "d", "e"});
    EXPECT_EQ(titles(a), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(a->getObject(0), first) << "children are re-titled, never re-created";
    std::vector<kor::CView*> gone = {a->getObject(2), a->getObject(3), a->getObject(4)};
    republish(names, {"x", "y"});
    EXPECT_EQ(titles(a), (std::vector<std::string>{"x", "y"}));
    for (kor::CView* child : gone)
        EXPECT_TRUE(child->getBoolAttribute(CString("is-hidden"), false));
    runLoop();
    for (const char* name : {"object2", "object3", "object4"})
        EXPECT_EQ(a->getNamedChild(CString(name)), nullptr) << name;
    EXPECT_EQ(a->getChildCount(), 2);
    a->release();
}

// A count ui-param (here on a shared attribute) beyond the titles makes "?"
// children until the title list speaks again.
TEST_F(ControlArray, CountParamAndTitleListTakeTurns) {
    CProducerList* names = list("names", {"A", "B"});
    sharedAttribute("count", "4");
    CControlArray* a = array({{"object-title-list", "ui.names"}});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(titles(a), (std::vector<std::string>{"A", "B"}));
    kor::CUIParam* count = param(a, "ui-param-count",
                                 {{"shared-attribute", "ui.global-data.count"},
                                  {"shared-attribute-value", "{*/ui.global-data.count count}"}});
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(titles(a), (std::vector<std::string>{"A", "B", "?", "?"}));
    republish(names, {"P", "Q", "R"});
    EXPECT_EQ(titles(a), (std::vector<std::string>{"P", "Q", "R"}));
    a->release();
}

// Counts from the count ui-param's text, bad ones held to 0..64.
TEST_F(ControlArray, CountParamTextTable) {
    sharedAttribute("count", "0");
    CControlArray* a = array({{"object-count", "7"}});
    kor::CUIParam* count = param(a, "ui-param-count",
                                 {{"shared-attribute", "ui.global-data.count"},
                                  {"shared-attribute-value", "{*/ui.global-data.count count}"}});
    ASSERT_NE(count, nullptr);
    const struct {
        const char* text;
        int objects;
    } cases[] = {{"3", 3},  {"1000000000", CControlArray::kMaxObjects}, {"-4", 0}, {"2,5", 3}, {"1.4", 1},
                 {"5 x", 0}, {"-", 0}, {"", 0}, {"1e9", 0}, {"2.", 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(takeChain(count->setAttribute(CString("shared-attribute-value"), c.text, true)), Lines{});
        EXPECT_EQ(a->getObjectCount(), c.objects) << c.text;
        EXPECT_EQ(shownViews(a), c.objects) << c.text;
    }
    a->release();
}

// Value indices and titles through a value list over "mix" (minimum 0).
TEST_F(ControlArray, ValuesThroughTheValueList) {
    list("levels", {"Ten;10", "[N/A]Twenty;20", "Thirty;30"});
    setMix(0, 20.0);
    CControlArray* a = array({{"object-count", "1"}, {"object-value-list", "ui.levels"}});
    ASSERT_NE(a, nullptr);
    kor::CUIParam* values_ = param(a, "ui-param-values", {{"bridge", "ui.mix-bridge"}});
    ASSERT_NE(values_, nullptr);
    const struct {
        double value;
        std::string shown;
    } cases[] = {{20.0, "1:Twenty"}, {25.0, "-1:?!"}, {30.0, "2:Thirty"}, {10.0, "0:Ten"}, {0.0, "-1:?!"}};
    for (const auto& c : cases) {
        setMix(0, c.value);
        EXPECT_EQ(values(a), std::vector<std::string>{c.shown}) << c.value;
    }
    a->release();
}

// A child made while the value is known keeps the list's title as it stands,
// prefix included; without a value list the index is the rounded value less the
// rounded minimum, and the title "?".
TEST_F(ControlArray, CreationValues) {
    list("levels", {"Ten;10", "[N/A]Twenty;20", "Thirty;30"});
    setMix(0, 20.0);
    setXover(57.6);
    CControlArray* listed = array({{"object-count", "-1"}, {"object-value-list", "ui.levels"}});
    param(listed, "ui-param-values", {{"bridge", "ui.mix-bridge"}});
    EXPECT_EQ(takeChain(listed->changeObjectCount(1)), Lines{});
    EXPECT_EQ(values(listed), std::vector<std::string>{"1:[N/A]Twenty"});
    listed->release();
    CControlArray* bare = array({{"object-count", "-1"}});
    param(bare, "ui-param-values", {{"bridge", "ui.xover-bridge"}});
    EXPECT_EQ(takeChain(bare->changeObjectCount(1)), Lines{});
    EXPECT_EQ(values(bare), std::vector<std::string>{"38:?!"}) << "round(57.6) - 20";
    bare->release();
}

// The button item shows "error" on its inner button, not on itself.
TEST_F(ControlArray, ErrorStateOnTheStateTarget) {
    list("levels", {"Ten;10", "Twenty;20"});
    setMix(0, 10.0);
    CControlArray* a = array({{"object-count", "1"}, {"object-tag", "test:button-item"},
                              {"object-value-list", "ui.levels"}});
    param(a, "ui-param-values", {{"bridge", "ui.mix-bridge"}});
    EXPECT_EQ(values(a, ".button"), std::vector<std::string>{"0:Ten"});
    setMix(0, 15.0);
    EXPECT_EQ(values(a, ".button"), std::vector<std::string>{"-1:?!"});
    EXPECT_FALSE(a->getObject(0)->isStateActive(CString("error")));
    a->release();
}

// A popup choice writes the item's value plus the rounded minimum, one gesture.
TEST_F(ControlArray, PopupChoiceIsOneGesture) {
    list("freqs", {"A;10", "B;-1", "C;30"});
    CControlArray* a = array({{"object-count", "1"}, {"object-value-list", "ui.freqs"}});
    param(a, "ui-param-values", {{"bridge", "ui.xover-bridge"}});
    const struct {
        int index;
        double written;
    } cases[] = {{2, 50.0}, {1, 21.0}, {0, 30.0}};
    for (const auto& c : cases) {
        const size_t from = mark();
        EXPECT_EQ(popup(a, 0, c.index), Lines{});
        pump();
        EXPECT_EQ(engineValues("xover-freq", 0).at(0), c.written) << c.index;
        // Start, the value, the named finish: one undo step.
        EXPECT_EQ(types(from), (std::vector<int>{0, 7, 2})) << c.index;
    }
    a->release();
}

// Choices that name no object change nothing.
TEST_F(ControlArray, PopupChoiceIgnoredTable) {
    list("freqs", {"A;10", "B;20"});
    setXover(100.0);
    CControlArray* a = array({{"object-count", "1"}, {"object-value-list", "ui.freqs"}});
    param(a, "ui-param-values", {{"bridge", "ui.xover-bridge"}});
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(a, made, "core:object", "stray", {{"object-index", "-1"}}), Lines{});
    EXPECT_EQ(addChild(a, made, "core:object", "far", {{"object-index", "500"}}), Lines{});
    const size_t from = mark();
    for (const char* source : {".nothing", ".stray", ".far", ""}) {
        kor::CMap<CString, kor::CAttribute> args;
        args.insertNode("source")->value.setString(CString(source));
        args.insertNode("index")->value.setInt(1);
        EXPECT_EQ(takeChain(a->runEvent(CString("popup-result"), args)), Lines{}) << source;
    }
    pump();
    EXPECT_EQ(types(from), std::vector<int>{});
    EXPECT_EQ(engineValues("xover-freq", 0).at(0), 100.0);
    a->release();
}

// The toggle: away from the default and back, per "element".
TEST_F(ControlArray, ToggleDefaultValue) {
    CControlArray* a = array({{"object-count", "2"}});
    param(a, "ui-param-values", {{"bridge", "ui.xover-bridge"}});
    setXover(250.0);
    EXPECT_EQ(toggle(a, 0), Lines{});
    pump();
    EXPECT_EQ(engineValues("xover-freq", 0).at(0), 100.0) << "the default";
    EXPECT_EQ(toggle(a, 0), Lines{});
    pump();
    EXPECT_EQ(engineValues("xover-freq", 0).at(0), 250.0) << "remembered";
    // At the default with nothing remembered under another element: the default.
    EXPECT_EQ(toggle(a, 0), Lines{});
    pump();
    ASSERT_EQ(takeChain(a->setAttribute(CString("element"), 3, true)), Lines{});
    EXPECT_EQ(toggle(a, 0), Lines{});
    pump();
    EXPECT_EQ(engineValues("xover-freq", 0).at(0), 100.0) << "the memory of element 0 is not seen";
    ASSERT_EQ(takeChain(a->setAttribute(CString("element"), 0, true)), Lines{});
    EXPECT_EQ(toggle(a, 0), Lines{});
    pump();
    EXPECT_EQ(engineValues("xover-freq", 0).at(0), 250.0) << "element 0 kept its memory";
    // Indexes outside the objects write nothing.
    const size_t from = mark();
    for (int bad : {-1, 2, 500})
        EXPECT_EQ(toggle(a, bad), Lines{}) << bad;
    pump();
    EXPECT_EQ(types(from), std::vector<int>{});
    a->release();
}

// An inactive bound ui-param disables the array whatever "is-disabled" says; a
// ui-param of another name changes nothing.
TEST_F(ControlArray, DisabledWhileAParamIsInactive) {
    CControlArray* a = array({{"object-count", "1"}, {"is-disabled", "false"}});
    bridge("late-bridge", "plugin.modMain.drymix");
    param(a, "ui-param-other", {{"bridge", "ui.late-bridge"}}, false);
    EXPECT_FALSE(a->getIsDisabled()) << "other names are ignored";
    EXPECT_EQ(a->valuesParam, nullptr);
    kor::CUIParam* values_ = param(a, "ui-param-values", {{"bridge", "ui.late-bridge"}}, false);
    EXPECT_EQ(a->valuesParam, values_);
    EXPECT_TRUE(a->getIsDisabled()) << "the bridge has no description yet";
    pump();
    EXPECT_TRUE(values_->checkActiveState());
    EXPECT_FALSE(a->getIsDisabled());
    EXPECT_EQ(takeChain(a->setAttribute(CString("is-disabled"), "true", true)), Lines{});
    EXPECT_TRUE(a->getIsDisabled());
    a->release();
}

} // namespace
} // namespace kortest
