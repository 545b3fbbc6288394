// The parameter collector: parameters by name, remaps, registry order, the queue and
// its merging, distribution rounds and subscriptions, and initialisation errors.
#include "Support/ParamTestSupport.h"

#include "Support/RecordingConsole.h"
#include "Support/Watchdog.h"

#include <chrono>

using namespace kor;
using namespace kortest;

namespace {

// The description of "plugin.level" defaults to group 0 {1, 2} and group 1 {3}, as the assertions
// below read back.
class ParamCollector : public ::testing::Test {
protected:
    ParamCollector() {
        def = tree.define("level", {{"converter", "real"}, {"min-values", "0"}, {"max-values", "10"},
                                    {"def-values", "1,2;3"}});
        param = tree.collector->getParam("plugin.level");
    }

    // With direct set, the description's events are delivered at once instead of queued, stamped
    // with time.
    void assignDirect(CAudioParam* target, double time = 0.0) {
        CAudioParamDist dist;
        dist.direct = 1;
        dist.time = time;
        target->assignParamInfo(def->info, nullptr, dist);
    }

    // A default dist sends the change into the collector's queue, which queued() counts.
    void queue(int group, int first, const std::vector<double>& values, bool replace = false) {
        param->setElements(realChange(*param, group, first, values, replace), nullptr, CAudioParamDist());
    }

    // getQueuedEvents returns null when nothing is queued, and that counts as 0.
    int queued() const {
        const CAudioEventList* list = tree.collector->getQueuedEvents();
        return list != nullptr ? list->getCount() : 0;
    }

    ParamTree tree;
    CAudioParamDef* def = nullptr;
    CAudioParam* param = nullptr;
};

// Names are matched exactly, case included. "plugin.Level" gives a new, unassigned parameter that
// belongs to the same collector.
TEST_F(ParamCollector, ParametersAreMadeOnceByExactName) {
    EXPECT_EQ(tree.collector->getParam("plugin.level"), param);
    CAudioParam* other = tree.collector->getParam(CString("plugin.Level"));
    EXPECT_NE(other, param);
    EXPECT_FALSE(other->isAssigned());
    EXPECT_EQ(kortest::str(other->getName()), "plugin.Level");
    EXPECT_EQ(other->getCollector(), tree.collector);
}

// getParamRemapped follows a → b → c to its end. A parameter remapped to itself counts as not
// remapped.
TEST_F(ParamCollector, RemapsAreFollowedAndCyclesStop) {
    CAudioParamCollector& c = *tree.collector;
    c.enterRemap("a", "b");
    c.enterRemap("b", "c");
    c.enterRemap("self", "self");
    EXPECT_EQ(c.getParamRemapped("a"), c.getParam("c"));
    EXPECT_EQ(c.isParamRemapped("a"), 1);
    EXPECT_EQ(c.isParamRemapped("c"), 0);
    EXPECT_EQ(c.isParamRemapped("self"), 0);

    kortest::RecordingConsole console;
    c.enterRemap("x", "y");
    c.enterRemap("y", "x");
    // The x ↔ y cycle resolves to x itself. Repeated lookups log each cycle only once, as a
    // message line and then a location line, so the cycles through x and self give 4 lines.
    EXPECT_EQ(c.getParamRemapped("x"), c.getParam("x"));
    EXPECT_EQ(c.getParamRemapped("x"), c.getParam("x"));
    EXPECT_EQ(c.getParamRemapped("self"), c.getParam("self"));
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 4u); // two cycles, each message and location once
    EXPECT_EQ(lines[0], "Remap chain of parameter 'x' returns to 'x'.");
    EXPECT_EQ(lines[2], "Remap chain of parameter 'self' returns to 'self'.");

    // Two processes enter the same remap: it lives until the second leaves.
    c.enterRemap("shared", "target");
    // Remap entries are counted, so two enters need two leaves before the remap is gone.
    c.enterRemap("shared", "target");
    c.leaveRemap("shared");
    EXPECT_EQ(c.isParamRemapped("shared"), 1);
    c.leaveRemap("shared");
    EXPECT_EQ(c.isParamRemapped("shared"), 0);
}

