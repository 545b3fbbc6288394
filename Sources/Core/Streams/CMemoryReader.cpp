/*
 * Reads in order, or from chosen positions, out of a borrowed byte block of fixed size, and the
 * position always stays between 0 and the size. read and consume either move by the full count or
 * fail without moving. readStreamed instead shortens the count to what is left.
 */
#include "Core/Streams/CMemoryReader.h"

#include <cstring>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CMemoryReader")

CMemoryReader::CMemoryReader(const unsigned char* data, int size) : m_data(data), m_size(size < 0 ? 0 : size) {}

// Null at the end lets a caller see that nothing is left to read in place without asking for the
// size.
const unsigned char* CMemoryReader::getDataPtr() const {
    return m_position < m_size ? m_data + m_position : nullptr;
}

// Moves the position by count without copying anything; a count of 0 succeeds and changes nothing.
unsigned long CMemoryReader::consume(int count) {
    if (count < 0)
        return thisSource.raise(
            "@korstr_CMemoryReader_consume_NegativeCount Negative count while consuming memory resource "
            "(pos %1, count %2, size %3).",
            convertIntToString(m_position), convertIntToString(count), convertIntToString(m_size));
    // The sum is taken in 64 bits so it cannot wrap. In int, position 2,000,000,000 plus count
    // 500,000,000 would turn negative and pass the check.
    if (static_cast<long long>(m_position) + count > m_size)
        return thisSource.raise(
            "@korstr_CMemoryReader_consume_EOF Premature end of memory resource while consuming (pos %1, "
            "count %2, size %3).",
            convertIntToString(m_position), convertIntToString(count), convertIntToString(m_size));
    m_position += count;
    return 0;
}

// Copies exactly count bytes and moves on, or fails with the position and the buffer untouched; a
// count of 0 copies nothing.
unsigned long CMemoryReader::read(void* buffer, int count) {
    if (count < 0)
        return thisSource.raise(
            "@korstr_CMemoryReader_read_NegativeCount Negative count while reading memory resource (pos "
            "%1, count %2, size %3).",
            convertIntToString(m_position), convertIntToString(count), convertIntToString(m_size));
    if (static_cast<long long>(m_position) + count > m_size)
        return thisSource.raise(
            "@korstr_CMemoryReader_read_EOF Premature end of memory resource while reading (pos %1, count "
            "%2, size %3).",
            convertIntToString(m_position), convertIntToString(count), convertIntToString(m_size));
    // The 4- and 8-byte reads of numbers copy with a fixed size, which needs no
    // library call.
    if (count == 4)
        std::memcpy(buffer, m_data + m_position, 4);
    else if (count == 8)
        std::memcpy(buffer, m_data + m_position, 8);
    else if (count > 0)
        std::memcpy(buffer, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return 0;
}

// Shortens count to the bytes left and reports it back; a negative count reads nothing. Example:
// size 10, position 7, count 5 copies 3 bytes, sets count to 3 and the position to 10, and the
// next call gets count 0.
unsigned long CMemoryReader::readStreamed(void* buffer, int& count) {
    if (count < 0)
        count = 0;
    if (static_cast<long long>(m_position) + count > m_size)
        count = m_position < m_size ? m_size - m_position : 0;
    if (count > 0)
        std::memcpy(buffer, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return 0;
}

unsigned long CMemoryReader::getPosition(long long& position) {
    position = m_position;
    return 0;
}

unsigned long CMemoryReader::setPosition(long long position) {
    if (position < 0)
        return thisSource.raise(
            "@korstr_CMemoryReader_setPosition_negative Positioning before memory resource start (newpos "
            "%1, size %2).",
            convertIntToString(position), convertIntToString(m_size));
    if (position > m_size)
        return thisSource.raise(
            "@korstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end (newpos %1, "
            "size %2).",
            convertIntToString(position), convertIntToString(m_size));
    // The cast cannot lose bits, because position lies between 0 and m_size, which is an int.
    m_position = static_cast<int>(position);
    return 0;
}

unsigned long CMemoryReader::getSize(long long& size) {
    size = m_size;
    return 0;
}

} // namespace kor
