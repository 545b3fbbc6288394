#pragma once
// The control surfaces of SurfaceParamFixture played with the mouse: the test
// moves the injected mouse (which the drag trackers read) to a point of the
// surface and sends the surface its pointer events with the arguments the window
// gives them; the test clock fires the update and unhold timers.
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Platform/InputInjection.h"
#include "Platform/MacWindows.h"
#include "Support/BuildPaths.h"
#include "UI/Surface/SurfaceParamFixture.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CViewArea.h"

namespace kortest {

// The product's generated "csurface" image set under its resource name, once per
// process; whether it is there.
inline bool registerSurfaceImages() {
    static const bool registered = [] {
#ifdef KOR_HAS_GFX_DATA
        std::ifstream in(buildPath("KOR_GFX_FOLDER") + "/Imagesets/csurface.is", std::ios::binary);
        const std::vector<uint8_t> set(std::istreambuf_iterator<char>(in), {});
        if (set.empty())
            return false;
        registerEmbedded("../../../Gfx/Imagesets/csurface.is", set);
        return true;
#else
        return false;
#endif
    }();
    return registered;
}

class SurfaceMouseFixture : public SurfaceParamFixture {
protected:
    using Args = std::vector<std::pair<const char*, std::string>>;

    SurfaceMouseFixture() {
        registerClass<kor::CValueList>("test:popup-value-list");
        registerClass<kor::CObject>("content");
        registerClass<kor::CColorSwatch>("ui:color-swatch");
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "ui:color-swatch", "mouse-swatch", {}), Lines{});
        // The product's image set gives the points their hit rectangles.
        registerClass<kor::CImageSetObject>("imageset");
        EXPECT_TRUE(registerSurfaceImages()) << "the product's graphics were not generated (kor_gfx_data)";
        EXPECT_EQ(
            addChild(ui, made, "imageset", "mouse-is", {{"file", "../../../Gfx/Imagesets/csurface.is"}}),
            Lines{});
        defineParam("band-prev", {{"converter", "real"},
                                  {"min-values", "0"},
                                  {"max-values", "3"},
                                  {"def-values", "0,0,0,0,0,0,0,0,0,0;0,0,0,0,0,0,0,0,0,0"},
                                  {"visual-name", "Band previous mode"}});
        prevBridge = activeBridge("prev-bridge", "plugin.modMain.band-prev");
        // The injected input goes to the frontmost window under the mouse.
        BringToFront(host->window);
    }

    // The band editor's group given the previous filter mode ui-param too.
    void addPrevMode(kor::CControlSurface* s) {
        kor::CObject* bands = s->findObjectInternal(kor::CString(".bands"));
        ASSERT_NE(bands, nullptr);
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(bands, made, "ui:ui-param", "ui-param-prev-filter-mode",
                           {{"bridge", "ui.prev-bridge"}, {"group-selector", "ui.groupsel"}}),
                  Lines{});
        pump();
    }

    // A surface from a template with its attributes, laid out.
    kor::CControlSurface* laidOut(const char* tag, AttributeList attributes = {}) {
        attributes.push_back({"color-swatch", "ui.mouse-swatch"});
        attributes.push_back({"image-set", "ui.mouse-is"});
        kor::CControlSurface* s = surface(tag, attributes);
        rootView->viewArea->addToUpdateList();
        EXPECT_EQ(takeChain(rootView->viewArea->updateDelayedOperations()), Lines{});
        EXPECT_EQ(takeChain(s->updateControlSurface()), Lines{});
        clickThroughHairlines(s);
        return s;
    }
    // The hairline views over the slider bars pass the mouse on to the surface, as
    // the product's do (the template that made them may come from another suite).
    static void clickThroughHairlines(kor::CControlSurface* s) {
        for (int i = 0; i < s->hairlines.getCount(); ++i)
            if (s->hairlines[i] != nullptr) {
                s->hairlines[i]->isClickThrough = 1;
                s->hairlines[i]->isDecorative = 1;
            }
    }
    void relayout(kor::CControlSurface* s) {
        EXPECT_EQ(takeChain(s->updateControlSurface()), Lines{});
        clickThroughHairlines(s);
    }

    // The injected mouse's global position for a view point of the surface.
    kor::CPoint global(kor::CControlSurface* s, double x, double y) {
        if (!originKnown) {
            mouseTo(150, 150);
            kor::CPoint p;
            s->getCursorCoords(p, false);
            originX = 150 - p.x;
            originY = 150 - p.y;
            originKnown = true;
        }
        return kor::CPoint{originX + x, originY + y};
    }
    // The headless window system's input at view points of the surface; the
    // window routes it to the surface with the arguments it makes of it
    // (modifiers: shiftKey for "is-shift", cmdKey for "is-ctrl", optionKey for
    // "is-alt").
    void press(kor::CControlSurface* s, double x, double y, UInt32 modifiers = 0, bool right = false) {
        const kor::CPoint g = global(s, x, y);
        EXPECT_EQ(InjectMouseDown(g.x, g.y, right ? kEventMouseButtonSecondary : kEventMouseButtonPrimary,
                                  modifiers),
                  noErr);
    }
    void release(kor::CControlSurface* s, double x, double y, UInt32 modifiers = 0, bool right = false) {
        const kor::CPoint g = global(s, x, y);
        // The window lets a release pass on to the host (not handled).
        InjectMouseUp(g.x, g.y, right ? kEventMouseButtonSecondary : kEventMouseButtonPrimary, modifiers);
    }
    // A click (press and release) in place.
    void click(kor::CControlSurface* s, double x, double y, UInt32 modifiers = 0) {
        press(s, x, y, modifiers);
        release(s, x, y, modifiers);
    }
    // A double click: the second press within the system's time and distance.
    void doubleClick(kor::CControlSurface* s, double x, double y, UInt32 modifiers = 0) {
        click(s, x, y, modifiers);
        press(s, x, y, modifiers);
    }
    // The mouse moved there (a drag while a button is down, else a hover).
    void move(kor::CControlSurface* s, double x, double y, UInt32 modifiers = 0) {
        const kor::CPoint g = global(s, x, y);
        InjectMouseMove(g.x, g.y, modifiers);
    }
    void wheel(kor::CControlSurface* s, double x, double y, int delta, UInt32 modifiers = 0) {
        const kor::CPoint g = global(s, x, y);
        InjectMouseWheel(g.x, g.y, delta, modifiers);
    }
    // Far enough in time from the last press that the next one is a new click.
    void pause() { advance(0.6); }

    // The test clock moved on; the timers due fire.
    void advance(double seconds) {
        GetMainEventLoop()->advance(seconds);
        pump();
    }

    // The names of the engine's undo history, oldest first.
    std::vector<std::string> history() {
        kor::CStructArray<kor::CString, 32> labels;
        int position = 0;
        base->getUndoHistory(labels, position);
        std::vector<std::string> out;
        for (int i = 0; i < labels.getCount(); ++i)
            out.push_back(str(labels[i]));
        return out;
    }

    // The centre of point p of group g as drawn, view pixels.
    static kor::CPoint at(kor::CControlSurface* s, int g, int p) {
        for (int i = 0; i < s->drawPoints.getCount(); ++i)
            if (s->drawPoints[i].point == kor::CCSPointIndex{g, p})
                return s->drawPoints[i].position;
        ADD_FAILURE() << "point " << g << "," << p << " not drawn";
        return kor::CPoint{-1, -1};
    }

    kor::CParamBridgeAudio* prevBridge = nullptr;
    bool originKnown = false;
    double originX = 0.0;
    double originY = 0.0;
};

} // namespace kortest
