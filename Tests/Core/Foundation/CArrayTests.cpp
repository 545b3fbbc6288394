/*
 * Tests of the foundation containers. CArray grows to twice its count plus one, using an inline
 * store until the items no longer fit and a pooled block after that. CInitArray builds and
 * destroys its items in place. CStructArray holds each item behind a pointer, so items keep their
 * addresses. CBuffer handles inline and pooled storage, takeOver, realloc and copying. CPtrKeeper
 * owns and deletes one object, and cptr compares addresses without owning anything. Tracked and
 * Watched log their destruction into globals, so tests can check the order and number of
 * deletions.
 */
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CPair.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Foundation/cptr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kor::CArray;
using kor::CBuffer;
using kor::CInitArray;
using kor::CMemoryBlockPoolAllocator;
using kor::CStructArray;

namespace {

// Records the order in which items are destroyed.
std::vector<int>* destroyed = nullptr;

// Appends its value to the installed log when destroyed. A default-constructed item has value -1.
struct Tracked {
    Tracked() = default;
    explicit Tracked(int v) : value(v) {}
    Tracked(const Tracked&) = default;
    ~Tracked() {
        if (destroyed)
            destroyed->push_back(value);
    }
    int value = -1;
};

// Installs its vector as the destruction log for its lifetime and removes it again on exit.
struct DestructionLog {
    DestructionLog() { destroyed = &log; }
    ~DestructionLog() { destroyed = nullptr; }
    std::vector<int> log;
};

// Adds count items, converted from 0 upward, and records the capacity after each add.
template <class Array>
std::vector<int> capacitiesWhileAdding(Array& array, int count) {
    std::vector<int> capacities;
    for (int i = 0; i < count; ++i) {
        array.add(static_cast<typename Array::ItemType>(i));
        capacities.push_back(array.getCapacity());
    }
    return capacities;
}

} // namespace

TEST(CArray, GrowsToTwiceTheCountPlusOne) {
    CArray<int, 32> ints;
    EXPECT_EQ(ints.getCapacity(), 0);
    EXPECT_EQ(ints.getBuffer().getData(), nullptr);
    // Capacity grows from count c to 2c+1 when full. Going 0→1, 1→3, 3→7, 7→15 and 15→31, the 16th
    // add is the one that reaches 31.
    EXPECT_EQ(capacitiesWhileAdding(ints, 16),
              (std::vector<int>{1, 3, 3, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15, 31}));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ints[i], i);
}

TEST(CArray, SmallArraysStayInline) {
    struct Case {
        const char* name;
        int inlineItems;
        int firstPooledAdd; // 1-based
    };
    CArray<int, 32> ints;          // 8 ints inline: the 8th add makes capacity 15
    CArray<double, 32> doubles;    // 4 doubles inline: the 4th add makes capacity 7
    CArray<void*, 32> pointers;    // 4 pointers inline (64-bit)
    CArray<uint8_t, 32> bytes;     // 32 bytes inline
    auto firstPooled = [](auto& array) {
        for (int i = 1; i <= 100; ++i) {
            array.add(typename std::remove_reference_t<decltype(array)>::ItemType{});
            if (!array.getBuffer().isInline()) {
                // A pooled block's header class must match the class for its byte size; for the
                // doubles that is 7 × 8 = 56 bytes.
                EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(array.getBuffer().getData()),
                          CMemoryBlockPoolAllocator::classOf(array.getCapacity() * sizeof(array[0])));
                return i;
            }
        }
        return 0;
    };
    // 32 inline bytes hold 32 / 4 = 8 ints.
    EXPECT_EQ(decltype(ints)::BufferType::kInlineCount, 8);
    EXPECT_EQ(firstPooled(ints), 8);
    EXPECT_EQ(ints.getCapacity(), 15);
    EXPECT_EQ(firstPooled(doubles), 4);
    EXPECT_EQ(doubles.getCapacity(), 7);
    EXPECT_EQ(firstPooled(pointers), 4);
    EXPECT_EQ(firstPooled(bytes), 32);
    EXPECT_EQ(bytes.getCapacity(), 63);
    // 128 inline bytes plus two pointer-sized words.
    EXPECT_EQ(sizeof(CBuffer<double, 128, int>), 128 + sizeof(void*) + sizeof(void*));
}

TEST(CArray, AddUniqueReturnsTheFirstEqualItem) {
    CArray<int, 32> ints;
    ints.add(5);
    ints.add(9);
    ints.add(5);
    // The first equal item, at index 0 rather than index 2, is returned and nothing is added.
    int& found = ints.addUnique(5);
    EXPECT_EQ(&found, &ints[0]);
    EXPECT_EQ(ints.getCount(), 3);
    int& added = ints.addUnique(11);
    EXPECT_EQ(&added, &ints[3]);
    EXPECT_EQ(ints.getCount(), 4);
}

