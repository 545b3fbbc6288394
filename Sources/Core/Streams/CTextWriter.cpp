/*
 * Gathers bytes in one pool-allocated block of kBufferSize bytes and passes them to the file
 * writer only when the block is full or the file is closed. Every byte goes in through put, which
 * writes the block out first when no room is left. writeOut is the only step that hands bytes to
 * the file writer. open and writeOut both reset the fill count and write pointer, so bytes still
 * buffered at open are dropped, not written.
 */
#include "Core/Streams/CTextWriter.h"

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CTextWriter")

CTextWriter::CTextWriter(int lineEndFlag)
    : m_lineEndFlag(lineEndFlag),
      m_buffer(static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(kBufferSize))),
      m_writePtr(m_buffer) {}

CTextWriter::~CTextWriter() {
    CMemoryBlockPoolAllocator::freemem(m_buffer);
}

// The buffer is emptied before the write, so after a failed write its bytes are gone and are not
// retried.
unsigned long CTextWriter::writeOut() {
    const int count = m_filled;
    m_filled = 0;
    m_writePtr = m_buffer;
    if (count == 0)
        return 0;
    if (unsigned long err = m_writer.write(m_buffer, count))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CTextWriter::open(const CString& path, int mode, bool append) {
    m_filled = 0;
    m_writePtr = m_buffer;
    if (unsigned long err = m_writer.open(path, mode, append))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CTextWriter::close() {
    unsigned long err = writeOut();
    if (!err)
        err = m_writer.flush();
    // The file is closed even after a failed write or flush; the first error is kept and a later
    // close error is released.
    if (unsigned long closed = m_writer.close()) {
        if (err)
            CErrorCodeInfo::release(closed);
        else
            err = closed;
    }
    if (err)
        return thisSource.passOn(err);
    return 0;
}

unsigned long CTextWriter::put(unsigned char byte) {
    if (m_filled == kBufferSize) {
        if (unsigned long err = writeOut())
            return thisSource.passOn(err);
    }
    *m_writePtr++ = byte;
    ++m_filled;
    return 0;
}

unsigned long CTextWriter::write(const CString& text, bool newline) {
    for (int i = 0; i < text.length(); ++i) {
        const int32_t c = text.charAt(i);
        if (c == 0)
            break;
        // Only the low byte is kept: character 0x263A is stored as 0x3A.
        if (unsigned long err = put(static_cast<unsigned char>(c & 0xFF)))
            return thisSource.passOn(err);
    }
    if (newline) {
        // With flag 0 a line ends "\r\n"; otherwise "\n" alone.
        if (!m_lineEndFlag) {
            if (unsigned long err = put('\r'))
                return thisSource.passOn(err);
        }
        if (unsigned long err = put('\n'))
            return thisSource.passOn(err);
    }
    return 0;
}

} // namespace kor
