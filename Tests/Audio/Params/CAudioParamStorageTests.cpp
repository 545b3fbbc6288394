// Parameter storages: changes (layout checks, gap fill, replace, resets), string
// items, copies, the stored form and loads of bad input.
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ErrorChain.h"
#include "Support/TestStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace kor;

namespace {

using kortest::ByteWriter;

// count is the number of elements, the value count divided by element size. values points into the
// caller's vector, which must stay alive until setElements runs, and an empty vector gives a null
// pointer.
CAudioParamChangeData change(int group, int first, const std::vector<double>& values, bool replace = false,
                             int size = 1, int revision = 1) {
    CAudioParamChangeData c;
    c.group = group;
    c.firstElement = first;
    c.count = static_cast<int>(values.size()) / size;
    c.replace = replace ? 1 : 0;
    c.elementSize = size;
    c.dataType = 0;
    c.revision = revision;
    c.values = values.empty() ? nullptr : values.data();
    return c;
}

// Reads element count times element size values. An empty group returns an empty vector without
// reading its pointer, which may be null.
std::vector<double> group(const CAudioParamStorage& s, int g) {
    const double* v = s.getGroupValues(g);
    const int n = s.getElementCount(g) * s.info.elementSize;
    return n > 0 ? std::vector<double>(v, v + n) : std::vector<double>{};
}

// Each element of a string storage holds an item id as a double, and the text is looked up in the
// storage's own item table.
std::vector<std::string> texts(const CAudioParamStorage& s, int g) {
    std::vector<std::string> out;
    for (int i = 0; i < s.getElementCount(g); ++i)
        out.push_back(kortest::str(s.getString(s.getGroupValues(g)[i])));
    return out;
}

// A real storage of element size `size`, revision 1, with default elements.
void setUpReal(CAudioParamStorage& s, const std::vector<double>& defaults, int size = 1) {
    // The fields are element size, data type 0 and revision 1. The default count passed is a value
    // count, so with size 2 the values {-1, -1} make one default element.
    s.setInfo({size, 0, 1});
    s.setDefElements(defaults.data(), static_cast<int>(defaults.size()), nullptr);
}

// A string storage, revision 1, whose elements hold the texts given.
void setUpStrings(CAudioParamStorage& s, int g, const std::vector<const char*>& words) {
    s.setInfo({1, 1, 1});
    // The ids come from a separate item table carried by the change, and a replacing change makes
    // the group hold exactly these words.
    CAudioParamData items;
    std::vector<double> ids;
    for (const char* w : words)
        ids.push_back(items.addString(CString(w)));
    CAudioParamChangeData c = change(g, 0, ids, true);
    c.dataType = 1;
    c.items = &items;
    s.setElements(c);
}

std::vector<unsigned char> stored(const CAudioParamStorage& s, int g) {
    CMemoryWriteBuffer out;
    // g picks one group, and -1 stores every group.
    EXPECT_EQ(kortest::takeChain(s.store(out, g)), std::vector<std::string>{});
    return kortest::writtenBytes(out);
}

std::vector<std::string> loadInto(CAudioParamStorage& s, const std::vector<unsigned char>& bytes) {
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    return kortest::takeChain(s.load(in));
}

TEST(CAudioParamStorage, ChangesOfAnotherLayoutOrBeforeAnInfoAreIgnored) {
    const std::vector<double> v{1.0};
    CAudioParamStorage bare;
    // Without setInfo a change has no layout to match and adds nothing.
    bare.setElements(change(0, 0, v));
    EXPECT_EQ(bare.getGroupCount(), 0);

    CAudioParamStorage s;
    setUpReal(s, {0.0});
    // A change must match the storage's revision and element size. Revision 2 and element size 2
    // are both dropped, and only the matching change creates group 0.
    s.setElements(change(0, 0, v, false, 1, 2));
    s.setElements(change(0, 0, {1.0, 2.0}, false, 2, 1));
    EXPECT_EQ(s.getGroupCount(), 0);
    s.setElements(change(0, 0, v));
    EXPECT_EQ(group(s, 0), v);
}

TEST(CAudioParamStorage, OutOfRangeChangesAreIgnored) {
    const std::vector<double> v{1.0};
    struct Case {
        const char* what;
        CAudioParamChangeData c;
    } cases[] = {
        {"negative group", change(-1, 0, v)},
        {"negative first element", change(0, -1, v)},
        {"group 4096", change(4096, 0, v)},
        {"first element beyond 32-bit sizes", change(0, 0x7FFFFFF0, v)},
    };
    // Groups from 4096 up, negative indexes, and a first element near the int limit, where adding
    // the count would overflow, are each dropped before any group is added. A negative count is
    // dropped as well.
    for (Case& c : cases) {
        CAudioParamStorage s;
        setUpReal(s, {0.0});
        s.setElements(c.c);
        EXPECT_EQ(s.getGroupCount(), 0) << c.what;
    }
    CAudioParamStorage s;
    setUpReal(s, {0.0});
    CAudioParamChangeData negative = change(0, 0, v);
    negative.count = -2;
    s.setElements(negative);
    EXPECT_EQ(s.getGroupCount(), 0);
}

TEST(CAudioParamStorage, AChangeBeyondTheLastGroupAddsEmptyGroups) {
    CAudioParamStorage s;
    setUpReal(s, {0.0});
    // The change at group 1 also adds an empty group 0, and the one at group 5 adds empty groups 2
    // to 4, so the count is 6.
    s.setElements(change(1, 0, {1.0}));
    s.setElements(change(5, 0, {7.0, 8.0}));
    ASSERT_EQ(s.getGroupCount(), 6);
    for (int g = 2; g < 5; ++g)
        EXPECT_EQ(s.getElementCount(g), 0) << g;
    EXPECT_EQ(group(s, 5), (std::vector<double>{7.0, 8.0}));
}

TEST(CAudioParamStorage, GapsFillFromTheDefaultElements) {
    struct Case {
        std::vector<double> defaults;
        std::vector<double> expected;
    } cases[] = {
        {{10, 11, 20, 21, 30, 31}, {10, 11, 20, 21, 30, 31, 1, 2}},
        {{10, 11, 20, 21}, {10, 11, 20, 21, 10, 11, 1, 2}},
        {{10, 11}, {10, 11, 10, 11, 10, 11, 1, 2}},
    };
    for (const Case& c : cases) {
        CAudioParamStorage s;
        setUpReal(s, c.defaults, 2);
        // The change starts at element 3 of an empty group, so elements 0 to 2 come from the
        // default elements, taken in turn and started over when they run out. With two defaults
        // the gap reads 10,11,20,21,10,11.
        s.setElements(change(0, 3, {1, 2}, false, 2));
        EXPECT_EQ(group(s, 0), c.expected);
    }
}

TEST(CAudioParamStorage, ReplaceEndsTheGroupAfterTheChange) {
    for (bool replace : {false, true}) {
        CAudioParamStorage s;
        setUpReal(s, {0.0});
        s.setElements(change(0, 0, {1, 2, 3, 4, 5}));
        // Without replace, elements past the change keep their values. With replace, the group is
        // cut right after the last changed element, so 3, 4 and 5 go.
        s.setElements(change(0, 0, {8, 9}, replace));
        EXPECT_EQ(group(s, 0), replace ? (std::vector<double>{8, 9}) : (std::vector<double>{8, 9, 3, 4, 5}));
    }
}

TEST(CAudioParamStorage, AStringChangeRemovesExactlyTheReplacedItem) {
    CAudioParamStorage s;
    setUpStrings(s, 0, {"a", "b", "c"});
    const std::vector<double> before = group(s, 0);
    CAudioParamData items;
    const std::vector<double> ids{double(items.addString(CString("B")))};
    CAudioParamChangeData c = change(0, 1, ids);
    c.dataType = 1;
    c.items = &items;
    // Only the item of the overwritten element is dropped, so the table stays at three items and
    // the untouched elements keep their ids.
    s.setElements(c);
    EXPECT_EQ(texts(s, 0), (std::vector<std::string>{"a", "B", "c"}));
    EXPECT_EQ(s.data.getCount(), 3);
    EXPECT_FALSE(s.data.hasItem(valueToItemId(before[1])));
    EXPECT_EQ(s.getGroupValues(0)[0], before[0]);
    EXPECT_EQ(s.getGroupValues(0)[2], before[2]);
}

TEST(CAudioParamStorage, TheResetGroupStartsOverWithTheChangesDefaults) {
    CAudioParamStorage s;
    setUpReal(s, {0.0});
    s.setElements(change(0, 0, {1, 2}));
    const std::vector<double> defaults{4, 5, 6};
    // kResetGroup is a group value of its own. The change clears every group, takes its revision
    // 7, and its values become the new default elements.
    CAudioParamChangeData reset = change(CAudioParamChangeData::kResetGroup, 0, defaults, true, 1, 7);
    s.setElements(reset);
    EXPECT_EQ(s.getGroupCount(), 0);
    EXPECT_EQ(s.info.revision, 7);
    EXPECT_EQ(s.getDefElementCount(), 3);
    EXPECT_EQ(s.getDefElement(2)[0], 6.0);
}

TEST(CAudioParamStorage, ClampValuesUsesTheRangeBetweenMinimumAndMaximum) {
    CAudioParamStorage s;
    setUpReal(s, {0.0, 0.0}, 2);
    s.setElements(change(0, 0, {-5, 50, 3, std::numeric_limits<double>::quiet_NaN(), 20, -1}, false, 2));
    CAudioParamInfo description;
    description.minValues.add(10.0); // above its maximum
    description.minValues.add(-1.0);
    description.maxValues.add(0.0);
    description.maxValues.add(1.0);
    // Each position is clamped between the smaller and larger of its bounds. Position 0, with 10
    // above 0, uses 0..10, so -5 becomes 0 and 20 becomes 10. Position 1 uses -1..1, so 50 becomes
    // 1 and NaN becomes the lower bound -1.
    s.clampValues(description);
    EXPECT_EQ(group(s, 0), (std::vector<double>{0, 1, 3, -1, 10, -1}));
}

TEST(CAudioParamStorage, CopyIsIndependentAndCopiesItems) {
    CAudioParamStorage source;
    setUpStrings(source, 1, {"x", "y"});
    CAudioParamStorage target;
    // copy takes the layout, the groups and the items, so clearing the source afterward leaves the
    // target's texts.
    target.copy(source);
    EXPECT_EQ(target.getGroupCount(), 2);
    EXPECT_EQ(texts(target, 1), (std::vector<std::string>{"x", "y"}));
    source.clear();
    EXPECT_EQ(texts(target, 1), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(target.info, (CAudioParamStorageInfo{1, 1, 1}));
}

// Groups of a real storage of element size 2, made by replacing changes.
void fillGroups(CAudioParamStorage& s, const std::vector<std::vector<double>>& groups) {
    // Each group is written by a replacing change at element 0, so a group ends exactly at the end
    // of its list.
    for (int g = 0; g < static_cast<int>(groups.size()); ++g)
        s.setElements(change(g, 0, groups[static_cast<std::size_t>(g)], true, 2));
}

TEST(CAudioParamStorage, CopyGroupsOfRealValuesGivesTheSourcesGroupsWhateverTheTargetHeld) {
    // The 40 values are 20 elements of size 2.
    const std::vector<double> many(40, 2.5); // more than a smaller array has room for
    const std::vector<std::vector<std::vector<double>>> shapes = {
        {},
        {{1, 2}},
        {{1, 2}, {}, {3, 4, 5, 6}},
        {many, {7, 8}},
        {{}, {}, {}, {}, many},
    };
    // Every held shape is copied over by every wanted shape, so target groups grow, shrink, empty
    // out and disappear in all combinations.
    for (const auto& held : shapes) {
        for (const auto& wanted : shapes) {
            CAudioParamStorage source;
            setUpReal(source, {9, 9}, 2);
            fillGroups(source, wanted);
            CAudioParamStorage target;
            setUpReal(target, {-1, -1}, 2);
            fillGroups(target, held);
            // copyGroups replaces the groups only. The target's default element -1 stays, and the
            // source's 9 is not taken.
            target.copyGroups(source);
            ASSERT_EQ(target.getGroupCount(), static_cast<int>(wanted.size()));
            for (int g = 0; g < target.getGroupCount(); ++g) {
                EXPECT_EQ(group(target, g), wanted[static_cast<std::size_t>(g)]) << "group " << g;
                // A group without elements holds no array, as a group made anew.
                EXPECT_EQ(target.getGroupValues(g) == nullptr, wanted[static_cast<std::size_t>(g)].empty());
            }
            EXPECT_EQ(target.getDefElementCount(), 1);
            EXPECT_EQ(target.getDefElement(0)[0], -1.0);
            // The copy is the target's own.
            source.setElements(change(0, 0, {0, 0}, true, 2));
            if (!wanted.empty())
                EXPECT_EQ(group(target, 0), wanted[0]);
        }
    }
}

TEST(CAudioParamStorage, StoreOfOneGroupLoadsAsGroupZero) {
    CAudioParamStorage s;
    setUpReal(s, {0.0});
    s.setElements(change(0, 0, {1}));
    s.setElements(change(2, 0, {5, 6}));
    const auto bytes = stored(s, 2);
    // The bytes are version, element size and data type, a group count of 1, then the element
    // count and values of group 2 alone. The group index is not written, so the load puts the
    // group at 0.
    EXPECT_EQ(bytes, ByteWriter().i32(1).i32(1).i32(0).i32(1).i32(2).f64(5).f64(6).bytes);
    CAudioParamStorage loaded;
    setUpReal(loaded, {0.0});
    ASSERT_EQ(loadInto(loaded, bytes), std::vector<std::string>{});
    EXPECT_EQ(loaded.getGroupCount(), 1);
    EXPECT_EQ(group(loaded, 0), (std::vector<double>{5, 6}));
}

TEST(CAudioParamStorage, EqualStringsStoreOneItemPerElement) {
    CAudioParamStorage s;
    setUpStrings(s, 0, {"same", "same", "same"});
    const auto expected = ByteWriter()
                              .i32(1).i32(1).i32(1).i32(1)
                              .i32(3).i32(1).i32(1).str("same").i32(2).i32(1).str("same").i32(3).i32(1).str("same")
                              .i32(3).i32(1).i32(2).i32(3)
                              .bytes;
    // Equal strings are not merged. Each element gets its own item, ids 1 to 3, each with type 1
    // and its text, followed by the element count and the ids.
    EXPECT_EQ(stored(s, -1), expected);
}

TEST(CAudioParamStorage, StoreThenLoadGivesTheSameValuesAndBytes) {
    CAudioParamStorage real;
    setUpReal(real, {0.0, 0.0}, 2);
    real.setElements(change(0, 0, {1, 2, 3, 4}, false, 2));
    // Group 3 holds -0.0 and 1e-300, and groups 1 and 2 are left empty, so the round trip covers
    // empty groups, a signed zero and a tiny value.
    real.setElements(change(3, 0, {-0.0, 1e-300}, false, 2));
    CAudioParamStorage strings;
    setUpStrings(strings, 2, {"p", "", "q"});
    for (CAudioParamStorage* s : {&real, &strings}) {
        const auto bytes = stored(*s, -1);
        CAudioParamStorage loaded;
        // The loader takes the source's info first, because a load into another layout is refused.
        loaded.setInfo(s->info);
        ASSERT_EQ(loadInto(loaded, bytes), std::vector<std::string>{});
        ASSERT_EQ(loaded.getGroupCount(), s->getGroupCount());
        EXPECT_EQ(stored(loaded, -1), bytes);
    }
    CAudioParamStorage loaded;
    loaded.setInfo(strings.info);
    ASSERT_EQ(loadInto(loaded, stored(strings, -1)), std::vector<std::string>{});
    // The empty string survives as its own item.
    EXPECT_EQ(texts(loaded, 2), (std::vector<std::string>{"p", "", "q"}));
}

TEST(CAudioParamStorage, FailedLoadsReportAndChangeNothing) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool stringStorage;
        std::string message;
    } cases[] = {
        {"version 2, real", ByteWriter().i32(2).bytes, false, "Unsupported data set version 2."},
        {"version 2, string", ByteWriter().i32(2).bytes, true, "Unsupported data set version 2."},
        {"element size 2 into 1", ByteWriter().i32(1).i32(2).i32(0).i32(0).bytes, false,
         "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."},
        {"negative group count", ByteWriter().i32(1).i32(1).i32(0).i32(-1).bytes, false, "Invalid group count -1."},
        {"group count 4097", ByteWriter().i32(1).i32(1).i32(0).i32(4097).bytes, false, "Invalid group count 4097."},
        {"negative element count", ByteWriter().i32(1).i32(1).i32(0).i32(1).i32(-3).bytes, false,
         "Invalid element count -3."},
        {"elements beyond the bytes", ByteWriter().i32(1).i32(1).i32(0).i32(1).i32(100).f64(1).bytes, false,
         "Invalid element count 100."},
        {"truncated second group", ByteWriter().i32(1).i32(1).i32(0).i32(2).i32(1).f64(9).bytes, false, ""},
        {"unknown item id",
         ByteWriter().i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).str("t").i32(1).i32(2).bytes, true,
         "Unknown item id 2."},
    };
    // A stored element size 2 does not fit a storage of size 1, and group counts above 4096 are
    // refused. Element counts are checked against the bytes left. A truncated second group fails
    // in the stream with no message of its own, hence its empty text.
    for (const Case& c : cases) {
        CAudioParamStorage s;
        if (c.stringStorage) {
            setUpStrings(s, 1, {"keep", "these"});
        } else {
            setUpReal(s, {0.0});
            s.setElements(change(0, 0, {4, 5}));
            s.setElements(change(1, 0, {6}));
        }
        // The store before the load is the reference: a refused load must leave the storage byte
        // for byte as it was.
        const auto before = stored(s, -1);
        const auto chain = loadInto(s, c.bytes);
        ASSERT_FALSE(chain.empty()) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(chain[0], c.message) << c.what;
        }
        // Every failed load ends with the storage's location line.
        EXPECT_EQ(chain.back().rfind("Sources/Audio/CAudioParamStorage", 0), 0u) << c.what;
        EXPECT_EQ(stored(s, -1), before) << c.what;
    }
}

TEST(CAudioParamStorage, CopyParamInfoBuildsDescribedGroupsFromDefaults) {
    CAudioParamInfo description;
    description.storageInfo = {1, 0, 3};
    for (const std::vector<double>& defaults : {std::vector<double>{1, 2, 3}, std::vector<double>{4}}) {
        CAudioParamInfo::CValueArray& array = description.defValues.add();
        array.realloc(static_cast<int>(defaults.size()));
        for (std::size_t i = 0; i < defaults.size(); ++i)
            array[static_cast<int>(i)] = defaults[i];
    }
    CAudioParamStorage all;
    // -1 and -1 build every described group from its defaults and take the description's revision
    // 3.
    all.copyParamInfo(description, -1, -1);
    EXPECT_EQ(all.info.revision, 3);
    EXPECT_EQ(all.getGroupCount(), 2);
    EXPECT_EQ(group(all, 0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(group(all, 1), (std::vector<double>{4}));
    CAudioParamStorage one;
    // With 0 and 1 only group 0 is built, holding its first two defaults {1, 2}.
    one.copyParamInfo(description, 0, 1);
    EXPECT_EQ(one.getGroupCount(), 1);
    EXPECT_EQ(group(one, 0), (std::vector<double>{1, 2}));
}

} // namespace
