// The shared user banks: bank lists read from and written to application data items.
#include "Audio/Presets/CSharedBankStore.h"

#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CSharedBankStore")

namespace kor {

// Both globals are cast to CApplicationData* so the conditional has a single type; the result may
// be null, and every caller below checks it.
CApplicationData* CSharedBankStore::getStore(bool isGlobal) {
    return isGlobal ? static_cast<CApplicationData*>(GlobalData) : static_cast<CApplicationData*>(LocalData);
}

unsigned long CSharedBankStore::read(bool isGlobal, const CString& itemName, CAudioPresetBankList& list,
                                     CReadResult& result, int maxBanks) {
    // The result is reset first, so each early return reports isRead false, and isUnreadable is
    // false unless set below.
    result = CReadResult();
    CApplicationData* store = getStore(isGlobal);
    // No store or no item name: nothing to read, so 0 comes back with the list untouched.
    if (store == nullptr || itemName.empty())
        return 0;
    CByteBuffer bytes;
    // The return of getData is not looked at; what it yielded is judged from the unreadable flag
    // and the buffer size that follow.
    store->getData(itemName, bytes, tag("alst"));
    // Recorded before the size test, so an item whose user file exists but gave no bytes still
    // returns 0 with isUnreadable true.
    result.isUnreadable = store->isUserFileUnreadable(itemName);
    // An empty buffer counts as a missing item: 0, isRead false.
    if (bytes.getCapacity() <= 0)
        return 0;
    CMemoryReader in(bytes.getData(), bytes.getCapacity());
    // A failed import marks the item unreadable, so callers know not to write over it, and passes
    // the error on with a message naming the item.
    if (unsigned long err = list.importData(in, maxBanks)) {
        result.isUnreadable = true;
        return thisSource.passOn(err, "@korstr_CSharedBankStore_read_ListError Unable to read the bank list '%1'.",
                                 itemName);
    }
    // isRead is set only after a successful import.
    result.isRead = true;
    return 0;
}

unsigned long CSharedBankStore::exportList(const CAudioPresetBankList& list,
                                           CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& bytes) {
    CMemoryWriteBuffer out;
    if (unsigned long err = list.exportData(out))
        return thisSource.passOn(err);
    // bytes is filled only after exportData succeeded; on failure it is left as the caller gave
    // it.
    out.exportToBuffer(bytes);
    return 0;
}

unsigned long CSharedBankStore::write(bool isGlobal, const CString& itemName, const CAudioPresetBankList& list,
                                      void* sender) {
    CApplicationData* store = getStore(isGlobal);
    if (store == nullptr || itemName.empty())
        return 0;
    CByteBuffer bytes;
    // An export failure returns before setData, so nothing is stored.
    if (unsigned long err = exportList(list, bytes))
        return thisSource.passOn(err);
    // The outcome of setData is not passed back; 0 follows once it is called.
    store->setData(itemName, bytes, sender, tag("alst"));
    return 0;
}

} // namespace kor
