/*
 * Finds the Preferences folder of a domain from the XDG environment variables, optionally creates
 * the user's copy, and returns it as an FSRef via FSPathMakeRef. Only the user domain reads
 * XDG_CONFIG_HOME or HOME; the local and system domains share the first absolute entry of
 * XDG_CONFIG_DIRS.
 */
#include "Platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace {

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

// The folder's path, or empty when the domain has none.
std::string preferencesPath(FSVolumeRefNum domain) {
    // A relative or unset XDG_CONFIG_HOME is ignored in favour of HOME; if neither is absolute the
    // result is empty.
    if (domain == kUserDomain) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (isAbsolute(config))
            return config;
        const char* home = std::getenv("HOME");
        if (isAbsolute(home))
            return std::string(home) + "/.config";
        return std::string();
    }
    if (domain == kLocalDomain || domain == kSystemDomain) {
        // The first absolute entry of the configuration search list, else its default.
        const char* dirs = std::getenv("XDG_CONFIG_DIRS");
        const std::string list = dirs ? dirs : "";
        for (size_t start = 0; start < list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            // Empty and relative entries are skipped: "conf:/opt/conf:/etc" yields "/opt/conf".
            if (end > start && list[start] == '/')
                return list.substr(start, end - start);
            start = end + 1;
        }
        return "/etc/xdg";
    }
    return std::string();
}

// Makes every missing folder of an absolute path.
bool makeFolders(const std::string& path) {
    // Every prefix ending at a slash is made in turn: "/home/u/.config" makes "/home", "/home/u"
    // and "/home/u/.config", each with mode 0700.
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end != path.size() && path[end] != '/')
            continue;
        const std::string prefix = path.substr(0, end);
        // EEXIST counts as success, including when the name exists as a file; that case then shows
        // up in FSFindFolder as dirNFErr.
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef) {
    if (!foundRef)
        return paramErr;
    if (folderType != kPreferencesFolderType)
        return fnfErr;
    const std::string path = preferencesPath(vRefNum);
    if (path.empty())
        return fnfErr;
    // Creation applies only to the user domain; a missing local or system folder gives fnfErr from
    // FSPathMakeRef.
    if (createFolder && vRefNum == kUserDomain && !makeFolders(path))
        return fnfErr;
    Boolean isFolder = 0;
    const OSStatus found = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), foundRef, &isFolder);
    if (found != noErr)
        return static_cast<OSErr>(found);
    return isFolder ? OSErr(noErr) : OSErr(dirNFErr);
}
