// Data item lists: id rules, copies, stored form, and loads of outside input.
#include "Audio/Params/CAudioParamData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Support/ConverterTree.h"
#include "Support/TestStreams.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"

namespace kor {
namespace {

using kortest::str;
using kortest::takeChain;

// Stored forms written by hand; a string item is its id, type 1 and its text.
struct Bytes : kortest::ByteWriterOf<Bytes> {
    // Writes one string item as its id, the type tag 1 and then the text, returning the builder so
    // items chain after the count written with i32. Type 1 is the only tag these tests show load
    // accepting; a tag of 2 is refused in the failed-load cases.
    Bytes& item(int32_t id, const char* s) { return i32(id).i32(1).str(s); }
};

// Stores the list into a fresh memory buffer, requires an empty error chain and returns the exact
// bytes written, so a test can compare them with a hand-built form.
std::vector<unsigned char> storedBytes(const CAudioParamData& list) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(takeChain(list.store(out)), std::vector<std::string>{});
    return kortest::writtenBytes(out);
}

// Returns the error lines of the load; an empty vector means it succeeded. The reader's length is
// the vector size, so a load can never read past the given bytes.
std::vector<std::string> load(CAudioParamData& list, const std::vector<unsigned char>& bytes) {
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    return takeChain(list.load(in));
}

// Keys come out in list order, which after a load is ascending by id whatever the stored order was
// (7, 3 loads as {3, 7}).
std::vector<int> ids(const CAudioParamData& list) {
    std::vector<int> result;
    for (const auto& node : list.items)
        result.push_back(node.key);
    return result;
}

// Ids come from a counter that only grows: after removing id 2, the next add still gets 3. Missing
// ids give back the shared empty string itself, which is why the check compares addresses.
TEST(AudioParamData, IdsAreNeverReused) {
    CAudioParamData list;
    EXPECT_EQ(list.addString("a"), 1);
    EXPECT_EQ(list.addString("b"), 2);
    list.removeItem(2);
    list.removeItem(17); // not in the list: nothing changes
    EXPECT_EQ(ids(list), std::vector<int>{1});
    EXPECT_EQ(list.addString("c"), 3);
    EXPECT_EQ(str(list.getString(3)), "c");
    EXPECT_EQ(&list.getString(2), &CString::EmptyString);
    EXPECT_EQ(&list.getString(99), &CString::EmptyString);
}

TEST(AudioParamData, CopyItemGivesFreshIdsAndKeepsTheSource) {
    CAudioParamData source;
    // The source holds ids 1 to 9 with texts t1 to t9; the removals leave only 5 ("t5") and 9
    // ("t9").
    for (int i = 0; i < 9; ++i)
        source.addString(CString("t") + static_cast<char>('1' + i));
    for (int id : {1, 2, 3, 4, 6, 7, 8})
        source.removeItem(id);
    CAudioParamData target;
    // The target numbers copies from its own counter, so source ids 5 and 9 become 1 and 2.
    EXPECT_EQ(target.copyItem(5, &source), 1);
    EXPECT_EQ(target.copyItem(9, &source), 2);
    EXPECT_EQ(str(target.getString(1)), "t5");
    EXPECT_EQ(str(target.getString(2)), "t9");
    EXPECT_EQ(ids(source), (std::vector<int>{5, 9}));
    // An id the source lacks adds nothing and hands out no id.
    EXPECT_EQ(target.copyItem(6, &source), 0);
    // The refused copy returned 0, so the counter stays at 2.
    EXPECT_EQ(target.getLastId(), 2);
}

TEST(AudioParamData, WideTextsKeepTheirWidth) {
    CString wide("\xe4x");
    // Forces the two-character text to be wide, so the checks below show that addString, copyItem
    // and assign all keep the width rather than narrowing it.
    wide.forceUnicodeNoCheck();
    CAudioParamData list;
    const int id = list.addString(wide);
    CAudioParamData copy;
    copy.copyItem(id, &list);
    CAudioParamData assigned;
    assigned.assign(copy);
    EXPECT_TRUE(list.getString(1).isWide());
    EXPECT_TRUE(copy.getString(1).isWide());
    EXPECT_TRUE(assigned.getString(1).isWide());
    EXPECT_EQ(assigned.getString(1), wide);
}

TEST(AudioParamData, AssignCopiesIdsAndLastId) {
    CAudioParamData source;
    for (int i = 0; i < 6; ++i)
        source.addString("x");
    // This leaves ids 2 and 4 while the source's last id stays 6.
    for (int id : {1, 3, 5, 6})
        source.removeItem(id);
    CAudioParamData target;
    target.addString("old");
    // Assign replaces the target's own "old" item and also takes the last id, so the next add gets
    // 7, not 5.
    target.assign(source);
    EXPECT_EQ(ids(target), (std::vector<int>{2, 4}));
    EXPECT_EQ(target.getLastId(), 6);
    EXPECT_EQ(target.addString("next"), 7);
}

TEST(AudioParamData, StoredFormAndRoundTrip) {
    CAudioParamData empty;
    EXPECT_EQ(storedBytes(empty), Bytes().i32(0).bytes);
    CAudioParamData loaded;
    loaded.addString("gone");
    // Loading a zero count empties a non-empty list and resets the last id to 0.
    EXPECT_EQ(load(loaded, Bytes().i32(0).bytes), std::vector<std::string>{});
    EXPECT_EQ(loaded.getCount(), 0);
    EXPECT_EQ(loaded.getLastId(), 0);

    CAudioParamData list;
    list.addString("Left");
    list.addString("x");
    list.addString("Right");
    list.removeItem(2);
    const std::vector<unsigned char> bytes = storedBytes(list);
    // Only live items are written, with their own ids, so the gap at 2 survives and no last id is
    // stored. Loading them back and storing again gives the same bytes.
    EXPECT_EQ(bytes, Bytes().i32(2).item(1, "Left").item(3, "Right").bytes);
    EXPECT_EQ(load(loaded, bytes), std::vector<std::string>{});
    EXPECT_EQ(storedBytes(loaded), bytes);
}

TEST(AudioParamData, LoadKeepsStoredIdsAndGaps) {
    CAudioParamData list;
    EXPECT_EQ(load(list, Bytes().i32(2).item(7, "seven").item(3, "three").bytes), std::vector<std::string>{});
    EXPECT_EQ(ids(list), (std::vector<int>{3, 7}));
    // The last id becomes the highest loaded id, not the last one read.
    EXPECT_EQ(list.getLastId(), 7);
    EXPECT_EQ(list.addString("eight"), 8);
    // A repeated id keeps the later item only.
    EXPECT_EQ(load(list, Bytes().i32(2).item(4, "first").item(4, "second").bytes), std::vector<std::string>{});
    // The load replaces the earlier contents; ids 3, 7 and 8 are gone.
    EXPECT_EQ(ids(list), std::vector<int>{4});
    EXPECT_EQ(str(list.getString(4)), "second");
}

// Every refused or cut-off list leaves the list exactly as it was.
TEST(AudioParamData, FailedLoadsLeaveTheListAsItWas) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        // Null means a stream error whose wording is not checked; only the location line is.
        const char* message; // null: a stream error
    } cases[] = {
        {"second item of type 2", Bytes().i32(2).item(1, "a").i32(2).i32(2).str("b").bytes,
         "Unknown data type 2 encountered"},
        {"count above what remains", Bytes().i32(1000).item(1, "a").bytes, "Invalid item count 1000."},
        {"count above the cap", Bytes().i32(CAudioParamData::kMaxItems + 1).bytes, "Invalid item count 1048577."},
        {"id 0", Bytes().i32(1).item(0, "a").bytes, "Invalid item id 0."},
        {"negative id", Bytes().i32(1).item(-5, "a").bytes, "Invalid item id -5."},
        {"id beyond the id range", Bytes().i32(1).item(0x40000000, "a").bytes, "Invalid item id 1073741824."},
        {"cut in a payload", std::vector<unsigned char>(Bytes().i32(1).i32(1).i32(1).i32(10).bytes), nullptr},
        {"nothing at all", {}, nullptr},
    };
    // Each case starts from a list holding only id 2 ("also") with last id 2. Expecting exactly
    // that afterwards shows a failed load changes nothing, even when earlier items in the input
    // were valid.
    for (const Case& c : cases) {
        CAudioParamData list;
        list.addString("kept");
        list.addString("also");
        list.removeItem(1);
        const std::vector<std::string> lines = load(list, c.bytes);
        ASSERT_FALSE(lines.empty()) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(lines.front(), c.message) << c.what;
        }
        // The chain's last line names the source location of the failure.
        EXPECT_EQ(lines.back().rfind("Sources/Audio/CAudioParamData( ", 0), 0u) << c.what;
        EXPECT_EQ(ids(list), std::vector<int>{2}) << c.what;
        EXPECT_EQ(str(list.getString(2)), "also") << c.what;
        EXPECT_EQ(list.getLastId(), 2) << c.what;
    }
}

} // namespace
} // namespace kor
