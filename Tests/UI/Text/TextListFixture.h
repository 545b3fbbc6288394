#pragma once
// A dynamic list for the text view tests ("test:dyn-list"): list 0 (the root
// list) holds "Presets|presets", "Banks", "[N/A]Old" (already marked disabled),
// "Gone" (disabled by its record) and the separator; item 1 ("Banks") opens
// list 1, which holds "Bank A" and "Bank B". Items report "item-id" and a "text"
// that the view's own "text" replaces. getActiveItem answers activeItem.
#include "UI/Binding/CDynListObject.h"
#include "UI/Text/TextViewFixture.h"

namespace kortest {

class CTestDynList : public kor::CDynListObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* list = new CTestDynList;
        list->setHandlers(handlers);
        return list;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }

    void generateList(int list, kor::CStructArray<kor::CString, 32>& items) override {
        ++generated;
        if (list == 1) {
            items.add(kor::CString("Bank A"));
            items.add(kor::CString("Bank B"));
            return;
        }
        items.add(kor::CString("Presets|presets"));
        items.add(kor::CString("Banks"));
        items.add(kor::CString("[N/A]Old"));
        items.add(kor::CString("Gone"));
        items.add(kor::CTextWrapper::SeparatorLine);
        auto& records = itemRecords.insertNode(list)->value;
        records.insertNode(2)->value.disabled = 1;
        records.insertNode(3)->value.disabled = 1;
    }
    int getSubListId(int list, int item) override {
        if (list == -1)
            return 0;
        return list == 0 && item == 1 ? 1 : -1;
    }
    int getActiveItem(int) override { return activeItem; }
    unsigned long getListItemAttrs(int list, int item, kor::CMap<kor::CString, kor::CString>& attrs) override {
        attrs.clear();
        attrs.insertNode(kor::CString("item-id"))->value = kor::itos(list * 100 + item);
        attrs.insertNode(kor::CString("text"))->value = kor::CString("from the list");
        return 0;
    }

    int generated = 0;
    int activeItem = -1;

protected:
    CTestDynList() = default;
};

class TextListTest : public TextViewTest {
protected:
    void SetUp() override {
        TextViewTest::SetUp();
        registerClass<CTestDynList>("test:dyn-list");
        dynList = add<CTestDynList>(ui, "dyn", {}, "test:dyn-list");
    }
    CTestDynList* dynList = nullptr;
};

} // namespace kortest
