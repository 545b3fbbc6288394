// The ruler view: its layout update beside a ruled view (orientation, pixel range,
// hairline points, label views made, placed, titled, hidden and reused), the
// ranges an owner sets, and the titles of a horizontal channel ruler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RulerFixture.h"

namespace kortest {
namespace {

using kor::CRuler;
using kor::CString;

struct RulerPoint {
    int x, y;
    bool operator==(const RulerPoint& o) const { return x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& out, const RulerPoint& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}
std::vector<RulerPoint> points(const CRuler* ruler, int level) {
    std::vector<RulerPoint> out;
    if (const auto* node = ruler->hairlines.findNode(level))
        for (int i = 0; i < node->value.getCount(); ++i)
            out.push_back({node->value[i].x, node->value[i].y});
    return out;
}
// The shown labels as "title@x,y" (their total areas), hidden ones as "-".
std::vector<std::string> shownLabels(const CRuler* ruler) {
    std::vector<std::string> out;
    for (int i = 0; i < ruler->labels.getCount(); ++i) {
        const kor::CView* label = ruler->labels[i];
        if (label == nullptr || label->opacity == 0.0) {
            out.push_back("-");
            continue;
        }
        const kor::CRectangle& r = label->viewArea->totalRect;
        char text[96];
        std::snprintf(text, sizeof text, "%s@%g,%g %gx%g", str(label->getStringAttribute(CString("title"))).c_str(),
                      r.x, r.y, r.width, r.height);
        out.push_back(text);
    }
    return out;
}

using Points = std::vector<RulerPoint>;
using Texts = std::vector<std::string>;
using Lines = std::vector<std::string>;

TEST_F(RulerTest, ALeftRulerMarksTheRuledViewsEdge) {
    CRuler* r = ruler("scale", "left");
    EXPECT_TRUE(r->isVertical);
    EXPECT_FALSE(r->isRangeManual);
    EXPECT_EQ(r->rangeStart, 0.0);
    EXPECT_EQ(r->rangeEnd, 150.0);
    EXPECT_EQ(r->viewArea->totalRect.width, 30.0);
    // Ticks at the ruled view's left edge (x 60), its top at y 20.
    EXPECT_EQ(points(r, 2), (Points{{60, 20}, {60, 170}, {60, 37}}));
    EXPECT_EQ(points(r, 1), (Points{{60, 53}, {60, 70}, {60, 87}, {60, 103}, {60, 120}, {60, 137}, {60, 153}}));
    EXPECT_EQ(points(r, 0).size(), 9u);
    // Labels right of the ruler's start, centred on their ticks and raised a pixel:
    // X = 60 - 30, Y = tick - 1 - 13 / 2 (label size 12.5 rounds to 13).
    EXPECT_EQ(shownLabels(r), (Texts{"6@30,12.5 30x13", "-48@30,162.5 30x13", "0@30,29.5 30x13",
                                     "-6@30,45.5 30x13", "-12@30,62.5 30x13", "-18@30,79.5 30x13",
                                     "-24@30,95.5 30x13", "-30@30,112.5 30x13", "-36@30,129.5 30x13",
                                     "-42@30,145.5 30x13"}));
}

TEST_F(RulerTest, SurplusLabelsAreHiddenWithTheirTitlesAndReused) {
    CRuler* r = ruler("scale", "left");
    ASSERT_EQ(r->labels.getCount(), 10);
    kor::CView* sixth = r->labels[5];
    EXPECT_EQ(takeChain(r->setAttribute(CString("step-major"), 24.0, true)), Lines{});
    EXPECT_EQ(takeChain(r->setAttribute(CString("step-minor"), 24.0, true)), Lines{});
    relayout();
    // 6, -48, 0, then -24 alone: the rest hidden, keeping their old titles.
    EXPECT_EQ(shownLabels(r), (Texts{"6@30,12.5 30x13", "-48@30,162.5 30x13", "0@30,29.5 30x13",
                                     "-24@30,95.5 30x13", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(str(sixth->getStringAttribute(CString("title"))), "-18");
    EXPECT_EQ(takeChain(r->setAttribute(CString("step-major"), 6.0, true)), Lines{});
    EXPECT_EQ(takeChain(r->setAttribute(CString("step-minor"), 3.0, true)), Lines{});
    relayout();
    EXPECT_EQ(r->labels.getCount(), 10);
    EXPECT_EQ(r->labels[5], sixth);
    EXPECT_EQ(shownLabels(r)[5], "-18@30,79.5 30x13");
    int made = 0;
    for (int i = 0; i < r->getChildCount(); ++i)
        made += dynamic_cast<kor::CView*>(r->getChild(i)) != nullptr ? 1 : 0;
    EXPECT_EQ(made, 10);
}

// The owner's pixel range: the maximum 30 pixels above the ruled view lies beyond
// its visible stretch, so its tick and its label are left out.
TEST_F(RulerTest, TicksAndLabelsOutsideTheVisibleStretchAreLeftOut) {
    CRuler* r = ruler("scale", "left");
    r->rangeStart = -30.0;
    r->rangeEnd = 150.0;
    r->isRangeManual = true;
    r->viewArea->addToUpdateList();
    relayout();
    const Points ends = points(r, 2);
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends[0], (RulerPoint{60, 170}));
    EXPECT_EQ(shownLabels(r)[0], "-");
    EXPECT_EQ(shownLabels(r)[1], "-48@30,162.5 30x13");
}

// Without a min-max range the scale runs from 0 to 1; a range change follows.
TEST_F(RulerTest, TheRangeComesFromTheMinMaxObject) {
    CRuler* plain = ruler("plain", "right", {{"min-max", ""}, {"label-format", "%.1f"}, {"step-major", "0.5"},
                                              {"step-minor", "0.25"}});
    EXPECT_EQ(plain->minValue, 0.0);
    EXPECT_EQ(plain->maxValue, 1.0);
    EXPECT_EQ(plain->scalePower, 1.0);
    EXPECT_FALSE(plain->isLog);
    // Right of the ruled view: ticks at its right edge, labels beyond it.
    EXPECT_EQ(points(plain, 2), (Points{{100, 20}, {100, 170}}));
    EXPECT_EQ(shownLabels(plain)[0], "1.0@100,12.5 30x13");
    CRuler* r = ruler("scale", "left");
    EXPECT_EQ(takeChain(range->setAttribute(CString("min"), -24.0, true)), Lines{});
    relayout();
    EXPECT_EQ(r->minValue, -24.0);
    EXPECT_EQ(shownLabels(r)[1], "-24@30,162.5 30x13");
}

// A channel ruler under the ruled view: titles from a value list, the owner's
// range across the bars, labels centred on them.
TEST_F(RulerTest, AChannelRulerBelowShowsItsTitlesCentred) {
    auto* list = add<kor::CValueList>(ui, "channels", {}, "ui:value-list-manual");
    for (const char* t : {"L", "R"})
        list->values.add(CString(t));
    CRuler* r = ruler("channels", "bottom",
                      {{"min-max", ""}, {"titles", "ui.channels"}, {"is-labels-linear", "true"}, {"label-size", "20"},
                       {"ruler-size", "14"}, {"label-shift", "1"}});
    EXPECT_FALSE(r->isVertical);
    EXPECT_EQ(r->viewArea->totalRect.height, 14.0);
    r->rangeStart = 10.0;
    r->rangeEnd = 30.0;
    r->isRangeManual = true;
    r->viewArea->addToUpdateList();
    relayout();
    EXPECT_EQ(shownLabels(r), (Texts{"L@60,171 20x14", "R@80,171 20x14"}));
    // The list grows: the ruler follows its "values-changed".
    list->values.add(CString("C"));
    EXPECT_EQ(takeChain(list->sendValuesChanged()), Lines{});
    relayout();
    EXPECT_EQ(shownLabels(r), (Texts{"L@60,171 20x14", "R@70,171 20x14", "C@80,171 20x14"}));
}

// The hairline positions as fractions of the pixel range: by level, each level's
// points in order; from the ruled view's top for the default range and for an
// owner's range alike; nothing for a range shorter than a pixel or running backwards (a
// horizontal ruler's default range).
TEST_F(RulerTest, LineCoordsAreFractionsOfThePixelRange) {
    CRuler* r = ruler("scale", "left");
    kor::CArray<double, 32> out;
    r->getLineCoords(out);
    // 9 minor, 7 major, then the ends and zero: 6 at the top (y 20), -48 at the
    // bottom (y 170), 0 at y 37.
    ASSERT_EQ(out.getCount(), 19);
    EXPECT_NEAR(out[9], (53.0 - 20.0) / 150.0, 1e-12);
    EXPECT_NEAR(out[16], 0.0, 1e-12);
    EXPECT_NEAR(out[17], 1.0, 1e-12);
    EXPECT_NEAR(out[18], 17.0 / 150.0, 1e-12);
    for (int i = 0; i < out.getCount(); ++i) {
        EXPECT_GE(out[i], 0.0) << i;
        EXPECT_LE(out[i], 1.0) << i;
    }

    // An owner's range that starts below the ruled view's top (y 20), as the level
    // meter's does: positions count from that top as well, so the maximum lies at
    // 0 and the minimum at 1 (lines at y 30 and 150, zero at y 43).
    r->rangeStart = 10.0;
    r->rangeEnd = 130.0;
    r->isRangeManual = true;
    r->viewArea->addToUpdateList();
    relayout();
    r->getLineCoords(out);
    ASSERT_EQ(out.getCount(), 19);
    EXPECT_NEAR(out[16], 0.0, 1e-12);
    EXPECT_NEAR(out[17], 1.0, 1e-12);
    EXPECT_NEAR(out[18], 13.0 / 120.0, 1e-12);
    for (int i = 0; i < out.getCount(); ++i) {
        EXPECT_GE(out[i], 0.0) << i;
        EXPECT_LE(out[i], 1.0) << i;
    }

    const struct {
        double start, end;
    } empty[] = {{10.0, 10.5}, {10.0, 10.0}, {150.0, 0.0}};
    for (const auto& c : empty) {
        r->rangeStart = c.start;
        r->rangeEnd = c.end;
        out.add(1.0);
        r->getLineCoords(out);
        EXPECT_EQ(out.getCount(), 0) << c.start << ".." << c.end;
    }
    CRuler* below = ruler("below", "bottom");
    EXPECT_GT(below->rangeStart, below->rangeEnd);
    EXPECT_FALSE(below->hairlines.getFirstNode() == nullptr);
    below->getLineCoords(out);
    EXPECT_EQ(out.getCount(), 0);
}

// A label template that makes no view ends the layout update with the error, after
// the hairlines; the labels made before stay shown, the indices that failed stay
// empty and later updates that need fewer labels leave them alone; once views can
// be made the missing ones are made.
TEST_F(RulerTest, ALabelThatCannotBeMadeIsMadeAgainWhenNextNeeded) {
    CRuler* r = ruler("scale", "left", {{"step-major", "24"}, {"step-minor", "24"}});
    ASSERT_EQ(r->labels.getCount(), 4);
    r->labelTag = CString("test:not-a-view");
    auto update = [&](double step) {
        EXPECT_EQ(takeChain(r->setAttribute(CString("step-major"), step, true)), Lines{});
        EXPECT_EQ(takeChain(r->setAttribute(CString("step-minor"), step, true)), Lines{});
        r->viewArea->addToUpdateList();
        rootPaint->viewArea->addToUpdateList();
        return takeChain(rootPaint->viewArea->updateDelayedOperations());
    };
    auto failed = [](const Lines& lines) {
        for (const std::string& line : lines)
            if (line.find("Unable to create a label.") != std::string::npos)
                return true;
        return false;
    };
    auto views = [&] {
        int n = 0;
        for (int i = 0; i < r->getChildCount(); ++i)
            n += dynamic_cast<kor::CView*>(r->getChild(i)) != nullptr ? 1 : 0;
        return n;
    };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(failed(update(6.0)));
        // The hairlines of the new steps are in place; the first four labels have
        // their new titles and are shown.
        EXPECT_EQ(points(r, 1).size(), 7u);
        EXPECT_EQ(r->labels.getCount(), 10);
        Texts titles;
        for (int i = 0; i < 4; ++i) {
            titles.push_back(str(r->labels[i]->getStringAttribute(CString("title"))));
            EXPECT_EQ(r->labels[i]->opacity, 1.0) << i;
        }
        EXPECT_EQ(titles, (Texts{"6", "-48", "0", "-6"}));
        for (int i = 4; i < 10; ++i)
            EXPECT_EQ(r->labels[i], nullptr) << i;
        // The object that was no view went again.
        EXPECT_EQ(r->getChildCount(), 4);
    }
    // Four labels are enough: the update passes over the empty entries.
    EXPECT_EQ(update(24.0), Lines{});
    EXPECT_EQ(shownLabels(r), (Texts{"6@30,12.5 30x13", "-48@30,162.5 30x13", "0@30,29.5 30x13",
                                     "-24@30,95.5 30x13", "-", "-", "-", "-", "-", "-"}));
    r->labelTag = CString("test:ruler-label");
    EXPECT_EQ(update(6.0), Lines{});
    EXPECT_EQ(views(), 10);
    EXPECT_EQ(shownLabels(r), (Texts{"6@30,12.5 30x13", "-48@30,162.5 30x13", "0@30,29.5 30x13",
                                     "-6@30,45.5 30x13", "-12@30,62.5 30x13", "-18@30,79.5 30x13",
                                     "-24@30,95.5 30x13", "-30@30,112.5 30x13", "-36@30,129.5 30x13",
                                     "-42@30,145.5 30x13"}));
}

} // namespace
} // namespace kortest
