/*
 * Tests CFileReader and CFileWriter on real files in a temporary folder: reading and writing
 * values, positions, open modes, sharing modes and the error chains each failure gives. Inputs are
 * made with writeFile and checked with readFile, exists and folderNames, which work on the disk
 * directly rather than through the streams. A return of 0 means success. A failure is checked
 * through its chain, either by every line from takeChain or by the first line from message; both
 * free the chain. The last tests cover the static helpers that delete, replace and save files, and
 * check which files are left in the folder afterwards.
 */
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/System/CSystem.h"
#include "Support/ErrorChain.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using kor::CFileReader;
using kor::CFileWriter;
using kor::CString;
using kortest::exists;
using kortest::readFile;
using kortest::takeChain;
using kortest::writeFile;

// The first line of a chain (its message); the chain is freed.
std::string message(unsigned long code) {
    const std::vector<std::string> lines = takeChain(code);
    // Success is reported as "<success>", so a failed comparison shows it apart from an empty
    // message.
    return lines.empty() ? std::string("<success>") : lines[0];
}

class FileStreamTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temp.path(name); }

    kortest::TempFolder temp;
    // folder is declared after temp, so temp is built first and its path is valid here.
    const std::string folder = temp.path();
};

TEST_F(FileStreamTest, ReadingPastTheEndFailsWithEofButStreamedReadsGiveShortCounts) {
    writeFile(path("four"), "abcd");
    CFileReader reader;
    ASSERT_EQ(reader.open(path("four").c_str(), 0), 0u);
    char buffer[10];
    // A read of 10 bytes from a 4-byte file fails as a whole. The chain has two lines: the message
    // with the path, then a line naming the source file.
    const std::vector<std::string> lines = takeChain(reader.read(buffer, 10));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unable to read from file '" + path("four") + "' (error -39).");
    EXPECT_EQ(lines[1].rfind("Sources/Core/CFileReader( ", 0), 0u) << lines[1];

    CFileReader fresh;
    ASSERT_EQ(fresh.open(path("four").c_str(), 0), 0u);
    int count = 10;
    // readStreamed takes count in and out. It returns 0 with count 4 the first time, then 0 with
    // count 0 at end of file, where read would have failed.
    EXPECT_EQ(fresh.readStreamed(buffer, count), 0u);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    count = 10;
    EXPECT_EQ(fresh.readStreamed(buffer, count), 0u);
    EXPECT_EQ(count, 0);
}

TEST_F(FileStreamTest, WrittenValuesReadBack) {
    CFileWriter writer;
    ASSERT_EQ(writer.open(path("values.bin").c_str(), 0, false), 0u);
    EXPECT_EQ(writer.writeInt32(-2), 0u);
    EXPECT_EQ(writer.writeDouble(1.0), 0u);
    EXPECT_EQ(writer.writeString("caf\xE9"), 0u);
    long long position = -1, size = -1;
    EXPECT_EQ(writer.getPosition(position), 0u);
    EXPECT_EQ(writer.getSize(size), 0u);
    // The byte count is 4 for the int32 and 8 for the double. The string adds a 4-byte length and
    // 5 bytes, because 0xE9 is written as the two bytes C3 A9. That makes 21, and after writing in
    // sequence the position equals the size.
    EXPECT_EQ(position, 4 + 8 + 4 + 5);
    EXPECT_EQ(size, position);
    EXPECT_EQ(writer.close(), 0u);
    // The expected bytes show -2 as FE FF FF FF and the string length 5 as 05 00 00 00, both
    // lowest byte first.
    EXPECT_EQ(readFile(path("values.bin")), std::string("\xFE\xFF\xFF\xFF\0\0\0\0\0\0\xF0\x3F\x05\0\0\0caf\xC3\xA9", 21));

    CFileReader reader;
    ASSERT_EQ(reader.open(path("values.bin").c_str(), 0), 0u);
    int i = 0;
    double d = 0;
    CString s;
    EXPECT_EQ(reader.readInt32(i), 0u);
    EXPECT_EQ(reader.readDouble(d), 0u);
    EXPECT_EQ(reader.readString(s), 0u);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(d, 1.0);
    EXPECT_STREQ(s.c_str(), "caf\xE9");
    EXPECT_EQ(reader.getSize(size), 0u);
    EXPECT_EQ(size, 21);
    // Position 4 skips the int32, so the double reads back again and the position becomes 12.
    // consume(4) then skips the string length, leaving the 5 raw UTF-8 bytes to read.
    EXPECT_EQ(reader.setPosition(4), 0u);
    EXPECT_EQ(reader.readDouble(d), 0u);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(reader.getPosition(position), 0u);
    EXPECT_EQ(position, 12);
    EXPECT_EQ(reader.consume(4), 0u);
    char five[5];
    EXPECT_EQ(reader.read(five, 5), 0u);
    EXPECT_EQ(std::string(five, 5), "caf\xC3\xA9");
}

