// Clip regions, the compositing of a view into a sector (translucency, the morph
// cross-fade), the primitives, images and the golden picture of a small editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/GoldenImages.h"
#include "Support/RecordingConsole.h"
#include "UI/Graphics/CImage.h"
#include "UI/Views/ViewFixture.h"

namespace {

using namespace kor;
using kortest::CPaintView;
using kortest::RGB;
using kortest::takeChain;

// --- Clip regions ---

std::vector<int> entryOf(const CViewClipRegion& region, int column, int row) {
    // Reads the entry of one sector cell as {x, y, width, height} so a whole entry compares in one
    // expectation.
    const CRectangleInt& e = region.getEntry(column, row);
    return {e.x, e.y, e.width, e.height};
}

TEST(ViewClipRegion, EntriesPerSector) {
    // The sector size is 128 here: x 130.4 to 330.4 touches columns 1 and 2 only, hence
    // firstColumn 1 and two columns.
    CViewClipRegion region;
    region.requestedRect = CRectangle(130.4, 10, 200, 50);
    region.doUpdate();
    EXPECT_EQ(region.firstColumn, 1);
    EXPECT_EQ(region.columnCount, 2);
    EXPECT_EQ(region.rowCount, 1);
    // Column 1 starts at 128, so 130.4 gives a local x of 2 and the cell runs to 256: 256 − 130 =
    // 126 pixels wide.
    EXPECT_EQ(entryOf(region, 1, 0), (std::vector<int>{2, 10, 126, 50}));
    // Column 2 starts at 256 and the rectangle ends at 330.4, so 330 − 256 leaves 74 pixels.
    EXPECT_EQ(entryOf(region, 2, 0), (std::vector<int>{0, 10, 74, 50}));
    EXPECT_EQ(entryOf(region, 0, 0), (std::vector<int>{0, 0, 0, 0})) << "outside: the empty entry";
    EXPECT_EQ(entryOf(region, 3, 0), (std::vector<int>{0, 0, 0, 0}));

    // Entirely left of the window and straddling the top edge: the x span collapses to width 0
    // while the 20 rows from 0 to 20 remain.
    region.requestedRect = CRectangle(-300, -20, 100, 40);
    region.doUpdate();
    EXPECT_EQ(region.firstColumn, 0);
    EXPECT_EQ(region.firstRow, 0);
    EXPECT_EQ(entryOf(region, 0, 0), (std::vector<int>{0, 0, 0, 20}));

    // A width far below one pixel covers no pixel, so the region reports empty rather than keeping
    // a one-pixel entry.
    region.requestedRect = CRectangle(10, 10, 0.000001, 40);
    region.doUpdate();
    EXPECT_TRUE(region.isEmpty());

    // Huge coordinates must not produce a column count that scales with the value; the count is
    // only checked to be at most two.
    region.requestedRect = CRectangle(1e300, 10, 1e300, 40);
    region.doUpdate();
    EXPECT_LE(region.columnCount, 2) << "a rectangle beyond any window stays bounded";
}

TEST(ViewClipRegion, RegionsAreClippedByTheirBase) {
    CViewClipRegion base;
    base.requestedRect = CRectangle(100, 100, 50, 50);
    base.doUpdate();
    // The inner region is intersected with its base, so its effective rectangle can never leave
    // the base's 100..150 square.
    CViewClipRegion inner(&base);
    inner.requestedRect = CRectangle(120, 90, 100, 20);
    inner.doUpdate();
    // Requested y 90..110 and x 120..220 cut by the base give y 100..110 and x 120..150: a 30 × 10
    // rectangle.
    EXPECT_EQ(kortest::str(CString(inner.effectiveRect)), kortest::str(CString(CRectangle(120, 100, 30, 10))));
    inner.requestedRect = CRectangle(300, 300, 10, 10);
    inner.doUpdate();
    EXPECT_TRUE(inner.isEmpty()) << "a region outside region 0 is empty";
    // An empty base empties every region built on it, even one whose request lies where the base
    // used to be.
    base.requestedRect = CRectangle();
    base.doUpdate();
    inner.requestedRect = CRectangle(110, 110, 10, 10);
    inner.doUpdate();
    EXPECT_TRUE(inner.isEmpty());
}

class DrawingTest : public kortest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // A 400 × 300 window spans several 128-pixel sectors, which the sector tests below rely
        // on.
        makeViewWindow(400, 300);
    }
    // Sector 0 with the root's background only, then the view drawn over it.
    CLinearBitmap& drawn(CView* v, int sector = 0) {
        // The bitmap is resized on each call so a previous drawing cannot leak into the next
        // expectation.
        bitmap.resize(128, 128);
        // The root paints first to lay down the "Back" background; the view is drawn over it, as
        // the blending expectations assume.
        rootPaint->drawAll(&bitmap, sector, CRectangleInt{0, 0, 128, 128});
        v->drawAll(&bitmap, sector, CRectangleInt{0, 0, 128, 128});
        return bitmap;
    }
    CLinearBitmap bitmap;
};

