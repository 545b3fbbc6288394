#pragma once
// The user's own banks, kept as one bank list (a compressed "alst" block: an int32
// bank count, then that many bank records) in an application data item that every
// editor and instance of the process shares. One code path reads and writes them
// for the registries, the preset manager, the preset lists and the quick preset
// selector.
//
// The item lives in kor::GlobalData (isGlobal, items shared by all of the maker's
// plug-ins) or kor::LocalData (this product's items). A bank list is outside
// input: a list that cannot be read leaves the caller's banks as they were, and
// the read tells whether the user's copy exists but could not be read, so that a
// writer never stores over data it could not understand (another program's, or
// a damaged file that the user may still recover).
//
// A write announces itself to every bridge attached to the item (the store's
// bridge event, {sender, item id}); readers attach a CSharedBanksBridge (UI) and
// reload on its "shared-banks-update".
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Text/CString.h"

namespace kor {

class CApplicationData;

class CSharedBankStore {
public:
    // What one read found.
    struct CReadResult {
        // The list was replaced by the stored one.
        bool isRead = false;
        // The user's copy of the item exists but could not be read (the file, or
        // the bank list in it): the caller's list is unchanged, unless a fallback
        // source (an embedded default) served the item, and nothing may be stored
        // over the item until a read succeeds.
        bool isUnreadable = false;
    };

    // The store of the items: GlobalData or LocalData (null outside their life).
    static CApplicationData* getStore(bool isGlobal);

    // Reads the bank list of the item into list. A missing item (no file and no
    // embedded default, or no store) returns 0 with isRead false and the list as
    // it was. A bank list that cannot be read returns its error with the list as it
    // was. maxBanks limits the banks read (the rest of the list is not looked at).
    static unsigned long read(bool isGlobal, const CString& itemName, CAudioPresetBankList& list,
                              CReadResult& result, int maxBanks = CAudioPresetBankList::kMaxBanks);

    // Writes the list as the item and announces the write (sender: the writer, or
    // null). An export failure is returned and nothing is stored; a failure of the
    // store itself is logged by the store.
    static unsigned long write(bool isGlobal, const CString& itemName, const CAudioPresetBankList& list,
                               void* sender);

    // The compressed block of a bank list: its bytes, ready for the store.
    static unsigned long exportList(const CAudioPresetBankList& list,
                                    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& bytes);
};

} // namespace kor
