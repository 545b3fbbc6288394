/*
 * Checks that CClipboard writes text to the system clipboard and reads it back, using OtherClient
 * as a second, independent handle on the same clipboard. One test round-trips text through
 * CClipboard alone. The others either inspect what setText leaves behind or place flavours
 * directly and see which one getText picks. Clipboard contents carry over between tests, so each
 * test that reads first clears the clipboard or sets text itself.
 */
#include "Core/Services/CClipboard.h"
#include "Support/WideText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kor::CClipboard;
using kor::CString;
using kortest::wide;

// Another client of the system clipboard, as another part of the program would be.
struct OtherClient {
    OtherClient() { EXPECT_EQ(PasteboardCreate(kPasteboardClipboard, &board), noErr); }
    ~OtherClient() { PasteboardRelease(board); }

    void clear() { ASSERT_EQ(PasteboardClear(board), noErr); }
    void put(uintptr_t item, const std::string& flavor, const std::string& bytes,
             PasteboardFlavorFlags flags = kPasteboardFlavorNoFlags) {
        ASSERT_EQ(PasteboardPutItemFlavor(board, reinterpret_cast<PasteboardItemID>(item), flavor, bytes.data(),
                                          bytes.size(), flags),
                  noErr);
    }
    std::vector<std::string> flavors() {
        std::vector<std::string> out;
        PasteboardItemID item = nullptr;
        EXPECT_EQ(PasteboardGetItemIdentifier(board, 1, &item), noErr);
        EXPECT_EQ(PasteboardCopyItemFlavors(board, item, &out), noErr);
        return out;
    }
    std::string data(const std::string& flavor) {
        std::vector<unsigned char> out;
        PasteboardItemID item = nullptr;
        EXPECT_EQ(PasteboardGetItemIdentifier(board, 1, &item), noErr);
        EXPECT_EQ(PasteboardCopyItemFlavorData(board, item, flavor, &out), noErr);
        return std::string(out.begin(), out.end());
    }

    PasteboardRef board = nullptr;
};

TEST(CClipboard, TextRoundTripsInEitherWidth) {
    // The cases cover narrow text with a byte above 127, wide text in the Basic Multilingual
    // Plane, wide text with a character outside it (a surrogate pair in UTF-16), and an empty
    // narrow string.
    const CString texts[] = {CString("plain text"), CString("caf\xE9"), wide(L"\u20ac 5 \u4e2d"),
                             wide(L"smile \U0001F600"), CString("")};
    for (const CString& text : texts) {
        CClipboard::setText(text);
        // Starts from "junk" so an empty result proves getText overwrote the string rather than
        // leaving it alone.
        CString back("junk");
        CClipboard::getText(back);
        EXPECT_EQ(back.compare(text), 0);
        EXPECT_EQ(back.length(), text.length());
        // Width must survive the round trip as well as the characters; narrow text must come back
        // narrow.
        EXPECT_EQ(back.isWide(), text.isWide());
    }
}

TEST(CClipboard, TextIsOfferedAsUTF16AndAsUTF8) {
    CClipboard::setText(wide(L"a\u20ac"));
    OtherClient other;
    // Order matters: UTF-16 is listed before UTF-8, so a reader taking the first text flavour gets
    // the UTF-16 data, which has no trailing zero. That is why the round trip above keeps its
    // length.
    EXPECT_EQ(other.flavors(), (std::vector<std::string>{"public.utf16-plain-text", "public.utf8-plain-text"}));
    const char16_t units[] = {u'a', u'\u20ac'};
    // Two UTF-16 units in host byte order and no terminator: 4 bytes.
    EXPECT_EQ(other.data("public.utf16-plain-text"), std::string(reinterpret_cast<const char*>(units), 4));
    // The UTF-8 copy carries a trailing zero byte: 'a' plus the three-byte euro sign plus the zero
    // gives 5 bytes.
    EXPECT_EQ(other.data("public.utf8-plain-text"), std::string("a\xE2\x82\xAC\0", 5));
}

TEST(CClipboard, ReadingTakesTheFirstReadableTextFlavour) {
    OtherClient other;
    CString text("junk");

    other.clear();
    CClipboard::getText(text);
    EXPECT_TRUE(text.empty()); // nothing on the clipboard

    other.put(1, "public.png", "\x89PNG");
    CClipboard::getText(text);
    EXPECT_TRUE(text.empty()); // no text flavour

    // UTF-8 first, with its zero byte: the zero is the last character.
    other.clear();
    // Both flavours sit on the same item; UTF-8 wins only because it was put first. The result has
    // length 3 (é, '!', then the zero kept as a character), whereas the UTF-16 "x" would give
    // length 1.
    other.put(1, "public.utf8-plain-text", std::string("\xC3\xA9!\0", 4));
    other.put(1, "public.utf16-plain-text", std::string("x\0", 2));
    CClipboard::getText(text);
    ASSERT_EQ(text.length(), 3);
    EXPECT_EQ(text.charAt(0), 0xE9);
    EXPECT_EQ(text.charAt(2), 0);

    // Plain text is taken byte for byte.
    other.clear();
    // A byte-for-byte copy: \xE9 stays one narrow character here, where UTF-8 decoding would turn
    // it into U+FFFD.
    other.put(1, "public.plain-text", "caf\xE9");
    CClipboard::getText(text);
    EXPECT_STREQ(text.c_str(), "caf\xE9");

    // A flavour whose data cannot be had is passed over, then an item without text.
    other.clear();
    // A promised flavour has no data to copy, so the reader moves on; item 1 then has only an
    // image, so the text comes from item 2.
    other.put(1, "public.utf16-plain-text", "", kPasteboardFlavorPromised);
    other.put(1, "public.png", "img");
    other.put(2, "public.png", "img");
    other.put(2, "public.plain-text", "second item");
    CClipboard::getText(text);
    EXPECT_STREQ(text.c_str(), "second item");
}

TEST(CClipboard, IllFormedTextReadsWithReplacementCharacters) {
    OtherClient other;
    CString text;
    // A stray byte, an encoded surrogate (each byte of it), a cut-off sequence.
    other.clear();
    // Nine bytes. The stray \xFF gives one replacement; each of the three bytes of the encoded
    // surrogate gives its own replacement; the cut-off sequence \xE2\x82 gives a single
    // replacement. That makes 8 characters.
    other.put(1, "public.utf8-plain-text", std::string("a\xFF" "b\xED\xA0\x80" "c\xE2\x82", 9));
    CClipboard::getText(text);
    const int32_t expected8[] = {'a', 0xFFFD, 'b', 0xFFFD, 0xFFFD, 0xFFFD, 'c', 0xFFFD};
    ASSERT_EQ(text.length(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(text.charAt(i), expected8[i]) << i;
    // Lone surrogates in UTF-16; a pair is one character.
    other.clear();
    // x; a high surrogate followed by 'y' (lone, so U+FFFD); y; a low surrogate with no high
    // before it (U+FFFD); a proper pair that becomes U+1F600; and a trailing high surrogate
    // (U+FFFD). Six characters in all.
    const char16_t units[] = {u'x', 0xD83D, u'y', 0xDE00, 0xD83D, 0xDE00, 0xDBFF};
    other.put(1, "public.utf16-plain-text", std::string(reinterpret_cast<const char*>(units), sizeof units));
    CClipboard::getText(text);
    const int32_t expected16[] = {'x', 0xFFFD, 'y', 0xFFFD, 0x1F600, 0xFFFD};
    ASSERT_EQ(text.length(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text.charAt(i), expected16[i]) << i;
}

} // namespace
