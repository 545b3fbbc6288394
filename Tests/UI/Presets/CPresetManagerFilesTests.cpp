// The preset manager's files: preset and bank files saved and loaded (tags on
// disk, the registry's id checked, where a loaded preset or bank goes), the file
// dialogs answered by the scripted provider, the user banks shared through their
// item between managers, the stored counts, random banks stored and read back,
// and a save that cannot write keeping the old file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/Streams/CFileWriter.h"
#include "Platform/FileDialogs.h"
#include "Platform/MacWindows.h"
#include "Support/ChildProcess.h"
#include "Support/PresetBlocks.h"
#include "Support/TempFolder.h"
#include "UI/Presets/PresetManagerFixture.h"
#include "UI/Window/CFileDialog.h"

namespace kortest {
namespace {

using kor::CPresetManager;
using Strings = std::vector<std::string>;

// A file of one compressed block of the record under the tag.
template <class R>
void writeRecordFile(const std::string& path, const R& record, int blockTag) {
    // Encodes the record, copies it into a CByteBuffer, and writes it as one compressed block
    // under blockTag. A nonzero result from writeCompressedData fails the test and returns before
    // the file is written.
    const std::vector<unsigned char> payload = recordBytes(record);
    kor::CByteBuffer bytes;
    bytes.realloc(static_cast<int>(payload.size()));
    for (size_t i = 0; i < payload.size(); ++i)
        bytes[static_cast<int>(i)] = payload[i];
    kor::CMemoryWriteBuffer out;
    ASSERT_EQ(out.writeCompressedData(bytes, blockTag), 0u);
    const auto file = writtenBytes(out);
    writeFile(path, std::string(file.begin(), file.end()));
}

// Reads the first four bytes as an unsigned integer, least significant first: bytes 01 02 03 04
// give 0x04030201. Callers check that the size is at least 4 first.
uint32_t leU32(const std::string& bytes) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
}

// Extracts the payload of the blockTag block from a file's bytes; any error text fails the check,
// and the payload is still returned for comparison.
std::vector<unsigned char> payloadOf(const std::string& file, int blockTag) {
    std::string error;
    auto payload = blockPayload(std::vector<uint8_t>(file.begin(), file.end()), blockTag, error);
    EXPECT_EQ(error, "");
    return payload;
}

class FilesTest : public PresetManagerTest {
public:
    // Each file test runs with the scripted dialog provider installed and a fresh global
    // FileDialog; the old provider is kept for TearDown.
    void SetUp() override {
        PresetManagerTest::SetUp();
        // A fatal failure in the base setup leaves nothing to build on.
        if (HasFatalFailure())
            return;
        previousProvider = SetFileDialogProvider(&provider);
        kor::FileDialog = new kor::CFileDialog;
        ASSERT_EQ(kor::FileDialog->init("KorvaloDeep Thump"), 0u);
        // The text window gets a real platform window, also set as its base window, before any
        // dialog is asked for.
        textWindow->openPlatformWindow(400, 300);
        textWindow->baseWindow = textWindow->platformWindow;
    }
    void TearDown() override {
        // Posted work runs before FileDialog is deleted and the provider is restored, so none of
        // it finds them gone.
        runLoop();
        delete kor::FileDialog;
        kor::FileDialog = nullptr;
        SetFileDialogProvider(previousProvider);
        PresetManagerTest::TearDown();
    }
    // The dialog's answer as it reaches the manager.
    static Strings perform(CPresetManager* m, const char* event, const std::string& folder, const char* name) {
        // The trailing '/' joins folder and file name, as the manager's dialog answer would.
        const std::string path = folder + "/";
        return runOn(m, event, {{"path", path.c_str()}, {"filename", name}});
    }
    // The master manager with the user bank "Mine" (presets "One", "Two") and the
    // engine's lists; the bank list on row `bankRow`, the preset list on `presetRow`.
    CRecordingManager* master(int bankRow, int presetRow = 0) {
        // Stored first, so the manager reads "Mine" when it opens. The bank rows are Session Bank
        // (0), Factory ROM (1) and Mine (2); "One" and "Two" are preset rows 0 and 1.
        storeBanks({{"Mine", {preset("9qkx:One", {{"gain", {1}}}), preset("9qkx:Two", {{"gain", {2}}})}}});
        CRecordingManager* m = open();
        engineLists(m);
        choose(m->bankList, bankRow);
        choose(m->presetList, presetRow);
        return m;
    }

