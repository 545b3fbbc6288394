/*
 * Gathers process-wide helpers: the application's module path, error reporting through a chain and
 * a message window, conversions between CString and UTF-8 or UTF-16, path handling over the
 * platform's file-reference calls, posting events to the main queue, and notice and confirmation
 * dialogs. The converters are the shared path: makeRef, createFolder and the dialog calls first
 * turn a CString into UTF-8 bytes or UTF-16 units, while convertFSRefToPath and getCurrentFolder
 * turn platform paths back through convertUTF8ToString. init must run after AppModuleName is set,
 * because it derives AppModulePath from it.
 */
#include "Core/System/CSystem.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Platform/CarbonEvents.h"
#include "Platform/UserNotifications.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include <unistd.h>

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CSystem")

int CSystem::IsErrorWindowEnabled = 1;
constinit CString CSystem::AppModuleName;
constinit CString CSystem::AppModulePath;

namespace {

// The byte length of a path buffer handed over by the platform.
constexpr int kPathBufferSize = 1024;

} // namespace

// AppModulePath takes everything up to and including the last '/', so "/Apps/Tool" gives "/Apps/".
// With no '/', AppModulePath is left as it was.
void CSystem::init() {
    for (int i = AppModuleName.length() - 1; i >= 0; --i)
        if (AppModuleName.charAt(i) == '/') {
            AppModulePath = AppModuleName.substr(0, i + 1);
            return;
        }
}

namespace {

const char* const ErrorWindowTitle = "Korvalo Application Message";
const char* const ErrorWindowText =
    "An issue happened in the application. If it persists, please copy the details shown below and send them "
    "by e-mail to Korvalo support.";

} // namespace

// Echoes the chain to the log and, when the error window is enabled, also collects its lines, one
// per row, as the window's details; a zero code shows "<no details>" instead.
void CSystem::echoErrorCodeInfo(unsigned long& code) {
    CString details;
    if (code) {
        CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
        info->echoLines();
        if (IsErrorWindowEnabled) {
            for (int i = 0; i < info->lines.getCount(); ++i) {
                details.append(info->lines[i]);
                details.append("\n");
            }
        }
        CErrorCodeInfo::release(code);
        // The chain is gone: the caller's code must not designate it any more.
        code = 0;
    } else if (IsErrorWindowEnabled) {
        details = "<no details>";
    }
    if (IsErrorWindowEnabled)
        showErrorMessage(CString(ErrorWindowTitle), CString(ErrorWindowText), details);
}

void CSystem::showErrorMessage(const CString& title, const CString& text, const CString& details) {}

// Passes every event on to the next handler unchanged.
OSStatus ErrorWindow_MainWndProc(EventHandlerCallRef callRef, EventRef event, void* userData) {
    return CallNextEventHandler(callRef, event);
}

