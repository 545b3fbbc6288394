// The picture: alignment words, crop, tiling and the compact size at three
// interface scales; without an image nothing is drawn and the size is 0 by 0.
#include <algorithm>

#include "Support/RecordingConsole.h"
#include "UI/Controls/PictureFixture.h"

using namespace kortest;

namespace {

// The view tests share this empty subclass so they run as a suite apart from the parameterised
// compact-size suite.
class PictureViewTest : public PictureTest {};

TEST_F(PictureViewTest, AlignmentWordsOtherThanTheirOwnAlignToTheNearEdge) {
    open(1.0);
    // A 40 × 30 view at (100, 50); image 0 is 7 × 5.
    struct Case {
        const char* h;
        const char* v;
        int x, y;
    };
    // Each case is traced in a 40 × 30 view at (100, 50) with a 7 × 5 image. For example, center
    // gives x 100 + (40 − 7) / 2 = 116.5, expected as 117, and y 50 + (30 − 5) / 2 = 62.5,
    // expected as 63. Right gives 100 + 40 − 7 = 133 and bottom gives 50 + 30 − 5 = 75. Swapped
    // words, "Center" and "middle" all land at the near corner (100, 50), as a missing pair does.
    const Case cases[] = {{"left", "top", 100, 50},       {"center", "center", 117, 63},
                          {"right", "bottom", 133, 75},   {"bottom", "right", 100, 50},
                          {"Center", "middle", 100, 50},  {nullptr, nullptr, 100, 50}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h ? c.h : "(missing)");
        // Each case needs a fresh child name, so each placement makes a new picture and the
        // expected log line can name it.
        const std::string name = "p" + std::to_string(n++);
        // The console is made inside the loop, so it records only this case's placement.
        RecordingConsole console;
        // A null case leaves both alignment attributes out entirely rather than giving them empty
        // values.
        kor::CPicture* picture =
            c.h ? place<kor::CPicture>("ui:picture", name.c_str(), 100, 50, 40, 30,
                                       {{"image-set", "ui.pictures"}, {"pic-alignment-h", c.h},
                                        {"pic-alignment-v", c.v}})
                : place<kor::CPicture>("ui:picture", name.c_str(), 100, 50, 40, 30, {{"image-set", "ui.pictures"}});
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->picCoords.x, c.x);
        EXPECT_EQ(picture->picCoords.y, c.y);
        const std::vector<std::string> lines = console.lines();
        // Only the horizontal word's missing line is checked. The vertical one is not looked for.
        const std::string missing = "attr not found: pic-alignment-h (string) // ui.main." + name;
        const bool logged = std::find(lines.begin(), lines.end(), missing) != lines.end();
        EXPECT_EQ(logged, c.h == nullptr) << "a missing alignment is logged";
    }
}

TEST_F(PictureViewTest, TheImageIsDrawnOnceAtItsPlaceOrTiledAcrossItsRegion) {
    open(1.0);
    // The view is at x 10 and is right-aligned, so the 7-wide image starts at 10 + 40 − 7 = 43.
    // Its pixels therefore span columns 43 to 49 and rows 10 to 14.
    place<kor::CPicture>("ui:picture", "once", 10, 10, 40, 30,
                         {{"image-set", "ui.pictures"}, {"color", "Glass"}, {"pic-alignment-h", "right"}});
    place<kor::CPicture>("ui:picture", "tiled", 60, 10, 40, 30,
                         {{"image-set", "ui.pictures"}, {"color", "Glass"}, {"is-tiling-x", "true"},
                          {"is-tiling-y", "true"}});
    const Framebuffer picture = renderWindow();
    const RGB back = colorOf("Back"), light = shade("Glass", 200), dark = shade("Glass", 170);
    // Once: at the right edge, top row.
    EXPECT_EQ(at(picture, 10 + 33, 10), light);
    EXPECT_EQ(at(picture, 10 + 39, 14), dark);
    EXPECT_EQ(at(picture, 10 + 32, 10), back);
    EXPECT_EQ(at(picture, 10 + 33, 15), back);
    // Tiled: every 7 pixels a light column, every row covered to the view's edges.
    for (int x : {0, 7, 14, 35})
        EXPECT_EQ(at(picture, 60 + x, 10 + 29), light) << x;
    // Columns 36 and 39 lie in the last tile, which the view's width of 40 cuts short.
    for (int x : {1, 6, 36, 39})
        EXPECT_EQ(at(picture, 60 + x, 10 + 12), dark) << x;
    EXPECT_EQ(at(picture, 60 + 40, 10 + 12), back) << "nothing beyond the view";
}

