#pragma once
// The two zlib streams under the compressed chunks: CInputZipStream inflates from
// a source stream, COutputZipStream deflates into a destination stream. Both work
// through 32768-byte buffers and take zlib's memory from the block-pool allocator.
// Neither owns the stream it works on. Both are closed when constructed and after
// close(); their destructors close them and echo a failure to the log.
#include <zlib.h>

#include "Core/Foundation/CBuffer.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace kor {

// zlib's allocation callbacks: pool blocks of items x size bytes.
voidpf zliballoc(voidpf opaque, uInt items, uInt size);
void zlibfree(voidpf opaque, voidpf address);

class CInputZipStream : public CInputStream {
public:
    static constexpr int kBufferSize = 32768;

    CInputZipStream();
    CInputZipStream(const CInputZipStream&) = delete;
    CInputZipStream& operator=(const CInputZipStream&) = delete;
    ~CInputZipStream() override;

    // Closes the stream if it is open, then starts inflating from source. A failed
    // open leaves the stream closed.
    unsigned long open(CInputStream* source);
    // The next count uncompressed bytes. Fails with the EOF message when the source
    // or the zlib stream ends before count bytes came out.
    unsigned long read(void* buffer, int count) override;
    // Always fails: a zip stream cannot skip.
    unsigned long consume(int count) override;
    // Inflates and drops whatever uncompressed data is left, up to the end of the
    // zlib stream, where zlib checks the stream's own checksum. A source that ends
    // before the zlib stream does fails with the EOF message: a stream whose last
    // bytes are cut off never reads as complete.
    unsigned long skipToEnd();
    unsigned long close();
    // Refills the input buffer from the source (0 bytes at its end is no error).
    unsigned long fillInput();

private:
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> m_input;
    z_stream m_zip{};
    CInputStream* m_source = nullptr;
    // Set once zlib has reported the end of the stream (its checksum verified).
    bool m_ended = false;
};

class COutputZipStream : public COutputStream {
public:
    static constexpr int kBufferSize = 32768;

    COutputZipStream();
    COutputZipStream(const COutputZipStream&) = delete;
    COutputZipStream& operator=(const COutputZipStream&) = delete;
    ~COutputZipStream() override;

    // Closes the stream if it is open, then starts deflating at zlib level level
    // (-1 the default) into destination. A failed open leaves the stream closed.
    unsigned long open(COutputStream* destination, int level);
    // Compresses count more bytes; compressed bytes may stay buffered until close.
    unsigned long write(const void* buffer, int count) override;
    // Finishes the zlib stream and writes what is still buffered. The stream is
    // closed afterwards whatever happened.
    unsigned long close();

private:
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> m_output;
    z_stream m_zip{};
    COutputStream* m_destination = nullptr;
};

} // namespace kor