namespace {

// The UTF-8 bytes of one character; 0 for one that cannot be converted.
int utf8Length(uint32_t c) {
    // Zero, surrogate halves and values past the Unicode range count as not convertible. For
    // example, 0xE9 is below 0x800, so it takes 2 bytes.
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

void CSystem::convertStringToUTF8(const CString& text,
                                  CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& utf8) {
    const int length = text.length();
    // The size is counted in long long so that a long text of four-byte characters cannot overflow
    // int before the INT_MAX check; an unconvertible character still takes one byte.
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
        // An unconvertible character becomes one placeholder byte, matching the one byte counted
        // for it above.
        case 0:
            *out++ = 0x5F;
            break;
        case 1:
            *out++ = static_cast<unsigned char>(c);
            break;
        // For 0xE9, the first byte is 0xC0 | (0xE9 >> 6) = 0xC3 and the second is 0x80 | 0x29 =
        // 0xA9.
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

namespace {

// Makes text from code values: 8-bit when every value fits, else 32-bit.
void assignCharacters(const std::vector<uint32_t>& chars, CString& text) {
    // Each value is copied unchanged into the unit vector, so the 8-bit branch is taken only when
    // no value exceeds 255.
    bool wide = false;
    for (uint32_t c : chars)
        wide |= c > 255;
    if (wide) {
        std::vector<wchar_t> units(chars.begin(), chars.end());
        text.assign(units.data(), static_cast<int>(units.size()));
    } else {
        std::vector<char> bytes(chars.begin(), chars.end());
        text.assign(bytes.data(), static_cast<int>(bytes.size()));
    }
}

// Searches backwards from index `from` down to 0 and returns -1 when the character is absent.
int lastIndexOf(const CString& text, int32_t c, int from) {
    for (int i = from; i >= 0; --i)
        if (text.charAt(i) == c)
            return i;
    return -1;
}

// Returns the first index where the bytes of `what` appear in text, comparing each byte as
// unsigned; it returns -1 when they are absent or longer than text.
int indexOf(const CString& text, const char* what) {
    const int n = static_cast<int>(std::strlen(what));
    for (int i = 0; i + n <= text.length(); ++i) {
        int k = 0;
        while (k < n && text.charAt(i + k) == static_cast<unsigned char>(what[k]))
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// Resolves a CString path through its UTF-8 form; the result is true only when the platform call
// succeeds.
bool makeRef(const CString& path, FSRef& ref, Boolean& isFolder) {
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> utf8;
    CSystem::convertStringToUTF8(path, utf8);
    return FSPathMakeRef(utf8.getData(), &ref, &isFolder) == noErr;
}

} // namespace

void CSystem::convertUTF8ToString(const unsigned char* bytes, int count, CString& text) {
    std::vector<uint32_t> chars;
    chars.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    int i = 0;
    while (i < count) {
        const unsigned char lead = bytes[i];
        uint32_t c;
        int more;
        // For example, in C3 A9 the lead byte is 0xC3, so c = 0x03 and one continuation byte
        // follows; (0x03 << 6) | 0x29 = 0xE9.
        if (lead < 0x80) {
            c = lead;
            more = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1Fu;
            more = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0Fu;
            more = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07u;
            more = 3;
        } else {
            // Stray continuation bytes and lead bytes above 0xF7 are skipped one at a time.
            ++i; // a byte that cannot start a character
            continue;
        }
        // The continuation bytes would run past count, so the incomplete last character is dropped
        // and decoding stops.
        if (more > count - 1 - i)
            break; // cut off by the end of the data
        for (int k = 1; k <= more; ++k)
            c = (c << 6) | (bytes[i + k] & 0x3Fu);
        chars.push_back(c);
        i += more + 1;
    }
    assignCharacters(chars, text);
}

void CSystem::convertStringToUTF16(const CString& text, std::u16string& units) {
    units.clear();
    units.reserve(static_cast<size_t>(text.length()));
    for (int i = 0; i < text.length(); ++i) {
        const uint32_t c = static_cast<uint32_t>(text.charAt(i));
        // A character below 0x10000 is one unit; above that, a surrogate pair is built. For
        // U+1F600, subtracting 0x10000 leaves 0xF600, whose top ten bits, 0x3D, give 0xD83D and
        // whose low ten bits, 0x200, give 0xDE00.
        if (c < 0x10000) {
            units.push_back(static_cast<char16_t>(c));
        } else if (c <= 0x10FFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(u'_');
        }
    }
}

void CSystem::convertUTF16ToString(const char16_t* units, int count, CString& text) {
    std::vector<uint32_t> chars;
    chars.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        const uint32_t u = units[i];
        // A high half joins with a following low half into one character; a half without its
        // partner is kept as its own value.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            chars.push_back(0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            chars.push_back(u);
        }
    }
    assignCharacters(chars, text);
}

bool CSystem::convertFSRefToPath(const FSRef& ref, CString& path) {
    // The platform writes a terminated UTF-8 path into the fixed buffer, and its strlen is the
    // byte count that gets decoded.
    UInt8 buffer[kPathBufferSize];
    if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr)
        return false;
    convertUTF8ToString(buffer, static_cast<int>(std::strlen(reinterpret_cast<const char*>(buffer))), path);
    return true;
}

bool CSystem::isFolderExists(const CString& path) {
    FSRef ref;
    Boolean isFolder = 0;
    return makeRef(path, ref, isFolder) && isFolder;
}

bool CSystem::createFolder(const CString& path) {
    if (path.empty())
        return false;
    // Both '/' and '\' split components, but built always joins them with '/'.
    const auto isSeparator = [&path](int i) { return path.charAt(i) == '/' || path.charAt(i) == '\\'; };
    CString built;
    int i = 0;
    // A leading separator makes the path absolute: built starts as "/" and any repeated separators
    // are skipped.
    if (isSeparator(0)) {
        built = "/";
        while (i < path.length() && isSeparator(i))
            ++i;
    }
    while (i < path.length()) {
        const int start = i;
        while (i < path.length() && !isSeparator(i))
            ++i;
        built.append(path.substr(start, i - start));
        while (i < path.length() && isSeparator(i))
            ++i;
        // Each missing prefix is created inside its parent, which an earlier pass made or found,
        // so "/a/b/c" creates a, then b, then c. Any failure returns false and leaves the folders
        // made so far.
        if (!isFolderExists(built)) {
            CString parent, name;
            expandPath(built, parent, name);
            FSRef parentRef;
            Boolean parentIsFolder = 0;
            if (!makeRef(parent, parentRef, parentIsFolder) || !parentIsFolder)
                return false;
            std::u16string units;
            convertStringToUTF16(name, units);
            if (FSCreateDirectoryUnicode(&parentRef, units.size(), reinterpret_cast<const UniChar*>(units.data()),
                                         kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr) != noErr)
                return false;
        }
        // The separator is added after the check, so each prefix that gets checked has no trailing
        // '/'.
        built.append("/");
    }
    return true;
}

// For example, "/a/b" gives "/a" and "b", "/a/b/" gives "/a" and "b", "/b" gives "/" and "b", and
// "b" gives "." and "b".
void CSystem::expandPath(const CString& path, CString& folder, CString& name) {
    const int length = path.length();
    const int slash = lastIndexOf(path, '/', length - 1);
    if (slash < 0) {
        folder = ".";
        name = path;
    } else if (slash == 0) {
        folder = "/";
        name = path.substr(1, -1);
    } else if (slash == length - 1) {
        // A path naming a folder: the component before the trailing "/".
        const int before = lastIndexOf(path, '/', length - 2);
        // For "/a/b/", before is 2, so name is the one character at index 3 and folder is "/a".
        name = path.substr(before + 1, length - 2 - before);
        folder = before < 0 ? CString(".") : before == 0 ? CString("/") : path.substr(0, before);
    } else {
        folder = path.substr(0, slash);
        name = path.substr(slash + 1, -1);
    }
}

// Resolves the working directory through a file reference and back, so the result is the
// platform's own form of the path; any failure, or a result that is not a folder, gives an empty
// string.
CString CSystem::getCurrentFolder() {
    char buffer[kPathBufferSize];
    if (!getcwd(buffer, sizeof buffer))
        return CString();
    FSRef ref;
    Boolean isFolder = 0;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(buffer), &ref, &isFolder) != noErr || !isFolder)
        return CString();
    CString path;
    if (!convertFSRefToPath(ref, path))
        return CString();
    return path;
}