TEST_F(ParamCollector, RegistriesAreOfferedLongerPrefixesFirst) {
    CAudioParamCollector& c = *tree.collector;
    // The longer prefix "plugin.modMain" is offered parameters before "plugin". Among registries
    // with equal prefixes, the order of registration decides.
    RegistryDouble broad("plugin.broad", "plugin", false);
    RegistryDouble deepFirst("plugin.deep1", "plugin.modMain", true);
    RegistryDouble deepSecond("plugin.deep2", "plugin.modMain", true);
    RegistryDouble other("plugin.other", "plugin", false);
    for (RegistryDouble* r : {&broad, &deepFirst, &deepSecond, &other})
        c.registerRegistry(r);
    c.getParam("plugin.modMain.z");
    c.getParam("plugin.modMain.a");
    c.getParam("plugin.top");
    EXPECT_TRUE(deepFirst.taken.empty());
    c.enableRegistries();
    // A second enableRegistries offers nothing again, so broad.enabled stays 1.
    c.enableRegistries();
    // Ascending names; the first enumerated taker ends the offer.
    EXPECT_EQ(deepFirst.taken, (std::vector<std::string>{"plugin.modMain.a", "plugin.modMain.z"}));
    EXPECT_TRUE(deepSecond.taken.empty());
    EXPECT_EQ(broad.taken, (std::vector<std::string>{"plugin.level", "plugin.top"}));
    EXPECT_EQ(other.taken, broad.taken);
    EXPECT_EQ(broad.enabled, 1);
    EXPECT_EQ(c.getRegistry("plugin.deep2"), &deepSecond);
    EXPECT_EQ(c.getRegistry("plugin.none"), nullptr);

    // Registered after enabling: offered only what is made from then on.
    RegistryDouble late("plugin.late", "plugin", false);
    // A registry added after enabling gets only the parameters made from then on. Once deepFirst
    // is unregistered, deepSecond takes the next modMain parameter.
    c.registerRegistry(&late);
    c.getParam("plugin.new");
    EXPECT_EQ(late.taken, (std::vector<std::string>{"plugin.new"}));
    c.unregisterRegistry(&deepFirst);
    c.getParam("plugin.modMain.b");
    EXPECT_EQ(deepSecond.taken, (std::vector<std::string>{"plugin.modMain.b"}));
    for (RegistryDouble* r : {&broad, &deepSecond, &other, &late})
        c.unregisterRegistry(r);
}

// While isProcessing is 0, the change at element 1 merges into the queued one at element 0,
// leaving 1 event. Once isProcessing is set, each change is queued on its own: 1 + 2 = 3.
TEST_F(ParamCollector, QueuedChangesMergeOnlyWhileProcessingIsStopped) {
    assignDirect(param);
    tree.collector->distributeEvents(0.0);
    queue(0, 0, {5});
    queue(0, 1, {6});
    EXPECT_EQ(queued(), 1);
    tree.env->isProcessing = 1;
    queue(0, 0, {7});
    queue(0, 1, {8});
    EXPECT_EQ(queued(), 3);
}

