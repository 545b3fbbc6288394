#pragma once
// The CoreFoundation subset that the system's code calls: reference-counted
// objects (CFRetain, CFRelease), strings, data, numbers, arrays and dictionaries.
// These are the objects that cross between a plug-in module and its host (saved
// state, names, preset lists), so they live in the shared platform library: an
// object made on one side is released by whichever side owns it.
//
// A string holds UTF-16 units. Strings, data and numbers are immutable; arrays and
// dictionaries made mutable may be changed by their owner, on one thread at a time.
#include "Platform/MacTypes.h"

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef UInt32 CFStringEncoding;
typedef UInt16 UniChar;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFData* CFDataRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
// A string, data, number, array or dictionary.
typedef CFTypeRef CFPropertyListRef;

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

// Absolute time in seconds: the main event loop's clock (EventLoop.h), so that
// the loop's advance moves everything that animates by it.
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;
CFAbsoluteTime CFAbsoluteTimeGetCurrent();

// Adds a reference; returns the object.
CFTypeRef CFRetain(CFTypeRef object);
// Drops a reference; the object goes with the last one. Null is not allowed.
void CFRelease(CFTypeRef object);
// The references an object holds (a query of this stand-in).
CFIndex CFGetRetainCount(CFTypeRef object);
// The kind of an object, compared against the kinds' own ids below.
CFTypeID CFGetTypeID(CFTypeRef object);
CFTypeID CFStringGetTypeID();
CFTypeID CFDataGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFArrayGetTypeID();
CFTypeID CFDictionaryGetTypeID();
// Whether two objects have the same kind and content (strings by their units, data
// by their bytes, numbers by value, arrays and dictionaries item by item).
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef object);

// ---- Strings ----

// A string of the bytes in the encoding: Latin-1 maps each byte to one character,
// ASCII refuses bytes above 127, UTF-8 refuses malformed sequences (null for a
// refused text or another encoding). A byte-order mark is not looked for.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const UInt8* bytes, CFIndex count,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
// The same for a zero-terminated text.
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
// The number of UTF-16 units.
CFIndex CFStringGetLength(CFStringRef text);
// Copies the units of the range into buffer.
void CFStringGetCharacters(CFStringRef text, CFRange range, UniChar* buffer);
// Writes the string zero-terminated into buffer (size bytes with the terminator) in
// the encoding. False, with an empty buffer, when it does not fit or a character has
// no form in the encoding (ASCII: above 127; Latin-1: above 255).
Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex size, CFStringEncoding encoding);
// A constant string: one object per text for the life of the process, which
// CFRetain and CFRelease leave alone. The text must be ASCII.
CFStringRef __CFStringMakeConstantString(const char* text);
#define CFSTR(text) __CFStringMakeConstantString("" text "")

// The encoding of the application's 8-bit text: here the 8-bit characters are the
// first 256 code points, so Latin-1.
CFStringEncoding GetApplicationTextEncoding();

// ---- Data ----

// A copy of count bytes (null for a negative count, or null bytes with a count).
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex count);
CFIndex CFDataGetLength(CFDataRef data);
// The bytes (valid while the object lives; not null, also for no bytes).
const UInt8* CFDataGetBytePtr(CFDataRef data);

// ---- Numbers ----

typedef CFIndex CFNumberType;
enum : CFNumberType {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
};
// A number holding the value at valuePtr, read as the given type (null for another type).
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void* valuePtr);
// The type the number was made with.
CFNumberType CFNumberGetType(CFNumberRef number);
// Writes the value as the given type into valuePtr; false when the conversion loses
// something (a fraction, a value outside the type's range, a non-finite value as an
// integer), in which case the nearest value is written (0 for NaN).
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);

// ---- Arrays ----

typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef Boolean (*CFArrayEqualCallBack)(const void* a, const void* b);
// How an array treats its values; null callbacks (or no callbacks at all) keep the
// value as a plain pointer.
struct CFArrayCallBacks {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayEqualCallBack equal;
};
// Values are CoreFoundation objects: retained while held, compared with CFEqual.
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex count,
                         const CFArrayCallBacks* callBacks);
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity, const CFArrayCallBacks* callBacks);
CFIndex CFArrayGetCount(CFArrayRef array);
// The value at index; null for an index outside the array.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
void CFArrayAppendValue(CFMutableArrayRef array, const void* value);

// ---- Dictionaries ----

typedef const void* (*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void* a, const void* b);
struct CFDictionaryKeyCallBacks {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryEqualCallBack equal;
};
struct CFDictionaryValueCallBacks {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryEqualCallBack equal;
};
// Keys and values are CoreFoundation objects: retained while held, keys compared
// with CFEqual.
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
// The value under key, null when there is none.
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);
Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key);
// Adds the pair or replaces the value of an equal key.
void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key);
// Copies every key and value, in the order the pairs were added; either may be null.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values);
