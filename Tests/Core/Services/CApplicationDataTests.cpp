// The application data stores: where an item is read from, the cache, the item
// files, the announcement to the item's bridges, and the damaged, missing and
// unwritable cases. Every test points the Preferences folders at a temporary
// folder of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Services/CApplicationData.h"
#include "Core/Objects/CBridge.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CConsole.h"
#include "Core/System/CSystem.h"
#include "Core/Foundation/KorTag.h"
#include "Support/ChildProcess.h"
#include "Support/RecordingConsole.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "Support/Watchdog.h"

using namespace kor;

namespace {

using kortest::readFile;

const int kText = tag("dstr");
const int kList = tag("alst");

// The bytes of a text item: one string in the stream form.
std::string textItem(const std::string& text) {
    // Writes the text through the stream writer, which returns 0 on success, and returns the
    // exported bytes. The buffer's capacity is taken as the byte count here and in every other
    // helper of this file.
    CMemoryWriteBuffer out;
    EXPECT_EQ(out.writeString(CString(text.c_str())), 0u);
    CByteBuffer bytes;
    out.exportToBuffer(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.getData()), static_cast<size_t>(bytes.getCapacity()));
}

// The copy is skipped for an empty string, so a zero-size buffer never receives a memcpy.
CByteBuffer toBuffer(const std::string& bytes) {
    CByteBuffer buffer;
    buffer.realloc(static_cast<int>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(buffer.getData(), bytes.data(), bytes.size());
    return buffer;
}

std::string toString(const CByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.getData()), static_cast<size_t>(buffer.getCapacity()));
}

// A whole item file: one compressed chunk of the bytes under the tag.
std::string chunkOf(const std::string& bytes, int chunkTag) {
    // The store's own writes must produce exactly this form: one test compares a written file byte
    // for byte with the result of this helper.
    CMemoryWriteBuffer out;
    EXPECT_EQ(out.writeCompressedData(toBuffer(bytes), chunkTag), 0u);
    CByteBuffer file;
    out.exportToBuffer(file);
    return toString(file);
}

// The text an item holds, read back through the stream form.
std::string textOf(const CByteBuffer& bytes) {
    // Reads one string from the start of the buffer. A read that fails is reported through the
    // test's expectation, and whatever text was read is still returned.
    CMemoryReader reader(bytes.getData(), bytes.getCapacity());
    CString text;
    EXPECT_EQ(reader.readString(text), 0u);
    return text.c_str();
}

// Sets an environment variable for the life of the object.
// An embedded default registered under its resource name for the life of the object.
class EmbeddedItem {
public:
    // Lays out the same block the application registers for its resources: a 4-byte little-endian
    // size, then the file. The registered data points 4 bytes in, just past the size. For example,
    // a 300-byte file gets the prefix 44, 1, 0, 0 (300 = 1*256 + 44). The resource points into
    // m_block, so m_block is never changed after this point and the registration lives no longer
    // than the object.
    EmbeddedItem(const std::string& resourceName, const std::string& file) : m_name(resourceName.c_str()) {
        const uint32_t size = static_cast<uint32_t>(file.size());
        m_block.assign({static_cast<char>(size), static_cast<char>(size >> 8), static_cast<char>(size >> 16),
                        static_cast<char>(size >> 24)});
        m_block += file;
        CResourceReader::CResourceInfo& info = CResourceReader::MemoryResList.insertNode(m_name)->value;
        info.data = reinterpret_cast<const unsigned char*>(m_block.data()) + 4;
        info.size = static_cast<int>(size);
    }
    // Removes the entry by the same name, so the resource list never keeps a pointer into a freed
    // m_block.
    ~EmbeddedItem() { CResourceReader::MemoryResList.remove(m_name); }

private:
    CString m_name;
    std::string m_block;
};

// Records what reaches it.
class RecordingBridge : public CBridge {
public:
    // Only the sender and the filter are copied out of each event, so the event data need not
    // outlive the call.
    struct Event {
        const void* sender;
        long filter;
    };
    void onEvent(const CBridgeEventData* data) override { events.push_back({data->sender, data->filter}); }
    std::vector<Event> events;
};

