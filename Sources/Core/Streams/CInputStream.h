#pragma once
// Input byte streams and the little-endian decoding that every stored or
// transmitted record of the system uses: int32 and double least significant byte
// first, strings as an int32 count of UTF-8 bytes followed by those bytes.
//
// Every fallible operation returns an error code (0 for success, otherwise the
// chain of lines of Core/CErrorCodeInfo). Streams take no lock; one thread uses a
// stream at a time.
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

namespace kor {

class CString;

class CInputStream : public CCheckedObject {
public:
    // The longest string that readString accepts, in UTF-8 bytes.
    static constexpr int kMaxStringBytes = 61440;
    // The largest uncompressed size that readCompressedData accepts: a chunk comes
    // from outside (files, saved host state), so its length is capped before
    // anything is allocated.
    static constexpr int kMaxCompressedDataSize = 256 * 1024 * 1024;
    // The first size of the buffer that readCompressedData inflates into; it then
    // doubles as data arrives, up to the declared size.
    static constexpr int kFirstCompressedCapacity = 64 * 1024;

    virtual ~CInputStream() = default;

    // The unread bytes when they lie in memory, else null.
    virtual const unsigned char* getDataPtr() const;
    // Skips count bytes of input.
    virtual unsigned long consume(int count) = 0;
    // Reads exactly count bytes; fewer available is an error.
    virtual unsigned long read(void* buffer, int count) = 0;
    // Reads at most count bytes and sets count to the number read, which is less
    // only at the end of the data. This base form is an exact read: a short source
    // is an error, not a short count.
    virtual unsigned long readStreamed(void* buffer, int& count);

    // One int32; on failure value is unchanged.
    unsigned long readInt32(int& value);
    // One double; on failure value is unchanged.
    unsigned long readDouble(double& value);
    // One string: empties text (keeping its width), then appends the decoded
    // characters; a 8-bit string widens at the first character above 255. A count
    // above kMaxStringBytes fails; a negative count is the empty string.
    unsigned long readString(CString& text);
    // A field of length bytes whose text ends at its first zero byte, taken as
    // 8-bit characters without decoding.
    unsigned long readStringField(int length, CString& text);

    // Reads one compressed chunk that must carry tag (kor::tag("aprs") and the
    // like) and replaces the contents of data with its uncompressed bytes. The
    // chunk is the last item of this stream: its source is read ahead. The zlib
    // stream must be complete up to its checksum; bytes it holds beyond the
    // declared size are checked and dropped. maxSize lowers the cap on the declared
    // size for callers whose records are smaller (it never raises it).
    // Defined with the chunk format in CompressedChunk.cpp.
    unsigned long readCompressedData(CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& data, int tag,
                                     int maxSize = kMaxCompressedDataSize);
};

// An input stream with a position.
class CPosInputStream : public CInputStream {
public:
    virtual unsigned long getPosition(long long& position) = 0;
    // An absolute position from the start.
    virtual unsigned long setPosition(long long position) = 0;
    virtual unsigned long getSize(long long& size) = 0;
};

} // namespace kor
