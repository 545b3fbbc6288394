/*
 * Implements the fork operations over POSIX descriptors, with an FSRef that is only a path. A
 * table of 1024 slots, guarded by one mutex, maps each fork reference number (slot index plus one)
 * to its descriptor, its granted access and deny bits, the file's device and inode, and its mark.
 * FSOpenFork checks deny conflicts against the other slots of the same file and fills a slot.
 * Reads and writes share transferFork, which resolves a position, moves bytes with positional I/O
 * and stores the new mark. Creation, deletion and replacement act directly on paths.
 */
#include "Platform/FileManager.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One open fork. Every fork has its own descriptor and its own mark; reads and
// writes go through pread/pwrite at the mark, so two forks of one file never
// disturb each other's position.
struct ForkEntry {
    // A slot is free while used is false; FSCloseFork resets the whole entry to these defaults.
    bool used = false;
    int fd = -1;
    // Low two bits are the granted access (fsRdPerm, fsWrPerm), bits 4 and 5 the deny bits, in the
    // same layout as the permissions argument of FSOpenFork.
    SInt8 permissions = 0;
    // Device and inode identify the file itself, so deny checks also catch two opens through
    // different paths or hard links.
    dev_t device = 0;
    ino_t inode = 0;
    SInt64 mark = 0;
};

constexpr int kMaxForks = 1024; // fork numbers 1 .. kMaxForks fit the 16-bit reference

std::mutex ForkTableLock;
ForkEntry ForkTable[kMaxForks];

// Errors with no case of their own become ioErr; a folder that is not empty (ENOTEMPTY) is
// reported as busy.
OSErr errnoToOSErr(int error) {
    switch (error) {
    case ENOENT:
        return fnfErr;
    case ENOTDIR:
        return dirNFErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return permErr;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return dskFulErr;
    case EMFILE:
    case ENFILE:
        return tmfoErr;
    case EEXIST:
        return dupFNErr;
    case ENAMETOOLONG:
        return bdNamErr;
    case EISDIR:
        return notAFileErr;
    case ENOTEMPTY:
        return fBsyErr;
    default:
        return ioErr;
    }
}

// Looks a fork up; copies its descriptor and mark out of the table.
bool lookUpFork(FSIORefNum refNum, int& fd, SInt64& mark) {
    // The range is checked before locking; slot index is refNum - 1, so refNum 0 or 1025 is
    // rejected without touching the table.
    if (refNum < 1 || refNum > kMaxForks)
        return false;
    std::lock_guard<std::mutex> guard(ForkTableLock);
    const ForkEntry& entry = ForkTable[refNum - 1];
    if (!entry.used)
        return false;
    // Copies are taken under the lock so the caller can do its I/O without holding it.
    fd = entry.fd;
    mark = entry.mark;
    return true;
}

// Callers pass a refNum that lookUpFork has already accepted; the used flag is not checked again
// here.
void storeMark(FSIORefNum refNum, SInt64 mark) {
    std::lock_guard<std::mutex> guard(ForkTableLock);
    ForkTable[refNum - 1].mark = mark;
}

OSErr forkSize(int fd, SInt64& size) {
    struct stat info;
    if (fstat(fd, &info) != 0)
        return errnoToOSErr(errno);
    size = static_cast<SInt64>(info.st_size);
    return noErr;
}

// The absolute position that a position mode and offset designate.
OSErr resolvePosition(int fd, SInt64 mark, UInt16 positionMode, SInt64 positionOffset, SInt64& position) {
    // Only the low two bits select the mode, so all four cases are covered. fsAtMark returns the
    // mark at once and ignores the offset. Example: mark 100 with fsFromMark and offset -30 gives
    // 70; a 500-byte file with fsFromLEOF and offset -10 gives 490.
    switch (positionMode & 3) {
    case fsAtMark:
        position = mark;
        return noErr;
    case fsFromStart:
        position = positionOffset;
        break;
    case fsFromMark:
        if (__builtin_add_overflow(mark, positionOffset, &position))
            return posErr;
        break;
    case fsFromLEOF: {
        SInt64 size = 0;
        if (OSErr err = forkSize(fd, size))
            return err;
        if (__builtin_add_overflow(size, positionOffset, &position))
            return posErr;
        break;
    }
    }
    // A negative result from any of the other three modes, such as fsFromStart with offset -1,
    // gives posErr.
    return position < 0 ? OSErr(posErr) : OSErr(noErr);
}