// Members are built in declaration order. The temporary folder comes first, so its paths exist
// when the two environment variables are set from them. The store comes last, after
// XDG_CONFIG_HOME and XDG_CONFIG_DIRS already point at the user and machine folders.
class ApplicationDataTest : public ::testing::Test {
protected:
    static constexpr const char* kStoreFolder = "Korvalo/Audio Plug-Ins/Deep Thump/";

    // Only the root of the user folder is made, so the store's own folders under it appear only
    // when a write or writeUserFile makes them. The machine store folder is made in full, because
    // the tests only ever drop files into it.
    ApplicationDataTest()
        : m_user("XDG_CONFIG_HOME", m_folder.path("user")), m_machine("XDG_CONFIG_DIRS", m_folder.path("machine")) {
        m_folder.makeFolder("user");
        m_folder.makeFolder(std::string("machine/") + kStoreFolder);
    }

    std::string userFile(const std::string& name) const {
        return m_folder.path("user/") + kStoreFolder + name;
    }
    std::string machineFile(const std::string& name) const {
        return m_folder.path("machine/") + kStoreFolder + name;
    }
    // The user's store folder may not exist yet, so it is made on each call before the file is
    // written.
    void writeUserFile(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(m_folder.path("user/") + kStoreFolder);
        kortest::writeFile(userFile(name), bytes);
    }
    void writeMachineFile(const std::string& name, const std::string& bytes) {
        kortest::writeFile(machineFile(name), bytes);
    }

    // Log lines that are messages (not location lines).
    std::vector<std::string> messages() const {
        std::vector<std::string> result;
        for (const std::string& line : m_console.lines())
            if (line.rfind("Sources/", 0) != 0)
                result.push_back(line);
        return result;
    }
    // Matches a location line reported from the application data source, for example one that
    // starts with "Sources/Core/CApplicationData( " and ends with ')'.
    bool logHasLocationLine() const {
        for (const std::string& line : m_console.lines())
            if (line.rfind("Sources/Core/CApplicationData( ", 0) == 0 && line.back() == ')')
                return true;
        return false;
    }

    kortest::TempFolder m_folder;
    kortest::ScopedEnvironment m_user;
    kortest::ScopedEnvironment m_machine;
    kortest::RecordingConsole m_console;
    // The store under test. Its folders are the maker, group and product names joined, as in
    // kStoreFolder.
    CLocalData m_store{"Korvalo", "Audio Plug-Ins", "Deep Thump"};
};

// --- Sources in order ---

enum class Source { none, good, damaged, otherTag };

// One row of the search order. It gives what each of the three sources holds, the text expected
// back and how many "Unable to read" messages the read should log.
struct SourceCase {
    const char* label;
    Source user;
    Source machine;
    Source embedded;
    const char* expected; // "" for no item
    int loggedReadErrors;
};

class ApplicationDataSourceTest : public ApplicationDataTest, public ::testing::WithParamInterface<SourceCase> {};

// Each source writes its own text, so the returned text shows which source served the item.
// otherTag is a valid chunk under kList, which a read with kText must reject. For Source::none the
// empty string is never written, because the callers skip that source.
std::string sourceFile(Source source, const std::string& text) {
    switch (source) {
    case Source::good:
        return chunkOf(textItem(text), kText);
    case Source::damaged: {
        std::string file = chunkOf(textItem(text), kText);
        file[8] = static_cast<char>(file[8] ^ 0x5A); // the size check no longer matches
        return file;
    }
    case Source::otherTag:
        return chunkOf(textItem(text), kList);
    case Source::none:
        break;
    }
    return std::string();
}

