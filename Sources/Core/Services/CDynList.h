#pragma once
// kor::CDynList, the interface of every dynamic popup list: a provider of nested
// lists of item texts that a text view shows in a popup and that may change while
// the editor runs. The showing view keeps one record per item in the list itself.
// kor::CDynListObject combines it with CObject for lists placed in the tree.
//
// An implementation whose content changes empties all item records and sends the
// event "dynamic-list-updated" from its object, so that the views showing it
// rebuild their lines.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CDynList : public CCheckedObject {
public:
    // The record that a showing view keeps for one item; the list only stores it.
    struct CListItem {
        int32_t first = 0;
        int32_t second = -1;
    };

    CDynList() = default;
    CDynList(const CDynList&) = delete;
    CDynList& operator=(const CDynList&) = delete;
    virtual ~CDynList();

    // The active item of a list; -1: none is marked active.
    virtual int getActiveItem(int list);
    // The attributes of one item; the base empties the map (no attributes).
    virtual unsigned long getListItemAttrs(int list, int item, CMap<CString, CString>& attrs);
    // The list that an item opens, -1 for none; the top level (list -1) shows list 0.
    virtual int getSubListId(int list, int item);
    // Fills the texts of the list's items, in item order.
    virtual void generateList(int list, CStructArray<CString, 32>& items) = 0;
    // Has the list recompute its values by generating it and discarding the texts.
    virtual void updateListValues(int list);

    // list id -> item index -> record
    CMap<int, CMap<int, CListItem>> m_itemRecords;
};

// A dynamic list placed in an object tree.
class CDynListObject : public CObject, public CDynList {
protected:
    CDynListObject() = default;
};

} // namespace kor
