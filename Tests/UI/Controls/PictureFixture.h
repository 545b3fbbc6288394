#pragma once
// Frames, pictures and gradients on a view tree with its window (ViewTest), at a
// chosen user-interface scale:
// - image sets of flat layers coded at the three stored scales (a size w × h at
//   scale 1 is round(w × s) × round(h × s) at scale s), each layer grey with an
//   optional lighter first row or column so that tiles can be told apart; they are
//   registered as embedded resources and loaded by "imageset" objects, which keep
//   the scale nearest to the one in effect;
// - controls placed over the root view by tag at (x, y), w × h (lengths of the
//   description, multiplied by the scale in the layout);
// - the colour a layer pixel of grey g shows in a fixture palette colour.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Support/ScopedUIScale.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CPicture.h"
#include "UI/Graphics/CImage.h"
#include "UI/Views/ViewFixture.h"

namespace kortest {

// The size a length of the scale-1 picture has at scale s.
inline int scaledSize(int size, double scale) {
    return static_cast<int>(std::lround(size * scale));
}

// One image of a fixture set: a single layer of grey `grey` (the tint's shade),
// opaque, whose first row (FirstRow) or first column (FirstColumn) is `grey`
// and the rest grey − 30, or all `grey` (Flat).
struct FlatImage {
    enum Stripe { Flat, FirstRow, FirstColumn };
    int number;
    int width, height;
    int grey;
    Stripe stripe = Flat;
};

inline kor::CImage* flatImage(const FlatImage& f) {
    auto* image = new kor::CImage;
    auto* layer = new kor::CImageLayer;
    for (double scale : kor::CImageLayer::kStoredScales) {
        const int w = scaledSize(f.width, scale), h = scaledSize(f.height, scale);
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool first = f.stripe == FlatImage::Flat || (f.stripe == FlatImage::FirstRow && y == 0) ||
                                   (f.stripe == FlatImage::FirstColumn && x == 0);
                const uint8_t grey = static_cast<uint8_t>(first ? f.grey : f.grey - 30);
                uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
                p[0] = p[1] = p[2] = grey;
            }
        EXPECT_TRUE(layer->compile(scale, 0, pixels.data(), w, h, 32, 0, 0, 0, 0, 0.0, 2, true));
    }
    image->layers.add(layer);
    return image;
}

inline std::vector<uint8_t> flatImageSetBytes(const std::vector<FlatImage>& images,
                                              const std::vector<FixtureRange>& ranges = {}) {
    kor::CImageSet set;
    for (const FlatImage& f : images)
        set.setImage(f.number, flatImage(f));
    for (const FixtureRange& r : ranges)
        set.setRange(r.name, r.first, r.last);
    return storeToBytes(set);
}

// The frame set: the eight images of a frame in the unnamed range (0 bottom edge,
// 1 left edge, 2 right edge, 3 top edge, 4 bottom-left, 5 bottom-right, 6
// top-left, 7 top-right corner), with borders left 6 (the top-left corner is only
// 5 wide), right 5, top 5 and bottom 4 at scale 1; "Pushed", images 10 to 17,
// the same frame with every border 8; "NoCorners", images 20 to 27, whose only
// corner is the bottom-right one (the fill's).
inline const std::vector<FlatImage>& frameImages() {
    static const std::vector<FlatImage> images = {
        {0, 3, 4, 60, FlatImage::FirstColumn},  {1, 5, 3, 85, FlatImage::FirstRow},
        {2, 5, 3, 110, FlatImage::FirstRow},    {3, 3, 4, 135, FlatImage::FirstColumn},
        {4, 6, 4, 160},                         {5, 5, 4, 185},
        {6, 5, 5, 210},                         {7, 5, 5, 235},
        {10, 3, 8, 40, FlatImage::FirstColumn}, {11, 8, 3, 50, FlatImage::FirstRow},
        {12, 8, 3, 65, FlatImage::FirstRow},    {13, 3, 8, 75, FlatImage::FirstColumn},
        {14, 8, 8, 90},                         {15, 8, 8, 100},
        {16, 8, 8, 120},                        {17, 8, 8, 130},
        {20, 3, 4, 60, FlatImage::FirstColumn}, {21, 5, 3, 85, FlatImage::FirstRow},
        {22, 5, 3, 110, FlatImage::FirstRow},   {23, 3, 4, 135, FlatImage::FirstColumn},
        {25, 5, 4, 185}};
    return images;
}

