/*
 * Implements reference-counted strings, data, numbers, arrays and dictionaries behind opaque
 * handles, each a heap object derived from __CFType that carries its kind and an atomic count.
 * Creation functions return objects holding one reference. CFRelease deletes through the virtual
 * destructor when the count reaches zero, and the container destructors then release their items
 * through the callbacks chosen at creation. Strings are stored as UTF-16 and converted from and to
 * Latin-1, ASCII or UTF-8 only at the edges. Numbers keep either an int64 or a double and convert
 * on read with range checks, while CFEqual and CFHash switch on the kind to compare and hash
 * content.
 */
#include "Platform/CoreFoundation.h"

#include "Platform/EventLoop.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The ids only need to differ between kinds: CFGetTypeID returns the stored one, and the
// CF...GetTypeID functions below return the same values for callers to compare against.
enum TypeId : CFTypeID {
    kStringTypeId = 7,
    kDataTypeId = 20,
    kNumberTypeId = 22,
    kArrayTypeId = 19,
    kDictionaryTypeId = 18,
};

} // namespace

// The common part of every object: its kind and its references. A constant object
// (CFSTR) ignores CFRetain and CFRelease.
struct __CFType {
    explicit __CFType(CFTypeID kind) : typeId(kind) {}
    virtual ~__CFType() = default;
    const CFTypeID typeId;
    // Set only for constant strings; CFRetain and CFRelease then leave the count alone, so such an
    // object is never deleted.
    bool immortal = false;
    // Starts at 1 for the reference the creator receives; atomic so retains and releases on
    // different threads do not lose counts.
    std::atomic<CFIndex> references{1};
};

struct __CFString : __CFType {
    __CFString() : __CFType(kStringTypeId) {}
    // UTF-16 code units: a character above U+FFFF takes a surrogate pair, so lengths and ranges
    // count units, not characters.
    std::u16string units;
};

struct __CFData : __CFType {
    __CFData() : __CFType(kDataTypeId) {}
    std::vector<UInt8> bytes;
};

struct __CFNumber : __CFType {
    __CFNumber() : __CFType(kNumberTypeId) {}
    // The type passed at creation, returned by CFNumberGetType; it does not decide how the value
    // is stored.
    CFNumberType type = kCFNumberSInt32Type;
    // Selects which of integer or real holds the value; the other one stays 0.
    bool isFloat = false;
    int64_t integer = 0;
    double real = 0.0;
};

// How a container treats its items: retain and release, or plain pointers.
struct ItemCallBacks {
    // Any pointer may be null: a null retain keeps the pointer as given, a null release does
    // nothing, and a null equal leaves only pointer identity.
    const void* (*retain)(CFAllocatorRef, const void*) = nullptr;
    void (*release)(CFAllocatorRef, const void*) = nullptr;
    Boolean (*equal)(const void*, const void*) = nullptr;

    // The stored pointer is whatever retain returns, which need not be the argument; the allocator
    // is passed as null.
    const void* hold(const void* value) const { return retain != nullptr ? retain(nullptr, value) : value; }
    void drop(const void* value) const {
        if (release != nullptr)
            release(nullptr, value);
    }
    bool same(const void* a, const void* b) const {
        // Identical pointers match even when both are null, and equal is called only with two
        // non-null pointers.
        return a == b || (equal != nullptr && a != nullptr && b != nullptr && equal(a, b));
    }
};

struct __CFArray : __CFType {
    __CFArray() : __CFType(kArrayTypeId) {}
    // Reached from CFRelease's delete through the virtual destructor; each held value is released
    // once.
    ~__CFArray() override {
        for (const void* value : values)
            callBacks.drop(value);
    }
    ItemCallBacks callBacks;
    std::vector<const void*> values;
};

struct __CFDictionary : __CFType {
    __CFDictionary() : __CFType(kDictionaryTypeId) {}
    ~__CFDictionary() override {
        for (const auto& [key, value] : pairs) {
            keyCallBacks.drop(key);
            valueCallBacks.drop(value);
        }
    }
    // The pair with an equal key, or pairs.end().
    std::vector<std::pair<const void*, const void*>>::iterator find(const void* key) {
        // Linear scan in insertion order, so a lookup costs time in proportion to the pair count;
        // SetValue never adds a second equal key, so the first match is the only one.
        for (auto it = pairs.begin(); it != pairs.end(); ++it)
            if (keyCallBacks.same(it->first, key))
                return it;
        return pairs.end();
    }
    ItemCallBacks keyCallBacks;
    ItemCallBacks valueCallBacks;
    // In the order the pairs were added: a saved dictionary reads back the same way.
    std::vector<std::pair<const void*, const void*>> pairs;
};

