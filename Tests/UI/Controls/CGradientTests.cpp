// The overlay gradient: its ramp by height, the 512-row limit, regeneration only
// on changes of more than one pixel, an empty layer for 0 or 1 pixel, and an
// image set that "image-set" cannot replace.
#include "UI/Controls/PictureFixture.h"

using namespace kortest;

namespace {

// The coverage of the first pixel of each row of a layer (0 transparent, 255 opaque).
std::vector<int> rowCoverage(const kor::CImageLayer& layer) {
    // A layer with no block gives an empty list, not a row of zeros, so callers can tell "no layer
    // data" from "transparent rows".
    std::vector<int> rows;
    if (layer.getBlock() == nullptr)
        return rows;
    kor::CImageLayerWalker walker(layer.getBlock(), layer.bytesPerPixel);
    for (int y = 0; y < layer.codedHeight; ++y) {
        // A row the walker cannot begin is counted as fully transparent (0).
        if (!walker.beginRow(y)) {
            rows.push_back(0);
            continue;
        }
        int runClass = 0, count = 0, bytes = 0;
        const unsigned char* payload = nullptr;
        // Runs that cover no pixels are skipped; the first run with pixels decides the row. Class
        // 0 gives 0, class 2 gives 255, and any other class gives the last byte of that run's
        // payload.
        do
            walker.nextRun(runClass, count, payload, bytes);
        while (count == 0);
        rows.push_back(runClass == 0 ? 0 : (runClass == 2 ? 255 : payload[bytes - 1]));
    }
    return rows;
}

class GradientTest : public PictureTest {
protected:
    kor::CGradient* gradient(const char* name, double height, Attributes more = {}) {
        // Every gradient sits at 10,10 and is 40 wide; only its height varies. The control is
        // created under the class name "ui:overlay-gradient".
        kor::CGradient* g = place<kor::CGradient>("ui:overlay-gradient", name, 10, 10, 40, height, more);
        EXPECT_NE(g, nullptr);
        return g;
    }
    void resize(kor::CGradient* g, double height) {
        char text[32];
        // "%g" gives the shortest form, so 100.6 becomes "100.6" and 1000 becomes "1000". The
        // layout update that follows carries the new height to the control.
        std::snprintf(text, sizeof text, "%g", height);
        EXPECT_EQ(takeChain(g->setAttribute("height", kor::CString(text), true)), std::vector<std::string>{});
        updateArea(g);
    }
};

TEST_F(GradientTest, TheRampRisesToTheMiddleRowAndFallsAgain) {
    open(1.0);
    struct Case {
        double height;
        std::vector<int> rows;
    };
    // In each expected ramp the peak is at row h/2 rounded up, and the rows before it rise in
    // steps of 255 divided by that row. Height 5 peaks at row 3 with steps of 85. Height 4 peaks
    // at row 2, and 127.5 appears as 127. Height 4.4 gives the same rows as 4.
    const Case cases[] = {{4, {0, 127, 255, 127}}, {5, {0, 85, 170, 255, 170}}, {2, {0, 255}},
                          {4.4, {0, 127, 255, 127}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        kor::CGradient* g = gradient(("g" + std::to_string(n++)).c_str(), c.height);
        EXPECT_EQ(g->gradientHeight, static_cast<int>(c.rows.size()));
        // The layer is 32 pixels wide, whatever the view's width (40 here).
        EXPECT_EQ(g->gradientLayer->codedWidth, 32);
        EXPECT_EQ(rowCoverage(*g->gradientLayer), c.rows);
        // Image 0 draws the gradient layer itself as its layer 0.
        EXPECT_EQ(g->getImage(0, true)->getLayer(0), g->gradientLayer);
    }
}

TEST_F(GradientTest, IsDrawnInTheViewColourAndATallViewRepeatsA512RowRamp) {
    // The window is 700 tall, so the whole 600-pixel view fits inside it.
    open(1.0, 200, 700);
    kor::CGradient* g = gradient("g", 600, {{"color", "Glass"}, {"is-tiling-x", "true"}, {"is-tiling-y", "true"}});
    EXPECT_EQ(g->gradientHeight, 512);
    EXPECT_EQ(g->gradientLayer->codedHeight, 512);
    const Framebuffer picture = renderWindow();
    // x 10 is the view's first column and 41 is the layer's 32nd column. x 49 is the view's last
    // column, which only tiling along x can cover.
    for (int x : {10, 41, 49}) {
        // The 512-row ramp peaks at row 256. Row 512 shows its start again, which only tiling
        // along y can reach inside a 600-high view.
        EXPECT_EQ(at(picture, x, 10 + 256), colorOf("Glass")) << "the ramp's peak, " << x;
        EXPECT_EQ(at(picture, x, 10), colorOf("Back")) << "its start, " << x;
        EXPECT_EQ(at(picture, x, 10 + 512), colorOf("Back")) << "where it starts again, " << x;
    }
    EXPECT_EQ(at(picture, 50, 10 + 256), colorOf("Back")) << "nothing beyond the view";
}

TEST_F(GradientTest, OnlyChangesOfMoreThanOnePixelMakeANewRamp) {
    open(1.0);
    kor::CGradient* g = gradient("g", 100);
    EXPECT_EQ(g->gradientHeight, 100);
    struct Step {
        double height;
        int ramp;
    };
    // Each height is compared with the current ramp, not with the view's previous height. 101 and
    // 99 are one pixel from 100, so the ramp stays. 100.6 stays at 102, which fits 101 after
    // rounding. 1000 is capped to 512, so 511 is one away and keeps it, while 510 regenerates.
    for (const Step& s : {Step{101, 100}, Step{99, 100}, Step{102, 102}, Step{100.6, 102}, Step{99.4, 99},
                          Step{1000, 512}, Step{511, 512}, Step{510, 510}}) {
        SCOPED_TRACE(s.height);
        resize(g, s.height);
        EXPECT_EQ(g->gradientHeight, s.ramp);
        EXPECT_EQ(g->gradientLayer->codedHeight, s.ramp);
    }
}

TEST_F(GradientTest, ZeroOrOnePixelKeepsAnEmptyLayerAndDrawsNothing) {
    open(1.0);
    // Tiling is turned on so that a drawing of the empty layer would show up across the row.
    kor::CGradient* flat = gradient("flat", 0, {{"color", "Glass"}, {"is-tiling-x", "true"}});
    kor::CGradient* line = gradient("line", 1, {{"color", "Glass"}, {"is-tiling-x", "true"}, {"is-tiling-y", "true"}});
    for (kor::CGradient* g : {flat, line}) {
        SCOPED_TRACE(str(g->getFullName()));
        EXPECT_EQ(g->gradientHeight, 0);
        EXPECT_EQ(g->gradientLayer->getBlock(), nullptr);
        EXPECT_EQ(g->gradientLayer->codedHeight, 0);
        // An empty gradient also reports a compact width of 0.
        EXPECT_EQ(g->getDoubleAttribute("compact-width", -1), 0.0);
    }
    const Framebuffer picture = renderWindow();
    // x 0 to 59 crosses both views and the space around them on their shared top row.
    for (int x = 0; x < 60; ++x)
        EXPECT_EQ(at(picture, x, 10), colorOf("Back")) << x;
    // A height below 0 (which the layout never reports) counts as 0.
    const kor::CRectangle negative(10, 10, 40, -5);
    // The area update is called directly, since the layout never reports a negative height.
    EXPECT_EQ(takeChain(flat->handleViewAreaUpdate(negative, negative)), std::vector<std::string>{});
    EXPECT_EQ(flat->gradientHeight, 0);
    EXPECT_EQ(flat->gradientLayer->getBlock(), nullptr);
}

TEST_F(GradientTest, ImageSetChangesNothing) {
    open(1.0);
    // An image set given at creation is already ignored: the control keeps its own set.
    kor::CGradient* described = gradient("described", 20, {{"image-set", "ui.pictures"}});
    EXPECT_EQ(described->imageSet, described->gradientImageSet);
    // Changing the set later reports no error, yet the set, the height and the layer all stay as
    // they were.
    EXPECT_EQ(takeChain(described->setAttribute("image-set", kor::CString("ui.frames"), true)),
              std::vector<std::string>{});
    EXPECT_EQ(described->imageSet, described->gradientImageSet);
    EXPECT_EQ(described->gradientHeight, 20);
    EXPECT_EQ(described->getImage(0, true)->getLayer(0), described->gradientLayer);
}

} // namespace