// The picture set: image 0 is 7 × 5 with a lighter first column (grey 200, the
// rest 170); the range "Gap" starts at an empty slot.
inline const std::vector<FlatImage>& pictureImages() {
    static const std::vector<FlatImage> images = {{0, 7, 5, 200, FlatImage::FirstColumn}, {4, 2, 2, 90}};
    return images;
}

class PictureTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        registerClass<kor::CFrame>("ui:frame");
        registerClass<kor::CPicture>("ui:picture");
        registerClass<kor::CGradient>("ui:overlay-gradient");
        static const bool registered = [] {
            registerEmbedded("test-frame.is", flatImageSetBytes(frameImages(), {{"Pushed", 10, 17}, {"NoCorners", 20, 27}}));
            registerEmbedded("test-picture.is", flatImageSetBytes(pictureImages(), {{"Gap", 3, 3}}));
            return true;
        }();
        (void)registered;
    }

    // Sets the user-interface scale (until the end of the test), then opens the
    // window and loads the image sets "ui.frames" and "ui.pictures" at that scale.
    void open(double scale, double width = 200, double height = 150) {
        if (scale != 1.0)
            uiScale = std::make_unique<ScopedUIScale>(scale);
        add<kor::CImageSetObject>(ui, "frames", {{"file", "test-frame.is"}}, "imageset");
        add<kor::CImageSetObject>(ui, "pictures", {{"file", "test-picture.is"}}, "imageset");
        makeViewWindow(width, height);
    }

    // A control of the tag placed over the root view at (x, y), w × h.
    template <class T>
    T* place(const char* tag, const char* name, double x, double y, double w, double h,
             const std::vector<std::pair<const char*, const char*>>& more = {}) {
        auto text = [](double v) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", v);
            return std::string(buffer);
        };
        const std::string border = "L" + text(x) + " T" + text(y), width = text(w), height = text(h);
        kor::CMap<kor::CString, kor::CAttribute> attributes =
            attributeMap({{"placement", "overlay"}, {"outer-border", border.c_str()}, {"width", width.c_str()},
                          {"height", height.c_str()}});
        for (const auto& [key, value] : more)
            attributes.insertNode(kor::CString(key))->value.setString(kor::CString(value));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootPaint->createChild(made, tag, name, false, nullptr, &attributes)),
                  std::vector<std::string>{})
            << name;
        EXPECT_EQ(takeChain(rootPaint->viewArea->updateDelayedOperations()), std::vector<std::string>{});
        return dynamic_cast<T*>(made);
    }

    // The view's area reported again at the next delayed pass, which runs now.
    void updateArea(kor::CView* view) {
        view->viewArea->addToUpdateList();
        EXPECT_EQ(takeChain(rootPaint->viewArea->updateDelayedOperations()), std::vector<std::string>{});
    }

    // A clip region's rectangle relative to the view's total area.
    static kor::CRectangle regionOf(const kor::CView* view, int region) {
        kor::CRectangle r = view->clipRegions[region]->requestedRect;
        r.x -= view->viewArea->totalRect.x;
        r.y -= view->viewArea->totalRect.y;
        return r;
    }

    // What a layer pixel of grey g shows in the fixture palette's colour `name`
    // (its shade g), or that colour at an intensity.
    static RGB shade(const char* name, int g, bool other = false) {
        const RGB c = paletteColors(other).at(name);
        return RGB{static_cast<int>(std::lround(c.r * g / 255.0)), static_cast<int>(std::lround(c.g * g / 255.0)),
                   static_cast<int>(std::lround(c.b * g / 255.0))};
    }
    static RGB at(const Framebuffer& picture, int x, int y) {
        const uint8_t* p = picture.pixel(x, y);
        return RGB{p[1], p[2], p[3]};
    }

    std::unique_ptr<ScopedUIScale> uiScale;
};

} // namespace kortest
