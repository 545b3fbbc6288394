/*
 * ViewTest builds on ViewTreeTest. SetUp registers the view rows and fixture classes, stores the
 * two palette files as embedded bytes once per process, and makes the palette objects under the
 * shared "pal" object before the window shared data. makeViewWindow then creates the window object
 * and a CPaintView root that names it. It runs the delayed pass, whose root report reaches the
 * window's "update-window-bounds" handler and resizes the sector map, and lists the window in the
 * shared data. Tests add views with view() or box(), each laid out before it returns, and read
 * pixels back through renderSector() or renderWindow().
 */
#pragma once
// Trees of CViews for the tests of the view base and its drawing:
// - palettes of plain colours (a colour's shade i is its value × i / 255) in the
//   shared tree under "pal": "Default" and "Other", and "Empty" without a palette;
// - CTestViewWindow ("test:view-window"): the window object as the views see it
//   (CViewWindow): a headless platform window at (100, 200), the root view's sector
//   map sized on "update-window-bounds", every event recorded, "render" on tick();
// - CPaintView ("test:paint"): a view whose draw() fills its total region with its
//   colour entry 0 ("paint-fill") and draws image "paint-image" of its set centred
//   ("paint-tile-x", "paint-tile-y" tile it);
// - ViewTest: an editor tree with the shared data "ui.window-shared-data", the
//   window "ui.win" and the root view "ui.main" ("palette" "Default"), and helpers
//   to add views, lay out, render sectors and read pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/Services/CSharedAttribute.h"
#include "Platform/MacWindows.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CBrushSetObject.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/CViewWindow.h"
#include "UI/Views/CWindowSharedData.h"
#include "UI/Views/Creators.h"
#include "UI/Views/ViewTreeFixture.h"

