#pragma once
// kor::CString, the one text type of the framework: a value that holds either
// 8-bit characters (code points 0 to 255, one byte each) or 32-bit characters
// (one 32-bit word each, machine byte order), never a mix. Short texts live in a
// 48-byte buffer inside the object; longer ones in a block of the block-pool
// allocator. Copies never share storage.
//
// The character at index length() is always a zero of the current width, so the
// data of an 8-bit string is at the same time a NUL-terminated C string.
#include <cstdint>

namespace kor {

template <class T, int N> class CStructArray;
template <class T, int N> class CArray;

class CString {
public:
    // Bytes of the inline buffer: 47 8-bit or 11 32-bit characters plus terminator.
    static constexpr int kInlineBytes = 48;
    // Heap growth keeps room for 8 more characters of either width.
    static constexpr int kSlackChars = 8;

    // The process-wide empty 8-bit string. Constant-initialised, so it is usable
    // by every static object of every translation unit; never written.
    static const CString EmptyString;

    constexpr CString() noexcept : m_inline{}, m_data(m_inline), m_capacity(0), m_length(0), m_wide(0) {}
    CString(const char* text);
    CString(const CString& other);
    // Takes over a heap block; an inline source is copied. The source is left empty and 8-bit.
    CString(CString&& other) noexcept;
    ~CString();

    CString& operator=(const CString& other);
    CString& operator=(CString&& other);
    CString& operator=(const char* text);

    // Becomes 8-bit and takes exactly count bytes (zero bytes included).
    void assign(const char* text, int count);
    // Becomes 32-bit (even when every character is below 256) and takes count characters.
    void assign(const wchar_t* text, int count);
    // Decodes UTF-8 up to the first zero byte; stray bytes are skipped, a cut-off
    // sequence or a zero code point ends the text.
    void assignUTF8(const unsigned char* text);
    // Decodes exactly count bytes of UTF-8 (with the same rules).
    void assignUTF8(const unsigned char* text, int count);

    // Appends; this string widens first when the other one is 32-bit.
    void append(const CString& other);
    // Appends the bytes of a C text as 8-bit characters (zero-extended when 32-bit).
    void append(const char* text);

    CString operator+(const CString& other) const;
    CString operator+(const char* text) const;
    // The char is taken as an unsigned byte, 0 to 255.
    CString operator+(char c) const;

    // Lexicographic by code value across widths, a proper prefix first; stops at
    // the first zero character of either side. Negative, zero or positive.
    int compare(const CString& other) const;
    bool operator==(const CString& other) const { return compare(other) == 0; }
    bool operator!=(const CString& other) const { return compare(other) != 0; }
    bool operator<(const CString& other) const { return compare(other) < 0; }

    // count characters from start; count -1 means to the end. A start beyond the
    // end (or below 0) or a negative count other than -1 gives EmptyString.
    CString substr(int start, int count) const;
    // A new 8-bit string; each 32-bit character is cut to its low 8 bits.
    CString convertToASCII() const;

    // Sets the length and writes the terminator, keeping the width. keep says
    // whether the current characters must survive. Storage rule: an inline string
    // moves to the heap when it no longer fits, with a slack of 8 characters; a heap
    // block grows with the same slack and is shrunk to exactly what is needed only
    // when it is at least twice that; a heap string never moves back inline.
    void setLength(int length, bool keep);
    // Narrows a 32-bit string in place (low 8 bits of each character).
    void forceASCIINoCheck();
    // Widens an 8-bit string in place.
    void forceUnicodeNoCheck();

    // --- Text operations ---

