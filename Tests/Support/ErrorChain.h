#pragma once
// Error chains read as text: each line as 8-bit characters (a 32-bit line keeps
// the low 8 bits of each character, as the log does).
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

#include <string>
#include <vector>

namespace kortest {

inline std::string str(const kor::CString& s) {
    return std::string(s.convertToASCII().c_str());
}

// The lines of an error chain, message first; frees the chain. None for 0.
inline std::vector<std::string> takeChain(unsigned long code) {
    std::vector<std::string> lines;
    if (code == 0)
        return lines;
    const kor::CErrorCodeInfo* info = kor::CErrorCodeInfo::fromCode(code);
    for (int i = 0; i < info->lines.getCount(); ++i)
        lines.push_back(str(info->lines[i]));
    kor::CErrorCodeInfo::release(code);
    return lines;
}

} // namespace kortest
