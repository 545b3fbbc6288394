// Pending events: queue order, merging of runs of elements, reset barriers, shared
// references and the node pool's growth.
#include "Audio/Params/CAudioEventList.h"
#include "Support/ErrorChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

using namespace kor;

namespace {

// Two distinct non-null addresses used only as parameter identities. The tests pass them around
// and compare them, and no parameter object is built at either address.
CAudioParam* const kParam = reinterpret_cast<CAudioParam*>(0x1000);
CAudioParam* const kOtherParam = reinterpret_cast<CAudioParam*>(0x2000);

// Builds a real-valued change with one double per element at revision 1. values points into the
// caller's vector, so that vector must outlive the change. An empty vector gives a null values
// pointer with count 0.
CAudioParamChangeData real(int group, int first, const std::vector<double>& values, bool replace = false) {
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = first;
    change.count = static_cast<int>(values.size());
    change.replace = replace ? 1 : 0;
    change.elementSize = 1;
    change.dataType = 0;
    change.revision = 1;
    change.values = values.empty() ? nullptr : values.data();
    return change;
}

// Copies count × elementSize doubles, so an event of 3 elements of size 2 yields 6 values.
std::vector<double> valuesOf(const CAudioEvent& event) {
    const CAudioParamChangeData& c = event.change;
    return std::vector<double>(c.values, c.values + c.count * c.elementSize);
}

// Follows next from the head, so the events come out in queue order.
std::vector<const CAudioEvent*> eventsOf(const CAudioEventList& list) {
    std::vector<const CAudioEvent*> events;
    for (CAudioEventList::CNode* node = list.getHead(); node != nullptr; node = node->next)
        events.push_back(node->event);
    return events;
}

// addEvent appends in arrival order. The event timed 5.0 stays ahead of the later one timed 3.0,
// so the list is never sorted by time.
TEST(CAudioEventList, EventsKeepTheirArrivalOrderWhateverTheirTimes) {
    CAudioEventList list;
    const std::vector<double> v{1.0};
    list.addEvent(kParam, real(0, 0, v), 5.0);
    list.addEvent(kParam, real(0, 0, v), 3.0);
    const auto events = eventsOf(list);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->time, 5.0);
    EXPECT_EQ(events[1]->time, 3.0);
}

// Each case queues one event and offers one change at the same time to combineEvent. It then
// checks whether the change merged, and checks the single event left; when the change is refused,
// that event must be unchanged.
TEST(CAudioEventList, ChangesMergeIntoPendingEvents) {
    struct Case {
        const char* what;
        int eventFirst;
        std::vector<double> eventValues;
        bool eventReplace;
        int first;
        std::vector<double> values;
        bool replace;
        bool merges;
        int mergedFirst;
        std::vector<double> merged;
        bool mergedReplace;
    } cases[] = {
        {"adjacent run", 0, {1, 2}, false, 2, {3}, false, true, 0, {1, 2, 3}, false},
        {"gap after the run", 0, {1, 2}, false, 3, {3}, false, false, 0, {1, 2}, false},
        {"overlap inside", 0, {1, 2, 3}, false, 1, {9}, false, true, 0, {1, 9, 3}, false},
        {"change before, reaching into the event", 2, {20, 30}, false, 0, {1, 2, 3}, false, true, 0, {1, 2, 3, 30}, false},
        {"change covering the event", 1, {5}, true, 0, {1, 2, 3}, false, true, 0, {1, 2, 3}, true},
        {"change ending right before the event", 3, {5}, false, 0, {1, 2, 3}, false, true, 0, {1, 2, 3, 5}, false},
        {"gap before the event", 4, {5}, false, 0, {1, 2, 3}, false, false, 4, {5}, false},
        {"replace inside cuts the run", 0, {1, 2, 3, 4, 5}, false, 1, {9}, true, true, 0, {1, 9}, true},
        {"replace before the event replaces it", 5, {5, 6}, false, 1, {9}, true, true, 1, {9}, true},
        {"replace at the event's start", 2, {5, 6, 7}, false, 2, {8, 9}, true, true, 2, {8, 9}, true},
        // Element numbers from outside input reach the ends of the int range.
        {"same element at the top of the range", INT_MAX, {5}, false, INT_MAX, {9}, false, true, INT_MAX, {9}, false},
        {"change at the top, event at the bottom", INT_MIN, {5}, false, INT_MAX, {9}, false, false, INT_MIN, {5}, false},
        {"change at the bottom, event at the top", INT_MAX, {5}, false, INT_MIN, {9}, false, false, INT_MAX, {5}, false},
    };
    // Worked example, "change before, reaching into the event": the event holds elements 2..3 as
    // {20, 30} and the change writes 0..2 as {1, 2, 3}. The merged event starts at 0 and keeps
    // element 3 from the event, giving {1, 2, 3, 30}. A replacing change drops all elements past
    // its end, so {1..5} with a replacing {9} at element 1 becomes {1, 9}, marked replace.
    for (const Case& c : cases) {
        CAudioEventList list;
        list.addEvent(kParam, real(0, c.eventFirst, c.eventValues, c.eventReplace), 0.0);
        // The INT_MAX and INT_MIN rows require run ends to be worked out without wrapping. Element
        // INT_MAX merges with itself, but events at the two ends of the range must never count as
        // adjacent.
        EXPECT_EQ(list.combineEvent(kParam, real(0, c.first, c.values, c.replace), 0.0), c.merges) << c.what;
        const auto events = eventsOf(list);
        // Whether merged or refused, the list holds exactly one event: combineEvent never queues a
        // refused change itself.
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0]->change.firstElement, c.mergedFirst) << c.what;
        EXPECT_EQ(valuesOf(*events[0]), c.merged) << c.what;
        EXPECT_EQ(events[0]->change.replace, c.mergedReplace ? 1 : 0) << c.what;
    }
}