namespace kortest {

// Compared with EXPECT_EQ against pixels read back; the stream operator below lets gtest print
// both sides of a mismatch.
struct RGB {
    int r, g, b;
    bool operator==(const RGB& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& out, const RGB& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The colours of the fixture palettes.
inline const std::map<std::string, RGB>& paletteColors(bool other) {
    // Keys containing '|' are ramp entries; paletteBytes skips them in its first loop and sets
    // them as a family afterwards.
    static const std::map<std::string, RGB> main = {
        {"Default", {128, 128, 128}},   {"Panel", {50, 60, 70}},       {"Button", {200, 0, 0}},
        {"Button_Hover", {0, 200, 0}},  {"ButtonText", {0, 0, 200}},   {"ButtonOuter", {200, 200, 0}},
        {"HoveredParagraph", {10, 20, 30}}, {"Disabled", {90, 90, 90}}, {"DisabledText", {30, 30, 30}},
        {"Ramp|0", {0, 0, 0}},          {"Ramp|1", {80, 0, 0}},        {"Ramp|2", {160, 0, 0}},
        {"Ramp|3", {240, 0, 0}},        {"Back", {100, 100, 100}},     {"Fore", {200, 0, 50}},
        {"Fore_Hover", {0, 150, 250}},  {"Glass", {250, 250, 0}},      {"Slot", {40, 200, 90}},
        {"SlotInner", {220, 120, 20}},  {"Disabled_Hover", {90, 90, 90}}};
    // Shares three names with the main palette but with different values, so a test can tell which
    // palette a view resolved a name against.
    static const std::map<std::string, RGB> second = {
        {"Default", {1, 2, 3}}, {"Button", {11, 12, 13}}, {"Panel", {21, 22, 23}}};
    return other ? second : main;
}

// Sets every plain name first, then, for the main palette only, "Ramp|0" to "Ramp|3" in index
// order followed by setFamily("Ramp", 4). The result is the palette's stored form, which is what
// the embedded files hold.
inline std::vector<uint8_t> paletteBytes(bool other) {
    kor::CPalette palette;
    for (const auto& [name, c] : paletteColors(other))
        if (name.find('|') == std::string::npos)
            palette.setColor(name.c_str(), plainColor(c.r, c.g, c.b));
    if (!other) {
        for (int i = 0; i < 4; ++i) {
            const RGB c = paletteColors(false).at("Ramp|" + std::to_string(i));
            palette.setColor(("Ramp|" + std::to_string(i)).c_str(), plainColor(c.r, c.g, c.b));
        }
        palette.setFamily("Ramp", 4);
    }
    return storeToBytes(palette);
}

// An image set of solid rectangular layers drawn at scale 1: image n has the
// layers given (width, height, colour slot), and the ranges given.
struct SolidLayer {
    int width, height, slot;
};
// Each image number becomes one CImage whose layers are compiled from all-255 pixel buffers. The
// set is stored and loaded back, so the caller gets what loadFromBytes produces, allocated with
// new. A failed load shows up as a test failure, and the set is still returned.
inline kor::CImageSet* solidImageSet(const std::map<int, std::vector<SolidLayer>>& images,
                                     const std::vector<FixtureRange>& ranges = {}) {
    kor::CImageSet source;
    for (const auto& [number, layers] : images) {
        auto* image = new kor::CImage;
        for (const SolidLayer& l : layers) {
            auto* layer = new kor::CImageLayer;
            // Four bytes per pixel, so a 10 × 5 layer takes 200 bytes.
            std::vector<uint8_t> pixels(static_cast<size_t>(l.width) * l.height * 4, 255);
            layer->compile(1.0, l.slot, pixels.data(), l.width, l.height, 32, 0, 0, 0, 0, l.width, 2, true);
            image->layers.add(layer);
        }
        source.setImage(number, image);
    }
    for (const FixtureRange& r : ranges)
        source.setRange(r.name, r.first, r.last);
    auto* loaded = new kor::CImageSet;
    EXPECT_EQ(loadFromBytes(*loaded, storeToBytes(source)), 0u);
    return loaded;
}

class CTestViewWindow : public kor::CObject, public kor::CViewWindow {
public:
    // The index of each name is the template argument of its handler, so every event gets its own
    // instantiation that knows which name to record.
    static constexpr const char* EventNames[] = {"content-ready", "update-window-bounds", "block-window",
                                                 "unblock-window", "mouse-exit", "focus-lost", "close-window",
                                                 "test-event"};
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* window = new CTestViewWindow;
        window->setHandlers(handlers);
        return window;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CObject::registerHandlers(table);
        // std::size(EventNames) is 8, so the sequence 0..7 registers one handler for each name.
        registerEvents(table, std::make_index_sequence<std::size(EventNames)>());
    }
    template <size_t... I>
    static void registerEvents(kor::CObjectHandlers& table, std::index_sequence<I...>) {
        (table.regEvent(EventNames[I], &CTestViewWindow::_onEvent<I>), ...);
    }
    template <size_t I>
    static unsigned long _onEvent(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>&) {
        auto* window = static_cast<CTestViewWindow*>(object);
        window->events.push_back(EventNames[I]);
        // rootView is null until makeViewWindow assigns it, so bounds updates that arrive earlier
        // are only recorded. After that the sector map is resized to the root's clip width and
        // height, and its error code is returned.
        if (std::string(EventNames[I]) == "update-window-bounds" && window->rootView != nullptr) {
            const kor::CRectangle& clip = window->rootView->viewArea->clipRect;
            return window->rootView->sectorMap->resize(window->rootView, clip.width, clip.height);
        }
        // The event is recorded before the refusal, so a failing "test-event" still appears in
        // events.
        if (std::string(EventNames[I]) == "test-event" && window->failTestEvent)
            return kor::createErrorCode(0, kor::CString("CTestViewWindow"), 1, kor::CString::EmptyString,
                                        kor::CString("The window refuses the event."));
        return 0;
    }
    ~CTestViewWindow() override {
        // Only a window that openPlatformWindow made is disposed.
        if (platformWindow != nullptr)
            DisposeWindow(platformWindow);
    }

    // A shown platform window of the root view's size at (originX, originY).
    void openPlatformWindow(int width, int height) {
        // With the default origin and 400 × 300, the bounds are left 100, top 200, right 500,
        // bottom 500; each value is narrowed to short.
        Rect bounds;
        bounds.left = static_cast<short>(originX);
        bounds.top = static_cast<short>(originY);
        bounds.right = static_cast<short>(originX + width);
        bounds.bottom = static_cast<short>(originY + height);
        // ASSERT_EQ returns from this void method on failure, so a window that was not created is
        // never shown.
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &platformWindow), noErr);
        ShowWindow(platformWindow);
    }
    unsigned long tick(double now) {
        // The clock is set before "render" goes out, so every listener sees the time now.
        kor::CViewBaseState::Time = now;
        return sendEvent("render", false);
    }