// A subscription takes a group and an element, with -1 for any. Each pending line reads group,
// first element, count and time.
TEST_F(ParamCollector, DistributionHandsEventsToMatchingSubscribersOnce) {
    assignDirect(param);
    ProcessDouble all, group1, element1, group3;
    all.subscribe(tree.collector, param, -1, -1);
    group1.subscribe(tree.collector, param, 1, -1);
    element1.subscribe(tree.collector, param, 0, 1);
    group3.subscribe(tree.collector, param, 3, -1);
    // The description's events were delivered directly; replayed to each new
    // subscription that matches (9999 reaches all).
    EXPECT_EQ(all.pendingLines(), (Lines{"9999 0 2 0", "0 0 2 0", "1 0 1 0"}));
    EXPECT_EQ(group1.pendingLines(), (Lines{"9999 0 2 0", "1 0 1 0"}));
    EXPECT_EQ(group3.pendingLines(), (Lines{"9999 0 2 0"}));
    for (ProcessDouble* p : {&all, &group1, &element1, &group3})
        p->apply();

    // Queued changes reach no subscriber until distributeEvents, which stamps them with its time
    // 2.5. element1 (group 0, element 1) does not see a change that covers only element 0.
    queue(0, 0, {4});
    queue(1, 0, {9});
    EXPECT_FALSE(all.pending);
    tree.collector->distributeEvents(2.5);
    EXPECT_EQ(all.pendingLines(), (Lines{"0 0 1 2.5", "1 0 1 2.5"}));
    EXPECT_EQ(group1.pendingLines(), (Lines{"1 0 1 2.5"}));
    EXPECT_TRUE(element1.pendingLines().empty());
    EXPECT_TRUE(all.pending);
    EXPECT_FALSE(element1.pending);
    all.apply();
    // Applying {4} at element 0 over {1, 2} gives {4, 2}, and group 1 becomes {9}.
    EXPECT_EQ(allGroups(all.storage), (std::vector<std::vector<double> >{{4, 2}, {9}}));
}

TEST_F(ParamCollector, DistributedValuesLagOneRound) {
    assignDirect(param);
    // The description arrived directly: its round closes with the next distribution
    // that finds queued events.
    tree.collector->distributeEvents(0.0);
    // infoSet is 0: a distribution that found the queue empty has not yet set distributedValues.
    EXPECT_EQ(param->distributedValues.infoSet, 0);
    queue(0, 0, {7});
    tree.collector->distributeEvents(1.0);
    // The round closed here carries the description's defaults; the change to 7 opens the next
    // round.
    EXPECT_EQ(allGroups(param->distributedValues), (std::vector<std::vector<double> >{{1, 2}, {3}}));
    // Nothing queued: the round stays open.
    const int round = tree.collector->getDistributionRound();
    tree.collector->distributeEvents(2.0);
    EXPECT_EQ(tree.collector->getDistributionRound(), round);
    EXPECT_EQ(groupValues(param->distributedValues, 0), (std::vector<double>{1, 2}));
    queue(1, 0, {8});
    tree.collector->distributeEvents(3.0);
    EXPECT_EQ(tree.collector->getDistributionRound(), round + 1);
    // Closing that next round brings in the 7, so distributedValues trails the queued changes by
    // one round.
    EXPECT_EQ(allGroups(param->distributedValues), (std::vector<std::vector<double> >{{7, 2}, {3}}));
}

// A late subscriber first gets the distributed state stamped -1 ({1, 6} and {3}), then the open
// round's change stamped 1, giving {1, 6} and {5}. group3 matches none of these.
TEST_F(ParamCollector, LateSubscribersGetTheDistributedStateThenTheOpenRound) {
    assignDirect(param);
    queue(0, 1, {6});
    tree.collector->distributeEvents(0.0);
    queue(1, 0, {5});
    tree.collector->distributeEvents(1.0);
    ProcessDouble late, group3;
    late.subscribe(tree.collector, param, -1, -1);
    group3.subscribe(tree.collector, param, 3, -1);
    EXPECT_EQ(late.pendingLines(), (Lines{"0 0 2 -1", "1 0 1 -1", "1 0 1 1"}));
    EXPECT_TRUE(group3.pendingLines().empty());
    late.apply();
    EXPECT_EQ(allGroups(late.storage), (std::vector<std::vector<double> >{{1, 6}, {5}}));
    EXPECT_EQ(late.storage.info, param->values.info);

    // Once the subscriber is unregistered, later distributions hand it nothing.
    tree.collector->unregisterSubscriber(late.record);
    queue(0, 0, {2});
    tree.collector->distributeEvents(2.0);
    EXPECT_TRUE(late.pendingLines().empty());
}

