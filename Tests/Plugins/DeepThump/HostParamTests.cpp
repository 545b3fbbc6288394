// The effect's host parameters on the fixture description (0 "Bypass", 1
// "Gain", 2 "GainToo" on the same parameter as 1): parameter info, values read
// and set by the host, value notices and edit gestures. The fixture is
// PluginFixture.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "PluginFixture.h"
#include "Support/HostEvents.h"

using namespace kor;
using kortest::ChildReport;
using pluginfixture::Instance;
using pluginfixture::number;
using pluginfixture::valueAt;

namespace {

// Turns a CFString from the host into a std::string for the report; a null reference gives
// "(null)", so the expected text can show an empty name field.
std::string cfText(CFStringRef text) {
    if (text == nullptr)
        return "(null)";
    char buffer[128] = {};
    CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingASCII);
    return buffer;
}

// The gain parameter's element 0 in groups 0 and 1 (the fixture holds group 0 only).
std::string gains(CAudioWrapperAU& e) {
    // Entry 1 of the host list holds the gain. The expected reports show element 0 in group 1 as
    // "-", so only group 0 holds a value.
    const CAudioParam* gain = e.extParamList->getParam(1)->getParam();
    return valueAt(gain, 0) + " " + valueAt(gain, 1);
}

TEST(AudioWrapperAUParams, InfoReportsAutomationRangeNamesAndRefusesOtherIdsAndScopes) {
    // The body runs in a child and reports named strings. Each expectation below reads one of them
    // after the child exits with status 0, so a crash shows up as a status and not as missing
    // keys.
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        ComponentInstance unit = instance.component;
        AudioUnitParameterInfo info = {};
        UInt32 size = sizeof info;
        // Goes through the component call and not the effect object, so the host's path to
        // GetParameterInfo is what gets checked.
        OSStatus result = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 1,
                                               &info, &size);
        char flags[16];
        // Prints the flags as eight hex digits, so the expected string checks the whole bitmask at
        // once.
        std::snprintf(flags, sizeof flags, "%08X", static_cast<unsigned>(info.flags));
        report["gain"] = std::to_string(result) + " " + flags + " unit " + std::to_string(info.unit) + " [" +
                         info.name + "] " + cfText(info.cfNameString) + " [" + cfText(info.unitName) + "] " +
                         number(info.minValue) + ".." + number(info.maxValue) + " def " + number(info.defaultValue) +
                         " clump " + std::to_string(info.clumpID);
        // Releases the name strings handed back in the info, which the caller owns.
        if (info.cfNameString != nullptr)
            CFRelease(info.cfNameString);
        if (info.unitName != nullptr)
            CFRelease(info.unitName);
        // The -7 marker shows that a refused call leaves the caller's struct unwritten.
        AudioUnitParameterInfo untouched = {};
        untouched.minValue = -7.0f;
        CAudioWrapperAU& e = *instance.effect;
        {
            // Id 3 lies past the three host parameters 0 to 2, so the call returns
            // kAudioUnitErr_InvalidParameter.
            const auto status = e.GetParameterInfo(3, kAudioUnitScope_Global, untouched);
            report["id-3"] = std::to_string(status) + " " +
                         number(untouched.minValue);
        }
        {
            // Id 0 exists, but only the global scope is answered.
            const auto status = e.GetParameterInfo(0, kAudioUnitScope_Input, untouched);
            report["input-scope"] = std::to_string(status) + " " +
                                number(untouched.minValue);
        }
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("gain"), "0 C8200010 unit 26 [] Gain [] 0..1 def 0.5 clump 0");
    EXPECT_EQ(child.report.at("id-3"), std::to_string(kAudioUnitErr_InvalidParameter) + " -7");
    EXPECT_EQ(child.report.at("input-scope"), std::to_string(kAudioUnitErr_InvalidParameter) + " -7");
}