TEST_F(DrawingTest, ControlRegionsFollowTheViewAndItsOwnRegionsStay) {
    CPaintView* v = box(rootPaint, "v", 100, 20, 60, 40);
    // Regions 0 and 1 already exist for every view, so the first added region gets index 2.
    const int region = v->addClipRegion();
    EXPECT_EQ(region, 2);
    // Coordinates given to changeClipRegion are view-relative: (10, 5) plus the view's origin
    // (100, 20) is stored as (110, 25).
    v->changeClipRegion(region, CRectangle(10, 5, 20, 10));
    EXPECT_EQ(kortest::str(CString(v->clipRegions[region]->requestedRect)),
              kortest::str(CString(CRectangle(110, 25, 20, 10))));
    const CRectangle before0 = v->clipRegions[0]->requestedRect, before1 = v->clipRegions[1]->requestedRect;
    // Regions 0 and 1 are maintained by the layout, so changing or clearing them is ignored, as
    // the two expectations below confirm.
    v->changeClipRegion(0, CRectangle(1, 1, 1, 1));
    v->changeClipRegion(1, CRectangle(1, 1, 1, 1));
    v->clearClipRegion(1);
    EXPECT_EQ(kortest::str(CString(v->clipRegions[0]->requestedRect)), kortest::str(CString(before0)));
    EXPECT_EQ(kortest::str(CString(v->clipRegions[1]->requestedRect)), kortest::str(CString(before1)));
    kortest::RecordingConsole console;
    // An index with no region is reported on the console with the view's full name and changes
    // nothing.
    v->changeClipRegion(7, CRectangle(1, 1, 1, 1));
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Unknown clip region 7 // ui.main.v"});
    // Moving the view: the control region is clipped by the new region 0.
    v->setAttribute("outer-border", CString("L100 T100"), true);
    relayout();
    EXPECT_TRUE(v->clipRegions[region]->isEmpty()) << "still at its old place, now outside the view";
    v->clearClipRegion(region);
    EXPECT_TRUE(v->clipRegions[region]->isEmpty());
}

TEST_F(DrawingTest, NothingIsPaintedForAHairlineOrAnInvisibleView) {
    CPaintView* v = box(rootPaint, "v", 10, 10, 50, 50, {{"color", "Fore"}, {"paint-fill", "1"}});
    // A clip width of 0.05 covers no pixel, so the view's draw routine is never entered and the
    // counter stays at zero.
    v->viewArea->clipRect.width = 0.05;
    EXPECT_EQ(pixelOf(drawn(v), 20, 20), colorOf("Back"));
    EXPECT_EQ(v->draws, 0);
    v->viewArea->clipRect.width = 50;
    // An opacity this close to zero is treated as invisible: nothing is drawn, not even into a
    // scratch bitmap.
    v->cumulativeOpacity = 0.0009;
    EXPECT_EQ(pixelOf(drawn(v), 20, 20), colorOf("Back"));
    EXPECT_EQ(v->draws, 0);
}

