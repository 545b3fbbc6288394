#pragma once
// The CoreFoundation subset that the system's code calls: reference-counted
// objects (CFRetain, CFRelease) and immutable strings made from bytes in an
// encoding. A string holds UTF-16 units. More object kinds join as they are needed.
#include "Platform/MacTypes.h"

typedef long CFIndex;
typedef UInt32 CFStringEncoding;
typedef UInt16 UniChar;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

enum : CFStringEncoding {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100,
};

// The default allocator (null).
#define kCFAllocatorDefault (static_cast<CFAllocatorRef>(nullptr))

// Adds a reference; returns the object.
CFTypeRef CFRetain(CFTypeRef object);
// Drops a reference; the object goes with the last one. Null is not allowed.
void CFRelease(CFTypeRef object);
// The references an object holds (a query of this stand-in).
CFIndex CFGetRetainCount(CFTypeRef object);

// A string of the bytes in the encoding: Latin-1 maps each byte to one character,
// ASCII refuses bytes above 127, UTF-8 refuses malformed sequences (null for a
// refused text or another encoding). A byte-order mark is not looked for.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const UInt8* bytes, CFIndex count,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
// The number of UTF-16 units.
CFIndex CFStringGetLength(CFStringRef text);
// Copies the units of the range into buffer.
void CFStringGetCharacters(CFStringRef text, CFRange range, UniChar* buffer);

// The encoding of the application's 8-bit text: here the 8-bit characters are the
// first 256 code points, so Latin-1.
CFStringEncoding GetApplicationTextEncoding();
