#include "Platform/CoreFoundation.h"

#include <atomic>
#include <string>

// The common part of every object: its references.
struct __CFType {
    virtual ~__CFType() = default;
    std::atomic<CFIndex> references{1};
};

struct __CFString : __CFType {
    std::u16string units;
};

namespace {

__CFType* typeOf(CFTypeRef object) { return const_cast<__CFType*>(static_cast<const __CFType*>(object)); }

// Appends the UTF-16 units of a code point.
void appendCodePoint(std::u16string& units, char32_t c) {
    if (c < 0x10000) {
        units.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

bool decodeUTF8(const UInt8* bytes, CFIndex count, std::u16string& units) {
    for (CFIndex i = 0; i < count;) {
        const UInt8 lead = bytes[i];
        int more = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            c = lead & 0x07;
        } else {
            return false;
        }
        if (count - i <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            const UInt8 next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        appendCodePoint(units, c);
        i += more + 1;
    }
    return true;
}

} // namespace

CFTypeRef CFRetain(CFTypeRef object) {
    typeOf(object)->references.fetch_add(1);
    return object;
}

void CFRelease(CFTypeRef object) {
    __CFType* type = typeOf(object);
    if (type->references.fetch_sub(1) == 1)
        delete type;
}

CFIndex CFGetRetainCount(CFTypeRef object) { return typeOf(object)->references.load(); }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex count, CFStringEncoding encoding,
                                    Boolean) {
    if (count < 0 || (bytes == nullptr && count > 0))
        return nullptr;
    std::u16string units;
    switch (encoding) {
    case kCFStringEncodingISOLatin1:
        units.assign(bytes, bytes + count);
        break;
    case kCFStringEncodingASCII:
        for (CFIndex i = 0; i < count; ++i) {
            if (bytes[i] > 127)
                return nullptr;
            units.push_back(bytes[i]);
        }
        break;
    case kCFStringEncodingUTF8:
        if (!decodeUTF8(bytes, count, units))
            return nullptr;
        break;
    default:
        return nullptr;
    }
    __CFString* text = new __CFString;
    text->units = std::move(units);
    return text;
}

CFIndex CFStringGetLength(CFStringRef text) { return static_cast<CFIndex>(text->units.size()); }

void CFStringGetCharacters(CFStringRef text, CFRange range, UniChar* buffer) {
    for (CFIndex i = 0; i < range.length; ++i)
        buffer[i] = text->units[static_cast<size_t>(range.location + i)];
}

CFStringEncoding GetApplicationTextEncoding() { return kCFStringEncodingISOLatin1; }
