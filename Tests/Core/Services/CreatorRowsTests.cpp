// Creator rows and the joining of folders' tables into one creator table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Services/CreatorRows.h"

using namespace kor;

namespace {

// A class with a registration of its own, and one derived from it that has a
// create of its own but no registration.
class CMarked : public CObject {
public:
    // CMarked registers its own "marked" event on top of CObject's handlers. That makes its
    // registerHandlers a distinct function that the tests can match.
    static CObject* create(const CObjectHandlers* handlers) {
        auto* object = new CMarked;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) {
        CObject::registerHandlers(table);
        table.regEvent(CString("marked"),
                       static_cast<CEventHandlerProc>([](CObject*) -> unsigned long { return 0; }));
    }
};

class CMarkedChild : public CMarked {
public:
    // CMarkedChild declares create but no registerHandlers. So a lookup of
    // CMarkedChild::registerHandlers finds CMarked's.
    static CObject* create(const CObjectHandlers* handlers) {
        auto* object = new CMarkedChild;
        object->setHandlers(handlers);
        return object;
    }
};

// Walks the rows up to the first one whose create is null, which is the end row that joinCreators
// appends.
std::vector<std::string> tagsOf(const CApplication::CCreatorEntry* table) {
    std::vector<std::string> tags;
    for (const CApplication::CCreatorEntry* row = table; row->create != nullptr; ++row)
        tags.push_back(row->tag);
    return tags;
}

TEST(CreatorRows, ARowNamesTheClassCreateAndItsOwnOrInheritedRegistration) {
    // creatorRow<T> stores the tag, T::create and whatever registerHandlers lookup finds in T.
    // Every check here runs on constexpr rows.
    constexpr auto own = creatorRow<CMarked>("test:marked");
    EXPECT_STREQ(own.tag, "test:marked");
    EXPECT_EQ(own.create, &CMarked::create);
    EXPECT_EQ(own.registerHandlers, &CMarked::registerHandlers);

    constexpr auto inherited = creatorRow<CMarkedChild>("test:child");
    EXPECT_EQ(inherited.create, &CMarkedChild::create);
    EXPECT_EQ(inherited.registerHandlers, &CMarked::registerHandlers);

    // A second template argument chooses the class whose registerHandlers goes into the row, while
    // create still comes from the first argument.
    constexpr auto named = creatorRow<CMarkedChild, CObject>("test:child-plain");
    EXPECT_EQ(named.create, &CMarkedChild::create);
    EXPECT_EQ(named.registerHandlers, &CObject::registerHandlers);
}

// Byte order: upper case before lower case, a tag before the longer tags it begins.
TEST(CreatorRows, JoinedTablesHoldEveryRowInByteOrderOfTheTagsAndEndWithANullRow) {
    constexpr std::array first = {creatorRow<CObject>("audio:modMeter"), creatorRow<CObject>("ui:view"),
                                  creatorRow<CObject>("audio:mod")};
    constexpr std::array second = {creatorRow<CMarked>("audio:modMSCoder"), creatorRow<CObject>("brushset")};
    constexpr std::array third = {creatorRow<CMarkedChild>("ui:view-state"),
                                  creatorRow<CObject>("core:object")};
    // The three tables hold 7 rows in total, and the end row makes 8.
    constexpr auto joined = joinCreators(first, second, third);
    static_assert(joined.size() == 8);

    // Sorting is by bytes. "audio:modMSCoder" comes before "audio:modMeter" because 'S' (0x53) is
    // below 'e' (0x65). "audio:mod" comes first because it is a prefix of both.
    EXPECT_EQ(tagsOf(joined.data()),
              (std::vector<std::string>{"audio:mod", "audio:modMSCoder", "audio:modMeter", "brushset",
                                        "core:object", "ui:view", "ui:view-state"}));
    // Each row keeps its own create and registerHandlers after sorting. Index 1 is the CMarked row
    // and index 6 the CMarkedChild row "ui:view-state".
    EXPECT_EQ(joined[1].create, &CMarked::create);
    EXPECT_EQ(joined[1].registerHandlers, &CMarked::registerHandlers);
    EXPECT_EQ(joined[6].create, &CMarkedChild::create);
    EXPECT_EQ(joined[7].tag, nullptr);
    EXPECT_EQ(joined[7].create, nullptr);
    EXPECT_EQ(joined[7].registerHandlers, nullptr);
}

TEST(CreatorRows, PlaceBeforeMovesOneRowInFrontOfAnotherAndKeepsTheRest) {
    // The five rows, already in byte order, give a joined table a, b, c, d, e followed by the end
    // row.
    constexpr auto joined =
        joinCreators(std::array{creatorRow<CObject>("a"), creatorRow<CObject>("b"), creatorRow<CObject>("c"),
                                creatorRow<CObject>("d"), creatorRow<CObject>("e")});
    struct Case {
        const char* tag;
        const char* anchor;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"e", "b", {"a", "e", "b", "c", "d"}}, // a later row moves up
        {"a", "d", {"b", "c", "a", "d", "e"}}, // an earlier row moves down
        {"c", "d", {"a", "b", "c", "d", "e"}}, // already in place
        {"d", "a", {"d", "a", "b", "c", "e"}}, // to the front
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " before " + c.anchor);
        // placeBefore returns a new table with the row for c.tag moved just in front of c.anchor.
        // All other rows keep their order, and the end row stays last.
        const auto placed = placeBefore(joined, c.tag, c.anchor);
        EXPECT_EQ(tagsOf(placed.data()), c.expected);
        EXPECT_EQ(placed.back().create, nullptr);
    }
    // At compile time, as the product's table is placed.
    static_assert(placeBefore(joined, "e", "b")[1].tag[0] == 'e');
}

TEST(CreatorRows, UniqueTagsAreToldFromATagEnteredTwice) {
    constexpr auto unique =
        joinCreators(std::array{creatorRow<CObject>("test:a"), creatorRow<CObject>("test:ab")},
                     std::array{creatorRow<CMarked>("test:b")});
    // "test:a" and "test:ab" are different tags even though one begins the other.
    static_assert(hasUniqueTags(unique));
    // The same tag in two folders' tables, with different classes.
    constexpr auto twice =
        joinCreators(std::array{creatorRow<CObject>("test:a"), creatorRow<CObject>("test:b")},
                     std::array{creatorRow<CMarked>("test:a")});
    // A tag listed in two tables makes hasUniqueTags false, even when the rows name different
    // classes. Both results are checked at compile time and again at run time.
    static_assert(!hasUniqueTags(twice));
    EXPECT_TRUE(hasUniqueTags(unique));
    EXPECT_FALSE(hasUniqueTags(twice));
}

} // namespace
