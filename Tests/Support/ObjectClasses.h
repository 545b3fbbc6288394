#pragma once
// Helpers for the object model's tests: a shared root for the duration of a test,
// error-chain reading and log recording (from Tests/Support), and a few small
// classes whose handlers record what they were called with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Objects/CObject.h"
#include "Support/ErrorChain.h"
#include "Support/RecordingConsole.h"

namespace kortest {

// The helpers are written against the framework's own names.
using namespace kor;

// A shared root while the test runs, as the application makes one at load; without
// it every initialised object would turn read-only.
class SharedRootScope {
public:
    SharedRootScope() {
        if (CObject::SharedObject == nullptr) {
            CObject* shared = new CObject;
            CObject::SharedObject = shared;
            shared->initRoot();
            m_owned = true;
        }
    }
    ~SharedRootScope() {
        if (m_owned) {
            CObject* shared = CObject::SharedObject;
            CObject::SharedObject = nullptr;
            shared->release();
        }
    }
    SharedRootScope(const SharedRootScope&) = delete;
    SharedRootScope& operator=(const SharedRootScope&) = delete;

private:
    bool m_owned = false;
};

// A child made by its tag under the parent (with the description's templates when
// asked); the test fails when it cannot be made.
inline CObject* addObject(CObject* parent, const char* tag, const char* name, bool templates = false) {
    CObject* child = nullptr;
    const unsigned long error = parent->addChild(child, tag, name, templates);
    EXPECT_EQ(error, 0u) << takeErrorText(error);
    return child;
}

// A root of its own (no notify server), released at the end of the scope.
class RootScope {
public:
    RootScope() : root(new CObject) { root->initRoot(); }
    ~RootScope() { root->release(); }
    RootScope(const RootScope&) = delete;
    RootScope& operator=(const RootScope&) = delete;
    CObject* operator->() const { return root; }
    CObject* root;
};

// Calls recorded by the test classes' handlers, as "fullname:attribute=value".
std::vector<std::string>& handlerCalls();

// "test:widget": handlers for "a", "b" and "fail" (fails while its value is "yes").
class CTestWidget : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    virtual unsigned long attrA();
    virtual unsigned long attrB();
    virtual unsigned long attrFail();
    static unsigned long _attrA(CObject* object);
    static unsigned long _attrB(CObject* object);
    static unsigned long _attrFail(CObject* object);

protected:
    unsigned long record(const char* attribute);
};

// "test:special-widget": overrides "a" and adds seven more handlers (ten in all).
class CTestSpecialWidget : public CTestWidget {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    virtual unsigned long attrSpecialA();
    static unsigned long _attrSpecialA(CObject* object);
    static unsigned long _attrOther(CObject* object);
};

// "test:other": a class of its own, for failed class checks.
class CTestOther : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
};

// A second base besides CObject, reached by a cross cast.
class CTestListenerOwner {
public:
    virtual ~CTestListenerOwner() = default;
    int listenerMarker = 7;
};

// "test:meter": a CObject that is also a CTestListenerOwner.
class CTestMeter : public CObject, public CTestListenerOwner {
public:
    static CObject* create(const CObjectHandlers* handlers);
};

// Registers the test classes once per process.
void registerTestClasses();

} // namespace kortest
