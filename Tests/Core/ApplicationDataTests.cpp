// The application data stores: items on disk, the cache, the embedded defaults and
// the announcement of writes to the bridges of an item.
#include "AppDataTestSupport.h"
#include "ObjectEventsTestSupport.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "Core/CFileReader.h"
#include "Core/CResourceReader.h"

namespace kor::testing {
namespace {

// Four-character tags that mark each item's chunk. kString is used for string items and kList for
// the others.
constexpr int kString = tag("dstr");
constexpr int kList = tag("alst");

class RecordingBridge : public CApplicationDataBridge<void> {
public:
    // The bridge detaches from its store before destruction.
    ~RecordingBridge() override { setBridgeBase(nullptr, nullptr); }
    // Records the sender and filter of every event it receives, in order.
    void onEvent(const CBridgeEventData* data) override {
        senders.push_back(data->sender);
        filters.push_back(data->filter);
    }
    std::vector<const void*> senders;
    std::vector<long> filters;
};

// A store of its own for each test, in the temporary Preferences folder.
class ApplicationDataTest : public ::testing::Test {
protected:
    // prefs is declared before store, so the temporary folder is in the environment when the store
    // is constructed, and the store is destroyed before prefs restores the environment.
    TemporaryPreferences prefs;
    // The third argument is the prefix for embedded defaults: an item named presets is looked up
    // as AppDataTest_presets.
    CApplicationData store{CString("Korvalo/Test Store/"), CString::EmptyString, CString("AppDataTest_")};

