/*
 * Reads and writes text on the system pasteboard, which makeClipboard creates at the first call
 * and then keeps. setText clears the pasteboard and puts one item, UTF-16 first and then UTF-8.
 * getText walks the items in order and, within each item, the flavours in the order the pasteboard
 * lists them. It decodes the first flavour that conforms to a text type and whose data can be
 * copied, and it leaves the text empty if no flavour qualifies.
 */
#include "Core/Services/CClipboard.h"

#include "Core/Foundation/CBuffer.h"
#include "Core/System/CSystem.h"
#include "Core/Text/UnicodeDecoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kor {

PasteboardRef CClipboard::theClipboard = nullptr;

namespace {

const char* const kUTF16Text = "public.utf16-plain-text";
const char* const kUTF8Text = "public.utf8-plain-text";
const char* const kPlainText = "public.plain-text";

// The fixed id of the single item that setText puts.
PasteboardItemID const kTextItem = reinterpret_cast<PasteboardItemID>(1);

bool makeClipboard() {
    // If creation fails, the handle stays null, so the next call tries again.
    if (!CClipboard::theClipboard && PasteboardCreate(kPasteboardClipboard, &CClipboard::theClipboard) != noErr)
        CClipboard::theClipboard = nullptr;
    return CClipboard::theClipboard != nullptr;
}

enum class TextFlavor { none, utf16, utf8, plain };

TextFlavor textFlavorOf(const std::string& flavor) {
    // The specific Unicode types are tested before plain text, since they conform to it as well
    // and would otherwise be read as 8-bit.
    if (UTTypeConformsTo(flavor, kUTF16Text))
        return TextFlavor::utf16;
    if (UTTypeConformsTo(flavor, kUTF8Text))
        return TextFlavor::utf8;
    if (UTTypeConformsTo(flavor, kPlainText))
        return TextFlavor::plain;
    return TextFlavor::none;
}

// A string of the characters: 8-bit when every one fits, else 32-bit.
void assignCharacters(const std::vector<int32_t>& chars, CString& text) {
    // For example, the characters {0x41, 0x20AC} need wide storage because 0x20AC > 255, while
    // {0x41, 0xE9} fit in 8 bits.
    const bool wide = std::any_of(chars.begin(), chars.end(), [](int32_t c) { return c > 255; });
    if (wide) {
        std::vector<wchar_t> units(chars.begin(), chars.end());
        text.assign(units.data(), static_cast<int>(units.size()));
    } else {
        std::vector<char> bytes(chars.begin(), chars.end());
        text.assign(bytes.data(), static_cast<int>(bytes.size()));
    }
}

// Text from other programs is decoded as a conforming decoder does: every
// ill-formed sequence, lone surrogates included, reads as U+FFFD.
void decode(TextFlavor flavor, const std::vector<unsigned char>& data, CString& text) {
    std::vector<int32_t> chars;
    chars.reserve(data.size());
    switch (flavor) {
    case TextFlavor::utf16: {
        // An odd trailing byte is dropped: 5 bytes give 2 units.
        const size_t count = data.size() / 2;
        std::vector<char16_t> units(count);
        for (size_t i = 0; i < count; ++i) // the machine's byte order
            std::memcpy(&units[i], &data[2 * i], 2);
        for (size_t i = 0; i < count; ++i) {
            const int32_t u = units[i];
            // A high unit followed by a low unit forms one code point, and both units are
            // consumed.
            if (isHighSurrogate(u) && i + 1 < count && isLowSurrogate(units[i + 1])) {
                chars.push_back(combineSurrogates(u, units[i + 1]));
                ++i;
            } else {
                chars.push_back(isHighSurrogate(u) || isLowSurrogate(u) ? kReplacementCharacter : u);
            }
        }
        break;
    }
    case TextFlavor::utf8:
        for (size_t i = 0; i < data.size();) {
            int consumed = 1;
            // The decoder reports in consumed how many bytes it used, and the loop advances by
            // that many.
            chars.push_back(decodeUTF8Character(&data[i], static_cast<int>(data.size() - i), consumed));
            i += static_cast<size_t>(consumed);
        }
        break;
    default:
        // Plain text is taken byte for byte as 8-bit characters, with no decoding.
        text.assign(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
        return;
    }
    assignCharacters(chars, text);
}

} // namespace

void CClipboard::init() { makeClipboard(); }

void CClipboard::setText(const CString& text) {
    if (!makeClipboard())
        return;
    if (PasteboardClear(theClipboard) != noErr)
        return;
    PasteboardSynchronize(theClipboard);

    std::u16string units;
    CSystem::convertStringToUTF16(text, units);
    // The size is given in bytes, two per unit. If the UTF-16 put fails, the UTF-8 flavour is not
    // put either.
    if (PasteboardPutItemFlavor(theClipboard, kTextItem, kUTF16Text, units.data(), units.size() * 2,
                                kPasteboardFlavorNoFlags) != noErr)
        return;

    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> utf8;
    CSystem::convertStringToUTF8(text, utf8);
    PasteboardPutItemFlavor(theClipboard, kTextItem, kUTF8Text, utf8.getData(),
                            static_cast<size_t>(utf8.getCapacity()), kPasteboardFlavorNoFlags);
}

void CClipboard::getText(CString& text) {
    // The text is emptied first, so every early return leaves an empty string.
    text = CString();
    if (!makeClipboard())
        return;
    PasteboardSynchronize(theClipboard);
    ItemCount count = 0;
    if (PasteboardGetItemCount(theClipboard, &count) != noErr)
        return;
    // Pasteboard item indices start at 1.
    for (ItemCount index = 1; index <= count; ++index) {
        PasteboardItemID item = nullptr;
        std::vector<std::string> flavors;
        if (PasteboardGetItemIdentifier(theClipboard, index, &item) != noErr ||
            PasteboardCopyItemFlavors(theClipboard, item, &flavors) != noErr)
            continue;
        for (const std::string& flavor : flavors) {
            const TextFlavor kind = textFlavorOf(flavor);
            if (kind == TextFlavor::none)
                continue;
            std::vector<unsigned char> data;
            // A flavour whose data cannot be copied is skipped, and the loop moves on to the next
            // one.
            if (PasteboardCopyItemFlavorData(theClipboard, item, flavor, &data) != noErr)
                continue;
            decode(kind, data, text);
            return;
        }
    }
}

} // namespace kor