// The common body of FSReadFork and FSWriteFork: moves requestCount bytes at the
// designated position through io (a pread or a pwrite of count bytes at buffer
// offset done and file offset at), again after an interruption, and leaves the
// mark after the bytes moved. wrongDirection answers a fork not opened for this
// direction; noProgress a call that moves nothing (the end of the file, a full disk).
template <class Transfer>
OSErr transferFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                   bool hasBuffer, ByteCount* actualCount, OSErr wrongDirection, OSErr noProgress, Transfer io) {
    // Zeroed first, so every early error reports no bytes moved.
    if (actualCount)
        *actualCount = 0;
    int fd = -1;
    SInt64 mark = 0;
    if (!lookUpFork(forkRefNum, fd, mark))
        return rfNumErr;
    // A null buffer is accepted only when nothing is to be moved.
    if (!hasBuffer && requestCount)
        return paramErr;
    SInt64 position = 0;
    if (OSErr err = resolvePosition(fd, mark, positionMode, positionOffset, position))
        return err;

    ByteCount done = 0;
    OSErr result = noErr;
    while (done < requestCount) {
        // Each call continues at the file offset position + done. Example: a 100-byte read at 950
        // in a 1000-byte file returns 50, then 0, so the loop ends with eofErr and done 50.
        const ssize_t n = io(fd, done, requestCount - done, static_cast<off_t>(position + static_cast<SInt64>(done)));
        if (n < 0) {
            // An interrupted call moved nothing and is repeated with the same arguments.
            if (errno == EINTR)
                continue;
            // EBADF here means the descriptor lacks this direction, for example a write on a fork
            // opened read-only.
            result = errno == EBADF ? wrongDirection : errnoToOSErr(errno);
            break;
        }
        if (n == 0) {
            result = noProgress;
            break;
        }
        done += static_cast<ByteCount>(n);
    }
    // The mark is stored even when the loop ends in an error, so it always lands just after the
    // bytes that did move (1000 in the example above).
    storeMark(forkRefNum, position + static_cast<SInt64>(done));
    if (actualCount)
        *actualCount = done;
    return result;
}

