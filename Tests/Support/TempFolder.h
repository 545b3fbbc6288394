#pragma once
// A temporary folder for one test, removed with everything in it at the end, and
// whole-file helpers for tests that check what the code under test wrote.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

namespace kortest {

// Writes a file whole (its folders must exist).
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The bytes of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether anything stands at path (false also when it cannot be looked at).
inline bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kor-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        // The canonical form, so that paths the platform hands back compare equal.
        path_ = std::filesystem::canonical(pattern).string();
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string path(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file (its folders must exist).
    void writeFile(const std::string& relative, const std::string& bytes) const {
        kortest::writeFile(path(relative), bytes);
    }
    void makeFolder(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
    bool isFolder(const std::string& relative) const { return std::filesystem::is_directory(path(relative)); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(path(relative)); }

private:
    std::string path_;
};

} // namespace kortest
