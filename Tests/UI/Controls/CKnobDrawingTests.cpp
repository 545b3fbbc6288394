// What a knob draws: the film-strip frame of its value (85 frames, each a flat
// layer of its own grey), nothing before its first layout or without a range,
// and golden pictures of knobs at 0, 0.5 and 1 with their labels shown and their
// read-outs, in the product's fonts, at interface scales 1 and 1.25.
#include <algorithm>
#include <cmath>
#include <memory>

#include "Support/GoldenImages.h"
#include "UI/Controls/KnobFixture.h"
#include "UI/Graphics/GeneratedGraphics.h"
#include "UI/Controls/PictureFixture.h"

namespace kortest {
namespace {

using kor::CKnob;

// Frame n of the strip is grey 40 + 2n; the labels' background (range
// "LabelBG") a 40 × 30 plate of grey 230 with a lighter first row.
std::vector<FlatImage> knobImages() {
    std::vector<FlatImage> images;
    for (int n = 0; n < 85; ++n)
        images.push_back({n, 70, 74, 40 + 2 * n, n % 2 == 0 ? FlatImage::FirstRow : FlatImage::FirstColumn});
    images.push_back({85, 40, 30, 230, FlatImage::FirstRow});
    return images;
}

class KnobDrawing : public KnobFixture {
protected:
    KnobDrawing() {
        registerClass<kor::CImageSetObject>("imageset");
        static const bool registered = [] {
            registerEmbedded("test-knob.is", flatImageSetBytes(knobImages(), {{"", 0, 84}, {"LabelBG", 85, 85}}));
            return true;
        }();
        (void)registered;
    }
    // The user-interface scale (for the rest of the test), then the knobs' image set.
    void loadImages(double scale) {
        if (scale != 1.0)
            uiScale = std::make_unique<ScopedUIScale>(scale);
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "imageset", "knobs", {{"file", "test-knob.is"}}), Lines{});
    }
    // The main view drawn sector by sector, as the window draws it.
    Framebuffer render() {
        kor::CSectorMap* map = rootView->sectorMap.get();
        const kor::CRectangle& clip = rootView->viewArea->clipRect;
        Framebuffer picture(static_cast<int>(clip.width), static_cast<int>(clip.height));
        kor::CLinearBitmap bitmap;
        for (int index = 0; index < map->sectors.getCount(); ++index) {
            bitmap.resize(kor::CView::kSectorSize, kor::CView::kSectorSize);
            const kor::CSectorMap::CSector* sector = map->sectors[index];
            for (auto* level = sector->levels.getFirstNode(); level != sector->levels.getEnd();
                 level = sector->levels.getNextNode(level))
                for (int i = 0; i < level->value.getCount(); ++i) {
                    auto* view = dynamic_cast<kor::CView*>(level->value[i]);
                    if (view != nullptr && view->viewArea->cumulativelyVisible)
                        view->drawAll(&bitmap, index, kor::CRectangleInt{0, 0, 128, 128});
                }
            const int left = (index % map->columns) * 128, top = (index / map->columns) * 128;
            for (int y = 0; y < 128 && top + y < picture.height; ++y)
                for (int x = 0; x < 128 && left + x < picture.width; ++x) {
                    const uint8_t* p = bitmap.pixelAt(x, y);
                    uint8_t* q = picture.pixel(left + x, top + y);
                    q[1] = p[1];
                    q[2] = p[2];
                    q[3] = p[3];
                }
        }
        return picture;
    }
    static RGB at(const Framebuffer& picture, int x, int y) {
        const uint8_t* p = picture.pixel(x, y);
        return RGB{p[1], p[2], p[3]};
    }
    // The frame a pixel inside a knob (not on a frame's first row or column) shows:
    // grey 40 + 2n − 30 tinted by "Default" (128).
    static int frameAt(const Framebuffer& picture, int x, int y) {
        const int shown = at(picture, x, y).r;
        for (int n = 0; n < 85; ++n)
            if (std::lround(128.0 * (40 + 2 * n - 30) / 255.0) == shown)
                return n;
        return -1;
    }
    void setValue(CKnob* knob, double v) {
        knob->uiParam->setAutomationValue(0, &v);
        pump();
    }

    std::unique_ptr<ScopedUIScale> uiScale;
};