namespace {

// Casting away const lets CFRetain and CFRelease change the count through the const handles
// callers hold.
__CFType* typeOf(CFTypeRef object) { return const_cast<__CFType*>(static_cast<const __CFType*>(object)); }

// Appends the UTF-16 units of a code point.
void appendCodePoint(std::u16string& units, char32_t c) {
    // Above U+FFFF the code point minus 0x10000 splits into high and low 10 bits: U+1F600 gives
    // 0xF600, then 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (c < 0x10000) {
        units.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Decodes sequence by sequence and fails on the first bad one, leaving units partly filled; the
// caller discards it. For C3 A9 the lead gives 3 with one continuation byte, then (3 << 6) | 0x29
// = 0xE9, so one unit 0x00E9.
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
        // With count - i bytes left, the lead plus its continuation bytes must all fit; E2 82 at
        // the end of the input fails here.
        if (count - i <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            const UInt8 next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Rejects overlong forms by the smallest code point for each length (C0 80 decodes to 0,
        // below 0x80), values past U+10FFFF and surrogate code points.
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
    // The object must not be null: typeOf's result is dereferenced directly.
    __CFType* type = typeOf(object);
    if (!type->immortal)
        type->references.fetch_add(1);
    return object;
}

void CFRelease(CFTypeRef object) {
    __CFType* type = typeOf(object);
    // fetch_sub returns the count before the decrement, so only the call that takes it from 1 to 0
    // deletes.
    if (!type->immortal && type->references.fetch_sub(1) == 1)
        delete type;
}

// A constant string reports 1 because its count is never changed.
CFIndex CFGetRetainCount(CFTypeRef object) { return typeOf(object)->references.load(); }

CFTypeID CFGetTypeID(CFTypeRef object) { return typeOf(object)->typeId; }
CFTypeID CFStringGetTypeID() { return kStringTypeId; }
CFTypeID CFDataGetTypeID() { return kDataTypeId; }
CFTypeID CFNumberGetTypeID() { return kNumberTypeId; }
CFTypeID CFArrayGetTypeID() { return kArrayTypeId; }
CFTypeID CFDictionaryGetTypeID() { return kDictionaryTypeId; }

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    const __CFType* x = typeOf(a);
    const __CFType* y = typeOf(b);
    if (x->typeId != y->typeId)
        return false;
    switch (x->typeId) {
    case kStringTypeId:
        return static_cast<const __CFString*>(x)->units == static_cast<const __CFString*>(y)->units;
    case kDataTypeId:
        return static_cast<const __CFData*>(x)->bytes == static_cast<const __CFData*>(y)->bytes;
    case kNumberTypeId: {
        const auto* m = static_cast<const __CFNumber*>(x);
        const auto* n = static_cast<const __CFNumber*>(y);
        // Two integers compare exactly; if either side is a double both compare as doubles, so the
        // int 3 equals the double 3.0.
        if (!m->isFloat && !n->isFloat)
            return m->integer == n->integer;
        const double p = m->isFloat ? m->real : static_cast<double>(m->integer);
        const double q = n->isFloat ? n->real : static_cast<double>(n->integer);
        return p == q;
    }
    case kArrayTypeId: {
        const auto* m = static_cast<const __CFArray*>(x);
        const auto* n = static_cast<const __CFArray*>(y);
        // Arrays compare position by position using the first array's equal callback.
        if (m->values.size() != n->values.size())
            return false;
        for (size_t i = 0; i < m->values.size(); ++i)
            if (!m->callBacks.same(m->values[i], n->values[i]))
                return false;
        return true;
    }
    case kDictionaryTypeId: {
        const auto* m = static_cast<const __CFDictionary*>(x);
        // const_cast because find is a non-const member; the lookup changes nothing. Each key of
        // the first dictionary is looked up with the second one's key callbacks and its value
        // compared with the first one's value callbacks, so insertion order does not matter.
        auto* n = const_cast<__CFDictionary*>(static_cast<const __CFDictionary*>(y));
        if (m->pairs.size() != n->pairs.size())
            return false;
        for (const auto& [key, value] : m->pairs) {
            const auto it = n->find(key);
            if (it == n->pairs.end() || !m->valueCallBacks.same(value, it->second))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

CFHashCode CFHash(CFTypeRef object) {
    const __CFType* type = typeOf(object);
    // FNV-1a over the content bytes: each byte is xored into the hash and the hash is then
    // multiplied by the prime.
    CFHashCode hash = 14695981039346656037ul;
    const auto mix = [&hash](const void* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            hash ^= static_cast<const unsigned char*>(bytes)[i];
            hash *= 1099511628211ul;
        }
    };
    switch (type->typeId) {
    case kStringTypeId: {
        const std::u16string& units = static_cast<const __CFString*>(type)->units;
        mix(units.data(), units.size() * sizeof(char16_t));
        break;
    }
    case kDataTypeId: {
        const std::vector<UInt8>& bytes = static_cast<const __CFData*>(type)->bytes;
        mix(bytes.data(), bytes.size());
        break;
    }
    case kNumberTypeId: {
        // Equal numbers hash alike whatever their type.
        const auto* number = static_cast<const __CFNumber*>(type);
        // Hashing every number as a double keeps hashes in step with CFEqual, which treats 3 and
        // 3.0 as equal.
        const double value = number->isFloat ? number->real : static_cast<double>(number->integer);
        mix(&value, sizeof value);
        break;
    }
    default:
        // Arrays, dictionaries and any other kind hash by address.
        hash = static_cast<CFHashCode>(reinterpret_cast<uintptr_t>(object));
        break;
    }
    return hash;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex count, CFStringEncoding encoding,
                                    Boolean) {
    // A negative count, or missing bytes with a positive count, returns null; an empty input makes
    // an empty string.
    if (count < 0 || (bytes == nullptr && count > 0))
        return nullptr;
    std::u16string units;
    switch (encoding) {
    case kCFStringEncodingISOLatin1:
        // A Latin-1 byte value equals its code point, so each byte becomes one unit unchanged:
        // 0xE9 gives U+00E9.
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
        // Any other encoding, MacRoman included, returns null.
        return nullptr;
    }
    __CFString* text = new __CFString;
    text->units = std::move(units);
    return text;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding) {
    if (text == nullptr)
        return nullptr;
    // The length comes from strlen, so the text ends at its first zero byte.
    return CFStringCreateWithBytes(allocator, reinterpret_cast<const UInt8*>(text),
                                   static_cast<CFIndex>(std::strlen(text)), encoding, false);
}

CFIndex CFStringGetLength(CFStringRef text) { return static_cast<CFIndex>(text->units.size()); }

void CFStringGetCharacters(CFStringRef text, CFRange range, UniChar* buffer) {
    // The caller keeps the range inside the string and the buffer at least range.length units
    // long; neither is checked.
    for (CFIndex i = 0; i < range.length; ++i)
        buffer[i] = text->units[static_cast<size_t>(range.location + i)];
}

Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex size, CFStringEncoding encoding) {
    if (buffer == nullptr || size <= 0)
        return false;
    // The whole string is encoded into bytes first, so the buffer is written only once the result
    // is known to fit.
    std::string bytes;
    const std::u16string& units = text->units;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate followed by a low one merges into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        bool ok = true;
        switch (encoding) {
        case kCFStringEncodingASCII:
            ok = c < 0x80;
            if (ok)
                bytes.push_back(static_cast<char>(c));
            break;
        case kCFStringEncodingISOLatin1:
            ok = c < 0x100;
            if (ok)
                bytes.push_back(static_cast<char>(c));
            break;
        case kCFStringEncodingUTF8:
            if (c >= 0xD800 && c <= 0xDFFF) {
                ok = false; // an unpaired surrogate has no UTF-8 form
            } else if (c < 0x80) {
                bytes.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
                bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
                bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
                bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
            break;
        default:
            ok = false;
            break;
        }
        if (!ok) {
            buffer[0] = '\0';
            return false;
        }
    }
    // The terminator needs one more byte: "abc" needs a size of 4, and a size of 3 fails with an
    // empty buffer.
    if (static_cast<CFIndex>(bytes.size()) >= size) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return true;
}

CFStringRef __CFStringMakeConstantString(const char* text) {
    // Never destroyed: constant strings may be used from static destructors.
    static std::mutex* lock = new std::mutex;
    // Keyed by the text, so every CFSTR with the same text returns the same object; the mutex
    // serializes lookup and insertion.
    static std::map<std::string, __CFString*>* strings = new std::map<std::string, __CFString*>;
    std::lock_guard<std::mutex> guard(*lock);
    // operator[] inserts a null entry for a new text, and entry refers into the map, so filling it
    // stores the string there.
    __CFString*& entry = (*strings)[text];
    if (entry == nullptr) {
        entry = new __CFString;
        for (const char* c = text; *c != '\0'; ++c)
            entry->units.push_back(static_cast<unsigned char>(*c));
        entry->immortal = true;
    }
    return entry;
}

CFStringEncoding GetApplicationTextEncoding() { return kCFStringEncodingISOLatin1; }

// ---- Data ----

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex count) {
    // Same argument checks as the string creators; a count of 0 makes an empty object.
    if (count < 0 || (bytes == nullptr && count > 0))
        return nullptr;
    __CFData* data = new __CFData;
    data->bytes.assign(bytes, bytes + count);
    return data;
}

CFIndex CFDataGetLength(CFDataRef data) { return static_cast<CFIndex>(data->bytes.size()); }

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    static const UInt8 kNoBytes = 0;
    // An empty vector's data() may be null; the static byte keeps the result non-null.
    return data->bytes.empty() ? &kNoBytes : data->bytes.data();
}

// ---- Numbers ----

namespace {

template <typename T> bool readAs(const void* valuePtr, __CFNumber& number) {
    T value;
    // memcpy reads the value whatever the alignment of valuePtr. Integers widen to int64 with
    // isFloat left false; floats widen to double, which holds every float exactly.
    std::memcpy(&value, valuePtr, sizeof value);
    if constexpr (std::is_floating_point_v<T>) {
        number.isFloat = true;
        number.real = static_cast<double>(value);
    } else {
        number.integer = static_cast<int64_t>(value);
    }
    return true;
}

// Stores an integer of type T; false when the value did not fit.
template <typename T> bool writeInteger(const __CFNumber& number, void* valuePtr) {
    // Both bounds are powers of two, exact as doubles: [kLow, kEnd) is the range.
    constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
    // For int8_t, kLow is -128 and kEnd is 128: 127.5 converts to 127 and reports false, and 128.0
    // clamps to 127.
    constexpr double kEnd = -kLow;
    T value = 0;
    bool exact = true;
    if (number.isFloat) {
        const double real = number.real;
        if (std::isnan(real)) {
            // NaN leaves value at 0, so 0 is written and false returned.
            exact = false;
        } else if (real < kLow) {
            value = std::numeric_limits<T>::min();
            exact = false;
        } else if (real >= kEnd) {
            value = std::numeric_limits<T>::max();
            exact = false;
        } else {
            value = static_cast<T>(real);
            exact = static_cast<double>(value) == real;
        }
    } else if (number.integer < static_cast<int64_t>(std::numeric_limits<T>::min())) {
        value = std::numeric_limits<T>::min();
        exact = false;
    } else if (number.integer > static_cast<int64_t>(std::numeric_limits<T>::max())) {
        value = std::numeric_limits<T>::max();
        exact = false;
    } else {
        value = static_cast<T>(number.integer);
    }
    std::memcpy(valuePtr, &value, sizeof value);
    return exact;
}

template <typename T> bool writeReal(const __CFNumber& number, void* valuePtr) {
    // Rounding to float counts as a loss: 16777217 read as a float becomes 16777216 and returns
    // false.
    const T value = number.isFloat ? static_cast<T>(number.real) : static_cast<T>(number.integer);
    std::memcpy(valuePtr, &value, sizeof value);
    // NaN never equals itself, so it is checked apart and reported as exact.
    if (number.isFloat)
        return std::isnan(number.real) || static_cast<double>(value) == number.real;
    // long double holds every int64 exactly.
    return static_cast<long double>(value) == static_cast<long double>(number.integer);
}

} // namespace

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
    if (valuePtr == nullptr)
        return nullptr;
    // Reading into a local first means an unknown type returns null before anything is allocated.
    __CFNumber number;
    switch (type) {
    case kCFNumberSInt8Type:
        readAs<int8_t>(valuePtr, number);
        break;
    case kCFNumberSInt16Type:
        readAs<int16_t>(valuePtr, number);
        break;
    case kCFNumberSInt32Type:
        readAs<int32_t>(valuePtr, number);
        break;
    case kCFNumberSInt64Type:
        readAs<int64_t>(valuePtr, number);
        break;
    case kCFNumberFloat32Type:
        readAs<float>(valuePtr, number);
        break;
    case kCFNumberFloat64Type:
        readAs<double>(valuePtr, number);
        break;
    default:
        return nullptr;
    }
    __CFNumber* result = new __CFNumber;
    result->type = type;
    result->isFloat = number.isFloat;
    result->integer = number.integer;
    result->real = number.real;
    return result;
}

CFNumberType CFNumberGetType(CFNumberRef number) { return number->type; }

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
    if (valuePtr == nullptr)
        return false;
    // The requested type alone chooses the conversion, whatever type the number was created with.
    switch (type) {
    case kCFNumberSInt8Type:
        return writeInteger<int8_t>(*number, valuePtr);
    case kCFNumberSInt16Type:
        return writeInteger<int16_t>(*number, valuePtr);
    case kCFNumberSInt32Type:
        return writeInteger<int32_t>(*number, valuePtr);
    case kCFNumberSInt64Type:
        return writeInteger<int64_t>(*number, valuePtr);
    case kCFNumberFloat32Type:
        return writeReal<float>(*number, valuePtr);
    case kCFNumberFloat64Type:
        return writeReal<double>(*number, valuePtr);
    default:
        return false;
    }
}