TEST_F(DrawingTest, TranslucencyBlendsThroughTheScratchBitmap) {
    CPaintView* v = box(rootPaint, "v", 10, 10, 50, 50, {{"color", "Fore"}, {"paint-fill", "1"}});
    // Opacity within 0.0005 of one is painted directly; the untouched scratch bitmap (width 0)
    // proves no blend pass ran.
    v->setOpacity(0.9995);
    EXPECT_EQ(pixelOf(drawn(v), 20, 20), colorOf("Fore"));
    EXPECT_EQ(sharedData->scratchBitmaps[0].getWidth(), 0) << "painted directly";
    v->setOpacity(0.5);
    // At 0.5 the view is first painted to a scratch bitmap and then mixed half and half with the
    // background already in the sector.
    EXPECT_EQ(pixelOf(drawn(v), 20, 20), mix(colorOf("Back"), colorOf("Fore"), 0.5));
    EXPECT_EQ(pixelOf(bitmap, 5, 5), colorOf("Back")) << "outside the view";
    // An ancestor's opacity counts.
    v->setOpacity(1.0);
    // The child lies at 10..30 in window coordinates, so pixel (15, 15) is covered by the root, v
    // and the child.
    CPaintView* child = box(v, "child", 0, 0, 20, 20, {{"color", "Glass"}, {"paint-fill", "1"}});
    v->setOpacity(0.5);
    bitmap.resize(128, 128);
    // Each view is drawn separately in parent-first order, which is the order the nested mix below
    // expects.
    for (CView* each : std::vector<CView*>{rootPaint, v, child})
        each->drawAll(&bitmap, 0, CRectangleInt{0, 0, 128, 128});
    // The child is opaque itself but inherits v's 0.5: it mixes 0.5 over the already blended
    // parent pixel.
    EXPECT_EQ(pixelOf(bitmap, 15, 15), mix(mix(colorOf("Back"), colorOf("Fore"), 0.5), colorOf("Glass"), 0.5));
}

TEST_F(DrawingTest, TheMorphCrossFadesTwoAppearances) {
    CPaintView* v = box(rootPaint, "v", 10, 10, 50, 50, {{"color", "Fore"}, {"paint-fill", "1"}});
    // A running morph cross-fades from the plain appearance to the "hover" one; position gives the
    // weight of the target.
    v->isMorphRunning = 1;
    v->morph.from = CViewBaseState::CMorphState{"", "", ""};
    v->morph.to = CViewBaseState::CMorphState{"hover", "Hover", ""};
    const RGB back = colorOf("Back"), from = colorOf("Fore"), to = colorOf("Fore_Hover");
    struct Case {
        double m;
        RGB expected;
        std::vector<std::string> drawnStates;
    };
    // Near either end only one appearance is drawn, at the larger weight 0.995; at 0.5 both are
    // drawn, the target over the source.
    const Case cases[] = {{0.995, mix(back, to, 0.995), {"Hover"}},
                          {0.005, mix(back, from, 0.995), {""}},
                          {0.5, mix(mix(back, from, 0.5), to, 0.5), {"", "Hover"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        v->morph.position = c.m;
        // Cleared per case so drawnColorStates records only the states used for this position.
        v->drawnColorStates.clear();
        EXPECT_EQ(pixelOf(drawn(v), 20, 20), c.expected);
        EXPECT_EQ(v->drawnColorStates, c.drawnStates);
    }
}

TEST_F(DrawingTest, DisabledViewsAndTheDebugInversion) {
    CPaintView* v = box(rootPaint, "v", 10, 10, 50, 50, {{"color", "Fore"}, {"paint-fill", "1"}});
    // A disabled view is painted in the "Disabled" colour regardless of its own colour.
    v->setIsDisabled(true);
    EXPECT_EQ(pixelOf(drawn(v), 20, 20), colorOf("Disabled"));
    v->setIsDisabled(false);
    v->isDebugInvertArea = 1;
    const RGB fore = colorOf("Fore");
    // The debug inversion XORs red and green with 0xFF and blue with 0x40, as this expected value
    // spells out.
    EXPECT_EQ(pixelOf(drawn(v), 20, 20), (RGB{fore.r ^ 0xFF, fore.g ^ 0xFF, fore.b ^ 0x40}));
    kortest::RecordingConsole console;
    v->isDebugInvertArea = 0;
    v->currentBitmap = &bitmap;
    // Clip region 0 with no rectangle is refused and logged under the view's name.
    v->drawFilledRect(0, nullptr, 0);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"drawFilledRect CLIP 0 // ui.main.v"});
}

