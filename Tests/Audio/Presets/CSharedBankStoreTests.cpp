// The shared user banks in the application data stores: a list written and read
// back whole, the bank counts that read as an empty list, missing items, and the
// damaged or cut lists that leave the caller's banks alone and mark the user's
// copy as one that must not be stored over until a read succeeds.
#include "Audio/Presets/CSharedBankStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ErrorChain.h"
#include "Support/PresetBlocks.h"
#include "Support/TemporaryPreferences.h"
#include "Support/TestStreams.h"

namespace kortest {
namespace {

using kor::CAudioPresetBankList;
using kor::CSharedBankStore;
typedef std::vector<std::string> Lines;

void setItem(kor::CAudioPreset& preset, const char* name, std::vector<unsigned char> bytes) {
    auto& item = preset.items.insertNode(kor::CString(name))->value;
    item.data.realloc(static_cast<int>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        item.data[static_cast<int>(i)] = bytes[i];
}

// Two banks: "Mine" with two presets, then an unnamed empty one.
void fillTwoBanks(CAudioPresetBankList& list) {
    list.banks.setItemCount(2);
    list.banks[0].name = "Mine";
    list.banks[0].resize(2);
    list.banks[0].getPreset(0).name = "9qkx:Warm";
    setItem(list.banks[0].getPreset(0), "modDeepThump.drymix", {1, 2, 3, 4});
    list.banks[0].getPreset(1).name = "9qkx:Cold";
    setItem(list.banks[0].getPreset(1), "oversampling", std::vector<unsigned char>(100, 7));
}

std::vector<unsigned char> exported(const CAudioPresetBankList& list) {
    kor::CMemoryWriteBuffer out;
    EXPECT_EQ(list.exportData(out), 0u);
    return writtenBytes(out);
}

// Writes a whole file, making its folders.
void putFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, bytes);
}

// A file holding one compressed block of the payload under the tag.
std::string blockFile(const std::vector<unsigned char>& payload, int blockTag = kor::tag("alst")) {
    kor::CByteBuffer bytes;
    bytes.realloc(static_cast<int>(payload.size()));
    for (size_t i = 0; i < payload.size(); ++i)
        bytes[static_cast<int>(i)] = payload[i];
    kor::CMemoryWriteBuffer out;
    EXPECT_EQ(out.writeCompressedData(bytes, blockTag), 0u);
    const std::vector<unsigned char> file = writtenBytes(out);
    return std::string(file.begin(), file.end());
}

TEST(CSharedBankStore, AWrittenListReadsBackByteForByteFromEitherStore) {
    for (bool global : {false, true}) {
        TemporaryPreferences preferences;
        CAudioPresetBankList list;
        fillTwoBanks(list);
        ASSERT_EQ(CSharedBankStore::write(global, kor::CString("shared-banks"), list, nullptr), 0u);

        const std::string file = global ? preferences.globalFile("shared-banks") : preferences.localFile("shared-banks");
        const std::string onDisk = readFile(file);
        ASSERT_GE(onDisk.size(), 4u);
        EXPECT_EQ(onDisk.substr(0, 4), "alst");
        std::string error;
        EXPECT_EQ(blockPayload(std::vector<uint8_t>(onDisk.begin(), onDisk.end()), kor::tag("alst"), error),
                  exported(list))
            << error;

        // A fresh store reads the file, not its cache.
        (global ? static_cast<kor::CApplicationData*>(kor::GlobalData) : kor::LocalData)->resetForTesting();
        CAudioPresetBankList back;
        CSharedBankStore::CReadResult read;
        ASSERT_EQ(takeChain(CSharedBankStore::read(global, kor::CString("shared-banks"), back, read)), Lines{});
        EXPECT_TRUE(read.isRead);
        EXPECT_FALSE(read.isUnreadable);
        EXPECT_EQ(exported(back), exported(list)) << global;
    }
}

TEST(CSharedBankStore, CountsOfZeroOrLessReadAsAnEmptyList) {
    for (int count : {0, -1, INT_MIN}) {
        TemporaryPreferences preferences;
        putFile(preferences.localFile("shared-banks"), blockFile(ByteWriter().i32(count).bytes));
        CAudioPresetBankList list;
        fillTwoBanks(list);
        CSharedBankStore::CReadResult read;
        ASSERT_EQ(takeChain(CSharedBankStore::read(false, kor::CString("shared-banks"), list, read)), Lines{}) << count;
        EXPECT_TRUE(read.isRead);
        EXPECT_EQ(list.banks.getCount(), 0) << count;
    }
}

TEST(CSharedBankStore, AMissingItemLeavesTheListAndMayBeWritten) {
    TemporaryPreferences preferences;
    CAudioPresetBankList list;
    fillTwoBanks(list);
    const auto before = exported(list);
    CSharedBankStore::CReadResult read;
    ASSERT_EQ(takeChain(CSharedBankStore::read(false, kor::CString("shared-banks"), list, read)), Lines{});
    EXPECT_FALSE(read.isRead);
    EXPECT_FALSE(read.isUnreadable);
    EXPECT_EQ(exported(list), before);
}

TEST(CSharedBankStore, ADamagedOrCutListLeavesTheBanksAndMarksTheItemUntilAWriteSucceeds) {
    CAudioPresetBankList good;
    fillTwoBanks(good);
    const std::vector<unsigned char> payload = exported(good);
    const std::string goodFile = blockFile(payload);
    struct Case {
        const char* what;
        std::string file;
        bool errorReturned; // the store served bytes that do not read as a list
    };
    std::string damagedCheck = goodFile;
    damagedCheck[9] ^= 0x5a; // the header's check value
    const Case cases[] = {
        {"list cut in its last preset", blockFile(std::vector<unsigned char>(payload.begin(), payload.end() - 3)), true},
        {"count above the banks present", blockFile(ByteWriter().i32(3).raw(std::vector<unsigned char>(
                                                        payload.begin() + 4, payload.end())).bytes),
         true},
        {"block cut short", goodFile.substr(0, goodFile.size() / 2), false},
        {"damaged block header", damagedCheck, false},
        {"another tag", blockFile(payload, kor::tag("abnk")), false},
        {"not a block at all", std::string("alst and then nothing sensible"), false},
    };
    for (const Case& c : cases) {
        TemporaryPreferences preferences;
        putFile(preferences.localFile("shared-banks"), c.file);
        CAudioPresetBankList list;
        list.banks.setItemCount(1);
        list.banks[0].name = "Kept";
        CSharedBankStore::CReadResult read;
        const Lines chain = takeChain(CSharedBankStore::read(false, kor::CString("shared-banks"), list, read));
        EXPECT_EQ(!chain.empty(), c.errorReturned) << c.what;
        EXPECT_FALSE(read.isRead) << c.what;
        EXPECT_TRUE(read.isUnreadable) << c.what;
        ASSERT_EQ(list.banks.getCount(), 1) << c.what;
        EXPECT_EQ(str(list.banks[0].name), "Kept") << c.what;
        // The file is not touched by reading.
        EXPECT_EQ(readFile(preferences.localFile("shared-banks")), c.file) << c.what;

        // A write that succeeds clears the mark.
        ASSERT_EQ(CSharedBankStore::write(false, kor::CString("shared-banks"), good, nullptr), 0u);
        CAudioPresetBankList back;
        ASSERT_EQ(takeChain(CSharedBankStore::read(false, kor::CString("shared-banks"), back, read)), Lines{});
        EXPECT_FALSE(read.isUnreadable) << c.what;
        EXPECT_EQ(exported(back), payload) << c.what;
    }
}

TEST(CSharedBankStore, AnUnreadableUserCopyIsMarkedEvenWhenAnotherSourceServes) {
    // A folder where the user's file should be: it exists but is no item.
    TemporaryPreferences preferences;
    putFile(preferences.localFile("shared-banks/inside"), "x");
    CAudioPresetBankList list;
    CSharedBankStore::CReadResult read;
    EXPECT_EQ(takeChain(CSharedBankStore::read(false, kor::CString("shared-banks"), list, read)), Lines{});
    EXPECT_FALSE(read.isRead);
    EXPECT_TRUE(read.isUnreadable);
}

TEST(CSharedBankStore, ALimitedReadTakesOnlyTheFirstBanks) {
    TemporaryPreferences preferences;
    CAudioPresetBankList list;
    fillTwoBanks(list);
    std::vector<unsigned char> payload = exported(list);
    payload.push_back(0xEE); // the rest of the list is not looked at
    putFile(preferences.localFile("voicings"), blockFile(payload));
    CAudioPresetBankList first;
    CSharedBankStore::CReadResult read;
    ASSERT_EQ(takeChain(CSharedBankStore::read(false, kor::CString("voicings"), first, read, 1)), Lines{});
    ASSERT_EQ(first.banks.getCount(), 1);
    EXPECT_EQ(str(first.banks[0].name), "Mine");
    EXPECT_EQ(first.banks[0].getCount(), 2);
}

} // namespace
} // namespace kortest
