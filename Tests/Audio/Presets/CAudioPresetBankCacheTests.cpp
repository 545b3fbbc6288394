// The kept decoded banks: a load through the cache gives what reading the
// resource gives, the first time and from the kept copy; a name registered again,
// bytes changed in place, a file, a missing resource and a cleared cache are read
// afresh or fail as a plain load does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Audio/Presets/CAudioPresetBankCache.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CResourceReader.h"
#include "Support/ErrorChain.h"
#include "Support/TempFolder.h"
#include "Support/TestStreams.h"

using namespace kor;

namespace {

typedef std::vector<unsigned char> ByteVec;

const char* const kName = "BankCacheTest.cbf";

// A bank of presets with one item each, its bytes counting up from value.
void fillBank(CAudioPresetBank& bank, const char* name, int presets, unsigned char value) {
    bank.name = name;
    bank.resize(presets);
    for (int i = 0; i < presets; ++i) {
        CAudioPreset& preset = bank.getPreset(i);
        preset.name = ("9qkx:P" + std::to_string(i)).c_str();
        CAudioPresetItem& item = preset.items.insertNode("modDeepThump.drymix")->value;
        item.data.realloc(3);
        for (int k = 0; k < 3; ++k)
            item.data[k] = static_cast<unsigned char>(value + i + k);
    }
}

ByteVec exportedBank(const CAudioPresetBank& bank) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(0u, bank.exportData(out));
    return kortest::writtenBytes(out);
}

// The bank's stored form: the compressed block as a bank file holds it.
ByteVec storedForm(const CAudioPresetBank& bank) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(0u, out.writeCompressedData(kortest::toBuffer(exportedBank(bank)), tag("abnk")));
    return kortest::writtenBytes(out);
}

// The stored form of a bank made by fillBank.
ByteVec storedBank(const char* name, int presets, unsigned char value) {
    CAudioPresetBank bank;
    fillBank(bank, name, presets, value);
    return storedForm(bank);
}

