// The visualisation exchange: its rate and idle clears, registrations and their
// subscriptions, held records, the three filters, export slot names, release, and
// payloads that are cut, oversized or carry stamps that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "MeterFixture.h"
#include "Support/RecordingConsole.h"

namespace kortest {
namespace {

using kor::CString;
using kor::CVizExchange;
using link::Bytes;

// The name under which every test registers its listeners and names its payload groups; a listener
// receives only the groups fed under its own name.
const char* const kVizMeterName = "plugin.modMain.modMeterOut";

class VizExchangeTest : public MeterFixture {};

// Each case pairs a viz-fps text with the rate and idle threshold it is expected to give; "0", ""
// and "-5" all fall back to a rate of 1.0 with threshold 0.
TEST_F(VizExchangeTest, RateGivesTheIdleThresholdAndTheClearComesOnceAfterIt) {
    struct Case {
        const char* fps;
        double rate;
        int threshold;
    };
    const Case cases[] = {{"30.0", 30.0, 8}, {"2.0", 2.0, 1}, {"1.9", 1.9, 0}, {"1.0", 1.0, 0},
                          {"0", 1.0, 0},     {"", 1.0, 0},    {"-5", 1.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        CVizExchange* exchange = makeExchange(c.fps);
        ASSERT_NE(exchange, nullptr);
        EXPECT_EQ(exchange->getRate(), c.rate);
        EXPECT_EQ(exchange->getIdleThreshold(), c.threshold);
        kor::CTimer* timer = nullptr;
        // The timer is found among the exchange's children by its full name rather than through an
        // accessor.
        for (int i = 0; i < exchange->getChildCount(); ++i)
            if (str(exchange->getChild(i)->getFullName()) == "ui.viz-exchange.timer")
                timer = dynamic_cast<kor::CTimer*>(exchange->getChild(i));
        ASSERT_NE(timer, nullptr);
        // The tick interval is the reciprocal of the rate: 30 fps gives about 0.0333 s, and the
        // fallback rate of 1.0 gives 1 s.
        EXPECT_NEAR(timer->getInterval(), 1.0 / c.rate, 1e-12);

        VizListenerDouble listener;
        exchange->registerVizListener(&listener, CString(kVizMeterName), -1, -1, -1);
        // Never fed: never told to clear by the timer.
        for (int i = 0; i < 20; ++i)
            exchange->onTimer();
        EXPECT_TRUE(listener.calls.empty());
        // The record's stamp of 1.0 is not later than the message time of 1.0, so it is delivered
        // at once rather than held.
        EXPECT_EQ(feed(exchange, VizMessage(1.0).group(kVizMeterName, {{0, 0, 0, 1.0}}).end()), Lines{});
        ASSERT_EQ(listener.calls.size(), 1u);
        // From this mark on, every request for data sent by a tick is counted.
        const size_t before = mark();
        // The threshold counts the data-less ticks that are still allowed; with 8, eight ticks
        // pass quietly.
        for (int i = 0; i < c.threshold; ++i)
            exchange->onTimer();
        EXPECT_EQ(listener.calls.size(), 1u) << "cleared too early";
        // With threshold 8, this ninth tick clears. With threshold 0, the very first tick after
        // data clears.
        exchange->onTimer();
        ASSERT_EQ(listener.calls.size(), 2u);
        EXPECT_EQ(listener.calls[1], "clear");
        // These 20 ticks show that a clear comes only once per run of data.
        for (int i = 0; i < 20; ++i)
            exchange->onTimer();
        EXPECT_EQ(listener.calls.size(), 2u) << "a second clear without data";
        // Every tick asks for data.
        EXPECT_EQ(countSent(before, kor::kLinkRequestVizData), c.threshold + 21);
        exchange->unregisterVizListener(&listener, CString(kVizMeterName));
        exchange->release();
    }
}

// Making the exchange sends exactly one message, installs the exchange as the client's viz
// processor, and routes the client's clear to the registered listeners.
TEST_F(VizExchangeTest, InitAsksForTheSlotNamesAndListensToTheClientsClear) {
    const size_t before = mark();
    CVizExchange* exchange = makeExchange();
    EXPECT_EQ(sentTypes(before), std::vector<int>{kor::kLinkRequestExportSlotNames});
    EXPECT_EQ(editor->client->getVizProcessor(), static_cast<kor::CAudioInterfaceVizProcessor*>(exchange));
    VizListenerDouble listener;
    exchange->registerVizListener(&listener, CString(kVizMeterName), -1, -1, -1);
    editor->client->clearClient();
    EXPECT_EQ(listener.calls, Lines{"clear"});
    exchange->unregisterVizListener(&listener, CString(kVizMeterName));
}

// Registering the same listener and name twice sends one subscription, and the group filter of 1
// from the first call stays in force.
TEST_F(VizExchangeTest, ASecondRegistrationMakesNoSecondSubscriptionAndKeepsTheFirstFilters) {
    CVizExchange* exchange = makeExchange();
    VizListenerDouble listener;
    const size_t before = mark();
    exchange->registerVizListener(&listener, CString(kVizMeterName), -1, 1, -1);
    exchange->registerVizListener(&listener, CString(kVizMeterName), -1, -1, -1);
    EXPECT_EQ(countSent(before, kor::kLinkRegisterVizListener), 1);
    // Of the two records, only the one in group 1 passes the filter kept from the first
    // registration.
    EXPECT_EQ(feed(exchange, VizMessage(1.0).group(kVizMeterName, {{0, 0}, {0, 1}}).end()), Lines{});
    EXPECT_EQ(listener.calls, Lines{std::string(kVizMeterName) + " ch0 g1 b0 t0 s-1"});
    // Unregistering one that is not registered sends nothing; the last one removes the name.
    VizListenerDouble other;
    // Because only the last listener of a name sends the unsubscribe, removing a stranger leaves
    // the count at 0.
    exchange->unregisterVizListener(&other, CString(kVizMeterName));
    EXPECT_EQ(countSent(before, kor::kLinkUnregisterVizListener), 0);
    exchange->unregisterVizListener(&listener, CString(kVizMeterName));
    EXPECT_EQ(countSent(before, kor::kLinkUnregisterVizListener), 1);
    EXPECT_EQ(exchange->getListeners().getCount(), 0);
    // With the name gone, nothing more reaches the old listener.
    EXPECT_EQ(feed(exchange, VizMessage(2.0).group(kVizMeterName, {{0, 1}}).end()), Lines{});
    EXPECT_EQ(listener.calls.size(), 1u);
}

// A record whose stamp is later than its message's time is held. It is released, ordered by stamp,
// once a message's time reaches that stamp.
TEST_F(VizExchangeTest, HeldRecordsGoOutInStampOrderBeforeTheRecordsOfTheMessageThatReachesThem) {
    CVizExchange* exchange = makeExchange();
    VizListenerDouble listener;
    exchange->registerVizListener(&listener, CString(kVizMeterName), -1, -1, -1);
    // Channel numbers tell the records apart.
    EXPECT_EQ(feed(exchange, VizMessage(1.0).group(kVizMeterName, {{0, 0, 0, 1.0}, {1, 0, 0, 3.0}, {2, 0, 0, 2.0}}).end()),
              Lines{});
    // At time 1.0, ch0 (stamp 1) goes out, while ch1 (stamp 3) and ch2 (stamp 2) are held.
    EXPECT_EQ(exchange->getHeldCount(), 2);
    // ch3, stamped 2.0, is later than the message time of 1.5, so three records are now held.
    EXPECT_EQ(feed(exchange, VizMessage(1.5).group(kVizMeterName, {{3, 0, 0, 2.0}}).end()), Lines{});
    EXPECT_EQ(exchange->getHeldCount(), 3);
    // Time 2.0 releases ch2 and then ch3, both stamped 2, ahead of this message's own ch4 (stamp
    // 0.5). ch1, stamped 3, stays held.
    EXPECT_EQ(feed(exchange, VizMessage(2.0).group(kVizMeterName, {{4, 0, 0, 0.5}}).end()), Lines{});
    EXPECT_EQ(listener.calls, (Lines{std::string(kVizMeterName) + " ch0 g0 b0 t1 s-1", std::string(kVizMeterName) + " ch2 g0 b0 t2 s-1",
                                     std::string(kVizMeterName) + " ch3 g0 b0 t2 s-1",
                                     std::string(kVizMeterName) + " ch4 g0 b0 t0.5 s-1"}));
    // A message whose first count is 0 only delivers what is due.
    listener.calls.clear();
    // This payload is only the time followed by the end mark, and it releases ch1.
    EXPECT_EQ(feed(exchange, VizMessage(5.0).end()), Lines{});
    EXPECT_EQ(listener.calls, Lines{std::string(kVizMeterName) + " ch1 g0 b0 t3 s-1"});
    EXPECT_EQ(exchange->getHeldCount(), 0);
    // A clear drops what is held: it never arrives.
    listener.calls.clear();
    // ch5, stamped 6, is held at time 5.
    EXPECT_EQ(feed(exchange, VizMessage(5.0).group(kVizMeterName, {{5, 0, 0, 6.0}}).end()), Lines{});
    // onClear returns 0 for no error. The listener's single "clear" line comes from this call.
    EXPECT_EQ(exchange->onClear(), 0u);
    EXPECT_EQ(feed(exchange, VizMessage(7.0).end()), Lines{});
    EXPECT_EQ(listener.calls, Lines{"clear"});
    exchange->unregisterVizListener(&listener, CString(kVizMeterName));
}

// A filter of -1 accepts any value. Meter fields run channel, group, band, time, slot.
TEST_F(VizExchangeTest, FiltersOfSlotGroupAndChannel) {
    CVizExchange* exchange = makeExchange();
    struct Case {
        int slot, group, channel;
        Meter record;
        bool delivered;
    };
    // The cases show the following. A record with slot -1 is checked against the group filter. A
    // record with slot 0 or above passes only a listener whose slot filter equals its slot, and
    // then its group is not checked (group 5 against filter 2). A record with channel -1 passes
    // channel filter 1.
    const Case cases[] = {
        {-1, 2, -1, {0, 2, 0, 0.0, -1}, true},   {-1, 2, -1, {0, 1, 0, 0.0, -1}, false},
        {-1, 2, -1, {0, 2, 0, 0.0, 0}, false},   {0, 2, -1, {0, 5, 0, 0.0, 0}, true},
        {0, -1, -1, {0, 5, 0, 0.0, -1}, false},  {0, -1, -1, {0, 5, 0, 0.0, 1}, false},
        {-1, -1, 1, {1, 0, 0, 0.0, -1}, true},   {-1, -1, 1, {-1, 0, 0, 0.0, -1}, true},
        {-1, -1, 1, {2, 0, 0, 0.0, -1}, false},  {-1, -1, -1, {6, 7, 3, 0.0, -1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + std::to_string(c.group) + " " + std::to_string(c.channel) +
                     " <- ch" + std::to_string(c.record.channel) + " g" + std::to_string(c.record.group) + " s" +
                     std::to_string(c.record.slot));
        VizListenerDouble listener;
        exchange->registerVizListener(&listener, CString(kVizMeterName), c.slot, c.group, c.channel);
        // The same record sent under "other" must not add a call. Stamp 0 at time 0 means nothing
        // is held.
        EXPECT_EQ(feed(exchange, VizMessage(0.0).group(kVizMeterName, {c.record}).group("other", {c.record}).end()),
                  Lines{});
        EXPECT_EQ(listener.calls.size(), c.delivered ? 1u : 0u);
        exchange->unregisterVizListener(&listener, CString(kVizMeterName));
    }
}

// Each complete names payload replaces the whole table and announces "export-slot-names-changed"
// once.
TEST_F(VizExchangeTest, ExportSlotNamesAreReplacedAndAnnounced) {
    CVizExchange* exchange = makeExchange();
    CObject* made = nullptr;
    ASSERT_EQ(addChild(ui, made, "test:answer-listener", "recorder", {}), Lines{});
    auto* recorder = dynamic_cast<CAnswerListener*>(made);
    recorder->listenObject(exchange->getFullName(), CString("export-slot-names-changed"), CString("on-answer"));
    auto names = [&] {
        std::string out;
        for (const auto* node = exchange->getExportSlotNames().getFirstNode(); node;
             node = exchange->getExportSlotNames().getNextNode(node))
            out += std::to_string(node->key) + "=" + str(node->value) + " ";
        return out;
    };
    ByteWriter two;
    // Four entries are sent. Key 3 comes twice, and the later "B" wins. Keys 48 and -1 do not
    // appear in the table.
    two.i32(4).i32(3).str("A").i32(3).str("B").i32(48).str("past").i32(-1).str("below");
    EXPECT_EQ(feedNames(exchange, two.bytes), Lines{});
    EXPECT_EQ(names(), "3=B ");
    EXPECT_EQ(recorder->answers.size(), 1u);
    // Counts of 0 and -3 each empty the table and are each announced, so the answers go from 1 to
    // 3.
    for (int count : {0, -3}) {
        ByteWriter empty;
        empty.i32(count);
        EXPECT_EQ(feedNames(exchange, empty.bytes), Lines{});
        EXPECT_EQ(names(), "");
    }
    EXPECT_EQ(recorder->answers.size(), 3u);
    // Cut short: the names read so far stay, nothing is announced.
    ByteWriter cut;
    // The count is 2, but the second entry stops after its key, so reading the name fails.
    cut.i32(2).i32(0).str("kept").i32(1);
    EXPECT_FALSE(feedNames(exchange, cut.bytes).empty());
    EXPECT_EQ(names(), "0=kept ");
    EXPECT_EQ(recorder->answers.size(), 3u);
}

// Three registrations mean three subscriptions: two listeners on the meter name and one on
// "other".
TEST_F(VizExchangeTest, AfterReleaseNothingArrivesAndEachSubscriptionEndedOnce) {
    CVizExchange* exchange = makeExchange();
    VizListenerDouble a, b;
    exchange->registerVizListener(&a, CString(kVizMeterName), -1, -1, -1);
    exchange->registerVizListener(&b, CString(kVizMeterName), -1, -1, -1);
    exchange->registerVizListener(&a, CString("other"), 0, -1, -1);
    const size_t before = mark();
    // releaseBridges ends each subscription once and detaches the exchange from the client.
    exchange->releaseBridges();
    EXPECT_EQ(countSent(before, kor::kLinkUnregisterVizListener), 3);
    EXPECT_EQ(editor->client->getVizProcessor(), nullptr);
    // The link drops message 40 now.
    editor->receive(ByteWriter().i32(kor::kLinkVizData).raw(VizMessage(9.0).group(kVizMeterName, {{0}}).end()).bytes);
    // A payload received through the link after release reaches neither listener.
    EXPECT_TRUE(a.calls.empty());
    EXPECT_TRUE(b.calls.empty());
    // Listeners that unregister during their own release still find their records.
    exchange->unregisterVizListener(&a, CString(kVizMeterName));
    exchange->unregisterVizListener(&b, CString(kVizMeterName));
    exchange->unregisterVizListener(&a, CString("other"));
    EXPECT_EQ(exchange->getListeners().getCount(), 0);
}

// receive() takes the message type and then the payload, and the link hands that payload to the
// exchange's onVizData.
TEST_F(VizExchangeTest, ThroughTheLinkARequestComesBackAsData) {
    CVizExchange* exchange = makeExchange();
    VizListenerDouble listener;
    exchange->registerVizListener(&listener, CString(kVizMeterName), -1, -1, -1);
    editor->receive(ByteWriter().i32(kor::kLinkVizData).raw(VizMessage(1.0).group(kVizMeterName, {{1}}).end()).bytes);
    EXPECT_EQ(listener.calls, Lines{std::string(kVizMeterName) + " ch1 g0 b0 t0 s-1"});
    exchange->unregisterVizListener(&listener, CString(kVizMeterName));
}

// A failure returns an error chain. Records delivered before the failure are not taken back.
TEST_F(VizExchangeTest, BadPayloadsEndWithAnErrorAndKeepWhatWasDelivered) {
    CVizExchange* exchange = makeExchange();
    VizListenerDouble listener;
    exchange->registerVizListener(&listener, CString(kVizMeterName), -1, -1, -1);
    // A count the bytes cannot hold ends the payload before anything is read.
    link::Bytes huge = VizMessage(1.0).raw.bytes;
    ByteWriter group;
    // The group claims 2147483647 records but carries only one framed record. The error names that
    // count, and nothing is delivered.
    group.i32(0x7fffffff).str(kVizMeterName).raw(framed({0}));
    huge.insert(huge.end(), group.bytes.begin(), group.bytes.end());
    Lines error = feed(exchange, huge);
    ASSERT_FALSE(error.empty());
    EXPECT_NE(error[0].find("2147483647 records"), std::string::npos) << error[0];
    EXPECT_TRUE(listener.calls.empty());
    // Cut anywhere: records before the cut stay delivered, no crash.
    const link::Bytes whole = VizMessage(1.0).group(kVizMeterName, {{0}, {1}}).end();
    // Each prefix of length n, from 0 up to one byte short of the whole, must fail, and it may
    // deliver no more than the two records.
    for (size_t n = 0; n < whole.size(); ++n) {
        listener.calls.clear();
        const link::Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
        EXPECT_FALSE(feed(exchange, cut).empty()) << n;
        EXPECT_LE(listener.calls.size(), 2u);
    }
    // A negative count reads the name and goes on to the next group.
    link::Bytes negative = VizMessage(1.0).raw.bytes;
    ByteWriter neg;
    neg.i32(-4).str("x");
    negative.insert(negative.end(), neg.bytes.begin(), neg.bytes.end());
    const link::Bytes rest = VizMessage(0).group(kVizMeterName, {{3}}).end();
    // Skipping 8 bytes drops the f64 time that opens the second message, leaving its meter group
    // and end mark, which deliver one record.
    negative.insert(negative.end(), rest.begin() + 8, rest.end());
    listener.calls.clear();
    EXPECT_EQ(feed(exchange, negative), Lines{});
    EXPECT_EQ(listener.calls.size(), 1u);
    exchange->unregisterVizListener(&listener, CString(kVizMeterName));
}

// Stamps of NaN, +inf and -inf are never held, so all three records are delivered in the same
// call.
TEST_F(VizExchangeTest, StampsThatAreNotNumbersGoOutAtOnceAndTheHeldRecordsAreBounded) {
    CVizExchange* exchange = makeExchange();
    VizListenerDouble listener;
    exchange->registerVizListener(&listener, CString(kVizMeterName), -1, -1, -1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(feed(exchange, VizMessage(1.0).group(kVizMeterName, {{0, 0, 0, nan}, {1, 0, 0, inf}, {2, 0, 0, -inf}}).end()),
              Lines{});
    EXPECT_EQ(listener.calls.size(), 3u);
    EXPECT_EQ(exchange->getHeldCount(), 0);
    // A time that is not a number delivers nothing held and holds nothing.
    listener.calls.clear();
    // At a NaN message time, the record stamped 2.0 goes out immediately instead of being held.
    EXPECT_EQ(feed(exchange, VizMessage(nan).group(kVizMeterName, {{0, 0, 0, 2.0}}).end()), Lines{});
    EXPECT_EQ(listener.calls.size(), 1u);

    // kMaxHeldRecords + 1 records are stamped 10, 11, …, all later than the message time of 1.0,
    // so every one of them would be held.
    std::vector<Meter> many(CVizExchange::kMaxHeldRecords + 1);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = Meter{0, 0, 0, 10.0 + static_cast<double>(i)};
    RecordingConsole console;
    // The clear empties the held records, so the cap is counted from zero.
    EXPECT_EQ(exchange->onClear(), 0u);
    EXPECT_EQ(feed(exchange, VizMessage(1.0).group(kVizMeterName, many).end()), Lines{});
    // The held store stops at kMaxHeldRecords, and the single overflowing record is reported in
    // one console line.
    EXPECT_EQ(exchange->getHeldCount(), CVizExchange::kMaxHeldRecords);
    const Lines logged = console.lines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("1 visualisation records dropped"), std::string::npos) << logged[0];
    listener.calls.clear();
    // A time of 1e9 is later than every stamp, so all kMaxHeldRecords held records are delivered.
    EXPECT_EQ(feed(exchange, VizMessage(1e9).end()), Lines{});
    EXPECT_EQ(listener.calls.size(), static_cast<size_t>(CVizExchange::kMaxHeldRecords));
    exchange->unregisterVizListener(&listener, CString(kVizMeterName));
}

} // namespace
} // namespace kortest
