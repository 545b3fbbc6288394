#pragma once
// Application data stores: small named data items kept outside any host project,
// so that every instance in every host shares them. kor::GlobalData holds the
// items shared by all of the maker's plug-ins, kor::LocalData those of this
// product. An item is one compressed chunk in a file of the item's name in the
// store's folder below the user's Preferences folder; when that file does not
// open, the store falls back to the machine-wide Preferences folder and then to an
// embedded default resource (the store's prefix followed by the item's name).
// Items read or written once are served from a per-store cache afterwards.
//
// A store is a bridge base: a reader subscribes to one item by attaching its
// bridge with the item's name as the filter; a write is announced to the bridges
// of that item, on the writer's thread, after the store's lock has been left.
//
// The user's Preferences folder is $XDG_CONFIG_HOME, else $HOME/.config; the
// machine's is /etc/xdg.
#include <cstdint>

#include "Core/CBridge.h"
#include "Core/CBuffer.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Platform/Multiprocessing.h"

namespace kor {

typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CByteBuffer;

class CApplicationData : public CBridgeBase {
public:
    // What the cache keeps of one item.
    struct CItemData {
        int32_t tag = 0;
        CByteBuffer bytes;
    };

    // The largest item a store writes or reads back (the limit of a compressed chunk).
    CApplicationData(const CString& relativeFolder, const CString& moduleSubFolder,
                     const CString& resourcePrefix);
    ~CApplicationData() override;

    // Fills data with the item's bytes, or leaves it empty when the item cannot be
    // had with that tag (missing, damaged, or cached under another tag).
    void getData(const CString& name, CByteBuffer& data, int tag);
    // Caches the bytes, writes the item's file (through a temporary file that
    // replaces the old one) and announces the write with sender and the item's id.
    // Nothing is announced when the file cannot be written; the cache keeps the bytes.
    void setData(const CString& name, const CByteBuffer& data, void* sender, int tag);
    // A string item (tag "dstr"); the default when the item holds no data.
    CString getString(const CString& name, const CString& defaultValue);

    // filter points to a CString item name: the item's id, 1 for the first name a
    // store meets, given on first use and never changed.
    long getFilter(const void* filter) override;
    int getFilterNoSync(const CString& name);

    // The user's copy of an item (the file that setData writes); empty before the
    // store's folders are known.
    CString getUserFilePath(const CString& name);

    // Forgets the folders and the cache, so that the next use finds the folders
    // again (tests point the Preferences folder elsewhere between cases). Item ids stay.
    void resetForTesting();

private:
    bool assignBaseFolder();
    bool readItem(const CString& path, CByteBuffer& data, int tag, bool& opened);

    CString m_relativeFolder;
    CString m_moduleSubFolder;
    CString m_userFolder;
    CString m_machineFolder;
    CString m_resourcePrefix;
    int32_t m_foldersAssigned = 0;
    int32_t m_folderAttempted = 0;
    int32_t m_folderReady = 0;
    MPCriticalRegionID m_lock = nullptr;
    int32_t m_lastId = 0;
    CMap<CString, int> m_itemIds;
    CMap<int, CItemData> m_cache;
};

// The maker-wide store: "Korvalo/Audio Plug-Ins/", files and resources "AppDataGlobal_".
class CGlobalData : public CApplicationData {
public:
    CGlobalData(const char* maker, const char* folder);
};

// The product's store: "Korvalo/Audio Plug-Ins/Deep Thump/", resources "AppDataLocal_".
class CLocalData : public CApplicationData {
public:
    CLocalData(const char* maker, const char* folder, const char* product);
};

extern CGlobalData GlobalData;
extern CLocalData LocalData;

} // namespace kor
