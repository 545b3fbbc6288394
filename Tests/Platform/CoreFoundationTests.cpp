// The CoreFoundation strings and the static text control of the stand-ins.
#include <gtest/gtest.h>

#include <string>

#include "Platform/CoreFoundation.h"
#include "Platform/MacControls.h"

namespace {

std::u16string unitsOf(CFStringRef text) {
    std::u16string units(static_cast<size_t>(CFStringGetLength(text)), u'\0');
    CFStringGetCharacters(text, CFRangeMake(0, CFStringGetLength(text)), reinterpret_cast<UniChar*>(units.data()));
    return units;
}

CFStringRef make(const char* bytes, CFStringEncoding encoding) {
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes),
                                   static_cast<CFIndex>(std::char_traits<char>::length(bytes)), encoding, false);
}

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

TEST(CoreFoundation, TheLastReleaseFreesAndTheControlHoldsItsOwnReference) {
    CFStringRef text = make("shown", kCFStringEncodingISOLatin1);
    ControlRef control = nullptr;
    ASSERT_EQ(CreateStaticTextControl(nullptr, nullptr, nullptr, nullptr, &control), noErr);
    EXPECT_EQ(SetControlData(control, kControlEntireControl, kControlStaticTextCFStringTag, sizeof text, &text), noErr);
    EXPECT_EQ(CFGetRetainCount(text), 2);
    CFRelease(text);
    EXPECT_EQ(GetStaticTextForTesting(control), u"shown");
    EXPECT_EQ(SetControlData(control, kControlEntireControl, fourCC("text"), sizeof text, &text),
              errDataNotSupported);
    DisposeControl(control); // releases the text; the sanitizers see a leak otherwise
}

} // namespace
