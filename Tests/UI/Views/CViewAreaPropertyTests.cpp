// Properties of view areas over random trees:
// - after any sequence of edits (settings, added and removed leaves) with delayed
//   passes in between, every area reports what the same area of a tree built fresh
//   with the final settings reports;
// - random programs, well formed or not, never crash the expression system and
//   never store a value that is not finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Support/ScopedUIScale.h"
#include "UI/Views/ViewAreaFixture.h"

using namespace kor;
using kortest::AreaTree;

namespace {

using A = CViewArea;

// What the placement attributes of one view say, as settings of its area.
struct AreaSize {
    // Manual is the default mode, so a default AreaSize asks for a manual size of 0.
    A::SizeMode mode = A::SizeManual;
    double value = 0;
};

struct MinSize {
    A::SizeMode mode = A::SizeNone; // none: no minimum set
    double value = 0;
};

// The model of one area: every random edit is made here first and then applied to the edited tree,
// so a fresh tree built from these nodes shows what the edited tree should report.
struct Node {
    // Index of the parent in Model::nodes; -1 only for the root at index 0.
    int parent = -1;
    // Order matters: build walks these in sequence, so removing an entry changes sibling order in
    // the fresh tree just as destroying the area does in the edited one.
    std::vector<int> children;
    // Decides whether the area is created with scroll variables and whether its children may take
    // scroller placements.
    bool scrollable = false;
    // Children of a node whose size may follow its content take only manual and
    // compact sizes (a percentage of a size that follows its children is a cycle).
    bool contentSized = false;
    A::CPlacement placement = A::PlacementInline;
    AreaSize width, height;
    MinSize minWidth, minHeight;
    // Outer borders range from -3 to 5 when set, so negative borders are exercised.
    double outer[4] = {0, 0, 0, 0}; // left, top, right, bottom
    double inner[4] = {0, 0, 0, 0};
    double spread[4] = {0, 0, 0, 0};
    bool visible = true;
    int alignX = 0, alignY = 0, inlineAlignX = 0, inlineAlignY = 0;
    bool vertical = false, newRow = false;
    // Drawn from 0, 1, 2 and -1, with 0 weighted heavier at creation.
    int unclip = 0;
    double scrollerWidth = 0, scrollerHeight = 0, ratioX = 1, ratioY = 1, offsetX = 0, offsetY = 0;
    // Only the X minimum is ever randomised; the Y minimum keeps this default.
    double minRatioX = A::DefaultMinRatio, minRatioY = A::DefaultMinRatio;
    // Removed nodes stay in the vector so indices stay stable; they are skipped when building and
    // comparing.
    bool alive = true;
};

class Model {
public:
    // One seed fixes both the tree and every edit, so a failure message's seed reproduces the
    // whole run.
    explicit Model(unsigned seed) : rng(seed) {}

    // Returns 0 to n - 1 inclusive; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // For example, chance(12) is true when pick(100) yields 0 to 11, that is 12 times in 100.
    bool chance(int percent) { return pick(100) < percent; }
    template <class T>
    T oneOf(std::initializer_list<T> values) {
        // Repeated entries weight a choice, e.g. Inline listed three times of eleven in
        // randomPlacement.
        return values.begin()[pick(static_cast<int>(values.size()))];
    }

    // A random tree: a fixed-size root and up to count more nodes, at most 4 levels deep.
    void generate(int count) {
        // The root keeps a fixed 400 x 300 full placement; only its inline alignment and its left
        // and top inner borders vary.
        Node root;
        root.width = {A::SizeManual, 400};
        root.height = {A::SizeManual, 300};
        root.placement = A::PlacementFull;
        root.inlineAlignX = oneOf({-1, 0, 1});
        root.inlineAlignY = oneOf({-1, 0, 1});
        root.inner[0] = pick(6);
        root.inner[1] = pick(6);
        nodes.push_back(root);
        depth.push_back(0);
        // Each of the count rounds may fail to find a parent, so the tree can hold fewer than
        // count + 1 nodes.
        for (int i = 0; i < count; ++i) {
            const int parent = pickParent();
            if (parent >= 0)
                addNode(parent);
        }
    }