    std::string file(const std::string& item) const { return prefs.folder + "/Korvalo/Test Store/" + item; }
};

TEST_F(ApplicationDataTest, MissingItemIsEmptyAndNamesGetIdsInOrderOfFirstUse) {
    CByteBuffer data = bytesOf("old");
    // Reading a missing item empties the buffer; it does not leave the old contents in place.
    store.getData("first", data, kString);
    EXPECT_EQ(data.getCapacity(), 0);
    CString second("second");
    // getData above already gave "first" id 1, so "second", asked for next, gets 2.
    EXPECT_EQ(store.getFilter(&second), 2);
    CString first("first");
    EXPECT_EQ(store.getFilter(&first), 1);
    // The other store numbers its own names.
    CApplicationData other{CString("Korvalo/Other/"), CString::EmptyString, CString("AppDataOther_")};
    EXPECT_EQ(other.getFilter(&second), 1);
}

TEST_F(ApplicationDataTest, WrittenItemIsAFileWithOneTaggedChunkAndComesBackFromTheCache) {
    store.setData("bank-list", bytesOf("payload"), nullptr, kList);
    ASSERT_TRUE(std::filesystem::exists(file("bank-list")));
    // No temporary file is left over after a successful write.
    EXPECT_FALSE(std::filesystem::exists(file("bank-list.tmp")));

    CFileReader reader;
    ASSERT_EQ(reader.open(CString(file("bank-list").c_str()), 0), 0u);
    CByteBuffer fromFile;
    EXPECT_EQ(reader.readCompressedData(fromFile, kList), 0u);
    EXPECT_EQ(textOf(fromFile), "payload");
    takeLines(reader.close());

    // The cache answers: the file is not read again.
    std::filesystem::remove(file("bank-list"));
    CByteBuffer data;
    store.getData("bank-list", data, kList);
    EXPECT_EQ(textOf(data), "payload");
    // A cached item asked for under another tag gives an empty buffer.
    store.getData("bank-list", data, kString);
    EXPECT_EQ(data.getCapacity(), 0);
}

TEST_F(ApplicationDataTest, ItemWrittenByAnotherStoreInstanceIsReadFromItsFile) {
    store.setData("x", bytesOf("from disk"), nullptr, kString);
    // A second instance has an empty cache of its own, so the item can only come from the file the
    // first instance wrote.
    CApplicationData reader{CString("Korvalo/Test Store/"), CString::EmptyString, CString("AppDataTest_")};
    CByteBuffer data;
    reader.getData("x", data, kString);
    EXPECT_EQ(textOf(data), "from disk");
}

TEST_F(ApplicationDataTest, EmbeddedDefaultIsUsedOnlyWhenNoFileOpens) {
    // A size-prefixed block holding one compressed chunk, as the build embeds them.
    CMemoryWriteBuffer chunk;
    ASSERT_EQ(chunk.writeCompressedData(bytesOf("embedded"), kList), 0u);
    CByteBuffer payload;
    chunk.exportToBuffer(payload);
    // Both are static so the block outlives the registered table. The first four bytes hold the
    // payload size, lowest byte first: a size of 300 gives 44, 1, 0, 0.
    static std::vector<unsigned char> block;
    block.assign(4, 0);
    const int size = payload.getCapacity();
    for (int i = 0; i < 4; ++i)
        block[static_cast<size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
    block.insert(block.end(), payload.getData(), payload.getData() + size);
    // The table ends with a null entry.
    static const CResourceReader::CResourceEntry table[] = {{block.data(), "AppDataTest_presets"},
                                                            {nullptr, nullptr}};
    CResourceReader::registerResources(table);

    CByteBuffer data;
    store.getData("presets", data, kList);
    EXPECT_EQ(textOf(data), "embedded");

    // A user file with another tag hides the default: empty, not the embedded copy.
    CApplicationData fresh{CString("Korvalo/Test Store/"), CString::EmptyString, CString("AppDataTest_")};
    fresh.setData("presets", bytesOf("wrong tag"), nullptr, kString);
    CApplicationData again{CString("Korvalo/Test Store/"), CString::EmptyString, CString("AppDataTest_")};
    again.getData("presets", data, kList);
    EXPECT_EQ(data.getCapacity(), 0);
}

TEST_F(ApplicationDataTest, DamagedFileGivesAnEmptyItem) {
    std::filesystem::create_directories(prefs.folder + "/Korvalo/Test Store");
    std::ofstream(file("broken"), std::ios::binary) << "dstr\x05\0\0\0garbage";
    // The buffer starts non-empty to show that the unreadable file clears it.
    CByteBuffer data = bytesOf("old");
    store.getData("broken", data, kString);
    EXPECT_EQ(data.getCapacity(), 0);
}

TEST_F(ApplicationDataTest, WriteIsAnnouncedOnlyToTheBridgesOfThatItemWithTheSender) {
    RecordingBridge a, b;
    CString itemA("item-a"), itemB("item-b");
    a.setBridgeBase(&store, &itemA);
    b.setBridgeBase(&store, &itemB);
    int writer = 0;
    store.setData("item-a", bytesOf("1"), &writer, kString);
    ASSERT_EQ(a.senders.size(), 1u);
    EXPECT_EQ(a.senders[0], &writer);
    // The filter an event carries is the store's id for the item the bridge is attached to.
    EXPECT_EQ(a.filters[0], store.getFilter(&itemA));
    EXPECT_TRUE(b.senders.empty());
}

TEST_F(ApplicationDataTest, FailedWriteKeepsTheCacheAndAnnouncesNothing) {
    RecordingBridge bridge;
    CString item("blocked");
    bridge.setBridgeBase(&store, &item);
    // The temporary file's name is taken by a folder, so the file cannot be written.
    std::filesystem::create_directories(file("blocked.tmp"));
    store.setData("blocked", bytesOf("new"), nullptr, kString);
    EXPECT_TRUE(bridge.senders.empty());
    EXPECT_FALSE(std::filesystem::exists(file("blocked")));
    CByteBuffer data;
    store.getData("blocked", data, kString);
    // After the failed write, no file is created and no bridge hears of it, yet the cache still
    // answers with the new contents.
    EXPECT_EQ(textOf(data), "new");
}

TEST_F(ApplicationDataTest, ItemNamesThatWouldLeaveTheFolderAreRefused) {
    // Names with a slash, the dot names and the empty name are neither written nor read back.
    for (const char* name : {"../escape", "a/b", "..", ".", ""}) {
        SCOPED_TRACE(name);
        store.setData(name, bytesOf("x"), nullptr, kString);
        CByteBuffer data;
        store.getData(name, data, kString);
        EXPECT_EQ(data.getCapacity(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(prefs.folder + "/Korvalo/escape"));
}

TEST_F(ApplicationDataTest, WithoutAPreferencesFolderTheStoreIsUnavailable) {
    ::setenv("XDG_CONFIG_HOME", (prefs.folder + "/missing").c_str(), 1);
    CApplicationData lost{CString("Korvalo/Test Store/"), CString::EmptyString, CString("AppDataTest_")};
    RecordingBridge bridge;
    CString item("x");
    bridge.setBridgeBase(&lost, &item);
    lost.setData("x", bytesOf("x"), nullptr, kString);
    EXPECT_TRUE(bridge.senders.empty());
    CByteBuffer data;
    lost.getData("x", data, kString);
    EXPECT_EQ(data.getCapacity(), 0);
    EXPECT_FALSE(std::filesystem::exists(prefs.folder + "/missing"));
}

TEST_F(ApplicationDataTest, GetStringReadsAStringItemOrGivesTheDefault) {
    EXPECT_EQ(str(store.getString("ui-scale", "1.0")), "1.0");
    store.setData("ui-scale", stringItem("1,25"), nullptr, kString);
    EXPECT_EQ(str(store.getString("ui-scale", "1.0")), "1,25");

    RecordingConsole console;
    // These bytes are not a valid string item. getString then gives an empty string, not the
    // default, and writes a line to the console.
    store.setData("bad", bytesOf("\xff\xff\xff\x7f"), nullptr, kString);
    EXPECT_EQ(str(store.getString("bad", "default")), "");
    EXPECT_FALSE(console.lines().empty());
}

TEST_F(ApplicationDataTest, ProcessStoresUseTheirOwnFolders) {
    // The same item name in GlobalData and LocalData lands in the two different folders that prefs
    // names.
    GlobalData.setData("shared-item", stringItem("g"), nullptr, kString);
    LocalData.setData("shared-item", stringItem("l"), nullptr, kString);
    EXPECT_TRUE(std::filesystem::exists(prefs.globalFile("shared-item")));
    EXPECT_TRUE(std::filesystem::exists(prefs.localFile("shared-item")));
    EXPECT_EQ(str(GlobalData.getString("shared-item", "")), "g");
    EXPECT_EQ(str(LocalData.getString("shared-item", "")), "l");
}

} // namespace
} // namespace kor::testing
