// The view layers over a tree of about 600 views shaped like an editor (a root
// with docked panels of compact groups of controls), filed in its sector map:
// - GetViewAt: the hit test of one point of the window (random points);
// - StateChange: one state change of a view with three declared states and its
//   re-application (the merge, the attributes set, the appearance morph started).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "Core/System/CErrorCodeInfo.h"
#include "Support/EditorScene.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewBaseCtlEvents.h"

using namespace kor;

namespace {

// A view that files itself in the sector map as CView does.
class BenchView : public CViewBase {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* view = new BenchView;
        view->setHandlers(handlers);
        return view;
    }
    // Visibility updates are ignored; only area updates move a view in the sector map.
    unsigned long handleVisibilityUpdate() override { return 0; }
    // The view is moved in the root's sector map from the clip it was filed under to the new clip,
    // and that clip is remembered. Nothing is filed while the root has no sector map, but lastClip
    // is still updated.
    unsigned long handleViewAreaUpdate(const CRectangle&, const CRectangle& clip) override {
        if (rootView != nullptr && rootView->sectorMap.get() != nullptr)
            rootView->sectorMap->moveView(this, lastClip, clip);
        lastClip = clip;
        return 0;
    }
    // The view leaves the sector map under its last clip before the base release, so the map is
    // not left holding a freed view.
    void performRelease() override {
        if (rootView != nullptr && rootView->sectorMap.get() != nullptr)
            rootView->sectorMap->deleteView(this, lastClip);
        CViewBase::performRelease();
    }
    CRectangle lastClip;
};

class BenchState : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* state = new BenchState;
        state->setHandlers(handlers);
        return state;
    }
    // Once its own children are initialised, a state registers itself with its parent view under
    // its "state-name" attribute. A parent that is not a CViewBaseState is skipped without error.
    unsigned long initChilds() override {
        CObject::initChilds();
        if (auto* view = dynamic_cast<CViewBaseState*>(getParent()))
            view->addViewState(getStringAttribute("state-name", CString()), this);
        return 0;
    }
};

void registerOnce() {
    static const bool done = [] {
        kortest::registerClass<BenchView>("bench:view");
        kortest::registerClass<BenchState>("bench:state");
        return true;
    }();
    (void)done;
}

struct EditorViews {
    EditorViews() {
        registerOnce();
        CObject* ui = nullptr;
        tree = kortest::makeSceneTree(ui);
        // The 800 × 600 root matches the sector map size at 432 and the range of the random points
        // at 461.
        root = make(ui, "main", {{"is-root-view", "true"}, {"width", "800"}, {"height", "600"}, {"inner-border", "4"}});
        const char* docks[] = {"top", "left", "right", "bottom", "full"};
        // 5 panels × 6 groups × 19 controls give 570 controls. With 30 groups, 5 panels and the
        // root, make counts 606 views.
        for (int p = 0; p < 5; ++p) {
            CObject* panel = make(root, "panel", {{"placement", docks[p]}, {"width", "compact"}, {"height", "compact"},
                                                  {"inner-border", "LR3"}, {"outer-border", "B2"}});
            for (int g = 0; g < 6; ++g) {
                CObject* group = make(panel, "group", {{"width", "compact"}, {"height", "compact"},
                                                       {"is-inline-vertical", g % 2 ? "true" : "false"},
                                                       {"outer-border", "R4"}});
                for (int c = 0; c < 19; ++c) {
                    // Widths run from 20 to 42 and heights from 12 to 28. For example, c = 3 gives
                    // 20 + 21 = 41 wide and 12 + 15 = 27 high. Every sixth control starts an
                    // inline row and every third is dynamic.
                    const std::string w = std::to_string(20 + (c * 7) % 23), h = std::to_string(12 + (c * 5) % 17);
                    CObject* control = make(group, "control", {{"width", w.c_str()}, {"height", h.c_str()},
                                                               {"is-new-inline-row", c % 6 == 0 ? "true" : "false"},
                                                               {"is-dynamic", c % 3 == 0 ? "true" : "false"}});
                    // stateful is the first control made: control 0 of group 0 of panel 0.
                    if (stateful == nullptr)
                        stateful = static_cast<BenchView*>(control);
                }
            }
        }
        CErrorCodeInfo::release(root->viewArea->updateDelayedOperations());
        CErrorCodeInfo::release(root->sectorMap->resize(root, 800, 600));
        // Three states are attached to stateful, each with a one-pixel inner border. color-state
        // takes the first three letters of the name: "hov", "pus", "act".
        for (const char* name : {"hover", "pushed", "active"}) {
            CObject* state = nullptr;
            CMap<CString, CAttribute> attributes;
            attributes.insertNode("state-name")->value.setString(name);
            attributes.insertNode("title")->value.setString(name);
            attributes.insertNode("color-state")->value.setString(std::string(name).substr(0, 3).c_str());
            attributes.insertNode("inner-border")->value.setString("1");
            // createChild passes the attributes, and BenchState::initChilds then adds the state to
            // the view.
            CErrorCodeInfo::release(stateful->createChild(state, "bench:state", "state", false, nullptr, &attributes));
        }
    }
    ~EditorViews() { tree->release(); }
    EditorViews(const EditorViews&) = delete;
    EditorViews& operator=(const EditorViews&) = delete;

    BenchView* make(CObject* parent, const char* name, kortest::SceneAttributes attributes) {
        ++views;
        return static_cast<BenchView*>(kortest::makeSceneObject(parent, "bench:view", name, attributes));
    }

    CObject* tree = nullptr;
    BenchView* root = nullptr;
    BenchView* stateful = nullptr;
    int views = 0;
};

void GetViewAt(benchmark::State& state) {
    EditorViews editor;
    // The fixed seed 7 makes every run test the same 256 points, and i++ & 255 cycles through
    // them.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0.0, 800.0), y(0.0, 600.0);
    double points[256][2];
    for (auto& p : points) {
        p[0] = x(random);
        p[1] = y(random);
    }
    int i = 0;
    int hits = 0;
    for (auto _ : state) {
        const double* p = points[i++ & 255];
        CViewBasePlacement* view = editor.root->sectorMap->getViewAt(p[0], p[1], false);
        hits += view != nullptr;
        benchmark::DoNotOptimize(view);
    }
    state.counters["views"] = editor.views;
    // hit share is the fraction of queries that found a view. It is 0 when no iteration ran.
    state.counters["hit share"] = state.iterations() ? static_cast<double>(hits) / state.iterations() : 0;
}
BENCHMARK(GetViewAt)->Unit(benchmark::kNanosecond);

void StateChange(benchmark::State& state) {
    EditorViews editor;
    BenchView* view = editor.stateful;
    // "active" is set once before timing, so each hover toggle is merged with a state that is
    // already active.
    CErrorCodeInfo::release(view->setState("active", true));
    for (auto _ : state)
        CErrorCodeInfo::release(view->toggleState("hover", true));
}
BENCHMARK(StateChange)->Unit(benchmark::kMicrosecond);

} // namespace
