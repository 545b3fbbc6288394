// The MIDI controller table: the stored map is read once, damage is logged and never
// fails the tree, and controller numbers outside 0..127 are skipped.
#include "Support/ParamTestSupport.h"
#include "Audio/Presets/CAudioCCTable.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ClassRegistration.h"
#include "Support/RecordingConsole.h"
#include "Support/TemporaryPreferences.h"

using namespace kor;
using namespace kortest;

namespace {

class CCTable : public ::testing::Test {
protected:
    // Registers the table class under "audio:cctable" so that open() can create it by that name;
    // the ParamTree and TemporaryPreferences members give each test its own tree and its own local
    // data store.
    CCTable() { kortest::registerClass<CAudioCCTable>("audio:cctable"); }

    // Writes the count as an int32, then each entry as an int32 controller and a string path; the
    // count is passed separately from the entries so a case can claim more or fewer entries than
    // it actually writes.
    void storeMap(const std::vector<std::pair<int, const char*> >& entries, int count) {
        CMemoryWriteBuffer out;
        out.writeInt32(count);
        for (const auto& [controller, path] : entries) {
            out.writeInt32(controller);
            out.writeString(CString(path));
        }
        CByteBuffer bytes;
        out.exportToBuffer(bytes);
        // The buffer is shrunk to the bytes actually written, so a short read hits the real end of
        // the item and not trailing capacity.
        bytes.realloc(out.getSize());
        LocalData->setData(CString("ccmap"), bytes, nullptr, tag("adat"));
    }

    // Creates the table as child "cctable" of the instance's "plugin" object; the creation errors
    // go back through the parameter, and the result is null if the created object is not a
    // CAudioCCTable.
    CAudioCCTable* open(Lines& errors) {
        CObject* plugin = tree.instance->findObjectInternal(CString("plugin"));
        CObject* made = nullptr;
        errors = addChild(plugin, made, "audio:cctable", "cctable", {});
        return dynamic_cast<CAudioCCTable*>(made);
    }

    bool allNull(const CAudioCCTable* table) {
        // The loop also checks -1 and 128, just outside 0..127, so out-of-range lookups must
        // return null too.
        for (int c = -1; c <= 128; ++c)
            if (table->getParam(c) != nullptr)
                return false;
        return true;
    }

    kortest::TemporaryPreferences preferences;
    ParamTree tree;
    kortest::RecordingConsole console;
};

TEST_F(CCTable, WithoutAMapEveryEntryIsEmpty) {
    Lines errors;
    CAudioCCTable* table = open(errors);
    EXPECT_EQ(Lines{}, errors);
    ASSERT_NE(nullptr, table);
    EXPECT_TRUE(allNull(table));
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(CCTable, StoredMapsLoadOrLogWithoutFailing) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*> > entries;
        int count;
        bool logs;
    };
    const std::vector<Case> cases = {
        {"count 0", {{1, "plugin.param-collector"}}, 0, false},
        {"negative count", {}, -3, false},
        {"two entries, one outside 0..127", {{200, "plugin"}, {-1, "plugin"}, {7, "plugin.audio-env"}}, 3, false},
        {"a count promising more than the item holds", {{1, "plugin"}}, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The console is cleared before each case so only that case's log lines are checked, and
        // the table is released at the end so the next case reads its map fresh.
        console.clear();
        storeMap(c.entries, c.count);
        Lines errors;
        CAudioCCTable* table = open(errors);
        EXPECT_EQ(Lines{}, errors);
        ASSERT_NE(nullptr, table);
        // Parameters live in the collector, not in the tree: no path names one.
        EXPECT_TRUE(allNull(table));
        const auto lines = console.lines();
        // Only the case whose count of 4 exceeds its single entry is expected to log this; counts
        // of 0 and -3 read no entries at all.
        bool premature = false;
        for (const std::string& line : lines)
            premature = premature || line.find("Premature end of memory resource") != std::string::npos;
        EXPECT_EQ(c.logs, premature);
        table->release();
    }
}

TEST_F(CCTable, ALaterChangeOfTheItemLeavesTheTableAsLoaded) {
    storeMap({{3, "plugin"}}, 1);
    Lines errors;
    CAudioCCTable* table = open(errors);
    ASSERT_NE(nullptr, table);
    // The console is cleared after opening so that only what the rewrite triggers would show up.
    console.clear();
    storeMap({{3, "plugin"}}, 99); // a damaged map written while the table is open
    EXPECT_TRUE(console.lines().empty()); // not reloaded: nothing read, nothing logged
    EXPECT_TRUE(allNull(table));
}

} // namespace
