// The frame: nine cells laid out from the corner images, corners drawn once and
// edges tiled, pixel by pixel at scales 1.0 and 1.25; frames narrower or lower
// than their borders; no drawing without a top-left cell; the plain fill that
// follows the palette; view states; settings fixed at init; the golden pictures.
#include <algorithm>
#include <utility>

#include "Support/GoldenImages.h"
#include "UI/Controls/PictureFixture.h"

using namespace kortest;

namespace {

using Pairs = std::vector<std::pair<const char*, const char*>>;

// The grey of a frame image's first row or column.
int greyOf(int number) {
    for (const FlatImage& f : frameImages())
        if (f.number == number)
            return f.grey;
    ADD_FAILURE() << "no image " << number;
    return 0;
}

std::string text(const kor::CRectangle& r) {
    return str(kor::CString(r));
}

class FrameTest : public PictureTest {
protected:
    // A bordered frame in "Button" over the fixture's frame set, 72 × 48 at
    // (20, 40) unless more says otherwise.
    kor::CFrame* frame(const char* name = "frame", const Pairs& more = {}, double x = 20, double y = 40,
                       double w = 72, double h = 48) {
        Pairs attributes = {{"image-set", "ui.frames"}, {"color", "Button"}, {"has-borders", "true"}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        kor::CFrame* f = place<kor::CFrame>("ui:frame", name, x, y, w, h, attributes);
        EXPECT_NE(f, nullptr);
        return f;
    }
    // Whether any pixel of the window inside [x0, x1) × [y0, y1) has the colour.
    static bool anyPixel(const Framebuffer& picture, int x0, int y0, int x1, int y1, const RGB& colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(picture, x, y) == colour)
                    return true;
        return false;
    }
    // Whether every pixel of the window inside [x0, x1) × [y0, y1) has the colour.
    static bool allPixels(const Framebuffer& picture, int x0, int y0, int x1, int y1, const RGB& colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (!(at(picture, x, y) == colour))
                    return false;
        return true;
    }
};

class FrameScaleTest : public FrameTest, public ::testing::WithParamInterface<double> {};

TEST_P(FrameScaleTest, EachCellShowsItsImageCornersOnceAndEdgesRepeated) {
    const double s = GetParam();
    open(s);
    kor::CFrame* f = frame();
    const kor::CRectangle& total = f->viewArea->totalRect;
    const int ox = static_cast<int>(total.x), oy = static_cast<int>(total.y);
    const int W = static_cast<int>(total.width), H = static_cast<int>(total.height);
    ASSERT_EQ(W, scaledSize(72, s));
    ASSERT_EQ(H, scaledSize(48, s));
    // Borders: left the wider of the left corners, and so on.
    const int L = scaledSize(6, s), R = scaledSize(5, s), T = scaledSize(5, s), B = scaledSize(4, s);
    const int xs[3] = {0, L, W - R}, ws[3] = {L, W - L - R, R};
    const int ys[3] = {0, T, H - B}, hs[3] = {T, H - T - B, B};

    const Framebuffer picture = renderWindow();
    EXPECT_TRUE(f->hasAreas);
    for (int cell = 0; cell < 9; ++cell) {
        const int column = cell / 3, row = cell % 3;
        SCOPED_TRACE("cell " + std::to_string(cell));
        EXPECT_EQ(text(regionOf(f, f->cellClips[cell])),
                  text(kor::CRectangle(xs[column], ys[row], ws[column], hs[row])));
        // The image the table names, at the cell's aligned corner: left or right,
        // top or bottom; the centre holds the fill, image 5's colour at its level.
        const int image = kor::CFrame::BorderIndices[row * 3 + column];
        const int x = ox + (column == 2 ? xs[column] + ws[column] - 1 : xs[column]);
        const int y = oy + (row == 2 ? ys[row] + hs[row] - 1 : ys[row]);
        EXPECT_EQ(at(picture, x, y), shade("Button", image < 0 ? greyOf(5) : greyOf(image)));
    }
    const RGB back = colorOf("Back");
    // Corners once: the top-left one is narrower than its cell.
    EXPECT_EQ(at(picture, ox + scaledSize(5, s) - 1, oy), shade("Button", greyOf(6)));
    EXPECT_EQ(at(picture, ox + scaledSize(5, s), oy), back);
    // Edges repeated from their cell's start: the left edge's light first row
    // every scaledSize(3) rows, the top edge's light first column likewise.
    const int period = scaledSize(3, s);
    for (int k = 0; T + k * period < H - B; ++k) {
        EXPECT_EQ(at(picture, ox, oy + T + k * period), shade("Button", greyOf(1))) << k;
        EXPECT_EQ(at(picture, ox + W - 1, oy + T + k * period), shade("Button", greyOf(2))) << k;
    }
    EXPECT_EQ(at(picture, ox, oy + T + 1), shade("Button", greyOf(1) - 30));
    EXPECT_EQ(at(picture, ox, oy + H - B - 1), shade("Button", (H - B - 1 - T) % period ? greyOf(1) - 30 : greyOf(1)));
    for (int k = 0; L + k * period < W - R; ++k) {
        EXPECT_EQ(at(picture, ox + L + k * period, oy), shade("Button", greyOf(3))) << k;
        EXPECT_EQ(at(picture, ox + L + k * period, oy + H - 1), shade("Button", greyOf(0))) << k;
    }
    EXPECT_EQ(at(picture, ox + L + 1, oy + H - 1), shade("Button", greyOf(0) - 30));
    // An edge thinner than its cell leaves the rest of the cell alone.
    EXPECT_EQ(at(picture, ox + L, oy + scaledSize(4, s)), back);
    EXPECT_EQ(at(picture, ox + scaledSize(5, s), oy + T), back);
    // The fill covers the centre cell and nothing else.
    EXPECT_TRUE(allPixels(picture, ox + L, oy + T, ox + W - R, oy + H - B, shade("Button", greyOf(5))));
    EXPECT_EQ(at(picture, ox - 1, oy + T), back);
    EXPECT_EQ(at(picture, ox + W, oy + T), back);
    EXPECT_EQ(at(picture, ox + L, oy + H), back);
}

INSTANTIATE_TEST_SUITE_P(Scales, FrameScaleTest, ::testing::Values(1.0, 1.25));

TEST_F(FrameTest, AFrameSmallerThanItsBordersShrinksThemByHalfTheExcess) {
    open(1.0);
    struct Case {
        const char* name;
        double w, h;
        kor::CRectangle cells[9];
    };
    const kor::CRectangle none(0, 0, 0, 0);
    // Left 6 + right 5 in 8: both less 1.5; top 5 + bottom 4 in 6: both less 1.5.
    const Case cases[] = {
        {"narrow", 8, 48,
         {{0, 0, 4.5, 5}, {0, 5, 4.5, 39}, {0, 44, 4.5, 4}, none, none, none, {4.5, 0, 3.5, 5}, {4.5, 5, 3.5, 39},
          {4.5, 44, 3.5, 4}}},
        {"low", 72, 6,
         {{0, 0, 6, 3.5}, none, {0, 3.5, 6, 2.5}, {6, 0, 61, 3.5}, none, {6, 3.5, 61, 2.5}, {67, 0, 5, 3.5}, none,
          {67, 3.5, 5, 2.5}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kor::CFrame* f = frame(c.name, {}, 20 + 90 * n++, 40, c.w, c.h);
        const kor::CRectangle& total = f->viewArea->totalRect;
        const Framebuffer picture = renderWindow();
        for (int cell = 0; cell < 9; ++cell)
            EXPECT_EQ(text(regionOf(f, f->cellClips[cell])), text(c.cells[cell])) << "cell " << cell;
        // The edges of the zero-width column or row are clipped away entirely
        // (the centre cell is empty too, so there is no fill).
        const int x0 = static_cast<int>(total.x), y0 = static_cast<int>(total.y);
        const int x1 = x0 + static_cast<int>(c.w), y1 = y0 + static_cast<int>(c.h);
        const std::vector<int> gone = c.w < 11 ? std::vector<int>{0, 3} : std::vector<int>{1, 2};
        for (int image : gone) {
            EXPECT_FALSE(anyPixel(picture, x0, y0, x1, y1, shade("Button", greyOf(image)))) << image;
            EXPECT_FALSE(anyPixel(picture, x0, y0, x1, y1, shade("Button", greyOf(image) - 30))) << image;
        }
        EXPECT_TRUE(anyPixel(picture, x0, y0, x1, y1, shade("Button", greyOf(6))));
        EXPECT_TRUE(anyPixel(picture, x0, y0, x1, y1, shade("Button", greyOf(7))));
    }
}

TEST_F(FrameTest, WithoutATopLeftCellNothingIsDrawnNotEvenTheFill) {
    open(1.0);
    // Only the bottom-right corner: left and top borders 0, so the top-left cell
    // is empty though the fill colour is known and the centre is not empty.
    kor::CFrame* corners = frame("corners", {{"image-set-range", "NoCorners"}});
    Framebuffer picture = renderWindow();
    EXPECT_FALSE(corners->hasAreas);
    EXPECT_NE(corners->fillColor, nullptr);
    const kor::CRectangle& total = corners->viewArea->totalRect;
    EXPECT_TRUE(allPixels(picture, static_cast<int>(total.x), static_cast<int>(total.y),
                          static_cast<int>(total.x + total.width), static_cast<int>(total.y + total.height),
                          colorOf("Back")));

    // A frame under 0.1 pixel wide: the layout stops before the cells, which keep
    // their rectangles, and nothing is drawn.
    kor::CFrame* thin = frame("thin", {}, 120, 40);
    renderWindow();
    ASSERT_TRUE(thin->hasAreas);
    const std::string before = text(regionOf(thin, thin->cellClips[4]));
    EXPECT_EQ(takeChain(thin->setAttribute("width", kor::CString("0.05"), true)), std::vector<std::string>{});
    updateArea(thin);
    EXPECT_TRUE(thin->isLayoutDirty);
    thin->updateFrameAreas();
    EXPECT_FALSE(thin->hasAreas);
    EXPECT_EQ(text(regionOf(thin, thin->cellClips[4])), before);
    picture = renderWindow();
    EXPECT_TRUE(allPixels(picture, 110, 30, 200, 100, colorOf("Back")));
}

TEST_F(FrameTest, WithoutBordersTheWholeAreaTakesImageFivesColourWhichFollowsThePalette) {
    open(1.0);
    kor::CFrame* plain = frame("plain", {{"has-borders", "false"}});
    EXPECT_FALSE(plain->hasBorders);
    EXPECT_EQ(plain->clipRegions.getCount(), 2) << "no cell regions";
    kor::CFrame* bare = place<kor::CFrame>("ui:frame", "bare", 120, 40, 30, 30, {{"color", "Button"}});
    Framebuffer picture = renderWindow();
    EXPECT_TRUE(allPixels(picture, 20, 40, 92, 88, shade("Button", greyOf(5))));
    EXPECT_EQ(at(picture, 19, 40), colorOf("Back"));
    EXPECT_EQ(at(picture, 92, 87), colorOf("Back"));
    EXPECT_EQ(bare->fillColor, nullptr) << "no image set";
    EXPECT_TRUE(allPixels(picture, 120, 40, 150, 70, colorOf("Back")));

    // The palette switched: the next drawing fetches the colour again.
    EXPECT_EQ(takeChain(rootPaint->setAttribute("palette", kor::CString("Other"), true)), std::vector<std::string>{});
    picture = renderWindow();
    EXPECT_TRUE(allPixels(picture, 20, 40, 92, 88, shade("Button", greyOf(5), true)));
    // So does the first drawing with another image set: one without an image 5
    // fills nothing, the frame set again fills.
    EXPECT_EQ(takeChain(plain->setAttribute("image-set", kor::CString("ui.pictures"), true)),
              std::vector<std::string>{});
    EXPECT_TRUE(plain->isFillColorDirty);
    picture = renderWindow();
    EXPECT_EQ(plain->fillColor, nullptr);
    const RGB background = at(picture, 0, 0);
    EXPECT_TRUE(allPixels(picture, 20, 40, 92, 88, background));
    EXPECT_EQ(takeChain(plain->setAttribute("image-set", kor::CString("ui.frames"), true)), std::vector<std::string>{});
    picture = renderWindow();
    EXPECT_TRUE(allPixels(picture, 20, 40, 92, 88, shade("Button", greyOf(5), true)));
}

TEST_F(FrameTest, AViewStateSwitchesTheImagesAtOnceAndTheCellsAtTheNextAreaUpdate) {
    open(1.0);
    kor::CFrame* f = frame();
    add<kor::CObject>(f, "pushed", {{"state-name", "pushed"}, {"image-set-range", "Pushed"}}, "ui:view-state");
    renderWindow();
    EXPECT_EQ(takeChain(f->setState("pushed", true)), std::vector<std::string>{});
    Framebuffer picture = renderWindow();
    // The pushed top-left corner (8 × 8) in the old 6 × 5 cell.
    EXPECT_EQ(at(picture, 20, 40), shade("Button", greyOf(16)));
    EXPECT_EQ(at(picture, 25, 44), shade("Button", greyOf(16)));
    EXPECT_EQ(at(picture, 26, 40), shade("Button", greyOf(13))) << "the pushed top edge";
    EXPECT_EQ(text(regionOf(f, f->cellClips[0])), text(kor::CRectangle(0, 0, 6, 5)));
    updateArea(f);
    picture = renderWindow();
    EXPECT_EQ(text(regionOf(f, f->cellClips[0])), text(kor::CRectangle(0, 0, 8, 8)));
    EXPECT_EQ(at(picture, 27, 47), shade("Button", greyOf(16)));
    EXPECT_EQ(at(picture, 20, 48), shade("Button", greyOf(11))) << "the pushed left edge";
    EXPECT_EQ(takeChain(f->unsetState("pushed", true)), std::vector<std::string>{});
    picture = renderWindow();
    EXPECT_EQ(at(picture, 20, 40), shade("Button", greyOf(6)));
}

TEST_F(FrameTest, AFixedFrameLiesOverTheVisiblePartOfItsArea) {
    open(1.0);
    CPaintView* panel = box(rootPaint, "panel", 100, 50, 60, 40);
    struct Case {
        const char* name;
        const char* fixed;
        kor::CRectangle topLeft;
    };
    for (const Case& c : {Case{"loose", "false", {0, 0, 6, 5}}, Case{"fixed", "true", {10, 5, 6, 5}}}) {
        SCOPED_TRACE(c.name);
        kor::CMap<kor::CString, kor::CAttribute> attributes = attributeMap(
            {{"placement", "overlay"}, {"outer-border", "L-10 T-5"}, {"width", "72"}, {"height", "48"},
             {"image-set", "ui.frames"}, {"color", "Button"}, {"has-borders", "true"}, {"is-fixed-frame", c.fixed}});
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(panel->createChild(made, "ui:frame", c.name, false, nullptr, &attributes)),
                  std::vector<std::string>{});
        EXPECT_EQ(takeChain(rootPaint->viewArea->updateDelayedOperations()), std::vector<std::string>{});
        auto* f = dynamic_cast<kor::CFrame*>(made);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(text(f->viewArea->totalRect), text(kor::CRectangle(90, 45, 72, 48)));
        EXPECT_EQ(text(f->viewArea->clipRect), text(kor::CRectangle(100, 50, 60, 40)));
        const Framebuffer picture = renderWindow();
        EXPECT_EQ(text(regionOf(f, f->cellClips[0])), text(c.topLeft));
        // The corners show inside the panel only when the frame is fixed;
        // otherwise the panel's corner shows the fill and the right edge starts
        // at the panel's top.
        const bool fixed = c.fixed == std::string("true");
        EXPECT_EQ(at(picture, 100, 50), shade("Button", fixed ? greyOf(6) : greyOf(5)));
        EXPECT_EQ(at(picture, 159, 50), shade("Button", fixed ? greyOf(7) : greyOf(2)));
        made->release();
        runLoop();
    }
}

TEST_F(FrameTest, BordersAndTheFixedFrameAreReadOnceAtInit) {
    open(1.0);
    kor::CFrame* f = frame();
    const int regions = f->clipRegions.getCount();
    EXPECT_EQ(regions, 11);
    for (const char* name : {"has-borders", "is-fixed-frame"})
        EXPECT_EQ(takeChain(f->setAttribute(name, kor::CString(name == std::string("has-borders") ? "false" : "true"),
                                            true)),
                  std::vector<std::string>{});
    updateArea(f);
    const Framebuffer picture = renderWindow();
    EXPECT_TRUE(f->hasBorders);
    EXPECT_FALSE(f->isFixedFrame);
    EXPECT_EQ(f->clipRegions.getCount(), regions);
    EXPECT_EQ(at(picture, 20, 40), shade("Button", greyOf(6)));
    EXPECT_EQ(at(picture, 25, 40), colorOf("Back"));
}

// --- The golden pictures ---

class FrameGoldenTest : public FrameTest, public ::testing::WithParamInterface<double> {};

TEST_P(FrameGoldenTest, FramesMatchTheGoldenPicture) {
    const double s = GetParam();
    open(s, 192, 96);
    frame("frame", {}, 8, 8, 72, 48);
    kor::CFrame* pushed = frame("pushed", {}, 88, 8, 56, 40);
    add<kor::CObject>(pushed, "state", {{"state-name", "pushed"}, {"image-set-range", "Pushed"}}, "ui:view-state");
    EXPECT_EQ(takeChain(pushed->setState("pushed", true)), std::vector<std::string>{});
    updateArea(pushed);
    frame("narrow", {}, 152, 8, 8, 40);
    frame("plain", {{"has-borders", "false"}}, 8, 64, 72, 24);
    frame("low", {}, 88, 64, 56, 6);
    const Framebuffer picture = renderWindow();
    EXPECT_TRUE(matchesGolden(picture, s == 1.0 ? "UI/Controls/Frames_1_00" : "UI/Controls/Frames_1_25", 1));
}

INSTANTIATE_TEST_SUITE_P(Scales, FrameGoldenTest, ::testing::Values(1.0, 1.25));

} // namespace
