#pragma once
// Runs a built tool as a child process and collects what it did, for the tests of the
// build-time tools. The tools' paths come from the build (Support/BuildPaths.h:
// buildPath("KOR_XMLC_PATH"), ...); the fixtures from the KOR_TEST_DATA environment variable.
#include <cstdint>
#include <string>
#include <vector>

#include "Support/TempFolder.h"

namespace kortest {

struct ToolResult {
    bool exited = false; // ended by exit(), not by a signal
    int exitCode = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments);

std::string fixturePath(const std::string& relative);
std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace kortest
