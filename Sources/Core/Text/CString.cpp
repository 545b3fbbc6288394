#include "Core/Text/CString.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

namespace kor {

static_assert(sizeof(wchar_t) == 4, "32-bit characters are stored as wchar_t");

constinit const CString CString::EmptyString;

namespace {

// Bytes of a heap block for length characters plus terminator, with or without
// slack. Lengths are int32; a size beyond what the int32 capacity can describe is
// a caller fault that no text of this system reaches, so it ends the process in
// an orderly way instead of overrunning.
int32_t blockBytes(int length, int charSize, bool withSlack) {
    const int64_t bytes = (static_cast<int64_t>(length) + 1 + (withSlack ? CString::kSlackChars : 0)) * charSize;
    if (bytes > std::numeric_limits<int32_t>::max())
        std::abort();
    return static_cast<int32_t>(bytes);
}

} // namespace

CString::CString(const char* text) : CString() {
    if (text != nullptr)
        assign(text, static_cast<int>(std::strlen(text)));
}

CString::CString(const CString& other) : CString() {
    m_wide = other.m_wide;
    // Most strings fit inline, where setLength would keep the copy: the
    // characters and the terminator are copied there at once.
    if (other.m_data == other.m_inline) {
        std::memcpy(m_inline, other.m_inline, kInlineBytes);
        m_length = other.m_length;
        return;
    }
    setLength(other.m_length, false);
    std::memcpy(m_data, other.m_data, static_cast<size_t>(m_length + 1) * charSize());
}

CString::CString(CString&& other) noexcept : CString() {
    // A fresh string is inline: an inline source always fits, so nothing is allocated.
    *this = static_cast<CString&&>(other);
}

CString::~CString() {
    if (m_data != m_inline)
        CMemoryBlockPoolAllocator::freemem(m_data);
}

void CString::resetToInline() noexcept {
    m_data = m_inline;
    m_capacity = 0;
    m_length = 0;
    m_wide = 0;
    m_inline[0] = 0;
}

CString& CString::operator=(const CString& other) {
    if (this == &other)
        return *this;
    if (m_data == m_inline && other.m_data == other.m_inline) {
        // An inline string takes an inline one as it stands, width included.
        std::memcpy(m_inline, other.m_inline, kInlineBytes);
        m_length = other.m_length;
        m_wide = other.m_wide;
        return *this;
    }
    if (m_wide != other.m_wide) {
        // Empty first, so that the width change has no characters to convert.
        setLength(0, false);
        if (other.m_wide)
            forceUnicodeNoCheck();
        else
            forceASCIINoCheck();
    }
    setLength(other.m_length, false);
    std::memcpy(m_data, other.m_data, static_cast<size_t>(m_length + 1) * charSize());
    return *this;
}

CString& CString::operator=(CString&& other) {
    if (this == &other)
        return *this;
    if (other.m_data != other.m_inline) {
        if (m_data != m_inline)
            CMemoryBlockPoolAllocator::freemem(m_data);
        m_data = other.m_data;
        m_capacity = other.m_capacity;
        m_length = other.m_length;
        m_wide = other.m_wide;
        other.resetToInline();
        return *this;
    }
    // An inline source fits this string's current storage: inline or any heap block
    // (which never moves back inline).
    const size_t bytes = static_cast<size_t>(other.m_length + 1) * other.charSize();
    if (m_data == m_inline || static_cast<size_t>(m_capacity) >= bytes) {
        std::memcpy(m_data, other.m_data, bytes);
        m_length = other.m_length;
        m_wide = other.m_wide;
    } else {
        *this = static_cast<const CString&>(other);
    }
    other.resetToInline();
    return *this;
}

CString& CString::operator=(const char* text) {
    if (text == nullptr)
        assign("", 0);
    else
        assign(text, static_cast<int>(std::strlen(text)));
    return *this;
}

bool CString::overlaps(const void* p) const noexcept {
    const auto* bytes = static_cast<const char*>(p);
    const size_t size = m_data == m_inline ? static_cast<size_t>(kInlineBytes) : static_cast<size_t>(m_capacity);
    // Compared as addresses: the pointer may belong to an unrelated object.
    const auto begin = reinterpret_cast<uintptr_t>(m_data);
    const auto at = reinterpret_cast<uintptr_t>(bytes);
    return at >= begin && at < begin + size;
}

void CString::assign(const char* text, int count) {
    if (count < 0 || text == nullptr)
        count = 0;
    if (!m_wide && m_data == m_inline && count < kInlineBytes) {
        // An 8-bit inline string that the text fits keeps its buffer: the bytes
        // are moved in place (memmove, so that its own characters may be the text).
        if (count > 0)
            std::memmove(m_inline, text, static_cast<size_t>(count));
        m_length = count;
        m_inline[count] = 0;
        return;
    }
    if (count > 0 && overlaps(text)) {
        // The source is this string's own storage, which the resize may free.
        CString copy;
        copy.assign(text, count);
        *this = static_cast<CString&&>(copy);
        return;
    }
    if (m_wide) {
        setLength(0, false);
        forceASCIINoCheck();
    }
    setLength(count, false);
    if (count > 0)
        std::memcpy(m_data, text, static_cast<size_t>(count));
}

void CString::assign(const wchar_t* text, int count) {
    if (count < 0 || text == nullptr)
        count = 0;
    if (count > 0 && overlaps(text)) {
        CString copy;
        copy.assign(text, count);
        *this = static_cast<CString&&>(copy);
        return;
    }
    if (!m_wide) {
        setLength(0, false);
        forceUnicodeNoCheck();
    }
    setLength(count, false);
    if (count > 0)
        std::memcpy(m_data, text, static_cast<size_t>(count) * 4);
}

void CString::writeTerminator() noexcept {
    if (m_wide)
        wideData()[m_length] = 0;
    else
        m_data[m_length] = 0;
}

void CString::setChar(int index, int32_t value) noexcept {
    if (m_wide)
        wideData()[index] = static_cast<wchar_t>(value);
    else
        m_data[index] = static_cast<char>(static_cast<unsigned char>(value));
}

void CString::setLength(int length, bool keep) {
    if (length < 0)
        length = 0;
    const int size = charSize();
    const int64_t needed = (static_cast<int64_t>(length) + 1) * size;
    if (m_data == m_inline) {
        if (needed > kInlineBytes) {
            const int32_t bytes = blockBytes(length, size, true);
            auto* block = static_cast<char*>(CMemoryBlockPoolAllocator::allocmem(static_cast<unsigned long>(bytes)));
            if (keep)
                std::memcpy(block, m_inline, static_cast<size_t>(m_length + 1) * size);
            m_data = block;
            m_capacity = bytes;
        }
    } else {
        int32_t newSize = 0;
        if (needed > m_capacity)
            newSize = blockBytes(length, size, true);
        else if (m_capacity >= 2 * needed)
            newSize = static_cast<int32_t>(needed);
        if (newSize != 0) {
            if (keep) {
                m_data = static_cast<char*>(
                    CMemoryBlockPoolAllocator::reallocmem(m_data, static_cast<unsigned long>(newSize)));
            } else {
                CMemoryBlockPoolAllocator::freemem(m_data);
                m_data = static_cast<char*>(CMemoryBlockPoolAllocator::allocmem(static_cast<unsigned long>(newSize)));
            }
            m_capacity = newSize;
        }
    }
    m_length = length;
    writeTerminator();
}

void CString::forceUnicodeNoCheck() {
    if (m_wide)
        return;
    const int32_t needed = blockBytes(m_length, 4, false);
    const auto* source = reinterpret_cast<const unsigned char*>(m_data);
    wchar_t* target = nullptr;
    char* oldBlock = nullptr;
    if (m_data == m_inline) {
        if (needed > kInlineBytes) {
            target = static_cast<wchar_t*>(CMemoryBlockPoolAllocator::allocmem(static_cast<unsigned long>(needed)));
            m_capacity = needed;
        } else {
            target = reinterpret_cast<wchar_t*>(m_inline);
        }
    } else if (m_capacity < needed) {
        // The old block stays readable until every character is widened.
        oldBlock = m_data;
        target = static_cast<wchar_t*>(CMemoryBlockPoolAllocator::allocmem(static_cast<unsigned long>(needed)));
        m_capacity = needed;
    } else {
        target = reinterpret_cast<wchar_t*>(m_data);
    }
    // Last to first, so that widening inside the same buffer never overwrites a
    // byte that is still to be read.
    for (int i = m_length; i >= 0; --i)
        target[i] = static_cast<wchar_t>(source[i]);
    if (oldBlock != nullptr)
        CMemoryBlockPoolAllocator::freemem(oldBlock);
    m_data = reinterpret_cast<char*>(target);
    m_wide = 1;
}

void CString::forceASCIINoCheck() {
    if (!m_wide)
        return;
    const wchar_t* source = wideData();
    auto* target = reinterpret_cast<unsigned char*>(m_data);
    // First to last: byte i is written after words 0 to i have been read.
    for (int i = 0; i <= m_length; ++i)
        target[i] = static_cast<unsigned char>(static_cast<uint32_t>(source[i]) & 0xFF);
    m_wide = 0;
}

void CString::assignUTF8(const unsigned char* text) {
    assignUTF8(text, -1);
}

void CString::assignUTF8(const unsigned char* text, int count) {
    // count < 0: NUL-terminated form.
    setLength(0, false);
    if (m_wide)
        forceASCIINoCheck();
    if (text == nullptr)
        return;
    const bool counted = count >= 0;
    int decoded = 0;
    int pos = 0;
    for (;;) {
        if (counted && pos >= count)
            break;
        const unsigned char b0 = text[pos];
        int extra = 0;
        uint32_t code = 0;
        if (b0 < 0x80) {
            code = b0;
        } else if (b0 < 0xC0) {
            ++pos; // a stray continuation byte
            continue;
        } else if (b0 < 0xE0) {
            extra = 1;
            code = b0 & 0x1Fu;
        } else if (b0 < 0xF0) {
            extra = 2;
            code = b0 & 0x0Fu;
        } else if (b0 < 0xF8) {
            extra = 3;
            code = b0 & 0x07u;
        } else {
            ++pos;
            continue;
        }
        // A sequence that needs more bytes than remain before the end ends the text.
        if (counted && count - pos - 1 < extra)
            break;
        bool cut = false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char b = text[pos + k];
            if (!counted && b == 0) {
                cut = true;
                break;
            }
            code = (code << 6) | (b & 0x3Fu);
        }
        if (cut || code == 0)
            break;
        pos += extra + 1;
        if (code > 255 && !m_wide)
            forceUnicodeNoCheck();
        if (decoded >= m_length)
            setLength(m_length + 32, true);
        setChar(decoded, static_cast<int32_t>(code));
        ++decoded;
    }
    setLength(decoded, true);
}