TEST(AudioWrapperAUParams, HostValuesSetGroupZeroSilentlyAndReadBack) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        kortest::HostEvents heard(unit);
        report["before"] = gains(e);
        {
            // Per the expected report, host 0.75 lands in the core as 1.5, just as the default 0.5
            // reads as 1. The one notice heard, "0:2", names parameter 2 and not parameter 1, the
            // one that was set.
            const auto status = AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.75f, 0);
            report["set"] = std::to_string(status) + " " +
                        gains(e) + " [" + heard.take() + "]";
        }
        // The other host parameter on the same element follows and tells the host.
        AudioUnitParameterValue value = -1.0f;
        AudioUnitGetParameter(unit, 2, kAudioUnitScope_Global, 0, &value);
        report["twin"] = number(value);
        // The same value again changes nothing; a value out of range of ids is ignored.
        e.extParamList->getParam(1)->getParam()->values.values[0][0] = 1.25;
        AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.75f, 0);
        report["same"] = gains(e) + " [" + heard.take() + "]";
        // An unknown id returns status 0 on both set and get, and the get writes 0 into the value.
        report["set-99"] = std::to_string(AudioUnitSetParameter(unit, 99, kAudioUnitScope_Global, 0, 0.2f, 0));
        value = -1.0f;
        {
            const auto status = AudioUnitGetParameter(unit, 99, kAudioUnitScope_Global, 0, &value);
            report["get-99"] = std::to_string(status) + " " +
                           number(value);
        }
        // The result is still 0.75 although the core holds 1.25. A host read gives back the last
        // host value and does not recompute it from the core.
        AudioUnitGetParameter(unit, 1, kAudioUnitScope_Global, 0, &value);
        report["get-1"] = number(value);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("before"), "1 -");
    EXPECT_EQ(child.report.at("set"), "0 1.5 - [0:2 ]");
    EXPECT_EQ(child.report.at("twin"), "0.75");
    EXPECT_EQ(child.report.at("same"), "1.25 - []");
    EXPECT_EQ(child.report.at("set-99"), "0");
    EXPECT_EQ(child.report.at("get-99"), "0 0");
    EXPECT_EQ(child.report.at("get-1"), "0.75");
}

TEST(AudioWrapperAUParams, NoticesWaitForTheBuildAndGesturesFollowTheHostParameter) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        kortest::HostEvents heard(instance.component);
        // Automation applied by the core reaches the host as value notices of
        // both host parameters on the element; none while the instance is being built.
        e.initialised = false;
        e.handleAutomationEvent(1, 0.25, 0.0);
        report["building"] = gains(e) + " [" + heard.take() + "]";
        e.initialised = true;
        e.handleAutomationEvent(1, 0.75, 0.0);
        // takeSorted makes the check independent of the order in which the two notices arrive.
        report["built"] = gains(e) + " [" + heard.takeSorted() + "]";
        // Ids 7 and -1 match no core parameter, so they give no notice.
        e.handleAutomationEvent(7, 0.75, 0.0);
        e.handleAutomationEvent(-1, 0.75, 0.0);
        report["invalid"] = "[" + heard.take() + "]";
        // An edit of the element in group 0: the later host parameter on it; in
        // group 1 or of a parameter no host parameter shows: nothing.
        CAudioParam* gain = e.extParamList->getParam(1)->getParam();
        // The begin and end of the gesture show up as "1:2 2:2". Both events name host parameter
        // 2.
        e.beginParamEdit(gain, 0, 0);
        e.endParamEdit(gain, 0, 0);
        report["group-0"] = "[" + heard.take() + "]";
        // An edit in group 1, or of element 1, is not shown by any host parameter, so nothing is
        // heard. The last begin has no end, and the test only checks that it stays silent.
        e.beginParamEdit(gain, 1, 0);
        e.endParamEdit(gain, 1, 0);
        e.beginParamEdit(gain, 0, 1);
        report["group-1"] = "[" + heard.take() + "]";
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("building"), "0.5 - []");
    EXPECT_EQ(child.report.at("built"), "1.5 - [0:1 0:2 ]");
    EXPECT_EQ(child.report.at("invalid"), "[]");
    EXPECT_EQ(child.report.at("group-0"), "[1:2 2:2 ]");
    EXPECT_EQ(child.report.at("group-1"), "[]");
}

} // namespace