// Values 0, 0.5 and 1 show frames 0, 42 and 84; a value past the ends is clamped.
TEST_F(KnobDrawing, ValuesPickFrames) {
    loadImages(1.0);
    CKnob* knob = makeKnob("knob", 100, 40, {{"image-set", "ui.knobs"}, {"color", "Default"}});
    ASSERT_EQ(knob->rangeFirst, 0);
    ASSERT_EQ(knob->rangeLast, 84);
    const struct {
        double value;
        int frame;
    } cases[] = {{0.0, 0}, {0.5, 42}, {1.0, 84}, {0.25, 21}, {0.2, 17}, {0.75, 63}};
    for (const auto& c : cases) {
        setValue(knob, c.value);
        EXPECT_EQ(frameAt(render(), 100 + 30, 40 + 30), c.frame) << c.value;
    }
    knob->shownValue = 1.5;
    EXPECT_EQ(frameAt(render(), 130, 70), 84);
    knob->shownValue = -0.5;
    EXPECT_EQ(frameAt(render(), 130, 70), 0);
}

// Before the first layout, or without a range, the knob draws nothing: the main
// view's "Back" shows through.
TEST_F(KnobDrawing, NothingWithoutARange) {
    loadImages(1.0);
    CKnob* knob = makeKnob("knob", 100, 40, {{"image-set", "ui.knobs"}, {"color", "Default"}});
    const RGB back = paletteColors(false).at("Back");
    knob->rangeFirst = 0;
    knob->rangeLast = -1;
    EXPECT_EQ(at(render(), 130, 70), back);
    CKnob* bare = makeKnob("bare", 200, 40, {{"color", "Default"}});
    EXPECT_GT(bare->rangeFirst, bare->rangeLast);
    EXPECT_EQ(at(render(), 230, 70), back);
}

// Three knobs at 0, 0.5 and 1, labels shown (their background plates and their
// texts) with their read-outs, in the product's fonts, at scales 1 and 1.25;
// per-channel tolerance 1. The knobs share one parameter: each knob's column of
// the picture (90 wide at scale 1) is drawn with the parameter at its value, so
// that its frame and its read-out show the same value.
TEST_F(KnobDrawing, GoldenKnobs) {
    for (double s : {1.0, 1.25}) {
        SCOPED_TRACE(s);
        uiScale.reset();
        loadImages(s);
        ProductFonts fonts;
        ASSERT_TRUE(fonts.build()) << "the product's generated fonts are not there";
        // The main view, made at scale 1, laid out again at this scale: 300 x 200 at 1.
        for (const char* side : {"width", "height"})
            EXPECT_EQ(takeChain(rootView->setAttribute(kor::CString(side), kor::CString(side[0] == 'w' ? "300" : "200"),
                                                       true)),
                      Lines{});
        layout();
        const kor::CRectangle& clip = rootView->viewArea->clipRect;
        EXPECT_EQ(takeChain(rootView->sectorMap->resize(rootView, clip.width, clip.height)), Lines{});
        CKnob* knobs[3] = {};
        const double values[3] = {0.0, 0.5, 1.0};
        for (int i = 0; i < 3; ++i) {
            const std::string name = "k" + std::to_string(i);
            knobs[i] = makeKnob(name.c_str(), 10 + 90 * i, 40,
                                {{"image-set", "ui.knobs"},
                                 {"color", "Default"},
                                 {"labels-font", "shared::font.micro-sm"},
                                 {"readout-font", "shared::font.small"}});
            ASSERT_NE(knobs[i], nullptr);
            EXPECT_EQ(takeChain(knobs[i]->knobLabels->setState(kor::CString("show"), true)), Lines{});
        }
        Framebuffer picture;
        std::string readOuts;
        for (int i = 0; i < 3; ++i) {
            setValue(knobs[i], values[i]);
            layout();
            const Framebuffer drawn = render();
            if (i == 0)
                picture = drawn;
            const int x0 = static_cast<int>(std::lround(90 * i * s));
            const int x1 = i == 2 ? drawn.width : static_cast<int>(std::lround(90 * (i + 1) * s));
            for (int y = 0; y < drawn.height; ++y)
                for (int x = x0; x < x1; ++x)
                    std::copy_n(drawn.pixel(x, y), 4, picture.pixel(x, y));
            readOuts += (i ? " " : "") + title(knobs[i]->findObjectInternal(kor::CString(".readout")));
        }
        EXPECT_EQ(readOuts, "0.0 50.0 100.0");
        EXPECT_TRUE(matchesGolden(picture, s == 1.0 ? "UI/Controls/Knobs_1_00" : "UI/Controls/Knobs_1_25", 1));
        for (CKnob* knob : knobs)
            knob->release();
        if (kor::CObject* set = ui->findObjectInternal(kor::CString("knobs")))
            set->release();
        GetMainEventLoop()->advance(0);
        layout();
    }
}

} // namespace
} // namespace kortest