void CString::append(const CString& other) {
    if (other.m_wide && !m_wide)
        forceUnicodeNoCheck();
    // Read before resizing: other may be this very string.
    const int otherLength = other.m_length;
    if (otherLength == 0)
        return;
    const int oldLength = m_length;
    if (!m_wide && !other.m_wide && m_data == m_inline && oldLength + otherLength < kInlineBytes) {
        // 8-bit onto an 8-bit inline string that keeps fitting: copied in place
        // (other's characters, even this string's own, lie before the target).
        std::memcpy(m_inline + oldLength, other.m_data, static_cast<size_t>(otherLength));
        m_length = oldLength + otherLength;
        m_inline[m_length] = 0;
        return;
    }
    setLength(oldLength + otherLength, true);
    if (m_wide == other.m_wide) {
        std::memcpy(m_data + static_cast<size_t>(oldLength) * charSize(), other.m_data,
                    static_cast<size_t>(otherLength) * charSize());
    } else {
        // 8-bit characters onto a 32-bit string: zero-extended.
        const auto* source = reinterpret_cast<const unsigned char*>(other.m_data);
        wchar_t* target = wideData() + oldLength;
        for (int i = 0; i < otherLength; ++i)
            target[i] = static_cast<wchar_t>(source[i]);
    }
}