    // Tries 20 random nodes and takes the first that is alive, has depth below 4 (so children
    // reach depth 4 at most) and has fewer than 7 children; gives -1 when every try fails.
    int pickParent() {
        for (int tries = 0; tries < 20; ++tries) {
            const int p = pick(static_cast<int>(nodes.size()));
            if (nodes[p].alive && depth[p] < 4 && nodes[p].children.size() < 7)
                return p;
        }
        return -1;
    }

    // Appends a fully random node under parent and returns its index, which equals the old size of
    // nodes; callers keep their area vectors in step with that index.
    int addNode(int parent) {
        Node n;
        n.parent = parent;
        const Node& p = nodes[parent];
        n.scrollable = chance(12);
        n.contentSized = chance(40);
        // Scroller placements only ever appear under a scrollable parent, 40 times in 100.
        if (p.scrollable && chance(40))
            n.placement = oneOf({A::PlacementScrollerH, A::PlacementScrollerV, A::PlacementScrollerP});
        else
            n.placement = randomPlacement();
        n.width = randomSize(n, p);
        n.height = randomSize(n, p);
        n.minWidth = randomMin(p);
        n.minHeight = randomMin(p);
        // Half the borders are 0, the rest -3 to 5.
        for (double& b : n.outer)
            b = chance(50) ? 0 : pick(9) - 3;
        for (double& b : n.inner)
            b = chance(60) ? 0 : pick(8);
        // Spread is 0 seventy times in 100, else 0 to 4.
        for (double& s : n.spread)
            s = chance(70) ? 0 : pick(5);
        n.visible = chance(85);
        n.alignX = pick(3) - 1;
        n.alignY = pick(3) - 1;
        n.inlineAlignX = pick(3) - 1;
        n.inlineAlignY = pick(3) - 1;
        n.vertical = chance(30);
        n.newRow = chance(25);
        n.unclip = oneOf({0, 0, 0, 1, 2, -1});
        // Scroll settings vary only for scrollable nodes; the others keep ratio 1, offset 0 and no
        // scrollers.
        if (n.scrollable) {
            n.scrollerWidth = oneOf({0, 12, 16});
            n.scrollerHeight = oneOf({0, 12});
            n.minRatioX = oneOf({0.0001, 0.25});
            n.ratioX = oneOf({1.0, 0.5, 0.8, 0.2});
            n.ratioY = oneOf({1.0, 0.5});
            n.offsetX = oneOf({0.0, 0.25, 0.5});
            n.offsetY = oneOf({0.0, 0.5});
        }
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(n);
        depth.push_back(depth[parent] + 1);
        // The child is appended last, matching where the tree adds it.
        nodes[parent].children.push_back(index);
        return index;
    }

    A::CPlacement randomPlacement() {
        return oneOf({A::PlacementInline, A::PlacementInline, A::PlacementInline, A::PlacementFull, A::PlacementTop,
                      A::PlacementBottom, A::PlacementLeft, A::PlacementRight, A::PlacementOverlay,
                      A::PlacementWindowOverlay, A::PlacementMatch});
    }

    // Picks a size mode allowed under parent: a content-sized parent gets only manual sizes of 0
    // to 119 or, for a content-sized child 30 times in 100, compact.
    AreaSize randomSize(const Node& n, const Node& parent) {
        if (parent.contentSized) {
            if (n.contentSized && chance(30))
                return {A::SizeCompact, 0};
            return {A::SizeManual, static_cast<double>(pick(120))};
        }
        // Compact (case 3) is reachable only for content-sized nodes: pick(3) never yields 3.
        switch (pick(n.contentSized ? 4 : 3)) {
        case 0:
            return {A::SizeManual, static_cast<double>(pick(150))};
        case 1:
            return {A::SizePercent, oneOf({0.25, 0.5, 0.41, 1.0, 0.33})};
        case 2:
            return {A::SizeBalanced, 0};
        default:
            return {A::SizeCompact, 0};
        }
    }

    // Sixty times in 100 there is no minimum; under a content-sized parent only a manual minimum
    // of 0 to 39 is allowed, and a compact minimum is never drawn.
    MinSize randomMin(const Node& parent) {
        if (chance(60))
            return {};
        if (parent.contentSized)
            return {A::SizeManual, static_cast<double>(pick(40))};
        switch (pick(3)) {
        case 0:
            return {A::SizeManual, static_cast<double>(pick(40))};
        case 1:
            return {A::SizePercent, oneOf({0.2, 0.5})};
        default:
            return {A::SizeBalanced, 0};
        }
    }

