/*
 * Keeps small named data items for one store and serves them under one critical region, m_lock.
 * getData and setData find the store's folders on first use and turn each name into an item id
 * through getFilterNoSync. They look in m_cache before any source is read. A getData that misses
 * the cache reads the user's file, then the machine's file, the module's file and the embedded
 * resource, and caches the first one that yields the item. setData puts the bytes in the cache,
 * writes the user's file, clears the item's unreadable mark and only then, with the lock left,
 * sends the bridge event.
 */
#include "Core/Services/CApplicationData.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CSystem.h"
#include "Platform/FileManager.h"
#include "Platform/Folders.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CApplicationData")

CGlobalData* GlobalData = nullptr;
CLocalData* LocalData = nullptr;

namespace {

// The store folder below the Preferences folder of a domain, or empty.
CString findStoreFolder(SInt16 domain, Boolean create, const CString& relativeFolder) {
    // Failure of the folder lookup or of the path conversion gives the empty string, which every
    // caller takes to mean that this source does not exist.
    FSRef ref;
    if (FSFindFolder(domain, kPreferencesFolderType, create, &ref) != noErr)
        return CString();
    CString path;
    if (!CSystem::convertFSRefToPath(ref, path))
        return CString();
    // relativeFolder already ends with "/", so an item name can be appended directly:
    // "<Preferences>" + "/" + "Maker/Folder/" + "scale".
    path.append("/");
    path.append(relativeFolder);
    return path;
}

} // namespace

CApplicationData::CApplicationData(const CString& relativeFolder, const CString& moduleSubFolder,
                                   const CString& resourcePrefix)
    : m_relativeFolder(relativeFolder), m_moduleSubFolder(moduleSubFolder), m_resourcePrefix(resourcePrefix) {
    // The region must exist before any getData, setData or getFilter call. The destructor deletes
    // it.
    MPCreateCriticalRegion(&m_lock);
}

CApplicationData::~CApplicationData() {
    // Out of the registry before the items go, so that no bridge asks for a filter now.
    shutdownBridgeBase();
    m_cache.clear();
    m_itemIds.clear();
    MPDeleteCriticalRegion(m_lock);
    m_lock = nullptr;
}

// There is no module subfolder, so the module source of a global item is CSystem::AppModulePath +
// name.
CGlobalData::CGlobalData(const char* maker, const char* folder)
    : CApplicationData(CString(maker) + "/" + folder + "/", CString::EmptyString, CString("AppDataGlobal_")) {}

// Only these cases are refused: "", ".", any "/" or NUL, and two dots in a row anywhere. So "a..b"
// is refused, while ".hidden" and "a.b" pass.
bool CApplicationData::isValidItemName(const CString& name) {
    if (name.empty())
        return false;
    if (name.length() == 1 && name.charAt(0) == '.')
        return false;
    for (int i = 0; i < name.length(); ++i) {
        const int32_t c = name.charAt(i);
        if (c == '/' || c == 0)
            return false;
        // For "a..b", at i = 1 the character is '.' and the next one is '.', so the name is
        // refused.
        if (c == '.' && i + 1 < name.length() && name.charAt(i + 1) == '.')
            return false;
    }
    return true;
}

bool CApplicationData::assignBaseFolder() {
    // Neither folder is created here. An empty machine folder only means that source is skipped
    // when reading.
    m_userFolder = findStoreFolder(kUserDomain, kDontCreateFolder, m_relativeFolder);
    m_machineFolder = findStoreFolder(kLocalDomain, kDontCreateFolder, m_relativeFolder);
    return !m_userFolder.empty();
}

// The caller must hold m_lock. m_lastId starts at 0 and is raised before use, so ids start at 1
// and 0 never names an item. For example, "bank" gets 1, then "scale" gets 2, and "bank" again
// gets 1.
int CApplicationData::getFilterNoSync(const CString& name) {
    if (auto* node = m_itemIds.findNode(name))
        return node->value;
    ++m_lastId;
    m_itemIds.insertNode(name)->value = m_lastId;
    return m_lastId;
}

// A bridge's filter must point to a CString. A null filter gives 0, which is never an item id.
long CApplicationData::getFilter(const void* name) {
    if (name == nullptr)
        return 0;
    MPEnterCriticalRegion(m_lock, kDurationForever);
    const int id = getFilterNoSync(*static_cast<const CString*>(name));
    MPExitCriticalRegion(m_lock);
    return id;
}