TEST_F(DrawingTest, TheBrushNearestToTheWidth) {
    CPaintView* v = box(rootPaint, "v", 10, 10, 50, 50);
    // Without a brush set every lookup yields null.
    EXPECT_EQ(v->findBrush(3), nullptr) << "no brush set";
    CBrushSet brushes;
    for (double width : {1.0, 2.0, 4.0})
        brushes.addBrush().width = width;
    v->brushSet = &brushes;
    // Widths 1, 2, 4 and a target of 3: 2 and 4 are both 1 away, and the earlier index, 1, wins
    // the tie.
    EXPECT_EQ(v->findBrush(3), brushes.getBrush(1)) << "the first of two at equal distance";
    // For 3.5 the distances are 1.5 and 0.5, so the width-4 brush at index 2 is chosen.
    EXPECT_EQ(v->findBrush(3.5), brushes.getBrush(2));
    EXPECT_EQ(v->findBrush(-20), brushes.getBrush(0));
    // The search only accepts brushes whose distance stays within 99999, so 200000 finds none.
    EXPECT_EQ(v->findBrush(200000), nullptr) << "none within 99999";
    // Cleared so the view does not keep a pointer to the stack-local set after the test.
    v->brushSet = nullptr;
}

// --- Images ---

class ImageTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // Each entry is an image number with its layers as {width, height, slot}; the range
        // "Pushed" covers images 4 to 7.
        set = kortest::solidImageSet({{1, {{20, 10, 0}}},
                                      {4, {{8, 8, 0}}},
                                      {5, {{20, 10, 1}, {6, 6, 2}}},
                                      {6, {{50, 30, 0}}},
                                      {7, {{4, 4, 9}}}},
                                     {{"Pushed", 4, 7}});
    }
    void TearDown() override {
        // The fixture owns the image set; views only borrow it through their imageSet pointer.
        delete set;
        DrawingTest::TearDown();
    }
    CImageSet* set = nullptr;
};

TEST_F(ImageTest, LookupsInsideTheRange) {
    CPaintView* v = box(rootPaint, "v", 10, 10, 50, 50);
    // With no image set the range is the empty 0 to −1.
    EXPECT_EQ(v->getRange().first, 0);
    EXPECT_EQ(v->getRange().last, -1) << "no image set";
    v->imageSet = set;
    v->imageRangeName = "Pushed";
    // With the "Pushed" range active, a request for image 1 in the pushed state is offset to the
    // range start: 4 + 1 = 5.
    EXPECT_EQ(v->getImage(1, true), set->getImage(5));
    EXPECT_EQ(v->getImage(1, false), set->getImage(1));
    EXPECT_EQ(v->getRange().first, 4);
    EXPECT_EQ(v->getRange().last, 7);
    // Indices below zero or at the image count are out of range and give null.
    EXPECT_EQ(v->getImage(-1, false), nullptr);
    EXPECT_EQ(v->getImage(set->getImageCount(), false), nullptr);
    kortest::RecordingConsole console;
    v->imageRangeName = "Hovered";
    // An unknown range name falls back to the plain index and logs once; the empty name falls back
    // silently.
    EXPECT_EQ(v->getImage(1, true), set->getImage(1));
    v->imageRangeName = "";
    EXPECT_EQ(v->getImage(1, true), set->getImage(1));
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Range not found <Hovered>"});
    double w = -1, h = -1;
    // Image 5's first layer is the 20 × 10 one, so its size is reported.
    EXPECT_TRUE(v->getFirstLayerSize(5, false, w, h));
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    // Image 2 does not exist: the call fails and resets the outputs to zero.
    EXPECT_FALSE(v->getFirstLayerSize(2, false, w, h));
    EXPECT_EQ(w, 0);
}

