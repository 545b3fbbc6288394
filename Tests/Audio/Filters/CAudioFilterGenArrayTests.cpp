// Generator arrays: slots by index, gaps, replacements, and the items they refuse.
#include "Support/FilterGeneratorTree.h"

#include <gtest/gtest.h>

namespace {

using namespace kor;
using kortest::GeneratorTree;

// The fixture builds 'flt' with two generators, named from arrays as "flt.one" and "flt.two".
class GeneratorArray : public ::testing::Test {
protected:
    void SetUp() override {
        flt = tree.make<CObject>(tree.root, "core:object", "flt");
        one = tree.make<CAudioFilterGen>(flt, "audio:fltgen-bypass", "one");
        two = tree.make<CAudioFilterGen>(flt, "audio:fltgen-lphp1", "two", {{"type", "1"}, {"use-gain", "true"}});
        // Only 'two' carries attributes that could be refused, so it gets the checked assertion
        // with the tree's message.
        ASSERT_NE(two, nullptr) << tree.message();
    }

    // An array with one item per (fltgen, index); null index: attribute missing.
    const CAudioFilterGenArray* array(std::initializer_list<std::pair<const char*, const char*>> items) {
        // open and close bracket the items. dynamic_cast gives null if close returns no array.
        CObject* a = tree.open(tree.root, "audio:fltgen-array", "arr");
        for (const auto& [fltgen, index] : items) {
            const bool made = index ? tree.make<CObject>(a, "audio:fltgen-array-item", "item",
                                                         {{"fltgen", fltgen}, {"index", index}}) != nullptr
                                    : tree.make<CObject>(a, "audio:fltgen-array-item", "item", {{"fltgen", fltgen}}) != nullptr;
            // The first refused item makes the helper return null.
            if (!made)
                return nullptr;
        }
        return dynamic_cast<const CAudioFilterGenArray*>(tree.close(a));
    }

    GeneratorTree tree;
    CObject* flt = nullptr;
    const CAudioFilterGen* one = nullptr;
    const CAudioFilterGen* two = nullptr;
};

// The count is the largest index plus one, so index 2 gives 3 slots. Gaps, index 3 and index -1
// read as null.
TEST_F(GeneratorArray, SlotsFollowTheIndicesWithGapsLeftEmpty) {
    const CAudioFilterGenArray* a = array({{"flt.one", "0"}, {"flt.two", "2"}});
    ASSERT_NE(a, nullptr) << tree.message();
    EXPECT_EQ(a->getCount(), 3);
    EXPECT_EQ(a->getFilterGenerator(0), one);
    EXPECT_EQ(a->getFilterGenerator(1), nullptr);
    EXPECT_EQ(a->getFilterGenerator(2), two);
    EXPECT_EQ(a->getFilterGenerator(3), nullptr);
    EXPECT_EQ(a->getFilterGenerator(-1), nullptr);
}

// Index 1 appears twice and the later item wins. -2 is accepted but takes no slot, while -1 is
// refused below, so the count 2 comes from index 1.
TEST_F(GeneratorArray, ALaterItemReplacesAnEarlierOneAndNegativeIndicesTakeNoSlot) {
    const CAudioFilterGenArray* a = array({{"flt.one", "1"}, {"flt.two", "-2"}, {"flt.two", "1"}});
    ASSERT_NE(a, nullptr) << tree.message();
    EXPECT_EQ(a->getCount(), 2);
    EXPECT_EQ(a->getFilterGenerator(0), nullptr);
    EXPECT_EQ(a->getFilterGenerator(1), two);
}

// 1023 is the largest index accepted (1024 is refused below), and it sizes the array to 1024
// slots.
TEST_F(GeneratorArray, TheLargestIndexSizesTheArray) {
    const CAudioFilterGenArray* a = array({{"flt.two", "1023"}});
    ASSERT_NE(a, nullptr) << tree.message();
    EXPECT_EQ(a->getCount(), 1024);
    EXPECT_EQ(a->getFilterGenerator(1023), two);
    for (int i = 0; i < 1023; ++i)
        ASSERT_EQ(a->getFilterGenerator(i), nullptr) << i;
}

TEST_F(GeneratorArray, ItemsRefuseBadIndicesParentsAndGenerators) {
    struct Case {
        const char* fltgen;
        const char* index; // null: missing
        const char* message;
    };
    const Case cases[] = {
        {"flt.one", "-1", "Invalid audio filter index '-1' specified "},
        {"flt.one", nullptr, "Invalid audio filter index '' specified "},
        {"flt.one", "1024", "Invalid audio filter index '1024' specified "},
        {"flt.one", "2147483647", "Invalid audio filter index '2147483647' specified "},
        {"flt", "0", "Name attribute 'fltgen' refers to object 'flt' ('flt') of incompatible type."},
        {"", "0", "Object name attribute 'fltgen' cannot be empty."},
        {"flt.three", "0", "Name attribute 'fltgen' refers to a non-existent object 'flt.three' ('flt.three')"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(array({{c.fltgen, c.index}}), nullptr) << c.message;
        EXPECT_EQ(tree.message(), c.message);
        ASSERT_GE(tree.errors.size(), 2u);
    }
    // An item outside an array.
    EXPECT_EQ(tree.make<CObject>(flt, "audio:fltgen-array-item", "item", {{"fltgen", "flt.one"}, {"index", "0"}}), nullptr);
    EXPECT_EQ(tree.message(), "CAudioFilterGenArray class parent expected.");
    // The second error entry names the source file of the class that refused the item.
    EXPECT_NE(tree.errors[1].find("Sources/Audio/Filters/CAudioFilterGenArray"), std::string::npos);
}

// Children that are not items are skipped even when they carry an index. Item index 1 alone gives
// a count of 2.
TEST_F(GeneratorArray, OtherChildrenAreIgnored) {
    CObject* a = tree.open(tree.root, "audio:fltgen-array", "arr");
    ASSERT_NE(tree.make<CObject>(a, "core:object", "note", {{"index", "0"}}), nullptr);
    ASSERT_NE(tree.make<CObject>(a, "audio:fltgen-array-item", "item", {{"fltgen", "flt.two"}, {"index", "1"}}), nullptr);
    const auto* arr = dynamic_cast<const CAudioFilterGenArray*>(tree.close(a));
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr->getCount(), 2);
    EXPECT_EQ(arr->getFilterGenerator(0), nullptr);
    EXPECT_EQ(arr->getFilterGenerator(1), two);
}

} // namespace
