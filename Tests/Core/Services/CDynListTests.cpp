// The base answers of a dynamic list and its item records.
#include <gtest/gtest.h>

#include "Core/Services/CDynList.h"

namespace kor {
namespace {

// Records how many times generateList ran and for which list, and always yields the same two
// items.
class CountingList : public CDynList {
public:
    void generateList(int list, CStructArray<CString, 32>& items) override {
        ++generated;
        lastList = list;
        items.add(CString("one"));
        items.add(CString("two"));
    }
    int generated = 0;
    int lastList = -99;
};

TEST(CDynList, BaseShowsListZeroAtTopLevelOpensNoSubListAndMarksNothingActive) {
    CountingList list;
    // At the top level (-1) the base class shows list 0; every other list and item pair opens no
    // sub-list (-1).
    EXPECT_EQ(list.getSubListId(-1, 0), 0);
    for (int item = 0; item < 3; ++item) {
        EXPECT_EQ(list.getSubListId(0, item), -1);
        EXPECT_EQ(list.getSubListId(5, item), -1);
    }
    EXPECT_EQ(list.getActiveItem(0), -1);
}

TEST(CDynList, ItemAttributesComeBackEmptyEvenFromAFilledMap) {
    CountingList list;
    CMap<CString, CString> attrs;
    attrs.insertNode("color")->value = CString("red");
    attrs.insertNode("bold")->value = CString("1");
    // getListItemAttrs in the base class empties the map it is given and reports success (0).
    EXPECT_EQ(list.getListItemAttrs(0, 1, attrs), 0u);
    EXPECT_EQ(attrs.getCount(), 0);
}

TEST(CDynList, UpdateListValuesGeneratesTheListOnce) {
    CountingList list;
    // updateListValues must call generateList exactly once and pass the list number through
    // unchanged.
    list.updateListValues(3);
    EXPECT_EQ(list.generated, 1);
    EXPECT_EQ(list.lastList, 3);
}

TEST(CDynList, RecordsOfSeveralListsAreFreedWithTheList) {
    auto* list = new CountingList;
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < 20; ++i)
            list->m_itemRecords.insertNode(l)->value.insertNode(i)->value = CDynList::CListItem{1, i};
    EXPECT_EQ(list->m_itemRecords.getCount(), 4);
    delete list; // the sanitizer build reports any record left behind
}

} // namespace
} // namespace kor
