#pragma once
// A buffered writer of text lines over a file writer. Each character is stored as
// one byte: 8-bit texts byte for byte, 32-bit texts with only the low 8 bits of
// each character (no multi-byte encoding). Lines end with a line feed, or with a
// carriage return and a line feed when the line-end flag is 0.
//
// Its user opens the file (open, or the file writer itself through getFileWriter),
// writes, then writes out the bytes still in the buffer and closes the file
// (close, or writeOut and the file writer's close).
#include "Core/Streams/CFileWriter.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

namespace kor {

class CTextWriter : public CCheckedObject {
public:
    static constexpr int kBufferSize = 8192;

    // lineEndFlag non-zero ends lines with a line feed alone.
    explicit CTextWriter(int lineEndFlag);
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;
    ~CTextWriter();

    // Appends the characters of text up to its first zero character, then a line
    // end when newline is true. A full buffer is written out first.
    unsigned long write(const CString& text, bool newline);
    // Writes the filled part of the buffer through the file writer and empties it.
    unsigned long writeOut();
    // Opens the file writer (CFileWriter::open); its error gets this writer's line.
    unsigned long open(const CString& path, int mode, bool append);
    // Writes out the buffer, has the system write the file out (CFileWriter::flush)
    // and closes it; the file is closed also when a step fails. An error gets this
    // writer's line.
    unsigned long close();

    CFileWriter& getFileWriter() { return m_writer; }
    int getFilled() const { return m_filled; }

private:
    unsigned long put(unsigned char byte);

    int m_lineEndFlag;
    CFileWriter m_writer;
    unsigned char* m_buffer;
    unsigned char* m_writePtr;
    int m_filled = 0;
};

} // namespace kor