// Sets up only the sources the row names, reads "colour" once as text, then checks both the served
// text and the number of unreadable sources that were logged on the way.
TEST_P(ApplicationDataSourceTest, FirstReadableSourceServesTheItem) {
    const SourceCase& c = GetParam();
    if (c.user != Source::none)
        writeUserFile("colour", sourceFile(c.user, "from user"));
    if (c.machine != Source::none)
        writeMachineFile("colour", sourceFile(c.machine, "from machine"));
    // Held in an optional, so the embedded default is registered only for the rows that have one
    // and is removed again when the test ends.
    std::optional<EmbeddedItem> embedded;
    if (c.embedded != Source::none)
        embedded.emplace("AppDataLocal_colour", sourceFile(c.embedded, "from embedded"));

    CByteBuffer data;
    m_store.getData(CString("colour"), data, kText);
    if (std::string(c.expected).empty()) {
        EXPECT_EQ(data.getCapacity(), 0);
    } else {
        EXPECT_EQ(textOf(data), c.expected);
    }

    // Each unreadable source that comes before the serving one logs exactly one line with this
    // prefix. Absent sources log nothing.
    int readErrors = 0;
    for (const std::string& line : messages())
        if (line.rfind("Unable to read data item 'colour' from '", 0) == 0)
            ++readErrors;
    EXPECT_EQ(readErrors, c.loggedReadErrors);
    if (c.loggedReadErrors > 0) {
        EXPECT_TRUE(logHasLocationLine());
    }
}

// The order is user, then machine, then embedded. A damaged source or one with the wrong tag is
// logged and skipped, so "AllDamaged" logs three errors and serves nothing. Each case is named by
// its label.
INSTANTIATE_TEST_SUITE_P(
    Sources, ApplicationDataSourceTest,
    ::testing::Values(
        SourceCase{"UserFirst", Source::good, Source::good, Source::good, "from user", 0},
        SourceCase{"ThenMachine", Source::none, Source::good, Source::good, "from machine", 0},
        SourceCase{"ThenEmbedded", Source::none, Source::none, Source::good, "from embedded", 0},
        SourceCase{"Nothing", Source::none, Source::none, Source::none, "", 0},
        SourceCase{"DamagedUserFallsToMachine", Source::damaged, Source::good, Source::good, "from machine", 1},
        SourceCase{"OtherTagFallsToEmbedded", Source::otherTag, Source::none, Source::good, "from embedded", 1},
        SourceCase{"DamagedMachineFallsToEmbedded", Source::none, Source::damaged, Source::good, "from embedded", 1},
        SourceCase{"AllDamaged", Source::damaged, Source::otherTag, Source::damaged, "", 3}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.label); });

// Only the resource list counts as the embedded source. The working folder is changed to hold a
// file named like the resource, and it is put back before the check.
TEST_F(ApplicationDataTest, EmbeddedDefaultComesOnlyFromTheRegisteredResources) {
    // A file named like the resource in the working folder is not a source.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.path());
    m_folder.writeFile("AppDataLocal_colour", chunkOf(textItem("from working folder"), kText));
    CByteBuffer data;
    m_store.getData(CString("colour"), data, kText);
    std::filesystem::current_path(previous);
    EXPECT_EQ(data.getCapacity(), 0);
}

// The module's folder (set only when the module's path is known) comes after the
// machine's Preferences folder and before the embedded default.
TEST_F(ApplicationDataTest, ModuleFolderIsReadAfterTheMachineFolderAndBeforeTheDefault) {
    // The module's path is given with a trailing slash, and the item is looked for under
    // "<module>/Deep Thump/". colour shows the module served before the default. size shows the
    // machine served before the module. shade shows a damaged module file falling through to the
    // default. The global path is put back before any expectation runs.
    m_folder.makeFolder("module/Deep Thump");
    const CString previousPath = CSystem::AppModulePath;
    CSystem::AppModulePath = CString((m_folder.path("module") + "/").c_str());
    m_folder.writeFile("module/Deep Thump/colour", chunkOf(textItem("from module"), kText));
    m_folder.writeFile("module/Deep Thump/size", chunkOf(textItem("from module"), kText));
    m_folder.writeFile("module/Deep Thump/shade", sourceFile(Source::damaged, "from module"));
    writeMachineFile("size", chunkOf(textItem("from machine"), kText));
    EmbeddedItem colour("AppDataLocal_colour", chunkOf(textItem("from embedded"), kText));
    EmbeddedItem shade("AppDataLocal_shade", chunkOf(textItem("from embedded"), kText));

    CByteBuffer data;
    m_store.getData(CString("colour"), data, kText);
    // An empty result is never passed to textOf, so a missing item shows as an empty string rather
    // than a failed read.
    const std::string colourText = data.getCapacity() ? textOf(data) : "";
    m_store.getData(CString("size"), data, kText);
    const std::string sizeText = data.getCapacity() ? textOf(data) : "";
    m_store.getData(CString("shade"), data, kText);
    const std::string shadeText = data.getCapacity() ? textOf(data) : "";
    CSystem::AppModulePath = previousPath;

    EXPECT_EQ(colourText, "from module");
    EXPECT_EQ(sizeText, "from machine");
    EXPECT_EQ(shadeText, "from embedded");
}