TEST_F(ImageTest, AlignmentInsideARegion) {
    rootPaint->imageSet = set;
    const int region = rootPaint->addClipRegion();
    // A 41 × 20 region at (100, 50) holds the 20 × 10 image 1 with 21 and 10 spare pixels.
    rootPaint->changeClipRegion(region, CRectangle(100, 50, 41, 20));
    struct Case {
        int h, v, x, y;
    };
    // Alignment 0 centres (100 + 10.5 gives 111, 50 + 5 gives 55), 1 aligns to the far edges (121,
    // 60), −1 and 7 both land at the region's origin.
    for (const Case& c : {Case{0, 0, 111, 55}, Case{1, 1, 121, 60}, Case{-1, -1, 100, 50}, Case{7, 7, 100, 50}}) {
        CPointInt pos{-5, -5};
        rootPaint->getAlignedImageCoords(1, false, c.h, c.v, region, pos);
        EXPECT_EQ(pos.x, c.x);
        EXPECT_EQ(pos.y, c.y);
    }
    CPointInt untouched{-5, -5};
    // A missing image leaves the output point as it was.
    rootPaint->getAlignedImageCoords(3, false, 0, 0, region, untouched);
    EXPECT_EQ(untouched.x, -5) << "no such image";
}

TEST_F(ImageTest, TilesStartBeforeTheSectorAndReachPastIt) {
    struct Case {
        int pos;
        std::vector<int> columns;
    };
    // The expected starts step by the tile size 50; even positions far off in either direction
    // yield four or five starts.
    const Case cases[] = {{10, {110, 160, 210}}, {200, {100, 150, 200, 250}}, {300, {100, 150, 200, 250, 300}},
                          {-100000, {100, 150, 200, 250}}, {100000, {100, 150, 200, 250, 300}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        CView::CTileStarts starts;
        CView::tileStarts(starts, c.pos, 50, 128, 128, true);
        std::vector<int> got;
        for (int i = 0; i < starts.getCount(); ++i)
            got.push_back(starts[i]);
        EXPECT_EQ(got, c.columns);
    }
    CView::CTileStarts single;
    // With tiling off only one start is produced.
    CView::tileStarts(single, 10, 50, 128, 128, false);
    EXPECT_EQ(single.getCount(), 1);
}

TEST_F(ImageTest, LayersTakeTheirSlotColoursOrTheDisabledColour) {
    // ".|Inner" names slot 1 "Inner", so a layer in slot 1 takes the colour "SlotInner".
    CPaintView* v = box(rootPaint, "v", 0, 0, 128, 128, {{"color", "Slot"}, {"color-slots", ".|Inner"}});
    v->imageSet = set;
    v->setAttribute("paint-image", CString("5"), false);
    drawn(v);
    // Image 5 centred in the view: a 20 × 10 layer in slot 1, a 6 × 6 one in slot 2.
    EXPECT_EQ(pixelOf(bitmap, 70, 60), colorOf("SlotInner"));
    v->setIsDisabled(true);
    drawn(v);
    // Disabled, every layer is painted in the "Disabled" colour whatever its slot.
    EXPECT_EQ(pixelOf(bitmap, 70, 60), colorOf("Disabled"));
    v->setIsDisabled(false);
    kortest::RecordingConsole console;
    // Image 7 names slot 9, which the view has no slot for; the layer is logged and drawn in the
    // palette's fallback.
    v->setAttribute("paint-image", CString("7"), false);
    drawn(v);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"WRONG SLOT INDEX 9"});
    EXPECT_EQ(pixelOf(bitmap, 63, 63), kortest::paletteColors(false).at("Default")) << "the palette's fallback";
    // The first layer as a plain colour: the entry of its number and its intensity.
    const CColor* color = nullptr;
    int level = -1;
    // Image 5's first layer lies in slot 1, so the colour is table entry 1 at full intensity 255.
    v->getFirstLayerColor(5, false, color, level);
    EXPECT_EQ(color, v->getColors()->getColor(1));
    EXPECT_EQ(level, 255);
}