void CString::append(const char* text) {
    if (text == nullptr)
        return;
    const int count = static_cast<int>(std::strlen(text));
    if (count == 0)
        return;
    const int length = m_length;
    if (!m_wide && m_data == m_inline && length + count < kInlineBytes) {
        // Onto an 8-bit inline string that keeps fitting: moved in place (the
        // text may be this string's own characters).
        std::memmove(m_inline + length, text, static_cast<size_t>(count));
        m_length = length + count;
        m_inline[m_length] = 0;
        return;
    }
    if (overlaps(text)) {
        const CString copy(text);
        append(copy);
        return;
    }
    const int oldLength = m_length;
    setLength(oldLength + count, true);
    if (m_wide) {
        wchar_t* target = wideData() + oldLength;
        for (int i = 0; i < count; ++i)
            target[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    } else {
        std::memcpy(m_data + oldLength, text, static_cast<size_t>(count));
    }
}

CString CString::operator+(const CString& other) const {
    CString result(*this);
    result.append(other);
    return result;
}

CString CString::operator+(const char* text) const {
    CString result(*this);
    result.append(text);
    return result;
}

CString CString::operator+(char c) const {
    CString result(*this);
    const int oldLength = result.m_length;
    result.setLength(oldLength + 1, true);
    result.setChar(oldLength, static_cast<unsigned char>(c));
    return result;
}

int CString::compare(const CString& other) const {
    if (!m_wide && !other.m_wide) {
        // Names looked up in ordered maps often differ at the first byte: that
        // case (and an empty side) is settled here without the library call.
        const unsigned char a = static_cast<unsigned char>(m_data[0]);
        const unsigned char b = static_cast<unsigned char>(other.m_data[0]);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
        const int r = std::strcmp(m_data + 1, other.m_data + 1);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // Code values as signed 32-bit numbers; the string that ends first (at its
    // first zero character) sorts first, whatever the other side's value.
    for (int i = 0;; ++i) {
        const int32_t a = charAt(i);
        const int32_t b = other.charAt(i);
        if (a == 0 || b == 0) {
            if (a == b)
                return 0;
            return a == 0 ? -1 : 1;
        }
        if (a != b)
            return a < b ? -1 : 1;
    }
}

CString CString::substr(int start, int count) const {
    // One result object on every path, so that it is built in the caller's place
    // instead of moved there.
    CString result;
    if (start < 0 || start > m_length)
        return result;
    int64_t n = count;
    if (count == -1)
        n = static_cast<int64_t>(m_length) - start;
    else if (static_cast<int64_t>(start) + count > m_length)
        n = static_cast<int64_t>(m_length) - start;
    if (n < 0)
        return result;
    if (m_wide)
        result.assign(wideData() + start, static_cast<int>(n));
    else
        result.assign(m_data + start, static_cast<int>(n));
    return result;
}

CString CString::convertToASCII() const {
    if (!m_wide)
        return *this;
    CString result;
    result.setLength(m_length, false);
    const wchar_t* source = wideData();
    for (int i = 0; i < m_length; ++i)
        result.m_data[i] = static_cast<char>(static_cast<uint32_t>(source[i]) & 0xFF);
    return result;
}

} // namespace kor