void CApplicationData::getData(const CString& name, CByteBuffer& data, int tag) {
    // An invalid name is refused before the lock is taken, and the caller gets an empty buffer.
    if (!isValidItemName(name)) {
        data.realloc(0);
        CErrorCodeInfo::echoAndRelease(
            thisSource.raise("@korstr_CApplicationData_InvalidName Invalid data item name '%1'.", name));
        return;
    }
    MPEnterCriticalRegion(m_lock, kDurationForever);
    // The flag is set before the lookup, so a failed lookup is not repeated until resetForTesting.
    if (!m_foldersAssigned) {
        m_foldersAssigned = 1;
        assignBaseFolder();
    }
    const int id = getFilterNoSync(name);
    // A cached item answers for its one tag only. A request with another tag gets an empty buffer
    // without the sources being read again.
    if (const auto* cached = m_cache.findNode(id)) {
        if (cached->value.tag == tag)
            data = cached->value.bytes;
        else
            data.realloc(0);
        MPExitCriticalRegion(m_lock);
        return;
    }
    // Only a successful read is cached. A miss leaves the buffer empty and uncached, so the next
    // call tries the sources again.
    if (readFromSources(name, data, tag)) {
        CItemData& item = m_cache.insertNode(id)->value;
        item.tag = tag;
        item.bytes = data;
    } else {
        data.realloc(0);
    }
    MPExitCriticalRegion(m_lock);
}

bool CApplicationData::readFromSources(const CString& name, CByteBuffer& data, int tag) {
    bool userUnreadable = false;
    // The user's file is the only source that reports unreadability. The machine and module reads
    // below pass null, so their failures never mark the item.
    const bool userRead = !m_userFolder.empty() && readItemFile(m_userFolder + name, name, data, tag, &userUnreadable);
    const int id = getFilterNoSync(name);
    // The mark is rewritten on every read from the sources, so it reflects only the latest
    // attempt.
    if (userUnreadable)
        m_unreadable.insertNode(id)->value = 1;
    else
        m_unreadable.remove(id);
    if (userRead)
        return true;
    if (!m_machineFolder.empty() && readItemFile(m_machineFolder + name, name, data, tag, nullptr))
        return true;
    // For a CLocalData of product "P", this path is AppModulePath + "P/" + name.
    if (!CSystem::AppModulePath.empty() &&
        readItemFile(CSystem::AppModulePath + m_moduleSubFolder + name, name, data, tag, nullptr))
        return true;
    return readEmbeddedDefault(name, data, tag);
}

bool CApplicationData::readItemFile(const CString& path, const CString& name, CByteBuffer& data, int tag,
                                     bool* unreadable) {
    CFileReader reader;
    if (unsigned long error = reader.open(path, 0)) {
        // A source that does not open is simply not there, unless the file exists
        // (a folder of that name, a file without read permission).
        CErrorCodeInfo::release(error);
        if (unreadable != nullptr) {
            // FSPathMakeRef takes a UTF-8 path. If it succeeds, the file exists but did not open,
            // so it counts as unreadable.
            CByteBuffer utf8;
            CSystem::convertStringToUTF8(path, utf8);
            FSRef ref;
            Boolean isFolder = 0;
            *unreadable = FSPathMakeRef(utf8.getData(), &ref, &isFolder) == noErr;
        }
        return false;
    }
    // A nonzero error from the chunk read marks the user's file unreadable and is logged with the
    // item and the path.
    unsigned long error = reader.readCompressedData(data, tag);
    if (error && unreadable != nullptr)
        *unreadable = true;
    if (error)
        CErrorCodeInfo::echoAndRelease(thisSource.passOn(
            error, "@korstr_CApplicationData_getData_ReadError Unable to read data item '%1' from '%2'.",
            name, path));
    // The reader is closed on success and on failure alike. A close error is logged but does not
    // change the result.
    CErrorCodeInfo::echoAndRelease(reader.close());
    return error == 0;
}

bool CApplicationData::readEmbeddedDefault(const CString& name, CByteBuffer& data, int tag) {
    // Only a registered resource: never a file of that name in the working folder.
    const CString resourceName = m_resourcePrefix + name;
    const auto* node = CResourceReader::MemoryResList.findNode(resourceName);
    if (node == nullptr)
        return false;
    CMemoryReader reader(node->value.data, node->value.size);
    if (unsigned long error = reader.readCompressedData(data, tag)) {
        CErrorCodeInfo::echoAndRelease(thisSource.passOn(
            error, "@korstr_CApplicationData_getData_ReadError Unable to read data item '%1' from '%2'.",
            name, resourceName));
        return false;
    }
    return true;
}

CString CApplicationData::getString(const CString& name, const CString& defaultValue) {
    CByteBuffer data;
    getData(name, data, kStringTag);
    // The capacity is the item's byte count. A missing item or a mismatched tag leaves it 0, which
    // gives the default; a string that cannot be read gives the empty string instead.
    if (data.getCapacity() == 0)
        return defaultValue;
    CString text;
    CMemoryReader reader(data.getData(), data.getCapacity());
    if (unsigned long error = reader.readString(text)) {
        CErrorCodeInfo::echoAndRelease(thisSource.passOn(
            error, "@korstr_CApplicationData_getString_ReadError Unable to read the text of data item '%1'.",
            name));
        return CString();
    }
    return text;
}