// A relative name is joined onto the current folder; then the "/./" pieces are removed, and each
// "../" removes itself along with the component before it.
CString CSystem::getFullFileName(const CString& name) {
    if (name.empty())
        return CString();
    CString text;
    if (name.charAt(0) == '/') {
        text = name;
    } else {
        text = getCurrentFolder();
        text.append("/");
        text.append(name);
    }
    for (int at = indexOf(text, "/./"); at >= 0; at = indexOf(text, "/./"))
        text = text.substr(0, at) + text.substr(at + 2, -1);
    // Each step removes at least the three characters of "../", so this ends.
    for (int at = indexOf(text, "../"); at >= 0; at = indexOf(text, "../")) {
        // For "/x/y/../z", "../" is at index 5 and the '/' before "y" is at index 2, so text
        // becomes "/x/" + "z" = "/x/z".
        const int slash = at >= 2 ? lastIndexOf(text, '/', at - 2) : -1;
        if (slash >= 0)
            text = text.substr(0, slash + 1) + text.substr(at + 3, -1);
        else // nothing to climb out of: the "../" goes
            text = text.substr(0, at) + text.substr(at + 3, -1);
    }
    return text;
}

unsigned long CSystem::collectFiles(const CString& folder, bool, bool, CStructArray<CDirectoryElement, 32>&) {
    CString path = folder;
    if (path.empty() || path.charAt(path.length() - 1) != '/')
        path.append("/");
    return 0;
}

