#pragma once
// A positioned input stream over a block of bytes that somebody else owns (an
// embedded resource, a link message, the length field of a compressed chunk).
// The block is never copied or freed and must outlive the reader. Every check
// compares position + count in 64 bits; negative counts and positions are refused.
#include "Core/Streams/CInputStream.h"

namespace kor {

class CMemoryReader : public CPosInputStream {
public:
    // A negative size counts as an empty block.
    CMemoryReader(const unsigned char* data, int size);

    // data + position while the position is below the size, else null.
    const unsigned char* getDataPtr() const override;
    unsigned long consume(int count) override;
    unsigned long read(void* buffer, int count) override;
    // Copies what is there, up to count, and never fails: 0 bytes at the end.
    unsigned long readStreamed(void* buffer, int& count) override;
    unsigned long getPosition(long long& position) override;
    // A position equal to the size is allowed and leaves nothing to read.
    unsigned long setPosition(long long position) override;
    unsigned long getSize(long long& size) override;

private:
    const unsigned char* m_data;
    int m_size;
    int m_position = 0;
};

} // namespace kor
