#pragma once
// A positioned output stream into the data fork of a file named by a path. The
// writer creates a missing file in an existing folder, and either rewrites a file
// from its start or appends to it.
//
// Safe saving: a caller that must never lose the old content writes into a
// temporary file in the same folder (open, write, flush, close) and then puts it
// in place with replaceFile, deleting the temporary file (deleteFile) when any
// step fails.
#include "Core/Streams/COutputStream.h"
#include "Core/Text/CString.h"
#include "Platform/FileManager.h"

namespace kor {

class CFileWriter : public CPosOutputStream {
public:
    CFileWriter() = default;
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;
    // Closes the file; a failure of that close is echoed to the log and dropped.
    ~CFileWriter() override;

    // Opens or creates the file. mode chooses the permission: 0 (and any value not
    // listed) write, 1 write while others may not read, 2 write while others may
    // not write, 3 read and write. append false cuts the file to 0 bytes and
    // writes from its start; true writes from its end. A file is created only
    // inside an existing folder. A writer that is already open closes its file first.
    unsigned long open(const CString& path, int mode, bool append);
    // Closing a closed writer succeeds and does nothing.
    unsigned long close();
    // Makes the system write out what it holds for the file (durably).
    unsigned long flush();

    unsigned long write(const void* buffer, int count) override;
    unsigned long getPosition(long long& position) override;
    // Sets the mark from the start; beyond the end of the file fails.
    unsigned long setPosition(long long position) override;
    unsigned long getSize(long long& size) override;

    bool isOpen() const { return m_open != 0; }
    const CString& getFileName() const { return m_fileName; }

    // The last step of a safe save: puts the finished temporary file in place of
    // the file at path (FSReplaceFileAtPath). When that fails the temporary file
    // is deleted, the old file stays as it was, and the File Manager's status is
    // returned (noErr on success).
    static OSStatus replaceFile(const CString& temporary, const CString& path);
    // Deletes the file at path when there is one: the temporary file of a save
    // that failed.
    static void deleteFile(const CString& path);
    // The whole safe save of one compressed block (writeCompressedData under tag):
    // into ".<name>-<process id>.tmp" in the folder of path, a hidden name of this
    // process so that two processes never share a temporary file, then
    // replaceFile. A failed open, write, flush or close deletes the temporary
    // file and returns its error code, with no line of this file added: the
    // caller passes it on with its own message. A failed replace returns 0 and
    // sets replaceStatus (noErr otherwise), for the caller to raise its own error.
    static unsigned long
    saveCompressedData(const CString& path,
                       const CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& data, int tag,
                       OSStatus& replaceStatus);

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
