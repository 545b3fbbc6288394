#include "Core/Streams/CMemoryWriteBuffer.h"

#include <climits>
#include <cstring>
#include <zlib.h>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CMemoryWriteBuffer")

CMemoryWriteBuffer::~CMemoryWriteBuffer() {
    disposeBufferList();
}

CMemoryWriteBuffer::CBlock* CMemoryWriteBuffer::newBlock(int offset, int size) {
    CBlock* block = new CBlock;
    block->bytes.realloc(size);
    // Bytes that a write after setPosition skips over belong to the size; they
    // read as zeros rather than as whatever the pool block held before.
    std::memset(block->bytes.getData(), 0, static_cast<size_t>(size));
    block->offset = offset;
    block->size = size;
    m_capacity += size;
    return block;
}

void CMemoryWriteBuffer::reach(int p) {
    if (m_current && m_current->offset <= p && p - m_current->offset < m_current->size)
        return;
    if (!m_first) {
        int size = m_nextBlockSize;
        if (p + 1 >= m_nextBlockSize) {
            size = p + 1;
            m_nextBlockSize = m_nextBlockSize <= INT_MAX / 2 ? m_nextBlockSize * 2 : INT_MAX;
        }
        m_first = m_current = newBlock(0, size);
        return;
    }
    // The blocks lie in ascending offsets: a position at or past the current block
    // is looked for from there, so appending stays linear in the block count.
    CBlock* from = m_current != nullptr && m_current->offset <= p ? m_current : m_first;
    CBlock* last = from;
    for (CBlock* b = from; b; b = b->next) {
        if (b->offset <= p && p - b->offset < b->size) {
            m_current = b;
            return;
        }
        last = b;
    }
    const int offset = last->offset + last->size;
    int size = p + 1 - offset;
    if (size < m_nextBlockSize)
        size = m_nextBlockSize;
    else
        m_nextBlockSize = m_nextBlockSize <= INT_MAX / 2 ? m_nextBlockSize * 2 : INT_MAX;
    // The blocks end at 2^31 - 1 bytes at most (write checks the end it reaches).
    if (size > INT_MAX - offset)
        size = INT_MAX - offset;
    last->next = m_current = newBlock(offset, size);
}

unsigned long CMemoryWriteBuffer::write(const void* buffer, int count) {
    const long long end = static_cast<long long>(m_position) + count;
    if (count < 0 || m_position < 0 || end > INT_MAX)
        return thisSource.raise("@korstr_CMemoryWriteBuffer_write_Range Write outside the range of a "
                                "memory buffer (pos %1, count %2).",
                                itos(m_position), itos(count));
    // The block of the first byte, when the current block holds it: growing the
    // buffer moves the current block to the end, and finding the first byte's
    // block again from the start of the chain would make appending quadratic.
    CBlock* start = m_current != nullptr && m_current->offset <= m_position &&
                            m_position - m_current->offset < m_current->size
                        ? m_current
                        : nullptr;
    if (end > m_size) {
        reach(static_cast<int>(end) - 1);
        m_size = static_cast<int>(end);
    }
    if (start != nullptr)
        m_current = start;
    else
        reach(m_position);
    if (count == 0)
        return 0;
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    int remaining = count;
    for (;;) {
        const int at = m_position - m_current->offset;
        const int n = remaining < m_current->size - at ? remaining : m_current->size - at;
        std::memcpy(m_current->bytes.getData() + at, in, static_cast<size_t>(n));
        in += n;
        remaining -= n;
        m_position += n;
        if (remaining == 0)
            return 0;
        m_current = m_current->next;
    }
}

unsigned long CMemoryWriteBuffer::getPosition(long long& position) {
    position = m_position;
    return 0;
}

unsigned long CMemoryWriteBuffer::setPosition(long long position) {
    m_position = static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(position)));
    return 0;
}

unsigned long CMemoryWriteBuffer::getSize(long long& size) {
    size = m_size;
    return 0;
}

unsigned long CMemoryWriteBuffer::calcAdler32() const {
    uLong sum = adler32(0, Z_NULL, 0);
    int remaining = m_size;
    for (const CBlock* b = m_first; b && remaining > 0; b = b->next) {
        const int n = remaining < b->size ? remaining : b->size;
        sum = adler32(sum, b->bytes.getData(), static_cast<uInt>(n));
        remaining -= n;
    }
    return sum;
}

void CMemoryWriteBuffer::exportToBuffer(CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& buffer) const {
    buffer.realloc(0);
    buffer.realloc(m_size);
    unsigned char* out = buffer.getData();
    int remaining = m_size;
    for (const CBlock* b = m_first; b && remaining > 0; b = b->next) {
        const int n = remaining < b->size ? remaining : b->size;
        std::memcpy(out, b->bytes.getData(), static_cast<size_t>(n));
        out += n;
        remaining -= n;
    }
}

unsigned long CMemoryWriteBuffer::exportToResource(COutputStream& stream) const {
    int remaining = m_size;
    for (const CBlock* b = m_first; b && remaining > 0; b = b->next) {
        const int n = remaining < b->size ? remaining : b->size;
        if (unsigned long err = stream.write(b->bytes.getData(), n))
            return thisSource.passOn(err);
        remaining -= n;
    }
    return 0;
}

void CMemoryWriteBuffer::disposeBufferList() {
    CBlock* b = m_first;
    while (b) {
        CBlock* next = b->next;
        delete b;
        b = next;
    }
    m_first = m_current = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_position = 0;
    m_nextBlockSize = kFirstBlockSize;
}

} // namespace kor