// UTF-16 units to UTF-8; false for a unit sequence that is no valid name part
// (a lone surrogate or a zero).
bool utf16ToUTF8(const UniChar* units, UniCharCount count, std::string& out) {
    // Example: the unit 0x00E9 encodes as the two bytes 0xC3 0xA9.
    out.clear();
    for (UniCharCount i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (c == 0)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            // Combines a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

// The path of a new entry `name` (UTF-16) inside the folder `parentRef`.
OSErr childPath(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, std::string& path) {
    if (!parentRef || (nameLength && !name))
        return paramErr;
    struct stat info;
    // stat follows symbolic links, so a link to a folder is accepted as the parent.
    if (stat(parentRef->path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return dirNFErr;
    std::string leaf;
    // Each rejected name gives bdNamErr: one that is empty or not valid UTF-16, one that names the
    // folder itself or its parent, and one that would reach into a subfolder.
    if (nameLength == 0 || !utf16ToUTF8(name, nameLength, leaf) || leaf == "." || leaf == ".." ||
        leaf.find('/') != std::string::npos)
        return bdNamErr;
    path = parentRef->path;
    // The parent passed the stat above, so its path is not empty here; a separator is added only
    // if it does not already end in one.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += leaf;
    return noErr;
}

// Makes a rename or a creation in `folder` durable.
void syncFolder(const std::string& folder) {
    // An empty folder name stands for the current directory; open and fsync failures are ignored.
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Examples: "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string folderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum) {
    if (!ref || !forkRefNum)
        return paramErr;
    // A non-zero forkNameLength names another fork, which is rejected before the file is looked
    // at.
    if (forkNameLength != 0) // only the data fork exists here
        return paramErr;
    struct stat info;
    if (stat(ref->path.c_str(), &info) != 0)
        return errnoToOSErr(errno);
    if (S_ISDIR(info.st_mode))
        return notAFileErr;

    // fsCurPerm (0) and fsRdWrShPerm (0x04) both give access 0 here, since only the low two bits
    // are kept.
    const int access = permissions & fsRdWrPerm;
    int flags = O_CLOEXEC;
    if (access == fsRdPerm)
        flags |= O_RDONLY;
    else if (access == fsWrPerm)
        flags |= O_WRONLY;
    else
        flags |= O_RDWR; // read and write, shared read/write and "current" all ask for both
    // Opened without blocking: a FIFO or a device in a file's place would
    // otherwise hold the caller (and whatever lock it holds) until a peer appears.
    int fd = open(ref->path.c_str(), flags | O_NONBLOCK);
    // Only for access 0: when read-write is refused, the file is opened read-only instead.
    if (fd < 0 && access == 0 && (errno == EACCES || errno == EROFS))
        fd = open(ref->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // "current permission": what the file allows
    if (fd < 0)
        return errnoToOSErr(errno);
    // The fstat result replaces the earlier stat, so the type check and the device and inode below
    // describe the file actually opened.
    if (fstat(fd, &info) != 0) {
        const OSErr err = errnoToOSErr(errno);
        close(fd);
        return err;
    }
    // A fork that is read must be a regular file: a FIFO, socket or device has no
    // size or positions and may never deliver its end. Checked on the descriptor,
    // so a file swapped after the stat above is caught too.
    const int opened = fcntl(fd, F_GETFL);
    if (opened == -1) {
        const OSErr err = errnoToOSErr(errno);
        close(fd);
        return err;
    }
    // A FIFO or device is accepted only for write-only opens.
    if (!S_ISREG(info.st_mode) && (opened & O_ACCMODE) != O_WRONLY) {
        close(fd);
        return notAFileErr;
    }
    // The blocking mode is restored once the checks pass, so later pread and pwrite calls wait as
    // usual.
    if (fcntl(fd, F_SETFL, opened & ~O_NONBLOCK) != 0) {
        const OSErr err = errnoToOSErr(errno);
        close(fd);
        return err;
    }
    const int granted = (flags & O_ACCMODE) == O_RDONLY ? fsRdPerm : (flags & O_ACCMODE) == O_WRONLY ? fsWrPerm : fsRdWrPerm;
    // Bits 4 and 5 of the argument: fsRdDenyPerm gives 1, fsWrDenyPerm gives 2, matching the
    // access bits they forbid.
    const int denies = (permissions >> 4) & 3;

    // The scan for conflicts and the claim of a slot happen under one lock, so two opens cannot
    // both pass the check.
    std::lock_guard<std::mutex> guard(ForkTableLock);
    int freeSlot = -1;
    for (int i = 0; i < kMaxForks; ++i) {
        const ForkEntry& entry = ForkTable[i];
        if (!entry.used) {
            if (freeSlot < 0)
                freeSlot = i;
            continue;
        }
        if (entry.device != info.st_dev || entry.inode != info.st_ino)
            continue;
        const int otherAccess = entry.permissions & fsRdWrPerm;
        const int otherDenies = (entry.permissions >> 4) & 3;
        // Example: an open fork holding fsRdPerm | fsWrDenyPerm (access 1, denies 2) blocks a new
        // fsRdWrPerm open (3 & 2), but lets a plain fsRdPerm open through (1 & 2 and 1 & 0 are
        // both zero).
        if ((granted & otherDenies) || (otherAccess & denies)) {
            close(fd);
            return permErr;
        }
    }
    // The first free slot found is used, so the lowest free reference number is handed out.
    if (freeSlot < 0) {
        close(fd);
        return tmfoErr;
    }
    ForkEntry& entry = ForkTable[freeSlot];
    entry.used = true;
    entry.fd = fd;
    entry.permissions = static_cast<SInt8>(granted | (denies << 4));
    entry.device = info.st_dev;
    entry.inode = info.st_ino;
    entry.mark = 0;
    *forkRefNum = static_cast<FSIORefNum>(freeSlot + 1);
    return noErr;
}

OSErr FSCloseFork(FSIORefNum forkRefNum) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(ForkTableLock);
        if (forkRefNum < 1 || forkRefNum > kMaxForks || !ForkTable[forkRefNum - 1].used)
            return rfNumErr;
        ForkEntry& entry = ForkTable[forkRefNum - 1];
        fd = entry.fd;
        // The slot is freed under the lock, and the descriptor is closed afterwards without
        // holding it.
        entry = ForkEntry();
    }
    return close(fd) == 0 ? OSErr(noErr) : OSErr(ioErr);
}

OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount) {
    // A read that reaches the end of the file reports eofErr with the bytes read; a read-only
    // mismatch reports permErr.
    return transferFork(forkRefNum, positionMode, positionOffset, requestCount, buffer != nullptr, actualCount,
                        permErr, eofErr, [buffer](int fd, ByteCount done, ByteCount count, off_t at) {
                            return pread(fd, static_cast<char*>(buffer) + done, count, at);
                        });
}

OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount) {
    // A pwrite that returns 0 ends the loop with ioErr; a fork without write access gives
    // wrPermErr.
    return transferFork(forkRefNum, positionMode, positionOffset, requestCount, buffer != nullptr, actualCount,
                        wrPermErr, ioErr, [buffer](int fd, ByteCount done, ByteCount count, off_t at) {
                            return pwrite(fd, static_cast<const char*>(buffer) + done, count, at);
                        });
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
    int fd = -1;
    SInt64 mark = 0;
    if (!lookUpFork(forkRefNum, fd, mark))
        return rfNumErr;
    SInt64 position = 0;
    if (OSErr err = resolvePosition(fd, mark, positionMode, positionOffset, position))
        return err;
    SInt64 size = 0;
    if (OSErr err = forkSize(fd, size))
        return err;
    // A mark equal to the size is allowed; any position past it leaves the mark unchanged.
    if (position > size)
        return eofErr;
    storeMark(forkRefNum, position);
    return noErr;
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position) {
    int fd = -1;
    SInt64 mark = 0;
    // The reference is validated before the output pointer, so a bad refNum with a null pointer
    // gives rfNumErr.
    if (!lookUpFork(forkRefNum, fd, mark))
        return rfNumErr;
    if (!position)
        return paramErr;
    *position = mark;
    return noErr;
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* size) {
    int fd = -1;
    SInt64 mark = 0;
    if (!lookUpFork(forkRefNum, fd, mark))
        return rfNumErr;
    if (!size)
        return paramErr;
    return forkSize(fd, *size);
}

OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
    int fd = -1;
    SInt64 mark = 0;
    if (!lookUpFork(forkRefNum, fd, mark))
        return rfNumErr;
    SInt64 size = 0;
    // The same position modes as the other calls choose the new length, so fsFromLEOF with -10
    // shortens the fork by 10 bytes.
    if (OSErr err = resolvePosition(fd, mark, positionMode, positionOffset, size))
        return err;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0)
        return errno == EBADF || errno == EINVAL ? OSErr(wrPermErr) : errnoToOSErr(errno);
    // Example: a mark at 800 after truncating to 500 moves to 500; growing the fork leaves the
    // mark where it is.
    if (mark > size)
        storeMark(forkRefNum, size);
    return noErr;
}

