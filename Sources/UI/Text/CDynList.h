#pragma once
// kor::CDynList, the interface of every dynamic popup list: a provider of nested
// lists of item texts that a text view shows in a popup and that may change while
// the editor runs. For each list it generates, the provider keeps one record per
// item (CListItem): whether the item is shown disabled, and the number the item
// stands for. Text views find a dynamic list by path and ask it through this
// interface only; the object-tree side of a dynamic list (CDynListObject, the
// event "dynamic-list-updated") lives in Binding.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

namespace kor {

class CDynList : public CCheckedObject {
public:
    // The record of one generated item.
    struct CListItem {
        // Non-zero: the text views show the item disabled.
        int32_t disabled = 0;
        // The number the item stands for; -1 until the generator sets one.
        int32_t id = -1;
    };

    CDynList() = default;
    CDynList(const CDynList&) = delete;
    CDynList& operator=(const CDynList&) = delete;
    virtual ~CDynList();

    // The active item of a list; -1: none is marked active.
    virtual int getActiveItem(int list);
    // The attributes of one item; the base empties the map (no attributes).
    virtual unsigned long getListItemAttrs(int list, int item, CMap<CString, CString>& attrs);
    // The list that an item of a list opens, -1 for none; the top level (list -1)
    // shows list 0.
    virtual int getSubListId(int list, int item);
    // Appends the texts of the list's items, in item order, and fills their records.
    virtual void generateList(int list, CStructArray<CString, 32>& items) = 0;
    // Refreshes the list's records by generating it and dropping the texts.
    virtual void updateListValues(int list);

    // list id -> item position -> record
    CMap<int, CMap<int, CListItem>> itemRecords;
};

} // namespace kor
