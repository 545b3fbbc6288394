#pragma once
// Trees for the user-interface tests: a shared root while a test runs, an editor
// root with its notify server and its event-bridge owner, classes registered by
// tag once per test binary, and a listener that records the events reaching it.
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Platform/EventLoop.h"
#include "Support/ClassRegistration.h"
#include "Support/ErrorChain.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kortest {

// Records every "on-answer" event with its string attributes.
class CAnswerListener : public kor::CObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CAnswerListener;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CObject::registerHandlers(table);
        table.regEvent("on-answer", &CAnswerListener::_onAnswer);
    }
    static unsigned long _onAnswer(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>& args) {
        std::map<std::string, std::string> answer;
        for (const auto* node = args.getFirstNode(); node; node = args.getNextNode(node))
            if (const kor::CString* value = node->value.getString())
                answer[str(node->key)] = str(*value);
        static_cast<CAnswerListener*>(object)->answers.push_back(answer);
        return 0;
    }

    std::vector<std::map<std::string, std::string>> answers;

protected:
    CAnswerListener() = default;
};

// An editor tree: root (with a server) > "ui" (event-bridge owner) > children.
class EditorTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClass<CAnswerListener>("test:answer-listener");
        registerClass<kor::CStdEventBridge>("ui:ui-event-bridge");
        if (!kor::CObject::SharedObject) {
            kor::CObject::SharedObject = new kor::CObject;
            kor::CObject::SharedObject->initRoot();
            ownsShared = true;
        }
        GetMainEventLoop()->advance(0);
        root = new kor::CObject;
        root->initRoot();
        root->setNotifyServer(new kor::CNotifyServer);
        EXPECT_EQ(takeChain(root->init()), std::vector<std::string>{});
        ui = make<kor::CObject>(root, "ui:ui-event-bridge", "ui");
    }
    void TearDown() override {
        GetMainEventLoop()->advance(0);
        if (root)
            root->release();
        if (ownsShared) {
            kor::CObject* shared = kor::CObject::SharedObject;
            kor::CObject::SharedObject = nullptr;
            shared->release();
        }
    }

    template <class T>
    T* make(kor::CObject* parent, const char* tag, const char* name) {
        T* child = nullptr;
        EXPECT_EQ(takeChain(parent->createChild(child, tag, name, false, nullptr, nullptr)),
                  std::vector<std::string>{});
        return child;
    }

    void runLoop() { GetMainEventLoop()->advance(0); }

    kor::CObject* root = nullptr;
    kor::CObject* ui = nullptr;
    bool ownsShared = false;
};

} // namespace kortest
