// The layout of a view tree of about 600 areas, shaped like an editor: a root with
// docked panels, each holding compact groups of controls in rows and columns.
// - LayoutFromScratch: making the areas, their settings and the first delayed pass;
// - LeafWidthChange: the first control of a row grows past the longest row of its
//   group and shrinks back, and the delayed pass follows it (its row, its group,
//   the panel and the groups after it move; the changed areas are reported).
#include "UI/Views/CViewArea.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace kor;

namespace {

using A = CViewArea;

// Every area gets its own handler, and the reports of all of them are summed after the loop.
class CountingHandler : public CViewAreaUpdateHandler {
public:
    unsigned long handleViewAreaUpdate(const CRectangle&, const CRectangle&) override {
        ++reports;
        return 0;
    }
    long reports = 0;
};

struct EditorLayout {
    // 5 × 6 × 19 = 570 controls, plus 30 groups, 5 panels and the root, make 606 areas.
    static constexpr int kPanels = 5;
    static constexpr int kGroups = 6;
    static constexpr int kControls = 19;

    EditorLayout() {
        root = make(nullptr);
        root->setSizeXManual(800);
        root->setSizeYManual(600);
        root->setInnerBorderLeft(4);
        root->setInnerBorderTop(4);
        const A::CPlacement docks[kPanels] = {A::PlacementTop, A::PlacementLeft, A::PlacementRight,
                                              A::PlacementBottom, A::PlacementFull};
        for (int p = 0; p < kPanels; ++p) {
            CViewArea* panel = make(root);
            panel->setPlacement(docks[p]);
            panel->setSizeXCompact();
            panel->setSizeYCompact();
            panel->setInnerBorderLeft(3);
            panel->setInnerBorderRight(3);
            panel->setOuterBorderBottom(2);
            panel->setInlineAlignmentX(-1);
            for (int g = 0; g < kGroups; ++g) {
                CViewArea* group = make(panel);
                group->setPlacement(A::PlacementInline);
                group->setSizeXCompact();
                group->setSizeYCompact();
                group->setInlineChildsVertical(g % 2 == 1);
                // Group 3 of each panel starts a new inline row, so groups 0–2 and 3–5 form two
                // rows.
                group->setNewInlineRow(g == 3);
                group->setOuterBorderRight(4);
                for (int c = 0; c < kControls; ++c) {
                    CViewArea* control = make(group);
                    // Control 0 of each group is docked top; the rest are placed inline, a new row
                    // starting at c = 0, 6, 12 and 18.
                    control->setPlacement(c == 0 ? A::PlacementTop : A::PlacementInline);
                    control->setSizeXManual(20 + (c * 7) % 23);
                    control->setSizeYManual(12 + (c * 5) % 17);
                    control->setNewInlineRow(c % 6 == 0);
                    control->setOuterBorderLeft(1);
                    // Every fourth control (c = 0, 4, 8, …) gets a left spread of 2.
                    control->setSpreadLeft(c % 4 == 0 ? 2 : 0);
                    // The leaf is control 1 of group 0 of panel 0, built 20 + 7 = 27 wide.
                    // LeafWidthChange sets it back to 27 on every second iteration.
                    if (p == 0 && g == 0 && c == 1)
                        leaf = control;
                }
            }
        }
    }
    // Areas are deleted in reverse creation order, so children go before their parents. Handlers
    // are deleted last because the areas hold pointers to them.
    ~EditorLayout() {
        for (auto it = areas.rbegin(); it != areas.rend(); ++it)
            delete *it;
        for (CountingHandler* h : handlers)
            delete h;
    }
    EditorLayout(const EditorLayout&) = delete;
    EditorLayout& operator=(const EditorLayout&) = delete;

    // Each new area gets a fresh handler and its parent, and both are kept for the destructor.
    CViewArea* make(CViewArea* parent) {
        CountingHandler* handler = new CountingHandler();
        handlers.push_back(handler);
        areas.push_back(new CViewArea(handler, parent, false));
        return areas.back();
    }

    std::vector<CountingHandler*> handlers;
    std::vector<CViewArea*> areas;
    CViewArea* root = nullptr;
    CViewArea* leaf = nullptr;
};

void LayoutFromScratch(benchmark::State& state) {
    int areas = 0;
    for (auto _ : state) {
        // Construction and the delayed pass are timed. The teardown runs with timing paused.
        auto layout = std::make_unique<EditorLayout>();
        // A non-zero result from the delayed pass marks the benchmark as failed but does not stop
        // the loop.
        if (layout->root->updateDelayedOperations() != 0)
            state.SkipWithError("the delayed pass failed");
        areas = static_cast<int>(layout->areas.size());
        state.PauseTiming();
        layout.reset();
        state.ResumeTiming();
    }
    state.counters["areas"] = areas;
}

void LeafWidthChange(benchmark::State& state) {
    EditorLayout layout;
    if (layout.root->updateDelayedOperations() != 0)
        state.SkipWithError("the delayed pass failed");
    // The reports are summed only after the loop, so the count includes those from the first pass
    // at 601.
    long reports = 0;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        // The leaf alternates between 80 wide and its built 27, so after every second iteration
        // the layout is back where it started.
        layout.leaf->setSizeXManual(wide ? 80 : 27);
        if (layout.root->updateDelayedOperations() != 0)
            state.SkipWithError("the delayed pass failed");
    }
    for (CountingHandler* h : layout.handlers)
        reports += h->reports;
    state.counters["areas"] = static_cast<double>(layout.areas.size());
    // The total includes the first pass's reports, so with few iterations reports/iter reads
    // higher than the per-change cost.
    state.counters["reports/iter"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
}

BENCHMARK(LayoutFromScratch)->Unit(benchmark::kMicrosecond);
BENCHMARK(LeafWidthChange)->Unit(benchmark::kMicrosecond);

} // namespace
