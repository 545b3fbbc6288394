// Number text: integers in any radix, 64-bit integers, fixed point, reals, booleans.
#include <cmath>
#include <cstdio>

#include "Core/Text/CString.h"

namespace kor {

namespace {

// The decimal digits of a magnitude, most significant first, into buffer
// (at least 21 bytes); returns the number of digits.
int decimalDigits(unsigned long long magnitude, char* buffer) {
    // The digits come out least significant first and are copied back in reverse; 24 bytes hold
    // the 20 digits of the largest 64-bit magnitude.
    char reversed[24];
    int count = 0;
    // A do-while, so a magnitude of 0 still yields the single digit "0".
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (int k = 0; k < count; ++k)
        buffer[k] = reversed[count - 1 - k];
    return count;
}

unsigned long long magnitudeOf(long long value) {
    // Unsigned negation: the most negative value keeps its full magnitude.
    return value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
}

// Indexed by the decimal count, which ftos clamps to 0 to 20, so every index is in range.
constexpr double kPowersOfTen[21] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                     1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};

} // namespace

CString itos(int value, int minDigits, int radix) {
    // The text fits 55 characters, sign included.
    constexpr int kMaxDigits = 54;
    // An out-of-range radix falls back to base 10 rather than failing; capping minDigits keeps the
    // padding inside reversed.
    if (radix < 2 || radix > 36)
        radix = 10;
    if (minDigits > kMaxDigits)
        minDigits = kMaxDigits;
    char reversed[kMaxDigits + 1];
    int count = 0;
    // Unsigned negation gives the most negative int its full magnitude of 2147483648. Example: 255
    // in radix 16 stores F, F reversed and reads them back as "FF".
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        const int digit = static_cast<int>(magnitude % static_cast<uint32_t>(radix));
        reversed[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);
    // Padding zeros go after the digits in reversed, so they end up in front: itos(-7, 3) gives
    // "-007".
    while (count < minDigits)
        reversed[count++] = '0';
    char text[kMaxDigits + 2];
    int length = 0;
    if (value < 0)
        text[length++] = '-';
    while (count > 0)
        text[length++] = reversed[--count];
    text[length] = 0;
    return CString(text);
}

CString convertIntToString(long long value) {
    char text[24];
    int length = 0;
    if (value < 0)
        text[length++] = '-';
    length += decimalDigits(magnitudeOf(value), text + length);
    text[length] = 0;
    return CString(text);
}

CString convertIntToStringDec(long long value, int decimals) {
    constexpr int kMaxDecimals = 64;
    // With no decimals there is no point to place, so the plain integer text is used.
    if (decimals < 1)
        return convertIntToString(value);
    if (decimals > kMaxDecimals)
        decimals = kMaxDecimals;
    char digits[24];
    const int count = decimalDigits(magnitudeOf(value), digits);
    char text[24 + kMaxDecimals + 4];
    int length = 0;
    if (value < 0)
        text[length++] = '-';
    // A negative count means the point lies before all digits. Example: value -5 with decimals 3
    // gives count 1 and integerDigits -2, so the text is "-", "0", ".", two zeros and "5", that is
    // "-0.005".
    const int integerDigits = count - decimals;
    if (integerDigits > 0) {
        for (int k = 0; k < integerDigits; ++k)
            text[length++] = digits[k];
    } else {
        text[length++] = '0';
    }
    text[length++] = '.';
    for (int k = integerDigits; k < 0; ++k)
        text[length++] = '0';
    for (int k = integerDigits > 0 ? integerDigits : 0; k < count; ++k)
        text[length++] = digits[k];
    text[length] = 0;
    return CString(text);
}

CString ftos(double value, int decimals) {
    if (decimals < 0)
        decimals = 0;
    if (decimals > 20)
        decimals = 20;
    // Values that llround cannot take get a defined text of their own.
    if (std::isnan(value))
        return CString("nan");
    if (std::isinf(value))
        return CString(value < 0 ? "-inf" : "inf");
    // Example: 1.25 with decimals 1 scales to 12.5, which llround rounds away from zero to 13,
    // printed as "1.3".
    const double scaled = value * kPowersOfTen[decimals];
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // llround needs a result in the range of long long; scaled values at or beyond 2^63 in
    // magnitude take the snprintf path instead.
    if (!(scaled >= -kLimit && scaled < kLimit)) {
        // Beyond the 64-bit range every double is an integer: the plain digits of
        // the value with the decimals of the request.
        char text[400];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return CString(text);
    }
    const long long rounded = std::llround(scaled);
    return decimals == 0 ? convertIntToString(rounded) : convertIntToStringDec(rounded, decimals);
}

int hexDigitValue(int32_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool parseIntegerText(const CString& text, int& value) {
    const int length = text.length();
    int i = 0;
    bool negative = false;
    if (i < length && text.charAt(i) == '-') {
        negative = true;
        ++i;
    }
    int base = 10;
    // The prefix "0x" must have a character after the "0"; "0x" alone sets base 16 and is then
    // refused by the empty-number check below.
    if (i + 1 < length && text.charAt(i) == '0' && (text.charAt(i + 1) == 'x' || text.charAt(i + 1) == 'X')) {
        base = 16;
        i += 2;
    } else if (i < length && (text.charAt(i) == '#' || text.charAt(i) == '$')) {
        base = 16;
        ++i;
    } else if (i + 1 < length && text.charAt(i) == '0') {
        base = 8;
        ++i;
    }
    // Refuses a lone "-" and a prefix with no digits after it.
    if (i >= length)
        return false;
    // The magnitude may reach 2^31 only for a negative number.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    for (; i < length; ++i) {
        const int digit = hexDigitValue(text.charAt(i));
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + digit;
        // Checked after every digit, so the magnitude never exceeds limit times base plus one
        // digit, well inside 64 bits.
        if (magnitude > limit)
            return false;
    }
    // For "-2147483648" the magnitude is 2^31, and its negation fits int exactly.
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

CString btos(bool value) {
    return CString(value ? "true" : "false");
}

} // namespace kor
