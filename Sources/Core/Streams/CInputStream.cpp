#include "Core/Streams/CInputStream.h"

#include <cstdint>
#include <cstring>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CInputStream")

namespace {

// Bytes taken by the UTF-8 sequence that lead begins: 1 to 4, or 0 for a byte
// that cannot begin one (a continuation byte, or 0xF8 to 0xFF).
int sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    return 0;
}

// Walks the UTF-8 bytes and calls emit(code point) for each decoded character.
// Stray bytes are skipped; a sequence cut short by the end, or a zero character,
// ends the text. Following bytes are not checked and overlong forms are accepted.
template <class Emit>
void decodeUTF8(const unsigned char* bytes, int count, Emit emit) {
    int i = 0;
    while (i < count) {
        const unsigned char lead = bytes[i];
        const int n = sequenceLength(lead);
        if (n == 0) {
            ++i;
            continue;
        }
        if (n > count - i)
            return;
        uint32_t c;
        switch (n) {
        case 1:
            c = lead;
            break;
        case 2:
            c = (lead & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu);
            break;
        case 3:
            c = (lead & 0x0Fu) << 12 | (bytes[i + 1] & 0x3Fu) << 6 | (bytes[i + 2] & 0x3Fu);
            break;
        default:
            c = (lead & 0x07u) << 18 | (bytes[i + 1] & 0x3Fu) << 12 | (bytes[i + 2] & 0x3Fu) << 6 |
                (bytes[i + 3] & 0x3Fu);
            break;
        }
        if (c == 0)
            return;
        emit(c);
        i += n;
    }
}

} // namespace

const unsigned char* CInputStream::getDataPtr() const {
    return nullptr;
}

unsigned long CInputStream::readStreamed(void* buffer, int& count) {
    return read(buffer, count);
}

unsigned long CInputStream::readInt32(int& value) {
    unsigned char b[4];
    if (unsigned long err = read(b, 4))
        return thisSource.passOn(err);
    value = static_cast<int>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return 0;
}

unsigned long CInputStream::readDouble(double& value) {
    unsigned char b[8];
    if (unsigned long err = read(b, 8))
        return thisSource.passOn(err);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | b[i];
    std::memcpy(&value, &bits, sizeof value);
    return 0;
}

unsigned long CInputStream::readString(CString& text) {
    text.setLength(0, false);
    int count = 0;
    if (unsigned long err = readInt32(count))
        return thisSource.passOn(err);
    if (count > kMaxStringBytes)
        return thisSource.raise("@korstr_CInputStream_readString_StringDataTooLong String length %1 too "
                                "long in readString().",
                                itos(count));
    if (count <= 0)
        return 0;

    // Up to 32 bytes are read without an allocation.
    unsigned char local[32];
    unsigned char* bytes = count <= 32 ? local : static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(
                                                     static_cast<unsigned long>(count)));
    struct Release {
        unsigned char* block;
        ~Release() { CMemoryBlockPoolAllocator::freemem(block); }
    } release{bytes == local ? nullptr : bytes};

    if (unsigned long err = read(bytes, count))
        return thisSource.passOn(err);

    // Bytes 1 to 0x7F alone decode to themselves: an 8-bit string takes them as
    // they are (names and paths mostly), without the two passes below.
    if (!text.isWide()) {
        unsigned char high = 0;
        bool zero = false;
        for (int i = 0; i < count; ++i) {
            high |= bytes[i];
            zero |= bytes[i] == 0;
        }
        if (high < 0x80 && !zero) {
            text.setLength(count, false);
            std::memcpy(text.data(), bytes, static_cast<size_t>(count));
            return 0;
        }
    }

    // First pass: how many characters, and whether the string must hold 32-bit ones.
    int chars = 0;
    bool wide = text.isWide();
    decodeUTF8(bytes, count, [&](uint32_t c) {
        ++chars;
        if (c > 255)
            wide = true;
    });
    if (chars == 0)
        return 0;
    if (wide && !text.isWide())
        text.forceUnicodeNoCheck();
    text.setLength(chars, false);
    int index = 0;
    if (wide) {
        wchar_t* out = text.wideData();
        decodeUTF8(bytes, count, [&](uint32_t c) { out[index++] = static_cast<wchar_t>(c); });
    } else {
        char* out = text.data();
        decodeUTF8(bytes, count, [&](uint32_t c) { out[index++] = static_cast<char>(c); });
    }
    return 0;
}

unsigned long CInputStream::readStringField(int length, CString& text) {
    text.setLength(0, false);
    if (text.isWide())
        text.forceASCIINoCheck();
    if (length < 0)
        return thisSource.raise("@korstr_CInputStream_readStringField_BadLength Invalid string field "
                                "length %1.",
                                itos(length));
    text.setLength(length, false);
    if (unsigned long err = read(text.data(), length)) {
        text.setLength(0, false);
        return thisSource.passOn(err);
    }
    const void* zero = std::memchr(text.c_str(), 0, static_cast<size_t>(length));
    if (zero)
        text.setLength(static_cast<int>(static_cast<const char*>(zero) - text.c_str()), true);
    return 0;
}

} // namespace kor