OSErr FSFlushFork(FSIORefNum forkRefNum) {
    int fd = -1;
    SInt64 mark = 0;
    if (!lookUpFork(forkRefNum, fd, mark))
        return rfNumErr;
    return fsync(fd) == 0 ? OSErr(noErr) : errnoToOSErr(errno);
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
    if (!path || !ref)
        return paramErr;
    const char* text = reinterpret_cast<const char*>(path);
    struct stat info;
    // stat follows links; the ref keeps the path text exactly as given, relative or not, and is
    // written only on success.
    if (stat(text, &info) != 0)
        return errnoToOSErr(errno);
    ref->path = text;
    if (isDirectory)
        *isDirectory = S_ISDIR(info.st_mode) ? 1 : 0;
    return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 pathBufferSize) {
    // The path plus its terminating zero must fit: "/tmp/a" needs at least 7 bytes, so a size of 6
    // gives paramErr.
    if (!ref || !path || pathBufferSize <= ref->path.size())
        return paramErr;
    std::memcpy(path, ref->path.c_str(), ref->path.size() + 1);
    return noErr;
}

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpec* newSpec) {
    std::string path;
    if (OSErr err = childPath(parentRef, nameLength, name, path))
        return err;
    // O_EXCL makes an existing name fail with EEXIST, which becomes dupFNErr; the new, empty file
    // is closed at once, and mode 0666 is narrowed by the umask.
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errnoToOSErr(errno);
    close(fd);
    if (newRef)
        newRef->path = path;
    return noErr;
}

OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                               FSSpec* newSpec, UInt32* newDirID) {
    std::string path;
    if (OSErr err = childPath(parentRef, nameLength, name, path))
        return err;
    if (mkdir(path.c_str(), 0777) != 0)
        return errnoToOSErr(errno);
    if (newRef)
        newRef->path = path;
    if (newDirID)
        *newDirID = 0;
    return noErr;
}

OSErr FSDeleteObject(const FSRef* ref) {
    if (!ref)
        return paramErr;
    struct stat info;
    // lstat does not follow a symbolic link, so a link to a folder is unlinked as a link rather
    // than passed to rmdir.
    if (lstat(ref->path.c_str(), &info) != 0)
        return errnoToOSErr(errno);
    const int result = S_ISDIR(info.st_mode) ? rmdir(ref->path.c_str()) : unlink(ref->path.c_str());
    return result == 0 ? OSErr(noErr) : errnoToOSErr(errno);
}

OSStatus FSReplaceFileAtPath(const UInt8* sourcePath, const UInt8* destinationPath) {
    if (!sourcePath || !destinationPath)
        return paramErr;
    const char* source = reinterpret_cast<const char*>(sourcePath);
    const char* destination = reinterpret_cast<const char*>(destinationPath);
    struct stat info;
    // stat follows links, so a link that leads to a folder is refused too.
    if (stat(destination, &info) == 0 && S_ISDIR(info.st_mode))
        return notAFileErr;
    // rename swaps the name in one step within a filesystem, so the temporary file must sit on the
    // destination's volume.
    if (rename(source, destination) != 0)
        return errnoToOSErr(errno);
    syncFolder(folderOf(destination));
    return noErr;
}
