/*
 * Tables of cases check two CSystem helpers. expandPath splits a path at its last slash into
 * folder and name, and gives "." or "/" as the folder when the split leaves it empty.
 * convertStringToUTF8 encodes a narrow or wide CString as UTF-8 into a buffer whose capacity is
 * exactly the byte count plus a zero terminator. A wide input to expandPath must give wide
 * outputs.
 */
#include "Core/CSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kor::CString;
using kor::CSystem;

// Builds a wide CString from the wcslen characters of a wide literal.
CString wide(const wchar_t* s) {
    CString out;
    out.assign(s, static_cast<int>(wcslen(s)));
    return out;
}

TEST(CSystem, ExpandPathSplitsAtTheLastSlash) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // With no slash the folder is ".", a leading slash alone keeps "/", and a trailing slash gives
    // an empty name.
    const Case cases[] = {
        {"name.bin", ".", "name.bin"},
        {"/name.bin", "/", "name.bin"},
        {"/a/b/c.txt", "/a/b", "c.txt"},
        {"a/b", "a", "b"},
        {"a/b/", "a/b", ""},
        {"", ".", ""},
        {"/", "/", ""},
    };
    for (const Case& c : cases) {
        // The outputs start as "junk", to show that both are overwritten and not appended to.
        CString folder("junk"), name("junk");
        CSystem::expandPath(c.path, folder, name);
        EXPECT_STREQ(folder.c_str(), c.folder) << c.path;
        EXPECT_STREQ(name.c_str(), c.name) << c.path;
    }
    CString folder, name;
    CSystem::expandPath(wide(L"/d\u20ac/f\u20ac"), folder, name);
    EXPECT_TRUE(name.isWide());
    EXPECT_EQ(name.compare(wide(L"f\u20ac")), 0);
    EXPECT_EQ(folder.compare(wide(L"/d\u20ac")), 0);
}

TEST(CSystem, ConvertStringToUTF8GivesZeroTerminatedUTF8) {
    struct Case {
        CString text;
        std::string bytes; // without the terminator
    };
    const Case cases[] = {
        {CString(""), ""},
        {CString("/tmp/a b"), "/tmp/a b"},
        {CString("caf\xE9"), "caf\xC3\xA9"}, // an 8-bit character above 127 is a code point
        {wide(L"\u20ac\U0001F600"), "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {wide(L"a\xD800z"), "a_z"},     // a surrogate cannot be converted
        {wide(L"a\x110000z"), "a_z"},   // nor a value above U+10FFFF
        {[] { CString s; s.assign("a\0b", 3); return s; }(), "a_b"}, // a zero would cut the C path short
        {CString(std::string(100, 'x').c_str()), std::string(100, 'x')},
    };
    for (const Case& c : cases) {
        kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> buffer;
        // A stale capacity of 3 must not survive the call.
        buffer.realloc(3); // earlier contents are replaced
        CSystem::convertStringToUTF8(c.text, buffer);
        // For example, "caf\xE9" becomes 5 bytes, so the capacity must be 6.
        ASSERT_EQ(buffer.getCapacity(), static_cast<int>(c.bytes.size()) + 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.getData()), c.bytes.size()), c.bytes);
        EXPECT_EQ(buffer[static_cast<int>(c.bytes.size())], 0);
    }
}

} // namespace