TEST_F(FileStreamTest, TruncatedFileFailsWithTheReadErrorAndTheCallersLines) {
    // A string count of 100 with only 3 bytes behind it.
    writeFile(path("cut.bin"), std::string("\x64\0\0\0abc", 7));
    CFileReader reader;
    ASSERT_EQ(reader.open(path("cut.bin").c_str(), 0), 0u);
    CString s("keep");
    // Reading the string needs 100 bytes but finds only 3. The chain has the file's read error
    // first, with at least two more lines from the callers.
    const std::vector<std::string> lines = takeChain(reader.readString(s));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Unable to read from file '" + path("cut.bin") + "' (error -39).");
    // After the failure the string is empty rather than still "keep".
    EXPECT_TRUE(s.empty());
}

TEST_F(FileStreamTest, WriterCreatesMissingFilesOnlyInExistingFolders) {
    writeFile(path("old"), "x");
    CFileWriter writer;
    // Opening a missing file for rewriting creates it empty, at position 0.
    ASSERT_EQ(writer.open(path("new.bin").c_str(), 0, false), 0u);
    EXPECT_TRUE(exists(path("new.bin")));
    long long position = -1;
    EXPECT_EQ(writer.getPosition(position), 0u);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(writer.close(), 0u);
    EXPECT_EQ(readFile(path("new.bin")), "");

    const std::string missing = path("nofolder/new.bin");
    // A missing parent folder is refused without creating it. The same message is given when the
    // parent is a file ("old").
    EXPECT_EQ(message(writer.open(missing.c_str(), 0, false)),
              "Unable to open parent folder for '" + missing + "'.");
    EXPECT_FALSE(exists(path("nofolder")));
    const std::string underFile = path("old/new.bin");
    EXPECT_EQ(message(writer.open(underFile.c_str(), 0, false)),
              "Unable to open parent folder for '" + underFile + "'.");
    // A path ending in "/" that names the folder is refused for rewriting. After these failures
    // the writer is not open.
    EXPECT_EQ(message(writer.open((folder + "/").c_str(), 0, false)),
              "Unable to open '" + folder + "/' for rewriting because it is a folder.");
    EXPECT_FALSE(writer.isOpen());
}

TEST_F(FileStreamTest, RewritingCutsAndAppendingStartsAtTheEnd) {
    writeFile(path("hundred"), std::string(100, 'x'));
    {
        CFileWriter writer;
        // Opening without append cuts the 100-byte file, so only the 10 bytes written remain.
        ASSERT_EQ(writer.open(path("hundred").c_str(), 0, false), 0u);
        EXPECT_EQ(writer.write("0123456789", 10), 0u);
    } // the destructor closes
    EXPECT_EQ(readFile(path("hundred")), "0123456789");

    writeFile(path("hundred"), std::string(100, 'x'));
    CFileWriter writer;
    // With append the writer starts at position 100, and the file grows to 104 bytes.
    ASSERT_EQ(writer.open(path("hundred").c_str(), 0, true), 0u);
    long long position = -1, size = -1;
    EXPECT_EQ(writer.getPosition(position), 0u);
    EXPECT_EQ(writer.getSize(size), 0u);
    EXPECT_EQ(position, 100);
    EXPECT_EQ(size, 100);
    EXPECT_EQ(writer.write("tail", 4), 0u);
    EXPECT_EQ(writer.close(), 0u);
    EXPECT_EQ(readFile(path("hundred")), std::string(100, 'x') + "tail");
}

