// The operations of kor::CString that look at the characters: split, trim,
// replace, message arguments, number parsing and wildcard matching.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "Core/Foundation/CArray.h"
#include "Core/Text/CString.h"

namespace kor {

namespace {

bool isTrimSpace(int32_t c) {
    return c == 9 || c == 10 || c == 13 || c == 32;
}

bool isDecimalDigit(int32_t c) {
    return c >= '0' && c <= '9';
}

} // namespace

void CString::appendChar(int32_t value) {
    if (!m_wide && (value < 0 || value > 255))
        forceUnicodeNoCheck();
    const int oldLength = m_length;
    setLength(oldLength + 1, true);
    setChar(oldLength, value);
}

void CString::split(CStructArray<CString, 32>& pieces, int separator, bool skipEmpty) const {
    pieces.setItemCount(0);
    int pos = 0;
    while (pos < m_length) {
        int found = -1;
        for (int i = pos; i < m_length; ++i) {
            const int32_t c = charAt(i);
            if (c == 0)
                break;
            if (c == separator) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            pieces.add(substr(pos, -1));
            return;
        }
        if (found > pos)
            pieces.add(substr(pos, found - pos));
        else if (!skipEmpty)
            pieces.add(EmptyString);
        pos = found + 1;
    }
}

CString CString::trim() const {
    int first = 0;
    while (first < m_length && isTrimSpace(charAt(first)))
        ++first;
    if (first == m_length)
        return EmptyString;
    int last = m_length - 1;
    while (isTrimSpace(charAt(last)))
        --last;
    return substr(first, last - first + 1);
}

void CString::replace(const char* what, const char* with) {
    if (what == nullptr || what[0] == 0 || m_length == 0)
        return;
    // Own copies: either text may point into this string, which changes below.
    const CString whatText(what);
    const CString withText(with);
    const int whatLength = whatText.length();
    const int withLength = withText.length();
    int pos = 0;
    while (pos < m_length) {
        int found = -1;
        if (!m_wide) {
            // Stops at a zero character, like the C text it searches.
            const char* at = std::strstr(m_data + pos, whatText.c_str());
            if (at != nullptr)
                found = static_cast<int>(at - m_data);
        } else {
            const wchar_t* chars = wideData();
            for (int i = pos; i <= m_length - whatLength && found < 0; ++i) {
                int k = 0;
                while (k < whatLength && static_cast<int32_t>(chars[i + k]) == whatText.charAt(k))
                    ++k;
                if (k == whatLength)
                    found = i;
            }
        }
        if (found < 0)
            return;
        CString result = substr(0, found);
        result.append(withText.c_str());
        result.append(substr(found + whatLength, -1));
        *this = static_cast<CString&&>(result);
        pos = found + withLength;
    }
}

CString CString::substArgs(const CArray<const CString*, 32>& arguments) const {
    CString result;
    for (int i = 0; i < m_length; ++i) {
        const int32_t c = charAt(i);
        if (c != '%') {
            result.appendChar(c);
            continue;
        }
        if (i + 1 >= m_length)
            break; // a final lone "%" is dropped
        const int32_t next = charAt(++i);
        if (next == '%') {
            result.appendChar('%');
        } else if (next >= '1' && next <= '9' && next - '1' < arguments.getCount()) {
            const CString* argument = arguments[next - '1'];
            if (argument != nullptr)
                result.append(*argument);
        }
        // Any other pair is dropped.
    }
    return result;
}

int CString::getInt(int defaultValue, bool* ok) const {
    if (ok != nullptr)
        *ok = false;
    int i = 0;
    bool negative = false;
    if (m_length > 0 && charAt(0) == '-') {
        negative = true;
        i = 1;
    }
    uint32_t base = 10;
    if (i < m_length) {
        const int32_t c = charAt(i);
        if (c == '0' && i + 1 < m_length && (charAt(i + 1) == 'x' || charAt(i + 1) == 'X')) {
            base = 16;
            i += 2;
        } else if (c == '#' || c == '$') {
            base = 16;
            i += 1;
        } else if (c == '0' && i + 1 < m_length) {
            base = 8;
            i += 1;
        }
    }
    if (i >= m_length)
        return defaultValue;
    // Unsigned accumulation: the result is the 32-bit pattern of the magnitude
    // (colour words such as "#FFFFFFFF" rely on it); a magnitude that needs more
    // than 32 bits is refused rather than wrapped.
    uint64_t value = 0;
    for (; i < m_length; ++i) {
        const int digit = hexDigitValue(charAt(i));
        if (digit < 0 || static_cast<uint32_t>(digit) >= base)
            return defaultValue;
        value = value * base + static_cast<uint32_t>(digit);
        if (value > 0xFFFFFFFFu)
            return defaultValue;
    }
    uint32_t bits = static_cast<uint32_t>(value);
    if (negative)
        bits = 0u - bits;
    if (ok != nullptr)
        *ok = true;
    return static_cast<int>(bits);
}

double CString::getDouble(double defaultValue, bool* ok) const {
    if (ok != nullptr)
        *ok = false;
    // Both parts are gathered in 64 bits: up to 18 integer digits and up to 18
    // fraction digits (power of ten 10^18).
    constexpr uint64_t kAccumulatorLimit = 999999999999999999ull;
    constexpr uint64_t kLargestPower = 1000000000000000000ull;
    int i = 0;
    bool negative = false;
    if (m_length > 0 && charAt(0) == '-') {
        negative = true;
        i = 1;
    }
    const int integerStart = i;
    uint64_t integerPart = 0;
    bool tooLong = false;
    for (; i < m_length && isDecimalDigit(charAt(i)); ++i) {
        const uint64_t digit = static_cast<uint64_t>(charAt(i) - '0');
        if (integerPart > (kAccumulatorLimit - digit) / 10)
            tooLong = true;
        else
            integerPart = integerPart * 10 + digit;
    }
    const int integerEnd = i;
    int fractionStart = i;
    uint64_t fraction = 0;
    uint64_t power = 1;
    if (i < m_length && (charAt(i) == '.' || charAt(i) == ',')) {
        fractionStart = ++i;
        for (; i < m_length; ++i) {
            const int32_t c = charAt(i);
            if (!isDecimalDigit(c))
                return defaultValue; // a second separator, a sign, a blank, a letter
            if (power > kLargestPower / 10) {
                tooLong = true;
            } else {
                fraction = fraction * 10 + static_cast<uint64_t>(c - '0');
                power *= 10;
            }
        }
    } else if (i < m_length) {
        return defaultValue;
    }
    double value = 0.0;
    if (!tooLong) {
        value = static_cast<double>(integerPart) + static_cast<double>(fraction) / static_cast<double>(power);
    } else {
        // More digits than the 64-bit accumulators hold: the correctly rounded
        // value of the same digits. A value beyond the range of a double is
        // refused; one below its smallest step reads as 0.
        std::string digits;
        for (int k = integerStart; k < integerEnd; ++k)
            digits += static_cast<char>(charAt(k));
        if (digits.empty())
            digits.push_back('0');
        if (fractionStart < m_length) {
            digits += '.';
            for (int k = fractionStart; k < m_length; ++k)
                digits += static_cast<char>(charAt(k));
        }
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
        if (error == std::errc::result_out_of_range) {
            if (integerPart != 0 || integerEnd - integerStart > 18)
                return defaultValue;
            value = 0.0;
        } else if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
            return defaultValue;
        }
    }
    if (negative)
        value = -value;
    if (ok != nullptr)
        *ok = true;
    return value;
}

