#pragma once
// Selectors and group labels on the buttons' window (ButtonFixture.h: the root
// view "ui.main", 400 x 300, the "ui:button-base" template) with the templates of
// Tests/Data/UI/Selectors.xml, the application data stores of a temporary
// Preferences folder, and:
// - value lists "test:value-list" a test fills (CProducerList) for the titles;
// - the parameter group selector "ui.groupsel" on a client stand-in (the
//   selector needs an editor end of the link only to listen to its group count);
// - CGroupRecorder ("test:group-recorder", "ui.groups-heard"): records the "index"
//   of every "group-change" the group selector sends;
// - CFailingButton ("test:failing-button"): a button whose initialisation fails
//   when its "real-title" is "fail";
// - the shared attributes of the three stored settings: "ui.global-data.
//   oversampling-level" (global, default "1"), "ui.local-data.ui-color-scheme"
//   (local, default "Default") and "ui.local-data.ui-scale" (local, default "1.0").
#include <string>
#include <vector>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Services/CSharedAttribute.h"
#include "Description_Selectors_xml.h"
#include "Support/TemporaryPreferences.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Controls/ButtonFixture.h"
#include "UI/Controls/CGroupLabel.h"
#include "UI/Controls/CSelector.h"
#include "UI/Controls/CSelectorGroup.h"
#include "UI/Controls/CSelectorOversampling.h"
#include "UI/Controls/CSelectorPalette.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Text/ValueListTree.h"
#include "UI/Views/EventArgs.h"

namespace kortest {

class CSelectorClientStandIn : public kor::CAudioInterfaceClient {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CSelectorClientStandIn;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CAudioInterfaceClient::registerHandlers(table); }
    // No connector, no requests: the object only has to be there.
    unsigned long init() override { return kor::CObject::init(); }
};

class CGroupRecorder : public kor::CObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CGroupRecorder;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CObject::registerHandlers(table);
        table.regEvent("group-change", &_onGroupChange);
    }
    static unsigned long _onGroupChange(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>& args) {
        static_cast<CGroupRecorder*>(object)->heard.push_back(kor::argInt(args, "index", -99));
        return 0;
    }
    std::vector<int> take() {
        std::vector<int> out;
        out.swap(heard);
        return out;
    }
    std::vector<int> heard;
};

class CFailingButton : public kor::CButton {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CFailingButton;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CButton::registerHandlers(table); }
    unsigned long init() override {
        if (unsigned long error = kor::CButton::init())
            return error;
        if (getStringAttribute(kor::CString("real-title"), kor::CString()) == kor::CString("fail"))
            return kor::createErrorCode(0, kor::CString("test"), 1, kor::CString(), kor::CString("button failed"));
        return 0;
    }

protected:
    CFailingButton() = default;
};

class SelectorTest : public ButtonTest {
protected:
    void SetUp() override {
        ButtonTest::SetUp();
        if (HasFatalFailure())
            return;
        registerClass<kor::CSelectorGroup>("ui:selector-group");
        registerClass<kor::CSelectorOversampling>("ui:selector-oversampling");
        registerClass<kor::CSelectorPalette>("ui:selector-palette");
        registerClass<kor::CSelectorScale>("ui:selector-scale");
        registerClass<kor::CGroupLabel>("ui:group-label");
        registerClass<kor::CParamGroupSelector>("ui:param-group-selector");
        registerClass<kor::CSharedAttribute>("core:shared-attribute");
        registerClass<CProducerList>("test:value-list");
        registerClass<CSelectorClientStandIn>("test:selector-client");
        registerClass<CGroupRecorder>("test:group-recorder");
        registerClass<CFailingButton>("test:failing-button");
        kor::CResourceReader::registerResources(kor::embedded::Description_Selectors_xml::Table);
        ASSERT_EQ(takeChain(root->loadXMLData("Selectors.xml", true)), std::vector<std::string>{});
        add<kor::CObject>(ui, "client", {}, "test:selector-client");
        groupsHeard = add<CGroupRecorder>(ui, "groups-heard", {}, "test:group-recorder");
        kor::CObject* global = add<kor::CObject>(ui, "global-data", {}, "core:object");
        add<kor::CSharedAttribute>(global, "oversampling-level",
                                   {{"attribute", "oversampling-level"}, {"is-global", "true"}, {"def-value", "1"}},
                                   "core:shared-attribute");
        kor::CObject* local = add<kor::CObject>(ui, "local-data", {}, "core:object");
        add<kor::CSharedAttribute>(local, "ui-color-scheme",
                                   {{"attribute", "palette-name"}, {"is-global", "false"}, {"def-value", "Default"}},
                                   "core:shared-attribute");
        add<kor::CSharedAttribute>(local, "ui-scale", {{"attribute", "scale"}, {"is-global", "false"}, {"def-value", "1.0"}},
                                   "core:shared-attribute");
    }

