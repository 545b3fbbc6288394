#pragma once
// 32-bit strings for the tests, made from code points, a wide literal or 8-bit text
// (read back as 8-bit text with str in Support/ErrorChain.h).
#include <cwchar>
#include <initializer_list>
#include <vector>

#include "Core/Text/CString.h"

namespace kortest {

// A 32-bit string of the given code points.
inline kor::CString wide(std::initializer_list<wchar_t> chars) {
    kor::CString s;
    s.assign(std::data(chars), static_cast<int>(chars.size()));
    return s;
}

// A 32-bit string of a wide literal.
inline kor::CString wide(const wchar_t* text) {
    kor::CString s;
    s.assign(text, static_cast<int>(std::wcslen(text)));
    return s;
}

// A 32-bit string of 8-bit text, each byte one code point.
inline kor::CString wideOf(const char* text) {
    std::vector<wchar_t> chars;
    for (const char* p = text; *p; ++p)
        chars.push_back(static_cast<unsigned char>(*p));
    kor::CString s;
    s.assign(chars.data(), static_cast<int>(chars.size()));
    return s;
}

} // namespace kortest
