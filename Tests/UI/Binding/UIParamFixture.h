#pragma once
// User-interface parameters on the bridges of BridgeFixture: an owner that records
// every call its ui-params make, ui-params made under it as the loader makes them,
// a channel group selector "ui.groupsel", shared attributes under "ui.global-data"
// and a bridge double whose display texts a test sets.
#include <string>
#include <vector>

#include "Core/Services/CSharedAttribute.h"
#include "Platform/EventLoop.h"
#include "UI/Binding/BridgeFixture.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Binding/CUIParam.h"

namespace kortest {

// Records "register", "activate", "deactivate" and "update <offset> <count>", each
// followed by the ui-param's name when the owner has more than one. A nonzero
// failWith makes updateParamState fail with a new chain after recording.
class CRecordingOwner : public kor::CObject, public kor::CUIParamUpdateHandler {
public:
    using kor::CObject::operator new;
    using kor::CObject::operator delete;
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CRecordingOwner;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }

    void registerParam(kor::CUIParam* param) override { record("register", param); }
    void activateParam(kor::CUIParam* param) override { record("activate", param); }
    void deactivateParam(kor::CUIParam* param) override { record("deactivate", param); }
    unsigned long updateParamState(kor::CUIParam* param, int offset, int count) override {
        record("update " + std::to_string(offset) + " " + std::to_string(count), param);
        if (failAfter >= 0 && failAfter-- == 0)
            return kor::createErrorCode(0, kor::CString("owner"), 1, kor::CString::EmptyString,
                                        kor::CString("owner failed"));
        return 0;
    }

    // The calls since the last take.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
    // The refresh that fails, counted from 0 (-1: none).
    int failAfter = -1;
    bool withNames = false;

protected:
    CRecordingOwner() = default;

private:
    void record(std::string line, kor::CUIParam* param) {
        if (withNames)
            line += " " + str(param->getFullName());
        calls.push_back(line);
    }
};

// A bridge that is active and answers display texts from `text`; everything else
// keeps the inert base.
class CTextBridge : public kor::CParamBridge {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CTextBridge;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
    bool isActive() const override { return true; }
    kor::CString convertAutomationToStringValue(double, int c) override {
        lastComponent = c;
        return kor::CString(text.c_str());
    }
    std::string text;
    int lastComponent = -1;

protected:
    CTextBridge() = default;
};

class UIParamFixture : public BridgeFixture {
protected:
    UIParamFixture() {
        registerClass<kor::CUIParam>("ui:ui-param");
        registerClass<CRecordingOwner>("test:param-owner");
        registerClass<CTextBridge>("test:text-bridge");
        registerClass<kor::CParamGroupSelector>("ui:param-group-selector");
        registerClass<kor::CSharedAttribute>("core:shared-attribute");
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "ui:param-group-selector", "groupsel",
                           {{"interface-client", "ui.interface-client"}}),
                  Lines{});
        selector = dynamic_cast<kor::CParamGroupSelector*>(made);
        EXPECT_EQ(addChild(ui, made, "test:param-owner", "owner", {}), Lines{});
        owner = dynamic_cast<CRecordingOwner*>(made);
        EXPECT_EQ(addChild(ui, globalData, "core:object", "global-data", {}), Lines{});
    }

    // A ui-param under the owner, made as the loader makes it (init, the attribute
    // handlers, initChilds); failing the test on an error.
    kor::CUIParam* uiParam(const AttributeList& attributes, const char* name = "ui-param") {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(owner, made, "ui:ui-param", name, attributes), Lines{});
        return dynamic_cast<kor::CUIParam*>(made);
    }
    // The same with the owner's calls of its making forgotten.
    kor::CUIParam* quietUIParam(const AttributeList& attributes, const char* name = "ui-param") {
        kor::CUIParam* param = uiParam(attributes, name);
        owner->take();
        return param;
    }

    // A shared attribute "ui.global-data.<name>" with its default, its value
    // delivered.
    kor::CSharedAttribute* sharedAttribute(const char* name, const char* defaultValue) {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(globalData, made, "core:shared-attribute", name,
                           {{"attribute", name}, {"def-value", defaultValue}, {"is-global", "true"}}),
                  Lines{});
        runLoop();
        return dynamic_cast<kor::CSharedAttribute*>(made);
    }
    static std::string sharedValue(kor::CSharedAttribute* attribute) {
        return str(attribute->getStringAttribute(attribute->getAttributeName()));
    }

    // The bridge's "param-change" as the bridge sends it; replacing -1 leaves
    // "is-replacing" out.
    static void paramChange(kor::CObject* bridge, int group, int offset, int count, int replacing = -1) {
        kor::CMap<kor::CString, kor::CAttribute> args;
        args.insertNode("group")->value.setInt(group);
        args.insertNode("element-offset")->value.setInt(offset);
        args.insertNode("element-count")->value.setInt(count);
        if (replacing != -1)
            args.insertNode("is-replacing")->value.setInt(replacing);
        EXPECT_EQ(takeChain(bridge->sendEvent(kor::CString("param-change"), args, false)), Lines{});
    }

    void runLoop() { GetMainEventLoop()->advance(0); }

    kor::CParamGroupSelector* selector = nullptr;
    CRecordingOwner* owner = nullptr;
    kor::CObject* globalData = nullptr;
};

} // namespace kortest
