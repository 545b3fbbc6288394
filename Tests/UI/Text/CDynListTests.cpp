// The base answers of a dynamic list and its item records.
#include <gtest/gtest.h>

#include "UI/Text/CDynList.h"
#include "Support/HeapInUse.h"

namespace kor {
namespace {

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
    EXPECT_EQ(list.getListItemAttrs(0, 1, attrs), 0u);
    EXPECT_EQ(attrs.getCount(), 0);
}

TEST(CDynList, UpdateListValuesGeneratesTheListOnce) {
    CountingList list;
    list.updateListValues(3);
    EXPECT_EQ(list.generated, 1);
    EXPECT_EQ(list.lastList, 3);
}

// A list with records of four lists, made and destroyed; the records' blocks go
// back to their pools (or, in a system-heap build, to the system heap), so that
// making and destroying the list again needs nothing more.
TEST(CDynList, RecordsOfSeveralListsAreFreedWithTheList) {
    const auto cycle = [] {
        auto* list = new CountingList;
        for (int l = 0; l < 4; ++l)
            for (int i = 0; i < 20; ++i)
                list->itemRecords.insertNode(l)->value.insertNode(i)->value = CDynList::CListItem{1, i};
        const int lists = list->itemRecords.getCount();
        int records = 0;
        for (auto* node = list->itemRecords.getFirstNode(); node; node = list->itemRecords.getNextNode(node))
            records += node->value.getCount();
        delete list;
        return lists * 1000 + records;
    };
    EXPECT_EQ(cycle(), 4 * 1000 + 80);
    const std::size_t afterFirst = kortest::heapBytesInUse();
    for (int round = 0; round < 3; ++round)
        cycle();
    EXPECT_EQ(kortest::heapBytesInUse(), afterFirst);
}

} // namespace
} // namespace kor