TEST_F(ImageTest, TiledImagesFillTheSector) {
    CPaintView* v = box(rootPaint, "v", 0, 0, 300, 200, {{"color", "Fore"}, {"paint-image", "1"},
                                                         {"paint-tile-x", "1"}, {"paint-tile-y", "1"}});
    v->imageSet = set;
    bitmap.resize(128, 128);
    // Sector 1 lies wholly inside the 300 × 200 view, so the 20 × 10 tiles must cover its corners
    // and centre without gaps.
    rootPaint->drawAll(&bitmap, 1, CRectangleInt{0, 0, 128, 128});
    v->drawAll(&bitmap, 1, CRectangleInt{0, 0, 128, 128});
    for (int y : {0, 64, 127})
        for (int x : {0, 64, 127})
            EXPECT_EQ(pixelOf(bitmap, x, y), colorOf("Fore")) << x << ", " << y;
}

TEST_F(ImageTest, SetAttributesFindTheirObjects) {
    CPaintView* v = box(rootPaint, "v", 0, 0, 50, 50);
    // An image set object under "ui" gives the attribute something to name.
    auto* object = add<CImageSetObject>(ui, "is", {}, "imageset");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(takeChain(v->setAttribute("image-set", CString("ui.is"), true)), std::vector<std::string>{});
    EXPECT_EQ(v->imageSet, object->getImageSet());
    v->imageSet = set;
    // A name that finds nothing reports it and leaves the previous set in place.
    EXPECT_EQ(takeChain(v->setAttribute("image-set", CString("ui.nothing"), true)).front(),
              "Name attribute 'image-set' refers to a non-existent object 'ui.nothing' ('ui.nothing')");
    EXPECT_EQ(v->imageSet, set) << "the previous set stays";
    // An object of the wrong kind is rejected with its own message.
    EXPECT_EQ(takeChain(v->setAttribute("brush-set", CString("ui.is"), true)).front(),
              "Name attribute 'brush-set' refers to object 'ui.is' ('ui.is') of incompatible type.");
    v->isRedrawAll = 0;
    // The empty name clears the set, and changing it asks for a full redraw.
    EXPECT_EQ(takeChain(v->setAttribute("image-set", CString(""), true)), std::vector<std::string>{});
    EXPECT_EQ(v->imageSet, nullptr);
    EXPECT_TRUE(v->isRedrawAll);
}

// --- The golden picture ---

TEST_F(ImageTest, GoldenEditorSectors) {
    // A background, a panel with a tiled texture, framed buttons, a translucent
    // overlay across four sectors and a view half-way through a morph.
    CPaintView* panel = box(rootPaint, "panel", 20, 20, 250, 180, {{"color", "Panel"}, {"paint-fill", "1"}});
    // The texture tiles image 4 over a 230 × 60 area in panel coordinates.
    CPaintView* texture = box(panel, "texture", 10, 10, 230, 60, {{"color", "Slot"}, {"paint-image", "4"},
                                                                  {"paint-tile-x", "1"}, {"paint-tile-y", "1"}});
    texture->imageSet = set;
    for (int i = 0; i < 3; ++i) {
        // Three buttons 80 pixels apart, each drawing image 5 over a fill, with slots for its
        // layers.
        CPaintView* button = box(panel, ("button" + std::to_string(i)).c_str(), 10 + i * 80, 90, 70, 40,
                                 {{"color", "Button"}, {"paint-fill", "1"}, {"paint-image", "5"},
                                  {"color-slots", ".|Inner|Text"}});
        button->imageSet = set;
    }
    CPaintView* morphing = box(rootPaint, "morphing", 300, 30, 80, 80, {{"color", "Fore"}, {"paint-fill", "1"}});
    // Frozen half-way so the golden picture shows both appearances mixed.
    morphing->isMorphRunning = 1;
    morphing->morph.from = CViewBaseState::CMorphState{"", "", ""};
    morphing->morph.to = CViewBaseState::CMorphState{"hover", "Hover", ""};
    morphing->morph.position = 0.5;
    // The translucent overlay crosses sector borders, so blending has to agree at every seam.
    box(rootPaint, "glass", 90, 100, 200, 120, {{"color", "Glass"}, {"paint-fill", "1"}, {"opacity", "0.4"}});
    Framebuffer picture = renderWindow();
    EXPECT_TRUE(kortest::matchesGolden(picture, "UI/Views/EditorSectors", 1));
}

} // namespace
