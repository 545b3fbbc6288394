#pragma once
// A temporary folder for one test, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kortest {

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
        std::ofstream out(path(relative), std::ios::binary);
        out << bytes;
    }
    void makeFolder(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
    bool isFolder(const std::string& relative) const { return std::filesystem::is_directory(path(relative)); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(path(relative)); }

private:
    std::string path_;
};

} // namespace kortest