    WindowRef getViewWindowRef() const override { return platformWindow; }
    // The host's window, where a test gives one (file dialogs are laid over it).
    WindowRef getBaseWindow() const override { return baseWindow; }
    unsigned long updateWindowOrigin() override {
        // Only counts the calls; the origin stays where originX and originY put it.
        ++originUpdates;
        return 0;
    }
    double getOriginX() const override { return originX; }
    double getOriginY() const override { return originY; }
    kor::CSectorMap* getViewSectorMap() const override {
        // Null until a root view is assigned.
        return rootView != nullptr ? rootView->sectorMap.get() : nullptr;
    }
    kor::CObject* getWindowObject() override { return this; }
    // rootView is held as a CViewBasePlacement; the cast yields null if it is not a CView.
    kor::CView* getWindowRootView() const override { return dynamic_cast<kor::CView*>(rootView); }
    kor::CString getWindowUniqueName() const override {
        // Empty when there is no root or the root has no "unique-name".
        return rootView != nullptr ? rootView->getStringAttribute("unique-name", kor::CString()) : kor::CString();
    }
    // Hook calls are recorded in order as "set" and "reset".
    void setKeyboardHook() override { keyboardHooks.push_back("set"); }
    void resetKeyboardHook() override { keyboardHooks.push_back("reset"); }
    std::vector<std::string> keyboardHooks;

    std::vector<std::string> events;
    kor::CViewBasePlacement* rootView = nullptr;
    WindowRef platformWindow = nullptr;
    WindowRef baseWindow = nullptr;
    double originX = 100;
    double originY = 200;
    int originUpdates = 0;
    bool failTestEvent = false;

protected:
    // Instances come only from create(), through the class registered under "test:view-window".
    CTestViewWindow() = default;
};

class CPaintView : public kor::CView {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* view = new CPaintView;
        view->setHandlers(handlers);
        return view;
    }
    void draw() override {
        ++draws;
        // Records the name of the colour state in force at each draw, so tests can check which
        // state a draw used.
        drawnColorStates.push_back(str(colors->colorStates[colors->currentColorState]));
        // Only the attribute's presence matters; makeViewWindow gives the root "1".
        if (getAttribute("paint-fill") != nullptr)
            drawFilledRect(totalClipRegionIndex, colors->getColor(0), 255);
        const kor::CAttribute* image = getAttribute("paint-image");
        if (image != nullptr) {
            // The image number comes from the same attribute and falls back to 0.
            const int index = getIntAttribute("paint-image", 0);
            kor::CPointInt pos;
            // The aligned position within the total clip region is written into pos and used
            // unchanged by drawImage; the tile flags, like the fill, depend only on whether the
            // attributes exist.
            getAlignedImageCoords(index, true, 0, 0, totalClipRegionIndex, pos);
            drawImage(index, true, pos, totalClipRegionIndex, 1.0, getAttribute("paint-tile-x") != nullptr,
                      getAttribute("paint-tile-y") != nullptr);
        }
    }
    int draws = 0;
    std::vector<std::string> drawnColorStates;

protected:
    CPaintView() = default;
};

