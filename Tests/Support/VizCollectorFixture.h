#pragma once
// A parameter tree with the shared definition "audio.param-enable-viz" and
// visualisation collectors made under "plugin" from attributes; the process-wide
// slot manager is put back to none before and after each test.
#include "Support/ParamTestSupport.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Link/CAudioVizSlotManager.h"
#include "Support/ClassRegistration.h"
#include "Support/VizPayload.h"

#include <gtest/gtest.h>

#include <memory>

namespace kortest {

class VizCollectorTest : public ::testing::Test {
protected:
    VizCollectorTest() {
        kortest::registerClass<kor::CAudioVizCollector>("audio:viz-collector");
        resetSlotManager();
        kor::CObject* audio = tree.shared->findObjectInternal(kor::CString("audio"));
        kor::CObject* made = nullptr;
        EXPECT_EQ(kortest::addChild(audio, made, "audio:param", "param-enable-viz",
                                      {{"converter", "enable"},
                                       {"min-values", "0"},
                                       {"max-values", "1"},
                                       {"def-values", "0"},
                                       {"is-global", "true"}}),
                  Lines{});
        plugin = tree.instance->findObjectInternal(kor::CString("plugin"));
        tree.env->time.store(2.5);
    }
    ~VizCollectorTest() override {
        // The instance tree goes first: its collectors give their slots back.
        owned.reset();
        resetSlotManager();
    }

    static void resetSlotManager() {
        delete kor::CAudioVizCollector::GlobalVizSlotManager;
        kor::CAudioVizCollector::GlobalVizSlotManager = nullptr;
    }

    // A collector named name under "plugin"; the errors of its creation in *errors
    // (else the test fails on any).
    kor::CAudioVizCollector* collector(const char* name, AttributeList attributes = {{"env", "^audio-env"},
                                                                                      {"param-collector",
                                                                                       "^param-collector"}},
                                       Lines* errors = nullptr) {
        kor::CObject* made = nullptr;
        const Lines lines = kortest::addChild(plugin, made, "audio:viz-collector", name, attributes);
        if (errors != nullptr)
            *errors = lines;
        else
            EXPECT_EQ(lines, Lines{});
        return dynamic_cast<kor::CAudioVizCollector*>(made);
    }

    // The value of a parameter's element 0 of group 0 (-1 when it has none).
    double value(const char* name) {
        kor::CAudioParam* p = tree.collector->getParam(kor::CString(name));
        if (p->values.getGroupCount() < 1 || p->values.getElementCount(0) < 1)
            return -1.0;
        return p->values.getGroupValues(0)[0];
    }

    static kor::CAudioVizDataMeter* meter(double v, int group = 0) {
        auto* m = new kor::CAudioVizDataMeter;
        m->value1 = v;
        m->group = group;
        return m;
    }

    std::unique_ptr<kortest::ParamTree> owned = std::make_unique<kortest::ParamTree>();
    kortest::ParamTree& tree = *owned;
    kor::CObject* plugin = nullptr;
};

} // namespace kortest