// --- The cache ---

TEST_F(ApplicationDataTest, FifoInPlaceOfAnItemIsSkippedWithoutBlocking) {
    std::filesystem::create_directories(m_folder.path("user/") + kStoreFolder);
    // A named pipe stands where the user's item file goes. Opening it for reading would wait for a
    // writer, so the read must see that it is not a plain file before opening it.
    ASSERT_EQ(mkfifo(userFile("colour").c_str(), 0600), 0);
    writeMachineFile("colour", chunkOf(textItem("from machine"), kText));
    CByteBuffer data;
    {
        // The watchdog covers only the read. If getData hung on the pipe for 20 seconds, the
        // watchdog would end the run instead of letting it hang.
        kortest::Watchdog watchdog("getData with a FIFO as the user's item", std::chrono::seconds(20));
        m_store.getData(CString("colour"), data, kText);
    }
    EXPECT_EQ(textOf(data), "from machine");
    // A source that is not a file counts as absent: nothing about it is logged.
    EXPECT_TRUE(messages().empty());
}

// The second write to disk is not seen, so the first read was kept in memory. Asking for the same
// name under kList gives nothing, so the cache keeps the tag with the bytes.
TEST_F(ApplicationDataTest, ItemIsReadFromDiskOnceAndKeptWithItsTag) {
    writeUserFile("colour", chunkOf(textItem("first"), kText));
    CByteBuffer data;
    m_store.getData(CString("colour"), data, kText);
    ASSERT_EQ(textOf(data), "first");

    writeUserFile("colour", chunkOf(textItem("second"), kText));
    m_store.getData(CString("colour"), data, kText);
    EXPECT_EQ(textOf(data), "first");
    m_store.getData(CString("colour"), data, kList);
    EXPECT_EQ(data.getCapacity(), 0);
}

// After a miss the file is looked for again, so an item that appears later on disk is still found.
TEST_F(ApplicationDataTest, MissingItemIsNotCached) {
    CByteBuffer data;
    m_store.getData(CString("colour"), data, kText);
    EXPECT_EQ(data.getCapacity(), 0);
    writeUserFile("colour", chunkOf(textItem("arrived"), kText));
    m_store.getData(CString("colour"), data, kText);
    EXPECT_EQ(textOf(data), "arrived");
}

// --- Writing ---

