/*
 * Writes a file's data fork through the File Manager. open resolves the path, or, when nothing is
 * there, creates the file in its parent folder from a UTF-16 name. It then opens the fork and
 * either cuts it to 0 bytes or moves the mark to its end. Every operation reaches the fork through
 * fork(), so a closed writer gets fork 0 and fails. saveCompressedData builds a hidden per-process
 * temporary name in the target folder, then writes, flushes and closes through a local writer, and
 * hands the result to replaceFile. deleteFile is the cleanup on each failing path.
 */
#include "Core/Streams/CFileWriter.h"

#include <unistd.h>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CFileWriter")

namespace {

// Unlisted modes fall back to plain fsWrPerm; mode 3 also allows reading through the same fork.
SInt8 writePermission(int mode) {
    switch (mode) {
    case 1:
        return fsWrPerm | fsRdDenyPerm;
    case 2:
        return fsWrPerm | fsWrDenyPerm;
    case 3:
        return fsRdWrPerm;
    default:
        return fsWrPerm;
    }
}

// The name as UTF-16 units for the File Manager: characters above U+FFFF as
// surrogate pairs; a character that has no UTF-8 form (and so none in the path
// the file is looked up by) becomes "_", as in CSystem::convertStringToUTF8.
void toUTF16(const CString& name, CBuffer<UniChar, 32, int, CBufferDefaultAllocator>& units, int& count) {
    // The worst case is two units per character (a surrogate pair). For example, a 3-character
    // name holding one character above U+FFFF needs 4 units and gets room for 7.
    units.realloc(2 * name.length() + 1);
    count = 0;
    for (int i = 0; i < name.length(); ++i) {
        const uint32_t c = static_cast<uint32_t>(name.charAt(i));
        // Zero, lone surrogate code points and values above 0x10FFFF have no valid UTF-16 form, so
        // each becomes one underscore.
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            units[count++] = '_';
        } else if (c >= 0x10000) {
            // Worked case: for U+1F600, c - 0x10000 = 0xF600, which gives a high unit of 0xD800 +
            // 0x3D = 0xD83D and a low unit of 0xDC00 + 0x200 = 0xDE00.
            units[count++] = static_cast<UniChar>(0xD800 + ((c - 0x10000) >> 10));
            units[count++] = static_cast<UniChar>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units[count++] = static_cast<UniChar>(c);
        }
    }
}

} // namespace

CFileWriter::~CFileWriter() {
    // The close code is released after echoing, since no caller receives it.
    if (unsigned long err = close()) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        CErrorCodeInfo::release(err);
    }
}

unsigned long CFileWriter::open(const CString& path, int mode, bool append) {
    if (m_open) {
        if (unsigned long err = close())
            return thisSource.passOn(err);
    }
    // how is used only in the error messages.
    const CString how(append ? "appending" : "rewriting");
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> utf8;
    CSystem::convertStringToUTF8(path, utf8);
    FSRef ref;
    Boolean isFolder = 0;
    // Any failure to resolve the path is taken to mean that nothing is there, and creation is
    // tried.
    if (FSPathMakeRef(utf8.getData(), &ref, &isFolder) != noErr) {
        // Nothing there yet: create the file, but only inside an existing folder.
        CString folder, name;
        CSystem::expandPath(path, folder, name);
        CSystem::convertStringToUTF8(folder, utf8);
        FSRef folderRef;
        Boolean folderIsFolder = 0;
        // The parent must already exist and be a folder; no folders on the way are created.
        if (FSPathMakeRef(utf8.getData(), &folderRef, &folderIsFolder) != noErr || !folderIsFolder)
            return thisSource.raise(
                "@korstr_CFileWriter_open_DirError Unable to open parent folder for '%1'.", path);
        CBuffer<UniChar, 32, int, CBufferDefaultAllocator> units;
        int unitCount = 0;
        // FSCreateFileUnicode takes a counted UTF-16 name, not a terminated one, so the unit count
        // is passed alongside.
        toUTF16(name, units, unitCount);
        if (FSCreateFileUnicode(&folderRef, static_cast<UniCharCount>(unitCount), units.getData(), kFSCatInfoNone,
                                nullptr, &ref, nullptr) != noErr)
            return thisSource.raise("@korstr_CFileWriter_open_DirError Unable to create file '%1'.", path);
        // ref now names the new file, which is not a folder, so the check below passes.
        isFolder = 0;
    }
    if (isFolder)
        return thisSource.raise(
            "@korstr_CFileWriter_open_DirError Unable to open '%1' for %2 because it is a folder.", path,
            how);

    FSIORefNum newFork = 0;
    if (OSErr err = FSOpenFork(&ref, 0, nullptr, writePermission(mode), &newFork))
        return thisSource.raise(
            "@korstr_CFileWriter_open_Error Unable to open file '%1' for %2 (error %3, flags %4).", path, how,
            itos(err), itos(mode));
    // m_fork is stored while m_open is still 0, so a failure below leaves the writer closed.
    m_fork = newFork;
    if (!append) {
        // Rewriting cuts the file to 0 bytes; the mark of the freshly opened fork is already at 0.
        if (OSErr err = FSSetForkSize(newFork, fsFromStart, 0)) {
            FSCloseFork(newFork); // the stream never counted as open: give the fork back
            return thisSource.raise(
                "@korstr_CFileWriter_open_RewriteError Unable to rewrite file '%1' (error %2).", path,
                itos(err));
        }
    } else {
        // The writer is marked open early because getSize and setPosition reach the fork through
        // fork(). If either fails, the writer stays open on the file, and a later close or the
        // destructor closes it.
        m_open = 1;
        m_fileName = path;
        long long size = 0;
        if (unsigned long err = getSize(size))
            return thisSource.passOn(err);
        // The mark moves to the end, so a 1200-byte file receives its next write at offset 1200.
        if (unsigned long err = setPosition(size))
            return thisSource.passOn(err);
    }
    // The rewrite path sets the state here for the first time; the append path simply sets the
    // same values again.
    m_open = 1;
    m_fileName = path;
    return 0;
}

