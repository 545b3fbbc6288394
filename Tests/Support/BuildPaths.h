#pragma once
// Paths that a test binary takes from its build: the built tools and modules it runs
// or loads, the generated graphics folder, source folders it reads. CMake writes them
// into "<binary>.paths" beside the binary, one "NAME=path" a line (kor_test_paths,
// cmake/KorLayers.cmake), rather than onto the compiler's command line: an absolute
// path there differs from clone to clone and would make the compiler cache miss every
// file of the binary in another clone. The binary finds the file wherever it is run
// from (by hand, by CTest, in a child process).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

namespace kortest {

// The lines of the running binary's "<binary>.paths", read once.
inline const std::map<std::string, std::string>& buildPathFile() {
    static const std::map<std::string, std::string> paths = [] {
        std::map<std::string, std::string> read;
        std::error_code error;
        const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return read;
        std::ifstream in(binary.string() + ".paths");
        std::string line;
        while (std::getline(in, line)) {
            const std::string::size_type equals = line.find('=');
            if (equals != std::string::npos && equals > 0)
                read[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return read;
    }();
    return paths;
}

// The path the build gave under `name`. A name the build did not give is a fault of
// the build, not of a test: the process ends, naming it, instead of running tools
// from an empty path.
inline std::string buildPath(const char* name) {
    const auto& paths = buildPathFile();
    if (const auto found = paths.find(name); found != paths.end())
        return found->second;
    std::fprintf(stderr, "%s: no such path in the test binary's .paths file\n", name);
    std::exit(2);
}

} // namespace kortest
