/*
 * Wraps zlib's inflate and deflate around streams the caller owns. A non-null m_source, or
 * m_destination on the output side, is what marks a stream open, and it is set only while zlib
 * state exists, so close knows whether to end that state. Input goes source, then m_input, then
 * inflate, then the caller's buffer. Output goes caller's data, then deflate, then m_output, then
 * the destination. A full m_output is delivered at once and left with avail_out 0 as a mark, and
 * the next write or close starts the buffer over.
 */
#include "Core/Streams/CZipStream.h"

#include <cstring>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CZipStream")

namespace {

// zlib's own message for a failure of the stream, if any.
CString zlibMessage(const z_stream& zip) {
    // zlib leaves msg null when it has no message; the text is then empty.
    return CString(zip.msg ? zip.msg : "");
}

// Writes a failure that a destructor cannot return to the log, then frees it.
void echoAndFree(unsigned long code) {
    // Zero means nothing failed, so there is nothing to log or release.
    if (code == 0)
        return;
    CErrorCodeInfo::fromCode(code)->echoLines();
    CErrorCodeInfo::release(code);
}

} // namespace

voidpf zliballoc(voidpf, uInt items, uInt size) {
    // The product is formed in unsigned long width, not in uInt.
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
    // close returns 0 on a closed stream, so nothing is echoed then.
    echoAndFree(close());
}