TEST(CArray, AddingACopyOfAnOwnItemWhileGrowing) {
    CArray<double, 32> doubles;
    for (int i = 0; i < 7; ++i)
        doubles.add(i + 0.5);
    ASSERT_EQ(doubles.getCapacity(), 7);
    doubles.add(doubles[2]); // grows and relocates the item referred to
    EXPECT_EQ(doubles[7], 2.5);

    CInitArray<std::string*, 32> dummy; // a second policy with moving items
    CInitArray<Tracked, 32> tracked;
    tracked.add(Tracked(41));
    // Copies of own items made while growing keep the value 41 throughout.
    tracked.add(tracked[0]);
    tracked.add(tracked[1]);
    tracked.add(tracked[0]);
    EXPECT_EQ(tracked[3].value, 41);
    EXPECT_EQ(dummy.getCount(), 0);
}

TEST(CArray, SetItemCountGrowsByDoublingAndKeepsStorageWhenShrinking) {
    struct Case {
        int from, count, capacity;
    };
    // In each case here, the capacity is the smallest 2^k−1 that is at least the count. For
    // example, 4 gives 7 and 100 gives 127.
    for (const Case& c : {Case{0, 5, 7}, Case{0, 8, 15}, Case{0, 1, 1}, Case{3, 4, 7}, Case{0, 100, 127}}) {
        CArray<int, 32> ints;
        ints.setItemCount(c.from);
        ints.setItemCount(c.count);
        EXPECT_EQ(ints.getCount(), c.count);
        EXPECT_EQ(ints.getCapacity(), c.capacity) << c.from << " -> " << c.count;
    }
    CArray<int, 32> ints;
    ints.setItemCount(40);
    const void* storage = ints.getBuffer().getData();
    // Shrinking to zero keeps the capacity of 63 reached from 40, and keeps the same block.
    ints.setItemCount(0);
    EXPECT_EQ(ints.getCount(), 0);
    EXPECT_EQ(ints.getCapacity(), 63);
    EXPECT_EQ(ints.getBuffer().getData(), storage);
    ints.setItemCount(63); // refills without allocating
    EXPECT_EQ(ints.getBuffer().getData(), storage);
}

TEST(CInitArray, ItemsAreMadeInPlaceAndRemovedLastFirst) {
    DestructionLog log;
    {
        CInitArray<Tracked, 32> items;
        // New items are default-constructed in place.
        items.setItemCount(3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(items[i].value, -1) << "default-constructed";
            items[i].value = i;
        }
        for (int i = 3; i < 10; ++i)
            items.add().value = i; // relocates raw bytes, no copy or destruction
        EXPECT_TRUE(log.log.empty());
        // Shrinking destroys the cut items from the end backwards.
        items.setItemCount(7);
        EXPECT_EQ(log.log, (std::vector<int>{9, 8, 7}));
        log.log.clear();
    }
    // The remaining seven are destroyed last first when the array goes out of scope.
    EXPECT_EQ(log.log, (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
}

TEST(CStructArray, ItemsNeverMoveAndNewItemsAreValueInitialised) {
    struct Record {
        int a;
        double b;
        char text[20];
    };
    CStructArray<Record, 32> records;
    records.setItemCount(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].a, 0);
        EXPECT_EQ(records[i].b, 0.0);
        EXPECT_EQ(records[i].text[19], 0);
    }
    Record* first = &records[0];
    first->a = 17;
    for (int i = 0; i < 500; ++i)
        records.add(Record{i, i * 0.5, {}});
    // Growth moves only the slots, so the first item's address survives 500 adds.
    EXPECT_EQ(&records[0], first);
    EXPECT_EQ(records[0].a, 17);
    // Three initial items plus 500 added: index 502 holds the add with i = 499.
    EXPECT_EQ(records[502].a, 499);
    records[1].a = 5;
    delete records.getSlot(1); // an owner replacing an item takes the old one out first
    // The slot receives a new value-initialised item, whose address the array then reports for
    // that index.
    Record* made = kor::CStructArrayAllocator<Record>::allocateItem(&records.getSlot(1));
    EXPECT_EQ(&records[1], made);
    EXPECT_EQ(made->a, 0);
}

