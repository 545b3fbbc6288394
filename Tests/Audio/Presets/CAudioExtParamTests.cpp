// Host parameters: names, both directions between parameter values and automation
// values, deferred notices (never under the parameter's lock), texts, defaults and
// the list's ids.
#include <chrono>
#include <cmath>
#include <future>

#include "Support/ParamTestSupport.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Support/ClassRegistration.h"

using namespace kor;
using namespace kortest;

namespace {

// The plug-in core's side: records each notice and whether the bound parameter's
// lock was free when it came (another thread must be able to take it).
class HostBridgeDouble : public CAudioExtParamHostBridge {
public:
    // The notice counts as lock-free only if another thread can enter and leave the watched
    // parameter's lock within two seconds; with nothing watched it is recorded as free.
    void setAutomationValue(int index, double value) override {
        bool lockFree = true;
        if (watched != nullptr) {
            auto attempt = std::async(std::launch::async, [this] {
                watched->lock.enter();
                watched->lock.leave();
            });
            lockFree = attempt.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        }
        notices.push_back({index, value, lockFree});
    }
    struct Notice {
        int index;
        double value;
        bool lockFree;
    };
    std::vector<Notice> notices;
    CAudioParam* watched = nullptr;
};

class ExtParam : public ::testing::Test {
protected:
    // Adds an enum converter "satmode" whose two states each carry a long and a short text;
    // lf-gain gets eight groups, each defaulting to 0 dB, while sat-mode and out-gain get one
    // group each. The host parameter list is created under "plugin".
    ExtParam() {
        kortest::registerClass<CAudioExtParam>("audio:ext-param");
        kortest::registerClass<CAudioExtParamList>("audio:ext-param-list");
        CObject* made = nullptr;
        CObject* paramcvt = tree.shared->findObjectInternal(CString("audio.paramcvt"));
        EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-enum", "satmode",
                           {{"state-names", "Soft saturation|Soft;Hard saturation|Hard"}}),
                  Lines{});
        lfGainDef = tree.define("lf-gain", {{"converter", "gain"},
                                            {"min-values", "-24"},
                                            {"max-values", "24"},
                                            {"def-values", "0;0;0;0;0;0;0;0"},
                                            {"is-storable", "true"}});
        satModeDef = tree.define("sat-mode", {{"converter", "satmode"},
                                              {"min-values", "0"},
                                              {"max-values", "1"},
                                              {"def-values", "0"},
                                              {"is-storable", "true"}});
        outGainDef = tree.define("out-gain", {{"converter", "gain"},
                                              {"min-values", "-12"},
                                              {"max-values", "12"},
                                              {"def-values", "0"},
                                              {"is-storable", "true"}});
        plugin = tree.instance->findObjectInternal(CString("plugin"));
        EXPECT_EQ(addChild(plugin, made, "audio:ext-param-list", "ext-param-list", {}), Lines{});
        list = dynamic_cast<CAudioExtParamList*>(made);
    }

    // Looks up the parameter by its full name in the collector and assigns the definition's
    // description with a default distribution; host parameters bound to it only get a meaningful
    // range after this step.
    CAudioParam* describe(const char* name, CAudioParamDef* def) {
        CAudioParam* p = tree.collector->getParam(CString("plugin.modMain.modDeepThump.") + name);
        p->assignParamInfo(def->info, nullptr, CAudioParamDist());
        return p;
    }

    // Binds group 0, element 0 of the named parameter. hostIndex is set to the list's size right
    // after the addition, so it equals the parameter's position in the list at the moment it was
    // created. When an errors vector is supplied, the creation errors are handed back instead of
    // being asserted empty.
    CAudioExtParam* host(const char* extName, const char* param, Lines* errors = nullptr) {
        CObject* made = nullptr;
        const Lines lines = addChild(list, made, "audio:ext-param", extName,
                                     {{"param-collector", "^^param-collector"},
                                      {"ext-name", extName},
                                      {"param-name", (std::string("plugin.modMain.modDeepThump.") + param).c_str()},
                                      {"group", "0"},
                                      {"element-index", "0"}});
        if (errors != nullptr)
            *errors = lines;
        else
            EXPECT_EQ(lines, Lines{});
        CAudioExtParam* ext = dynamic_cast<CAudioExtParam*>(made);
        if (ext != nullptr) {
            ext->hostIndex = list->getCount() - 1;
            ext->hostBridge = &bridge;
        }
        return ext;
    }

    // Sends a one-value change to element 0 of the given group; a scope can be passed to hold the
    // parameter's lock across several calls.
    void set(CAudioParam* p, int group, double value, CAudioParamSync* scope = nullptr) {
        const std::vector<double> values{value};
        p->setElements(realChange(*p, group, 0, values), scope, CAudioParamDist());
    }

    ParamTree tree;
    CAudioParamDef* lfGainDef = nullptr;
    CAudioParamDef* satModeDef = nullptr;
    CAudioParamDef* outGainDef = nullptr;
    CObject* plugin = nullptr;
    CAudioExtParamList* list = nullptr;
    HostBridgeDouble bridge;
};

