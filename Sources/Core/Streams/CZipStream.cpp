#include "Core/Streams/CZipStream.h"

#include <cstring>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Text/CString.h"

namespace kor {

namespace {

const char* const kSource = "Sources/Core/CZipStream";

unsigned long passOn(unsigned long code, int line) {
    return createErrorCode(code, CString(kSource), line);
}

unsigned long raise(int line, const char* message, const CString& a1 = CString::EmptyString,
                    const CString& a2 = CString::EmptyString) {
    return createErrorCode(0, CString(kSource), line, CString::EmptyString, CString(message), a1, a2);
}

// A zlib failure: its result code and zlib's own message for the stream, if any.
unsigned long raiseZlib(int line, const char* message, int result, const z_stream& zip) {
    return raise(line, message, itos(result), CString(zip.msg ? zip.msg : ""));
}

// Writes a failure that a destructor cannot return to the log, then frees it.
void echoAndFree(unsigned long code) {
    if (code == 0)
        return;
    CErrorCodeInfo::fromCode(code)->echoLines();
    CErrorCodeInfo::release(code);
}

} // namespace

voidpf zliballoc(voidpf, uInt items, uInt size) {
    return CMemoryBlockPoolAllocator::allocmem(static_cast<unsigned long>(items) * size);
}

void zlibfree(voidpf, voidpf address) {
    CMemoryBlockPoolAllocator::freemem(address);
}

// --- CInputZipStream ---

CInputZipStream::CInputZipStream() {
    m_input.realloc(kBufferSize);
}

CInputZipStream::~CInputZipStream() {
    echoAndFree(close());
}

unsigned long CInputZipStream::open(CInputStream* source) {
    if (unsigned long err = close())
        return passOn(err, __LINE__);
    if (!source)
        return raise(__LINE__, "@korstr_CInputZipStream_open_NoStream Input stream not specified.");
    m_zip = z_stream{};
    m_zip.zalloc = zliballoc;
    m_zip.zfree = zlibfree;
    m_zip.opaque = nullptr;
    m_source = source;
    m_ended = false;
    if (unsigned long err = fillInput()) {
        m_source = nullptr; // zlib holds no state yet
        return passOn(err, __LINE__);
    }
    const int result = inflateInit(&m_zip);
    if (result != Z_OK) {
        // Closed: close() must not hand inflateEnd a state that zlib never made.
        m_source = nullptr;
        return raiseZlib(__LINE__, "@korstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                         result, m_zip);
    }
    return 0;
}

unsigned long CInputZipStream::fillInput() {
    int count = kBufferSize;
    if (unsigned long err = m_source->readStreamed(m_input.getData(), count))
        return passOn(err, __LINE__);
    m_zip.next_in = m_input.getData();
    m_zip.avail_in = static_cast<uInt>(count);
    return 0;
}

unsigned long CInputZipStream::read(void* buffer, int count) {
    if (!m_source)
        return raise(__LINE__, "@korstr_CInputZipStream_read_NoStream Input stream not specified.");
    if (count < 0)
        return raise(__LINE__, "@korstr_CInputZipStream_read_NegativeCount Negative count %1 while reading.",
                     itos(count));
    m_zip.next_out = static_cast<Bytef*>(buffer);
    m_zip.avail_out = static_cast<uInt>(count);
    while (m_zip.avail_out > 0) {
        if (m_zip.avail_in == 0) {
            if (unsigned long err = fillInput())
                return passOn(err, __LINE__);
            if (m_zip.avail_in == 0)
                return raise(__LINE__, "@korstr_CInputZipStream_read_EOF Premature end of file.");
        }
        const int result = inflate(&m_zip, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            return raiseZlib(__LINE__, "@korstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).", result,
                             m_zip);
        if (result == Z_STREAM_END)
            m_ended = true;
        // The zlib stream is complete: nothing more can come out of it, whatever
        // the source still holds after it.
        if (result == Z_STREAM_END && m_zip.avail_out > 0)
            return raise(__LINE__, "@korstr_CInputZipStream_read_EOF Premature end of file.");
    }
    return 0;
}

unsigned long CInputZipStream::skipToEnd() {
    if (!m_source)
        return raise(__LINE__, "@korstr_CInputZipStream_skipToEnd_NoStream Input stream not specified.");
    unsigned char dropped[1024];
    while (!m_ended) {
        if (m_zip.avail_in == 0) {
            if (unsigned long err = fillInput())
                return passOn(err, __LINE__);
            if (m_zip.avail_in == 0)
                return raise(__LINE__, "@korstr_CInputZipStream_skipToEnd_EOF Premature end of file.");
        }
        m_zip.next_out = dropped;
        m_zip.avail_out = sizeof dropped;
        const int result = inflate(&m_zip, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            return raiseZlib(__LINE__, "@korstr_CInputZipStream_skipToEnd_inflate zlib inflate error %1 (%2).",
                             result, m_zip);
        if (result == Z_STREAM_END)
            m_ended = true;
    }
    return 0;
}

unsigned long CInputZipStream::consume(int) {
    return raise(__LINE__,
                 "@korstr_CInputZipStream_consume_Unsupported Consuming is not supported in zip streams.");
}

unsigned long CInputZipStream::close() {
    if (!m_source)
        return 0;
    m_source = nullptr;
    const int result = inflateEnd(&m_zip);
    if (result != Z_OK)
        return raiseZlib(__LINE__, "@korstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).",
                         result, m_zip);
    return 0;
}

// --- COutputZipStream ---

COutputZipStream::COutputZipStream() {
    m_output.realloc(kBufferSize);
}

COutputZipStream::~COutputZipStream() {
    echoAndFree(close());
}

unsigned long COutputZipStream::open(COutputStream* destination, int level) {
    if (unsigned long err = close())
        return passOn(err, __LINE__);
    // The destination marks the stream open; without one zlib's state would never be released.
    if (!destination)
        return raise(__LINE__, "@korstr_COutputZipStream_open_NoStream Output stream not specified.");
    m_zip = z_stream{};
    m_zip.zalloc = zliballoc;
    m_zip.zfree = zlibfree;
    m_zip.opaque = nullptr;
    const int result = deflateInit(&m_zip, level);
    if (result != Z_OK)
        return raiseZlib(__LINE__, "@korstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                         result, m_zip);
    m_destination = destination;
    m_zip.next_out = m_output.getData();
    m_zip.avail_out = kBufferSize;
    return 0;
}

unsigned long COutputZipStream::write(const void* buffer, int count) {
    if (!m_destination)
        return raise(__LINE__, "@korstr_COutputZipStream_write_NoStream Output stream not specified.");
    if (count < 0)
        return raise(__LINE__, "@korstr_COutputZipStream_write_NegativeCount Negative count %1 while writing.",
                     itos(count));
    m_zip.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    m_zip.avail_in = static_cast<uInt>(count);
    // A full buffer has already gone to the destination; it is made free before
    // deflate gets it again.
    bool full = m_zip.avail_out == 0;
    for (;;) {
        if (m_zip.avail_in == 0 && !full)
            return 0;
        if (full) {
            m_zip.next_out = m_output.getData();
            m_zip.avail_out = kBufferSize;
            full = false;
        }
        const int result = deflate(&m_zip, Z_NO_FLUSH);
        if (result != Z_OK)
            return raiseZlib(__LINE__, "@korstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).", result,
                             m_zip);
        if (m_zip.avail_out == 0) {
            if (unsigned long err = m_destination->write(m_output.getData(), kBufferSize))
                return passOn(err, __LINE__);
            full = true;
        }
    }
}

unsigned long COutputZipStream::close() {
    if (!m_destination)
        return 0;
    COutputStream* destination = m_destination;
    m_destination = nullptr;

    unsigned long err = 0;
    if (m_zip.avail_out == 0) {
        // Delivered by write already.
        m_zip.next_out = m_output.getData();
        m_zip.avail_out = kBufferSize;
    }
    for (;;) {
        const int result = deflate(&m_zip, Z_FINISH);
        if (result != Z_OK && result != Z_STREAM_END) {
            err = raiseZlib(__LINE__, "@korstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).", result,
                            m_zip);
            break;
        }
        if (m_zip.avail_out == 0) {
            if ((err = destination->write(m_output.getData(), kBufferSize)) != 0) {
                err = passOn(err, __LINE__);
                break;
            }
            m_zip.next_out = m_output.getData();
            m_zip.avail_out = kBufferSize;
        }
        if (result == Z_STREAM_END)
            break;
    }
    if (err == 0) {
        const int used = kBufferSize - static_cast<int>(m_zip.avail_out);
        if (used > 0 && (err = destination->write(m_output.getData(), used)) != 0)
            err = passOn(err, __LINE__);
    }
    // zlib's state is released on every path, so a failed close leaks nothing.
    const int result = deflateEnd(&m_zip);
    if (err == 0 && result != Z_OK)
        err = raiseZlib(__LINE__, "@korstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
                        result, m_zip);
    return err;
}

// --- Compressed chunks ---

unsigned long COutputStream::writeCompressedData(const CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& data,
                                                 int tag) {
    if (unsigned long err = writeInt32(tag))
        return passOn(err, __LINE__);
    CMemoryWriteBuffer length;
    if (unsigned long err = length.writeInt32(data.getCapacity()))
        return passOn(err, __LINE__);
    if (unsigned long err = length.exportToResource(*this))
        return passOn(err, __LINE__);
    if (unsigned long err = writeInt32(static_cast<int>(length.calcAdler32())))
        return passOn(err, __LINE__);
    COutputZipStream zip;
    if (unsigned long err = zip.open(this, Z_DEFAULT_COMPRESSION))
        return passOn(err, __LINE__);
    if (unsigned long err = zip.write(data.getData(), data.getCapacity()))
        return passOn(err, __LINE__);
    if (unsigned long err = zip.close())
        return passOn(err, __LINE__);
    return 0;
}

unsigned long CInputStream::readCompressedData(CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& data, int tag) {
    int stored = 0;
    if (unsigned long err = readInt32(stored))
        return passOn(err, __LINE__);
    if (stored != tag)
        return raise(__LINE__,
                     "@korstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading "
                     "compressed data (expected %1, read %2).",
                     itos(tag), itos(stored));

    unsigned char lengthBytes[4];
    if (unsigned long err = read(lengthBytes, 4))
        return passOn(err, __LINE__);
    int check = 0;
    if (unsigned long err = readInt32(check))
        return passOn(err, __LINE__);
    const int computed = static_cast<int>(adler32(adler32(0, Z_NULL, 0), lengthBytes, 4));
    if (computed != check)
        return raise(__LINE__,
                     "@korstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading "
                     "compressed data (expected %1, read %2).",
                     itos(check), itos(computed));

    int size = 0;
    CMemoryReader lengthReader(lengthBytes, 4);
    if (unsigned long err = lengthReader.readInt32(size))
        return passOn(err, __LINE__);
    // The length comes from outside: refused before anything is allocated.
    if (size < 0 || size > kMaxCompressedDataSize)
        return raise(__LINE__,
                     "@korstr_CInputStream_readCompressedData_InvalidSize Invalid data size encountered when "
                     "reading compressed data (size %1, limit %2).",
                     itos(size), itos(kMaxCompressedDataSize));

    // Memory follows the data actually present: the buffer starts small and
    // doubles as uncompressed bytes arrive, never beyond the declared size, so a
    // short chunk that declares a large size costs no more than it holds.
    data.realloc(0);
    CInputZipStream zip;
    if (unsigned long err = zip.open(this))
        return passOn(err, __LINE__);
    int filled = 0;
    int capacity = size < kFirstCompressedCapacity ? size : kFirstCompressedCapacity;
    for (;;) {
        data.realloc(capacity);
        if (unsigned long err = zip.read(data.getData() + filled, capacity - filled))
            return passOn(err, __LINE__);
        filled = capacity;
        if (filled == size)
            break;
        capacity = size - capacity > capacity ? 2 * capacity : size;
    }
    // The zlib stream must end, with its checksum, after the data: a chunk whose
    // last bytes were cut off is damaged even when every data byte came out.
    if (unsigned long err = zip.skipToEnd())
        return passOn(err, __LINE__);
    if (unsigned long err = zip.close())
        return passOn(err, __LINE__);
    return 0;
}

} // namespace kor
