// The dynamic list over a value list: titles and ids cut from the raw values,
// records per list id, regeneration after "values-changed", and assignValueList,
// which binds a control's popup list to a dynamic list or wraps a value list.
#include "UI/Binding/CDynListValueList.h"
#include "UI/Text/ValueListTree.h"

namespace kortest {
namespace {

using kor::CDynListObject;
using kor::CDynListValueList;
using kor::CString;
using kor::cptr;

typedef std::vector<std::string> Texts;

class DynListValueList : public ValueListTree {
protected:
    void SetUp() override {
        registerClass<CDynListValueList>("ui:dynlist-value-list");
        ValueListTree::SetUp();
    }

    CProducerList* values(const char* name, const char* separator, const Texts& raw) {
        CProducerList* list = make<CProducerList>("test:value-list", name, {{"separator-char", separator}});
        list->setItems(raw);
        EXPECT_EQ(takeChain(list->doUpdateValues()), Texts{});
        return list;
    }
    CDynListValueList* dynlist(const char* name, kor::CObject* list) {
        return make<CDynListValueList>("ui:dynlist-value-list", name, {{"value-list", list->getFullName().c_str()}});
    }
    // The ids of a generated list's records, in item order.
    static std::vector<int> ids(CDynListValueList* dyn, int listId) {
        std::vector<int> out;
        const auto* list = dyn->itemRecords.findNode(listId);
        if (list == nullptr)
            return out;
        for (const auto* node = list->value.getFirstNode(); node; node = list->value.getNextNode(node))
            out.push_back(node->value.id);
        return out;
    }
};

TEST_F(DynListValueList, TitlesAndIdsTable) {
    const struct {
        const char* name;
        const char* separator;
        Texts raw;
        Texts titles;
        std::vector<int> ids;
    } cases[] = {
        {"numbered", ";", {"Off;0", "On;1"}, {"Off", "On"}, {0, 1}},
        {"id forms and positions",
         ";",
         {"A;0x10", "B;-2", "C;", "D;x7", "E", "F;$1f", "G;010"},
         {"A", "B", "C", "D", "E", "F", "G"},
         {16, -2, 2, 3, 4, 31, 8}},
        {"last separator", ";", {"a;b;7"}, {"a;b"}, {7}},
        {"no separator", "", {"Off;0", "On;1"}, {"Off;0", "On;1"}, {0, 1}},
        {"separator of two characters", "::", {"x::5", "y:6"}, {"x", "y:6"}, {5, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CProducerList* list = values("list", c.separator, c.raw);
        CDynListValueList* dyn = dynlist("dyn", list);
        ASSERT_NE(dyn, nullptr);
        kor::CValueList::CStringList items;
        items.add(CString("kept"));
        dyn->generateList(0, items);
        Texts expected = {"kept"};
        expected.insert(expected.end(), c.titles.begin(), c.titles.end());
        EXPECT_EQ(texts(items), expected);
        EXPECT_EQ(ids(dyn, 0), c.ids);
        dyn->release();
        list->release();
    }
}

// Every list id gets the same items; the base answers of the interface stay.
TEST_F(DynListValueList, EveryListIdGetsTheSameItemsAndNoSubLists) {
    CDynListValueList* dyn = dynlist("dyn", values("list", ";", {"Off;0", "On;1"}));
    kor::CValueList::CStringList first;
    kor::CValueList::CStringList second;
    dyn->generateList(0, first);
    dyn->generateList(3, second);
    EXPECT_EQ(texts(first), texts(second));
    EXPECT_EQ(ids(dyn, 0), ids(dyn, 3));
    EXPECT_EQ(dyn->getSubListId(-1, 0), 0);
    EXPECT_EQ(dyn->getSubListId(0, 1), -1);
    EXPECT_EQ(dyn->getSubListId(3, 0), -1);
    EXPECT_EQ(dyn->getActiveItem(0), -1);
}

TEST_F(DynListValueList, EmptyValueListGeneratesNothing) {
    CDynListValueList* dyn = dynlist("dyn", values("list", ";", {}));
    kor::CValueList::CStringList items;
    dyn->generateList(0, items);
    dyn->updateListValues(2);
    EXPECT_EQ(items.getCount(), 0);
    EXPECT_EQ(dyn->itemRecords.getCount(), 0);
}

// A change of the value list drops every generated list and tells the list's
// listeners; the next request generates the new items.
TEST_F(DynListValueList, ValuesChangedDropsTheListsAndAnnounces) {
    CProducerList* list = values("list", ";", {"Off;0", "On;1"});
    CDynListValueList* dyn = dynlist("dyn", list);
    record(dyn, "dynamic-list-updated");
    dyn->updateListValues(0);
    dyn->updateListValues(1);
    EXPECT_EQ(dyn->itemRecords.getCount(), 2);
    list->setItems({"Low;5"});
    ASSERT_EQ(takeChain(list->doUpdateValues()), Texts{});
    EXPECT_EQ(heard(), 1u);
    EXPECT_EQ(dyn->itemRecords.getCount(), 0);
    kor::CValueList::CStringList items;
    dyn->generateList(1, items);
    EXPECT_EQ(texts(items), Texts{"Low"});
    EXPECT_EQ(ids(dyn, 1), std::vector<int>{5});
    // An identical rebuild of the value list is silent, so the lists stay.
    ASSERT_EQ(takeChain(list->doUpdateValues()), Texts{});
    EXPECT_EQ(heard(), 1u);
    EXPECT_EQ(dyn->itemRecords.getCount(), 1);
}

// assignValueList: a dynamic list object is bound as it is; a value list gets one
// child "dynlist-value-list" over it; nothing (not required) binds nothing; the
// owner hears "dynamic-list-updated" as its own event.
TEST_F(DynListValueList, AssignValueListBindsOrWraps) {
    CProducerList* list = values("list", ";", {"Off;0", "On;1"});
    CDynListValueList* existing = dynlist("existing", list);
    auto* owner = make<CAnswerListener>("test:answer-listener", "owner",
                                        {{"item-list", "^list"}, {"dyn-list", "^existing"}, {"none", "^nothing"}});

    cptr<CDynListObject*> bound;
    ASSERT_EQ(takeChain(CDynListValueList::assignValueList(owner, bound, CString("dyn-list"), CString(), false)),
              Texts{});
    EXPECT_EQ(static_cast<CDynListObject*>(bound), existing);
    EXPECT_EQ(owner->getChildCount(), 0);

    ASSERT_EQ(takeChain(CDynListValueList::assignValueList(owner, bound, CString("item-list"), CString("on-answer"),
                                                            false)),
              Texts{});
    ASSERT_EQ(owner->getChildCount(), 1);
    auto* wrapper = dynamic_cast<CDynListValueList*>(owner->getChild(0));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(static_cast<CDynListObject*>(bound), wrapper);
    EXPECT_EQ(str(wrapper->getFullName()), "ui.owner.dynlist-value-list");
    EXPECT_EQ(wrapper->valueList, list);
    kor::CValueList::CStringList items;
    wrapper->generateList(0, items);
    EXPECT_EQ(texts(items), (Texts{"Off", "On"}));
    list->setItems({"Mid;2"});
    ASSERT_EQ(takeChain(list->doUpdateValues()), Texts{});
    EXPECT_EQ(owner->answers.size(), 1u);

    bound = existing;
    ASSERT_EQ(takeChain(CDynListValueList::assignValueList(owner, bound, CString("none"), CString("on-answer"),
                                                            false)),
              Texts{});
    EXPECT_EQ(static_cast<CDynListObject*>(bound), nullptr);
    EXPECT_EQ(owner->getChildCount(), 1);
    const Texts required =
        takeChain(CDynListValueList::assignValueList(owner, bound, CString("none"), CString(), true));
    ASSERT_FALSE(required.empty());
    EXPECT_EQ(required[0], "Name attribute 'none' refers to invalid dynamic/value list '^nothing' (in 'ui.owner').");
}

// The wrapper needs the run-time template: without it the binding fails and
// leaves the bound list as it was.
TEST_F(DynListValueList, AssignValueListWithoutTheTemplateFails) {
    registerClass<kor::CObject>("core:object");
    kor::CObject* bare = new kor::CObject;
    bare->initRoot();
    kor::CObject* owner = nullptr;
    kor::CObject* list = nullptr;
    ASSERT_EQ(takeChain(bare->createChild(list, "ui:value-list-manual", "list", false, nullptr, nullptr)), Texts{});
    kor::CMap<CString, kor::CAttribute> attributes;
    attributes.insertNode("item-list")->value.setString("list");
    ASSERT_EQ(takeChain(bare->createChild(owner, "core:object", "owner", false, &attributes, nullptr)), Texts{});
    cptr<CDynListObject*> bound;
    const Texts lines =
        takeChain(CDynListValueList::assignValueList(owner, bound, CString("item-list"), CString(), false));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Run-time template 'ui:dynlist-value-list' does not exist.");
    EXPECT_EQ(static_cast<CDynListObject*>(bound), nullptr);
    bare->release();
}

// A dynamic list needs its value list: an empty attribute, or one naming another
// kind of object, fails its initialisation.
TEST_F(DynListValueList, InitNeedsAValueList) {
    for (const auto& [path, message] :
         {std::pair{"", "Object name attribute 'value-list' cannot be empty."},
          std::pair{"ui.recorder", "Name attribute 'value-list' refers to object 'ui.recorder' ('ui.recorder') of "
                                   "incompatible type."}}) {
        kor::CMap<CString, kor::CAttribute> attributes;
        attributes.insertNode("value-list")->value.setString(path);
        kor::CObject* made = nullptr;
        const Texts lines =
            takeChain(ui->createChild(made, "ui:dynlist-value-list", "bad", false, &attributes, nullptr));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], message);
        if (made != nullptr)
            made->release();
    }
}

} // namespace
} // namespace kortest
