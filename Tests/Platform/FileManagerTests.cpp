/*
 * Checks the file-manager calls against real files in a fresh temporary folder, covering how paths
 * become FSRefs, how forks are opened, read, written, positioned and closed, and how files and
 * folders are created, replaced and deleted. Each test builds its own files through the support
 * helpers and then checks both the returned OSStatus and what ended up on disk. Forks are opened
 * by ref and used through the FSIORefNum that FSOpenFork hands back, so a test opens first,
 * transfers next and closes last.
 */
#include "Platform/FileManager.h"
#include "Support/TempFolder.h"
#include "Support/Watchdog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kortest::exists;
using kortest::readFile;
using kortest::writeFile;

// Fixture that owns one temporary folder per test and turns names into paths inside it.
class FileManagerTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temp.path(name); }
    // Wraps FSPathMakeRef so tests can pass a std::string path; isDir is optional and is only
    // written when given.
    static OSStatus makeRef(const std::string& p, FSRef& ref, Boolean* isDir = nullptr) {
        return FSPathMakeRef(reinterpret_cast<const UInt8*>(p.c_str()), &ref, isDir);
    }
    static std::u16string u16(const char16_t* s) { return s; }

    kortest::TempFolder temp;
    // Members are built in declaration order, so temp already exists when folder copies its path;
    // reordering these two would read an unbuilt TempFolder.
    const std::string folder = temp.path();
};

TEST_F(FileManagerTest, PathMakeRefReportsMissingFilesAndFolders) {
    FSRef ref;
    // Starts at 2, which is neither answer, so the checks below prove that FSPathMakeRef actually
    // wrote the flag.
    Boolean isDir = 2;
    EXPECT_EQ(makeRef(path("missing"), ref), fnfErr);
    EXPECT_EQ(makeRef(folder, ref, &isDir), noErr);
    EXPECT_EQ(isDir, 1);
    writeFile(path("f"), "x");
    EXPECT_EQ(makeRef(path("f"), ref, &isDir), noErr);
    EXPECT_EQ(isDir, 0);
    // A path that runs through a regular file reports dirNFErr rather than fnfErr, because a
    // component that should be a folder is not one.
    EXPECT_EQ(makeRef(path("f") + "/below", ref), dirNFErr);
}

TEST_F(FileManagerTest, ShortReadGivesEofErrWithTheBytesThatWereThere) {
    writeFile(path("four"), "abcd");
    FSRef ref;
    ASSERT_EQ(makeRef(path("four"), ref), noErr);
    FSIORefNum fork = 0;
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &fork), noErr);
    char buffer[10] = {};
    // The 99 is a sentinel: the count must be overwritten with the 4 bytes that were really read,
    // even though the call fails.
    ByteCount got = 99;
    EXPECT_EQ(FSReadFork(fork, fsAtMark, 0, 10, buffer, &got), eofErr);
    // Pins the numeric value of eofErr.
    EXPECT_EQ(eofErr, -39);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    SInt64 mark = -1;
    EXPECT_EQ(FSGetForkPosition(fork, &mark), noErr);
    // The mark stops at the end of the file after the short read, so the next read at the mark
    // starts at byte 4 and finds nothing.
    EXPECT_EQ(mark, 4);
    EXPECT_EQ(FSReadFork(fork, fsAtMark, 0, 1, buffer, &got), eofErr);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(FSCloseFork(fork), noErr);
    // A second close of the same refnum is refused because the first close already released it.
    EXPECT_EQ(FSCloseFork(fork), rfNumErr);
}