TEST_F(FileStreamTest, FoldersAndMissingFilesAreRefused) {
    CFileReader reader;
    EXPECT_EQ(message(reader.open(folder.c_str(), 0)), "Unable to open file '" + folder + "' for reading.");
    EXPECT_EQ(message(reader.open(path("none").c_str(), 0)), "Unable to open file '" + path("none") + "' for reading.");
    EXPECT_FALSE(reader.isOpen());
    // close on a reader that never opened still returns 0.
    EXPECT_EQ(reader.close(), 0u);

    CFileWriter writer;
    EXPECT_EQ(message(writer.open(folder.c_str(), 0, true)),
              "Unable to open '" + folder + "' for appending because it is a folder.");
}

TEST_F(FileStreamTest, OpenErrorsCarryTheCodeAndTheMode) {
    writeFile(path("locked"), "data");
    CFileReader exclusive;
    // The second argument is the sharing mode. 1 lets no other stream read the file while this one
    // is open, and 2 lets none write.
    ASSERT_EQ(exclusive.open(path("locked").c_str(), 1), 0u); // others may not read
    CFileReader second;
    EXPECT_EQ(message(second.open(path("locked").c_str(), 0)),
              "Unable to open file '" + path("locked") + "' for reading (error -54, flags 0).");
    CFileWriter writer;
    // The read-denying open does not stop an append open.
    EXPECT_EQ(writer.open(path("locked").c_str(), 0, true), 0u); // writing is not denied

    CFileWriter denyWrite;
    ASSERT_EQ(exclusive.close(), 0u);
    ASSERT_EQ(writer.close(), 0u);
    ASSERT_EQ(denyWrite.open(path("locked").c_str(), 2, false), 0u);
    // Once the file is held with mode 2, an append open fails with the status and "flags 0" in its
    // message.
    EXPECT_EQ(message(writer.open(path("locked").c_str(), 0, true)),
              "Unable to open file '" + path("locked") + "' for appending (error -54, flags 0).");
}

TEST_F(FileStreamTest, AFileThatCannotBeCutGivesTheRewriteError) {
    CFileWriter writer;
    // /dev/null cannot be cut, so opening it for rewriting fails. The writer stays closed with an
    // empty file name, while an append open needs no cut and succeeds.
    EXPECT_EQ(message(writer.open("/dev/null", 0, false)), "Unable to rewrite file '/dev/null' (error -61).");
    EXPECT_FALSE(writer.isOpen());
    EXPECT_STREQ(writer.getFileName().c_str(), "");
    EXPECT_EQ(writer.open("/dev/null", 0, true), 0u); // appending needs no cut
    EXPECT_EQ(writer.write("x", 1), 0u);
}

TEST_F(FileStreamTest, DestroyingAnOpenStreamClosesItsFork) {
    writeFile(path("f"), "data");
    {
        CFileWriter writer;
        ASSERT_EQ(writer.open(path("f").c_str(), 2, false), 0u); // others may not write
    }
    CFileWriter again;
    // The destructor released the write-denying open, so a second write-denying open succeeds. A
    // second close returns 0 as well.
    EXPECT_EQ(again.open(path("f").c_str(), 2, false), 0u);
    EXPECT_EQ(again.close(), 0u);
    EXPECT_EQ(again.close(), 0u);
}

TEST_F(FileStreamTest, AClosedStreamNeverReachesAnotherStreamsFile) {
    writeFile(path("a"), "aaaa");
    writeFile(path("b"), "bbbb");
    CFileReader first, second;
    ASSERT_EQ(first.open(path("a").c_str(), 0), 0u);
    ASSERT_EQ(first.close(), 0u);
    ASSERT_EQ(second.open(path("b").c_str(), 0), 0u); // may receive the same fork number
    char c = 0;
    // The closed reader's read fails rather than reading "b" through a reused fork number, and the
    // second reader's position stays 0.
    EXPECT_EQ(message(first.read(&c, 1)), "Unable to read from file '" + path("a") + "' (error -51).");
    long long position = -1;
    EXPECT_EQ(second.getPosition(position), 0u);
    EXPECT_EQ(position, 0);

    CFileWriter writer;
    // A writer that never opened fails with an empty name in its message, and "b" is unchanged.
    EXPECT_EQ(message(writer.write("x", 1)), "Unable to write to file '' (error -51).");
    EXPECT_EQ(readFile(path("b")), "bbbb");
}