    // A value list under "ui" holding the texts (no separator cut).
    CProducerList* titles(const char* name, const std::vector<std::string>& values) {
        auto* list = add<CProducerList>(
            ui, name, {{"add-empty-value", "false"}, {"is-add-manual-items", "false"}, {"separator-char", ""}},
            "test:value-list");
        refill(list, values);
        return list;
    }
    static void refill(CProducerList* list, const std::vector<std::string>& values) {
        list->setItems(values);
        EXPECT_EQ(takeChain(list->doUpdateValues()), std::vector<std::string>{});
    }
    // The parameter group selector "ui.groupsel", at group index, its group changes
    // recorded; with a list of active groups when one is named.
    kor::CParamGroupSelector* groupSelector(int index, const char* activeGroups = "") {
        const std::string text = std::to_string(index);
        auto* selector =
            add<kor::CParamGroupSelector>(ui, "groupsel",
                                          {{"interface-client", "ui.client"}, {"group-index", text.c_str()},
                                           {"active-groups-list", activeGroups}},
                                          "ui:param-group-selector");
        groupsHeard->listenObject(selector->getFullName(), kor::CString("group-change"), kor::CString("group-change"));
        return selector;
    }

    // A selector of the class tag over the root view with the product's settings
    // (no title list, no count, "active-button" -1, the general button, 40 wide),
    // which the attributes given replace or extend; empty lines when it was made.
    template <class T>
    T* selector(const char* tag, const char* name, const TextAttributes& attributes,
                std::vector<std::string>* failure = nullptr) {
        std::map<std::string, std::string> all = {
            {"placement", "overlay"}, {"outer-border", "L10 T10"}, {"width", "360"},       {"height", "30"},
            {"button-tag", "ui:button-base"}, {"button-width", "40"}, {"active-button", "-1"},
            {"button-count", "0"},         {"is-right-click-allowed", "false"}};
        for (const auto& [key, value] : attributes)
            all[key] = value;
        kor::CMap<kor::CString, kor::CAttribute> map;
        for (const auto& [key, value] : all)
            map.insertNode(kor::CString(key.c_str()))->value.setString(kor::CString(value.c_str()));
        kor::CObject* made = nullptr;
        const std::vector<std::string> lines = takeChain(rootPaint->createChild(made, tag, name, false, &map, nullptr));
        if (failure != nullptr)
            *failure = lines;
        else
            EXPECT_EQ(lines, std::vector<std::string>{}) << name;
        layoutNow();
        return dynamic_cast<T*>(made);
    }

    // Which buttons are active, "1" or "0" each, in row order.
    static std::string actives(const kor::CSelector* s) {
        std::string text;
        for (int i = 0; i < s->getButtonCount(); ++i) {
            auto* b = dynamic_cast<kor::CButton*>(s->getButton(i));
            text += b == nullptr ? "-" : b->isActive ? "1" : "0";
        }
        return text;
    }
    static std::string attribute(const kor::CObject* object, const char* name) {
        return str(object->getStringAttribute(kor::CString(name), kor::CString()));
    }
    // The shown titles of the buttons, joined by "|".
    static std::string shownTitles(const kor::CSelector* s, const char* name = "title") {
        std::string text;
        for (int i = 0; i < s->getButtonCount(); ++i)
            text += (i == 0 ? "" : "|") + attribute(s->getButton(i), name);
        return text;
    }
    // A left click on button i, as the window sends it.
    static std::vector<std::string> clickButton(const kor::CSelector* s, int i) {
        return pressAndRelease(s->getButton(i));
    }
    static std::vector<std::string> send(kor::CObject* object, const char* event, int index) {
        kor::CMap<kor::CString, kor::CAttribute> args;
        args.insertNode("index")->value.setInt(index);
        return takeChain(object->runEvent(kor::CString(event), args));
    }
    // The bridged releases and the stores' announcements.
    static void runLoop() { GetMainEventLoop()->advance(0); }

    // The shared attribute at the path below "ui".
    kor::CSharedAttribute* shared(const char* path) {
        auto* found =
            dynamic_cast<kor::CSharedAttribute*>(ui->findObjectInternal(kor::CString((std::string(".") + path).c_str())));
        EXPECT_NE(found, nullptr) << path;
        return found;
    }
    static std::string stored(kor::CApplicationData* store, const char* item) {
        return str(store->getString(kor::CString(item), kor::CString("<none>")));
    }

    TemporaryPreferences preferences;
    CGroupRecorder* groupsHeard = nullptr;
};

} // namespace kortest
