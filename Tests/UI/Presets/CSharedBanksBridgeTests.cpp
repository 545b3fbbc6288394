// The bridge of the views that show the shared user banks: a write of the item, by
// whichever editor, reaches every attached owner as "shared-banks-update" later, on
// the event loop, never inside the writer's call; a detached bridge hears nothing,
// nor does a bridge on another item.
#include "UI/Presets/CSharedBanksBridge.h"

#include <gtest/gtest.h>

#include "Support/EditorTree.h"
#include "Support/TemporaryPreferences.h"

namespace kortest {
namespace {

// Counts its "shared-banks-update" events.
class BankReader : public kor::CObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new BankReader;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CObject::registerHandlers(table);
        table.regEvent("shared-banks-update", &BankReader::_onUpdate);
    }
    static unsigned long _onUpdate(kor::CObject* object) {
        ++static_cast<BankReader*>(object)->updates;
        return 0;
    }
    void releaseBridges() override {
        bridge.detach();
        kor::CObject::releaseBridges();
    }

    int updates = 0;
    kor::CSharedBanksBridge<BankReader> bridge;
};

class SharedBanksBridgeTest : public EditorTreeTest {
protected:
    void SetUp() override {
        EditorTreeTest::SetUp();
        registerClass<BankReader>("test:bank-reader");
    }
    void store(bool global, const char* item) {
        kor::CAudioPresetBankList list;
        list.banks.setItemCount(1);
        list.banks[0].name = "B";
        ASSERT_EQ(kor::CSharedBankStore::write(global, kor::CString(item), list, nullptr), 0u);
    }
    TemporaryPreferences preferences;
};

TEST_F(SharedBanksBridgeTest, EveryAttachedReaderOfTheItemHearsAWriteOnTheEventLoop) {
    BankReader* first = make<BankReader>(ui, "test:bank-reader", "first");
    BankReader* second = make<BankReader>(ui, "test:bank-reader", "second");
    BankReader* global = make<BankReader>(ui, "test:bank-reader", "global");
    BankReader* other = make<BankReader>(ui, "test:bank-reader", "other");
    first->bridge.attach(first, false, kor::CString("shared-banks"));
    second->bridge.attach(second, false, kor::CString("shared-banks"));
    global->bridge.attach(global, true, kor::CString("shared-banks"));
    other->bridge.attach(other, false, kor::CString("dcfilter-presets-user"));

    store(false, "shared-banks");
    EXPECT_EQ(first->updates, 0); // posted, not run inside the write
    runLoop();
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(second->updates, 1);
    EXPECT_EQ(global->updates, 0);
    EXPECT_EQ(other->updates, 0);

    store(true, "shared-banks");
    runLoop();
    EXPECT_EQ(global->updates, 1);
    EXPECT_EQ(first->updates, 1);

    second->bridge.detach();
    store(false, "shared-banks");
    runLoop();
    EXPECT_EQ(first->updates, 2);
    EXPECT_EQ(second->updates, 1);
}

TEST_F(SharedBanksBridgeTest, AReleasedReaderHearsNothingMore) {
    BankReader* reader = make<BankReader>(ui, "test:bank-reader", "reader");
    reader->bridge.attach(reader, false, kor::CString("shared-banks"));
    store(false, "shared-banks");
    reader->release(); // detaches; the posted event finds no object
    runLoop();
    store(false, "shared-banks");
    runLoop();
    EXPECT_EQ(kor::LocalData->getBridgeCount(kor::LocalData->getFilterNoSync(kor::CString("shared-banks"))), 0);
}

} // namespace
} // namespace kortest
