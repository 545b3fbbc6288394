// Parameter filters: the inverting filter keeps "lf-mute" the inverse of "lf-enable"
// in every group, records only the source for undo, and leaves when deleted; the
// definition's name lists and their errors.
#include "Support/ParamTestSupport.h"

#include "Audio/Params/CAudioParamFilter.h"
#include "Core/Foundation/CPtrKeeper.h"

using namespace kor;
using namespace kortest;

namespace {

// Full names as the collector resolves them, including the plugin prefix that the tree adds to
// defined names.
const char* const kEnable = "plugin.modMain.modDeepThump.lf-enable";
const char* const kMute = "plugin.modMain.modDeepThump.lf-mute";

class ParamFilter : public ::testing::Test {
protected:
    // Enable gets four groups of defaults (1, 0, 1, 1) and mute a single group of 0. Both are
    // assigned directly, so their values exist before any filter is made.
    ParamFilter() {
        enableDef = tree.define("lf-enable", {{"converter", "enable"}, {"min-values", "0"}, {"max-values", "1"},
                                              {"def-values", "1;0;1;1"}, {"is-storable", "true"}});
        muteDef = tree.define("lf-mute", {{"converter", "enable"}, {"min-values", "0"}, {"max-values", "1"},
                                          {"def-values", "0"}, {"is-global", "true"}});
        enable = tree.collector->getParam(kEnable);
        mute = tree.collector->getParam(kMute);
        CAudioParamDist direct;
        direct.direct = 1;
        enable->assignParamInfo(enableDef->info, nullptr, direct);
        mute->assignParamInfo(muteDef->info, nullptr, direct);
    }

    // An inverting filter from a definition with these name lists, initialised and
    // attached (failing the test on an error).
    CAudioParamFilter* makeFilter(const char* src, const char* dst, double time = 0.0) {
        CObject* object = nullptr;
        const Lines chain = addChild(tree.definitions, object, "audio:param-filter-invert", "paramFilterInvert",
                                     {{"src", src}, {"dst", dst}});
        EXPECT_EQ(chain, Lines{});
        auto* def = dynamic_cast<CAudioParamFilterDef*>(object);
        CAudioParamFilter* filter = def->createParamFilter();
        EXPECT_EQ(filter->init(def, tree.collector, def->sourceNames, def->destinationNames), 0u);
        filter->attach(time);
        return filter;
    }

    // Sends a one-value change to element 0 of the given group. Undo, time and the direct flag
    // travel in the distribution.
    void setEnable(int group, double value, CAudioParamUndoData* undo = nullptr, double time = 0.0,
                   bool direct = false) {
        CAudioParamDist dist;
        dist.undo = undo;
        dist.time = time;
        dist.direct = direct ? 1 : 0;
        enable->setElements(realChange(*enable, group, 0, {value}), nullptr, dist);
    }

    // Every group of "lf-mute" is 1 - "lf-enable".
    void expectInverse() {
        // Mute starts with one group and enable with four, so an equal count proves the filter
        // resized the destination.
        ASSERT_EQ(mute->values.getGroupCount(), enable->values.getGroupCount());
        for (int g = 0; g < enable->values.getGroupCount(); ++g) {
            std::vector<double> inverse;
            for (double v : groupValues(enable->values, g))
                inverse.push_back(1.0 - v);
            EXPECT_EQ(groupValues(mute->values, g), inverse) << "group " << g;
        }
    }

    ParamTree tree;
    CAudioParamDef* enableDef = nullptr;
    CAudioParamDef* muteDef = nullptr;
    CAudioParam* enable = nullptr;
    CAudioParam* mute = nullptr;
};

TEST_F(ParamFilter, MuteFollowsEnableInverted) {
    // Before any change: every group already inverted.
    CPtrKeeper<CAudioParamFilter*> filter(makeFilter(kEnable, kMute));
    // Attaching alone already wrote the inverse of every group, with no change sent to enable yet.
    expectInverse();

    UndoRecorder undo;
    ListenerDouble heardMute(tree.collector, mute);
    setEnable(3, 0.0, &undo, 4.5, true);
    expectInverse();
    EXPECT_EQ(groupValues(mute->values, 3), (std::vector<double>{1.0}));
    // The derived change keeps the time and direct flag; undo holds the source only.
    ASSERT_EQ(heardMute.heard.size(), 1u);
    // Walks to the last pending event, which is the one the filter caused.
    const CAudioEvent* last = nullptr;
    for (CAudioEventList::CNode* node = mute->pendingEvents.getHead(); node != nullptr; node = node->next)
        last = node->event;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->time, 4.5);
    EXPECT_EQ(last->change.group, 3);
    // Only enable's change is recorded, before 1 and after 0 for group 3; mute's derived change
    // adds no undo entries.
    EXPECT_EQ(undo.calls, (Lines{"before " + std::string(kEnable) + " 3 1", "after " + std::string(kEnable) + " 3 0"}));