// ---- Arrays and dictionaries ----

namespace {

// Null items are stored without a retain, so the kCFType callbacks accept null values.
const void* retainItem(CFAllocatorRef, const void* value) { return value != nullptr ? CFRetain(value) : value; }
void releaseItem(CFAllocatorRef, const void* value) {
    if (value != nullptr)
        CFRelease(value);
}
Boolean equalItems(const void* a, const void* b) { return CFEqual(a, b); }

// Copies only the three function pointers and ignores version; with no callbacks all three stay
// null and items are plain pointers.
template <typename CallBacks> ItemCallBacks itemCallBacks(const CallBacks* callBacks) {
    ItemCallBacks items;
    if (callBacks != nullptr) {
        items.retain = callBacks->retain;
        items.release = callBacks->release;
        items.equal = callBacks->equal;
    }
    return items;
}

} // namespace

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainItem, releaseItem, equalItems};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, retainItem, releaseItem, equalItems};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainItem, releaseItem, equalItems};

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex count,
                         const CFArrayCallBacks* callBacks) {
    if (count < 0 || (values == nullptr && count > 0))
        return nullptr;
    // Built through the mutable path, so each value passes through the retain callback exactly as
    // an appended one would.
    CFMutableArrayRef array = CFArrayCreateMutable(allocator, count, callBacks);
    for (CFIndex i = 0; i < count; ++i)
        CFArrayAppendValue(array, values[i]);
    return array;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks) {
    __CFArray* array = new __CFArray;
    array->callBacks = itemCallBacks(callBacks);
    // The capacity is a hint only; a large one reserves no more than a modest start.
    if (capacity > 0)
        array->values.reserve(static_cast<size_t>(capacity < 256 ? capacity : 256));
    return array;
}

