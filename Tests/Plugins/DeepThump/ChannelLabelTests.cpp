// The core's channel label import on the fixture description: the input
// layout's labels become the input channel names as one undo step, only when
// they differ. The fixture is PluginFixture.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Presets/CAudioParamUndo.h"
#include "PluginFixture.h"

using namespace kor;
using kortest::ChildReport;
using pluginfixture::Instance;
using pluginfixture::setFormat;

namespace {

// Builds a zero-filled buffer of AudioChannelLayoutSize(0) bytes, a layout with no channel
// descriptions, sets only its tag, and applies it to input element 0 of the unit; the status is
// returned but the test never checks it.
OSStatus setLayoutTag(ComponentInstance unit, AudioChannelLayoutTag tag) {
    std::vector<unsigned char> bytes(AudioChannelLayoutSize(0), 0);
    reinterpret_cast<AudioChannelLayout*>(bytes.data())->mChannelLayoutTag = tag;
    return AudioUnitSetProperty(unit, kAudioUnitProperty_AudioChannelLayout, kAudioUnitScope_Input, 0, bytes.data(),
                                static_cast<UInt32>(bytes.size()));
}

// Renders the in-channel-names parameter as "count: name name ...", reading every string element
// of row 0; with the sixteen default inputs it yields "16: L R IN3 ... IN16".
std::string names(CAudioWrapperAU& e) {
    CAudioParam* param = e.paramCollector->getParam(CString("plugin.modMain.io-params.in-channel-names"));
    std::string text = std::to_string(param->values.getElementCount(0)) + ":";
    for (int i = 0; i < param->values.getElementCount(0); ++i)
        text += " " + std::string(param->getStringElement(0, i).c_str());
    return text;
}

// Renders the undo history as its position followed by each bracketed label, for example "1 [Undo
// history start] [Channel label import]"; returns "no history" when the interface base is not a
// CAudioParamUndo, and the label array holds at most 32 entries.
std::string history(CAudioWrapperAU& e) {
    auto* undo = dynamic_cast<CAudioParamUndo*>(e.interfaceBase.get());
    if (undo == nullptr)
        return "no history";
    CStructArray<CString, 32> labels;
    int pos = 0;
    undo->getUndoHistory(labels, pos);
    std::string text = std::to_string(pos);
    for (int i = 0; i < labels.getCount(); ++i)
        text += std::string(" [") + labels[i].c_str() + "]";
    return text;
}

// Runs the whole import sequence in a pluginfixture child process: no layout, then a stereo layout
// on 2 inputs, then a 5.1 layout on 6 inputs twice, then one undo step; each stage writes a report
// key that the assertions below check.
TEST(AudioWrapperChannelLabels, ImportRenamesTheInputsOnceAsOneUndoStep) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        CAudioWrapperAU& e = *instance.effect;
        ComponentInstance unit = instance.component;
        const std::string start = history(e);
        e.importChannelLabels();
        // The history is compared with the one taken before any import, so "same" proves that
        // importing with no layout set added no undo step.
        report["no-layout"] = names(e) + " | " + (history(e) == start ? "same" : history(e));
        setFormat(unit, kAudioUnitScope_Input, AudioStreamFormatFloat32NonInterleaved(44100.0, 2));
        setLayoutTag(unit, kAudioChannelLayoutTag_Stereo);
        e.importChannelLabels();
        // The first eight characters "16: L R " show that the count stayed 16 and the first two
        // names are still L and R; stereo labels equal to the current names must neither rename
        // anything nor add a step.
        report["stereo"] = std::string(names(e).substr(0, 8)) + " | " + (history(e) == start ? "same" : history(e));
        setFormat(unit, kAudioUnitScope_Input, AudioStreamFormatFloat32NonInterleaved(44100.0, 6));
        setLayoutTag(unit, kAudioChannelLayoutTag_MPEG_5_1_A);
        e.importChannelLabels();
        // Six inputs with the 5.1 layout change the list to "6: L R C LFE Ls Rs", recorded as
        // exactly one history entry after the start entry, at position 1.
        report["5.1"] = names(e) + " | " + history(e);
        // A second import of the same layout finds nothing to change, so the history must stay at
        // that one entry.
        e.importChannelLabels();
        report["again"] = history(e);
        // The stand-in history learns the collector as the link's engine end would.
        auto* undo = dynamic_cast<CAudioParamUndo*>(e.interfaceBase.get());
        undo->setParamCollector(e.paramCollector);
        int pos = 0;
        CStructArray<CString, 32> labels;
        undo->getUndoHistory(labels, pos);
        // Moving from the current position to the one before it steps back over the import, so the
        // names should return to the sixteen defaults.
        undo->setUndoHistoryPos(pos - 1, false);
        report["undone"] = names(e);
        instance.close();
    });
    // The child's status must be zero before its report is read; at() throws if a stage never
    // wrote its key.
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("no-layout").substr(0, 9), "16: L R I");
    // The last four characters hold the history verdict, while the name list before it is long and
    // only its start is fixed.
    EXPECT_EQ(child.report.at("no-layout").substr(child.report.at("no-layout").size() - 4), "same");
    EXPECT_EQ(child.report.at("stereo"), "16: L R  | same");
    EXPECT_EQ(child.report.at("5.1"), "6: L R C LFE Ls Rs | 1 [Undo history start] [Channel label import]");
    EXPECT_EQ(child.report.at("again"), "1 [Undo history start] [Channel label import]");
    EXPECT_EQ(child.report.at("undone"), "16: L R IN3 IN4 IN5 IN6 IN7 IN8 IN9 IN10 IN11 IN12 IN13 IN14 IN15 IN16");
}

} // namespace