class ViewTest : public ViewTreeTest {
protected:
    void SetUp() override {
        // The base first: it makes the tree, registers the classes it needs and loads the
        // templates the rows below build on.
        ViewTreeTest::SetUp();
        // The view tree's own rows, as the product registers them: "ui:view",
        // "ui:view-color-slot", "ui:view-command", "ui:view-state" and
        // "ui:window-shared-data".
        registerRows(kor::viewCreators());
        registerClass<CPaintView>("test:paint");
        registerClass<CTestViewWindow>("test:view-window");
        registerClass<kor::CPaletteObject>("palette");
        registerClass<kor::CImageSetObject>("imageset");
        registerClass<kor::CBrushSetObject>("brushset");
        // A function-local static runs its initialiser once per process, so the two palette files
        // are registered only once, however many tests run.
        static const bool registered = [] {
            registerEmbedded("../../../Gfx/Palettes/ViewDefault.pal", paletteBytes(false));
            registerEmbedded("../../../Gfx/Palettes/ViewOther.pal", paletteBytes(true));
            return true;
        }();
        (void)registered;
        // "pal" hangs off the shared object, not the editor tree, so TearDown must release it
        // separately.
        kor::CObject* pal = add<kor::CObject>(kor::CObject::SharedObject, "pal", {}, "core:object");
        add<kor::CObject>(pal, "Default", {{"file", "../../../Gfx/Palettes/ViewDefault.pal"}}, "palette");
        add<kor::CObject>(pal, "Other", {{"file", "../../../Gfx/Palettes/ViewOther.pal"}}, "palette");
        // Made without a "file" attribute, so it carries no palette.
        add<kor::CObject>(pal, "Empty", {}, "palette");
        sharedData = add<kor::CWindowSharedData>(ui, "window-shared-data", {}, "ui:window-shared-data");
    }
    void TearDown() override {
        // The editor first: its views hold the palettes of the shared tree.
        if (EditorTreeTest::root != nullptr) {
            // The main event loop is advanced once before the editor tree is released.
            GetMainEventLoop()->advance(0);
            EditorTreeTest::root->release();
            EditorTreeTest::root = nullptr;
        }
        // findObjectInternal may find nothing, for example when SetUp stopped before making "pal".
        if (kor::CObject* pal = kor::CObject::SharedObject->findObjectInternal("pal"))
            pal->release();
        ViewTreeTest::TearDown();
    }