    // Answers each dialog with the next pushed reply and records every dialog asked for.
    ScriptedFileDialogProvider provider;
    FileDialogProvider* previousProvider = nullptr;
    // Every saved file goes here; the cancelled case expects the folder to stay empty.
    TempFolder files;
};

struct FilesCase {
    const char* name;
    std::function<void(FilesTest&)> run;
};

class FilesCaseTest : public FilesTest, public ::testing::WithParamInterface<FilesCase> {};

// Each case runs as one FilesCaseTest instance and builds its own managers through the fixture it
// receives.
const FilesCase kFilesCases[] = {
    {"TagsOnDiskAreAprsAbnkAndAlst",
     [](FilesTest& t) {
         CPresetManager* m = t.master(2, 1);
         EXPECT_EQ(t.perform(m, "perform-preset-save", t.files.path(), "two.cpf"), Strings{});
         EXPECT_EQ(t.perform(m, "perform-bank-save", t.files.path(), "mine.cbf"), Strings{});
         const std::string presetFile = readFile(t.files.path("two.cpf"));
         const std::string bankFile = readFile(t.files.path("mine.cbf"));
         const std::string listFile = readFile(t.preferences.localFile("shared-banks"));
         ASSERT_GE(presetFile.size(), 4u);
         ASSERT_GE(bankFile.size(), 4u);
         ASSERT_GE(listFile.size(), 4u);
         EXPECT_EQ(presetFile.substr(0, 4), "aprs");
         // The tag is stored as four characters at the start of the file, so the same bytes read
         // as an integer must match.
         EXPECT_EQ(leU32(presetFile), 0x73727061u);
         EXPECT_EQ(bankFile.substr(0, 4), "abnk");
         EXPECT_EQ(leU32(bankFile), 0x6b6e6261u);
         EXPECT_EQ(listFile.substr(0, 4), "alst");
         EXPECT_EQ(leU32(listFile), 0x74736c61u);
         // Each file's payload is the exact record bytes of what was saved: preset 1 of bank 0,
         // the whole bank, and the whole bank list.
         EXPECT_EQ(payloadOf(presetFile, kor::tag("aprs")), recordBytes(m->sharedBanks.banks[0].getPreset(1)));
         EXPECT_EQ(payloadOf(bankFile, kor::tag("abnk")), recordBytes(m->sharedBanks.banks[0]));
         EXPECT_EQ(payloadOf(listFile, kor::tag("alst")), t.recordBytesOfList(m->sharedBanks));
     }},
    {"SessionBankSavesWriteTheEnginesCopyWhenItsReplyArrives",
     [](FilesTest& t) {
         CPresetManager* m = t.master(0, 2);
         const size_t from = t.mark();
         EXPECT_EQ(t.perform(m, "perform-preset-save", t.files.path(), "c.cpf"), Strings{});
         EXPECT_EQ(t.perform(m, "perform-bank-save", t.files.path(), "session.cbf"), Strings{});
         // The Session Bank's contents live in the engine, so each save becomes a request instead
         // of a write.
         const auto sent = t.requestsSince(from);
         ASSERT_EQ(sent.size(), 2u);
         EXPECT_EQ(sent[0].type, kor::kLinkRequestPreset);
         // The preset request carries the listener id first and the selected row 2 fourth.
         EXPECT_EQ(sent[0].ints, (std::vector<int>{m->listenerId, 0, 0, 2, -1}));
         EXPECT_EQ(sent[1].type, kor::kLinkRequestBank);
         EXPECT_EQ(sent[1].ints[1], 1);
         // Nothing is written before the engine replies.
         EXPECT_FALSE(exists(t.files.path("c.cpf")));
         kor::CAudioPresetBank session;
         fillBank(session, {"Session Bank", {preset("9qkx:A"), preset("9qkx:B")}});
         // The replies arrive bank first. Each reply's second value matches its request's (1 for
         // the bank, 0 for the preset), and each reply writes its own file.
         t.replyBank(m->listenerId, 1, session);
         t.replyPreset(m->listenerId, 0, preset("9qkx:C", {{"gain", {3}}}));
         EXPECT_EQ(payloadOf(readFile(t.files.path("c.cpf")), kor::tag("aprs")),
                   recordBytes(preset("9qkx:C", {{"gain", {3}}})));
         EXPECT_EQ(payloadOf(readFile(t.files.path("session.cbf")), kor::tag("abnk")), recordBytes(session));
     }},
    {"CountZeroEmptiesTheUserBanksAndANegativeCountCountsAsZero",
     [](FilesTest& t) {
         // A stored count of -1 is treated the same as 0.
         for (int count : {0, -1}) {
             CPresetManager* m = t.master(2);
             ASSERT_EQ(m->sharedBanks.banks.getCount(), 1);
             kor::CByteBuffer bytes;
             bytes.realloc(4);
             for (int k = 0; k < 4; ++k)
                 bytes[k] = static_cast<unsigned char>(static_cast<uint32_t>(count) >> (8 * k));
             // Written straight to the store, not through the manager, so the reload can only come
             // from the item's change notice.
             kor::LocalData->setData(kor::CString("shared-banks"), bytes, nullptr, kor::tag("alst"));
             t.runLoop();
             EXPECT_EQ(m->sharedBanks.banks.getCount(), 0) << count;
             EXPECT_EQ(t.rows(m->bankList), (Strings{"Session Bank", "Factory ROM"})) << count;
             // Released so the next round's master starts again from a freshly stored "Mine".
             m->release();
         }
     }},
    {"ABankAddedInOneManagerAppearsInAnother",
     [](FilesTest& t) {
         CPresetManager* first = t.master(2);
         CPresetManager* second = t.open("test:preset-manager-master", "other");
         ASSERT_NE(second, nullptr);
         EXPECT_EQ(t.runOn(first, "bank-add"), Strings{});
         // The added bank reaches the second manager only after the loop runs, because the write
         // only posts the notice.
         EXPECT_EQ(t.rows(second->bankList), (Strings{"Session Bank", "Factory ROM", "Mine"}));
         t.runLoop();
         // A new bank is named "Bank" and goes last.
         EXPECT_EQ(t.rows(second->bankList), (Strings{"Session Bank", "Factory ROM", "Mine", "Bank"}));
         EXPECT_EQ(t.recordBytesOfList(second->sharedBanks), t.recordBytesOfList(first->sharedBanks));
     }},
    {"APresetOfAnotherRegistryOrAnUnreadableFileShowsTheLoadErrorAndChangesNothing",
     [](FilesTest& t) {
         CRecordingManager* m = t.master(2, 0);
         // The four failing loads are: a preset of another registry id, a bank record under a
         // preset file name, a file with the tag text but no block, and a file that does not
         // exist.
         writeRecordFile(t.files.path("routing.cpf"), preset("KRIO:Stereo", {{"grouping", {1}}}), kor::tag("aprs"));
         kor::CAudioPresetBank bank;
         fillBank(bank, {"B", {preset("9qkx:X")}});
         writeRecordFile(t.files.path("bank.cpf"), bank, kor::tag("abnk"));
         t.files.writeFile("junk.cpf", "aprs, but nothing after it");
         const auto before = t.recordBytesOfList(m->sharedBanks);
         for (const char* name : {"routing.cpf", "bank.cpf", "junk.cpf", "missing.cpf"}) {
             // Popups are cleared each round, so popups[0] is this load's.
             m->popups.clear();
             const size_t from = t.mark();
             EXPECT_EQ(t.perform(m, "perform-preset-load", t.files.path(), name), Strings{}) << name;
             EXPECT_EQ(m->messages(), Strings{"Unsupported file or file read error."}) << name;
             EXPECT_EQ(m->popups[0].params.at("title"), "Preset file load");
             EXPECT_EQ(t.recordBytesOfList(m->sharedBanks), before) << name;
             EXPECT_EQ(t.requestsSince(from).size(), 0u) << name;
         }
     }},
    {"APresetLoadedWithTheSessionBankSelectedActivatesInTheCurrentProgramAndAddsNoRow",
     [](FilesTest& t) {
         CRecordingManager* m = t.master(0, 1);
         writeRecordFile(t.files.path("p.cpf"), preset("9qkx:Loaded", {{"gain", {4}}}), kor::tag("aprs"));
         const size_t from = t.mark();
         EXPECT_EQ(t.perform(m, "perform-preset-load", t.files.path(), "p.cpf"), Strings{});
         const auto sent = t.requestsSince(from, 2);
         ASSERT_EQ(sent.size(), 1u);
         EXPECT_EQ(sent[0].type, kor::kLinkActivatePreset);
         // The activation carries the listener id and -1, as a stored-preset choice into the
         // current program does.
         EXPECT_EQ(sent[0].ints, (std::vector<int>{m->listenerId, -1}));
         // The engine's program rows and the user bank stay as they were.
         EXPECT_EQ(t.rows(m->presetList), (Strings{"A", "B", "C"}));
         EXPECT_EQ(m->sharedBanks.banks[0].getCount(), 2);
         EXPECT_TRUE(m->popups.empty());
         // An engine that refuses it: the preset type error.
         t.connector->refuseAll = true;
         EXPECT_EQ(t.perform(m, "perform-preset-load", t.files.path(), "p.cpf"), Strings{});
         // A refused activation shows a different message from a file that cannot be read.
         EXPECT_EQ(m->messages(), Strings{"Unsupported preset type."});
     }},
    {"APresetLoadedIntoAUserBankGoesBelowTheSelectedOne",
     [](FilesTest& t) {
         CPresetManager* m = t.master(2, 0);
         writeRecordFile(t.files.path("p.cpf"), preset("9qkx:Loaded", {{"gain", {4}}}), kor::tag("aprs"));
         EXPECT_EQ(t.perform(m, "perform-preset-load", t.files.path(), "p.cpf"), Strings{});
         // Inserted after the selected "One" and selected in its place; the stored item then
         // equals the manager's list.
         EXPECT_EQ(t.names(m->sharedBanks.banks[0]), (Strings{"9qkx:One", "9qkx:Loaded", "9qkx:Two"}));
         EXPECT_EQ(t.selected(m->presetList), 1);
         EXPECT_EQ(t.storedList(), t.recordBytesOfList(m->sharedBanks));
     }},
    {"WithTheFactoryRomSelectedALoadDoesNothing",
     [](FilesTest& t) {
         // With the Factory ROM (row 1) selected, a load is neither stored nor sent.
         CRecordingManager* m = t.master(1, 0);
         writeRecordFile(t.files.path("p.cpf"), preset("9qkx:Loaded"), kor::tag("aprs"));
         const auto before = t.recordBytesOfList(m->sharedBanks);
         const size_t from = t.mark();
         EXPECT_EQ(t.perform(m, "perform-preset-load", t.files.path(), "p.cpf"), Strings{});
         EXPECT_EQ(t.requestsSince(from).size(), 0u);
         EXPECT_TRUE(m->popups.empty());
         EXPECT_EQ(t.recordBytesOfList(m->sharedBanks), before);
     }},
    {"ABankFileLoadedWithTheSessionBankSelectedBecomesTheFirstUserBank",
     [](FilesTest& t) {
         CRecordingManager* m = t.master(0);
         kor::CAudioPresetBank loaded;
         fillBank(loaded, {"Loaded", {preset("9qkx:L1"), preset("9qkx:L2")}});
         writeRecordFile(t.files.path("b.cbf"), loaded, kor::tag("abnk"));
         EXPECT_EQ(t.perform(m, "perform-bank-load", t.files.path(), "b.cbf"), Strings{});
         // With the Session Bank selected, the loaded bank goes first among the user banks, at row
         // 2, which becomes selected.
         ASSERT_EQ(m->sharedBanks.banks.getCount(), 2);
         EXPECT_EQ(recordBytes(m->sharedBanks.banks[0]), recordBytes(loaded));
         EXPECT_EQ(t.selected(m->bankList), 2);
         t.runLoop();
         // The rows reach the lists only after the loop; the preset list shows the new bank's
         // presets without their ids.
         EXPECT_EQ(t.rows(m->bankList), (Strings{"Session Bank", "Factory ROM", "Loaded", "Mine"}));
         EXPECT_EQ(t.rows(m->presetList), (Strings{"L1", "L2"}));
         // A bank holding a preset of another registry is refused whole.
         kor::CAudioPresetBank mixed;
         fillBank(mixed, {"Mixed", {preset("9qkx:Fine"), preset("KRIO:Other")}});
         writeRecordFile(t.files.path("mixed.cbf"), mixed, kor::tag("abnk"));
         EXPECT_EQ(t.perform(m, "perform-bank-load", t.files.path(), "mixed.cbf"), Strings{});
         // The whole bank is refused with the unreadable-file message, and the bank count stays 2.
         EXPECT_EQ(m->messages(), Strings{"Unsupported file or file read error."});
         EXPECT_EQ(m->sharedBanks.banks.getCount(), 2);
     }},
    {"TheSuggestedNameIsThePrefixAndTheRowWithUnsafeCharactersReplaced",
     [](FilesTest& t) {
         CPresetManager* m = t.master(0, 0);
         // The dialog is cancelled; only the name it was offered is checked.
         t.provider.pushCancel();
         EXPECT_EQ(t.runOn(m, "bank-save"), Strings{});
         t.runLoop();
         auto dialogs = t.provider.dialogs();
         ASSERT_EQ(dialogs.size(), 1u);
         EXPECT_EQ(dialogs[0].kind, FileDialogKind::save);
         // The prefix, then the selected row's text; the space is kept.
         EXPECT_EQ(dialogs[0].options.saveFileName, "DeepThump_Session Bank");
         // '/' and each control character become '_': "a/b", 0x01, 0x1f and "c" give "a_b__c". The
         // literal is split so that 'c' is not read as part of the \x1f escape.
         EXPECT_EQ(kortest::str(CPresetManager::suggestedFileName(kor::CString("P_"), kor::CString("a/b\x01\x1f" "c"))),
                   "P_a_b__c");
     }},
    {"ASaveDialogsAnswerWritesTheFile",
     [](FilesTest& t) {
         CPresetManager* m = t.master(2, 1);
         // The provider answers with a folder and a name without extension; the save adds ".cpf".
         t.provider.pushSave(t.files.path(), u"chosen");
         EXPECT_EQ(t.runOn(m, "preset-save"), Strings{});
         t.runLoop();
         // The suggested name comes from the selected preset row 1, "Two".
         EXPECT_EQ(t.provider.dialogs().at(0).options.saveFileName, "DeepThump_Two");
         EXPECT_EQ(payloadOf(readFile(t.files.path("chosen.cpf")), kor::tag("aprs")),
                   recordBytes(m->sharedBanks.banks[0].getPreset(1)));
     }},
    {"ACancelledDialogChangesNothing",
     [](FilesTest& t) {
         CRecordingManager* m = t.master(2, 0);
         const auto before = t.recordBytesOfList(m->sharedBanks);
         const std::string stored = readFile(t.preferences.localFile("shared-banks"));
         for (const char* event : {"preset-load", "bank-load", "preset-save", "bank-save"}) {
             t.provider.pushCancel();
             const size_t from = t.mark();
             EXPECT_EQ(t.runOn(m, event), Strings{}) << event;
             t.runLoop();
             EXPECT_EQ(t.requestsSince(from).size(), 0u) << event;
         }
         // All four dialogs were shown, and nothing came of them.
         EXPECT_EQ(t.provider.dialogs().size(), 4u);
         EXPECT_TRUE(m->popups.empty());
         EXPECT_EQ(t.recordBytesOfList(m->sharedBanks), before);
         EXPECT_EQ(readFile(t.preferences.localFile("shared-banks")), stored);
         EXPECT_TRUE(std::filesystem::is_empty(t.files.path()));
     }},
};

TEST_P(FilesCaseTest, Case) {
    GetParam().run(*this);
}

// Instances are named after each case's name, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(PresetManagerFiles, FilesCaseTest, ::testing::ValuesIn(kFilesCases),
                         [](const ::testing::TestParamInfo<FilesCase>& info) { return std::string(info.param.name); });

