#pragma once
// kor::CView, class tag "ui:view": the view of the description's "ui:view" and the
// base of every control. One object made of six layers: CObject, the placement
// layer (with the area update handler as second base), the state layer, the
// control-event layer, CViewBase and this one, which adds:
// - the link to the window's shared data and its three scratch bitmaps;
// - the colour table (its own, or the one of an ancestor named by "shared-color"),
//   the palette of a root view, the base colour and the gradient animation;
// - the clip regions and the drawing of one sector (drawAll): translucency through
//   a scratch bitmap, the cross-fade of two appearances while a morph runs, and
//   the primitives that every control's draw() paints with;
// - the image set and brush set and the drawing of images and layers;
// - the filing in the sector map on every report of the area, and the scroller bars
//   of a scrollable view; on a root view the window's "content-ready",
//   "update-window-bounds" and the commands "window-create" and "window-destroy".
//
// Sources: CView.cpp (the view's life, area reports, palette, colour, gradient),
// CViewDrawing.cpp (clip regions, compositing, primitives, the dump),
// CViewImages.cpp (image and brush sets, image drawing).
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Text/CRectangle.h"
#include "Core/Text/CString.h"
#include "Platform/MacWindows.h"
#include "UI/Graphics/CBrushSet.h"
#include "UI/Graphics/CImageSet.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Graphics/CWaveform.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CViewBaseCtlEvents.h"
#include "UI/Views/CViewClipRegion.h"
#include "UI/Views/CViewColors.h"

namespace kor {

class CViewWindow;
class CWindowSharedData;

class CView : public CViewBase {
public:
    // A sector of the window is 128 × 128 pixels.
    static constexpr int kSectorSize = 128;
    // The gradient: position = 0.5 × sin(t × GradientRate − π/2) + 0.5, t in seconds.
    static constexpr double GradientRate = 6.366197723675814;

