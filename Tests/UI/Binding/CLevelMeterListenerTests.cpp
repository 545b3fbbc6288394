// The level-meter listener under a recording owner: the channel count, labels of
// the channel list, bands and their combination, the dB form, the timeout, freeze
// and clear, the neutral channel value, and records that come from outside with
// indexes and levels the engine never sends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MeterFixture.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CViewBaseState.h"

namespace kortest {
namespace {

using kor::CLevelMeterListener;
using kor::CString;

// The listener's viz-name and the group name that send files its records under, so a record
// reaches a listener only when this shared name matches.
const char* const kMeterOutName = "plugin.modMain.modMeterOut";

// A level-meter view double: answers from its fields and records the calls.
class OwnerDouble : public kor::CObject, public kor::CLevelMeterListenerOwner {
public:
    using kor::CObject::operator new;
    using kor::CObject::operator delete;
    // Factory for registerClass, so addChild can build the double by its class name; setHandlers
    // attaches the handler table that registration supplies.
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new OwnerDouble;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
    // The base children's init runs first and any nonzero error is returned as is; only then does
    // initListenerOwner collect the listener children. At that point make has not added its
    // listener yet, which is why make calls initListenerOwner a second time.
    unsigned long initChilds() override {
        if (unsigned long err = kor::CObject::initChilds())
            return err;
        return initListenerOwner(this);
    }
    // Each override appends one text to calls, so a test can check which callbacks came and in
    // what order; "value -1" followed by "band -1" is how a whole clear shows up.
    unsigned long exportValues() override {
        calls.push_back("export");
        return 0;
    }
    void handleNewBandValue(int id, int band) override { calls.push_back("band " + std::to_string(band)); }
    void handleNewValue(int id, int channel, double time) override {
        calls.push_back("value " + std::to_string(channel));
    }
    void handleChannelCount(int id) override { calls.push_back("count"); }
    bool getIsCorrelometer() const override { return corr; }
    bool getIsInverted() const override { return inverted; }
    bool getIsRawData() const override { return raw; }

    // The double is built by the registry factory, which takes no arguments, so make sets this
    // static before creation and the field initializer below copies it; the fixture's destructor
    // sets it back to false for the next test.
    static bool NextCorr;
    bool corr = NextCorr;
    bool inverted = false;
    bool raw = false;
    std::vector<std::string> calls;
};
bool OwnerDouble::NextCorr = false;

class LevelMeterListenerTest : public MeterFixture {
protected:
    // Registers the class names that addChild uses, and sets the view clock to 100.0, the base
    // time for the timeout checks later.
    LevelMeterListenerTest() {
        registerClass<OwnerDouble>("test:meter-owner");
        registerClass<CLevelMeterListener>("ui:level-meter-listener");
        registerClass<kor::CValueList>("ui:value-list-manual");
        exchange = makeExchange();
        kor::CViewBaseState::Time = 100.0;
    }
    ~LevelMeterListenerTest() override { OwnerDouble::NextCorr = false; }

    // An owner "meter" with a list of channel labels (none for {"-"}) and one
    // listener child; returns the listener.
    CLevelMeterListener* make(const char* mode = "sum", std::vector<std::string> labels = {"-"},
                              const char* timeout = "0.250", bool corr = false) {
        OwnerDouble::NextCorr = corr;
        AttributeList attributes = {{"band-combo-mode", mode}};
        // The default {"-"} means no channel list is made. An empty vector still creates a list
        // and the audio-channels-list attribute, so the "an empty list" case gets a list with no
        // labels.
        if (labels != std::vector<std::string>{"-"}) {
            kor::CObject* made = nullptr;
            EXPECT_EQ(addChild(ui, made, "ui:value-list-manual", "channels", {}), Lines{});
            list = dynamic_cast<kor::CValueList*>(made);
            for (const std::string& l : labels)
                list->values.add(CString(l.c_str()));
            attributes.push_back({"audio-channels-list", "ui.channels"});
        }
        kor::CObject* made = nullptr;
        // The owner is made without children, the listener added, then the owner's
        // list built as its initChilds does.
        EXPECT_EQ(addChild(ui, made, "test:meter-owner", "meter", attributes), Lines{});
        owner = dynamic_cast<OwnerDouble*>(made);
        kor::CObject* child = nullptr;
        EXPECT_EQ(addChild(owner, child, "ui:level-meter-listener", "listener",
                           {{"viz-name", kMeterOutName},
                            {"group-selector", "ui.groupsel"},
                            {"inactive-timeout", timeout}}),
                  Lines{});
        auto* listener = dynamic_cast<CLevelMeterListener*>(child);
        // The listener is added after the owner is created, so the owner's listener list is
        // rebuilt here. Setup callbacks are then cleared so that tests see only the calls their
        // own records cause.
        EXPECT_EQ(takeChain(owner->initListenerOwner(owner)), Lines{});
        owner->calls.clear();
        return listener;
    }
    // All records go in one message stamped with time and are fed to the exchange; feed must
    // report no lines.
    void send(const std::vector<Meter>& records, double time = 1.0) {
        EXPECT_EQ(feed(exchange, VizMessage(time).group(kMeterOutName, records).end()), Lines{});
    }