TEST_F(FileManagerTest, ATransferTheForkWasNotOpenedForFailsWithItsOwnErrorAndMovesNothing) {
    writeFile(path("f"), "abcd");
    FSRef ref;
    ASSERT_EQ(makeRef(path("f"), ref), noErr);
    char buffer[4] = {};
    ByteCount moved = 99;

    FSIORefNum writeOnly = 0;
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsWrPerm, &writeOnly), noErr);
    // Reading from a write-only fork fails with permErr; the count is reset from 99 to 0, so no
    // bytes count as moved.
    EXPECT_EQ(FSReadFork(writeOnly, fsFromStart, 1, 2, buffer, &moved), permErr);
    EXPECT_EQ(moved, 0u);
    SInt64 mark = -1;
    EXPECT_EQ(FSGetForkPosition(writeOnly, &mark), noErr);
    EXPECT_EQ(mark, 1); // the mark stands at the position asked for
    EXPECT_EQ(FSCloseFork(writeOnly), noErr);

    FSIORefNum readOnly = 0;
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &readOnly), noErr);
    moved = 99;
    // Writing through a read-only fork fails with wrPermErr instead, and the readFile check below
    // confirms the file was left untouched.
    EXPECT_EQ(FSWriteFork(readOnly, fsFromStart, 2, 2, "xy", &moved), wrPermErr);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(FSCloseFork(readOnly), noErr);
    EXPECT_EQ(readFile(path("f")), "abcd");
}

// Two opens of one file each keep their own mark: a reads 012, b jumps to 7 and reads 789, and a
// then carries on from 3 with 345, untouched by b.
TEST_F(FileManagerTest, EachForkKeepsItsOwnMark) {
    writeFile(path("f"), "0123456789");
    FSRef ref;
    ASSERT_EQ(makeRef(path("f"), ref), noErr);
    FSIORefNum a = 0, b = 0;
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &a), noErr);
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &b), noErr);
    char x[3] = {}, y[3] = {};
    ASSERT_EQ(FSReadFork(a, fsAtMark, 0, 3, x, nullptr), noErr);
    ASSERT_EQ(FSSetForkPosition(b, fsFromStart, 7), noErr);
    ASSERT_EQ(FSReadFork(b, fsAtMark, 0, 3, y, nullptr), noErr);
    EXPECT_EQ(std::string(x, 3), "012");
    EXPECT_EQ(std::string(y, 3), "789");
    ASSERT_EQ(FSReadFork(a, fsAtMark, 0, 3, x, nullptr), noErr);
    EXPECT_EQ(std::string(x, 3), "345");
    FSCloseFork(a);
    FSCloseFork(b);
}

TEST_F(FileManagerTest, PositionBeyondTheEndOrBeforeTheStartIsRefused) {
    writeFile(path("f"), "abcd");
    FSRef ref;
    ASSERT_EQ(makeRef(path("f"), ref), noErr);
    FSIORefNum fork = 0;
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &fork), noErr);
    // Offset 4 equals the size of "abcd" and is allowed; 5 lies past the end and gives eofErr, and
    // -1 gives posErr.
    EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, 4), noErr);
    EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, 5), eofErr);
    EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, -1), posErr);
    SInt64 mark = -1;
    FSGetForkPosition(fork, &mark);
    // Both refused moves leave the mark where the last good one put it.
    EXPECT_EQ(mark, 4);
    FSCloseFork(fork);
}

TEST_F(FileManagerTest, WriteTruncateAndSize) {
    writeFile(path("f"), std::string(100, 'x'));
    FSRef ref;
    ASSERT_EQ(makeRef(path("f"), ref), noErr);
    FSIORefNum fork = 0;
    // Opening for writing does not truncate, so the size is still the 100 bytes written above.
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsWrPerm, &fork), noErr);
    SInt64 size = 0;
    EXPECT_EQ(FSGetForkSize(fork, &size), noErr);
    EXPECT_EQ(size, 100);
    // Cutting the fork to 0 bytes is what removes the 95 trailing 'x' bytes that the 5-byte write
    // would otherwise leave in place.
    ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 0), noErr);
    ByteCount written = 0;
    ASSERT_EQ(FSWriteFork(fork, fsAtMark, 0, 5, "hello", &written), noErr);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(FSFlushFork(fork), noErr);
    char c;
    EXPECT_NE(FSReadFork(fork, fsFromStart, 0, 1, &c, nullptr), noErr); // write-only fork
    EXPECT_EQ(FSCloseFork(fork), noErr);
    EXPECT_EQ(readFile(path("f")), "hello");
}