TEST_F(FileStreamTest, NegativeCountsAndBadPositionsAreRefused) {
    writeFile(path("f"), "abcd");
    CFileReader reader;
    ASSERT_EQ(reader.open(path("f").c_str(), 0), 0u);
    char buffer[4];
    EXPECT_EQ(message(reader.read(buffer, -1)),
              "Unable to read a negative count -1 of bytes from file '" + path("f") + "'.");
    int count = -5;
    EXPECT_NE(takeChain(reader.readStreamed(buffer, count)).size(), 0u);
    EXPECT_NE(takeChain(reader.consume(-1)).size(), 0u);
    // Consuming 5 bytes or setting position 5 goes past the 4-byte end. A position of -1 gives a
    // different status number.
    EXPECT_EQ(message(reader.consume(5)),
              "Unable to set file's '" + path("f") + "' consume position (error -39).");
    EXPECT_EQ(message(reader.setPosition(5)),
              "Unable to set file's '" + path("f") + "' reading position (error -39).");
    EXPECT_EQ(message(reader.setPosition(-1)),
              "Unable to set file's '" + path("f") + "' reading position (error -40).");
    long long position = -1;
    // The failed calls leave the position at 0. Position 4, the end itself, is allowed, and a read
    // of 0 bytes there succeeds.
    EXPECT_EQ(reader.getPosition(position), 0u);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(reader.setPosition(4), 0u);
    EXPECT_EQ(reader.read(buffer, 0), 0u);

    CFileWriter writer;
    ASSERT_EQ(writer.open(path("f").c_str(), 0, true), 0u);
    EXPECT_EQ(message(writer.write(buffer, -1)),
              "Unable to write a negative count -1 of bytes to file '" + path("f") + "'.");
    // A position past the end is refused for the writer too.
    EXPECT_EQ(message(writer.setPosition(5)),
              "Unable to set file writing position for file '" + path("f") + "' (error -39).");
    EXPECT_EQ(writer.flush(), 0u);
}

TEST_F(FileStreamTest, NonAsciiPathsAreUTF8OnDisk) {
    CString name;
    // The name adds the code points U+20AC, U+00E9 and U+1F600 to the folder path, as one wide
    // string.
    const std::wstring wideName = std::wstring(folder.begin(), folder.end()) + L"/\u20ac\u00e9\U0001F600.txt";
    name.assign(wideName.c_str(), static_cast<int>(wideName.size()));
    CFileWriter writer;
    ASSERT_EQ(writer.open(name, 0, false), 0u);
    EXPECT_EQ(writer.write("z", 1), 0u);
    EXPECT_EQ(writer.close(), 0u);
    // On disk the name is the UTF-8 bytes of those code points, and getFileName compares equal to
    // the name that was given.
    EXPECT_EQ(readFile(path("\xE2\x82\xAC\xC3\xA9\xF0\x9F\x98\x80.txt")), "z");
    CFileReader reader;
    EXPECT_EQ(reader.open(name, 0), 0u);
    EXPECT_EQ(reader.getFileName().compare(name), 0);
}

