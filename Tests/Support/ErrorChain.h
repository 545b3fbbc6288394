#pragma once
// Error chains read as text: each line as 8-bit characters (a 32-bit line keeps
// the low 8 bits of each character, as the log does). The take* forms free the
// chain after reading it; every form reads nothing for code 0.
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

#include <string>
#include <vector>

namespace kortest {

inline std::string str(const kor::CString& s) {
    return std::string(s.convertToASCII().c_str());
}

// The lines of an error chain, message first; the chain stays.
inline std::vector<std::string> chainLines(unsigned long code) {
    std::vector<std::string> lines;
    if (code == 0)
        return lines;
    const kor::CErrorCodeInfo* info = kor::CErrorCodeInfo::fromCode(code);
    for (int i = 0; i < info->lines.getCount(); ++i)
        lines.push_back(str(info->lines[i]));
    return lines;
}

// The lines of an error chain, message first; frees the chain.
inline std::vector<std::string> takeChain(unsigned long code) {
    std::vector<std::string> lines = chainLines(code);
    if (code != 0)
        kor::CErrorCodeInfo::release(code);
    return lines;
}

// Every line of an error chain, each followed by "\n"; frees the chain.
inline std::string takeErrorText(unsigned long code) {
    std::string text;
    for (const std::string& line : takeChain(code))
        text += line + '\n';
    return text;
}

// The first line of an error chain (its message), or "" for 0; frees the chain.
inline std::string takeFirstErrorLine(unsigned long code) {
    const std::vector<std::string> lines = takeChain(code);
    return lines.empty() ? std::string() : lines.front();
}

// The number of lines of an error chain; frees the chain.
inline int takeErrorLineCount(unsigned long code) { return static_cast<int>(takeChain(code).size()); }

} // namespace kortest