    // Indexed like areas vectors in the test; never shrinks.
    std::vector<Node> nodes;
    // Depth of each node, parallel to nodes; the root is 0.
    std::vector<int> depth;
    std::mt19937 rng;
};

// Writes one axis (x true for width) of a model size to the area; modes other than the four shown
// leave it unchanged.
void applySize(CViewArea* a, bool x, const AreaSize& s) {
    switch (s.mode) {
    case A::SizeManual:
        x ? a->setSizeXManual(s.value) : a->setSizeYManual(s.value);
        break;
    case A::SizePercent:
        x ? a->setSizeXPercent(s.value) : a->setSizeYPercent(s.value);
        break;
    case A::SizeCompact:
        x ? a->setSizeXCompact() : a->setSizeYCompact();
        break;
    case A::SizeBalanced:
        x ? a->setSizeXBalanced() : a->setSizeYBalanced();
        break;
    default:
        break;
    }
}

void applyMin(CViewArea* a, bool x, const MinSize& s) {
    switch (s.mode) {
    // No minimum is written as a manual minimum of value 0, so clearing a minimum in an edit
    // overwrites any earlier one, and the fresh tree gets the same 0.
    case A::SizeNone:
    case A::SizeManual:
        x ? a->setMinSizeXManual(s.value) : a->setMinSizeYManual(s.value);
        break;
    case A::SizePercent:
        x ? a->setMinSizeXPercent(s.value) : a->setMinSizeYPercent(s.value);
        break;
    case A::SizeCompact:
        x ? a->setMinSizeXCompact() : a->setMinSizeYCompact();
        break;
    case A::SizeBalanced:
        x ? a->setMinSizeXBalanced() : a->setMinSizeYBalanced();
        break;
    default:
        break;
    }
}

// One group of settings of a node, applied to its area.
enum Setting {
    // Each enumerator is one group applied as a whole; the random edits pick among them by index.
    SetPlacement,
    SetSizes,
    SetMinSizes,
    SetOuterBorders,
    SetInnerBorders,
    SetSpread,
    SetVisibility,
    SetAlignment,
    SetInline,
    SetUnclip,
    SetScroll,
    // Count of groups, used to loop over all of them and to pick one at random.
    kSettingCount
};

// Writes one group of the node's settings to its area, always the whole group, so the area ends
// with the model's values whatever came before.
void apply(CViewArea* a, const Node& n, Setting s) {
    switch (s) {
    case SetPlacement:
        // A matched node is matched to its own parent, named before the placement is set.
        if (n.placement == A::PlacementMatch)
            a->setMatchArea(a->parent);
        a->setPlacement(n.placement);
        break;
    case SetSizes:
        // A matched area copies its box: the view layer leaves its sizes alone.
        if (n.placement != A::PlacementMatch) {
            applySize(a, true, n.width);
            applySize(a, false, n.height);
        }
        break;
    // Both axes are rewritten, including 'no minimum' as manual 0.
    case SetMinSizes:
        applyMin(a, true, n.minWidth);
        applyMin(a, false, n.minHeight);
        break;
    case SetOuterBorders:
        a->setOuterBorderLeft(n.outer[0]);
        a->setOuterBorderTop(n.outer[1]);
        a->setOuterBorderRight(n.outer[2]);
        a->setOuterBorderBottom(n.outer[3]);
        break;
    case SetInnerBorders:
        a->setInnerBorderLeft(n.inner[0]);
        a->setInnerBorderTop(n.inner[1]);
        a->setInnerBorderRight(n.inner[2]);
        a->setInnerBorderBottom(n.inner[3]);
        break;
    case SetSpread:
        a->setSpreadLeft(n.spread[0]);
        a->setSpreadTop(n.spread[1]);
        a->setSpreadRight(n.spread[2]);
        a->setSpreadBottom(n.spread[3]);
        break;
    case SetVisibility:
        a->setVisibility(n.visible);
        break;
    case SetAlignment:
        a->setAlignmentX(n.alignX);
        a->setAlignmentY(n.alignY);
        break;
    case SetInline:
        a->setInlineAlignmentX(n.inlineAlignX);
        a->setInlineAlignmentY(n.inlineAlignY);
        a->setInlineChildsVertical(n.vertical);
        a->setNewInlineRow(n.newRow);
        break;
    case SetUnclip:
        a->setUnclipLevel(n.unclip);
        break;
    // Every scroll value is written even for plain areas, whose setters change nothing.
    case SetScroll:
        a->setScrollerSizeX(n.scrollerWidth);
        a->setScrollerSizeY(n.scrollerHeight);
        a->setVirtualMinRatioX(n.minRatioX);
        a->setVirtualMinRatioY(n.minRatioY);
        a->setVirtualRatioX(n.ratioX);
        a->setVirtualRatioY(n.ratioY);
        a->setVirtualOffsetX(n.offsetX);
        a->setVirtualOffsetY(n.offsetY);
        break;
    default:
        break;
    }
}

// Groups go in enum order, so placement is set before sizes and SetSizes' match check agrees with
// the area.
void applyAll(CViewArea* a, const Node& n) {
    for (int s = 0; s < kSettingCount; ++s)
        apply(a, n, static_cast<Setting>(s));
}

// Builds the model's live nodes as a tree, parents before children, each
// parent's children in the model's order.
void build(const Model& m, AreaTree& tree, std::vector<CViewArea*>& areas, int index) {
    // Call with index 0; areas must already have one slot per model node, and slots of removed
    // nodes stay null.
    const Node& n = m.nodes[index];
    // The parent's area exists already since parents are built before their children.
    CViewArea* parent = n.parent >= 0 ? areas[n.parent] : nullptr;
    CViewArea* a = tree.add(parent, n.scrollable);
    areas[index] = a;
    applyAll(a, n);
    // Removed nodes were erased from their parent's children, so the recursion never reaches them.
    for (int child : n.children)
        build(m, tree, areas, child);
}

std::string describe(const CRectangle& r) {
    return std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x " +
           std::to_string(r.height);
}

// Absolute tolerance of 1e-4 on each of x, y, width and height.
bool near(const CRectangle& a, const CRectangle& b) {
    const double e = 1e-4;
    return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e && std::fabs(a.width - b.width) <= e &&
           std::fabs(a.height - b.height) <= e;
}

// Compares the last total and clip rectangle each live area reported in both trees; only the first
// five mismatches are spelled out to keep output short, and the final count fails the test when
// any occurred.
void expectSameReports(const Model& m, const AreaTree& edited, const std::vector<CViewArea*>& editedAreas,
                       const AreaTree& fresh, const std::vector<CViewArea*>& freshAreas, unsigned seed) {
    int mismatches = 0;
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        if (!m.nodes[i].alive)
            continue;
        const kortest::AreaReport a = edited.last(editedAreas[i]);
        const kortest::AreaReport b = fresh.last(freshAreas[i]);
        if (!near(a.total, b.total) || !near(a.clip, b.clip)) {
            if (++mismatches <= 5)
                ADD_FAILURE() << "seed " << seed << ", node " << i << " (placement " << m.nodes[i].placement
                              << ", parent " << m.nodes[i].parent << "): edited total " << describe(a.total)
                              << " clip " << describe(a.clip) << ", fresh total " << describe(b.total) << " clip "
                              << describe(b.clip);
        }
    }
    EXPECT_EQ(mismatches, 0) << "seed " << seed;
}