unsigned long CInputZipStream::open(CInputStream* source) {
    if (unsigned long err = close())
        return thisSource.passOn(err);
    if (!source)
        return thisSource.raise("@korstr_CInputZipStream_open_NoStream Input stream not specified.");
    // Zeroing clears every pointer and count left from an earlier stream; the callbacks route
    // zlib's memory to the pool.
    m_zip = z_stream{};
    m_zip.zalloc = zliballoc;
    m_zip.zfree = zlibfree;
    m_zip.opaque = nullptr;
    m_source = source;
    m_ended = false;
    // zlib needs next_in and avail_in set before inflateInit, so the first chunk is read first;
    // m_source must already be set because fillInput reads through it.
    if (unsigned long err = fillInput()) {
        m_source = nullptr; // zlib holds no state yet
        return thisSource.passOn(err);
    }
    const int result = inflateInit(&m_zip);
    if (result != Z_OK) {
        // Closed: close() must not hand inflateEnd a state that zlib never made.
        m_source = nullptr;
        return thisSource.raise("@korstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                                itos(result), zlibMessage(m_zip));
    }
    return 0;
}

// count goes in as the room and comes back as the number delivered, 0 at the source's end. next_in
// is replaced outright, so it is called here only once avail_in is 0.
unsigned long CInputZipStream::fillInput() {
    int count = kBufferSize;
    if (unsigned long err = m_source->readStreamed(m_input.getData(), count))
        return thisSource.passOn(err);
    m_zip.next_in = m_input.getData();
    m_zip.avail_in = static_cast<uInt>(count);
    return 0;
}

unsigned long CInputZipStream::read(void* buffer, int count) {
    if (!m_source)
        return thisSource.raise("@korstr_CInputZipStream_read_NoStream Input stream not specified.");
    if (count < 0)
        return thisSource.raise("@korstr_CInputZipStream_read_NegativeCount Negative count %1 while reading.",
                                itos(count));
    // Inflates straight into the caller's buffer.
    m_zip.next_out = static_cast<Bytef*>(buffer);
    m_zip.avail_out = static_cast<uInt>(count);
    while (m_zip.avail_out > 0) {
        if (m_zip.avail_in == 0) {
            if (unsigned long err = fillInput())
                return thisSource.passOn(err);
            // A refill that brought nothing means the source ended before count bytes came out.
            if (m_zip.avail_in == 0)
                return thisSource.raise("@korstr_CInputZipStream_read_EOF Premature end of file.");
        }
        const int result = inflate(&m_zip, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            return thisSource.raise("@korstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                                    itos(result), zlibMessage(m_zip));
        // Lets skipToEnd return at once when read has already reached the end.
        if (result == Z_STREAM_END)
            m_ended = true;
        // The zlib stream is complete: nothing more can come out of it, whatever
        // the source still holds after it.
        if (result == Z_STREAM_END && m_zip.avail_out > 0)
            return thisSource.raise("@korstr_CInputZipStream_read_EOF Premature end of file.");
    }
    return 0;
}

unsigned long CInputZipStream::skipToEnd() {
    if (!m_source)
        return thisSource.raise("@korstr_CInputZipStream_skipToEnd_NoStream Input stream not specified.");
    // Output is inflated into this scratch block and discarded, 1024 bytes per round.
    unsigned char dropped[1024];
    while (!m_ended) {
        if (m_zip.avail_in == 0) {
            if (unsigned long err = fillInput())
                return thisSource.passOn(err);
            if (m_zip.avail_in == 0)
                return thisSource.raise("@korstr_CInputZipStream_skipToEnd_EOF Premature end of file.");
        }
        m_zip.next_out = dropped;
        m_zip.avail_out = sizeof dropped;
        const int result = inflate(&m_zip, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            return thisSource.raise("@korstr_CInputZipStream_skipToEnd_inflate zlib inflate error %1 (%2).",
                                    itos(result), zlibMessage(m_zip));
        if (result == Z_STREAM_END)
            m_ended = true;
    }
    return 0;
}

unsigned long CInputZipStream::consume(int) {
    return thisSource.raise(
        "@korstr_CInputZipStream_consume_Unsupported Consuming is not supported in zip streams.");
}

unsigned long CInputZipStream::close() {
    if (!m_source)
        return 0;
    // Cleared before inflateEnd, so a failing inflateEnd still leaves the stream closed and a
    // second close does nothing.
    m_source = nullptr;
    const int result = inflateEnd(&m_zip);
    if (result != Z_OK)
        return thisSource.raise("@korstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).",
                                itos(result), zlibMessage(m_zip));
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
        return thisSource.passOn(err);
    // The destination marks the stream open; without one zlib's state would never be released.
    if (!destination)
        return thisSource.raise("@korstr_COutputZipStream_open_NoStream Output stream not specified.");
    m_zip = z_stream{};
    m_zip.zalloc = zliballoc;
    m_zip.zfree = zlibfree;
    m_zip.opaque = nullptr;
    // On failure m_destination stays null, so the stream stays closed and no state is ended later.
    const int result = deflateInit(&m_zip, level);
    if (result != Z_OK)
        return thisSource.raise("@korstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                                itos(result), zlibMessage(m_zip));
    m_destination = destination;
    m_zip.next_out = m_output.getData();
    m_zip.avail_out = kBufferSize;
    return 0;
}

unsigned long COutputZipStream::write(const void* buffer, int count) {
    if (!m_destination)
        return thisSource.raise("@korstr_COutputZipStream_write_NoStream Output stream not specified.");
    if (count < 0)
        return thisSource.raise(
            "@korstr_COutputZipStream_write_NegativeCount Negative count %1 while writing.", itos(count));
    // zlib's next_in is not const, but deflate only reads the input.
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
        // Z_NO_FLUSH lets zlib hold data back. The loop also runs with no input left when the
        // buffer has just filled, because deflate may have more output pending. For example,
        // 100000 incompressible bytes fill and deliver the buffer three times before the input is
        // used up.
        const int result = deflate(&m_zip, Z_NO_FLUSH);
        if (result != Z_OK)
            return thisSource.raise("@korstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).",
                                    itos(result), zlibMessage(m_zip));
        if (m_zip.avail_out == 0) {
            // The whole buffer goes out, and avail_out stays 0 to tell the next call it is free.
            if (unsigned long err = m_destination->write(m_output.getData(), kBufferSize))
                return thisSource.passOn(err);
            full = true;
        }
    }
}

unsigned long COutputZipStream::close() {
    if (!m_destination)
        return 0;
    COutputStream* destination = m_destination;
    // Cleared first, so the stream counts as closed even if a step below fails.
    m_destination = nullptr;

    unsigned long err = 0;
    if (m_zip.avail_out == 0) {
        // Delivered by write already.
        m_zip.next_out = m_output.getData();
        m_zip.avail_out = kBufferSize;
    }
    for (;;) {
        // Z_FINISH is repeated, with each full buffer delivered and reset, until zlib reports
        // Z_STREAM_END.
        const int result = deflate(&m_zip, Z_FINISH);
        if (result != Z_OK && result != Z_STREAM_END) {
            err = thisSource.raise("@korstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).",
                                   itos(result), zlibMessage(m_zip));
            break;
        }
        if (m_zip.avail_out == 0) {
            if ((err = destination->write(m_output.getData(), kBufferSize)) != 0) {
                err = thisSource.passOn(err);
                break;
            }
            m_zip.next_out = m_output.getData();
            m_zip.avail_out = kBufferSize;
        }
        if (result == Z_STREAM_END)
            break;
    }
    if (err == 0) {
        // For example, avail_out 32000 leaves 768 bytes to write.
        const int used = kBufferSize - static_cast<int>(m_zip.avail_out);
        if (used > 0 && (err = destination->write(m_output.getData(), used)) != 0)
            err = thisSource.passOn(err);
    }
    // zlib's state is released on every path, so a failed close leaks nothing.
    const int result = deflateEnd(&m_zip);
    // An earlier error takes precedence; deflateEnd's own failure is reported only when nothing
    // else failed.
    if (err == 0 && result != Z_OK)
        err = thisSource.raise("@korstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
                               itos(result), zlibMessage(m_zip));
    return err;
}

} // namespace kor