unsigned long CSystem::sendEvent(WindowRef window, unsigned long eventClass, unsigned long eventKind,
                                 unsigned long paramName, unsigned long value) {
    // Once the event is created, it is released on every later path. Each parameter step runs only
    // when the one before it succeeded, and the first failure is the one raised.
    EventRef event = nullptr;
    OSStatus result = CreateEvent(nullptr, static_cast<UInt32>(eventClass), static_cast<UInt32>(eventKind), 0,
                                  kEventAttributeNone, &event);
    if (result != noErr)
        return thisSource.raise(
            "@korstr_CSystem_sendEvent_CreateEventError Unable to create event (error %1).",
            itos(result, 0, 10));
    unsigned long error = 0;
    // The value is carried as a 32-bit parameter, so only its low 32 bits reach the handler.
    const UInt32 value32 = static_cast<UInt32>(value);
    const EventTargetRef target = GetWindowEventTarget(window);
    result = SetEventParameter(event, static_cast<EventParamName>(paramName), typeUInt32, sizeof value32, &value32);
    if (result != noErr) {
        error = thisSource.raise(
            "@korstr_CSystem_sendEvent_SetEventIndexError Unable to set event index parameter (error %1).",
            itos(result, 0, 10));
    } else if ((result = SetEventParameter(event, kEventParamPostTarget, typeEventTargetRef, sizeof target,
                                           &target)) != noErr) {
        error = thisSource.raise(
            "@korstr_CSystem_sendEvent_SetEventTargetError Unable to set event target parameter (error %1).",
            itos(result, 0, 10));
    } else if ((result = PostEventToQueue(GetMainEventQueue(), event, kEventPriorityHigh)) != noErr) {
        error = thisSource.raise(
            "@korstr_CSystem_sendEvent_PostEvent Unable to post event to the queue (error %1).",
            itos(result, 0, 10));
    }
    ReleaseEvent(event);
    return error;
}

void CSystem::showMessage(const CString& title, const CString& text, bool caution) {
    std::u16string header, message;
    convertStringToUTF16(title, header);
    convertStringToUTF16(text, message);
    // caution only chooses the alert level of the notice.
    CFUserNotificationDisplayNotice(0, caution ? kCFUserNotificationCautionAlertLevel : kCFUserNotificationNoteAlertLevel,
                                    nullptr, nullptr, nullptr, header, message, nullptr);
}

bool CSystem::showConfirmation(const CString& title, const CString& text, const CString& defaultButton,
                               const CString& alternateButton) {
    std::u16string header, message, defaultTitle, alternateTitle;
    convertStringToUTF16(title, header);
    convertStringToUTF16(text, message);
    convertStringToUTF16(defaultButton, defaultTitle);
    convertStringToUTF16(alternateButton, alternateTitle);
    CFOptionFlags response = kCFUserNotificationCancelResponse;
    const SInt32 shown = CFUserNotificationDisplayAlert(0, kCFUserNotificationNoteAlertLevel, nullptr, nullptr, nullptr,
                                                        header, message, &defaultTitle, &alternateTitle, nullptr,
                                                        &response);
    // The result is true only when the alert was shown and the low two bits of the response name
    // the default button; the alternate button, or a failure to show the alert, gives false.
    return shown == 0 && (response & 3) == kCFUserNotificationDefaultResponse;
}

} // namespace kor
