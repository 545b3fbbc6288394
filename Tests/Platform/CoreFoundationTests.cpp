// The CoreFoundation objects (strings, data, numbers, arrays, dictionaries) and the
// static text control of the stand-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Platform/CoreFoundation.h"
#include "Platform/MacControls.h"

namespace {

// Sizes the buffer to CFStringGetLength, which counts UTF-16 units, then copies the whole range.
// UniChar and char16_t are both 16-bit, which makes the cast fit. An empty string gives an empty
// result.
std::u16string unitsOf(CFStringRef text) {
    std::u16string units(static_cast<size_t>(CFStringGetLength(text)), u'\0');
    CFStringGetCharacters(text, CFRangeMake(0, CFStringGetLength(text)), reinterpret_cast<UniChar*>(units.data()));
    return units;
}

// The length runs up to the first NUL, so high bytes are kept as they are. The final false means
// the bytes are taken as plain data rather than an external representation. The result is null
// when the bytes are refused, and otherwise the caller must release it.
CFStringRef make(const char* bytes, CFStringEncoding encoding) {
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes),
                                   static_cast<CFIndex>(std::char_traits<char>::length(bytes)), encoding, false);
}

// Each case either decodes to the expected UTF-16 units or is refused with null. A character
// beyond the 16-bit range becomes two units, so a string's length can exceed its character count.
TEST(CoreFoundation, StringsDecodeTheirEncoding) {
    struct Case {
        const char* bytes;
        CFStringEncoding encoding;
        const char16_t* units; // null: refused
    };
    const Case cases[] = {
        {"plain", kCFStringEncodingASCII, u"plain"},
        {"caf\xE9", kCFStringEncodingASCII, nullptr},
        {"caf\xE9", kCFStringEncodingISOLatin1, u"caf\u00E9"},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", kCFStringEncodingUTF8, u"caf\u00E9 \U0001F3B5"},
        {"\xC3", kCFStringEncodingUTF8, nullptr},         // cut short
        {"\xC0\xAF", kCFStringEncodingUTF8, nullptr},     // overlong
        {"\xED\xA0\x80", kCFStringEncodingUTF8, nullptr}, // a surrogate
        {"x", kCFStringEncodingMacRoman, nullptr},        // not known here
    };
    for (const Case& c : cases) {
        // Labels any failure with the bytes of the case that failed.
        SCOPED_TRACE(c.bytes);
        CFStringRef text = make(c.bytes, c.encoding);
        if (c.units == nullptr) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(unitsOf(text), std::u16string(c.units));
        CFRelease(text);
    }
}

// Setting the text makes the control retain it, so the count reaches 2. After the test's release
// the control holds the last reference, and the text is still readable. The data passed is the
// string reference itself, not its characters.
TEST(CoreFoundation, TheLastReleaseFreesAndTheControlHoldsItsOwnReference) {
    CFStringRef text = make("shown", kCFStringEncodingISOLatin1);
    ControlRef control = nullptr;
    ASSERT_EQ(CreateStaticTextControl(nullptr, nullptr, nullptr, nullptr, &control), noErr);
    EXPECT_EQ(SetControlData(control, kControlEntireControl, kControlStaticTextCFStringTag, sizeof text, &text), noErr);
    EXPECT_EQ(CFGetRetainCount(text), 2);
    CFRelease(text);
    EXPECT_EQ(GetStaticTextForTesting(control), u"shown");
    // An unknown tag is rejected with errDataNotSupported.
    EXPECT_EQ(SetControlData(control, kControlEntireControl, fourCC("text"), sizeof text, &text),
              errDataNotSupported);
    DisposeControl(control); // releases the text; the sanitizers see a leak otherwise
}

// The size given includes the terminator, so "plain" needs 6 bytes. The buffer is prefilled with
// 'x' so that a missing terminator would show. A refusal must still leave an empty string at the
// start of the buffer.
TEST(CoreFoundation, StringsWriteBackIntoAnEncodingWhenTheyFit) {
    struct Case {
        const char* utf8;
        CFStringEncoding encoding;
        CFIndex size;
        const char* bytes; // null: refused
    };
    const Case cases[] = {
        {"plain", kCFStringEncodingASCII, 6, "plain"},
        {"plain", kCFStringEncodingASCII, 5, nullptr}, // no room for the terminator
        {"caf\xC3\xA9", kCFStringEncodingASCII, 16, nullptr},
        {"caf\xC3\xA9", kCFStringEncodingISOLatin1, 16, "caf\xE9"},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", kCFStringEncodingISOLatin1, 16, nullptr},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", kCFStringEncodingUTF8, 16, "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // Every case starts from UTF-8, so each one tests conversion into the target encoding.
        CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, c.utf8, kCFStringEncodingUTF8);
        ASSERT_NE(text, nullptr);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        const Boolean written = CFStringGetCString(text, buffer, c.size, c.encoding);
        EXPECT_EQ(written, c.bytes != nullptr);
        EXPECT_STREQ(buffer, c.bytes != nullptr ? c.bytes : "");
        CFRelease(text);
    }
}