// Times must compare equal. 1.0 + 1e-15 is a distinct double and already refuses the merge.
// Parameter, group and revision must match as well.
TEST(CAudioEventList, OnlyTheSameParameterGroupTimeAndLayoutMerge) {
    const std::vector<double> v{1.0};
    struct Case {
        const char* what;
        CAudioParam* param;
        int group;
        double time;
        int revision;
        bool merges;
    } cases[] = {
        {"same everything", kParam, 0, 1.0, 1, true},
        {"time 1e-15 later", kParam, 0, 1.0 + 1e-15, 1, false},
        {"other group", kParam, 1, 1.0, 1, false},
        {"other parameter", kOtherParam, 0, 1.0, 1, false},
        {"other revision", kParam, 0, 1.0, 2, false},
    };
    for (const Case& c : cases) {
        CAudioEventList list;
        list.addEvent(kParam, real(0, 0, v), 1.0);
        // The revision is overwritten after real(), so only the "other revision" case differs from
        // the queued event's revision 1.
        CAudioParamChangeData change = real(c.group, 0, v);
        change.revision = c.revision;
        EXPECT_EQ(list.combineEvent(c.param, change, c.time), c.merges) << c.what;
    }
}

// A reset event (kResetGroup, replacing) is a barrier. A change may not merge into an event queued
// before it, and a second reset does not merge into the first.
TEST(CAudioEventList, NothingMergesAcrossAReset) {
    CAudioEventList list;
    const std::vector<double> v{1.0};
    list.addEvent(kParam, real(0, 0, v), 0.0);
    list.addEvent(kParam, real(CAudioParamChangeData::kResetGroup, 0, v, true), 0.0);
    EXPECT_FALSE(list.combineEvent(kParam, real(0, 0, v), 0.0));
    EXPECT_FALSE(list.combineEvent(kParam, real(CAudioParamChangeData::kResetGroup, 0, v, true), 0.0));
    list.addEvent(kParam, real(0, 0, v), 0.0);
    // After the reset, events queued later merge again.
    EXPECT_TRUE(list.combineEvent(kParam, real(0, 1, v), 0.0));
    EXPECT_EQ(list.getCount(), 3);
}

// appendEvent shares the event with the second list and takes a reference, giving a count of 2.
// Destroying the first list drops one reference, and the values stay readable through the second
// list.
TEST(CAudioEventList, AnEventLivesUntilItsLastListLetsGo) {
    auto second = std::make_unique<CAudioEventList>();
    CAudioEvent* event = nullptr;
    {
        CAudioEventList first;
        const std::vector<double> v{4.0, 5.0};
        event = first.addEvent(kParam, real(0, 0, v), 0.0);
        ASSERT_TRUE(second->appendEvent(event));
        EXPECT_EQ(event->getReferenceCount(), 2);
    }
    EXPECT_EQ(event->getReferenceCount(), 1);
    EXPECT_EQ(valuesOf(*event), (std::vector<double>{4.0, 5.0}));
    second.reset(); // frees the event; the sanitizer build reports a double or missing free
}

// An empty change gives an event with null values and count 0, while other fields such as the
// group are still copied.
TEST(CAudioEventList, EmptyChangesCarryNoValues) {
    CAudioEventList list;
    CAudioEvent* event = list.addEvent(kParam, real(2, 0, {}), 0.0);
    EXPECT_EQ(event->change.values, nullptr);
    EXPECT_EQ(event->change.count, 0);
    EXPECT_EQ(event->change.group, 2);
}

