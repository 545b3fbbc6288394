/*
 * Checks that a printf-style text holds exactly one floating-point conversion and then formats a
 * double with it. set stores the text only when isAccepted passes, and it logs a rejected text
 * unless that text is empty. apply returns empty text for an invalid format.
 */
#include "UI/Binding/CValueFormat.h"

#include <cstdio>

#include "Core/Objects/CObject.h"
#include "Core/System/CConsole.h"

namespace kor {

namespace {

bool isDigit(int32_t c) {
    return c >= '0' && c <= '9';
}

// Skips at most two digits at i; false when a third follows.
bool skipDigits(const CString& text, int& i) {
    int digits = 0;
    while (i < text.length() && isDigit(text.charAt(i))) {
        ++i;
        // "%123f" fails here on the third digit.
        if (++digits > 2)
            return false;
    }
    return true;
}

} // namespace

bool CValueFormat::isAccepted(const CString& text) {
    if (text.length() > 255)
        return false;
    int conversions = 0;
    for (int i = 0; i < text.length(); ++i) {
        const int32_t c = text.charAt(i);
        // Allowing only 1 to 255 lets apply narrow each character to a char without loss or an
        // early terminator.
        if (c <= 0 || c > 255)
            return false;
        if (c != '%')
            continue;
        ++i;
        // For "%%" the loop's ++i steps past the second '%'.
        if (i < text.length() && text.charAt(i) == '%')
            continue;
        // Flags may appear in any order and may repeat.
        while (i < text.length()) {
            const int32_t flag = text.charAt(i);
            if (flag != '-' && flag != '+' && flag != ' ' && flag != '#' && flag != '0')
                break;
            ++i;
        }
        if (!skipDigits(text, i))
            return false;
        if (i < text.length() && text.charAt(i) == '.') {
            ++i;
            if (!skipDigits(text, i))
                return false;
        }
        if (i >= text.length())
            return false;
        const int32_t conversion = text.charAt(i);
        // No length modifiers are accepted, so the one argument stays a double, which is what
        // apply passes to snprintf.
        if (conversion != 'f' && conversion != 'e' && conversion != 'g' && conversion != 'E' && conversion != 'G')
            return false;
        ++conversions;
    }
    // "%.2f dB" gives 1 and is accepted. "%f/%f" gives 2 and "" gives 0; both are rejected.
    return conversions == 1;
}

bool CValueFormat::set(const CString& text, const CString& ownerPath, const char* attributeName) {
    valid = isAccepted(text);
    format = valid ? text : CString();
    if (!valid && text.length() > 0) {
        CString line(ownerPath);
        line.append(": the format '");
        line.append(text);
        line.append("' of \"");
        line.append(attributeName);
        line.append("\" is not one number format; its texts stay empty.");
        CConsole::writeToLog(line);
    }
    return valid;
}

bool CValueFormat::read(const CObject& owner, const char* attributeName) {
    return set(owner.getStringAttribute(CString(attributeName), CString()), owner.getFullName(), attributeName);
}

CString CValueFormat::apply(double value, int bufferSize) const {
    if (!valid || bufferSize < 1)
        return CString();
    char buffer[256];
    const int size = bufferSize < 256 ? bufferSize : 256;
    // The format was checked to be 8-bit text without a zero.
    char narrow[256];
    const int n = format.length();
    // A valid format has at most 255 characters, so narrow[n] stays within the buffer.
    if (n >= 256)
        return CString();
    for (int i = 0; i < n; ++i)
        narrow[i] = static_cast<char>(format.charAt(i));
    narrow[n] = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // snprintf truncates any output that is longer than size.
    std::snprintf(buffer, static_cast<size_t>(size), narrow, value);
#pragma GCC diagnostic pop
    buffer[size - 1] = 0;
    return CString(buffer);
}

} // namespace kor