TEST_F(ExtParam, NamesOfSevenCharactersAtMost) {
    describe("lf-gain", lfGainDef);
    EXPECT_NE(nullptr, host("LFGain7", "lf-gain"));
    // An eight-character name and an empty name are both rejected, and both get the same "too
    // long" message.
    for (const char* bad : {"LFGain78", ""}) {
        Lines errors;
        CObject* made = nullptr;
        errors = addChild(list, made, "audio:ext-param", "bad",
                          {{"param-collector", "^^param-collector"}, {"ext-name", bad},
                           {"param-name", "plugin.modMain.modDeepThump.lf-gain"}});
        ASSERT_FALSE(errors.empty()) << bad;
        EXPECT_EQ("Externalized parameter name '" + std::string(bad) + "' is too long", errors[0]);
    }
}

TEST_F(ExtParam, HostValueSetsGroupZeroThroughTheGainCurveWithoutNotice) {
    CAudioParam* lfGain = describe("lf-gain", lfGainDef);
    CAudioExtParam* ext = host("LFGain", "lf-gain");
    // On the -24..24 dB range, 0 dB maps to (0 + 24) / 48 = 0.5.
    EXPECT_DOUBLE_EQ(0.5, ext->getAutomationValue()); // 0 dB in the middle of -24..24
    ListenerDouble editor(tree.collector, lfGain);
    ext->setAutomationValueFromHost(0.25);
    // Automation 0.25 maps to -24 + 0.25 * 48 = -12 dB. The stored value is a linear gain, so 20 *
    // log10 turns it back into dB; the other seven groups stay at their 0 dB default, which is a
    // gain of 1.0.
    EXPECT_NEAR(-12.0, 20.0 * std::log10(groupValues(lfGain->values, 0)[0]), 1e-9);
    for (int g = 1; g < 8; ++g)
        EXPECT_EQ(1.0, groupValues(lfGain->values, g)[0]) << g;
    // A change that came from the host is not reported back to the host, but the editor's listener
    // hears it with the host parameter as the sender.
    EXPECT_TRUE(bridge.notices.empty());
    ASSERT_EQ(1u, editor.heard.size());
    EXPECT_EQ(ext, editor.heard[0].sender);
    ext->setAutomationValueFromHost(0.25);
    EXPECT_EQ(1u, editor.heard.size()); // the same value again changes nothing
    EXPECT_EQ(0.25, ext->getAutomationValue());
}

TEST_F(ExtParam, EditorChangesNotifyOnceAfterTheLockForGroupZeroOnly) {
    CAudioParam* lfGain = describe("lf-gain", lfGainDef);
    CAudioExtParam* ext = host("LFGain", "lf-gain");
    bridge.watched = lfGain;
    set(lfGain, 3, 2.0);
    EXPECT_TRUE(bridge.notices.empty());
    set(lfGain, 0, 2.0);
    ASSERT_EQ(1u, bridge.notices.size());
    EXPECT_EQ(0, bridge.notices[0].index);
    EXPECT_TRUE(bridge.notices[0].lockFree);
    EXPECT_EQ(ext->getAutomationValue(), bridge.notices[0].value);
    // A gain of 2.0 is about +6.02 dB, which lies above the 0.5 midpoint.
    EXPECT_GT(bridge.notices[0].value, 0.5);
    set(lfGain, 0, 2.0); // an equal value: nothing
    EXPECT_EQ(1u, bridge.notices.size());

    {
        // The three changes made while the scope holds the lock collapse into a single notice once
        // the scope releases it, and that notice carries the last value: 3.0 is about 9.54 dB,
        // giving (9.54 + 24) / 48, about 0.699.
        CAudioParamSync scope(nullptr, lfGain->lock);
        set(lfGain, 0, 0.5, &scope);
        set(lfGain, 0, 0.75, &scope);
        set(lfGain, 0, 3.0, &scope);
        EXPECT_EQ(1u, bridge.notices.size()); // nothing while the scope holds the lock
    }
    ASSERT_EQ(2u, bridge.notices.size());
    EXPECT_TRUE(bridge.notices[1].lockFree);
    EXPECT_EQ(ext->getAutomationValue(), bridge.notices[1].value);
    EXPECT_NEAR((20.0 * std::log10(3.0) + 24.0) / 48.0, bridge.notices[1].value, 1e-12); // the last value
}

