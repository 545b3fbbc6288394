#pragma once
// Application data stores: small named data items (bank lists, the default preset,
// the controller table, meter and oversampling settings, the user-interface scale)
// kept outside any host project, so that every instance in every host shares them.
// kor::GlobalData holds the items shared by all of the maker's plug-ins,
// kor::LocalData those of this product.
//
// An item named N is one compressed chunk (the caller's tag, then the zlib stream
// of its bytes) in the file N of the store's folder below the user's Preferences
// folder. Reading takes the first of these sources that yields the item with the
// asked tag: the user's file, the same file below the machine's Preferences
// folder, the file below the module's folder (only while CSystem::AppModulePath is
// set) and last the embedded resource named by the store's prefix and N. A source
// that holds the item but cannot be read (a damaged chunk, another tag) is logged
// and the next source serves the item. An item read or written once is served
// from the store's cache for the life of the process.
//
// A write replaces the user's file through a temporary file in the same folder,
// so a failed write (logged with its reason) never damages what was there. A store
// is a bridge base: a reader subscribes to one item by attaching its bridge with
// the item's name as the filter; a write is announced to that item's bridges with
// {sender, item id}, on the writer's thread, after the store's lock has been left.
//
// The Preferences folders are those of FSFindFolder (Platform/Folders.h). Without
// a user's Preferences folder the other sources still serve, and writes fail with
// a logged error. Item names that hold "/" or "..", and the names "" and ".", are
// refused.
#include <cstdint>

#include "Core/Objects/CBridge.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMap.h"
#include "Core/Text/CString.h"
#include "Core/Foundation/KorTag.h"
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

    // The tag of text items: one string in the stream form.
    static constexpr int kStringTag = tag("dstr");

    // Copies the three strings; touches no file. relativeFolder is the store's
    // folder below a Preferences folder and moduleSubFolder its folder below the
    // module's folder (empty: none), both ending with "/"; resourcePrefix begins
    // the names of the embedded defaults.
    CApplicationData(const CString& relativeFolder, const CString& moduleSubFolder, const CString& resourcePrefix);
    ~CApplicationData() override;

    // Fills data with the item's bytes, or leaves it empty when no source yields
    // the item with that tag (an item cached under another tag is empty too).
    void getData(const CString& name, CByteBuffer& data, int tag);
    // Caches the bytes, writes the item's file and announces the write with sender
    // and the item's id. Without a usable folder nothing is stored or announced; a
    // failed file write keeps the bytes in the cache and announces nothing. Both
    // failures are logged.
    void setData(const CString& name, const CByteBuffer& data, void* sender, int tag);
    // Whether the user's file of the item exists but could not be read (it does not
    // open, or its chunk is damaged or carries another tag) the last time the item
    // was read from its sources; a successful setData clears it. Writers that must
    // not destroy another program's data ask this before storing over the item.
    bool isUserFileUnreadable(const CString& name);
    // A text item (tag "dstr"): its string; the default when the item holds no
    // data; the empty string (logged) when the string cannot be read.
    CString getString(const CString& name, const CString& defaultValue);

    // filter points to a CString item name: the item's id, 1 for the first name a
    // store meets, given on first use and never changed.
    long getFilter(const void* filter) override;
    // The same without the store's lock.
    int getFilterNoSync(const CString& name);

    // The user's copy of an item (the file that setData writes); empty before the
    // store's folders are known and while there is no user's Preferences folder.
    CString getUserFilePath(const CString& name);

    // Forgets the folders and the cache, so that the next use finds the folders
    // again (tests point the Preferences folder elsewhere between cases). Item ids stay.
    void resetForTesting();

    // Whether a name may name an item file in the store's folder.
    static bool isValidItemName(const CString& name);

    const CString& getRelativeFolder() const { return m_relativeFolder; }
    const CString& getModuleSubFolder() const { return m_moduleSubFolder; }
    const CString& getResourcePrefix() const { return m_resourcePrefix; }

private:
    // Finds the user's and the machine's Preferences folders (without creating
    // them) and forms the store's folders below them; false without a user's one.
    bool assignBaseFolder();
    // The item from the first source that yields it; false when none does.
    // Notes in m_unreadable whether the user's file exists but could not be read.
    bool readFromSources(const CString& name, CByteBuffer& data, int tag);
    // One file: false when it does not open (silently) or cannot be read (logged).
    // unreadable (may be null) is set when the file exists but gave no item.
    bool readItemFile(const CString& path, const CString& name, CByteBuffer& data, int tag, bool* unreadable);
    // The embedded default, from the registered resources only.
    bool readEmbeddedDefault(const CString& name, CByteBuffer& data, int tag);
    // Makes sure the user's store folder exists; false (logged) when it cannot.
    bool prepareUserFolder(const CString& name);
    // Writes the chunk into a temporary file and renames it over the item's file.
    unsigned long writeItemFile(const CString& name, const CByteBuffer& data, int tag);

    CString m_relativeFolder;
    CString m_moduleSubFolder;
    CString m_userFolder;
    CString m_machineFolder;
    CString m_resourcePrefix;
    // Set at the first getData or setData.
    int32_t m_foldersAssigned = 0;
    // Set when setData has tried to make the user's store folder.
    int32_t m_folderAttempted = 0;
    // The outcome of that attempt; while it is 0 the next setData tries again.
    int32_t m_folderReady = 0;
    MPCriticalRegionID m_lock = nullptr;
    int32_t m_lastId = 0;
    CMap<CString, int> m_itemIds;
    CMap<int, CItemData> m_cache;
    // Ids of the items whose user's file exists but could not be read.
    CMap<int, int> m_unreadable;
};

// The maker-wide store: maker/folder/, no module folder, resources "AppDataGlobal_".
class CGlobalData : public CApplicationData {
public:
    CGlobalData(const char* maker, const char* folder);
};

// The product's store: maker/folder/product/, module folder product/, resources "AppDataLocal_".
class CLocalData : public CApplicationData {
public:
    CLocalData(const char* maker, const char* folder, const char* product);
};

// The two stores of the process: built by the start-up routine, destroyed at
// unload, null outside that span.
extern CGlobalData* GlobalData;
extern CLocalData* LocalData;

} // namespace kor
