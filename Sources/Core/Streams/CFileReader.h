#pragma once
// A positioned input stream over the data fork of a file named by a path.
#include "Core/Streams/CInputStream.h"
#include "Core/Text/CString.h"
#include "Platform/FileManager.h"

namespace kor {

class CFileReader : public CPosInputStream {
public:
    CFileReader() = default;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;
    // Closes the file; a failure of that close is echoed to the log and dropped.
    ~CFileReader() override;

    // Opens an existing file for reading at position 0. mode chooses the
    // permission: 0 (and any value not listed) read, 1 read while others may not
    // read, 2 read while others may not write, 3 read and write. A reader that is
    // already open closes its file first.
    unsigned long open(const CString& path, int mode);
    // Closing a closed reader succeeds and does nothing.
    unsigned long close();

    // Keeps the base getDataPtr (null): the bytes are not in memory.
    // Moves the mark forward from the current mark; beyond the end fails.
    unsigned long consume(int count) override;
    // Exactly count bytes at the mark; the end of the file before that fails.
    unsigned long read(void* buffer, int count) override;
    // Up to count bytes; count becomes the number read, 0 at the end of the file.
    unsigned long readStreamed(void* buffer, int& count) override;
    unsigned long getPosition(long long& position) override;
    unsigned long setPosition(long long position) override;
    unsigned long getSize(long long& size) override;

    bool isOpen() const { return m_open != 0; }
    const CString& getFileName() const { return m_fileName; }

private:
    // The fork while open; 0 (which the File Manager never hands out) once closed,
    // so an operation on a closed stream fails instead of reaching a fork number
    // that another stream may have received since.
    FSIORefNum fork() const { return m_open ? m_fork : FSIORefNum(0); }

    int m_open = 0;
    FSIORefNum m_fork = 0;
    CString m_fileName;
};

} // namespace kor