bool CApplicationData::prepareUserFolder(const CString& name) {
    // Only success is remembered. After a failure, each later setData looks for and tries to
    // create the folder again.
    if (m_folderReady)
        return true;
    m_folderAttempted = 1;
    // A fresh system may not have the Preferences folder yet: a write makes it.
    if (m_userFolder.empty())
        m_userFolder = findStoreFolder(kUserDomain, kCreateFolder, m_relativeFolder);
    if (m_userFolder.empty()) {
        CErrorCodeInfo::echoAndRelease(thisSource.raise(
            "@korstr_CApplicationData_setData_NoPreferencesFolder No Preferences folder to store "
            "data item '%1' in.",
            name));
        return false;
    }
    m_folderReady = CSystem::createFolder(m_userFolder) ? 1 : 0;
    if (!m_folderReady)
        CErrorCodeInfo::echoAndRelease(thisSource.raise(
            "@korstr_CApplicationData_setData_CreateFolderError Unable to create the folder '%1' "
            "for data item '%2'.",
            m_userFolder, name));
    return m_folderReady != 0;
}

unsigned long CApplicationData::writeItemFile(const CString& name, const CByteBuffer& data, int tag) {
    const CString path = m_userFolder + name;
    OSStatus status = noErr;
    // The call reports two things: an error code, and an OSStatus from replacing the file.
    unsigned long error = CFileWriter::saveCompressedData(path, data, tag, status);
    // A nonzero status with no error code is turned into its own error that carries the status
    // number.
    if (!error && status)
        error = thisSource.raise(
            "@korstr_CApplicationData_setData_ReplaceError Unable to replace '%1' (error %2).", path,
            itos(static_cast<int>(status)));
    if (error)
        return thisSource.passOn(
            error, "@korstr_CApplicationData_setData_WriteError Unable to write data item '%1' to '%2'.",
            name, path);
    return 0;
}

void CApplicationData::setData(const CString& name, const CByteBuffer& data, void* sender, int tag) {
    if (!isValidItemName(name)) {
        CErrorCodeInfo::echoAndRelease(
            thisSource.raise("@korstr_CApplicationData_InvalidName Invalid data item name '%1'.", name));
        return;
    }
    MPEnterCriticalRegion(m_lock, kDurationForever);
    if (!m_foldersAssigned) {
        m_foldersAssigned = 1;
        assignBaseFolder();
    }
    if (!prepareUserFolder(name)) {
        MPExitCriticalRegion(m_lock);
        return;
    }
    // The cache is updated before the file is written, so the new bytes are served even when the
    // write fails.
    const int id = getFilterNoSync(name);
    CItemData& item = m_cache.insertNode(id)->value;
    item.tag = tag;
    item.bytes = data;
    // The write happens under the lock, so two setData calls on the same item cannot interleave
    // their files.
    const unsigned long error = writeItemFile(name, data, tag);
    MPExitCriticalRegion(m_lock);
    // The error is logged after the lock is left, and a failed write sends no event.
    if (error) {
        CErrorCodeInfo::echoAndRelease(error);
        return;
    }
    // The unreadable mark is cleared only after a successful write.
    MPEnterCriticalRegion(m_lock, kDurationForever);
    m_unreadable.remove(id);
    MPExitCriticalRegion(m_lock);
    // The readers run after the store's lock is left, so they may read the item at once.
    CBridgeEventData event;
    event.sender = sender;
    // The id matches what getFilter gives a bridge attached with the same name.
    event.filter = id;
    sendBridgeEvent(&event);
}

bool CApplicationData::isUserFileUnreadable(const CString& name) {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    // findNode is used rather than getFilterNoSync, so asking about an unseen name creates no id
    // and returns false.
    const auto* idNode = m_itemIds.findNode(name);
    const bool unreadable = idNode != nullptr && m_unreadable.findNode(idNode->value) != nullptr;
    MPExitCriticalRegion(m_lock);
    return unreadable;
}

CString CApplicationData::getUserFilePath(const CString& name) {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    // Empty until getData or setData has assigned the folders.
    const CString path = m_userFolder.empty() ? CString() : m_userFolder + name;
    MPExitCriticalRegion(m_lock);
    return path;
}

// m_itemIds and m_lastId are kept, so ids given to attached bridges stay valid.
void CApplicationData::resetForTesting() {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    m_foldersAssigned = 0;
    m_folderAttempted = 0;
    m_folderReady = 0;
    m_userFolder = CString();
    m_machineFolder = CString();
    m_cache.clear();
    m_unreadable.clear();
    MPExitCriticalRegion(m_lock);
}

CLocalData::CLocalData(const char* maker, const char* folder, const char* product)
    : CApplicationData(CString(maker) + "/" + folder + "/" + product + "/", CString(product) + "/",
                       CString("AppDataLocal_")) {}

} // namespace kor