bool CString::equalsText(const char* word) const {
    int i = 0;
    for (; word[i] != 0; ++i) {
        if (i >= m_length || charAt(i) != static_cast<unsigned char>(word[i]))
            return false;
    }
    return i == m_length;
}

bool CString::doPatternMatch(const CString& pattern, int textPos, int patternPos) const {
    // Iterative form of the anchored match: on a mismatch the text start tried
    // for the most recent "*" moves on by one. Backtracking to earlier "*" groups
    // is never needed, so the work is bounded by text length x pattern length and
    // no input can nest calls deeply.
    const int n = m_length;
    const int m = pattern.m_length;
    int i = textPos < 0 ? 0 : (textPos > n ? n : textPos);
    int j = patternPos < 0 ? 0 : (patternPos > m ? m : patternPos);
    int starPattern = -1; // pattern index just after the last "*" group
    int starText = 0;     // text index at which the rest was last tried
    for (;;) {
        if (j < m && pattern.charAt(j) == '*') {
            while (j < m && pattern.charAt(j) == '*')
                ++j;
            if (j == m)
                return true;
            starPattern = j;
            starText = i;
            continue;
        }
        if (j < m && i < n && (pattern.charAt(j) == '?' || pattern.charAt(j) == charAt(i))) {
            ++i;
            ++j;
            continue;
        }
        if (j == m && i == n)
            return true;
        if (starPattern < 0 || starText >= n)
            return false;
        i = ++starText;
        j = starPattern;
    }
}

} // namespace kor