TEST_F(FileManagerTest, CreatesFilesOnlyInExistingFolders) {
    FSRef parent, created;
    ASSERT_EQ(makeRef(folder, parent), noErr);
    // Names are passed as UTF-16 code units with an explicit length, so no terminator is needed.
    const std::u16string name = u16(u"new.bin");
    ASSERT_EQ(FSCreateFileUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                  kFSCatInfoNone, nullptr, &created, nullptr),
              noErr);
    // FSRef exposes the path it stands for, and the new file's ref joins the parent's path with
    // the name.
    EXPECT_EQ(created.path, path("new.bin"));
    EXPECT_TRUE(exists(path("new.bin")));
    EXPECT_EQ(readFile(path("new.bin")), "");
    // Creating the same name a second time reports dupFNErr instead of overwriting the existing
    // file.
    EXPECT_EQ(FSCreateFileUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                  kFSCatInfoNone, nullptr, &created, nullptr),
              dupFNErr);

    FSRef notAFolder;
    ASSERT_EQ(makeRef(path("new.bin"), notAFolder), noErr);
    // A parent ref that names a file is refused with dirNFErr.
    EXPECT_EQ(FSCreateFileUnicode(&notAFolder, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                  kFSCatInfoNone, nullptr, &created, nullptr),
              dirNFErr);
    // A copy of a valid parent ref, pointed at a folder that does not exist, is also refused with
    // dirNFErr, and the missing folder is not created along the way.
    FSRef gone = parent;
    gone.path = path("nofolder");
    EXPECT_EQ(FSCreateFileUnicode(&gone, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                  kFSCatInfoNone, nullptr, &created, nullptr),
              dirNFErr);
    EXPECT_FALSE(exists(path("nofolder")));
}

TEST_F(FileManagerTest, CreateRefusesBadNamesAndEncodesNonAsciiAsUTF8) {
    FSRef parent, created;
    ASSERT_EQ(makeRef(folder, parent), noErr);
    // Refused names: empty, the two dot names, a name containing a slash, a name with an embedded
    // NUL (its length of 3 keeps the NUL in), and a lone high surrogate with no partner.
    const std::u16string bad[] = {u"", u".", u"..", u"a/b", std::u16string(u"a\0b", 3), u"\xD800x"};
    for (const std::u16string& name : bad)
        EXPECT_EQ(FSCreateFileUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                      kFSCatInfoNone, nullptr, &created, nullptr),
                  bdNamErr);
    // The last character lies outside the BMP and takes a surrogate pair, so good.size() is 4
    // UTF-16 units, which become 2+3+4 = 9 UTF-8 bytes in the file name checked below.
    const std::u16string good = u"\u00e9\u20ac\U0001F600";
    ASSERT_EQ(FSCreateFileUnicode(&parent, good.size(), reinterpret_cast<const UniChar*>(good.data()),
                                  kFSCatInfoNone, nullptr, &created, nullptr),
              noErr);
    EXPECT_TRUE(exists(path("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")));
}

TEST_F(FileManagerTest, OpeningAFolderIsRefused) {
    FSRef ref;
    ASSERT_EQ(makeRef(folder, ref), noErr);
    FSIORefNum fork = 0;
    // A folder can be turned into a ref, but opening one as a fork gives notAFileErr.
    EXPECT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &fork), notAFileErr);
}