// An embedded resource as the build lays it out: the payload size as a
// little-endian int32, then the payload.
ByteVec embeddedBlock(const ByteVec& payload) {
    const uint32_t size = static_cast<uint32_t>(payload.size());
    ByteVec block(4 + payload.size());
    for (int i = 0; i < 4; ++i)
        block[static_cast<size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
    std::copy(payload.begin(), payload.end(), block.begin() + 4);
    return block;
}

void registerBlock(const char* name, const ByteVec& block) {
    const CResourceReader::CResourceEntry table[] = {{block.data(), name}, {nullptr, nullptr}};
    CResourceReader::registerResources(table);
}

// Each case starts and ends with an empty cache and without the test's resource.
class CAudioPresetBankCacheTest : public ::testing::Test {
protected:
    void SetUp() override { CAudioPresetBankCache::clear(); }
    void TearDown() override {
        CResourceReader::MemoryResList.remove(CString(kName));
        CAudioPresetBankCache::clear();
    }
};

TEST_F(CAudioPresetBankCacheTest, LoadsGiveWhatTheResourceHoldsFirstAndFromTheKeptCopy) {
    CAudioPresetBank original;
    fillBank(original, "Factory", 13, 10);
    const ByteVec block = embeddedBlock(storedForm(original));
    registerBlock(kName, block);

    CAudioPresetBank plain;
    ASSERT_EQ(0u, plain.load(kName));
    for (int round = 0; round < 3; ++round) {
        CAudioPresetBank bank;
        fillBank(bank, "Old", 2, 99);
        ASSERT_EQ(0u, CAudioPresetBankCache::load(kName, bank)) << "round " << round;
        EXPECT_EQ(exportedBank(plain), exportedBank(bank)) << "round " << round;
        EXPECT_EQ(1, CAudioPresetBankCache::getCount());
        // What a caller does to its bank never reaches the kept one.
        bank.getPreset(0).items.clear();
        bank.getPreset(1).name = "9qkx:Changed";
    }
    EXPECT_EQ(exportedBank(original), exportedBank(plain));
}

TEST_F(CAudioPresetBankCacheTest, OtherBytesUnderTheNameAreReadAfresh) {
    struct Case {
        const char* what;
        bool inPlace; // the registered block overwritten at its address, else a new block
    };
    for (const Case& c : {Case{"another block", false}, Case{"the same address", true}}) {
        CAudioPresetBankCache::clear();
        ByteVec block = embeddedBlock(storedBank("Bank A", 4, 1));
        const ByteVec other = embeddedBlock(storedBank("Bank B", 4, 2));
        block.reserve(block.size() + other.size());
        const unsigned char* address = block.data();
        registerBlock(kName, block);
        CAudioPresetBank bank;
        ASSERT_EQ(0u, CAudioPresetBankCache::load(kName, bank)) << c.what;
        EXPECT_EQ("Bank A", kortest::str(bank.name)) << c.what;

        if (c.inPlace) {
            block.assign(other.begin(), other.end());
            ASSERT_EQ(address, block.data()) << c.what;
        }
        registerBlock(kName, c.inPlace ? block : other);
        CAudioPresetBank plain;
        ASSERT_EQ(0u, plain.load(kName)) << c.what;
        ASSERT_EQ(0u, CAudioPresetBankCache::load(kName, bank)) << c.what;
        EXPECT_EQ("Bank B", kortest::str(bank.name)) << c.what;
        EXPECT_EQ(exportedBank(plain), exportedBank(bank)) << c.what;
        EXPECT_EQ(1, CAudioPresetBankCache::getCount()) << c.what;
        CResourceReader::MemoryResList.remove(CString(kName));
    }
}

TEST_F(CAudioPresetBankCacheTest, FilesAreReadEachTimeAndFailuresKeepNothing) {
    kortest::TempFolder folder;
    const ByteVec stored = storedBank("File Bank", 3, 5);
    folder.writeFile("b.cbf", std::string(stored.begin(), stored.end()));
    const std::string path = folder.path("b.cbf");
    CAudioPresetBank bank;
    ASSERT_EQ(0u, CAudioPresetBankCache::load(path.c_str(), bank));
    EXPECT_EQ("File Bank", kortest::str(bank.name));
    EXPECT_EQ(0, CAudioPresetBankCache::getCount());
    // The file changes: the next load reads the new one.
    const ByteVec changed = storedBank("Changed Bank", 3, 6);
    folder.writeFile("b.cbf", std::string(changed.begin(), changed.end()));
    ASSERT_EQ(0u, CAudioPresetBankCache::load(path.c_str(), bank));
    EXPECT_EQ("Changed Bank", kortest::str(bank.name));

    // A missing resource and a block of the wrong kind fail as a plain load does,
    // the bank unchanged and nothing kept.
    const ByteVec wrongTag = [] {
        CAudioPresetBank one;
        fillBank(one, "X", 1, 0);
        CMemoryWriteBuffer out;
        EXPECT_EQ(0u, out.writeCompressedData(kortest::toBuffer(exportedBank(one)), tag("aprs")));
        return embeddedBlock(kortest::writtenBytes(out));
    }();
    registerBlock(kName, wrongTag);
    for (const char* name : {kName, "NoSuchBankResource.cbf"}) {
        CAudioPresetBank plain;
        const std::string expected = kortest::takeErrorText(plain.load(name));
        ASSERT_FALSE(expected.empty()) << name;
        const std::string text = kortest::takeErrorText(CAudioPresetBankCache::load(name, bank));
        EXPECT_EQ(expected, text) << name;
        EXPECT_EQ("Changed Bank", kortest::str(bank.name)) << name;
        EXPECT_EQ(0, CAudioPresetBankCache::getCount()) << name;
    }
}

TEST_F(CAudioPresetBankCacheTest, AClearedCacheDecodesAgain) {
    CAudioPresetBank original;
    fillBank(original, "Factory", 5, 20);
    const ByteVec block = embeddedBlock(storedForm(original));
    registerBlock(kName, block);
    CAudioPresetBank bank;
    ASSERT_EQ(0u, CAudioPresetBankCache::load(kName, bank));
    EXPECT_EQ(1, CAudioPresetBankCache::getCount());
    CAudioPresetBankCache::clear();
    EXPECT_EQ(0, CAudioPresetBankCache::getCount());
    CAudioPresetBank again;
    ASSERT_EQ(0u, CAudioPresetBankCache::load(kName, again));
    EXPECT_EQ(exportedBank(original), exportedBank(again));
    EXPECT_EQ(1, CAudioPresetBankCache::getCount());
}

TEST_F(CAudioPresetBankCacheTest, AtMostEightNamesAreKeptAndAFurtherOneIsStillRead) {
    std::vector<ByteVec> blocks;
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
        names.push_back("BankCacheTest" + std::to_string(i) + ".cbf");
        blocks.push_back(embeddedBlock(storedBank(("Bank " + std::to_string(i)).c_str(), 2, static_cast<unsigned char>(i))));
        registerBlock(names.back().c_str(), blocks.back());
    }
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 9; ++i) {
            CAudioPresetBank bank;
            ASSERT_EQ(0u, CAudioPresetBankCache::load(names[static_cast<size_t>(i)].c_str(), bank)) << i;
            EXPECT_EQ("Bank " + std::to_string(i), kortest::str(bank.name)) << "round " << round << ", bank " << i;
        }
    EXPECT_EQ(8, CAudioPresetBankCache::getCount());
    for (const std::string& name : names)
        CResourceReader::MemoryResList.remove(CString(name.c_str()));
}