    kor::CVizExchange* exchange = nullptr;
    OwnerDouble* owner = nullptr;
    kor::CValueList* list = nullptr;
};

TEST_F(LevelMeterListenerTest, RecordsTable) {
    struct Case {
        const char* what;
        const char* mode;
        std::vector<std::string> labels;
        bool corr;
        std::vector<Meter> before;
        Meter record;
        int channels;        // channel count after the record
        int channel;         // channel whose level is checked, -1 none
        double levelDb;      // its level in dB
        bool nonNegative;
    };
    // Worked levels, with dB = 20·log10(level): 0.5 gives −6.0206. Sum of bands 0.5 + 0.25 = 0.75
    // gives −2.4988. Rms gives sqrt((0.25 + 0.0625) / 2) = sqrt(0.15625). Min gives 0.25. A level
    // of 0.0, NaN or infinity reads as the −400 floor. With the list A C, record channel 2 lands
    // on listener channel 1, and record channel 1 is dropped.
    const Case cases[] = {
        {"another group is ignored", "sum", {"-"}, false, {}, {0, 1, 0, 0.0, -1, 0.5, 0.5}, 0, -1, 0, true},
        {"channel 5 on 2 channels", "sum", {"-"}, false, {{1, 0, 0, 0.0, -1, 1.0, 1.0}},
         {5, 0, 0, 0.0, -1, 0.5, 0.5}, 6, 3, 0.0, true},
        {"a correlometer drops it", "sum", {"-"}, true, {}, {3, 0, 0, 0.0, -1, 0.5, 0.5}, 0, -1, 0, true},
        {"list A C: C is channel 1", "sum", {"A", "C"}, false, {}, {2, 0, 0, 0.0, -1, 0.5, 0.5}, 2, 1,
         -6.0205999, true},
        {"list A C: B is dropped", "sum", {"A", "C"}, false, {}, {1, 0, 0, 0.0, -1, 0.5, 0.5}, 2, 1, 0.0, true},
        {"an empty list", "sum", {}, false, {}, {0, 0, 0, 0.0, -1, 0.5, 0.5}, 0, -1, 0, true},
        {"sum of bands", "sum", {"-"}, false, {{0, 0, 0, 0.0, -1, 0.5, 0.5}}, {0, 0, 1, 0.0, -1, 0.25, 0.25}, 1, 0,
         -2.4987747, true},
        {"rms of bands", "rms", {"-"}, false, {{0, 0, 0, 0.0, -1, 0.5, 0.5}}, {0, 0, 1, 0.0, -1, 0.25, 0.25}, 1, 0,
         20 * std::log10(std::sqrt(0.15625)), true},
        {"min of bands", "min", {"-"}, false, {{0, 0, 0, 0.0, -1, 0.5, 0.5}}, {0, 0, 1, 0.0, -1, 0.25, 0.25}, 1, 0,
         20 * std::log10(0.25), true},
        {"max below -1e8", "max", {"-"}, false, {}, {0, 0, 0, 0.0, -1, -1e9, -1e9}, 1, 0, 160.0, false},
        {"1.0 is 0 dB", "sum", {"-"}, false, {}, {0, 0, 0, 0.0, -1, 1.0, 1.0}, 1, 0, 0.0, true},
        {"-0.5 is -6.0206 dB, flag 0", "sum", {"-"}, false, {}, {0, 0, 0, 0.0, -1, -0.5, -0.5}, 1, 0, -6.0205999,
         false},
        {"0.0 is -400 dB", "sum", {"-"}, false, {}, {0, 0, 0, 0.0, -1, 0.0, 0.0}, 1, 0, -400.0, true},
        {"NaN counts as 0", "sum", {"-"}, false, {}, {0, 0, 0, 0.0, -1, std::nan(""), 1.0}, 1, 0, -400.0, true},
        {"infinity counts as 0", "sum", {"-"}, false, {}, {0, 0, 0, 0.0, -1, INFINITY, -INFINITY}, 1, 0, -400.0,
         true},
        {"channel -1 is ignored", "sum", {"-"}, false, {}, {-1, 0, 0, 0.0, -1, 1.0, 1.0}, 0, -1, 0, true},
        {"channel 8 is ignored", "sum", {"-"}, false, {}, {8, 0, 0, 0.0, -1, 1.0, 1.0}, 0, -1, 0, true},
        {"channel 2^31-1 is ignored", "sum", {"-"}, false, {}, {0x7fffffff, 0, 0, 0.0, -1, 1.0, 1.0}, 0, -1, 0, true},
        {"band 2^20 is ignored", "sum", {"-"}, false, {}, {0, 0, 1 << 20, 0.0, -1, 1.0, 1.0}, 0, -1, 0, true},
    };
    // Each case builds a fresh owner, and a list if it has labels, and releases them at the end,
    // so no case sees an earlier one's channels or bands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLevelMeterListener* listener = make(c.mode, c.labels, "0.250", c.corr);
        if (!c.before.empty())
            send(c.before);
        send({c.record});
        EXPECT_EQ(listener->getChannelCount(), c.channels);
        // The band list must stay at most 8 in every case, including the record with band 2^20,
        // which is ignored.
        EXPECT_LE(listener->getBandValues().getCount(), 8);
        if (c.channel >= 0) {
            const auto value = listener->getChannelValue(c.channel, false);
            EXPECT_NEAR(value.value, c.levelDb, 1e-6);
            EXPECT_EQ(value.isNonNegative, c.nonNegative);
        }
        owner->release();
        // list is reset to nullptr so that a later case without labels does not release a list
        // that is already gone.
        if (list != nullptr) {
            list->release();
            list = nullptr;
        }
    }
}

// Channel 5 arriving with 2 channels known raises the count straight to 6. It raises it once,
// reports "count" once and sets the layout flag. The gap channels 2 to 4 read 0.0 with the
// nonnegative flag.
TEST_F(LevelMeterListenerTest, ANewChannelRaisesTheCountOnceAndSetsTheLayoutFlag) {
    CLevelMeterListener* listener = make();
    send({{1, 0, 0, 0.0, -1, 1.0, 1.0}});
    ASSERT_EQ(listener->getChannelCount(), 2);
    owner->needsVisualUpdate = false;
    owner->calls.clear();
    send({{5, 0, 0, 0.0, -1, 0.5, 0.5}});
    EXPECT_EQ(listener->getChannelCount(), 6);
    EXPECT_TRUE(owner->needsVisualUpdate);
    for (int c = 2; c <= 4; ++c) {
        EXPECT_EQ(listener->getChannelValue(c, true).value, 0.0);
        EXPECT_TRUE(listener->getChannelValue(c, false).isNonNegative);
    }
    EXPECT_EQ(owner->calls, (Lines{"count", "value 5", "band 0", "export"}));
    owner->calls.clear();
    // The same record again raises no count and no band callback. setChannelCount(6, 1) then
    // returns false because the count is already 6.
    send({{5, 0, 0, 0.0, -1, 0.5, 0.5}});
    EXPECT_EQ(owner->calls, (Lines{"value 5", "export"}));
    EXPECT_FALSE(listener->setChannelCount(6, 1));
}

// Band 3 after band 0 grows the band values and channel 0's band list from 1 to 4 entries, that is
// band index plus one.
TEST_F(LevelMeterListenerTest, ABandPastTheListsLengthensThemWithOne) {
    CLevelMeterListener* listener = make();
    send({{0, 0, 0, 0.0, -1, 0.5, 0.5}});
    ASSERT_EQ(listener->getBandValues().getCount(), 1);
    send({{0, 0, 3, 0.0, -1, 0.5, 0.5}});
    ASSERT_EQ(listener->getBandValues().getCount(), 4);
    EXPECT_EQ(listener->getLevelBands(0)->getCount(), 4);
    // Bands 1 and 2 never had data: inactive, they combine to 1.0.
    EXPECT_EQ(listener->getBandValues()[1], 1.0);
    EXPECT_EQ(listener->getBandValues()[2], 1.0);
    EXPECT_EQ(listener->getBandValues()[3], 0.5);
}

TEST_F(LevelMeterListenerTest, TheTimeoutClearsAfterTheNextTickAndAClearWhileFrozenRunsAtUnfreeze) {
    CLevelMeterListener* listener = make();
    ASSERT_NE(listener->getUpdateTimer(), nullptr);
    send({{0, 0, 0, 0.0, -1, 0.5, 0.5}});
    EXPECT_TRUE(listener->isChannelActive(0));
    owner->calls.clear();
    // The record arrived at clock 100.0 with a 0.250 timeout. At 100.25 its age equals the timeout
    // and it stays active; at 100.26 it is older and the tick clears it.
    kor::CViewBaseState::Time = 100.25;
    EXPECT_EQ(listener->onUpdateTimer(), 0u);
    EXPECT_TRUE(listener->isChannelActive(0)) << "not older than the timeout yet";
    EXPECT_TRUE(owner->calls.empty());
    kor::CViewBaseState::Time = 100.26;
    EXPECT_EQ(listener->onUpdateTimer(), 0u);
    EXPECT_FALSE(listener->isChannelActive(0));
    EXPECT_EQ(owner->calls, (Lines{"value -1", "band -1", "export"}));

    owner->calls.clear();
    // While frozen, records are dropped and both clears are held back. They run as a single clear
    // at unfreeze (three calls), and a second unfreeze adds nothing.
    listener->setIsFrozen(true);
    send({{0, 0, 0, 0.0, -1, 0.5, 0.5}});
    listener->onClear();
    listener->onClear();
    EXPECT_TRUE(owner->calls.empty());
    EXPECT_FALSE(listener->isChannelActive(0)) << "records while frozen are lost";
    listener->setIsFrozen(false);
    EXPECT_EQ(owner->calls, (Lines{"value -1", "band -1", "export"}));
    listener->setIsFrozen(false);
    EXPECT_EQ(owner->calls.size(), 3u);
}

TEST_F(LevelMeterListenerTest, NoTimerAtOrBelowTheHundredth) {
    // Neither 0.0 nor 0.01 creates an update timer. Each owner is released inside the loop so the
    // next make starts fresh.
    for (const char* timeout : {"0.0", "0.01"}) {
        CLevelMeterListener* listener = make("sum", {"-"}, timeout);
        EXPECT_EQ(listener->getUpdateTimer(), nullptr) << timeout;
        owner->release();
    }
}

TEST_F(LevelMeterListenerTest, TheNeutralValueOutsideTheChannels) {
    CLevelMeterListener* listener = make();
    EXPECT_EQ(listener->getChannelValue(-1, false).value, -400.0);
    send({{0, 0, 0, 0.0, -1, 0.5, 0.5}});
    EXPECT_EQ(listener->getChannelValue(-1, true).value, -400.0);
    EXPECT_EQ(listener->getChannelValue(1, false).value, -400.0);
    owner->inverted = true;
    EXPECT_EQ(listener->getChannelValue(-1, false).value, 0.0);
    EXPECT_TRUE(listener->getChannelValue(-1, false).isNonNegative);
}

// Adding label D and announcing the change clears the listener. The count becomes the list's 3
// labels, channel 1 goes inactive, and the callbacks come in the order count, value, band, export.
TEST_F(LevelMeterListenerTest, AChangedChannelListClearsTheListener) {
    CLevelMeterListener* listener = make("sum", {"A", "C"});
    send({{2, 0, 0, 0.0, -1, 0.5, 0.5}});
    EXPECT_TRUE(listener->isChannelActive(1));
    list->values.add(CString("D"));
    owner->calls.clear();
    EXPECT_EQ(takeChain(list->sendValuesChanged()), Lines{});
    EXPECT_EQ(listener->getChannelCount(), 3);
    EXPECT_FALSE(listener->isChannelActive(1));
    EXPECT_EQ(owner->calls, (Lines{"count", "value -1", "band -1", "export"}));
}

// Each missing requirement gives an error line: viz-name missing under a real owner, a parent that
// is not a meter owner, and group-selector missing.
TEST_F(LevelMeterListenerTest, InitFailures) {
    kor::CObject* made = nullptr;
    ASSERT_EQ(addChild(ui, made, "test:meter-owner", "meter", {{"band-combo-mode", "sum"}}), Lines{});
    kor::CObject* child = nullptr;
    Lines lines = addChild(made, child, "ui:level-meter-listener", "a", {{"group-selector", "ui.groupsel"}});
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Visual object name is not defined."), std::string::npos) << lines[0];
    lines = addChild(ui, child, "ui:level-meter-listener", "b",
                     {{"viz-name", kMeterOutName}, {"group-selector", "ui.groupsel"}});
    EXPECT_FALSE(lines.empty()) << "a parent that is no meter";
    lines = addChild(made, child, "ui:level-meter-listener", "c", {{"viz-name", kMeterOutName}});
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("cannot be empty"), std::string::npos) << lines[0];
    // The owner's combination mode: only the five texts.
    auto* owner = dynamic_cast<OwnerDouble*>(made);
    // Mode texts are matched exactly, so "Sum", the empty text and "median" each make
    // initListenerOwner report an invalid band combo mode.
    for (const char* mode : {"Sum", "", "median"}) {
        made->setAttribute(CString("band-combo-mode"), mode, false);
        lines = takeChain(owner->initListenerOwner(made));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("Invalid band combo mode."), std::string::npos) << lines[0];
    }
}

} // namespace
} // namespace kortest
