/*
 * Tests CDataSet's load and store paths through CNumberSet, a subclass whose stream format the
 * test controls. storeSet writes to a ".tmp" file beside the target and then replaces the target.
 * loadSet tries registered in-memory resources before files. Failures come back as error codes
 * whose text chains the reader's or writer's message with CDataSet's own line. Each test works in
 * a fresh temporary folder.
 */
#include "Core/Services/CDataSet.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Foundation/KorTag.h"

#include "Support/TestStreams.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using kor::CString;
using kortest::takeErrorText;
using kortest::takeFirstErrorLine;
using kortest::exists;
using kortest::readFile;
using kortest::writeFile;

// A small kind of data set: version 1, a count of at most 1000, then the values.
class CNumberSet : public kor::CDataSet {
public:
    // Caps the count read from a stream, so corrupt data cannot make values.assign allocate
    // billions of elements.
    static constexpr int kMaxCount = 1000;

    // Reads version, count, then count values. Each failing step returns its own numbered code (1
    // to 5) wrapped around the stream's error. Version and count checks carry message text filled
    // with the bad value through %1.
    unsigned long loadSetFromStream(kor::CInputStream* stream) override {
        int version = 0, count = 0;
        if (unsigned long err = stream->readInt32(version))
            return kor::createErrorCode(err, "numberset", 1);
        if (version != 1)
            return kor::createErrorCode(0, "numberset", 2, CString::EmptyString,
                                        "@korstr_CNumberSet_load_Version Unknown version %1.", kor::itos(version));
        if (unsigned long err = stream->readInt32(count))
            return kor::createErrorCode(err, "numberset", 3);
        if (count < 0 || count > kMaxCount)
            return kor::createErrorCode(0, "numberset", 4, CString::EmptyString,
                                        "@korstr_CNumberSet_load_Count Bad count %1.", kor::itos(count));
        // Sized only after the count check, so at most kMaxCount ints are ever allocated.
        values.assign(static_cast<size_t>(count), 0);
        for (int& v : values)
            if (unsigned long err = stream->readInt32(v))
                return kor::createErrorCode(err, "numberset", 5);
        return 0;
    }
    // With failStore set, it refuses before writing a single byte, which lets tests see whether a
    // failed store leaves any file behind.
    unsigned long storeSetToStream(kor::COutputStream* stream) override {
        if (failStore)
            return kor::createErrorCode(0, "numberset", 6, CString::EmptyString, "store refused");
        if (unsigned long err = stream->writeInt32(1))
            return err;
        if (unsigned long err = stream->writeInt32(static_cast<int>(values.size())))
            return err;
        for (int v : values)
            if (unsigned long err = stream->writeInt32(v))
                return err;
        return 0;
    }
    int getDataSetId() override { return kor::tag("nums"); }

    std::vector<int> values;
    bool failStore = false;
};

// Each test gets its own TempFolder, so file names like "n.set" never collide across tests.
class DataSetTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temp.path(name); }

    kortest::TempFolder temp;
};

TEST_F(DataSetTest, StoredSetLoadsBackFromTheFileAndTheFormHasNoHeaderOfTheBase) {
    CNumberSet set;
    set.values = {7, -1, 65536};
    ASSERT_EQ(set.storeSet(path("n.set").c_str()), 0u);
    // Exactly the 20 bytes storeSetToStream wrote: five 32-bit words (version 1, count 3, then 7,
    // -1, 65536) with the low byte first. No header comes from the base class.
    EXPECT_EQ(readFile(path("n.set")), std::string("\1\0\0\0\3\0\0\0\7\0\0\0\xFF\xFF\xFF\xFF\0\0\1\0", 20));
    // The data went to "n.set.tmp" first; a successful store leaves no temporary file behind.
    EXPECT_FALSE(exists(path("n.set.tmp")));

    CNumberSet loaded;
    ASSERT_EQ(loaded.loadSet(path("n.set").c_str()), 0u);
    EXPECT_EQ(loaded.values, set.values);
    // The id is the four-character tag packed into one 32-bit number.
    EXPECT_EQ(loaded.getDataSetId(), 0x736D756E);
}

TEST_F(DataSetTest, StoringReplacesAnOldFileWhole) {
    writeFile(path("n.set"), std::string(100, 'x'));
    CNumberSet set;
    set.values = {1};
    ASSERT_EQ(set.storeSet(path("n.set").c_str()), 0u);
    // Version, count and one value make 12 bytes. Nothing of the old 100-byte file remains past
    // them, so the file was replaced rather than overwritten in place.
    EXPECT_EQ(readFile(path("n.set")).size(), 12u);
}

