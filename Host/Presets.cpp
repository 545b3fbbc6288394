#include "Host/Presets.h"

#include "Host/HostError.h"
#include "Host/SafeFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dthost {

namespace {

constexpr const char* kExtension = ".dtstate";
constexpr size_t kMaxPresetFileBytes = 16u << 20;
constexpr uint32_t kMaxRecordBytes = 64u << 20;

uint32_t readLE32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

std::string userPresetFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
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
    if (folder == nullptr)
        return names;
    const std::string extension = kExtension;
    while (const dirent* entry = readdir(folder)) {
        const std::string file = entry->d_name;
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
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw HostError(part + ": cannot make the folder (" + std::strerror(errno) + ")");
    }
}

std::string readCompressedPreset(const std::string& path) {
    const std::string bytes = readWholeFile(path, kMaxPresetFileBytes);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 12 || std::memcmp(data, "aprs", 4) != 0)
        throw HostError(path + ": not a compressed preset file (no \"aprs\" chunk)");
    const uint32_t size = readLE32(data + 4);
    if (readLE32(data + 8) != adler32(adler32(0, nullptr, 0), data + 4, 4))
        throw HostError(path + ": damaged compressed preset file (the size's checksum is wrong)");
    if (size == 0 || size > kMaxRecordBytes)
        throw HostError(path + ": damaged compressed preset file (record of " + std::to_string(size) + " bytes)");
    std::string record(size, '\0');
    uLongf produced = size;
    const int result = uncompress(reinterpret_cast<Bytef*>(record.data()), &produced, data + 12,
                                  static_cast<uLong>(bytes.size() - 12));
    if (result != Z_OK || produced != size)
        throw HostError(path + ": damaged compressed preset file (" +
                        (result == Z_OK ? "the record is shorter than announced"
                         : result == Z_BUF_ERROR ? "the stream is cut short or longer than announced"
                                                 : "the stream does not inflate") +
                        ")");
    return bytes;
}

} // namespace dthost
