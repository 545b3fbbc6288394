#pragma once
// The built tools the tests run, at the paths the test binary's .paths file names
// (read on first use).
#include <string>

#include "Support/BuildPaths.h"

inline const std::string& xmlcPath() {
    static const std::string path = kortest::buildPath("KOR_XMLC_PATH");
    return path;
}

inline const std::string& xmldumpPath() {
    static const std::string path = kortest::buildPath("KOR_XMLDUMP_PATH");
    return path;
}

inline const std::string& gfxgenPath() {
    static const std::string path = kortest::buildPath("KOR_GFXGEN_PATH");
    return path;
}