// The parameter is the UI scale the whole property runs under.
class ViewAreaPropertyTest : public ::testing::TestWithParam<double> {};

TEST_P(ViewAreaPropertyTest, EditedTreesReportWhatFreshTreesReport) {
    // The scale holds for the scope of the test and covers both trees.
    kortest::ScopedUIScale ui(GetParam());
    for (unsigned seed = 1; seed <= 500; ++seed) {
        Model m(seed);
        // Starts from 8 to 37 generation rounds, fewer nodes if parents run out.
        m.generate(8 + m.pick(30));
        AreaTree edited;
        std::vector<CViewArea*> areas(m.nodes.size(), nullptr);
        build(m, edited, areas, 0);
        // A first pass lays out the initial tree so later edits change an already laid-out state.
        ASSERT_TRUE(edited.update());

        // Between 5 and 44 edits per seed.
        const int edits = 5 + m.pick(40);
        for (int e = 0; e < edits; ++e) {
            const int what = m.pick(100);
            // Of each 100 draws, 0 to 7 add a leaf, 8 to 13 try to remove one and 14 to 99 change
            // one setting group.
            if (what < 8) {
                // A new leaf, appended to its parent's children.
                const int parent = m.pickParent();
                if (parent < 0)
                    continue;
                // areas grows in step with nodes, so the pushed area lands at the same index.
                const int index = m.addNode(parent);
                areas.push_back(edited.add(areas[parent], m.nodes[index].scrollable));
                applyAll(areas[index], m.nodes[index]);
            } else if (what < 14) {
                // A leaf goes away.
                const int index = 1 + m.pick(static_cast<int>(m.nodes.size()) - 1);
                Node& n = m.nodes[index];
                // Only childless live non-root nodes are removed; other draws skip this edit.
                if (index == 0 || !n.alive || !n.children.empty())
                    continue;
                std::vector<int>& siblings = m.nodes[n.parent].children;
                // The model's sibling order must drop the node just as the tree does, or the fresh
                // tree would differ.
                siblings.erase(std::find(siblings.begin(), siblings.end(), index));
                n.alive = false;
                edited.destroy(areas[index]);
                // Nulled so no later edit reaches the destroyed area; dead nodes are skipped
                // before use.
                areas[index] = nullptr;
            } else {
                const int index = m.pick(static_cast<int>(m.nodes.size()));
                Node& n = m.nodes[index];
                if (!n.alive)
                    continue;
                CViewArea* a = areas[index];
                const Setting s = static_cast<Setting>(m.pick(kSettingCount));
                // The root only takes inner border and inline changes, so its fixed size and
                // placement stay.
                if (index == 0 && s != SetInnerBorders && s != SetInline)
                    continue; // the root keeps its size and rectangles
                // The root has no parent and uses itself; its only allowed groups never read
                // parent.
                const Node& parent = m.nodes[n.parent >= 0 ? n.parent : 0];
                switch (s) {
                case SetPlacement: {
                    // Scrollers stay scrollers, other children never become one.
                    if (n.placement >= A::PlacementScrollerH)
                        continue;
                    // Relies on every scroller placement ordering at or after PlacementScrollerH.
                    const bool wasMatch = n.placement == A::PlacementMatch;
                    n.placement = m.randomPlacement();
                    apply(a, n, s);
                    // While matched, SetSizes writes nothing, so leaving Match must write the
                    // sizes again.
                    if (wasMatch && n.placement != A::PlacementMatch)
                        apply(a, n, SetSizes); // the view layer applies its sizes again
                    break;
                }
                case SetSizes:
                    // Sizes are redrawn under the parent's rules, so content-sized parents keep
                    // only manual or compact children.
                    n.width = m.randomSize(n, parent);
                    n.height = m.randomSize(n, parent);
                    apply(a, n, s);
                    break;
                case SetMinSizes:
                    n.minWidth = m.randomMin(parent);
                    n.minHeight = m.randomMin(parent);
                    apply(a, n, s);
                    break;
                case SetOuterBorders:
                    n.outer[m.pick(4)] = m.pick(9) - 3;
                    apply(a, n, s);
                    break;
                case SetInnerBorders:
                    n.inner[m.pick(4)] = m.pick(8);
                    apply(a, n, s);
                    break;
                case SetSpread:
                    n.spread[m.pick(4)] = m.pick(5);
                    apply(a, n, s);
                    break;
                case SetVisibility:
                    // Toggled rather than redrawn, so each visibility edit is a real change.
                    n.visible = !n.visible;
                    apply(a, n, s);
                    break;
                case SetAlignment:
                    n.alignX = m.pick(3) - 1;
                    n.alignY = m.pick(3) - 1;
                    apply(a, n, s);
                    break;
                case SetInline:
                    n.inlineAlignX = m.pick(3) - 1;
                    n.inlineAlignY = m.pick(3) - 1;
                    n.vertical = m.chance(30);
                    n.newRow = m.chance(25);
                    apply(a, n, s);
                    break;
                case SetUnclip:
                    n.unclip = m.oneOf({0, 1, 2, -1});
                    apply(a, n, s);
                    break;
                case SetScroll:
                    // Only the X offset, ratio and minimum ratio change here; Y values keep their
                    // creation values.
                    if (!n.scrollable)
                        continue;
                    n.offsetX = m.oneOf({0.0, 0.25, 0.5, 0.75});
                    n.ratioX = m.oneOf({1.0, 0.5, 0.8, 0.2});
                    n.minRatioX = m.oneOf({0.0001, 0.25, 0.5});
                    apply(a, n, s);
                    break;
                default:
                    break;
                }
            }
            // A pass runs after about 30 edits in 100, so several edits often pile up before one
            // pass.
            if (m.chance(30)) {
                ASSERT_TRUE(edited.update()) << "seed " << seed;
            }
        }
        // A last pass so every pending change is laid out before comparing.
        ASSERT_TRUE(edited.update()) << "seed " << seed;

        AreaTree fresh;
        std::vector<CViewArea*> freshAreas(m.nodes.size(), nullptr);
        // Built in one go from the final model, with the same parent and child order.
        build(m, fresh, freshAreas, 0);
        ASSERT_TRUE(fresh.update());
        expectSameReports(m, edited, areas, fresh, freshAreas, seed);
        // Stops at the first failing seed so one failure is not buried under later ones.
        if (HasFailure())
            return;
    }
}