// Attaching to an empty queue takes the whole list and leaves its keeper empty. The second list is
// merged event by event and stays with its keeper: its element-1 change merges into the queued
// element-0 change and its group-1 event is added, so 2 are queued.
TEST_F(ParamCollector, AttachedListsArriveInOneRound) {
    assignDirect(param);
    tree.collector->distributeEvents(0.0);
    ProcessDouble process;
    process.subscribe(tree.collector, param, -1, -1);
    process.apply();
    CPtrKeeper<CAudioEventList*> first(new CAudioEventList);
    first->addEvent(param, realChange(*param, 0, 0, {4}), 0.0);
    tree.collector->attachEventList(first);
    EXPECT_EQ(first.get(), nullptr);
    CPtrKeeper<CAudioEventList*> second(new CAudioEventList);
    second->addEvent(param, realChange(*param, 0, 1, {5}), 0.0);
    second->addEvent(param, realChange(*param, 1, 0, {6}), 0.0);
    tree.collector->attachEventList(second);
    EXPECT_NE(second.get(), nullptr);
    EXPECT_EQ(queued(), 2); // the first event of the second list merged
    second.reset();
    tree.collector->distributeEvents(1.0);
    process.apply();
    EXPECT_EQ(allGroups(process.storage), (std::vector<std::vector<double> >{{4, 5}, {6}}));
}

// isProcessing is set, so queued changes stay separate and keep their order.
TEST_F(ParamCollector, ADistributionThatFindsTheQueueLockedLeavesTheQueueForTheNext) {
    assignDirect(param);
    tree.collector->distributeEvents(0.0);
    ProcessDouble process;
    process.subscribe(tree.collector, param, -1, -1);
    process.apply();
    tree.env->isProcessing = 1;
    queue(0, 0, {4});
    const int round = tree.collector->getDistributionRound();
    {
        // Another thread in the middle of queueing holds the lock: the render
        // thread's distribution goes on without the queue (waiting here would
        // never end, this thread holding the lock itself).
        kortest::Watchdog watchdog("a distribution while the queue's lock is held", std::chrono::seconds(20));
        // This thread holds the queue's spin lock, so distributeEvents must not wait for it. It
        // leaves the round number and the queue as they were.
        OSSpinLockLock(&tree.env->spinLock);
        tree.collector->distributeEvents(1.0);
        OSSpinLockUnlock(&tree.env->spinLock);
    }
    EXPECT_FALSE(process.pending);
    EXPECT_EQ(tree.collector->getDistributionRound(), round);
    EXPECT_EQ(queued(), 1);
    // What that thread queued meanwhile joins it; the next distribution hands
    // both on in their order, timed from its call.
    queue(1, 0, {9});
    queue(0, 0, {5});
    tree.collector->distributeEvents(2.0);
    // All three events arrive in queue order, stamped 2. The two group-0 changes stayed apart
    // because processing is on, and the later {5} wins.
    EXPECT_EQ(process.pendingLines(), (Lines{"0 0 1 2", "1 0 1 2", "0 0 1 2"}));
    process.apply();
    EXPECT_EQ(allGroups(process.storage), (std::vector<std::vector<double> >{{5, 2}, {9}}));
    EXPECT_EQ(queued(), 0);
}

// Every event of a list, as text: parameter, group, first element, count,
// time and values.
Lines eventLines(const CAudioEventList& list, const std::vector<CAudioParam*>& params) {
    Lines lines;
    for (const CAudioEventList::CNode* node = list.getHead(); node != nullptr; node = node->next) {
        const CAudioEvent& e = *node->event;
        std::string line;
        for (size_t p = 0; p < params.size(); ++p)
            if (params[p] == e.param)
                line = "p" + std::to_string(p);
        char text[96];
        // %.17g prints each time with enough digits to tell apart any two distinct doubles.
        std::snprintf(text, sizeof text, " %d %d %d %.17g:", e.change.group, e.change.firstElement, e.change.count,
                      e.time);
        line += text;
        const int values = e.change.count * e.change.elementSize;
        // The values of reset events are left out of the line.
        for (int v = 0; v < values && e.change.group != CAudioParamChangeData::kResetGroup; ++v)
            line += " " + std::to_string(e.change.values[v]);
        lines.push_back(line);
    }
    return lines;
}

