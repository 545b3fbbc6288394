#pragma once
// Runs a built tool as a child process and collects what it did, for the tests of the
// build-time tools. The tools' paths come from the build (KOR_XMLC_PATH,
// KOR_XMLDUMP_PATH); the fixtures from the KOR_TEST_DATA environment variable.
#include <cstdint>
#include <string>
#include <vector>

namespace tooltest {

struct ToolResult {
    bool exited = false; // ended by exit(), not by a signal
    int exitCode = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments);

// A fresh folder below the system's temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
};

std::string fixturePath(const std::string& relative);
std::vector<uint8_t> readBytes(const std::string& path);
std::string readText(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

} // namespace tooltest