TEST_F(ApplicationDataTest, WriteStoresOneCompressedChunkThatAnotherStoreReads) {
    // A null sender is passed.
    m_store.setData(CString("ui-scale"), toBuffer(textItem("1.5")), nullptr, kText);

    const std::string file = readFile(userFile("ui-scale"));
    // Checked before substr, so a short file fails here and not on a bad substring.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(file.substr(0, 4), std::string("\x64\x73\x74\x72", 4));
    EXPECT_EQ(file, chunkOf(textItem("1.5"), kText));

    // Only the item file is left in the folder: the temporary file was renamed.
    int entries = 0;
    // The write goes to a temporary file first and is then renamed, so the folder must hold the
    // item alone.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path("user/") + kStoreFolder)) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "ui-scale");
    }
    EXPECT_EQ(entries, 1);

    // A second store starts with an empty cache, so "1.5" can only have come from the file just
    // written.
    CLocalData other("Korvalo", "Audio Plug-Ins", "Deep Thump");
    EXPECT_EQ(other.getString(CString("ui-scale"), CString("none")), CString("1.5"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(ApplicationDataTest, WrittenBytesAreServedFromTheCacheWithTheirTag) {
    // The raw bytes are not in the stream text form, so the item is read back whole and no text is
    // parsed.
    m_store.setData(CString("routing"), toBuffer("\x01\x02\x03"), nullptr, kList);
    // With the file gone, the bytes that come back can only come from the cache that setData
    // filled.
    std::filesystem::remove(userFile("routing"));
    CByteBuffer data;
    m_store.getData(CString("routing"), data, kList);
    EXPECT_EQ(toString(data), "\x01\x02\x03");
    m_store.getData(CString("routing"), data, kText);
    EXPECT_EQ(data.getCapacity(), 0);
}

// Each bridge is tied to one item name of the store, and its filter is the id the store gives that
// name.
TEST_F(ApplicationDataTest, WriteIsAnnouncedToTheBridgesOfThatItemOnly) {
    RecordingBridge colour;
    RecordingBridge scale;
    const CString colourName("colour");
    const CString scaleName("ui-scale");
    colour.setBridgeBase(&m_store, &colourName);
    scale.setBridgeBase(&m_store, &scaleName);
    // Ids in order of first use.
    EXPECT_EQ(colour.getFilter(), 1);
    EXPECT_EQ(scale.getFilter(), 2);

    int writer = 0;
    // The int's address is passed as the sender, and the test checks that the same pointer arrives
    // in the event.
    m_store.setData(colourName, toBuffer(textItem("red")), &writer, kText);
    ASSERT_EQ(colour.events.size(), 1u);
    EXPECT_EQ(colour.events[0].sender, &writer);
    EXPECT_EQ(colour.events[0].filter, 1);
    EXPECT_TRUE(scale.events.empty());

    // A reader may read the item at once: the store's lock is free by then.
    EXPECT_EQ(m_store.getString(colourName, CString()), CString("red"));
    // The bridges are detached while the store still exists and before the bridges themselves go
    // out of scope.
    colour.setBridgeBase(nullptr, nullptr);
    scale.setBridgeBase(nullptr, nullptr);
}

// Ids start at 1 in each store and are kept per name. Asking again for "a" gives 1 again. "b" is 2
// in the local store but 1 in a fresh global store.
TEST_F(ApplicationDataTest, StoresNumberTheirItemsIndependently) {
    CGlobalData global("Korvalo", "Audio Plug-Ins");
    const CString a("a");
    const CString b("b");
    EXPECT_EQ(m_store.getFilter(&a), 1);
    EXPECT_EQ(m_store.getFilter(&b), 2);
    EXPECT_EQ(m_store.getFilter(&a), 1);
    EXPECT_EQ(global.getFilter(&b), 1);
}

// --- Failures ---

TEST_F(ApplicationDataTest, WithoutPreferencesFolderDefaultsServeAndWritesFail) {
    // The user's Preferences folder would have to be made below a plain file.
    m_folder.writeFile("plain-file", "x");
    // Points the user folder below a plain file, so no Preferences folder can ever be made. The
    // earlier value comes back when this object goes out of scope at the end of the test.
    kortest::ScopedEnvironment user("XDG_CONFIG_HOME", m_folder.path("plain-file/config"));
    EmbeddedItem embedded("AppDataLocal_colour", chunkOf(textItem("default"), kText));

    // Reads still work without a Preferences folder, and the embedded default is served.
    EXPECT_EQ(m_store.getString(CString("colour"), CString()), CString("default"));

    RecordingBridge bridge;
    const CString name("scale");
    bridge.setBridgeBase(&m_store, &name);
    m_store.setData(name, toBuffer(textItem("2")), nullptr, kText);
    EXPECT_TRUE(bridge.events.empty());
    // Unlike a failed file write, this case keeps nothing in memory: the next read of "scale"
    // falls back to the default passed in.
    EXPECT_EQ(messages(), std::vector<std::string>{"No Preferences folder to store data item 'scale' in."});
    EXPECT_TRUE(logHasLocationLine());
    // Nothing was stored.
    EXPECT_EQ(m_store.getString(name, CString("none")), CString("none"));
    bridge.setBridgeBase(nullptr, nullptr);
}

TEST_F(ApplicationDataTest, StoreFolderThatCouldNotBeMadeIsTriedAgainOnTheNextWrite) {
    // A plain file stands where the maker's folder must go.
    m_folder.writeFile("user/Korvalo", "x");
    RecordingBridge bridge;
    const CString name("colour");
    bridge.setBridgeBase(&m_store, &name);
    m_store.setData(name, toBuffer(textItem("first")), nullptr, kText);
    EXPECT_TRUE(bridge.events.empty());
    // The failed write left nothing in memory either.
    EXPECT_EQ(m_store.getString(name, CString("none")), CString("none"));

    std::filesystem::remove(m_folder.path("user/Korvalo"));
    // With the blocking file gone, the same store now makes its folders, writes the file,
    // announces the change once and serves the new text.
    m_store.setData(name, toBuffer(textItem("second")), nullptr, kText);
    EXPECT_EQ(bridge.events.size(), 1u);
    EXPECT_EQ(readFile(userFile("colour")), chunkOf(textItem("second"), kText));
    EXPECT_EQ(m_store.getString(name, CString()), CString("second"));
    bridge.setBridgeBase(nullptr, nullptr);
}

TEST_F(ApplicationDataTest, FailedWriteKeepsTheOldFileAndIsLogged) {
    // This first write succeeds, so a file with "old" is on disk before the failing write.
    m_store.setData(CString("colour"), toBuffer(textItem("old")), nullptr, kText);
    const std::string before = readFile(userFile("colour"));
    // The temporary file cannot be made: a folder stands in its place.
    const std::string temporary =
        m_folder.path("user/") + kStoreFolder + ".colour-" + std::to_string(getpid()) + ".tmp";
    std::filesystem::create_directory(temporary);

    RecordingBridge bridge;
    const CString name("colour");
    bridge.setBridgeBase(&m_store, &name);
    m_store.setData(name, toBuffer(textItem("new")), nullptr, kText);

    // The rename never happens, so the old file is untouched and no bridge hears of a change.
    EXPECT_EQ(readFile(userFile("colour")), before);
    EXPECT_TRUE(bridge.events.empty());
    const std::vector<std::string> logged = messages();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "Unable to write data item 'colour' to '" + userFile("colour") + "'.");
    EXPECT_GE(logged.size(), 2u); // the reason comes first
    EXPECT_TRUE(logHasLocationLine());
    // The process keeps what it was given.
    EXPECT_EQ(m_store.getString(name, CString()), CString("new"));
    bridge.setBridgeBase(nullptr, nullptr);
}

// Makes the calling thread obey file permissions even when it runs as root, as
// every other user does: the overriding capabilities leave its effective set.
bool obeyFilePermissions() {
    // The version-3 header, with pid 0 for the calling thread, spans two data structs that hold 32
    // capability bits each. Each capability's bit lives in struct capability / 32 at bit
    // capability % 32. For example, CAP_FOWNER (3) clears bit 3 of data[0]. Only the effective set
    // changes, and the result is false if either call fails.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[capability / 32].effective &= ~(1u << (capability % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// Root could still write to a read-only folder, so the child first drops the overriding
// capabilities and then makes the store folder 0555. This lets the writes really fail.
TEST(ApplicationDataStandardError, FailedWritesOfAReadOnlyStoreReachStandardErrorOnce) {
    kortest::TempFolder folder;
    const std::string store = folder.path("user/Korvalo/Audio Plug-Ins/Deep Thump");
    std::filesystem::create_directories(store);
    const std::string errors = folder.path("stderr.txt");
    // In a process of its own: what a process has written to standard error is
    // remembered for its whole life, and the product installs neither a console
    // nor a log file.
    const kortest::ChildResult result = kortest::runInChild([&](kortest::ChildReport& report) {
        // Standard error is sent to a file, so the parent can read what the child wrote there.
        const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errorFile < 0 || dup2(errorFile, STDERR_FILENO) < 0 || !obeyFilePermissions() ||
            chmod(store.c_str(), 0555) != 0) {
            // Any setup failure stops the child early, so the parent's check of "setup" fails
            // instead of the later message counts.
            report["setup"] = "failed";
            return;
        }
        // With no console and no log file name, the messages end up only in the redirected
        // standard error.
        CConsole::Console = nullptr;
        CConsole::LogFileName = "";
        setenv("XDG_CONFIG_HOME", folder.path("user").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", folder.path("machine").c_str(), 1);
        CLocalData data("Korvalo", "Audio Plug-Ins", "Deep Thump");
        // "colour" is written three times in a row and fails each time. "size" then fails once on
        // its own.
        for (const char* text : {"first", "second", "third"})
            data.setData(CString("colour"), toBuffer(textItem(text)), nullptr, kText);
        data.setData(CString("size"), toBuffer(textItem("large")), nullptr, kText);
        report["served"] = data.getString(CString("colour"), CString()).c_str();
        report["setup"] = "done";
    });
    ASSERT_EQ(result.status, 0) << result.describeStatus();
    ASSERT_EQ(result.report.at("setup"), "done");
    // The process keeps serving what it was given.
    EXPECT_EQ(result.report.at("served"), "third");
    EXPECT_FALSE(kortest::exists(store + "/colour"));

    const std::string text = readFile(errors);
    // Counts every match, including overlapping ones, because each search starts again one
    // character past the last match.
    auto count = [&](const std::string& line) {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };
    // Three failed writes of "colour" give one message, and "size" still gets its own. So repeated
    // failures are reported to standard error once per item.
    EXPECT_EQ(count("Unable to write data item 'colour' to '" + store + "/colour'.\n"), 1) << text;
    EXPECT_EQ(count("Unable to write data item 'size' to '" + store + "/size'.\n"), 1) << text;
    // The reason comes first, and location lines follow the messages.
    EXPECT_EQ(count("Unable to create file '" + store + "/.colour-"), 1) << text;
    EXPECT_NE(text.find("Sources/Core/CApplicationData( "), std::string::npos) << text;
}

TEST_F(ApplicationDataTest, NamesThatLeaveTheFolderAreRefused) {
    // Names with a slash, "." and ".." anywhere, the name "..", the empty name and "." are
    // refused. A name that only starts with a dot is accepted, as the last check shows.
    for (const char* name : {"a/b", "..", "x..y", "../colour", "", "."}) {
        SCOPED_TRACE(name);
        // The log is cleared for each name, so the two messages counted belong to this name alone.
        m_console.clear();
        m_store.setData(CString(name), toBuffer(textItem("x")), nullptr, kText);
        CByteBuffer data;
        m_store.getData(CString(name), data, kText);
        EXPECT_EQ(data.getCapacity(), 0);
        // One message comes from setData and one from getData, so both paths check the name.
        EXPECT_EQ(messages(), std::vector<std::string>(2, std::string("Invalid data item name '") + name + "'."));
    }
    // No name made a file in the folder above the product's.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path("user/Korvalo/Audio Plug-Ins/colour")));
    EXPECT_TRUE(CApplicationData::isValidItemName(CString("ui-scale")));
    EXPECT_TRUE(CApplicationData::isValidItemName(CString(".hidden")));
}

TEST_F(ApplicationDataTest, UnreadableTextIsLoggedAndReadsEmpty) {
    // A length that runs past the item's bytes.
    writeUserFile("colour", chunkOf(std::string("\x40\x00\x00\x00" "ab", 6), kText));
    // An item that exists but cannot be read as text gives an empty string, not the default. Only
    // a missing item gives the default, as the last line shows.
    EXPECT_EQ(m_store.getString(CString("colour"), CString("default")), CString());
    const std::vector<std::string> logged = messages();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "Unable to read the text of data item 'colour'.");
    EXPECT_EQ(m_store.getString(CString("missing"), CString("default")), CString("default"));
}

} // namespace
