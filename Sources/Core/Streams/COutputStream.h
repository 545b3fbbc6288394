#pragma once
// Output byte streams and the little-endian encoding that every stored or
// transmitted record of the system uses (see Core/CInputStream.h).
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

namespace kor {

class CString;

class COutputStream : public CCheckedObject {
public:
    virtual ~COutputStream() = default;

    // Writes all count bytes or fails.
    virtual unsigned long write(const void* buffer, int count) = 0;

    unsigned long writeInt32(int value);
    unsigned long writeDouble(double value);
    // The int32 count of UTF-8 bytes, then the bytes, up to the first zero
    // character. A text longer than CInputStream::kMaxStringBytes bytes fails
    // without writing anything, since no reader would accept it.
    unsigned long writeString(const CString& text);
    // The UTF-8 bytes up to the first zero character, without a count; terminate
    // adds one zero byte. Surrogates and values above 0x10FFFF write nothing.
    unsigned long writeText(const CString& text, bool terminate);
    // An int32 character count, then the 8-bit characters unchanged; a string of
    // 32-bit characters fails without writing anything.
    unsigned long writeASCIIString(const CString& text);

    // Writes one compressed chunk holding the bytes of data (its capacity is the
    // byte count) under tag. Defined with the chunk format in CompressedChunk.cpp.
    unsigned long writeCompressedData(const CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& data, int tag);
};

// An output stream with a position.
class CPosOutputStream : public COutputStream {
public:
    virtual unsigned long getPosition(long long& position) = 0;
    virtual unsigned long setPosition(long long position) = 0;
    virtual unsigned long getSize(long long& size) = 0;
};

} // namespace kor
