// Control arrays of popup buttons over the engine end of the link (loopback), with
// the item templates of Tests/Data/UI/ControlArrays.xml as the product has them:
// a one-object selector of an enumerated parameter (Off, On, Auto) listed by its
// own "audio-enum-value" list, and the input routing array, one titled button per
// input choosing its internal channel. A popup choice is one undo step of the
// engine and the caption follows the engine's reply; a right-button release
// toggles the default; a press opens the popup that "popup-list-params" describes.
#include <string>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Description_ControlArrays_xml.h"
#include "UI/Binding/CDynListValueList.h"
#include "UI/Binding/CValueListAudio.h"
#include "UI/Binding/ControllerFixture.h"
#include "UI/Controls/CButton.h"
#include "UI/Surface/CControlArray.h"
#include "UI/Text/CTextWrapper.h"

namespace kortest {
namespace {

using kor::CControlArray;
using kor::CString;

class ControlArrayButtons : public ControllerFixture {
protected:
    ControlArrayButtons() {
        registerClass<kor::CView>("ui:view");
        registerClass<kor::CViewCommand>("ui:view-command");
        registerClass<kor::CObject>("core:object");
        registerClass<CControlArray>("ui:control-array");
        registerClass<kor::CButton>("ui:button-base");
        registerClass<kor::CValueListAudio>("ui:value-list");
        registerClass<kor::CDynListValueList>("ui:dynlist-value-list");
        static const bool registered = [] {
            kor::CResourceReader::registerResources(kor::embedded::Description_ControlArrays_xml::Table);
            return true;
        }();
        (void)registered;
        EXPECT_EQ(takeChain(editor->root->loadXMLData(CString("ControlArrays.xml"), true)), Lines{});
        kor::CObject* paramcvt = tree.shared->findObjectInternal(CString("audio.paramcvt"));
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-enum", "enum", {{"state-names", ""}}), Lines{});
        EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-enum", "enum-mode", {{"state-names", "Off;On;Auto"}}), Lines{});
        defineParam("mode", {{"converter", "enum-mode"}, {"min-values", "0"}, {"max-values", "2"},
                             {"def-values", "0"}, {"is-single-group", "true"}, {"visual-name", "Mode"}});
        defineParam("in-routing", {{"converter", "enum"}, {"min-values", "0"}, {"max-values", "16"},
                                   {"def-values", "1,2,0,0,0,0,0,0"}, {"is-single-group", "true"},
                                   {"visual-name", "Input routing"}});
        defineParam("in-channel-names",
                    {{"converter", "text"}, {"data-type", "string"}, {"def-values", "L,R,IN3,IN4,IN5,IN6,IN7,IN8"},
                     {"is-single-group", "true"}, {"visual-name", "Input names"}});
        activeBridge("mode-bridge", "plugin.modMain.mode");
        activeBridge("in-routing-bridge", "plugin.modMain.in-routing");
        activeBridge("in-channel-names-bridge", "plugin.modMain.in-channel-names");
    }

    // An object of a template under the root view, with its creation attributes.
    kor::CObject* make(const char* tag, const char* name, const AttributeList& attributes = {}) {
        kor::CMap<CString, kor::CAttribute> map;
        for (const auto& [key, value] : attributes)
            map.insertNode(CString(key))->value.setString(CString(value));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootView->createChild(made, tag, name, false, nullptr, &map)), Lines{}) << tag;
        pump();
        return made;
    }
    static kor::CButton* buttonOf(CControlArray* array, int object) {
        kor::CView* item = array->getObject(object);
        return item == nullptr ? nullptr : dynamic_cast<kor::CButton*>(item->findObjectInternal(CString(".button")));
    }
    static std::string caption(CControlArray* array, int object) {
        kor::CButton* button = buttonOf(array, object);
        return button == nullptr ? "<none>" : str(button->getStringAttribute(CString("title")));
    }
    // A row chosen in the button's popup: the popup list delivers its index to the
    // button that opened it.
    static Lines choose(kor::CButton* button, int index) {
        kor::CMap<CString, kor::CAttribute> args;
        args.insertNode("index")->value.setInt(index);
        return takeChain(button->runEvent(CString("popup-result"), args));
    }
    // A right-button click: press and release.
    static Lines rightClick(kor::CView* view) {
        Lines lines = mouse(view, "mouse-press-r");
        for (const std::string& line : mouse(view, "mouse-release-r"))
            lines.push_back(line);
        return lines;
    }
    static Lines mouse(kor::CView* view, const char* event) {
        kor::CMap<CString, kor::CAttribute> args;
        args.insertNode("x")->value.setDouble(5);
        args.insertNode("y")->value.setDouble(5);
        return takeChain(view->runEvent(CString(event), args));
    }
};