    setEnable(1, 1.0);
    expectInverse();

    // A change of count 0 reaches the destination as one of count 0.
    enable->setElements(realChange(*enable, 2, 0, {}, true), nullptr, CAudioParamDist());
    // One heard event from each earlier setEnable, plus this one.
    ASSERT_EQ(heardMute.heard.size(), 3u);
    EXPECT_EQ(heardMute.heard.back().count, 0);
    expectInverse();

    // Deleted, the filter leaves its source: later changes set nothing.
    filter.reset();
    EXPECT_EQ(enable->filters.getCount(), 0);
    setEnable(0, 0.0);
    EXPECT_EQ(groupValues(mute->values, 0), (std::vector<double>{0.0}));
}

TEST_F(ParamFilter, OnlyTheFirstDestinationReceivesValues) {
    // The second destination is resolved and stored, but only the first receives values, so its
    // group count stays 0.
    CAudioParam* second = tree.collector->getParam("plugin.second");
    CPtrKeeper<CAudioParamFilter*> filter(makeFilter(kEnable, (std::string(kMute) + ",plugin.second").c_str()));
    EXPECT_EQ(filter->destinations.getCount(), 2);
    EXPECT_EQ(filter->destinations[1], second);
    expectInverse();
    EXPECT_EQ(second->values.getGroupCount(), 0);
}

TEST_F(ParamFilter, AStringSourceIsIgnored) {
    CAudioParamDef* textDef = tree.define("title", {{"converter", "text"}, {"data-type", "string"},
                                                    {"def-values", "A"}});
    CAudioParam* title = tree.collector->getParam("plugin.title");
    title->assignParamInfo(textDef->info, nullptr, CAudioParamDist());
    // A snapshot of all mute groups, so any write caused by the string change would show up.
    const auto before = allGroups(mute->values);
    CPtrKeeper<CAudioParamFilter*> filter(makeFilter("plugin.title", kMute));
    title->setStringElement(0, 0, CString("B"), nullptr, nullptr, nullptr);
    EXPECT_EQ(allGroups(mute->values), before);
}

TEST_F(ParamFilter, RemapsAreFollowedWhenNamesAreResolved) {
    // The remap redirects the old name, so the filter's destination resolves to mute itself.
    tree.collector->enterRemap("plugin.modMain.modDeepThump.modLFGain.mute", kMute);
    CPtrKeeper<CAudioParamFilter*> filter(makeFilter(kEnable, "plugin.modMain.modDeepThump.modLFGain.mute"));
    EXPECT_EQ(filter->destinations[0], mute);
    expectInverse();
}

TEST_F(ParamFilter, DefinitionsNeedBothNameLists) {
    struct Case {
        const char* src;
        const char* dst;
        const char* message;
    } cases[] = {
        {",", "lf-mute", "No source parameters defined."},
        {"", "lf-mute", "No source parameters defined."},
        {"lf-enable", "", "No destination parameters defined."},
        {"lf-enable", ",,", "No destination parameters defined."},
    };
    for (const Case& c : cases) {
        CObject* object = nullptr;
        const Lines chain =
            addChild(tree.definitions, object, "audio:param-filter-invert", "bad", {{"src", c.src}, {"dst", c.dst}});
        ASSERT_FALSE(chain.empty()) << c.src << " / " << c.dst;
        EXPECT_EQ(chain[0], c.message);
        // The second line locates the failure in the filter definition's source.
        EXPECT_EQ(chain[1].rfind("Sources/Audio/CAudioParamFilterDef(", 0), 0u) << chain[1];
    }
    CObject* object = nullptr;
    ASSERT_EQ(addChild(tree.definitions, object, "audio:param-filter-invert", "good",
                       {{"src", ",a, b,"}, {"dst", "c"}}),
              Lines{});
    auto* def = dynamic_cast<CAudioParamFilterDef*>(object);
    ASSERT_EQ(def->sourceNames.getCount(), 2);
    EXPECT_EQ(kortest::str(def->sourceNames[1]), " b");
}

} // namespace