// Each time the pool runs out it adds a block twice the size of the last: 1, 2, 4 and 8 nodes.
// That gives capacities 1, 3, 7 and 15 after 1, 2, 4 and 8 events, and four blocks in all.
TEST(CAudioEventList, TheNodePoolGrowsByDoublingBlocks) {
    CAudioEventList list;
    const std::vector<double> v{1.0};
    const int expectedCapacity[] = {1, 3, 3, 7, 7, 7, 7, 15};
    for (int i = 0; i < 8; ++i) {
        list.addEvent(kParam, real(0, 0, v), 0.0);
        EXPECT_EQ(list.nodeCapacity, expectedCapacity[i]) << i;
    }
    EXPECT_EQ(list.blockCount, 4);
    // Released nodes are reused: the pool does not grow again.
    list.releaseEvents();
    EXPECT_TRUE(list.isEmpty());
    for (int i = 0; i < 15; ++i)
        list.addEvent(kParam, real(0, 0, v), 0.0);
    EXPECT_EQ(list.nodeCapacity, 15);
}

TEST(CAudioEventList, RemovingOneNodeWhileWalkingKeepsTheRestInOrder) {
    // Removes the events whose time is in `due` in one walk, as a process does with
    // the events due in a sub-block, then appends one more: the tail must still be
    // right, and the freed nodes are reused before the pool grows.
    struct Case {
        const char* what;
        std::vector<double> due;
        std::vector<double> left;
    };
    const Case cases[] = {
        {"head", {1.0}, {2.0, 3.0, 4.0}},
        {"middle", {2.0, 3.0}, {1.0, 4.0}},
        {"tail", {4.0}, {1.0, 2.0, 3.0}},
        {"all", {1.0, 2.0, 3.0, 4.0}, {}},
        {"none", {}, {1.0, 2.0, 3.0, 4.0}},
    };
    const std::vector<double> v{1.0};
    for (const Case& c : cases) {
        CAudioEventList list;
        CAudioEventList keeper; // shares every event: removal must drop one reference only
        for (double t : {1.0, 2.0, 3.0, 4.0})
            ASSERT_TRUE(keeper.appendEvent(list.addEvent(kParam, real(0, 0, v), t)));
        const int capacity = list.nodeCapacity;
        CAudioEventList::CNode* previous = nullptr;
        // removeAfter(previous) unlinks the node after previous, or the head when previous is
        // null, and returns the node that followed it. previous stays put after a removal, so a
        // run of due events such as 2.0 then 3.0 is removed one after the other.
        for (CAudioEventList::CNode* node = list.getHead(); node != nullptr;) {
            if (std::find(c.due.begin(), c.due.end(), node->event->time) != c.due.end()) {
                node = list.removeAfter(previous);
            } else {
                previous = node;
                node = node->next;
            }
        }
        std::vector<double> times;
        for (const CAudioEvent* event : eventsOf(list))
            times.push_back(event->time);
        EXPECT_EQ(times, c.left) << c.what;
        EXPECT_EQ(list.isEmpty(), c.left.empty()) << c.what;
        // The keeper holds its own reference to every event. Only the removed events lose the
        // walked list's reference, so they read 1 and the kept ones read 2.
        for (const CAudioEvent* event : eventsOf(keeper)) {
            const bool removed = std::find(c.due.begin(), c.due.end(), event->time) != c.due.end();
            EXPECT_EQ(event->getReferenceCount(), removed ? 1 : 2) << c.what << " " << event->time;
        }
        // Appending after the walk checks the list's tail. After the tail 4.0 is removed the new
        // event must follow 3.0, and after "all" it must become the head.
        list.addEvent(kParam, real(0, 0, v), 9.0);
        times.clear();
        for (const CAudioEvent* event : eventsOf(list))
            times.push_back(event->time);
        std::vector<double> expected = c.left;
        expected.push_back(9.0);
        EXPECT_EQ(times, expected) << c.what;
        // Only checked when something was removed: freed nodes are taken again before the pool
        // adds a block, so capacity stays as it was.
        if (!c.due.empty()) {
            EXPECT_EQ(list.nodeCapacity, capacity) << c.what;
        }
    }
}

// There is no node after the tail, and none at all in an empty list. In both cases removeAfter
// returns null and the count stays as it was.
TEST(CAudioEventList, RemovingPastTheEndDoesNothing) {
    CAudioEventList list;
    EXPECT_EQ(list.removeAfter(nullptr), nullptr);
    const std::vector<double> v{1.0};
    list.addEvent(kParam, real(0, 0, v), 1.0);
    EXPECT_EQ(list.removeAfter(list.getHead()), nullptr);
    EXPECT_EQ(list.getCount(), 1);
}

