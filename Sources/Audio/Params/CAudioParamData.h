#pragma once
// The data items that string values refer to. A string value is not held in a
// value array itself: it is the id of an item of a CAudioParamData list that
// travels with the values (a description's defaults, a storage, a change record).
// Ids are local to their list and never reused, not even after a removal; a value
// copied into another list gets a new id there (copyItem).
//
// Stored form (the parameter data item list), little-endian:
//   int32 item count N, then N times in ascending id order:
//   int32 id, int32 data type (1), payload (string item: the length-prefixed UTF-8 field).
#include <cstdint>

#include "Core/Streams/CInputStream.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Text/CString.h"

namespace kor {

// One typed, owned item of a data item list.
class CAudioParamDataItem : public CCheckedObject {
public:
    virtual ~CAudioParamDataItem() = default;
    // A new item of the same type and content, owned by the caller.
    virtual CAudioParamDataItem* copy() const = 0;
    // Writes the item's payload.
    virtual unsigned long store(COutputStream& out) const = 0;
    // Reads the item's payload.
    virtual unsigned long load(CInputStream& in) = 0;
    virtual int getDataType() const = 0;
};

// The only item type: a text in 8-bit or 32-bit characters.
class CAudioParamDataItemString : public CAudioParamDataItem {
public:
    static constexpr int kDataType = 1;

    CAudioParamDataItemString() = default;
    explicit CAudioParamDataItemString(const CString& value) : text(value) {}

    CAudioParamDataItem* copy() const override;
    unsigned long store(COutputStream& out) const override;
    unsigned long load(CInputStream& in) override;
    int getDataType() const override { return kDataType; }

    CString text;
};

class CAudioParamData {
public:
    // Limits on what a stored list may ask of load: the number of items, and the
    // range of ids (so that handing out lastId + 1 never overflows).
    static constexpr int kMaxItems = 1 << 20;
    static constexpr int kMaxId = 0x3FFFFFFF;

    CAudioParamData() = default;
    CAudioParamData(const CAudioParamData&) = delete;
    CAudioParamData& operator=(const CAudioParamData&) = delete;
    ~CAudioParamData() = default;

    // The text of the string item with that id, or the empty string.
    const CString& getString(int id) const;
    // Adds a string item holding a copy of text under lastId + 1 and returns the id.
    int addString(const CString& text);
    // Adds a copy of the source's item with that id under lastId + 1 and returns the
    // new id; 0 (no item added) when the source holds no such item.
    int copyItem(int id, const CAudioParamData* source);
    // Removes and deletes the item; an unknown id changes nothing. lastId stays.
    void removeItem(int id);
    // Deletes every item; lastId becomes 0.
    void empty();
    // A deep copy of source under the same ids, with the source's lastId.
    void assign(const CAudioParamData& source);

    unsigned long store(COutputStream& out) const;
    // Replaces the list with one read from the stream. The read is checked against
    // the limits above; a failed load leaves the list as it was.
    unsigned long load(CInputStream& in);

    int getLastId() const { return lastId; }
    int getCount() const { return items.getCount(); }
    bool hasItem(int id) const { return items.findNode(id) != nullptr; }
    const CAudioParamDataItem* getItem(int id) const;

    // The highest id handed out or read; 0 in a new or emptied list.
    int32_t lastId = 0;
    // id -> owned item, walked in ascending id order.
    CMap<int, CPtrKeeper<CAudioParamDataItem*> > items;

private:
    // Takes over every item of source (which is left empty) after deleting its own.
    void takeItems(CAudioParamData& source);
    // Hands out the next id, or 0 when the id range is used up.
    int nextId();
};

} // namespace kor