TEST_F(ExtParam, TwoHostParametersOnOneValueTellEachOther) {
    CAudioParam* lfGain = describe("lf-gain", lfGainDef);
    CAudioExtParam* first = host("LFGain", "lf-gain");
    CAudioExtParam* second = host("LFGain2", "lf-gain");
    bridge.watched = lfGain;
    first->setAutomationValueFromHost(0.75);
    ASSERT_EQ(1u, bridge.notices.size());
    // A host change made through the first parameter is reported under the second one's index, so
    // the host learns that the other parameter moved.
    EXPECT_EQ(second->hostIndex, bridge.notices[0].index);
    EXPECT_DOUBLE_EQ(0.75, bridge.notices[0].value);
    EXPECT_TRUE(bridge.notices[0].lockFree);
}

TEST_F(ExtParam, UnassignedUntilDescribed) {
    CAudioExtParam* ext = host("LFGain", "lf-gain"); // no description yet
    // Without a description, the default and string conversions fall back to 0.5, the texts are
    // empty and a host value is ignored; describing the parameter afterwards recomputes the value
    // to 0.5 and sends exactly one notice.
    EXPECT_EQ(0.5, ext->getDefAutomationValue());
    EXPECT_EQ(0.5, ext->getAutomationValueFromString(CString("3")));
    EXPECT_EQ("", kortest::str(ext->getParameterReadoutVal(0.3)));
    EXPECT_EQ("", kortest::str(ext->getLabel()));
    ext->setAutomationValueFromHost(0.9);
    EXPECT_EQ(0.0, ext->getAutomationValue());
    CAudioParam* lfGain = describe("lf-gain", lfGainDef); // the description event recomputes
    EXPECT_DOUBLE_EQ(0.5, ext->getAutomationValue());
    ASSERT_EQ(1u, bridge.notices.size());
    EXPECT_EQ(lfGain, ext->getParam());
}

TEST_F(ExtParam, TextsDefaultsAndLabels) {
    describe("sat-mode", satModeDef);
    describe("out-gain", outGainDef);
    CAudioExtParam* satMode = host("SatMode", "sat-mode");
    CAudioExtParam* outGain = host("OutGain", "out-gain");
    EXPECT_EQ("Soft", kortest::str(satMode->getParameterReadoutVal(0.0)));
    EXPECT_EQ("Hard", kortest::str(satMode->getParameterReadoutVal(1.0)));
    EXPECT_EQ("dB", kortest::str(outGain->getLabel()));
    // On the -12..12 dB range, 0.5 reads as 0 dB and 0.75 as 6 dB; the text "loud" cannot be
    // parsed, so it yields the default's automation value.
    EXPECT_EQ("0.0", kortest::str(outGain->getParameterReadoutVal(0.5)));
    EXPECT_EQ("6.0", kortest::str(outGain->getParameterReadoutVal(0.75)));
    EXPECT_DOUBLE_EQ(0.5, outGain->getDefAutomationValue());
    EXPECT_DOUBLE_EQ(0.75, outGain->getAutomationValueFromString(CString("6")));
    EXPECT_DOUBLE_EQ(0.5, outGain->getAutomationValueFromString(CString("loud"))); // the default's
    EXPECT_EQ(kortest::str(outGain->getParameterReadoutVal(outGain->getAutomationValue())),
              kortest::str(outGain->getParameterReadout()));
}

TEST_F(ExtParam, ListIdsFollowTheOrderOfAddition) {
    describe("lf-gain", lfGainDef);
    CAudioExtParam* a = host("A", "lf-gain");
    CObject* other = nullptr;
    // A child that is not a host parameter is left out of the count; after b is released, c moves
    // down from index 2 to index 1.
    EXPECT_EQ(addChild(list, other, "core:object", "not-a-host-param", {}), Lines{});
    CAudioExtParam* b = host("B", "lf-gain");
    CAudioExtParam* c = host("C", "lf-gain");
    ASSERT_EQ(3, list->getCount());
    EXPECT_EQ(a, list->getParam(0));
    b->release();
    ASSERT_EQ(2, list->getCount());
    EXPECT_EQ(c, list->getParam(1));
}

} // namespace