    // Empties the array, then appends the pieces of this string cut at the
    // separator character; skipEmpty drops empty pieces. A separator at the very
    // end gives no empty last piece.
    void split(CStructArray<CString, 32>& pieces, int separator, bool skipEmpty) const;
    // Without leading and trailing tab, line feed, carriage return and space.
    CString trim() const;
    // In place: every occurrence of what becomes with, left to right, without
    // searching the inserted text again.
    void replace(const char* what, const char* with);
    // This pattern with "%1" to "%9" replaced by the arguments and "%%" by "%";
    // any other "%" pair (and a final lone "%") is dropped.
    CString substArgs(const CArray<const CString*, 32>& arguments) const;
    // The whole string as an integer: optional "-", then "0x"/"0X"/"#"/"$" for
    // base 16, a leading "0" for base 8, else base 10. The value is the 32-bit
    // pattern of the magnitude (so "4294967295" gives -1); a magnitude beyond 32
    // bits, or any other text, gives the default with *ok false.
    int getInt(int defaultValue, bool* ok = nullptr) const;
    // The whole string as a decimal real: optional "-" first, digits, optionally
    // one "." or "," followed by digits only. The empty text is 0. Any other text
    // gives the default with *ok false.
    double getDouble(double defaultValue, bool* ok = nullptr) const;

    // Whether this string holds exactly the characters of the C text word, by
    // character code in either width; unlike compare, a zero character inside
    // this string does not end it.
    bool equalsText(const char* word) const;

    // Whether this text from textPos on matches pattern from patternPos on: "*"
    // matches any run of characters, "?" any one character, every other character
    // itself (by code value across widths). Anchored at both ends.
    bool doPatternMatch(const CString& pattern, int textPos = 0, int patternPos = 0) const;

    // --- Accessors ---

    int length() const noexcept { return m_length; }
    bool empty() const noexcept { return m_length == 0; }
    // The wide flag: false for 8-bit, true for 32-bit characters.
    bool isWide() const noexcept { return m_wide != 0; }
    // The 8-bit text as a C string (only meaningful while !isWide()).
    const char* c_str() const noexcept { return m_data; }
    char* data() noexcept { return m_data; }
    // The 32-bit characters (only meaningful while isWide()).
    const wchar_t* wideData() const noexcept { return reinterpret_cast<const wchar_t*>(m_data); }
    wchar_t* wideData() noexcept { return reinterpret_cast<wchar_t*>(m_data); }
    // The code value at index (0 to length()): 0 to 255 for an 8-bit string, the
    // stored 32-bit value for a wide one.
    int32_t charAt(int index) const noexcept {
        return m_wide ? static_cast<int32_t>(wideData()[index])
                      : static_cast<int32_t>(static_cast<unsigned char>(m_data[index]));
    }
    // Whether the characters are in the inline buffer.
    bool isInline() const noexcept { return m_data == m_inline; }
    // Bytes of the heap block; meaningful only while !isInline().
    int capacity() const noexcept { return m_capacity; }

private:
    int charSize() const noexcept { return m_wide ? 4 : 1; }
    void writeTerminator() noexcept;
    // Whether p points into this string's current storage.
    bool overlaps(const void* p) const noexcept;
    void setChar(int index, int32_t value) noexcept;
    // Appends one character, widening first when it does not fit 8 bits.
    void appendChar(int32_t value);
    void resetToInline() noexcept;

    alignas(8) char m_inline[kInlineBytes];
    char* m_data;
    int32_t m_capacity;
    int32_t m_length;
    int32_t m_wide;
};

// Decimal text of an integer: value, minimum number of digits (padding zeros,
// the sign not counted), radix 2 to 36 (digits above 9 as upper-case letters).
CString itos(int value, int minDigits = 0, int radix = 10);
// Text of a real with exactly decimals (0 to 20) digits after the point, rounded
// halves away from zero on value x 10^decimals. Not-a-number gives "nan", the
// infinities "inf" and "-inf".
CString ftos(double value, int decimals);
// Decimal text of a 64-bit integer.
CString convertIntToString(long long value);
// Decimal text of a 64-bit integer read as fixed point with decimals (1 or more) digits after the point.
CString convertIntToStringDec(long long value, int decimals);
// "true" or "false".
CString btos(bool value);
// The value of a hexadecimal digit character (0-9, A-F, a-f: 0 to 15), or -1 for
// any other character. A caller reading another radix also checks value < radix.
int hexDigitValue(int32_t c);
// Reads a whole text as a 32-bit integer: an optional "-", then decimal digits,
// "0x"/"0X", "#" or "$" before hexadecimal digits, or a leading "0" before octal
// digits. Anything else, an empty number or a value beyond the 32-bit range is
// refused and leaves value unchanged.
bool parseIntegerText(const CString& text, int& value);

} // namespace kor
