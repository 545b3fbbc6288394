/*
 * Keeps named data items for the plug-ins. Each item is read as compressed data from the user's
 * configuration folder, else from the machine folder, else from a built-in resource, and it is
 * written only to the user folder. Every name gets a numeric id, which keys an in-memory cache and
 * the bridge events that announce a write. Folder paths are worked out lazily on the first getData
 * or setData. The methods that touch this state hold the instance's critical region, which setData
 * gives up before sending its event.
 */
#include "Core/CApplicationData.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "Core/CErrorCodeInfo.h"
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/KorTag.h"
#include "Platform/FileManager.h"

namespace kor {

// The global store uses a maker-and-folder path and the "AppDataGlobal_" resource prefix. The
// local store adds the product's folder to both its path and its module subfolder, and reads
// resources under "AppDataLocal_".
CGlobalData GlobalData("Korvalo", "Audio Plug-Ins");
CLocalData LocalData("Korvalo", "Audio Plug-Ins", "Deep Thump");

namespace {

typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CPathBuffer;

// Prints a non-zero error's lines and frees it; zero means success and is ignored.
void echoAndRelease(unsigned long error) {
    if (error) {
        CErrorCodeInfo::fromCode(error)->echoLines();
        CErrorCodeInfo::release(error);
    }
}

// Item names come from descriptions: a name is only used as one file name in the
// store's folder, never as a path that could leave it.
bool isValidItemName(const CString& name) {
    // Only the exact names "." and ".." are refused, so a name such as "..x" is still a single
    // file name inside the folder.
    if (name.empty() || name == CString(".") || name == CString(".."))
        return false;
    for (int i = 0; i < name.length(); ++i) {
        const int32_t c = name.charAt(i);
        if (c == '/' || c == 0)
            return false;
    }
    return true;
}

bool isFolder(const CString& path) {
    CPathBuffer utf8;
    CSystem::convertStringToUTF8(path, utf8);
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(reinterpret_cast<const char*>(utf8.getData()), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and every missing folder above it; true when it exists afterwards.
bool createFolder(const CString& path) {
    CPathBuffer utf8;
    CSystem::convertStringToUTF8(path, utf8);
    char* text = reinterpret_cast<char*>(utf8.getData());
    // Each '/' ends one folder to create: it is replaced by a zero for mkdir and then put back.
    // Starting at 1 skips a leading '/', so the root is never passed as an empty path. Example:
    // "/a/b" runs mkdir on "/a" and then on "/a/b". EEXIST is not treated as a failure, so parents
    // that already exist pass.
    const int count = utf8.getCapacity() - 1; // without the terminating zero
    for (int i = 1; i <= count; ++i) {
        if (i == count || text[i] == '/') {
            const char kept = text[i];
            text[i] = 0;
            if (::mkdir(text, 0755) != 0 && errno != EEXIST) {
                text[i] = kept;
                return false;
            }
            text[i] = kept;
        }
    }
    // Existence is checked again because mkdir also returns EEXIST when a plain file has that
    // name.
    return isFolder(path);
}

CString userPreferencesFolder() {
    // XDG_CONFIG_HOME wins when it is set and non-empty, else HOME + "/.config" is used. Without
    // either the result is empty, and assignBaseFolder fails.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] != 0) {
        CString folder;
        folder.assignUTF8(reinterpret_cast<const unsigned char*>(config));
        return folder;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return CString();
    CString folder;
    folder.assignUTF8(reinterpret_cast<const unsigned char*>(home));
    folder.append("/.config");
    return folder;
}

void removeFile(const CString& path) {
    CPathBuffer utf8;
    CSystem::convertStringToUTF8(path, utf8);
    FSRef ref;
    // A file that cannot be found or deleted is left in place without an error.
    if (FSPathMakeRef(utf8.getData(), &ref, nullptr) == noErr)
        FSDeleteObject(&ref);
}

// Holds a critical region for one scope. leave() exits early and clears the region, so the
// destructor does not exit it a second time.
class CRegionHold {
public:
    explicit CRegionHold(MPCriticalRegionID region) : m_region(region) {
        MPEnterCriticalRegion(m_region, kDurationForever);
    }
    ~CRegionHold() { leave(); }
    void leave() {
        if (m_region != nullptr) {
            MPExitCriticalRegion(m_region);
            m_region = nullptr;
        }
    }
    CRegionHold(const CRegionHold&) = delete;
    CRegionHold& operator=(const CRegionHold&) = delete;

private:
    MPCriticalRegionID m_region;
};

} // namespace

CApplicationData::CApplicationData(const CString& relativeFolder, const CString& moduleSubFolder,
                                   const CString& resourcePrefix)
    : m_relativeFolder(relativeFolder), m_moduleSubFolder(moduleSubFolder), m_resourcePrefix(resourcePrefix) {
    MPCreateCriticalRegion(&m_lock);
}

CApplicationData::~CApplicationData() {
    // Out of the registry before the items go, so that no bridge asks for a filter now.
    shutdownBridgeBase();
    m_cache.clear();
    m_itemIds.clear();
    MPDeleteCriticalRegion(m_lock);
}

CGlobalData::CGlobalData(const char* maker, const char* folder)
    : CApplicationData(CString(maker) + "/" + CString(folder) + "/", CString::EmptyString, "AppDataGlobal_") {
}

CLocalData::CLocalData(const char* maker, const char* folder, const char* product)
    : CApplicationData(CString(maker) + "/" + CString(folder) + "/" + CString(product) + "/",
                       CString(product) + "/", "AppDataLocal_") {}

// Needs an existing preferences folder, though the user folder beneath it need not exist yet. The
// machine folder is used only when /etc/xdg exists. Because m_relativeFolder ends in '/', an
// item's path is simply the folder followed by its name.
bool CApplicationData::assignBaseFolder() {
    const CString user = userPreferencesFolder();
    if (user.empty() || !isFolder(user))
        return false;
    m_userFolder = user + "/" + m_relativeFolder;
    const CString machine("/etc/xdg");
    m_machineFolder = isFolder(machine) ? machine + "/" + m_relativeFolder : CString();
    return true;
}

// The caller holds the lock. A name seen for the first time gets the number after m_lastId, and
// later calls return that same number. resetForTesting keeps m_itemIds, so a name's id stays the
// same for the life of the instance.
int CApplicationData::getFilterNoSync(const CString& name) {
    auto* node = m_itemIds.findNode(name);
    if (node == nullptr) {
        node = m_itemIds.insertNode(name);
        ++m_lastId;
        node->value = m_lastId;
    }
    return node->value;
}

// A null filter gives 0; any other filter is read as a CString naming an item.
long CApplicationData::getFilter(const void* filter) {
    if (filter == nullptr)
        return 0;
    CRegionHold hold(m_lock);
    return getFilterNoSync(*static_cast<const CString*>(filter));
}

// opened tells a missing file apart from one that opened but failed to read. getData needs that
// difference to stop at the first source it finds.
bool CApplicationData::readItem(const CString& path, CByteBuffer& data, int tag, bool& opened) {
    CFileReader reader;
    opened = false;
    unsigned long error = reader.open(path, 0);
    if (error) {
        CErrorCodeInfo::release(error);
        return false;
    }
    opened = true;
    error = reader.readCompressedData(data, tag);
    const bool ok = error == 0;
    CErrorCodeInfo::release(error);
    echoAndRelease(reader.close());
    return ok;
}

void CApplicationData::getData(const CString& name, CByteBuffer& data, int tag) {
    CRegionHold hold(m_lock);
    data.realloc(0);
    // A failed folder lookup marks the store as not ready, so later reads return nothing. A
    // successful lookup leaves m_folderAttempted at 0, so the first setData still creates the user
    // folder.
    if (!m_foldersAssigned) {
        m_foldersAssigned = 1;
        if (!assignBaseFolder()) {
            m_folderAttempted = 1;
            m_folderReady = 0;
        }
    }
    if (m_folderAttempted && !m_folderReady)
        return;
    if (!isValidItemName(name))
        return;
    const int id = getFilterNoSync(name);
    // A cached item asked for with another tag gives empty data and is not read from disk again.
    if (const auto* cached = m_cache.findNode(id)) {
        if (cached->value.tag == tag)
            data = cached->value.bytes;
        return;
    }

    // The first source that opens decides: a damaged user file is not replaced
    // by a later source.
    bool opened = false;
    bool ok = readItem(m_userFolder + name, data, tag, opened);
    if (!opened && !m_machineFolder.empty())
        ok = readItem(m_machineFolder + name, data, tag, opened);
    if (!opened) {
        CResourceReader reader;
        unsigned long error = reader.open(m_resourcePrefix + name);
        if (error) {
            CErrorCodeInfo::release(error);
        } else {
            opened = true;
            error = reader.readCompressedData(data, tag);
            ok = error == 0;
            CErrorCodeInfo::release(error);
        }
    }
    // Failures are not cached, so the next call tries every source again.
    if (!opened || !ok) {
        data.realloc(0);
        return;
    }
    CItemData& entry = m_cache.insertNode(id)->value;
    entry.tag = tag;
    entry.bytes = data;
}

void CApplicationData::setData(const CString& name, const CByteBuffer& data, void* sender, int tag) {
    CRegionHold hold(m_lock);
    // The first call to setData works out the user folder and creates it; after a successful
    // lookup in getData, only the creation is left. Either way this happens once, and a failure
    // leaves the store unwritable until resetForTesting.
    if (!m_foldersAssigned) {
        m_foldersAssigned = 1;
        m_folderAttempted = 1;
        m_folderReady = assignBaseFolder() && createFolder(m_userFolder) ? 1 : 0;
    } else if (!m_folderAttempted) {
        m_folderAttempted = 1;
        m_folderReady = createFolder(m_userFolder) ? 1 : 0;
    }
    if (!m_folderReady || !isValidItemName(name))
        return;
    const int id = getFilterNoSync(name);
    CItemData& entry = m_cache.insertNode(id)->value;
    entry.tag = tag;
    entry.bytes = data;

    // The new content goes to a temporary file that then replaces the item's file,
    // so a failed write never destroys what was there.
    const CString path = m_userFolder + name;
    // Example: the item "prefs" is written to "prefs.tmp" in the user folder, which is then moved
    // over "prefs".
    const CString temporary = path + ".tmp";
    CFileWriter writer;
    unsigned long error = writer.open(temporary, 0, false);
    if (!error)
        error = writer.writeCompressedData(data, tag);
    if (!error)
        error = writer.flush();
    if (error) {
        CErrorCodeInfo::release(error);
        echoAndRelease(writer.close());
        removeFile(temporary);
        return;
    }
    echoAndRelease(writer.close());
    CPathBuffer from;
    CPathBuffer to;
    CSystem::convertStringToUTF8(temporary, from);
    CSystem::convertStringToUTF8(path, to);
    if (FSReplaceFileAtPath(from.getData(), to.getData()) != noErr) {
        removeFile(temporary);
        return;
    }
    // The lock is given up before the event, so handlers that call back into this store do not run
    // while it is held.
    hold.leave();

    CBridgeEventData event;
    event.sender = sender;
    event.filter = id;
    sendBridgeEvent(&event);
}

CString CApplicationData::getString(const CString& name, const CString& defaultValue) {
    CByteBuffer bytes;
    getData(name, bytes, tag("dstr"));
    // An item that is missing or empty gives the default. An item that exists but does not hold a
    // readable string gives an empty string.
    if (bytes.getCapacity() == 0)
        return defaultValue;
    CMemoryReader reader(bytes.getData(), bytes.getCapacity());
    CString text;
    const unsigned long error = reader.readString(text);
    if (error) {
        echoAndRelease(error);
        return CString();
    }
    return text;
}

CString CApplicationData::getUserFilePath(const CString& name) {
    CRegionHold hold(m_lock);
    return m_userFolder.empty() ? CString() : m_userFolder + name;
}

void CApplicationData::resetForTesting() {
    // Clears the folder state and the cache so the next call looks the folders up again. m_itemIds
    // stays, so ids already handed out keep their meaning.
    CRegionHold hold(m_lock);
    m_foldersAssigned = 0;
    m_folderAttempted = 0;
    m_folderReady = 0;
    m_userFolder = CString();
    m_machineFolder = CString();
    m_cache.clear();
}

} // namespace kor