TEST_F(FileStreamTest, SafeSaveReplacesTheOldFileOnlyWhenTheNewOneIsComplete) {
    const std::string target = path("item");
    const std::string temp = path("item.tmp");
    writeFile(target, "old content");

    // A save that fails before the replacement leaves the old file untouched.
    {
        CFileWriter writer;
        ASSERT_EQ(writer.open(temp.c_str(), 0, false), 0u);
        ASSERT_EQ(writer.write("partial", 7), 0u);
        ASSERT_EQ(writer.close(), 0u);
        // The temporary file is deleted instead of replacing the target, so "old content" is
        // untouched and no temporary file remains.
        CFileWriter::deleteFile(temp.c_str());
    }
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_FALSE(exists(temp));

    CFileWriter writer;
    ASSERT_EQ(writer.open(temp.c_str(), 0, false), 0u);
    ASSERT_EQ(writer.write("new content", 11), 0u);
    ASSERT_EQ(writer.flush(), 0u);
    ASSERT_EQ(writer.close(), 0u);
    // After flush and close, replaceFile moves the temporary file over the target, and the
    // temporary name no longer exists.
    ASSERT_EQ(CFileWriter::replaceFile(temp.c_str(), target.c_str()), noErr);
    EXPECT_EQ(readFile(target), "new content");
    EXPECT_FALSE(exists(temp));
}

TEST_F(FileStreamTest, AFailedReplacementDeletesTheTemporaryFileAndKeepsTheTarget) {
    const std::string target = path("folder");
    const std::string temp = path("folder.tmp");
    ASSERT_EQ(mkdir(target.c_str(), 0777), 0);
    writeFile(path("folder/inside"), "kept");
    writeFile(temp, "new content");

    // The target is a folder that is not empty, so the replacement fails. The temporary file is
    // still deleted, and the folder's contents stay.
    EXPECT_NE(CFileWriter::replaceFile(temp.c_str(), target.c_str()), noErr);
    EXPECT_FALSE(exists(temp));
    EXPECT_EQ(readFile(path("folder/inside")), "kept");
}

// The names in a folder, hidden ones included.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The names are sorted so the comparisons do not depend on directory order. Hidden names are
    // listed too, which would show a leftover temporary file.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileStreamTest, SavingCompressedDataLeavesTheBlockOrTheOldFileAndNoTemporaryFile) {
    using Bytes = kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator>;
    Bytes bytes;
    bytes.realloc(5);
    for (int i = 0; i < 5; ++i)
        bytes.getData()[i] = static_cast<unsigned char>('a' + i);
    const int tag = 0x626c6b31;
    OSStatus status = -1;

    // Success: the block reads back under its tag, and only the target is left.
    const std::string target = path("item");
    writeFile(target, "old content");
    // The call returns 0 and sets status to noErr. readCompressedData with the same tag gives back
    // the 5 bytes, and only "item" remains in the folder.
    ASSERT_EQ(CFileWriter::saveCompressedData(target.c_str(), bytes, tag, status), 0u);
    EXPECT_EQ(status, noErr);
    CFileReader reader;
    ASSERT_EQ(reader.open(target.c_str(), 0), 0u);
    Bytes back;
    ASSERT_EQ(reader.readCompressedData(back, tag), 0u);
    ASSERT_EQ(back.getCapacity(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.getData()), 5), "abcde");
    EXPECT_EQ(folderNames(folder), std::vector<std::string>{"item"});

    // A write that cannot start (no such folder): the writer's own error, no line
    // of the saver added, and nothing made.
    const std::vector<std::string> lines =
        takeChain(CFileWriter::saveCompressedData(path("missing/item").c_str(), bytes, tag, status));
    ASSERT_EQ(lines.size(), 2u);
    // The first line names a hidden temporary file starting with ".item-" in the target's folder.
    // That shows the save writes beside the target before replacing it, and here it fails when
    // opening that file.
    EXPECT_EQ(lines[0].rfind("Unable to open parent folder for '" + path("missing/.item-"), 0), 0u)
        << lines[0];
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(folderNames(folder), std::vector<std::string>{"item"});

    // A replace that fails (the target is a folder that is not empty): 0 with the
    // File Manager's status; the folder is kept and the temporary file deleted.
    ASSERT_EQ(mkdir(path("box").c_str(), 0777), 0);
    writeFile(path("box/inside"), "kept");
    // The return is 0 even though the replacement fails. The failure shows only in the nonzero
    // status, while "box" keeps its contents and no temporary file is left.
    EXPECT_EQ(CFileWriter::saveCompressedData(path("box").c_str(), bytes, tag, status), 0u);
    EXPECT_NE(status, noErr);
    EXPECT_EQ(readFile(path("box/inside")), "kept");
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"box", "item"}));
}

} // namespace