TEST_F(PictureViewTest, CropZeroUsesTheWholeAreaAndAnyOtherValueARegionOfItsOwn) {
    open(1.0);
    // The crop "0" means no crop, so the picture keeps the total clip region rather than adding
    // one.
    kor::CPicture* whole = place<kor::CPicture>("ui:picture", "whole", 10, 10, 40, 30,
                                                {{"image-set", "ui.pictures"}, {"crop", "0"}});
    EXPECT_FALSE(whole->isCrop);
    EXPECT_EQ(whole->picClip, whole->totalClipRegionIndex);
    // "L0" still counts as a crop. It gets its own region, even though that region equals the
    // whole 40 × 30 area.
    kor::CPicture* zeros = place<kor::CPicture>("ui:picture", "zeros", 10, 60, 40, 30,
                                                {{"image-set", "ui.pictures"}, {"crop", "L0"}});
    EXPECT_TRUE(zeros->isCrop);
    EXPECT_GT(zeros->picClip, zeros->totalClipRegionIndex);
    EXPECT_EQ(str(kor::CString(regionOf(zeros, zeros->picClip))), str(kor::CString(kor::CRectangle(0, 0, 40, 30))));

    // The crop "L5 TB3 R2" gives x 5 and width 40 − 5 − 2 = 33. It also gives y 3 and height 30 −
    // 3 − 3 = 24, so rows 3 to 26 are drawn.
    kor::CPicture* cropped = place<kor::CPicture>(
        "ui:picture", "cropped", 60, 10, 40, 30,
        {{"image-set", "ui.pictures"}, {"color", "Glass"}, {"crop", "L5 TB3 R2"}, {"is-tiling-y", "true"},
         {"pic-alignment-h", "center"}});
    EXPECT_EQ(str(kor::CString(regionOf(cropped, cropped->picClip))),
              str(kor::CString(kor::CRectangle(5, 3, 33, 24))));
    // Centred in the cropped part (x 5 + (33 − 7) / 2 = 18), tiled from its top.
    EXPECT_EQ(cropped->picCoords.x, 60 + 18);
    EXPECT_EQ(cropped->picCoords.y, 10 + 3);
    const Framebuffer picture = renderWindow();
    EXPECT_EQ(at(picture, 60 + 18, 10 + 3), shade("Glass", 200));
    EXPECT_EQ(at(picture, 60 + 18, 10 + 26), shade("Glass", 200));
    EXPECT_EQ(at(picture, 60 + 18, 10 + 2), colorOf("Back")) << "cropped off at the top";
    EXPECT_EQ(at(picture, 60 + 18, 10 + 27), colorOf("Back")) << "cropped off at the bottom";
    // The region follows the area.
    EXPECT_EQ(takeChain(cropped->setAttribute("height", kor::CString("50"), true)), std::vector<std::string>{});
    updateArea(cropped);
    EXPECT_EQ(str(kor::CString(regionOf(cropped, cropped->picClip))),
              str(kor::CString(kor::CRectangle(5, 3, 33, 44))));
}

// The compact size is image 0's size at the scale loaded, over that scale:
// 6 × 4 pixels at 0.8, 7 × 5 at 1.0, 9 × 6 at 1.25.
class PictureCompactSizeTest : public PictureTest, public ::testing::WithParamInterface<double> {};

