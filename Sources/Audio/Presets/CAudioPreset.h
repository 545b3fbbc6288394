#pragma once
// Preset and bank records: the portable form of a registry's parameter state.
//
// A preset is a name ("id:name", the id of the registry that made it) and, per
// parameter of the registry, the bytes of that parameter's exported storage keyed
// by the parameter's name relative to the registry's hierarchy. A bank is a named,
// ordered list of presets; the index is the program number. The records never look
// inside an item's bytes: the parameter's storage import checks those.
//
// Stream form (little-endian; "string" = int32 UTF-8 byte count, then the bytes):
//   preset: string name, int32 item count N, N x {string item name, int32 length L,
//           L bytes}, items in ascending name order;
//   bank:   string name, int32 preset count P, P preset records in bank order.
// Stored forms hold exactly one compressed block tagged "aprs" (preset) or "abnk"
// (bank); a shared bank list ("alst") is an int32 bank count and that many banks.
//
// Records come from outside (files, saved host state, editor messages): every
// count and length is checked against the bytes left and the caps below before
// anything is allocated, and a failed import leaves the record as it was.
// A record has no lock; one thread uses it at a time.
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

#include <memory>

namespace kor {

class CInputStream;
class COutputStream;

// The bytes of one parameter's exported storage (the byte count is the buffer's
// capacity; up to 32 bytes inline).
struct CAudioPresetItem {
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> data;

    int getSize() const { return data.getCapacity(); }
};

typedef CMap<CString, CAudioPresetItem> CAudioPresetItems;

class CAudioPreset : public CCheckedObject {
public:
    // Record limits. A record or block declaring more is refused before allocating.
    static constexpr int kMaxRecordBytes = 16 * 1024 * 1024;
    // The least bytes one item (or one preset in a bank) takes: two int32 counts.
    static constexpr int kMinEntryBytes = 8;

    CString name;
    CAudioPresetItems items;

    // Removes every item; the name stays.
    void clear();
    // Takes other's name (and its character width) and deep copies of its items.
    void copy(const CAudioPreset& other);
    // Writes the preset record.
    unsigned long exportData(COutputStream& out) const;
    // Reads a preset record. On failure the preset is unchanged.
    unsigned long importData(CInputStream& in);
    // Reads one compressed "aprs" block from the embedded resource or file `name`
    // and imports its record. On failure the preset is unchanged.
    unsigned long load(const CString& resourceName);
};

class CAudioPresetBank : public CCheckedObject {
public:
    CString name;
    // The presets in bank order, owned (8 inline, growing to 2n + 1).
    CStructArray<CAudioPreset, 8 * static_cast<int>(sizeof(void*))> presets;

    CAudioPresetBank() = default;
    CAudioPresetBank(const CAudioPresetBank&) = delete;
    CAudioPresetBank& operator=(const CAudioPresetBank&) = delete;
    // Destroys the presets from the last to the first.
    ~CAudioPresetBank();

    int getCount() const { return presets.getCount(); }
    CAudioPreset& getPreset(int index) { return presets[index]; }
    const CAudioPreset& getPreset(int index) const { return presets[index]; }

    // Sets the preset count: new empty presets at the end, or the last ones
    // destroyed; the presets below the count stay the same objects.
    void resize(int count);
    // Takes other's name and copies of its presets (the objects below the smaller
    // count are kept and overwritten).
    void copy(const CAudioPresetBank& other);
    unsigned long exportData(COutputStream& out) const;
    // Reads a bank record. On failure the bank is unchanged (the same preset
    // objects with the same contents).
    unsigned long importData(CInputStream& in);
    // Reads one compressed "abnk" block from the resource or file and imports it.
    unsigned long load(const CString& resourceName);
};

// A bank that starts as the presets of another bank, which it only reads and
// may share with other holders, and takes a copy of its own of a preset when it
// first changes it: what one holder writes never reaches the shared bank or
// another holder. The preset registry keeps its session bank of programs so,
// starting as the factory bank. Its record is a bank record of its own name.
class CAudioPresetSessionBank : public CCheckedObject {
public:
    CString name;

    CAudioPresetSessionBank() = default;
    CAudioPresetSessionBank(const CAudioPresetSessionBank&) = delete;
    CAudioPresetSessionBank& operator=(const CAudioPresetSessionBank&) = delete;
    // Destroys its own presets from the last to the first.
    ~CAudioPresetSessionBank();

    // Holds base's presets from now on (as many as base holds, all shared);
    // every preset of its own goes. The name stays.
    void share(std::shared_ptr<const CAudioPresetBank> base);
    int getCount() const { return presets.getCount(); }
    const CAudioPreset& getPreset(int index) const;
    // The preset to change: its own, copied from the shared one first if it
    // still reads that. A reference taken from getPreset before may then name
    // the shared preset.
    CAudioPreset& editPreset(int index);
    // Sets the preset count: new empty presets of its own at the end, or the
    // last ones dropped.
    void resize(int count);
    unsigned long exportData(COutputStream& out) const;

private:
    struct CSlot {
        const CAudioPreset* shared;
        CAudioPreset* own;
    };
    void dropFrom(int count);

    std::shared_ptr<const CAudioPresetBank> base;
    // Per preset: its own (when made) or base's.
    CArray<CSlot, 16 * static_cast<int>(sizeof(CSlot))> presets;
};

// A shared bank list: an int32 bank count, then that many bank records.
class CAudioPresetBankList : public CCheckedObject {
public:
    CStructArray<CAudioPresetBank, 8 * static_cast<int>(sizeof(void*))> banks;

    CAudioPresetBankList() = default;
    CAudioPresetBankList(const CAudioPresetBankList&) = delete;
    CAudioPresetBankList& operator=(const CAudioPresetBankList&) = delete;

    unsigned long exportData(COutputStream& out) const;
    // Reads a bank list; on failure the list is unchanged. A negative bank count
    // reads as 0 (an empty list). With maxBanks, only the first maxBanks records
    // are read and the rest of the stream is left alone.
    unsigned long importData(CInputStream& in, int maxBanks = kMaxBanks);

    static constexpr int kMaxBanks = CAudioPreset::kMaxRecordBytes / CAudioPreset::kMinEntryBytes;
};

} // namespace kor
