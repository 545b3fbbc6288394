/*
 * Gives every output stream the fixed little-endian record encoding on top of its one write
 * method: 32-bit integers, 64-bit doubles, UTF-8 text with or without a zero byte, UTF-8 strings
 * with a byte count, and 8-bit strings with a character count. Each helper hands write one or more
 * byte arrays and passes any error on. writeString first encodes into a CMemoryWriteBuffer so that
 * the count can come before the bytes.
 */
#include "Core/Streams/COutputStream.h"

#include <cstdint>
#include <cstring>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Text/CString.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/COutputStream")

namespace {

// The UTF-8 form of c into out (room for 4 bytes); 0 bytes for a surrogate or a
// value above 0x10FFFF.
int encodeUTF8(uint32_t c, unsigned char* out) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    // Example: U+00E9 becomes C3 A9.
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | c >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    // Example: U+20AC becomes E2 82 AC; surrogate code points are not characters of their own and
    // write nothing.
    if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF)
            return 0;
        out[0] = static_cast<unsigned char>(0xE0 | c >> 12);
        out[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c <= 0x10FFFF) {
        out[0] = static_cast<unsigned char>(0xF0 | c >> 18);
        out[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 4;
    }
    return 0;
}

} // namespace

// Bytes go lowest first whatever the host order: 258 gives 02 01 00 00, and -1 gives FF FF FF FF.
unsigned long COutputStream::writeInt32(int value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    if (unsigned long err = write(b, 4))
        return thisSource.passOn(err);
    return 0;
}

// The double's bit pattern, lowest byte first: 1.0 gives 00 00 00 00 00 00 F0 3F.
unsigned long COutputStream::writeDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(bits >> (8 * i));
    if (unsigned long err = write(b, 8))
        return thisSource.passOn(err);
    return 0;
}

unsigned long COutputStream::writeText(const CString& text, bool terminate) {
    // Staged in pieces of at most 128 bytes instead of one call per character.
    unsigned char stage[128];
    int used = 0;
    const int length = text.length();
    for (int i = 0; i < length; ++i) {
        const uint32_t c = static_cast<uint32_t>(text.charAt(i));
        if (c == 0)
            break;
        // Flushing once more than 124 bytes are staged leaves room for the longest encoding of 4
        // bytes, so the stage never overflows.
        if (used > static_cast<int>(sizeof stage) - 4) {
            if (unsigned long err = write(stage, used))
                return thisSource.passOn(err);
            used = 0;
        }
        used += encodeUTF8(c, stage + used);
    }
    if (terminate) {
        // A full stage is flushed first so the zero byte fits.
        if (used == static_cast<int>(sizeof stage)) {
            if (unsigned long err = write(stage, used))
                return thisSource.passOn(err);
            used = 0;
        }
        stage[used++] = 0;
    }
    if (used > 0)
        if (unsigned long err = write(stage, used))
            return thisSource.passOn(err);
    return 0;
}

unsigned long COutputStream::writeString(const CString& text) {
    // The text is encoded in full before anything goes out, so the byte count can be written first
    // and an oversized text writes nothing.
    CMemoryWriteBuffer encoded;
    if (unsigned long err = encoded.writeText(text, false))
        return thisSource.passOn(err);
    if (encoded.getSize() > CInputStream::kMaxStringBytes)
        return thisSource.raise(
            "@korstr_COutputStream_writeString_StringDataTooLong String length %1 too long in "
            "writeString().",
            itos(encoded.getSize()));
    if (unsigned long err = writeInt32(encoded.getSize()))
        return thisSource.passOn(err);
    if (unsigned long err = encoded.exportToResource(*this))
        return thisSource.passOn(err);
    return 0;
}

unsigned long COutputStream::writeASCIIString(const CString& text) {
    if (text.isWide())
        return thisSource.raise(
            "@korstr_COutputStream_writeASCIIString_NotASCIIString Not an ASCII string '%1' supplied.", text);
    // The count is of characters, each written as one byte: "abc" gives 03 00 00 00 61 62 63.
    if (unsigned long err = writeInt32(text.length()))
        return thisSource.passOn(err);
    if (unsigned long err = write(text.c_str(), text.length()))
        return thisSource.passOn(err);
    return 0;
}

} // namespace kor
