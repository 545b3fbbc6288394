#pragma once
// File access in the form of the File Manager's fork operations, over POSIX.
//
// What callers rely on:
// - FSPathMakeRef fails (fnfErr) when nothing exists at the path and reports
//   whether the path is a folder;
// - FSReadFork reads at the fork's own mark and returns eofErr (-39) with the
//   count actually read when fewer bytes remained;
// - a file is created only inside an existing folder (FSCreateFileUnicode);
// - positions and sizes are 64-bit; every fork has its own mark.
//
// Fork reference numbers are 16-bit, as the platform's are. Each open fork owns
// its own descriptor. The deny bits of the permission keep two opens of the same
// file apart (fsRdDenyPerm, fsWrDenyPerm); plain fsRdPerm / fsWrPerm share freely.
#include "Platform/MacTypes.h"

#include <string>

typedef SInt16 FSIORefNum;
typedef UInt16 UniChar;
typedef unsigned long UniCharCount;
typedef unsigned long ByteCount;
typedef UInt32 FSCatalogInfoBitmap;
typedef UInt32 FSPermissionInfoMode;

// A reference to an existing file or folder: here simply its path.
struct FSRef {
    std::string path;
};

// Catalogue information and old-style specs are never passed by this system;
// the operations accept null for them.
struct FSCatalogInfo;
struct FSSpec;

enum : FSCatalogInfoBitmap { kFSCatInfoNone = 0 };

// Permissions of FSOpenFork.
enum : SInt8 {
    fsCurPerm = 0x00,
    fsRdPerm = 0x01,
    fsWrPerm = 0x02,
    fsRdWrPerm = 0x03,
    fsRdWrShPerm = 0x04,
    fsRdDenyPerm = 0x10, // others may not read while this fork is open
    fsWrDenyPerm = 0x20, // others may not write while this fork is open
};

// Position modes of the fork operations.
enum : UInt16 {
    fsAtMark = 0,
    fsFromStart = 1,
    fsFromLEOF = 2,
    fsFromMark = 3,
};

// Opens the data fork of an existing file (forkNameLength 0, forkName null).
// A folder gives notAFileErr, and so does anything else that is not a regular
// file (a FIFO, socket or device) when the fork is opened for reading; no open
// ever waits for a peer. A permission the file does not allow gives permErr, as
// does a deny conflict with another open fork of the same file.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum);
OSErr FSCloseFork(FSIORefNum forkRefNum);

// Reads requestCount bytes at the position given by positionMode/positionOffset
// (fsAtMark reads at the mark) and moves the mark past them. Fewer bytes before
// the end of the fork: the bytes that were there, *actualCount set, eofErr.
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount);
OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount);

// Sets the mark; before the start gives posErr, beyond the end eofErr (the mark
// stays where it was).
OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position);
OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize);
// Sets the fork's length; a mark beyond the new end moves to it.
OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
// Writes out what the system holds for the fork (fsync).
OSErr FSFlushFork(FSIORefNum forkRefNum);

// Makes a reference from a UTF-8 path. Nothing at the path: fnfErr; a path
// through something that is not a folder: dirNFErr.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// The UTF-8 path of a reference, zero-terminated; pathBufferSize too small: paramErr.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 pathBufferSize);

// Creates an empty file named by nameLength UTF-16 units in the folder parentRef.
// The parent must be an existing folder (dirNFErr otherwise); an existing name
// gives dupFNErr; an empty name, ".", "..", or one holding "/", a zero or a lone
// surrogate gives bdNamErr.
OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpec* newSpec);
// Creates a folder in the same way.
OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                               FSSpec* newSpec, UInt32* newDirID);
// Deletes a file or an empty folder.
OSErr FSDeleteObject(const FSRef* ref);

// Our own addition for safe saving: renames the file at sourcePath (UTF-8) over
// destinationPath in one step, so the destination holds either its old or its
// new content, never a part, and makes the change durable (the folder is synced).
// Callers write the new content into a temporary file in the destination's
// folder (open, write, FSFlushFork, close), then call this; on a failure they
// delete the temporary file, and the old destination is untouched.
OSStatus FSReplaceFileAtPath(const UInt8* sourcePath, const UInt8* destinationPath);
