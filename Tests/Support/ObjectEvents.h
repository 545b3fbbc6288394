#pragma once
// Shared pieces of the tests of events, bridges, timers and the small object
// classes: a shared root while a test runs (without one, initialised objects turn
// read-only), trees with a notify server, creators for the classes under test and
// a listener class that records what reaches it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Platform/EventLoop.h"
#include "Platform/Multiprocessing.h"
#include "Support/ObjectClasses.h"
#include "Support/ClassRegistration.h"
#include "Support/ErrorChain.h"
#include "Support/RecordingConsole.h"

namespace kortest {

// The helpers are written against the framework's own names.
using namespace kor;

inline std::string argText(const CMap<CString, CAttribute>& args, const char* key) {
    const auto* node = args.findNode(key);
    if (node == nullptr)
        return "<missing>";
    const CString* text = node->value.getString();
    return text ? str(*text) : "<not text>";
}

inline int argInt(const CMap<CString, CAttribute>& args, const char* key) {
    const auto* node = args.findNode(key);
    int value = -12345;
    if (node != nullptr)
        node->value.getInt(value);
    return value;
}

inline bool anyLineContains(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// A listener that records the events that reach it.
class CTestListener : public CObject {
public:
    struct Call {
        std::string handler;
        MPTaskID thread;
        CMap<CString, CAttribute> args;
    };

    static CObject* create(const CObjectHandlers* handlers) {
        CTestListener* object = new CTestListener;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) {
        CObject::registerHandlers(table);
        table.regEvent("on-ping", &CTestListener::_onPing);
        table.regEvent("on-plain", &CTestListener::_onPlain);
        table.regEvent("on-fail", &CTestListener::_onFail);
        table.regEvent("on-release-self", &CTestListener::_onReleaseSelf);
    }
    static unsigned long _onPing(CObject* object, CMap<CString, CAttribute>& args) {
        return static_cast<CTestListener*>(object)->record("on-ping", &args);
    }
    static unsigned long _onPlain(CObject* object) {
        return static_cast<CTestListener*>(object)->record("on-plain", nullptr);
    }
    static unsigned long _onFail(CObject* object, CMap<CString, CAttribute>& args) {
        static_cast<CTestListener*>(object)->record("on-fail", &args);
        return createErrorCode(0, CString("Listener"), 7, CString::EmptyString, CString("listener failed"));
    }
    static unsigned long _onReleaseSelf(CObject* object, CMap<CString, CAttribute>& args) {
        static_cast<CTestListener*>(object)->record("on-release-self", &args);
        object->releaseBridged();
        return 0;
    }

    unsigned long record(const char* handler, CMap<CString, CAttribute>* args) {
        Call call{handler, MPCurrentTaskID(), {}};
        if (args)
            call.args = *args;
        calls.push_back(call);
        if (log)
            log->push_back(str(getFullName()) + ":" + handler);
        if (onCall)
            onCall(this);
        return 0;
    }

    std::vector<Call> calls;
    // Shared across listeners to see the order of calls.
    std::vector<std::string>* log = nullptr;
    std::function<void(CTestListener*)> onCall;

protected:
    CTestListener() = default;
};

// An object whose handler of "x" logs each call as "full name=value".
class CTestRecorder : public CObject {
public:
    static std::vector<std::string>& log() {
        static std::vector<std::string> calls;
        return calls;
    }
    static CObject* create(const CObjectHandlers* handlers) {
        CTestRecorder* object = new CTestRecorder;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) {
        CObject::registerHandlers(table);
        table.regAttr("x", &CTestRecorder::_attrX);
    }
    static unsigned long _attrX(CObject* object) {
        log().push_back(str(object->getFullName()) + "=" + str(object->getStringAttribute("x")));
        return object->getStringAttribute("x") == CString("refuse")
                   ? createErrorCode(0, CString("Recorder"), 1, CString::EmptyString, CString("refused"))
                   : 0;
    }

protected:
    CTestRecorder() = default;
};

void registerObjectEventClasses();

// Base of the fixtures: a shared root during the test, trees released at the end,
// the main loop drained.
class ObjectTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerObjectEventClasses();
        m_shared = std::make_unique<kortest::SharedRootScope>();
        GetMainEventLoop()->advance(0);
    }
    void TearDown() override {
        GetMainEventLoop()->advance(0);
        for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it)
            (*it)->release();
        m_roots.clear();
        m_shared.reset();
    }

    // A root with a notify server of its own, initialised; released at the end.
    CObject* makeRoot(bool withServer = true) {
        CObject* root = new CObject;
        root->initRoot();
        root->setNotifyServer(withServer ? new CNotifyServer : nullptr);
        EXPECT_EQ(root->init(), 0u);
        EXPECT_EQ(root->initAttrs(), 0u);
        EXPECT_EQ(root->initChilds(), 0u);
        m_roots.push_back(root);
        return root;
    }
    // Forgets a root that the test released itself.
    void forgetRoot(CObject* root) { std::erase(m_roots, root); }

    // A fully initialised child of the class registered for tag.
    template <class T = CObject>
    T* make(CObject* parent, const char* tag, const char* name,
            const CMap<CString, CAttribute>* attrs = nullptr) {
        T* child = nullptr;
        const unsigned long error = parent->createChild(child, tag, name, false, attrs, nullptr);
        EXPECT_EQ(takeChain(error), std::vector<std::string>{});
        return child;
    }

    void runLoop() { GetMainEventLoop()->advance(0); }

private:
    std::unique_ptr<kortest::SharedRootScope> m_shared;
    std::vector<CObject*> m_roots;
};

// The attribute map of a creation call, from name/value text pairs.
inline CMap<CString, CAttribute> attrs(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    CMap<CString, CAttribute> map;
    for (const auto& [name, value] : pairs)
        map.insertNode(name)->value.setString(value);
    return map;
}

} // namespace kortest