unsigned long CFileWriter::close() {
    if (!m_open)
        return 0;
    // As in the reader, the flag is cleared first, so a failed close still leaves the writer
    // closed.
    m_open = 0;
    if (OSErr err = FSCloseFork(m_fork))
        return thisSource.raise(
            "@korstr_CFileWriter_close_Error Unable to close file '%1' after writing (error %2).", m_fileName,
            itos(err));
    return 0;
}

unsigned long CFileWriter::flush() {
    // On a closed writer this reaches fork 0 and fails.
    if (OSErr err = FSFlushFork(fork()))
        return thisSource.raise(
            "@korstr_CFileWriter_flush_Error Unable to flush data to file '%1' (error %2).", m_fileName,
            itos(err));
    return 0;
}

unsigned long CFileWriter::write(const void* buffer, int count) {
    if (count < 0)
        return thisSource.raise(
            "@korstr_CFileWriter_write_InvalidCount Unable to write a negative count %2 of bytes to file "
            "'%1'.",
            m_fileName, itos(count));
    ByteCount actual = 0;
    // fsAtMark writes at the current mark and advances it by the bytes actually written.
    if (OSErr err = FSWriteFork(fork(), fsAtMark, 0, static_cast<ByteCount>(count), buffer, &actual))
        return thisSource.raise(
            "@korstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).", m_fileName,
            itos(err));
    // A short count without an error code is still a failure; the bytes that were written stay in
    // the file.
    if (actual != static_cast<ByteCount>(count))
        return thisSource.raise(
            "@korstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, "
            "written %3 bytes).",
            m_fileName, itos(count), itos(static_cast<int>(actual)));
    return 0;
}

unsigned long CFileWriter::getPosition(long long& position) {
    SInt64 mark = 0;
    if (OSErr err = FSGetForkPosition(fork(), &mark))
        return thisSource.raise(
            "@korstr_CFileWriter_getPosition_Error Unable to get file writing position for file '%1' (error "
            "%2).",
            m_fileName, itos(err));
    position = mark;
    return 0;
}

unsigned long CFileWriter::setPosition(long long position) {
    // Absolute from the start of the fork, not from the current mark.
    if (OSErr err = FSSetForkPosition(fork(), fsFromStart, position))
        return thisSource.raise(
            "@korstr_CFileWriter_setPosition_Error Unable to set file writing position for file '%1' (error "
            "%2).",
            m_fileName, itos(err));
    return 0;
}

OSStatus CFileWriter::replaceFile(const CString& temporary, const CString& path) {
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> from, to;
    CSystem::convertStringToUTF8(temporary, from);
    CSystem::convertStringToUTF8(path, to);
    // Both paths are passed as UTF-8 C strings.
    const OSStatus status = FSReplaceFileAtPath(from.getData(), to.getData());
    // Deleting the temporary file keeps a failed replace from leaving a hidden file behind.
    if (status != noErr)
        deleteFile(temporary);
    return status;
}

void CFileWriter::deleteFile(const CString& path) {
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> utf8;
    CSystem::convertStringToUTF8(path, utf8);
    FSRef ref;
    // A path that does not resolve is skipped, and the result of FSDeleteObject is ignored.
    if (FSPathMakeRef(utf8.getData(), &ref, nullptr) == noErr)
        FSDeleteObject(&ref);
}

unsigned long
CFileWriter::saveCompressedData(const CString& path,
                                const CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& data, int tag,
                                OSStatus& replaceStatus) {
    // replaceStatus is reset first, so every early return leaves it at noErr.
    replaceStatus = noErr;
    CString folder, name;
    CSystem::expandPath(path, folder, name);
    CString temporary = folder;
    // A slash is added only when the folder lacks one. For example, folder "/data", name
    // "prefs.bin" and process 812 give "/data/.prefs.bin-812.tmp".
    if (temporary.empty() || temporary.charAt(temporary.length() - 1) != '/')
        temporary.append("/");
    temporary.append(".");
    temporary.append(name);
    temporary.append("-");
    temporary.append(itos(static_cast<int>(getpid())));
    temporary.append(".tmp");

    CFileWriter writer;
    // Mode 0 without append cuts any leftover temporary file of the same name down to 0 bytes.
    // Each later step runs only while no error has occurred.
    unsigned long error = writer.open(temporary, 0, false);
    if (!error)
        error = writer.writeCompressedData(data, tag);
    // The flush comes before the close and the replace, so the data is written out before the file
    // takes the place of the old one.
    if (!error)
        error = writer.flush();
    // close runs even after an earlier failure, so the fork is always given back. When an error is
    // already held, the close error is released, and only the first error is returned.
    if (unsigned long closeError = writer.close()) {
        if (error)
            CErrorCodeInfo::release(closeError);
        else
            error = closeError;
    }
    if (error) {
        // The file at path has not been touched at this point; only the temporary file is removed.
        deleteFile(temporary);
        return error;
    }
    // On failure, replaceFile has already deleted the temporary file.
    replaceStatus = replaceFile(temporary, path);
    return 0;
}

unsigned long CFileWriter::getSize(long long& size) {
    SInt64 forkSize = 0;
    // The fork's size, whatever the current mark is.
    if (OSErr err = FSGetForkSize(fork(), &forkSize))
        return thisSource.raise(
            "@korstr_CFileWriter_getSize_Error Unable to get file size of file '%1' (error %2).", m_fileName,
            itos(err));
    size = forkSize;
    return 0;
}

} // namespace kor
