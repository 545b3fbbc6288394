// The resource reader over blocks embedded by kor_embed_resources (see
// Tests/CMakeLists.txt), and its fallback to a file of the given name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Core/Streams/CResourceReader.h"
#include "CoreTestResources.h"
#include "Support/TestStreams.h"
#include "Support/TempFolder.h"
#include "Support/Watchdog.h"

#include <sys/stat.h>

using namespace kor;
using namespace kortest;

namespace {

// Builds the data path from the KOR_TEST_DATA environment variable, or from the relative
// "Tests/Data" when it is unset; for example, an unset variable and "resource-greeting.txt" give
// "Tests/Data/Core/resource-greeting.txt".
std::string dataPath(const char* name) {
    const char* root = std::getenv("KOR_TEST_DATA");
    return std::string(root ? root : "Tests/Data") + "/Core/" + name;
}

// Reads the whole file in binary mode. A file that cannot be opened records a non-fatal failure
// naming its path, and the test goes on with whatever bytes the stream yields.
std::vector<unsigned char> fileBytes(const char* name) {
    std::ifstream in(dataPath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << dataPath(name);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Asks for the size first, then reads exactly that many bytes in one call, so any error from
// either step fails an expectation rather than giving a shorter result.
std::vector<unsigned char> readAll(CResourceReader& reader) {
    long long size = -1;
    EXPECT_EQ(reader.getSize(size), 0u);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    EXPECT_EQ(reader.read(bytes.data(), static_cast<int>(size)), 0u);
    return bytes;
}

class ResourceReader : public ::testing::Test {
protected:
    // Registers the generated table once, before any test of the suite runs; every test that opens
    // an embedded name depends on this.
    static void SetUpTestSuite() { CResourceReader::registerResources(embedded::CoreTestResources::Table); }
};

} // namespace

// The generated table ends with an entry whose block and name are both null. Each block starts
// with a 4-byte size followed by the data.
TEST_F(ResourceReader, GeneratedTableListsSizePrefixedBlocksInOrder) {
    const auto* table = embedded::CoreTestResources::Table;
    ASSERT_STREQ(table[0].name, "Fixture/Greeting.txt");
    ASSERT_STREQ(table[1].name, "../../../Gfx/Fixture Name.txt");
    ASSERT_STREQ(table[2].name, "Fixture/Empty");
    EXPECT_EQ(table[3].block, nullptr);
    EXPECT_EQ(table[3].name, nullptr);
    EXPECT_EQ(table[0].block, embedded::CoreTestResources::Fixture_Greeting_txt);
    EXPECT_EQ(table[1].block, embedded::CoreTestResources::Gfx_Fixture_Name_txt);
    EXPECT_EQ(table[2].block, embedded::CoreTestResources::Fixture_Empty);

    const auto greeting = fileBytes("resource-greeting.txt");
    const unsigned char* block = table[0].block;
    // Assembles the size as little-endian, with byte 0 the lowest; for example, {3,0,0,0} gives 3.
    // The top byte is widened to uint32_t before the 24-bit shift so a value of 0x80 or more does
    // not overflow int.
    const uint32_t size = block[0] | block[1] << 8 | block[2] << 16 | static_cast<uint32_t>(block[3]) << 24;
    ASSERT_EQ(size, greeting.size());
    EXPECT_EQ(std::vector<unsigned char>(block + 4, block + 4 + size), greeting);
    const unsigned char* empty = table[2].block;
    EXPECT_EQ(empty[0] | empty[1] | empty[2] | empty[3], 0);
}

TEST_F(ResourceReader, OpensAnEmbeddedResourceByItsExactName) {
    CResourceReader reader;
    ASSERT_EQ(reader.open(CString("Fixture/Greeting.txt")), 0u);
    // The data pointer skips the 4-byte size prefix and points at the payload itself.
    EXPECT_EQ(reader.getDataPtr(), embedded::CoreTestResources::Fixture_Greeting_txt + 4);
    EXPECT_EQ(readAll(reader), fileBytes("resource-greeting.txt"));

    // Names with relative folders and blanks are keys only, never resolved.
    ASSERT_EQ(reader.open(CString("../../../Gfx/Fixture Name.txt")), 0u);
    EXPECT_EQ(readAll(reader), fileBytes("resource-second.txt"));

    // A 32-bit name with the same characters is the same key.
    CString wide;
    const std::string narrow = "Fixture/Greeting.txt";
    // Copies each narrow character into a wchar_t unit, so the name has the same characters held
    // as wide units.
    std::vector<wchar_t> chars(narrow.begin(), narrow.end());
    wide.assign(chars.data(), static_cast<int>(chars.size()));
    ASSERT_EQ(reader.open(wide), 0u);
    EXPECT_EQ(reader.getDataPtr(), embedded::CoreTestResources::Fixture_Greeting_txt + 4);

    ASSERT_EQ(reader.open(CString("Fixture/Empty")), 0u);
    long long size = -1;
    ASSERT_EQ(reader.getSize(size), 0u);
    EXPECT_EQ(size, 0);
    // An empty resource opens and reports size 0, yet its data pointer is null.
    EXPECT_EQ(reader.getDataPtr(), nullptr);
}

// Lookup compares names exactly, so a name differing only in case misses the table and is tried as
// a file path. The error is then the file-open message, and the chain also names the reader's
// source.
TEST_F(ResourceReader, ANameThatDiffersInCaseFallsBackToAFile) {
    CResourceReader reader;
    const std::string text = takeErrorText(reader.open(CString("fixture/greeting.txt")));
    EXPECT_EQ(text.substr(0, text.find('\n')), "Unable to open file 'fixture/greeting.txt' for reading.");
    EXPECT_NE(text.find("Sources/Core/CResourceReader( "), std::string::npos) << text;
    // A reader whose open failed refuses to read, and a later open works.
    unsigned char b;
    // Taking the line count also frees the error chain.
    EXPECT_NE(takeErrorLineCount(reader.read(&b, 1)), 0);
    ASSERT_EQ(reader.open(CString("Fixture/Greeting.txt")), 0u);
    EXPECT_EQ(reader.read(&b, 1), 0u);
    EXPECT_EQ(b, 'D');
}

// Open resets the position to 0 even though the previous resource was advanced by 10 bytes.
TEST_F(ResourceReader, ReopeningStartsTheNewResourceFromItsBeginning) {
    CResourceReader reader;
    ASSERT_EQ(reader.open(CString("Fixture/Greeting.txt")), 0u);
    ASSERT_EQ(reader.consume(10), 0u);
    ASSERT_EQ(reader.open(CString("../../../Gfx/Fixture Name.txt")), 0u);
    long long pos = -1;
    ASSERT_EQ(reader.getPosition(pos), 0u);
    EXPECT_EQ(pos, 0);
    char first[7] = {};
    ASSERT_EQ(reader.read(first, 7), 0u);
    EXPECT_EQ(std::string(first, 7), "Another");
}

// With size n and position n-2, a read of 3 bytes would need n+1 bytes, so it fails whole and
// leaves the position unchanged. readStreamed then delivers the 2 bytes that remain and writes 2
// back into count.
TEST_F(ResourceReader, ReadingPastTheEndFailsAndKeepsThePosition) {
    CResourceReader reader;
    ASSERT_EQ(reader.open(CString("Fixture/Greeting.txt")), 0u);
    const auto size = fileBytes("resource-greeting.txt").size();
    ASSERT_EQ(reader.setPosition(static_cast<long long>(size) - 2), 0u);
    unsigned char buf[8];
    const std::string text = takeErrorText(reader.read(buf, 3));
    EXPECT_EQ(text.substr(0, text.find('\n')), "Premature end of memory resource while reading (pos " +
                                                   std::to_string(size - 2) + ", count 3, size " +
                                                   std::to_string(size) + ").");
    EXPECT_NE(text.find("Sources/Core/CResourceReader( "), std::string::npos) << text;
    long long pos = -1;
    reader.getPosition(pos);
    EXPECT_EQ(pos, static_cast<long long>(size) - 2);
    int count = 8;
    ASSERT_EQ(reader.readStreamed(buf, count), 0u);
    EXPECT_EQ(count, 2);
}

// A name with no table entry is read from the file, so there is no embedded block and the data
// pointer stays null.
TEST_F(ResourceReader, ANameThatIsNotEmbeddedReadsTheFile) {
    CResourceReader reader;
    ASSERT_EQ(reader.open(CString(dataPath("resource-greeting.txt").c_str())), 0u);
    EXPECT_EQ(reader.getDataPtr(), nullptr);
    EXPECT_EQ(readAll(reader), fileBytes("resource-greeting.txt"));
}

// Opening a FIFO for reading with no writer can block, so the open runs under a 20-second
// watchdog. The expected message carries an error code rather than a hang.
TEST_F(ResourceReader, AFifoInPlaceOfTheFileIsRefusedWithoutBlocking) {
    kortest::TempFolder temp;
    ASSERT_EQ(mkfifo(temp.path("fifo").c_str(), 0600), 0);
    CResourceReader reader;
    kortest::Watchdog watchdog("CResourceReader::open on a FIFO", std::chrono::seconds(20));
    EXPECT_EQ(takeFirstErrorLine(reader.open(CString(temp.path("fifo").c_str()))),
              "Unable to open file '" + temp.path("fifo") + "' for reading (error -1302, flags 0).");
}

// Registering the same name twice makes the later table's block the one that open finds. Its size
// prefix of 5 covers "other".
TEST_F(ResourceReader, ALaterRegistrationOfANameWins) {
    alignas(4) static const unsigned char first[] = {3, 0, 0, 0, 'o', 'n', 'e'};
    alignas(4) static const unsigned char second[] = {5, 0, 0, 0, 'o', 't', 'h', 'e', 'r'};
    // Each hand-built table ends with a null entry, the same as the generated one.
    const CResourceReader::CResourceEntry table1[] = {{first, "Test/Twice"}, {nullptr, nullptr}};
    const CResourceReader::CResourceEntry table2[] = {{second, "Test/Twice"}, {nullptr, nullptr}};
    CResourceReader::registerResources(table1);
    CResourceReader::registerResources(table2);
    CResourceReader reader;
    ASSERT_EQ(reader.open(CString("Test/Twice")), 0u);
    EXPECT_EQ(reader.getDataPtr(), second + 4);
    long long size = 0;
    reader.getSize(size);
    EXPECT_EQ(size, 5);
}

// Before any open, the data pointer is null and every other operation returns an error chain. Each
// chain is consumed here, which also frees it.
TEST_F(ResourceReader, OperationsBeforeOpenFail) {
    CResourceReader reader;
    unsigned char b;
    int count = 1;
    long long v = 0;
    EXPECT_EQ(reader.getDataPtr(), nullptr);
    EXPECT_EQ(takeFirstErrorLine(reader.read(&b, 1)), "No resource opened.");
    EXPECT_NE(takeErrorLineCount(reader.readStreamed(&b, count)), 0);
    EXPECT_NE(takeErrorLineCount(reader.consume(1)), 0);
    EXPECT_NE(takeErrorLineCount(reader.getPosition(v)), 0);
    EXPECT_NE(takeErrorLineCount(reader.setPosition(0)), 0);
    EXPECT_NE(takeErrorLineCount(reader.getSize(v)), 0);
}