    static CObject* create(const CObjectHandlers* handlers);
    // The control-event layer's handlers, then the view's attributes and events.
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrBrushSet(CObject* object);
    static unsigned long _attrColor(CObject* object);
    static unsigned long _attrImageSet(CObject* object);
    static unsigned long _attrIsGradientAnimated(CObject* object);
    static unsigned long _attrPalette(CObject* object);
    static unsigned long _onGradientTimer(CObject* object);
    static unsigned long _onCloseWindow(CObject* object);
    static unsigned long _onPopupClosed(CObject* object);
    static unsigned long _onPopupResult(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onPopupToggle(CObject* object, CMap<CString, CAttribute>& args);

    ~CView() override;

    // --- The view's life ---
    unsigned long init() override;
    // The attribute handlers, then the compact size.
    unsigned long initAttrs() override;
    // The states; scroller bars; on a root view the layout, "content-ready" and
    // the command "window-create".
    unsigned long initChilds() override;
    // A root view's command "window-destroy" (its failure is only logged).
    void releaseBridges() override;
    // The own colour table goes; the view leaves the sector map.
    void performRelease() override;
    // A view that became visible under the resting mouse is hovered.
    unsigned long handleVisibilityUpdate() override;
    CViewBasePlacement* getRedirectView() const override;

    // --- Attributes and events ---
    virtual unsigned long attrBrushSet();
    virtual unsigned long attrColor();
    virtual unsigned long attrImageSet();
    virtual unsigned long attrIsGradientAnimated();
    virtual unsigned long attrPalette();
    virtual unsigned long onGradientTimer();
    // The area's report: clip regions, the sector map, the window's bounds.
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    // Paints the view into the current sector; nothing here.
    virtual void draw();

    // A root view's palette ("pal." and its "palette" in the shared tree).
    unsigned long updatePalette();
    // The gradient rides the render ticks of the state layer.
    unsigned long onRenderTick(bool& running) override;
    // "update-scroller" to the view's listeners (its scroller bars).
    unsigned long redrawScrollers();
    // "mouse-wheel" on the vertical scroller bar, when the view has one.
    unsigned long resendWheelEventToScroller(CMap<CString, CAttribute>& args);
    // The host's window the editor sits in, or null.
    WindowRef getBaseWindow() const;
    // The colour table the view draws with (its own or the shared one).
    CViewColors* getColors() const { return colors; }

    // --- Popups (CViewInput.cpp) ---
    // "popup-toggle": closes the popup this view opened and, unless that was all,
    // makes a new one from the run-time template "popup-tag", placed below the view.
    virtual unsigned long onPopupToggle(CMap<CString, CAttribute>& args);
    // "popup-result": the view's commands, the result passed on to
    // "popup-result-target", then the window's popup closes.
    virtual unsigned long onPopupResult(CMap<CString, CAttribute>& args);
    // "popup-closed": nothing here.
    virtual unsigned long onPopupClosed();
    // "close-window": closes the view's window.
    virtual unsigned long onCloseWindow();
    // Results passed on from target to target stop after this many steps.
    static constexpr int kMaxPopupResultChain = 16;

    // --- Cursor and input state (CViewInput.cpp) ---
    // The editor's mouse and keyboard record.
    CHIDInfo* getHIDInfo() const;
    // Shows or hides the system cursor; the record keeps hides and shows paired.
    void showCursor(bool show);
    // The cursor relative to the view's whole rectangle (clip false) or its visible
    // part (clip true); whether it lies inside, within 0.01 pixel. Without a
    // window or a platform window (-1, -1) and false.
    bool getCursorCoords(CPoint& point, bool clip);
    // Moves the cursor to a screen point (nothing for a negative coordinate): the
    // record and its listeners first, then the system cursor without a movement of
    // its own; unless silent, the window then gets "mouse-move" as from the mouse.
    void moveCursor(const CPoint& point, bool silent);
    // moveCursor to a point relative to the view's whole rectangle.
    void moveCursorInView(const CPoint& point, bool silent);
    // Whether the view is a text view: a right press on one leaves the key focus alone.
    virtual bool isTextView() const { return false; }

    // --- Clip regions ---
    // A new empty region; from the second on, clipped by region 0. Its index.
    int addClipRegion();
    // Region index takes rect (relative to the view's top-left corner); regions 0
    // and 1 are the view's own and do not change this way.
    void changeClipRegion(int index, const CRectangle& rect);
    void clearClipRegion(int index);
    // The clip of a region in the current sector (sector pixels), within the draw rectangle.
    CRectangleInt getClip(int region) const;

    // --- Compositing and primitives ---
    // Paints the view into bitmap, the picture of sector number sector, within rect.
    void drawAll(CLinearBitmap* bitmap, int sector, const CRectangleInt& rect);
    // Fills the region in colour at level 0 to 255 (disabled: the disabled colour).
    void drawFilledRect(int region, const CColor* color, int level);
    // XORs the region with 0xFF, 0xFF, 0xFF, 0x40 (bytes X, R, G, B).
    void drawInvertedRect(int region);
    // A line through points (window pixels) with the brush nearest to width.
    void drawPolyLine(const CInitArray<CPoint, 32>& points, double width, double opacity, const CColor* color,
                      int level);
    void drawPolyLineFast(const CInitArray<CPoint, 32>& points, const CColor* color, int level);
    void drawWaveform(const CRectangle& rect, CWaveform& waveform, const CColor* lineColor, int lineLevel,
                      const CColor* fillColor, int fillLevel, bool bars, double value, double width);
    // The brush of the brush set nearest to width (the first of equally near ones), or null.
    CBrush* findBrush(double width) const;
    // Writes the attributes and the subtree of object to the log.
    unsigned long debugObjects(CObject* object, int depth);

    // --- Images ---
    // The current image-set range; (0, -1) without a set or such a range.
    CRange getRange() const;
    CImage* getImage(int index, bool useRange) const;
    void getAlignedImageCoords(int index, bool useRange, int alignH, int alignV, int region, CPointInt& pos);
    bool getFirstLayerSize(int index, bool useRange, double& width, double& height) const;
    void getFirstLayerColor(int index, bool useRange, const CColor*& color, int& level);
    void drawImage(int index, bool useRange, const CPointInt& pos, int region, double opacity, bool tileX,
                   bool tileY);
    void drawImageLayer(CImageLayer* layer, const CPointInt& pos, int region, const CColor* color, double opacity,
                        bool text);
    // Where the tiles of one axis start: with tile, from the greatest pos + k × size
    // not after the sector's start, every size up to the later of pos and the last
    // start before the sector's end (starts past the end: the first one only);
    // without, pos alone.
    using CTileStarts = CArray<int32_t, 8 * static_cast<int>(sizeof(int32_t))>;
    static void tileStarts(CTileStarts& starts, int pos, int size, int sectorStart, int sectorSize, bool tile);

    // --- Fields ---
    int32_t isDebugInvertArea = 0;
    int32_t totalClipRegionIndex = 0;
    CWindowSharedData* windowSharedData = nullptr;
    CBrushSet* brushSet = nullptr;
    // The bitmap the primitives paint into while drawAll runs.
    CLinearBitmap* currentBitmap = nullptr;
    // Owned; 0 the visible part, 1 the whole view, then the controls' own.
    CArray<CViewClipRegion*, 8 * static_cast<int>(sizeof(void*))> clipRegions;
    CViewColors* colors = nullptr;
    int32_t sectorColumn = 0;
    int32_t sectorRow = 0;
    // The sector being drawn, window pixels.
    CRectangleInt sectorRect;
    // The part of the sector being drawn, sector pixels.
    CRectangleInt drawRect;
    double gradientStartTime = 0.0;
    CImageSet* imageSet = nullptr;
    CString imageRangeName;
    int32_t isSharedColors = 0;
    int32_t isDrawnDisabled = 0;
    int32_t isGradientAnimated = 0;
    // 1: "view-area-update" goes to the listeners on every change of the rectangles.
    int32_t isAreaUpdateEvents = 0;
    int32_t isWindowDraggable = 0;
    CRectangle lastClipRect;
    CRectangle lastTotalRect;
    CView* viewParent = nullptr;
    CView* redirectView = nullptr;
    CView* viewRoot = nullptr;
    CView* horizontalScroller = nullptr;
    CView* verticalScroller = nullptr;
    CLinearBitmap* workBitmaps[3] = {};
    // The window object of the popup this view opened last; empty for none.
    CString popupWindowPath;
    // The popup's "is-popup-window"; 0 once closed by a toggle.
    int32_t isPopupWindowOpen = 0;

protected:
    CView() = default;

private:
    // Paints one appearance: its image range, its colour set, draw().
    void drawAppearance(const CMorphState& appearance);
    // The clip of a region for the primitives, with the "CLIP 0" line for region 0.
    CRectangleInt primitiveClip(int region, const char* what) const;
    // The window object as the views' interface, or null.
    CViewWindow* findViewWindow() const;
    // The gradient listening is held while the animation runs or returns to 0.
    int32_t isGradientTicking = 0;
};

} // namespace kor
