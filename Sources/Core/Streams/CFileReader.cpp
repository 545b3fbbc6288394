/*
 * Reads a file's data fork through the File Manager, turning each failing call into an error code
 * that names the file. open turns the path into UTF-8 and an FSRef, rejects folders, opens the
 * fork with the permission that readPermission picks, and only then records the fork, the open
 * flag and the name. Every later operation reaches the fork through fork(), so after close they
 * get fork 0 and fail. read needs the full count; readStreamed accepts the end of the file and
 * reports a short count; consume, setPosition and getPosition move or report the fork's mark.
 */
#include "Core/Streams/CFileReader.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CFileReader")

namespace {

// Maps the stream's mode to File Manager permission flags; any unlisted mode, such as 7, falls
// back to plain fsRdPerm.
SInt8 readPermission(int mode) {
    switch (mode) {
    case 1:
        return fsRdPerm | fsRdDenyPerm;
    case 2:
        return fsRdPerm | fsWrDenyPerm;
    case 3:
        return fsRdWrPerm;
    default:
        return fsRdPerm;
    }
}

} // namespace

CFileReader::~CFileReader() {
    // close returns 0 for a reader that is already closed, so a reader closed by its owner logs
    // nothing here. No caller receives this code, so it is released after echoing.
    if (unsigned long err = close()) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        CErrorCodeInfo::release(err);
    }
}

unsigned long CFileReader::open(const CString& path, int mode) {
    // If closing the old file fails, the new path is not tried. The reader stays closed, because
    // close clears m_open before it calls FSCloseFork.
    if (m_open) {
        if (unsigned long err = close())
            return thisSource.passOn(err);
    }
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> utf8;
    CSystem::convertStringToUTF8(path, utf8);
    FSRef ref;
    Boolean isFolder = 0;
    // A missing path and a folder raise the same FindError, so a caller cannot tell them apart.
    if (FSPathMakeRef(utf8.getData(), &ref, &isFolder) != noErr || isFolder)
        return thisSource.raise("@korstr_CFileReader_open_FindError Unable to open file '%1' for reading.",
                                path);
    FSIORefNum newFork = 0;
    // A fork name of length 0 with a null name selects the data fork.
    if (OSErr err = FSOpenFork(&ref, 0, nullptr, readPermission(mode), &newFork))
        return thisSource.raise(
            "@korstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2, flags %3).",
            path, itos(err), itos(mode));
    // State is written only after FSOpenFork succeeds, so a failed open leaves the reader closed,
    // with m_fileName still holding its previous value.
    m_fork = newFork;
    m_open = 1;
    m_fileName = path;
    return 0;
}

unsigned long CFileReader::close() {
    if (!m_open)
        return 0;
    // The flag is cleared before the fork is closed. Even when FSCloseFork fails, a second close,
    // such as the destructor's, returns 0 and never closes that fork number again.
    m_open = 0;
    if (OSErr err = FSCloseFork(m_fork))
        return thisSource.raise(
            "@korstr_CFileReader_close_CloseError Unable to close file '%1' after reading (error %2).",
            m_fileName, itos(err));
    return 0;
}

unsigned long CFileReader::consume(int count) {
    if (count < 0)
        return thisSource.raise(
            "@korstr_CFileReader_consume_InvalidCount Unable to consume a negative count %2 of bytes from "
            "file '%1'.",
            m_fileName, itos(count));
    // The offset is relative to the current mark: a count of 0 leaves the mark where it was.
    if (OSErr err = FSSetForkPosition(fork(), fsFromMark, count))
        return thisSource.raise(
            "@korstr_CFileReader_consume_PosError Unable to set file's '%1' consume position (error %2).",
            m_fileName, itos(err));
    return 0;
}

unsigned long CFileReader::read(void* buffer, int count) {
    if (count < 0)
        return thisSource.raise(
            "@korstr_CFileReader_read_InvalidCount Unable to read a negative count %2 of bytes from file "
            "'%1'.",
            m_fileName, itos(count));
    ByteCount actual = 0;
    // fsAtMark reads from the current mark and advances it by the bytes actually read.
    if (OSErr err = FSReadFork(fork(), fsAtMark, 0, static_cast<ByteCount>(count), buffer, &actual))
        return thisSource.raise(
            "@korstr_CFileReader_read_ReadError Unable to read from file '%1' (error %2).", m_fileName,
            itos(err));
    // This catches a short count that comes back without an error code. The mark has still moved
    // by actual; for example, asking for 10 bytes with 4 left reports required 10, read 4.
    if (actual != static_cast<ByteCount>(count))
        return thisSource.raise(
            "@korstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, read "
            "%3 bytes).",
            m_fileName, itos(count), itos(static_cast<int>(actual)));
    return 0;
}

unsigned long CFileReader::readStreamed(void* buffer, int& count) {
    if (count < 0)
        return thisSource.raise(
            "@korstr_CFileReader_readStreamed_InvalidCount Unable to read a negative count %2 of bytes from "
            "file '%1'.",
            m_fileName, itos(count));
    ByteCount actual = 0;
    const OSErr err = FSReadFork(fork(), fsAtMark, 0, static_cast<ByteCount>(count), buffer, &actual);
    // eofErr is not a failure here: asking for 100 bytes with 30 left sets count to 30, and the
    // next call sets it to 0.
    if (err != noErr && err != eofErr)
        return thisSource.raise(
            "@korstr_CFileReader_readStreamed_ReadError Unable to read from file '%1' (error %2).",
            m_fileName, itos(err));
    // actual never exceeds the requested count, so the narrowing back to int keeps its value.
    count = static_cast<int>(actual);
    return 0;
}

unsigned long CFileReader::getPosition(long long& position) {
    SInt64 mark = 0;
    if (OSErr err = FSGetForkPosition(fork(), &mark))
        return thisSource.raise(
            "@korstr_CFileReader_getPosition_PosError Unable to get file's '%1' reading position (error %2).",
            m_fileName, itos(err));
    position = mark;
    return 0;
}

unsigned long CFileReader::setPosition(long long position) {
    // Absolute from the start of the fork, as CPosInputStream requires; the current mark plays no
    // part.
    if (OSErr err = FSSetForkPosition(fork(), fsFromStart, position))
        return thisSource.raise(
            "@korstr_CFileReader_setPosition_PosError Unable to set file's '%1' reading position (error %2).",
            m_fileName, itos(err));
    return 0;
}

// The fork's size, whatever the mark is.
unsigned long CFileReader::getSize(long long& size) {
    SInt64 forkSize = 0;
    if (OSErr err = FSGetForkSize(fork(), &forkSize))
        return thisSource.raise(
            "@korstr_CFileReader_getSize_FileSizeError Unable to get file's '%1' size (error %2).",
            m_fileName, itos(err));
    size = forkSize;
    return 0;
}

} // namespace kor
