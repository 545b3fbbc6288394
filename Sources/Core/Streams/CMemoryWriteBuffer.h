#pragma once
// A positioned output stream that collects bytes of unknown total length in a
// chain of blocks, so a record can be built before its length is known, and then
// hands them on as one byte buffer, as the input of an Adler-32 checksum, or by
// writing them into another stream. Bytes never move once written: the buffer
// grows by appending blocks (128 bytes, or larger for a single large write, after
// which the following blocks double in size).
#include "Core/Foundation/CBuffer.h"
#include "Core/Streams/COutputStream.h"

namespace kor {

class CMemoryWriteBuffer : public CPosOutputStream {
public:
    // The size of the first block of a fresh buffer.
    static constexpr int kFirstBlockSize = 128;

    CMemoryWriteBuffer() = default;
    CMemoryWriteBuffer(const CMemoryWriteBuffer&) = delete;
    CMemoryWriteBuffer& operator=(const CMemoryWriteBuffer&) = delete;
    ~CMemoryWriteBuffer() override;

    // Writes at the position, overwriting bytes below the size in place; the size
    // only grows. A write that would reach beyond 2^31 - 1 bytes, start at a
    // negative position or have a negative count fails and changes nothing.
    unsigned long write(const void* buffer, int count) override;
    unsigned long getPosition(long long& position) override;
    // Takes the low 32 bits of position without any check; always succeeds.
    unsigned long setPosition(long long position) override;
    unsigned long getSize(long long& size) override;

    int getSize() const { return m_size; }

    // The Adler-32 of the size bytes in order (1 for an empty buffer).
    unsigned long calcAdler32() const;
    // Replaces the contents of buffer with exactly the size bytes; its previous
    // pool block is released first.
    void exportToBuffer(CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& buffer) const;
    // Writes the size bytes into stream, block by block, nothing else.
    unsigned long exportToResource(COutputStream& stream) const;
    // Releases every block; the buffer is not used again afterwards.
    void disposeBufferList();

private:
    struct CBlock : CCheckedObject {
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
        int offset = 0;
        int size = 0;
        CBlock* next = nullptr;
    };

    // Makes m_current the block that holds offset p, appending blocks as needed.
    void reach(int p);
    CBlock* newBlock(int offset, int size);

    CBlock* m_first = nullptr;
    int m_capacity = 0;
    int m_size = 0;
    int m_nextBlockSize = kFirstBlockSize;
    int m_position = 0;
    CBlock* m_current = nullptr;
};

} // namespace kor