TEST_F(ParamCollector, AttachedListsMergeAsEachEventMergingInTurn) {
    // Three parameters, two groups, times of which two lie within the tolerance
    // of each other, runs that merge and runs that do not, and resets; the same
    // lists merged one event at a time into a plain list give the reference.
    // The second case queues more events than the merge indexes at once.
    std::vector<CAudioParam*> params = {param};
    for (const char* name : {"gain", "freq"}) {
        tree.define(name, {{"converter", "real"}, {"min-values", "0"}, {"max-values", "10"}, {"def-values", "1,2;3"}});
        params.push_back(tree.collector->getParam(CString((std::string("plugin.") + name).c_str())));
    }
    for (CAudioParam* p : params)
        assignDirect(p);
    struct Case {
        int perList;
        unsigned times;
        bool resets;
    };
    // The first case has 40 events per list over 3 times, with resets. The second has 700 per list
    // over 400 times, with no resets.
    for (const Case& c : {Case{40, 3, true}, Case{700, 400, false}}) {
        tree.collector->distributeEvents(0.0);
        ASSERT_EQ(tree.collector->getQueuedEvents(), nullptr);
        // A linear congruential generator with a fixed seed; next(n) returns 0..n-1 taken from the
        // high bits.
        unsigned seed = 12345;
        const auto next = [&seed](unsigned n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % n);
        };
        CAudioEventList reference;
        int value = 0;
        for (int list = 0; list < 4; ++list) {
            CPtrKeeper<CAudioEventList*> events(new CAudioEventList);
            for (int i = 0; i < c.perList; ++i) {
                CAudioParam* p = params[static_cast<size_t>(next(3))];
                const int group = c.resets && next(11) == 0 ? CAudioParamChangeData::kResetGroup : next(2);
                const int first = next(4);
                const int t = next(c.times);
                // t = 1 gives 0.5 + 1e-17, which rounds to 0.5 in double, the same time as t = 0.
                // Any other t gives 0.5 + t.
                const double time = t == 1 ? 0.5 + 1e-17 : 0.5 + t;
                std::vector<double> values;
                for (int v = next(3); v >= 0; --v)
                    values.push_back(value++ % 10);
                const CAudioParamChangeData change = realChange(*p, group, first, values);
                events->addEvent(p, change, time);
                // The first list is added unmerged, because attaching it to the empty queue takes
                // it whole. Each later event is merged into the reference when combineEvent allows
                // it and appended otherwise.
                if (list == 0 || !reference.combineEvent(p, change, time))
                    reference.addEvent(p, change, time);
            }
            tree.collector->attachEventList(events);
        }
        const Lines expected = eventLines(reference, params);
        // Fewer lines than 4 × perList shows that the case really merged something.
        ASSERT_LT(expected.size(), static_cast<size_t>(4 * c.perList)) << c.perList << ": some merged";
        EXPECT_EQ(eventLines(*tree.collector->getQueuedEvents(), params), expected) << c.perList;
    }
}

// The env attribute must name an existing object of a compatible type. chain[0] holds the message
// and chain[2] the source location.
TEST(ParamCollectorInit, TheEnvironmentIsRequired) {
    ParamTree tree;
    struct Case {
        const char* env;
        std::string message;
    } cases[] = {
        {"", "Object name attribute 'env' cannot be empty."},
        {"^nothing", "Name attribute 'env' refers to a non-existent object '^nothing' ('plugin.nothing')"},
        {"^param-collector", "Name attribute 'env' refers to object '^param-collector' ('plugin.param-collector') "
                             "of incompatible type."},
    };
    for (const Case& c : cases) {
        CObject* made = nullptr;
        const Lines chain = addChild(tree.collector->getParent(), made, "audio:param-collector", "second",
                                     {{"env", c.env}});
        ASSERT_FALSE(chain.empty()) << c.env;
        EXPECT_EQ(chain[0], c.message);
        EXPECT_NE(chain[2].find("Sources/Audio/CAudioParamCollector("), std::string::npos) << chain[2];
    }
}

} // namespace