TEST(CStructArray, DestructionSkipsNullSlotsAndDeletesTheRestLastFirst) {
    DestructionLog log;
    Tracked* takenOut = nullptr;
    {
        CStructArray<Tracked, 32> items;
        for (int i = 0; i < 5; ++i)
            items.add(Tracked(i));
        log.log.clear(); // the temporaries
        takenOut = items.getSlot(2);
        items.getSlot(2) = nullptr;
    }
    // The nulled slot is skipped, and the taken-out item is deleted by the test itself.
    EXPECT_EQ(log.log, (std::vector<int>{4, 3, 1, 0}));
    delete takenOut;
}

TEST(CArray, InsertAndRemoveAtAnIndex) {
    CArray<int, 32> ints;
    for (int i : {1, 2, 4})
        ints.add(i);
    // Steps: {1,2,4} becomes {1,2,3,4}, then {0,1,2,3,4}, then a copy of ints[4], which is 4, is
    // appended.
    ints.insertAt(2, 3);
    ints.insertAt(0, 0);
    ints.insertAt(5, ints[4]); // own item, at the end, while growing
    ASSERT_EQ(ints.getCount(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ints[i], i);
    EXPECT_EQ(ints[5], 4);
    ints.removeAt(0);
    // {0,1,2,3,4,4} becomes {1,2,3,4,4} and then {1,2,3,4}.
    ints.removeAt(4);
    ASSERT_EQ(ints.getCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ints[i], i + 1);

    DestructionLog log;
    CStructArray<Tracked, 32> items;
    for (int i = 0; i < 4; ++i)
        items.add(Tracked(i));
    Tracked* kept = &items[3];
    // The new item sits at index 1 and shifts the item with value 3 to index 4. Removing index 2
    // (value 1) brings it back to index 3 at the same address.
    items.insertAt(1).value = 10;
    log.log.clear();
    items.removeAt(2);
    EXPECT_EQ(log.log, (std::vector<int>{1}));
    EXPECT_EQ(&items[3], kept);
    std::vector<int> values;
    for (const Tracked& t : items)
        values.push_back(t.value);
    EXPECT_EQ(values, (std::vector<int>{0, 10, 2, 3}));
}

TEST(CStructArray, CopiesAreDeepAndIndependent) {
    CStructArray<kor::CPair<double, std::string>, 32> pairs;
    for (int i = 0; i < 10; ++i)
        pairs.add(kor::CPair<double, std::string>{i * 1.5, "label " + std::to_string(i)});
    // The copy holds equal values at different addresses.
    CStructArray<kor::CPair<double, std::string>, 32> copy(pairs);
    ASSERT_EQ(copy.getCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(copy[i], pairs[i]);
        EXPECT_NE(&copy[i], &pairs[i]);
    }
    copy[0].second = "changed";
    EXPECT_EQ(pairs[0].second, "label 0");
    pairs = copy;
    EXPECT_EQ(pairs[0].second, "changed");
    EXPECT_EQ(pairs.getCount(), 10);
}

TEST(CArray, TakeOverMovesTheItemsAndDestroysTheOldOnesOnce) {
    // Inline (2 items in room for 4 slots) and in a pool block (10 items).
    for (int count : {0, 2, 10}) {
        DestructionLog log;
        {
            CStructArray<Tracked, 32> from;
            CStructArray<Tracked, 32> to;
            std::vector<const Tracked*> items;
            for (int i = 0; i < count; ++i)
                items.push_back(&from.add(Tracked(i)));
            to.add(Tracked(100));
            to.add(Tracked(101));
            log.log.clear(); // the temporaries
            // takeOver destroys the target's own items last first, then adopts the source's item
            // objects themselves.
            to.takeOver(from);
            EXPECT_EQ(log.log, (std::vector<int>{101, 100})) << count;
            ASSERT_EQ(to.getCount(), count);
            EXPECT_EQ(from.getCount(), 0) << count;
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(&to[i], items[static_cast<size_t>(i)]) << count; // the same objects
            from.add(Tracked(50)); // the emptied array is usable
            // Taking over from itself leaves the array unchanged.
            to.takeOver(to);
            EXPECT_EQ(to.getCount(), count);
            log.log.clear();
        }
        // Each item destroyed once: to's (last first), then from's new one.
        std::vector<int> expected;
        for (int i = count - 1; i >= 0; --i)
            expected.push_back(i);
        expected.push_back(50);
        EXPECT_EQ(log.log, expected) << count;
    }
    for (int count : {1, 9}) {
        DestructionLog log;
        {
            // Inline room for two items, so a count of 1 stays inline and a count of 9 uses a pool
            // block. Only the target's old item 7 is destroyed.
            CInitArray<Tracked, 2 * sizeof(Tracked)> from;
            CInitArray<Tracked, 2 * sizeof(Tracked)> to;
            for (int i = 0; i < count; ++i)
                from.add(Tracked(i));
            to.add(Tracked(7));
            log.log.clear();
            to.takeOver(from);
            EXPECT_EQ(log.log, (std::vector<int>{7})) << count;
            ASSERT_EQ(to.getCount(), count);
            EXPECT_EQ(from.getCount(), 0);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(to[i].value, i) << count;
            log.log.clear();
        }
        // Each moved item is destroyed exactly once, at scope end.
        EXPECT_EQ(static_cast<int>(log.log.size()), count);
    }
}

TEST(CBuffer, TakeOverMovesAPoolBlockAndCopiesInlineContents) {
    using Buffer = CBuffer<unsigned char, 32, int>;
    // With 32 inline bytes, sizes 0, 20 and 32 stay inline and 200 uses a pool block.
    for (int size : {0, 20, 32, 200}) {
        Buffer source;
        source.realloc(size);
        for (int i = 0; i < size; ++i)
            source[i] = static_cast<unsigned char>(i + 1);
        const unsigned char* block = source.getData();
        const bool wasInline = source.isInline();
        Buffer target;
        target.realloc(100); // a block of its own, released first
        target.takeOver(source);
        EXPECT_EQ(target.getCapacity(), size);
        EXPECT_EQ(source.getCapacity(), 0);
        EXPECT_TRUE(source.isInline());
        // A pool block is handed over as is, while inline contents are copied into the target's
        // own inline store.
        EXPECT_EQ(target.getData() == block, !wasInline) << size;
        for (int i = 0; i < size; ++i)
            EXPECT_EQ(target[i], i + 1);
    }
}

TEST(CBuffer, ReallocAndSetCapacityFollowTheInlineRules) {
    using Buffer = CBuffer<int, 32, int>;
    ASSERT_EQ(Buffer::kInlineCount, 8);
    {
        Buffer buffer;
        buffer.realloc(5);
        EXPECT_TRUE(buffer.isInline());
        EXPECT_NE(buffer.getData(), nullptr);
        for (int i = 0; i < 5; ++i)
            buffer[i] = i;
        buffer.realloc(20); // inline -> pool, the old capacity's slots copied
        EXPECT_FALSE(buffer.isInline());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(buffer[i], i);
        for (int i = 5; i < 20; ++i)
            buffer[i] = i;
        const int* block = buffer.getData();
        buffer.setCapacity(12); // shrinking above the inline count keeps the block
        EXPECT_EQ(buffer.getData(), block);
        EXPECT_EQ(buffer.getCapacity(), 12);
        buffer.realloc(10); // realloc always resizes the block (and so moves it)
        EXPECT_NE(buffer.getData(), block);
        EXPECT_EQ(buffer.getCapacity(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(buffer[i], i);
        buffer.setCapacity(6); // fits inline: back into the inline store
        EXPECT_TRUE(buffer.isInline());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(buffer[i], i);
        buffer.setCapacity(2); // inline stays put
        EXPECT_EQ(buffer.getCapacity(), 2);
        EXPECT_EQ(buffer[1], 1);
    }
    {
        Buffer buffer;
        buffer.realloc(100);
        buffer.realloc(0);
        EXPECT_TRUE(buffer.isInline());
        EXPECT_NE(buffer.getData(), nullptr);
        EXPECT_EQ(buffer.getCapacity(), 0);
    }
    {
        Buffer buffer;
        buffer.realloc(9); // straight into a pool block
        EXPECT_FALSE(buffer.isInline());
        EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(buffer.getData()), 2);
    }
    {
        // One item of 40 bytes inline.
        struct Big {
            char bytes[40];
        };
        CBuffer<Big, 32, int> big;
        // Although 40 bytes exceed the 32 inline bytes, the inline count is one item.
        EXPECT_EQ((CBuffer<Big, 32, int>::kInlineCount), 1);
        big.realloc(1);
        EXPECT_TRUE(big.isInline());
        big.realloc(2);
        EXPECT_FALSE(big.isInline());
    }
}

TEST(CBuffer, ByteBuffersCopyTheirContents) {
    using Bytes = CBuffer<unsigned char, 32, int>;
    Bytes a;
    a.realloc(100);
    for (int i = 0; i < 100; ++i)
        a[i] = static_cast<unsigned char>(i);
    // The copy gets a block of its own with the same contents.
    Bytes b(a);
    EXPECT_NE(b.getData(), a.getData());
    ASSERT_EQ(b.getCapacity(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(b[i], i);
    Bytes c;
    c.realloc(3);
    c = a;
    EXPECT_EQ(c.getCapacity(), 100);
    EXPECT_EQ(c[99], 99);
    Bytes small;
    small.realloc(4);
    small[3] = 9;
    c = small; // shrinks to the inline store
    EXPECT_TRUE(c.isInline());
    EXPECT_EQ(c[3], 9);
}

namespace {

struct Watched;
// Globals that Watched's destructor reads to report whether the keeper was already cleared.
kor::CPtrKeeper<Watched*>* watchedKeeper = nullptr;
std::vector<std::string>* events = nullptr;

struct Watched {
    explicit Watched(std::string n) : name(std::move(n)) {}
    // Logs "keeper null" only when a keeper is installed and already empty at the time of
    // deletion.
    virtual ~Watched() {
        events->push_back(name + (watchedKeeper && watchedKeeper->get() == nullptr ? " gone, keeper null"
                                                                                      : " gone, keeper still set"));
    }
    std::string name;
};

struct Derived : Watched {
    explicit Derived(std::string n, bool* flag) : Watched(std::move(n)), destroyedFlag(flag) {}
    ~Derived() override { *destroyedFlag = true; }
    bool* destroyedFlag;
};

} // namespace

TEST(CPtrKeeper, ClearsItselfBeforeDeletingTheOldObject) {
    std::vector<std::string> log;
    events = &log;
    bool derivedGone = false; // outlives the keeper, whose end deletes "d"
    {
        kor::CPtrKeeper<Watched*> keeper;
        watchedKeeper = &keeper;
        keeper.reset(); // empty: nothing happens
        EXPECT_TRUE(log.empty());
        keeper = new Watched("a");
        keeper.reset();
        EXPECT_EQ(keeper.get(), nullptr);
        keeper = new Watched("b");
        keeper = new Watched("c"); // b is deleted before c is stored
        // release hands the object back without deleting it and leaves the keeper empty.
        Watched* taken = keeper.release();
        EXPECT_EQ(keeper.get(), nullptr);
        EXPECT_EQ(taken->name, "c");
        keeper = taken;
        keeper = taken; // the same pointer again: kept, not deleted
        EXPECT_EQ(keeper->name, "c");
        keeper = new Derived("d", &derivedGone); // deleted through the virtual destructor at scope end
        // With no keeper installed, the later deletion of d logs "keeper still set" whatever the
        // keeper holds.
        watchedKeeper = nullptr;
        EXPECT_EQ(log, (std::vector<std::string>{"a gone, keeper null", "b gone, keeper null", "c gone, keeper null"}));
        EXPECT_FALSE(derivedGone);
    }
    EXPECT_TRUE(derivedGone);
    EXPECT_EQ(log.back(), "d gone, keeper still set");
    events = nullptr;
}

TEST(CPtrKeeper, KeepersInAnInitArrayDeleteTheirObjects) {
    std::vector<std::string> log;
    events = &log;
    {
        CInitArray<kor::CPtrKeeper<Watched*>, 32> keepers;
        for (int i = 0; i < 10; ++i)
            keepers.add() = new Watched(std::to_string(i)); // relocated as bytes while growing
        EXPECT_TRUE(log.empty());
    }
    ASSERT_EQ(log.size(), 10u);
    // The keepers are destroyed last first, so object 9 goes first. No keeper is installed, so
    // every line says "still set".
    EXPECT_EQ(log.front(), "9 gone, keeper still set");
    EXPECT_EQ(log.back(), "0 gone, keeper still set");
    events = nullptr;
}

TEST(Cptr, OrdersByUnsignedAddressAndOwnsNothing) {
    auto* low = reinterpret_cast<int*>(uintptr_t{0x1000});
    // Only the top bit is set, so high is greater than low only under an unsigned comparison.
    auto* high = reinterpret_cast<int*>(uintptr_t{1} << (sizeof(void*) * 8 - 1));
    kor::cptr<int*> a(low), b(high), none;
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a < high);
    EXPECT_EQ(a, low);
    EXPECT_NE(a, b);
    int value = 3;
    kor::cptr<int*> held;
    held = &value;
    EXPECT_EQ(*held, 3);
    int* raw = held;
    EXPECT_EQ(raw, &value);
    CInitArray<kor::cptr<void*>, 32> refs;
    refs.add(kor::cptr<void*>(&value));
    // An equal cptr is found, so the existing one is returned and the count stays 1.
    EXPECT_EQ(refs.addUnique(kor::cptr<void*>(&value)).get(), &value);
    EXPECT_EQ(refs.getCount(), 1);
}