TEST_F(ControlArrayButtons, ASelectorOfAnEnumerationChangesTheParameterInOneUndoStep) {
    auto* selector = dynamic_cast<CControlArray*>(make("test:param-value-selector", "selector",
                                                       {{"bridge", "ui.mode-bridge"}}));
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->getObjectCount(), 1);
    kor::CButton* button = buttonOf(selector, 0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(caption(selector, 0), "Off");
    EXPECT_EQ(button->getIntAttribute(CString("selected-item"), -1), 0);
    // The button lists the array's values: three items, so a press opens the popup.
    ASSERT_NE(button->itemList.get(), nullptr);
    EXPECT_FALSE(button->getIsDisabled());

    const std::vector<int> before = undoPositionAndCount();
    EXPECT_EQ(choose(button, 2), Lines{});
    // The engine has the value at once; the caption waits for its reply.
    EXPECT_EQ(value("mode"), 2.0);
    EXPECT_EQ(caption(selector, 0), "Off");
    pump();
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{before[0] + 1, before[1] + 1}));
    EXPECT_EQ(caption(selector, 0), "Auto");
    EXPECT_EQ(selector->getObject(0)->getIntAttribute(CString("object-value"), -1), 2);
    EXPECT_EQ(button->getIntAttribute(CString("selected-item"), -1), 2);
    EXPECT_FALSE(button->isStateActive(CString("error")));

    // A right-button click toggles the default and back.
    EXPECT_EQ(rightClick(button), Lines{});
    pump();
    EXPECT_EQ(value("mode"), 0.0);
    EXPECT_EQ(caption(selector, 0), "Off");
    EXPECT_EQ(rightClick(button), Lines{});
    pump();
    EXPECT_EQ(value("mode"), 2.0);
    EXPECT_EQ(caption(selector, 0), "Auto");
}

TEST_F(ControlArrayButtons, APressOpensThePopupThatTheArrayDescribes) {
    auto* selector = dynamic_cast<CControlArray*>(make("test:param-value-selector", "selector",
                                                       {{"bridge", "ui.mode-bridge"}}));
    ASSERT_NE(selector, nullptr);
    kor::CButton* button = buttonOf(selector, 0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(mouse(button, "mouse-press"), Lines{});
    kor::CObject* popup = nullptr;
    for (int i = 0; i < button->getChildCount() && popup == nullptr; ++i)
        if (button->getChild(i)->getBoolAttribute(CString("is-popup-window"), false))
            popup = button->getChild(i);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(str(popup->getStringAttribute(CString("opener"))), str(button->getFullName()));
    // The popup's text source is the array's own value list.
    const CString source = popup->getStringAttribute(CString("popup-text-source"));
    auto* list = dynamic_cast<kor::CValueList*>(popup->findObjectInternal(source));
    ASSERT_NE(list, nullptr) << str(source);
    EXPECT_EQ(list, selector->findObjectInternal(CString(".values")));
    ASSERT_EQ(list->values.getCount(), 3);
    EXPECT_EQ(str(list->values[2]), "Auto");
}

TEST_F(ControlArrayButtons, TheRoutingArrayWritesTheChosenChannelAndItsCaptionFollows) {
    kor::CObject* routing = make("test:channel-routing", "routing");
    ASSERT_NE(routing, nullptr);
    auto* array = dynamic_cast<CControlArray*>(routing->findObjectInternal(CString(".frame.control-array")));
    ASSERT_NE(array, nullptr);
    // One item per input (the third a side-chain input), each showing its channel.
    ASSERT_EQ(array->getObjectCount(), 3);
    std::vector<std::string> labels, captions;
    for (int i = 0; i < 3; ++i) {
        labels.push_back(str(array->getObject(i)->findObjectInternal(CString(".label"))->getStringAttribute(
            CString("title"))));
        captions.push_back(caption(array, i));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"L", "R", "(IN3)"}));
    EXPECT_EQ(captions, (std::vector<std::string>{"A", "B", "---"}));

    // Input 2 to channel C: the fourth row ("---", A, B, C).
    const std::vector<int> before = undoPositionAndCount();
    EXPECT_EQ(choose(buttonOf(array, 1), 3), Lines{});
    pump();
    EXPECT_EQ(value("in-routing", 0, 1), 3.0);
    EXPECT_EQ(value("in-routing", 0, 0), 1.0);
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{before[0] + 1, before[1] + 1}));
    EXPECT_EQ(caption(array, 1), "C");
    EXPECT_EQ(caption(array, 0), "A");
    // Input 1 back to its default by a right-button click on its button.
    EXPECT_EQ(choose(buttonOf(array, 0), 5), Lines{});
    pump();
    EXPECT_EQ(caption(array, 0), "E");
    EXPECT_EQ(rightClick(buttonOf(array, 0)), Lines{});
    pump();
    EXPECT_EQ(value("in-routing", 0, 0), 1.0);
    EXPECT_EQ(caption(array, 0), "A");
}

// The labelled read-outs of the channel label setup: one per input, numbered, each
// showing the input's name, which follows a rename made through the engine.
TEST_F(ControlArrayButtons, LabelledReadOutsFollowTheInputNames) {
    auto* setup = dynamic_cast<CControlArray*>(make("test:channel-label-setup", "labels"));
    ASSERT_NE(setup, nullptr);
    auto shown = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < setup->getObjectCount(); ++i) {
            kor::CView* item = setup->getObject(i);
            out.push_back(str(item->findObjectInternal(CString(".label"))->getStringAttribute(CString("title"))) + " " +
                          str(item->findObjectInternal(CString(".readout"))->getStringAttribute(CString("title"))) +
                          (item->isStateActive(CString("error")) ? "!" : ""));
        }
        return out;
    };
    // No values: the item itself is the state target and shows "error".
    EXPECT_EQ(shown(), (std::vector<std::string>{"IN1 L!", "IN2 R!", "IN3 (IN3)!"}));
    auto* names = dynamic_cast<kor::CParamBridgeAudio*>(ui->findObjectInternal(CString(".in-channel-names-bridge")));
    ASSERT_NE(names, nullptr);
    names->setStringValue(0, 1, 0, CString("Right"));
    pump();
    EXPECT_EQ(shown(), (std::vector<std::string>{"IN1 L!", "IN2 Right!", "IN3 (IN3)!"}));
}

} // namespace
} // namespace kortest