CFIndex CFArrayGetCount(CFArrayRef array) { return static_cast<CFIndex>(array->values.size()); }

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    if (index < 0 || index >= static_cast<CFIndex>(array->values.size()))
        return nullptr;
    return array->values[static_cast<size_t>(index)];
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
    // The stored pointer is what hold returns.
    array->values.push_back(array->callBacks.hold(value));
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    __CFDictionary* dictionary = new __CFDictionary;
    dictionary->keyCallBacks = itemCallBacks(keyCallBacks);
    dictionary->valueCallBacks = itemCallBacks(valueCallBacks);
    if (capacity > 0)
        dictionary->pairs.reserve(static_cast<size_t>(capacity < 64 ? capacity : 64));
    return dictionary;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) { return static_cast<CFIndex>(dictionary->pairs.size()); }

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
    auto* self = const_cast<__CFDictionary*>(dictionary);
    const auto it = self->find(key);
    return it != self->pairs.end() ? it->second : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key) {
    auto* self = const_cast<__CFDictionary*>(dictionary);
    return self->find(key) != self->pairs.end();
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
    // For an equal key the stored key stays; the new key is neither held nor stored, and only the
    // value changes.
    const auto it = dictionary->find(key);
    if (it != dictionary->pairs.end()) {
        // Hold the new value before dropping the old one: they may be the same object.
        const void* held = dictionary->valueCallBacks.hold(value);
        dictionary->valueCallBacks.drop(it->second);
        it->second = held;
        return;
    }
    dictionary->pairs.emplace_back(dictionary->keyCallBacks.hold(key), dictionary->valueCallBacks.hold(value));
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key) {
    const auto it = dictionary->find(key);
    if (it == dictionary->pairs.end())
        return;
    // The pair is copied because erase invalidates the iterator, and it is released only after it
    // has left the vector.
    const auto pair = *it;
    dictionary->pairs.erase(it);
    dictionary->keyCallBacks.drop(pair.first);
    dictionary->valueCallBacks.drop(pair.second);
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values) {
    // Each non-null array must have room for CFDictionaryGetCount entries; the pointers are copied
    // without a retain.
    size_t i = 0;
    for (const auto& [key, value] : dictionary->pairs) {
        if (keys != nullptr)
            keys[i] = key;
        if (values != nullptr)
            values[i] = value;
        ++i;
    }
}

// The time comes from the main event loop, so it moves only as that loop's clock advances.
CFAbsoluteTime CFAbsoluteTimeGetCurrent() { return EventLoop::main().now(); }