// Two CFSTR uses of the same text yield one object, and extra releases do not free it. It equals a
// string created at run time, and their hashes match, which dictionary lookups rely on.
TEST(CoreFoundation, ConstantStringsAreSharedAndOutliveEveryRelease) {
    CFStringRef first = CFSTR("KorPluginState");
    EXPECT_EQ(CFSTR("KorPluginState"), first);
    CFRelease(first);
    CFRelease(first);
    EXPECT_EQ(unitsOf(first), u"KorPluginState");
    CFStringRef made = make("KorPluginState", kCFStringEncodingASCII);
    EXPECT_TRUE(CFEqual(first, made));
    EXPECT_EQ(CFHash(first), CFHash(made));
    CFRelease(made);
}

// Changing the source array after creation leaves the data unchanged, so the bytes were copied. A
// negative length is refused, while an empty object still returns a non-null pointer.
TEST(CoreFoundation, DataKeepsACopyOfItsBytes) {
    UInt8 bytes[] = {1, 2, 3, 250};
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, bytes, sizeof bytes);
    bytes[0] = 9;
    ASSERT_EQ(CFDataGetLength(data), 4);
    EXPECT_EQ(std::vector<UInt8>(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + 4),
              (std::vector<UInt8>{1, 2, 3, 250}));
    EXPECT_EQ(CFGetTypeID(data), CFDataGetTypeID());
    EXPECT_EQ(CFDataCreate(kCFAllocatorDefault, bytes, -1), nullptr);
    CFDataRef empty = CFDataCreate(kCFAllocatorDefault, nullptr, 0);
    EXPECT_EQ(CFDataGetLength(empty), 0);
    EXPECT_NE(CFDataGetBytePtr(empty), nullptr);
    EXPECT_FALSE(CFEqual(data, empty));
    CFRelease(empty);
    CFRelease(data);
}

// The Boolean from CFNumberGetValue reports whether the conversion was exact. A lossy conversion
// still writes a value: 1.5 truncates to 1, 5e9 clamps to 2147483647, -40000 clamps to -32768,
// 2^63 clamps to the SInt64 maximum and NaN becomes 0. The value 0.1 has no exact float32 form,
// but 0.5 does.
TEST(CoreFoundation, NumbersConvertAndSayWhenAConversionLosesSomething) {
    struct Case {
        const char* name;
        CFNumberType madeAs;
        double value;
        CFNumberType readAs;
        double read;
        bool exact;
    };
    const Case cases[] = {
        {"int32 as int32", kCFNumberSInt32Type, -5, kCFNumberSInt32Type, -5, true},
        {"int32 as float64", kCFNumberSInt32Type, 7, kCFNumberFloat64Type, 7, true},
        {"float64 whole as int32", kCFNumberFloat64Type, 42.0, kCFNumberSInt32Type, 42, true},
        {"float64 fraction as int32", kCFNumberFloat64Type, 1.5, kCFNumberSInt32Type, 1, false},
        {"int64 too big for int32", kCFNumberSInt64Type, 5e9, kCFNumberSInt32Type, 2147483647, false},
        {"int64 too small for int16", kCFNumberSInt64Type, -40000, kCFNumberSInt16Type, -32768, false},
        {"float64 2^63 as int64", kCFNumberFloat64Type, 9223372036854775808.0, kCFNumberSInt64Type,
         9223372036854775807.0, false},
        {"NaN as int32", kCFNumberFloat64Type, std::nan(""), kCFNumberSInt32Type, 0, false},
        {"float64 as float32", kCFNumberFloat64Type, 0.1, kCFNumberFloat32Type, 0.1f, false},
        {"float64 0.5 as float32", kCFNumberFloat64Type, 0.5, kCFNumberFloat32Type, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFNumberRef number = nullptr;
        // The double in the case is converted to the width named by madeAs, so CFNumberCreate
        // reads a buffer of the size it expects.
        if (c.madeAs == kCFNumberFloat64Type) {
            number = CFNumberCreate(kCFAllocatorDefault, c.madeAs, &c.value);
        } else {
            const auto integer = static_cast<SInt64>(c.value);
            if (c.madeAs == kCFNumberSInt32Type) {
                const auto small = static_cast<SInt32>(integer);
                number = CFNumberCreate(kCFAllocatorDefault, c.madeAs, &small);
            } else {
                number = CFNumberCreate(kCFAllocatorDefault, c.madeAs, &integer);
            }
        }
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(CFNumberGetType(number), c.madeAs);
        double read = 0.0;
        Boolean exact = false;
        switch (c.readAs) {
        case kCFNumberSInt16Type: {
            SInt16 v = 0;
            exact = CFNumberGetValue(number, c.readAs, &v);
            read = v;
            break;
        }
        case kCFNumberSInt32Type: {
            SInt32 v = 0;
            exact = CFNumberGetValue(number, c.readAs, &v);
            read = v;
            break;
        }
        case kCFNumberSInt64Type: {
            SInt64 v = 0;
            exact = CFNumberGetValue(number, c.readAs, &v);
            read = static_cast<double>(v);
            break;
        }
        case kCFNumberFloat32Type: {
            Float32 v = 0;
            exact = CFNumberGetValue(number, c.readAs, &v);
            read = v;
            break;
        }
        // This branch covers kCFNumberFloat64Type, which reads straight into the double.
        default: {
            exact = CFNumberGetValue(number, c.readAs, &read);
            break;
        }
        }
        EXPECT_EQ(exact, c.exact);
        // The float32 result is widened to double, and it matches because the expected value was
        // also written as 0.1f.
        EXPECT_EQ(read, c.read);
        CFRelease(number);
    }
    // Equal values are equal numbers whatever their type.
    const SInt32 three = 3;
    const double threeReal = 3.0;
    CFNumberRef a = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &three);
    CFNumberRef b = CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &threeReal);
    EXPECT_TRUE(CFEqual(a, b));
    EXPECT_EQ(CFHash(a), CFHash(b));
    CFRelease(a);
    CFRelease(b);
}