TEST_F(CAudioPresetBankCacheTest, ASharedBankIsTheLoadUnderItsNameAndOneForEveryHolder) {
    CAudioPresetBank original;
    fillBank(original, "Factory", 13, 10);
    const ByteVec block = embeddedBlock(storedForm(original));
    registerBlock(kName, block);
    CAudioPresetBank expected;
    ASSERT_EQ(0u, expected.load(kName));
    expected.name = "Factory ROM";

    unsigned long error = 1;
    const std::shared_ptr<const CAudioPresetBank> first =
        CAudioPresetBankCache::share(kName, CString("Factory ROM"), error);
    ASSERT_EQ(0u, error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(exportedBank(expected), exportedBank(*first));
    const std::shared_ptr<const CAudioPresetBank> second =
        CAudioPresetBankCache::share(kName, CString("Factory ROM"), error);
    EXPECT_EQ(first.get(), second.get()) << "one decoded copy for both";
    // A load still gives a copy of its own.
    CAudioPresetBank loaded;
    ASSERT_EQ(0u, CAudioPresetBankCache::load(kName, loaded));
    EXPECT_EQ("Factory", kortest::str(loaded.name));
    // Another name: a copy under that name; the first holders keep theirs.
    const std::shared_ptr<const CAudioPresetBank> renamed =
        CAudioPresetBankCache::share(kName, CString("Other"), error);
    EXPECT_NE(first.get(), renamed.get());
    EXPECT_EQ("Other", kortest::str(renamed->name));
    EXPECT_EQ(exportedBank(expected), exportedBank(*first));

    // Other bytes under the name are read afresh; a cleared cache leaves a
    // holder its bank.
    const ByteVec other = embeddedBlock(storedBank("Bank B", 4, 2));
    registerBlock(kName, other);
    const std::shared_ptr<const CAudioPresetBank> changed =
        CAudioPresetBankCache::share(kName, CString("Factory ROM"), error);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(4, changed->getCount());
    CAudioPresetBankCache::clear();
    EXPECT_EQ(exportedBank(expected), exportedBank(*first));

    // A file is read on each share; a failure gives the load's error and no bank.
    kortest::TempFolder folder;
    const ByteVec stored = storedBank("File Bank", 3, 5);
    folder.writeFile("b.cbf", std::string(stored.begin(), stored.end()));
    const std::string path = folder.path("b.cbf");
    const auto fromFile = CAudioPresetBankCache::share(path.c_str(), CString("Factory ROM"), error);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ("Factory ROM", kortest::str(fromFile->name));
    EXPECT_EQ(3, fromFile->getCount());
    EXPECT_NE(fromFile.get(), CAudioPresetBankCache::share(path.c_str(), CString("Factory ROM"), error).get());
    EXPECT_EQ(0, CAudioPresetBankCache::getCount());
    CAudioPresetBank plain;
    const std::string text = kortest::takeErrorText(plain.load("NoSuchBankResource.cbf"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(CAudioPresetBankCache::share("NoSuchBankResource.cbf", CString("Factory ROM"), error), nullptr);
    EXPECT_EQ(text, kortest::takeErrorText(error));
}

} // namespace