// For string data (dataType 1) the values are item ids in source. The event copies the items it
// needs, so its ids are resolved through event->items, not source.
TEST(CAudioEventList, StringEventsOwnCopiesOfTheirItems) {
    CAudioParamData source;
    const double ids[] = {double(source.addString(CString("a"))), double(source.addString(CString("b"))),
                          double(source.addString(CString("c")))};
    CAudioParamChangeData change;
    change.elementSize = 1;
    change.dataType = 1;
    change.revision = 1;
    change.count = 2;
    change.values = ids;
    change.items = &source;

    CAudioEventList list;
    CAudioEvent* event = list.addEvent(kParam, change, 0.0);
    // Replace element 1 and append element 2.
    change.firstElement = 1;
    change.values = ids + 1;
    const double again[] = {ids[2], ids[0]};
    change.values = again;
    // The change writes elements 1..2 as the ids of "c" and "a" over the event's {"a", "b"}. The
    // merged count is 3, and the elements read "a", "c", "a".
    ASSERT_TRUE(list.combineEvent(kParam, change, 0.0));
    ASSERT_EQ(event->change.count, 3);
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i)
        texts.push_back(kortest::str(event->items.getString(valueToItemId(event->change.values[i]))));
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "c", "a"}));
    // The replaced item is gone: one item per element.
    EXPECT_EQ(event->items.getCount(), 3);
}

// The merge has the effect of applying the event and then the change: checked
// against a plain model of one group (element size 2, gaps filled with a marker).
std::vector<double> applyModel(std::vector<double> group, const CAudioParamChangeData& c) {
    const int size = c.elementSize;
    const int held = static_cast<int>(group.size()) / size;
    // held counts whole elements. A change starting beyond them pads the gap with -1.0: with two
    // held elements of size 2 and a change at element 3, the group first grows to 6 doubles.
    if (c.firstElement > held)
        group.resize(static_cast<std::size_t>(c.firstElement * size), -1.0);
    const int end = c.firstElement + c.count;
    // Continuing that example with count 1, end is 4, so the group grows to 8 doubles and the
    // change's two values land at indexes 6 and 7. A replacing change sets the size to its end
    // exactly, which also drops later elements; a non-replacing one only grows the group.
    if (end * size > static_cast<int>(group.size()) || c.replace)
        group.resize(static_cast<std::size_t>(end * size), -1.0);
    for (int i = 0; i < c.count * size; ++i)
        group[static_cast<std::size_t>(c.firstElement * size + i)] = c.values[i];
    return group;
}

TEST(CAudioEventList, AMergedEventActsAsTheEventFollowedByTheChange) {
    // The fixed seed makes any failing round reproducible by its number.
    std::mt19937 random(12345);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int merges = 0;
    for (int round = 0; round < 3000; ++round) {
        // Groups hold 0..6 elements of size 2 with values from 100..199, and events and changes
        // draw from 200..999. A value out of place therefore shows where it came from.
        std::vector<double> group(static_cast<std::size_t>(2 * pick(0, 6)));
        for (double& v : group)
            v = pick(100, 199);
        auto makeValues = [&](int count) {
            std::vector<double> values(static_cast<std::size_t>(2 * count));
            for (double& v : values)
                v = pick(200, 999);
            return values;
        };
        const std::vector<double> eventValues = makeValues(pick(0, 4));
        const std::vector<double> changeValues = makeValues(pick(0, 4));
        // real() gets an empty vector here, and values and count are set right after from the
        // vectors that live through the round.
        CAudioParamChangeData event = real(0, pick(0, 6), {}, pick(0, 1) == 1);
        event.elementSize = 2;
        event.count = static_cast<int>(eventValues.size()) / 2;
        event.values = eventValues.data();
        CAudioParamChangeData change = real(0, pick(0, 8), {}, pick(0, 1) == 1);
        change.elementSize = 2;
        change.count = static_cast<int>(changeValues.size()) / 2;
        change.values = changeValues.data();

        CAudioEventList list;
        CAudioEvent* pending = list.addEvent(kParam, event, 0.0);
        // Only merged rounds are compared; a refused change leaves no merged event to check.
        if (!list.combineEvent(kParam, change, 0.0))
            continue;
        ++merges;
        // The left side applies the merged event to the group once. The right side applies the
        // queued event and then the change.
        ASSERT_EQ(applyModel(group, pending->change), applyModel(applyModel(group, event), change)) << "round " << round;
    }
    // Over a third of the 3000 rounds must merge, so the comparison is not satisfied by refusals
    // alone.
    EXPECT_GT(merges, 1000);
}

} // namespace
