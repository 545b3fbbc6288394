/*
 * Implements CSystem's static services. The error reporter logs a code's chain, collects its lines
 * for the error window and then releases the chain. The UTF-8 encoder makes one pass to size the
 * buffer exactly and a second pass to fill it. The path splitter cuts at the last slash.
 */
#include "Core/CSystem.h"

#include "Core/CErrorCodeInfo.h"

#include <climits>
#include <new>

namespace kor {

int CSystem::IsErrorWindowEnabled = 1;

namespace {

const char* const ErrorWindowTitle = "Korvalo Application Message";
const char* const ErrorWindowText =
    "An issue happened in the application. If it persists, please copy the details shown below and send them "
    "by e-mail to Korvalo support.";

} // namespace

void CSystem::echoErrorCodeInfo(unsigned long& code) {
    CString details;
    // A zero code skips the chain lookup and release entirely; only the window's placeholder
    // details remain.
    if (code) {
        CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
        info->echoLines();
        if (IsErrorWindowEnabled) {
            for (int i = 0; i < info->lines.getCount(); ++i) {
                details.append(info->lines[i]);
                details.append("\n");
            }
        }
        // Released only after its lines have been appended to details, since the chain is not used
        // afterwards.
        CErrorCodeInfo::release(code);
    } else if (IsErrorWindowEnabled) {
        details = "<no details>";
    }
    if (IsErrorWindowEnabled)
        showErrorMessage(CString(ErrorWindowTitle), CString(ErrorWindowText), details);
}

void CSystem::showErrorMessage(const CString& title, const CString& text, const CString& details) {}

namespace {

// The UTF-8 bytes of one character; 0 for one that cannot be converted.
int utf8Length(uint32_t c) {
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

void CSystem::convertStringToUTF8(const CString& text,
                                  CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& utf8) {
    const int length = text.length();
    // Sized as long long so that up to four bytes per character cannot overflow before the INT_MAX
    // check; each unconvertible character counts one byte for its replacement.
    long long size = 1; // the terminator
    for (int i = 0; i < length; ++i) {
        const int n = utf8Length(static_cast<uint32_t>(text.charAt(i)));
        size += n ? n : 1;
    }
    if (size > INT_MAX)
        throw std::bad_alloc();
    utf8.realloc(static_cast<int>(size));
    unsigned char* out = utf8.getData();
    for (int i = 0; i < length; ++i) {
        const uint32_t c = static_cast<uint32_t>(text.charAt(i));
        switch (utf8Length(c)) {
        // The one-byte "_" replacement, matching the single byte the sizing pass counted.
        case 0:
            *out++ = 0x5F;
            break;
        case 1:
            *out++ = static_cast<unsigned char>(c);
            break;
        // For U+00E9, c >> 6 is 3 and c & 0x3F is 0x29, giving the bytes 0xC3 0xA9.
        case 2:
            *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            break;
        case 3:
            *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            break;
        default:
            *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            break;
        }
    }
    *out = 0;
}

void CSystem::expandPath(const CString& path, CString& folder, CString& name) {
    int slash = -1;
    for (int i = path.length() - 1; i >= 0; --i)
        if (path.charAt(i) == '/') {
            slash = i;
            break;
        }
    // "/a/b.txt" finds the slash at index 2, giving folder "/a" and name "b.txt"; "/x" hits the
    // slash == 0 case and gives folder "/".
    if (slash < 0) {
        folder = ".";
        name = path;
    } else if (slash == 0) {
        folder = "/";
        name = path.substr(1, -1);
    } else {
        folder = path.substr(0, slash);
        name = path.substr(slash + 1, -1);
    }
}

} // namespace kor