// Runs the whole property at scales 1.0 and 1.5.
INSTANTIATE_TEST_SUITE_P(Scales, ViewAreaPropertyTest, ::testing::Values(1.0, 1.5));

// Random programs over a few variables and constants, assigned and re-assigned,
// with variables freed and registered again in between.
TEST(ExpressionSystemProperty, RandomProgramsNeverCrashNorStoreWhatIsNotFinite) {
    // Fixed seed 7: every run draws the same programs.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int round = 0; round < 200; ++round) {
        CExpressionSystem system;
        // Includes huge, negative and tiny values so operations can overflow or divide by near 0.
        const float constants[] = {0, 1, -1, 0.5f, 3, 1e30f, -1e30f, 0.00005f, 2.5f};
        for (float c : constants)
            system.registerConstant(c);
        std::vector<int> ids;
        std::vector<const float*> values;
        for (int i = 0; i < 12; ++i) {
            const float* v = nullptr;
            // Each registration stores a pointer to the variable's value in v; those pointers are
            // read at the end.
            ids.push_back(system.registerVariable(&system, v));
            values.push_back(v);
        }
        for (int step = 0; step < 60; ++step) {
            // Each step hits one of the 12 variables: 10 in 100 free and re-register it, 10 assign
            // a constant, the rest assign a random expression.
            const int target = ids[pick(12)];
            const int kind = pick(10);
            if (kind == 0) {
                system.unregisterVariable(target);
                const float* v = nullptr;
                const int again = system.registerVariable(&system, v);
                // The freed id must be handed back by the next registration.
                ASSERT_EQ(again, target);
                continue;
            }
            if (kind == 1) {
                system.assignPermanentValue(target, constants[pick(9)]);
                continue;
            }
            CExpression e;
            // Kind 2 allows up to 255 tokens, others up to 23, so some programs overrun the slot
            // count.
            const int length = pick(kind == 2 ? 256 : 24);
            for (int t = 0; t < length; ++t) {
                // Mostly sensible tokens, now and then anything at all.
                const int code = pick(14);
                // Token codes run 0 to 13; after codes 0 and 11 an operand usually follows.
                e.tokens[e.count++] = static_cast<uint32_t>(code);
                if (e.count < CExpression::kSlotCount && (code == 0 || code == 11) && pick(10) > 0)
                    e.tokens[e.count++] = code == 0 ? pick(11) : (pick(8) ? ids[pick(12)] : pick(70000));
                // Stops once every slot is full, whatever length was drawn.
                if (e.count >= CExpression::kSlotCount)
                    break;
            }
            system.assignExpression(target, e);
        }
        // Every value read through the registration pointers must be finite after all steps.
        for (const float* v : values)
            ASSERT_TRUE(std::isfinite(*v));
    }
}

} // namespace
