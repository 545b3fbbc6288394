// Change records: the stored form, the loader's checks of outside input, and the
// round trip of every field.
#include "Audio/Params/CAudioParamChangeData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ErrorChain.h"
#include "Support/TestStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kor;

namespace {

using kortest::ByteWriter;

// Stores the record, requires an empty error chain, and returns the bytes written.
std::vector<unsigned char> storeRecord(const CAudioParamChangeData& change) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(kortest::takeChain(change.store(out)), std::vector<std::string>{});
    return kortest::writtenBytes(out);
}

// Reads from a memory reader over the bytes. The result is an error chain handle, which the tests
// expect to be 0 on success.
unsigned long loadRecord(const std::vector<unsigned char>& bytes, CAudioParamChangeData::CLoader& loader,
                         CAudioParamChangeData& change) {
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    return loader.load(in, change);
}

// The arguments follow the order in which the fields appear in the stored bytes: group, first
// element, count, replace, element size, data type, revision.
CAudioParamChangeData record(int group, int first, int count, int replace, int size, int type, int revision,
                             const double* values, const CAudioParamData* items) {
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = first;
    change.count = count;
    change.replace = replace;
    change.elementSize = size;
    change.dataType = type;
    change.revision = revision;
    change.values = values;
    change.items = items;
    return change;
}

// Seven 32-bit fields make 28 bytes. A string record, even with no elements, adds 4 bytes, where
// the item count stands in the layout checked below.
TEST(CAudioParamChangeData, EmptyRecordsStoreTheirFixedFieldsOnly) {
    EXPECT_EQ(storeRecord(record(0, 0, 0, 0, 1, 0, 1, nullptr, nullptr)).size(), 28u);
    CAudioParamData items;
    EXPECT_EQ(storeRecord(record(0, 0, 0, 0, 1, 1, 1, nullptr, &items)).size(), 32u);
}

// Group 1, first element 2, count 1, replace 5, element size 1, data type 0 and revision 3, then
// one double. A replace flag of 5 loads as 1.
TEST(CAudioParamChangeData, ReplaceFlagReadsAsZeroOrOne) {
    CAudioParamChangeData::CLoader loader;
    CAudioParamChangeData change;
    const auto bytes = ByteWriter().i32(1).i32(2).i32(1).i32(5).i32(1).i32(0).i32(3).f64(0.5).bytes;
    ASSERT_EQ(loadRecord(bytes, loader, change), 0u);
    EXPECT_EQ(change.replace, 1);
    EXPECT_EQ(change.group, 1);
    EXPECT_EQ(change.firstElement, 2);
    EXPECT_EQ(change.revision, 3);
    ASSERT_NE(change.values, nullptr);
    EXPECT_EQ(change.values[0], 0.5);
}

// Two elements naming the same item are stored as two items with ids 1 and 2, each carrying
// "same". The stream holds one item per element, not one per distinct text.
TEST(CAudioParamChangeData, EqualTextsTravelAsTwoItems) {
    CAudioParamData items;
    const int id = items.addString(CString("same"));
    const double values[] = {double(id), double(id)};
    const auto bytes = storeRecord(record(0, 0, 2, 0, 1, 1, 1, values, &items));
    const auto expected = ByteWriter()
                              .i32(0).i32(0).i32(2).i32(0).i32(1).i32(1).i32(1)
                              .i32(1).i32(2)
                              .i32(2).i32(1).i32(1).str("same").i32(2).i32(1).str("same")
                              .bytes;
    EXPECT_EQ(bytes, expected);
}

// The loader renumbers items in the order their ids appear among the values. Id 7 becomes 1 and id
// 3 becomes 2, whatever order the item list uses, and the loaded values hold the new ids.
TEST(CAudioParamChangeData, LoadedStringsAreTheLoadersIdsInStreamOrder) {
    // Ids 7 and 3 in the stream, items listed in the other order.
    const auto bytes = ByteWriter()
                           .i32(0).i32(1).i32(2).i32(0).i32(1).i32(1).i32(4)
                           .i32(7).i32(3)
                           .i32(2).i32(3).i32(1).str("three").i32(7).i32(1).str("seven")
                           .bytes;
    CAudioParamChangeData::CLoader loader;
    CAudioParamChangeData change;
    ASSERT_EQ(loadRecord(bytes, loader, change), 0u);
    ASSERT_EQ(change.count, 2);
    EXPECT_EQ(change.values[0], 1.0);
    EXPECT_EQ(change.values[1], 2.0);
    EXPECT_EQ(kortest::str(change.items->getString(1)), "seven");
    EXPECT_EQ(kortest::str(change.items->getString(2)), "three");
}

