// The knob's scale labels: one per value of ".scale" on an arc, placed at every
// layout and replaced at every change of the values, at three interface scales.
#include <cmath>
#include <numbers>

#include "Support/ScopedUIScale.h"
#include "UI/Controls/KnobFixture.h"

namespace kortest {
namespace {

using kor::CKnobLabels;
using kor::CString;

class KnobLabels : public KnobFixture {
protected:
    // The labels' offsets from the view's top-left corner (outer border left and
    // top), plus half a label: where each label's centre is meant to be.
    static std::vector<std::pair<double, double>> centres(CKnobLabels* labels) {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < labels->labels.getCount(); ++i) {
            const kor::CViewArea* area = labels->labels[i]->viewArea;
            out.push_back({area->getValue(kor::CViewArea::VarOuterBorderLeft) + labels->labelWidth / 2,
                           area->getValue(kor::CViewArea::VarOuterBorderTop) + labels->labelHeight / 2});
        }
        return out;
    }
    // Rewrites the scale's values as an owner does and announces them.
    static void setValues(CKnobLabels* labels, const std::vector<const char*>& values) {
        labels->scaleValues->values.setItemCount(0);
        for (const char* v : values)
            labels->scaleValues->values.add(CString(v));
        EXPECT_EQ(takeChain(labels->scaleValues->sendValuesChanged()), Lines{});
    }
};

// Seven labels at 0.15, 0.2667, ..., 0.85 of a turn from straight down, over the
// top, radius 38 around the view's centre, each 16 × 12: at scales 0.8, 1 and 1.25.
TEST_F(KnobLabels, SevenLabelsOnTheArcAtEachScale) {
    for (double scale : {0.8, 1.0, 1.25}) {
        ScopedUIScale uiScale(scale);
        const std::string name = "knob" + std::to_string(static_cast<int>(scale * 100));
        kor::CKnob* knob = makeKnob(name.c_str(), 100, 40);
        CKnobLabels* labels = knob->knobLabels;
        ASSERT_NE(labels, nullptr);
        ASSERT_EQ(labels->labels.getCount(), 7);
        EXPECT_DOUBLE_EQ(labels->labelRadius, 38 * scale);
        const kor::CRectangle& view = labels->viewArea->totalRect;
        const std::vector<std::pair<double, double>> at = centres(labels);
        const double turns[] = {0.15, 0.15 + 0.7 / 6, 0.15 + 1.4 / 6, 0.5, 0.15 + 2.8 / 6, 0.15 + 3.5 / 6, 0.85};
        for (int i = 0; i < 7; ++i) {
            // A turn t from straight down, going over the top: angle 2πt − π/2.
            const double a = 2 * std::numbers::pi * turns[i] - std::numbers::pi / 2;
            EXPECT_NEAR(kor::CKnobLabels::labelAngle(i, 7), a, 1e-12) << i;
            // The layout holds its values as floats: compared at their resolution.
            EXPECT_NEAR(at[i].first, view.width / 2 - 38 * scale * std::cos(a), 1e-5) << scale << " " << i;
            EXPECT_NEAR(at[i].second, view.height / 2 - 38 * scale * std::sin(a), 1e-5) << scale << " " << i;
            EXPECT_NEAR(labels->labels[i]->viewArea->totalRect.width, std::round(16 * scale), 1e-9);
            EXPECT_NEAR(labels->labels[i]->viewArea->totalRect.height, std::round(12 * scale), 1e-9);
            EXPECT_EQ(str(labels->labels[i]->getStringAttribute(CString("title"))),
                      str(labels->scaleValues->values[i]));
        }
        // The middle one straight above the centre; the first lower left, the last lower right.
        EXPECT_NEAR(at[3].first, view.width / 2, 1e-5);
        EXPECT_LT(at[0].first, view.width / 2);
        EXPECT_GT(at[0].second, view.height / 2);
        EXPECT_GT(at[6].first, view.width / 2);
        EXPECT_GT(at[6].second, view.height / 2);
        knob->release();
        layout();
    }
}

// A values change replaces every label (the old ones leave the tree after the
// event); one value stands straight above the centre; no values: no labels, and
// the layout is still queued.
TEST_F(KnobLabels, ValuesChangesReplaceTheLabels) {
    kor::CKnob* knob = makeKnob("knob", 100, 40);
    CKnobLabels* labels = knob->knobLabels;
    std::vector<kor::CTextView*> old;
    for (int i = 0; i < labels->labels.getCount(); ++i)
        old.push_back(labels->labels[i]);
    EXPECT_EQ(takeChain(knob->runEvent(CString("mouse-enter"))), Lines{});
    setValues(labels, {"low", "high"});
    ASSERT_EQ(labels->labels.getCount(), 2);
    for (kor::CTextView* label : old) {
        EXPECT_NE(label, labels->labels[0]);
        EXPECT_NE(label, labels->labels[1]);
    }
    EXPECT_EQ(str(labels->labels[1]->getStringAttribute(CString("title"))), "high");
    runLoop();
    layout();
    int named = 0;
    for (int i = 0; i < labels->getChildCount(); ++i)
        named += dynamic_cast<kor::CTextView*>(labels->getChild(i)) != nullptr ? 1 : 0;
    EXPECT_EQ(named, 2);

    setValues(labels, {"only"});
    runLoop();
    layout();
    ASSERT_EQ(labels->labels.getCount(), 1);
    const std::vector<std::pair<double, double>> at = centres(labels);
    const kor::CRectangle& view = labels->viewArea->totalRect;
    EXPECT_NEAR(at[0].first, view.width / 2, 1e-5);
    EXPECT_NEAR(at[0].second, view.height / 2 - 38, 1e-5);

    labels->viewArea->changed = false;
    setValues(labels, {});
    EXPECT_EQ(labels->labels.getCount(), 0);
    EXPECT_TRUE(labels->viewArea->changed);
    runLoop();
    layout();
}

// The scale of a knob on a parameter: seven labels, the bridge's knob-circle texts
// at automation values 0, 1/6, ... 1. A value change, here a typed one answered by
// the engine, leaves the texts and so the label views as they are; a new value
// count rebuilds them; a knob on a shared attribute labels 0 to 100 with
// "%1.0f"; a parameter that is not active gives no labels at all.
TEST_F(KnobLabels, TheScaleShowsTheParametersTexts) {
    auto titles = [](CKnobLabels* labels) {
        std::vector<std::string> out;
        for (int i = 0; i < labels->labels.getCount(); ++i)
            out.push_back(str(labels->labels[i]->getStringAttribute(CString("title"))));
        return out;
    };
    kor::CKnob* knob = makeKnob("xover", 100, 40, {{"bridge", "ui.xover-bridge"}});
    CKnobLabels* labels = knob->knobLabels;
    std::vector<std::string> expected;
    for (int i = 0; i < 7; ++i)
        expected.push_back(str(xoverBridge->convertAutomationToStringValue(i / 6.0, 0, 1)));
    EXPECT_EQ(titles(labels), expected);
    EXPECT_NE(expected.front(), expected.back());

    std::vector<kor::CTextView*> before;
    for (int i = 0; i < labels->labels.getCount(); ++i)
        before.push_back(labels->labels[i]);
    auto* readOut = dynamic_cast<kor::CReadOut*>(knob->findObjectInternal(CString(".readout")));
    ASSERT_NE(readOut, nullptr);
    EXPECT_EQ(takeChain(commit(readOut, "120")), Lines{});
    pump();
    ASSERT_NEAR(value("xover-freq"), 120.0, 1e-9);
    ASSERT_EQ(labels->labels.getCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(labels->labels[i], before[static_cast<size_t>(i)]) << i;

    EXPECT_EQ(takeChain(labels->scaleValues->setAttribute(CString("value-count"), CString("3"), true)), Lines{});
    EXPECT_EQ(titles(labels), (std::vector<std::string>{expected[0], expected[3], expected[6]}));
    EXPECT_NE(labels->labels[0], before[0]);
    runLoop();
    layout();

    kor::CSharedAttribute* shared = sharedAttribute("knob-value", "0.5");
    kor::CKnob* plain = makeKnob("plain", 200, 40,
                                 {{"bridge", ""},
                                  {"shared-attribute", str(shared->getFullName())},
                                  {"shared-attribute-value", "0.5"}});
    EXPECT_EQ(titles(plain->knobLabels), (std::vector<std::string>{"0", "17", "33", "50", "67", "83", "100"}));

    bridge("idle-bridge", "");
    kor::CKnob* idle = makeKnob("idle", 100, 120, {{"bridge", "ui.idle-bridge"}});
    EXPECT_EQ(idle->knobLabels->labels.getCount(), 0);
}

} // namespace
} // namespace kortest
