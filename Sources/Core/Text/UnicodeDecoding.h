#pragma once
// Decoding single characters from UTF-8 bytes and from UTF-16 and UTF-32 code
// units, as the Unicode standard requires of a conforming decoder: every
// ill-formed sequence becomes U+FFFD, and a UTF-8 sequence that goes wrong
// consumes only its maximal ill-formed prefix (the longest start of a well-formed
// sequence), so the byte that broke it is decoded afresh. Overlong forms,
// surrogates and values above U+10FFFF are ill-formed in every encoding; no
// sequence decodes to 0 except a zero unit itself.
#include <cstdint>

namespace kor {

constexpr int32_t kReplacementCharacter = 0xFFFD;

constexpr bool isHighSurrogate(int64_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool isLowSurrogate(int64_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character of a high and a low surrogate.
constexpr int32_t combineSurrogates(int32_t high, int32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The character whose UTF-8 form begins at bytes (available > 0 bytes there);
// consumed receives the bytes taken, 1 to 4.
inline int32_t decodeUTF8Character(const unsigned char* bytes, int available, int& consumed) {
    const unsigned char lead = bytes[0];
    consumed = 1;
    if (lead < 0x80)
        return lead;
    int following;
    int32_t c;
    // The range the second byte must lie in: narrower after the leads whose
    // shortest forms would be overlong, surrogates or above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return kReplacementCharacter; // a continuation byte, C0, C1 or F5 to FF
    }
    for (int i = 1; i <= following; ++i) {
        if (i >= available)
            return kReplacementCharacter; // cut short by the end: the prefix goes
        const unsigned char next = bytes[i];
        if (next < low || next > high)
            return kReplacementCharacter; // the byte that broke the sequence is not taken
        c = (c << 6) | (next & 0x3F);
        consumed = i + 1;
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

// The character of one UTF-32 unit.
constexpr int32_t decodeUTF32Unit(uint32_t unit) {
    return unit > 0x10FFFF || isLowSurrogate(unit) || isHighSurrogate(unit) ? kReplacementCharacter
                                                                            : static_cast<int32_t>(unit);
}

} // namespace kor