TEST_F(FileManagerTest, OpeningAFifoNeverBlocksAndIsRefusedForReading) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    FSRef ref;
    ASSERT_EQ(makeRef(path("fifo"), ref), noErr);
    // No peer ever opens the other end: an open that waits for one never returns.
    kortest::Watchdog watchdog("FSOpenFork on a FIFO", std::chrono::seconds(20));
    // The int streamed after the check names the permission that failed.
    for (SInt8 permission : {SInt8(fsRdPerm), SInt8(fsRdWrPerm), SInt8(fsCurPerm), SInt8(fsRdPerm | fsWrDenyPerm)}) {
        FSIORefNum fork = 0;
        EXPECT_EQ(FSOpenFork(&ref, 0, nullptr, permission, &fork), notAFileErr) << int(permission);
    }
    // Writing to a FIFO that nobody reads fails at once instead of waiting for a reader.
    FSIORefNum fork = 0;
    EXPECT_NE(FSOpenFork(&ref, 0, nullptr, fsWrPerm, &fork), noErr);
}

TEST_F(FileManagerTest, DenyModesKeepOpensApart) {
    writeFile(path("f"), "data");
    FSRef ref;
    ASSERT_EQ(makeRef(path("f"), ref), noErr);
    FSIORefNum a = 0, b = 0;
    // Opening with fsWrDenyPerm keeps any other writer out while a is open, but readers can still
    // get in.
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsWrPerm | fsWrDenyPerm, &a), noErr);
    EXPECT_EQ(FSOpenFork(&ref, 0, nullptr, fsWrPerm, &b), permErr);
    EXPECT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &b), noErr); // reading is still allowed
    FSCloseFork(b);
    // Both forks must be closed before the next case, or the deny mode held by a would still block
    // the opens that follow.
    FSCloseFork(a);
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm | fsRdDenyPerm, &a), noErr);
    // A read open that denies reading shuts out a second reader with permErr.
    EXPECT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &b), permErr);
    FSCloseFork(a);
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &a), noErr);
    EXPECT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &b), noErr); // plain modes share freely
    FSCloseFork(a);
    FSCloseFork(b);
}

TEST_F(FileManagerTest, ReplaceFilePutsTheNewContentInPlaceInOneStep) {
    writeFile(path("item"), "old content");
    writeFile(path("item.tmp"), "new");
    EXPECT_EQ(FSReplaceFileAtPath(reinterpret_cast<const UInt8*>(path("item.tmp").c_str()),
                                  reinterpret_cast<const UInt8*>(path("item").c_str())),
              noErr);
    EXPECT_EQ(readFile(path("item")), "new");
    // The source file is consumed by the replace, so only the destination remains, holding the new
    // bytes.
    EXPECT_FALSE(exists(path("item.tmp")));
    // A missing source gives fnfErr and leaves the destination's earlier content in place.
    EXPECT_EQ(FSReplaceFileAtPath(reinterpret_cast<const UInt8*>(path("none").c_str()),
                                  reinterpret_cast<const UInt8*>(path("item").c_str())),
              fnfErr);
    EXPECT_EQ(readFile(path("item")), "new");
}

TEST_F(FileManagerTest, CreateAndDeleteFolders) {
    FSRef parent, sub;
    ASSERT_EQ(makeRef(folder, parent), noErr);
    const std::u16string name = u"sub";
    ASSERT_EQ(FSCreateDirectoryUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                       kFSCatInfoNone, nullptr, &sub, nullptr, nullptr),
              noErr);
    writeFile(path("sub/x"), "1");
    // A folder that still holds a file cannot be deleted and reports fBsyErr; emptying it first
    // lets the delete succeed.
    EXPECT_EQ(FSDeleteObject(&sub), fBsyErr);
    FSRef x;
    ASSERT_EQ(makeRef(path("sub/x"), x), noErr);
    EXPECT_EQ(FSDeleteObject(&x), noErr);
    EXPECT_EQ(FSDeleteObject(&sub), noErr);
    EXPECT_FALSE(exists(path("sub")));
    UInt8 buffer[8];
    // An 8-byte buffer is expected to be too small for the temporary folder's path plus its
    // terminator, so the call reports paramErr.
    EXPECT_EQ(FSRefMakePath(&parent, buffer, sizeof buffer), paramErr);
}

} // namespace