// Each append retains the item, so the creation reference plus two appends give a count of 3.
// Indexes out of range return null. Releasing the array releases both of its references.
TEST(CoreFoundation, ArraysRetainTheirObjectsOrKeepPlainPointers) {
    CFStringRef item = make("item", kCFStringEncodingASCII);
    CFMutableArrayRef objects = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(objects, item);
    CFArrayAppendValue(objects, item);
    EXPECT_EQ(CFGetRetainCount(item), 3);
    EXPECT_EQ(CFArrayGetCount(objects), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(objects, 1), item);
    EXPECT_EQ(CFArrayGetValueAtIndex(objects, 2), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(objects, -1), nullptr);
    CFRelease(objects);
    EXPECT_EQ(CFGetRetainCount(item), 1);

    // Without callbacks the array holds any pointer and leaves it alone.
    int records[2] = {1, 2};
    // With null callbacks the array neither retains nor releases its values, and it accepts
    // pointers that are not CF objects.
    CFMutableArrayRef plain = CFArrayCreateMutable(kCFAllocatorDefault, 2, nullptr);
    CFArrayAppendValue(plain, &records[0]);
    CFArrayAppendValue(plain, &records[1]);
    EXPECT_EQ(CFArrayGetValueAtIndex(plain, 1), &records[1]);
    EXPECT_EQ(CFGetTypeID(plain), CFArrayGetTypeID());
    CFRelease(plain);

    // CFArrayCreate retains each value through its callbacks. CFEqual compares counts and then the
    // elements, so the arrays differ at one element and match at two.
    const void* values[] = {item, item};
    CFArrayRef fixed = CFArrayCreate(kCFAllocatorDefault, values, 2, &kCFTypeArrayCallBacks);
    CFMutableArrayRef same = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(same, item);
    EXPECT_FALSE(CFEqual(fixed, same));
    CFArrayAppendValue(same, item);
    EXPECT_TRUE(CFEqual(fixed, same));
    CFRelease(fixed);
    CFRelease(same);
    CFRelease(item);
}

// Keys are matched with CFEqual and CFHash rather than by identity, and both key and value are
// retained. CFDictionaryGetKeysAndValues lists entries in insertion order, and replacing a value
// keeps the original key object in its first slot.
TEST(CoreFoundation, DictionariesFindEqualKeysAndKeepTheirOrder) {
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef key = make("name", kCFStringEncodingASCII);
    CFStringRef value = make("first", kCFStringEncodingASCII);
    CFDictionarySetValue(dictionary, key, value);
    CFDictionarySetValue(dictionary, CFSTR("other"), CFSTR("second"));
    EXPECT_EQ(CFGetRetainCount(key), 2);
    EXPECT_EQ(CFGetRetainCount(value), 2);
    // Another object with the same text finds the entry.
    EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("name")), value);
    EXPECT_TRUE(CFDictionaryContainsKey(dictionary, CFSTR("other")));
    EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("none")), nullptr);

    // Replacing a value releases the old one; setting it again keeps it alive.
    CFDictionarySetValue(dictionary, CFSTR("name"), value);
    // Setting the same value again leaves the count at 2, so the new value is retained before the
    // old one is released.
    EXPECT_EQ(CFGetRetainCount(value), 2);
    CFDictionarySetValue(dictionary, CFSTR("name"), CFSTR("replaced"));
    EXPECT_EQ(CFGetRetainCount(value), 1);
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 2);
    const void* keys[2] = {};
    const void* values[2] = {};
    CFDictionaryGetKeysAndValues(dictionary, keys, values);
    EXPECT_EQ(keys[0], key);
    EXPECT_EQ(values[1], CFSTR("second"));

    // Removing the entry releases its key, so only the test's own reference to the key remains.
    CFDictionaryRemoveValue(dictionary, CFSTR("name"));
    EXPECT_EQ(CFGetRetainCount(key), 1);
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 1);
    EXPECT_EQ(CFGetTypeID(dictionary), CFDictionaryGetTypeID());
    CFRelease(dictionary);
    CFRelease(key);
    CFRelease(value);
}

} // namespace