// The cases cover element sizes 1, 2 and 6, group 9999, strings written at an offset with replace,
// and an empty string record.
TEST(CAudioParamChangeData, StoreThenLoadKeepsEveryField) {
    CAudioParamData items;
    const double texts[] = {double(items.addString(CString("a"))), double(items.addString(CString("bb"))),
                            double(items.addString(CString("")))};
    const double reals[] = {1.5, -2.25, 1e300, 0.0, -0.0, 7.0};
    const CAudioParamChangeData cases[] = {
        record(0, 0, 6, 1, 1, 0, 1, reals, nullptr),
        record(3, 2, 3, 0, 2, 0, 7, reals, nullptr),
        record(9999, 0, 1, 1, 6, 0, 2, reals, nullptr),
        record(1, 4, 3, 1, 1, 1, 5, texts, &items),
        record(2, 0, 0, 0, 1, 1, 1, nullptr, &items),
    };
    for (const CAudioParamChangeData& original : cases) {
        CAudioParamChangeData::CLoader loader;
        CAudioParamChangeData loaded;
        ASSERT_EQ(loadRecord(storeRecord(original), loader, loaded), 0u);
        EXPECT_EQ(loaded.group, original.group);
        EXPECT_EQ(loaded.firstElement, original.firstElement);
        EXPECT_EQ(loaded.count, original.count);
        EXPECT_EQ(loaded.replace, original.replace);
        EXPECT_EQ(loaded.elementSize, original.elementSize);
        EXPECT_EQ(loaded.dataType, original.dataType);
        EXPECT_EQ(loaded.revision, original.revision);
        // Strings compare by text, since the loader picks its own ids. Reals compare by their 8
        // bytes, because EXPECT_EQ would take -0.0 as equal to 0.0.
        for (int i = 0; i < original.count * original.elementSize; ++i) {
            if (original.isStringData())
                EXPECT_EQ(kortest::str(loaded.items->getString(valueToItemId(loaded.values[i]))),
                          kortest::str(items.getString(valueToItemId(original.values[i]))));
            else
                EXPECT_EQ(std::memcmp(&loaded.values[i], &original.values[i], 8), 0);
        }
        // Stored again, the record gives the same bytes.
        EXPECT_EQ(storeRecord(loaded), storeRecord(original));
    }
}

// Id 4 names no item in an empty CAudioParamData, so the store fails and puts the value in the
// message.
TEST(CAudioParamChangeData, StoreOfAStringWithoutItsItemFails) {
    CAudioParamData items;
    const double values[] = {4.0};
    CMemoryWriteBuffer out;
    const auto chain = kortest::takeChain(record(0, 0, 1, 0, 1, 1, 1, values, &items).store(out));
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "Value 4 names no string item.");
}

// values starts out pointing at the loader, a non-null address. Each case therefore also shows
// that a failed load leaves values and items null.
TEST(CAudioParamChangeData, BadCountsFailBeforeAnythingIsSized) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    } cases[] = {
        {"negative count", ByteWriter().i32(0).i32(0).i32(-1).i32(0).i32(1).i32(0).i32(1).bytes,
         "Invalid element count -1."},
        {"count beyond the bytes", ByteWriter().i32(0).i32(0).i32(1000).i32(0).i32(1).i32(0).i32(1).f64(1).bytes,
         "Invalid element count 1000."},
        {"count beyond the cap", ByteWriter().i32(0).i32(0).i32(0x40000000).i32(0).i32(2).i32(0).i32(1).bytes,
         "Invalid element count 1073741824."},
        {"element size 0", ByteWriter().i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).bytes,
         "Invalid element size 0."},
        {"element size 257", ByteWriter().i32(0).i32(0).i32(0).i32(0).i32(257).i32(0).i32(1).bytes,
         "Invalid element size 257."},
        {"string of element size 2", ByteWriter().i32(0).i32(0).i32(0).i32(0).i32(2).i32(1).i32(1).i32(0).bytes,
         "Invalid element size 2."},
        {"id missing from the items",
         ByteWriter().i32(0).i32(0).i32(1).i32(0).i32(1).i32(1).i32(1).i32(2).i32(1).i32(1).i32(1).str("x").bytes,
         "Unknown item id 2."},
    };
    // Worked example, "count beyond the bytes": 1000 elements need 8000 bytes of doubles but only
    // one double follows, so the count is refused before any storage is sized. Element sizes 0 and
    // 257 are both refused, and string data refuses size 2.
    for (const Case& c : cases) {
        CAudioParamChangeData::CLoader loader;
        CAudioParamChangeData change;
        change.values = reinterpret_cast<const double*>(&loader);
        const auto chain = kortest::takeChain(loadRecord(c.bytes, loader, change));
        ASSERT_FALSE(chain.empty()) << c.what;
        EXPECT_EQ(chain[0], c.message) << c.what;
        EXPECT_EQ(change.values, nullptr) << c.what;
        EXPECT_EQ(change.items, nullptr) << c.what;
    }
}

// Every prefix shorter than the stored record, from 0 bytes upward, must produce an error chain
// rather than a partial record.
TEST(CAudioParamChangeData, TruncatedRecordFailsAtEveryLength) {
    CAudioParamData items;
    const double values[] = {double(items.addString(CString("text")))};
    const auto full = storeRecord(record(1, 0, 1, 0, 1, 1, 1, values, &items));
    for (std::size_t length = 0; length < full.size(); ++length) {
        const std::vector<unsigned char> cut(full.begin(), full.begin() + static_cast<long>(length));
        CAudioParamChangeData::CLoader loader;
        CAudioParamChangeData change;
        EXPECT_FALSE(kortest::takeChain(loadRecord(cut, loader, change)).empty()) << length;
    }
}

} // namespace