    // The window "ui.win" and the root view "ui.main", laid out, with their sector map.
    void makeViewWindow(double width = 400, double height = 300, Attributes more = {}) {
        // The root view below names this window by its path "ui.win".
        viewWindow = add<CTestViewWindow>(ui, "win", {}, "test:view-window");
        kor::CMap<kor::CString, kor::CAttribute> attributes =
            attributeMap({{"is-root-view", "true"}, {"window", "ui.win"}, {"palette", "Default"}, {"color", "Back"},
                          {"paint-fill", "1"}});
        // "%g" turns 400 into "400" and 12.5 into "12.5".
        char size[32];
        std::snprintf(size, sizeof size, "%g", width);
        attributes.insertNode("width")->value.setString(size);
        std::snprintf(size, sizeof size, "%g", height);
        attributes.insertNode("height")->value.setString(size);
        for (const auto& [name, value] : more)
            attributes.insertNode(kor::CString(name))->value.setString(kor::CString(value));
        kor::CObject* made = nullptr;
        // Reset so that a bounds update arriving while the new root is being made does not reach a
        // previous root.
        viewWindow->rootView = nullptr;
        // Creation must report no error lines.
        EXPECT_EQ(takeChain(ui->createChild(made, "test:paint", "main", false, nullptr, &attributes)),
                  std::vector<std::string>{});
        rootPaint = dynamic_cast<CPaintView*>(made);
        ASSERT_NE(rootPaint, nullptr);
        // From here, bounds updates resize this root's sector map.
        viewWindow->rootView = rootPaint;
        relayout();
        // Lists the window's full name among the shared data's window paths.
        sharedData->windowPaths.add(viewWindow->getFullName());
        // Events from building and laying out are dropped, so a test sees only its own.
        viewWindow->events.clear();
    }
    // The delayed layout pass; a root report sizes the sector map.
    void relayout() {
        // Queues the root's area so the delayed pass below runs it.
        rootPaint->viewArea->addToUpdateList();
        EXPECT_EQ(takeChain(rootPaint->viewArea->updateDelayedOperations()), std::vector<std::string>{});
    }
    template <class T = CPaintView>
    T* view(kor::CObject* parent, const char* name, Attributes attributes, const char* tag = "test:paint") {
        return add<T>(parent, name, attributes, tag);
    }
    // A view placed over its parent at (x, y), w × h.
    CPaintView* box(kor::CObject* parent, const char* name, int x, int y, int w, int h, Attributes more = {}) {
        // For x 10 and y 20 the border reads "L10 T20".
        const std::string border = "L" + std::to_string(x) + " T" + std::to_string(y);
        const std::string width = std::to_string(w), height = std::to_string(h);
        kor::CMap<kor::CString, kor::CAttribute> attributes = attributeMap(
            {{"placement", "overlay"}, {"outer-border", border.c_str()}, {"width", width.c_str()},
             {"height", height.c_str()}});
        for (const auto& [key, value] : more)
            attributes.insertNode(kor::CString(key))->value.setString(kor::CString(value));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(parent->createChild(made, "test:paint", name, false, nullptr, &attributes)),
                  std::vector<std::string>{});
        // The delayed pass runs from the root after every box, so the new view is placed before
        // the test uses it.
        EXPECT_EQ(takeChain(rootPaint->viewArea->updateDelayedOperations()), std::vector<std::string>{});
        // Null if the made object is not a CPaintView.
        return dynamic_cast<CPaintView*>(made);
    }

    // Draws one sector as the window does (every visible view bottom-up) into bitmap.
    void renderSector(int index, kor::CLinearBitmap& bitmap) {
        // The same bitmap is reused for every sector and resized each time.
        bitmap.resize(kor::CView::kSectorSize, kor::CView::kSectorSize);
        const kor::CSectorMap::CSector* sector = rootPaint->sectorMap->sectors[index];
        // Levels are walked first to last and views within a level by index; views that are not
        // cumulatively visible are skipped.
        for (auto* level = sector->levels.getFirstNode(); level != sector->levels.getEnd();
             level = sector->levels.getNextNode(level))
            for (int i = 0; i < level->value.getCount(); ++i) {
                auto* view = dynamic_cast<kor::CView*>(level->value[i]);
                if (view != nullptr && view->viewArea->cumulativelyVisible)
                    view->drawAll(&bitmap, index, kor::CRectangleInt{0, 0, 128, 128});
            }
    }
    // The whole window, sector by sector, as a framebuffer.
    Framebuffer renderWindow() {
        // The framebuffer takes the root's clip size, truncated to whole pixels.
        kor::CSectorMap* map = rootPaint->sectorMap.get();
        const kor::CRectangle& clip = rootPaint->viewArea->clipRect;
        Framebuffer picture(static_cast<int>(clip.width), static_cast<int>(clip.height));
        kor::CLinearBitmap bitmap;
        for (int index = 0; index < map->sectors.getCount(); ++index) {
            renderSector(index, bitmap);
            // Sectors are numbered row by row, map->columns per row; with 4 columns, index 5 lands
            // at left 128, top 128.
            const int left = (index % map->columns) * 128, top = (index / map->columns) * 128;
            // Copying stops at the picture's edges, so partly covered sectors on the right and
            // bottom are cropped.
            for (int y = 0; y < 128 && top + y < picture.height; ++y)
                for (int x = 0; x < 128 && left + x < picture.width; ++x) {
                    const uint8_t* p = bitmap.pixelAt(x, y);
                    uint8_t* q = picture.pixel(left + x, top + y);
                    // Only bytes 1 to 3 are copied, the same bytes pixelOf reads as red, green and
                    // blue; byte 0 keeps what the framebuffer started with.
                    q[1] = p[1];
                    q[2] = p[2];
                    q[3] = p[3];
                }
        }
        return picture;
    }
    static RGB pixelOf(const kor::CLinearBitmap& bitmap, int x, int y) {
        // Byte 0 is not read.
        const uint8_t* p = bitmap.pixelAt(x, y);
        return RGB{p[1], p[2], p[3]};
    }
    static RGB colorOf(const char* name) {
        // Looks only at the main palette; an unknown name makes at() throw std::out_of_range.
        return paletteColors(false).at(name);
    }
    // A merge as the bitmap makes it: d + (s - d) × w in 16.16 with rounding.
    static int merged(int d, int s, double w) {
        // For d 0, s 255 and w 0.25: a is 16384, and (0 + 32768 + 255 × 16384) >> 16 gives 64, the
        // exact 63.75 rounded.
        const long long a = std::llround(w * 65536.0);
        return static_cast<int>(((static_cast<long long>(d) << 16) + 32768 + (s - d) * a) >> 16);
    }
    static RGB mix(const RGB& d, const RGB& s, double w) {
        // Each channel is merged on its own with the same weight.
        return RGB{merged(d.r, s.r, w), merged(d.g, s.g, w), merged(d.b, s.b, w)};
    }

    // Set by SetUp; the window and the root stay null until makeViewWindow runs.
    kor::CWindowSharedData* sharedData = nullptr;
    CTestViewWindow* viewWindow = nullptr;
    CPaintView* rootPaint = nullptr;
};

} // namespace kortest