// The image is loaded at the interface scale, so its pixel size is scaledSize of the unscaled
// size. The compact attributes divide that back out, giving a size in unscaled units.
TEST_P(PictureCompactSizeTest, IsTheImageSizeOverTheInterfaceScale) {
    const double scale = GetParam();
    open(scale);
    kor::CPicture* picture =
        place<kor::CPicture>("ui:picture", "p", 10, 10, 40, 30, {{"image-set", "ui.pictures"}});
    EXPECT_DOUBLE_EQ(picture->getDoubleAttribute("compact-width", -1), scaledSize(7, scale) / scale);
    EXPECT_DOUBLE_EQ(picture->getDoubleAttribute("compact-height", -1), scaledSize(5, scale) / scale);
    // A placement that asks for the compact size gets the image's pixels.
    kor::CPicture* compact = place<kor::CPicture>("ui:picture", "c", 10, 60, 40, 30,
                                                  {{"image-set", "ui.pictures"}, {"width", "compact"},
                                                   {"height", "compact"}});
    // A "compact" width and height are multiplied by the scale again, so the view gets the image's
    // pixel count, within floating tolerance.
    EXPECT_NEAR(compact->viewArea->totalRect.width, scaledSize(7, scale), 1e-9);
    EXPECT_NEAR(compact->viewArea->totalRect.height, scaledSize(5, scale), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Scales, PictureCompactSizeTest, ::testing::Values(0.8, 1.0, 1.25));

TEST_F(PictureViewTest, WithoutAnImageNothingIsDrawnAndTheSizeIsNought) {
    open(1.0);
    // "none" has no image set at all, and "gap" names a range that yields no image. Both must
    // report a compact size of 0 and draw nothing, even with tiling on.
    kor::CPicture* none = place<kor::CPicture>("ui:picture", "none", 10, 10, 40, 30, {{"color", "Glass"}});
    kor::CPicture* gap = place<kor::CPicture>(
        "ui:picture", "gap", 60, 10, 40, 30,
        {{"image-set", "ui.pictures"}, {"image-set-range", "Gap"}, {"color", "Glass"}, {"is-tiling-x", "true"}});
    for (kor::CPicture* picture : {none, gap}) {
        SCOPED_TRACE(str(picture->getFullName()));
        EXPECT_EQ(picture->getDoubleAttribute("compact-width", -1), 0.0);
        EXPECT_EQ(picture->getDoubleAttribute("compact-height", -1), 0.0);
    }
    const Framebuffer picture = renderWindow();
    // The scan covers x 0 to 109 and y 0 to 49, the whole span of both views. ASSERT stops at the
    // first wrong pixel instead of reporting thousands.
    for (int x = 0; x < 110; ++x)
        for (int y = 0; y < 50; ++y)
            ASSERT_EQ(at(picture, x, y), colorOf("Back")) << x << ", " << y;
}

// Alignment, crop and tiling are read once at init. Values set afterwards, even followed by
// updateArea, leave the alignment at -1, add no clip region and keep the picture at x 10.
TEST_F(PictureViewTest, SettingsAreReadOnceAtInit) {
    open(1.0);
    kor::CPicture* picture =
        place<kor::CPicture>("ui:picture", "p", 10, 10, 40, 30, {{"image-set", "ui.pictures"}});
    const int clips = picture->clipRegions.getCount();
    for (const char* name : {"pic-alignment-h", "crop", "is-tiling-x"})
        EXPECT_EQ(takeChain(picture->setAttribute(name, kor::CString("right"), true)), std::vector<std::string>{});
    updateArea(picture);
    EXPECT_EQ(picture->picAlignH, -1);
    EXPECT_FALSE(picture->isCrop);
    EXPECT_FALSE(picture->isTilingX);
    EXPECT_EQ(picture->clipRegions.getCount(), clips);
    EXPECT_EQ(picture->picCoords.x, 10);
}

} // namespace