// --- Random banks ----------------------------------------------------------------

// A name of up to 12 characters from the whole range that UTF-8 carries in up to
// three bytes (no zero character, no surrogates).
kor::CString randomName(std::mt19937& random) {
    // 0 to 12 characters, each from one of three ranges chosen evenly: printable ASCII, the
    // two-byte range, or the three-byte range.
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> kind(0, 2);
    std::string utf8;
    const int n = length(random);
    for (int i = 0; i < n; ++i) {
        int code = 0;
        switch (kind(random)) {
        case 0: code = std::uniform_int_distribution<int>(0x20, 0x7e)(random); break;
        case 1: code = std::uniform_int_distribution<int>(0x80, 0x7ff)(random); break;
        default:
            // Redraws until the code is outside the surrogate range; the upper bound of 0xfffd
            // also keeps 0xfffe and 0xffff out.
            do
                code = std::uniform_int_distribution<int>(0x800, 0xfffd)(random);
            while (code >= 0xd800 && code <= 0xdfff);
        }
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xc0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            utf8 += static_cast<char>(0xe0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            utf8 += static_cast<char>(0x80 | (code & 0x3f));
        }
    }
    kor::CString name;
    name.assignUTF8(reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    return name;
}

TEST_F(FilesTest, RandomBanksStoredByOneManagerReadBackIdenticallyInAnother) {
    CPresetManager* writer = open("test:preset-manager-master", "writer");
    CPresetManager* reader = open("test:preset-manager-master", "reader");
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    // A fixed seed makes every run draw the same 25 rounds.
    std::mt19937 random(20261214);
    for (int round = 0; round < 25; ++round) {
        kor::CAudioPresetBankList& banks = writer->sharedBanks;
        // Each round rebuilds the writer's list in place: 0 to 4 banks, each with 0 to 20 presets.
        banks.banks.setItemCount(std::uniform_int_distribution<int>(0, 4)(random));
        for (int b = 0; b < banks.banks.getCount(); ++b) {
            kor::CAudioPresetBank& bank = banks.banks[b];
            bank.name = randomName(random);
            bank.resize(std::uniform_int_distribution<int>(0, 20)(random));
            for (int p = 0; p < bank.getCount(); ++p) {
                kor::CAudioPreset& preset = bank.getPreset(p);
                preset.name = kor::CString("9qkx:") + randomName(random);
                preset.items.clear();
                const int items = std::uniform_int_distribution<int>(0, 6)(random);
                for (int i = 0; i < items; ++i) {
                    auto& data = preset.items.insertNode(randomName(random))->value.data;
                    // The first item may be up to 300 bytes and later ones up to 40; empty items
                    // are drawn too.
                    const int size = std::uniform_int_distribution<int>(0, i == 0 ? 300 : 40)(random);
                    data.realloc(0);
                    data.realloc(size);
                    for (int k = 0; k < size; ++k)
                        data[k] = static_cast<unsigned char>(random());
                }
            }
        }
        // storeSharedBanks must report no errors; the loop then runs the work it posted.
        ASSERT_EQ(takeChain(writer->storeSharedBanks()), Strings{}) << round;
        runLoop();
        kor::LocalData->resetForTesting(); // read the file, not the cache
        ASSERT_EQ(takeChain(reader->loadSharedBanks()), Strings{}) << round;
        // The reader's list, read from the file, must encode to exactly the writer's bytes.
        ASSERT_EQ(recordBytesOfList(reader->sharedBanks), recordBytesOfList(banks)) << round;
    }
}

// --- A save that cannot write ------------------------------------------------------

// Makes the calling thread obey file permissions even when it runs as root.
bool obeyFilePermissions() {
    // Version 3 uses two 32-bit words per capability set, so data has two entries; pid 0 means the
    // calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // Capability c is bit c % 32 of word c / 32. Only the effective set is cleared, for DAC
    // override, DAC read search and file-owner override.
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[capability / 32].effective &= ~(1u << (capability % 32));
    // Either syscall failing returns false, which the caller reports as a failed setup.
    return syscall(SYS_capset, &header, data) == 0;
}

TEST_F(FilesTest, ASaveThatCannotWriteKeepsTheOldFileAndShowsTheWriteError) {
    CRecordingManager* m = master(2, 1);
    files.makeFolder("locked");
    files.writeFile("locked/old.cpf", "the old preset file");
    files.writeFile("locked/old.cbf", "the old bank file");
    // In a process of its own: the folder is made read-only for it alone.
    const std::string folder = files.path("locked");
    // The capability change and the chmod happen in a child process; results come back as strings
    // in the report.
    const ChildResult result = runInChild([&](ChildReport& report) {
        // If permissions cannot be enforced, the child reports "failed" and the test stops at the
        // setup assert.
        if (!obeyFilePermissions() || chmod(folder.c_str(), 0555) != 0) {
            report["setup"] = "failed";
            return;
        }
        m->popups.clear();
        report["preset"] = joined(perform(m, "perform-preset-save", folder, "old.cpf"));
        report["bank"] = joined(perform(m, "perform-bank-save", folder, "old.cbf"));
        report["messages"] = joined(m->messages());
        report["setup"] = "done";
    });
    // The parent restores write permission so its own checks and the folder's later cleanup can
    // use it.
    chmod(folder.c_str(), 0755);
    ASSERT_EQ(result.status, 0) << result.describeStatus();
    ASSERT_EQ(result.report.at("setup"), "done");
    EXPECT_EQ(result.report.at("preset"), "");
    EXPECT_EQ(result.report.at("bank"), "");
    // Each failed save shows one "File write error." line.
    EXPECT_EQ(result.report.at("messages"), "File write error.\nFile write error.\n");
    EXPECT_EQ(readFile(files.path("locked/old.cpf")), "the old preset file");
    EXPECT_EQ(readFile(files.path("locked/old.cbf")), "the old bank file");
    // The folder holds only the two old files, so no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);

    // A temporary file that cannot be made (a folder in its place) fails the same way here.
    files.makeFolder("locked/.old.cpf-" + std::to_string(getpid()) + ".tmp");
    m->popups.clear();
    // Runs in the test process itself with the folder writable again, so the save fails only on
    // its temporary file.
    EXPECT_EQ(perform(m, "perform-preset-save", folder, "old.cpf"), Strings{});
    EXPECT_EQ(m->messages(), Strings{"File write error."});
    EXPECT_EQ(readFile(files.path("locked/old.cpf")), "the old preset file");
}

} // namespace
} // namespace kortest
