#pragma once
// The editor tree of the value list and dynamic list tests: the fixture
// description Tests/Data/UI/ValueLists.xml loaded into a root with a notify
// server, the list classes registered by tag, a recorder of events
// ("ui.recorder", a CAnswerListener), and "test:value-list", a value list whose
// producer hands out the items a test gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CResourceReader.h"
#include "Description_ValueLists_xml.h"
#include "Platform/EventLoop.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorTree.h"
#include "Support/ErrorChain.h"
#include "Support/ParamTestSupport.h"
#include "UI/Text/CValueList.h"

namespace kortest {

// A value list whose producer appends the test's items (or fails with failure).
class CProducerList : public kor::CValueList {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CProducerList;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CValueList::registerHandlers(table); }

    unsigned long updateValues(CStringList& items) override {
        ++produced;
        if (!failure.empty())
            return kor::createErrorCode(0, kor::CString("test"), 1, kor::CString(), kor::CString(failure.c_str()));
        for (const kor::CString& item : produce)
            items.add(item);
        return 0;
    }
    void setItems(const std::vector<std::string>& texts) {
        produce.setItemCount(0);
        for (const std::string& text : texts)
            produce.add(kor::CString(text.c_str()));
    }

    CStringList produce;
    std::string failure;
    int produced = 0;

protected:
    CProducerList() = default;
};

inline std::vector<std::string> texts(const kor::CValueList::CStringList& list) {
    std::vector<std::string> out;
    for (const kor::CString& item : list)
        out.push_back(str(item));
    return out;
}

class ValueListTree : public ::testing::Test {
protected:
    void SetUp() override {
        registerClass<kor::CValueList>("ui:value-list-manual");
        registerClass<kor::CObject>("ui:textview-p");
        registerClass<kor::CObject>("ui:textview-br");
        registerClass<CProducerList>("test:value-list");
        registerClass<CAnswerListener>("test:answer-listener");
        registerClass<kor::CStdEventBridge>("ui:ui-event-bridge");
        static const bool registered = [] {
            kor::CResourceReader::registerResources(kor::embedded::Description_ValueLists_xml::Table);
            return true;
        }();
        (void)registered;
        if (kor::CObject::SharedObject == nullptr) {
            kor::CObject::SharedObject = new kor::CObject;
            kor::CObject::SharedObject->initRoot();
            ownsShared = true;
        }
        root = new kor::CObject;
        root->initRoot();
        root->setNotifyServer(new kor::CNotifyServer);
        ASSERT_EQ(takeChain(root->loadXMLData(kor::CString("ValueLists.xml"), true)), std::vector<std::string>{});
        ui = root->findObjectInternal(kor::CString("ui"));
        recorder = dynamic_cast<CAnswerListener*>(root->findObjectInternal(kor::CString("ui.recorder")));
        ASSERT_NE(ui, nullptr);
        ASSERT_NE(recorder, nullptr);
    }
    void TearDown() override {
        GetMainEventLoop()->advance(0);
        if (root != nullptr)
            root->release();
        if (ownsShared) {
            kor::CObject* shared = kor::CObject::SharedObject;
            kor::CObject::SharedObject = nullptr;
            shared->release();
        }
    }

    template <class T>
    T* find(const char* path) {
        return dynamic_cast<T*>(root->findObjectInternal(kor::CString(path)));
    }

    // A child of "ui" of a class (or run-time template) with attributes.
    template <class T>
    T* make(const char* tag, const char* name, const AttributeList& attributes = {}) {
        kor::CMap<kor::CString, kor::CAttribute> values;
        for (const auto& [key, value] : attributes)
            values.insertNode(kor::CString(key))->value.setString(value);
        T* child = nullptr;
        EXPECT_EQ(takeChain(ui->createChild(child, tag, name, false, &values, nullptr)), std::vector<std::string>{});
        return child;
    }

    // The recorder hears the object's event as "on-answer"; the count so far.
    void record(kor::CObject* source, const char* event) {
        recorder->listenObject(source->getFullName(), kor::CString(event), kor::CString("on-answer"));
    }
    size_t heard() const { return recorder->answers.size(); }

    kor::CObject* root = nullptr;
    kor::CObject* ui = nullptr;
    CAnswerListener* recorder = nullptr;
    bool ownsShared = false;
};

} // namespace kortest
