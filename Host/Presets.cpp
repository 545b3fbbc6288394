/*
 * Finds the per-user preset folder from the environment, lists and creates it, and validates
 * compressed preset files before their bytes are passed on. Paths and listed names both derive
 * from that folder and the .dtstate extension, so userPresetPath of a listed name gives that
 * name's file.
 */
#include "Host/Presets.h"

#include "Host/HostError.h"
#include "Host/PresetRecord.h"
#include "Host/SafeFile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dthost {

namespace {

constexpr const char* kExtension = ".dtstate";
constexpr size_t kMaxPresetFileBytes = 16u << 20;

} // namespace

std::string userPresetFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // Only an absolute $XDG_DATA_HOME is used; a relative or empty one falls back to $HOME.
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            throw HostError("neither $XDG_DATA_HOME nor $HOME is set: no folder for user presets");
        base = std::string(home) + "/.local/share";
    }
    return base + "/dthost/presets";
}

std::string userPresetPath(const std::string& name) { return userPresetFolder() + "/" + name + kExtension; }

std::vector<std::string> userPresetNames() {
    std::vector<std::string> names;
    DIR* folder = opendir(userPresetFolder().c_str());
    // A folder that cannot be opened, such as one not yet made, lists no presets.
    if (folder == nullptr)
        return names;
    const std::string extension = kExtension;
    while (const dirent* entry = readdir(folder)) {
        const std::string file = entry->d_name;
        // Hidden files and a file named only .dtstate are skipped; "Warm.dtstate" is listed as
        // "Warm".
        if (file.size() > extension.size() && file[0] != '.' &&
            file.compare(file.size() - extension.size(), extension.size(), extension) == 0)
            names.push_back(file.substr(0, file.size() - extension.size()));
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

void makeUserPresetFolder() {
    const std::string folder = userPresetFolder();
    // Makes each prefix that ends before a slash, then the whole path: for /home/u/p it tries
    // /home, /home/u, then /home/u/p, accepting folders that already exist.
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw HostError(part + ": cannot make the folder (" + std::strerror(errno) + ")");
    }
}

std::string readCompressedPreset(const std::string& path) {
    // The file is read with a 16 MiB limit before any inflating is attempted.
    const std::string bytes = readWholeFile(path, kMaxPresetFileBytes);
    // Checked whole (the record inflates to its announced size); the plug-in gets the file's bytes.
    unpackChunk(bytes, kPresetTag, path, "compressed preset file");
    return bytes;
}

} // namespace dthost