TEST_F(DataSetTest, EmbeddedResourcesComeBeforeFiles) {
    static const unsigned char block[] = {12, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 42, 0, 0, 0};
    const std::string name = path("embedded.set");
    // The table ends with a null entry and registers the block under the same path as the file
    // written below.
    const std::vector<kor::CResourceReader::CResourceEntry> table = {{block, name.c_str()}, {nullptr, nullptr}};
    kor::CResourceReader::registerResources(table.data());
    // Read as a file, this would give version 1 with no values, so getting {42} proves the
    // resource was used.
    writeFile(name, std::string("\1\0\0\0\0\0\0\0", 8)); // a file of the same name is not read

    CNumberSet set;
    ASSERT_EQ(set.loadSet(name.c_str()), 0u);
    EXPECT_EQ(set.values, (std::vector<int>{42}));
    // Unregisters the resource so later loads of this path fall through to files again.
    kor::CResourceReader::MemoryResList.remove(CString(name.c_str()));
}

TEST_F(DataSetTest, MissingResourceFailsWithTheFileReadersMessageAndTheLoadLine) {
    CNumberSet set;
    const std::string text = takeErrorText(set.loadSet(path("none.set").c_str()));
    // The first line of the chain is CResourceReader's message; CDataSet adds its own line below.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Unable to open file '" + path("none.set") + "' for reading.");
    EXPECT_NE(text.find("Sources/Core/CResourceReader( "), std::string::npos);
    EXPECT_NE(text.find("Sources/Core/CDataSet( "), std::string::npos);
}

TEST_F(DataSetTest, TruncatedAndCorruptFilesFailCleanly) {
    struct Case {
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {std::string("\1\0\0\0\2\0\0\0\5\0\0\0", 12), "Unable to read from file '%F' (error -39)."},
        {std::string("\1\0", 2), "Unable to read from file '%F' (error -39)."},
        {std::string("\2\0\0\0\0\0\0\0", 8), "Unknown version 2."},
        {std::string("\1\0\0\0\xFF\xFF\xFF\x7F", 8), "Bad count 2147483647."},
    };
    for (const Case& c : cases) {
        writeFile(path("bad.set"), c.bytes);
        CNumberSet set;
        std::string expected = c.message;
        // %F is this test's own placeholder for the file path, replaced before comparing.
        if (expected.find("%F") != std::string::npos)
            expected.replace(expected.find("%F"), 2, path("bad.set"));
        const std::string text = takeErrorText(set.loadSet(path("bad.set").c_str()));
        EXPECT_EQ(text.substr(0, text.find('\n')), expected);
        EXPECT_NE(text.find("Sources/Core/CDataSet( "), std::string::npos) << text;
    }
}

TEST_F(DataSetTest, FailedStoreLeavesTheOldFileAndNoNewOne) {
    CNumberSet set;
    set.values = {3};
    set.failStore = true;
    // The refusal comes before the temporary file holds anything, and neither the target nor the
    // ".tmp" file is left behind.
    EXPECT_EQ(takeFirstErrorLine(set.storeSet(path("new.set").c_str())), "store refused");
    EXPECT_FALSE(exists(path("new.set")));
    EXPECT_FALSE(exists(path("new.set.tmp")));

    // The temporary file cannot be made (a folder stands in its place): the old file stays.
    writeFile(path("old.set"), "old");
    // A folder at the ".tmp" path makes the temporary file impossible to create, so the store
    // stops before touching "old.set".
    ASSERT_EQ(mkdir(path("old.set.tmp").c_str(), 0777), 0);
    set.failStore = false;
    EXPECT_EQ(takeFirstErrorLine(set.storeSet(path("old.set").c_str())),
              "Unable to open '" + path("old.set.tmp") + "' for rewriting because it is a folder.");
    EXPECT_EQ(readFile(path("old.set")), "old");

    // The target is a folder: nothing is replaced and the temporary file is gone.
    ASSERT_EQ(mkdir(path("dir.set").c_str(), 0777), 0);
    // Writing the temporary file succeeds, but replacing a folder with it fails; the temporary
    // file is then removed.
    EXPECT_EQ(takeFirstErrorLine(set.storeSet(path("dir.set").c_str())),
              "Unable to replace file '" + path("dir.set") + "' (error -1302).");
    EXPECT_FALSE(exists(path("dir.set.tmp")));

    // The error names the ".tmp" path because the temporary file is the first thing opened.
    EXPECT_EQ(takeFirstErrorLine(set.storeSet(path("nofolder/x.set").c_str())),
              "Unable to open parent folder for '" + path("nofolder/x.set.tmp") + "'.");
}

} // namespace
