#pragma once
// kor::CViewBasePlacement: the first layer of every view. It gives a view its
// layout node (a CViewArea that the view owns and is the update handler of), its
// place in the view tree (parent view and root view), the order key and the two
// classifications that the window's sector map files it by (z-index, dynamic or
// static, decorative), the layout attributes of the description mapped onto the
// area's setters, and the hint text. On a root view it also owns the window's
// sector map.
//
// The same layer carries visibility ("is-hidden", "is-visible"), opacity, the
// disabled state and the redraw bookkeeping through which every view asks for a
// part of the window to be drawn again: a whole-view request (redraw) or a
// rectangle of the view (redrawArea). Both only note the request and list the
// view's area on the tree's redraw list; the window's render pass turns them into
// dirty sectors.
//
// Lengths in the description are pixels at user-interface scale 1; the handlers
// multiply them by the scale. Percentages, ratios and offsets are not scaled.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CRectangle.h"
#include "Core/Text/CString.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewAreaUpdateHandler.h"

namespace kor {

class CSectorMap;

class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler {
public:
    // Both bases come from the pools; the view is one block.
    using CObject::operator new;
    using CObject::operator delete;

    // Deletes the area, the pending rectangles and (root views) the sector map.
    ~CViewBasePlacement() override;

    // Creates the area, finds the parent and root views, reads the flags that
    // take effect only here and computes the z-index and cumulative opacity.
    unsigned long init() override;

    // --- Attribute operations, one per registered attribute ---
    virtual unsigned long attrAlignmentH();
    virtual unsigned long attrAlignmentV();
    virtual unsigned long attrCompactWidth();
    virtual unsigned long attrCompactHeight();
    virtual unsigned long attrHint();
    virtual unsigned long attrInlineAlignmentH();
    virtual unsigned long attrInlineAlignmentV();
    virtual unsigned long attrInnerBorder();
    virtual unsigned long attrIsDisabled();
    virtual unsigned long attrIsHidden();
    virtual unsigned long attrIsInlineVertical();
    virtual unsigned long attrIsNewInlineRow();
    virtual unsigned long attrIsVisible();
    virtual unsigned long attrMinRatioX();
    virtual unsigned long attrMinRatioY();
    virtual unsigned long attrMinWidth();
    virtual unsigned long attrMinHeight();
    virtual unsigned long attrOffsetX();
    virtual unsigned long attrOffsetY();
    virtual unsigned long attrOpacity();
    virtual unsigned long attrOuterBorder();
    virtual unsigned long attrPlacement();
    virtual unsigned long attrRatioX();
    virtual unsigned long attrRatioY();
    virtual unsigned long attrScrollerWidth();
    virtual unsigned long attrScrollerHeight();
    virtual unsigned long attrSpread();
    virtual unsigned long attrWidth();
    virtual unsigned long attrHeight();
    // Called when "is-hidden" changed the area's visibility; the view hovers
    // itself when it appeared under the resting mouse.
    virtual unsigned long handleVisibilityUpdate() = 0;

    // The view that the sector map's hit test answers in place of this one; none
    // here (CView has its "redirect-get-view-at").
    virtual CViewBasePlacement* getRedirectView() const { return nullptr; }

    // The object's handlers, then the 29 layout attributes in their fixed order.
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrAlignmentH(CObject* object);
    static unsigned long _attrAlignmentV(CObject* object);
    static unsigned long _attrCompactWidth(CObject* object);
    static unsigned long _attrCompactHeight(CObject* object);
    static unsigned long _attrHint(CObject* object);
    static unsigned long _attrInlineAlignmentH(CObject* object);
    static unsigned long _attrInlineAlignmentV(CObject* object);
    static unsigned long _attrInnerBorder(CObject* object);
    static unsigned long _attrIsDisabled(CObject* object);
    static unsigned long _attrIsHidden(CObject* object);
    static unsigned long _attrIsInlineVertical(CObject* object);
    static unsigned long _attrIsNewInlineRow(CObject* object);
    static unsigned long _attrIsVisible(CObject* object);
    static unsigned long _attrMinRatioX(CObject* object);
    static unsigned long _attrMinRatioY(CObject* object);
    static unsigned long _attrMinWidth(CObject* object);
    static unsigned long _attrMinHeight(CObject* object);
    static unsigned long _attrOffsetX(CObject* object);
    static unsigned long _attrOffsetY(CObject* object);
    static unsigned long _attrOpacity(CObject* object);
    static unsigned long _attrOuterBorder(CObject* object);
    static unsigned long _attrPlacement(CObject* object);
    static unsigned long _attrRatioX(CObject* object);
    static unsigned long _attrRatioY(CObject* object);
    static unsigned long _attrScrollerWidth(CObject* object);
    static unsigned long _attrScrollerHeight(CObject* object);
    static unsigned long _attrSpread(CObject* object);
    static unsigned long _attrWidth(CObject* object);
    static unsigned long _attrHeight(CObject* object);

    // The border-list conversion (see CLayoutValues); other views read their own
    // border lists with it.
    static void convertStringToBorders(const CString& text, double& left, double& top, double& right,
                                       double& bottom, bool rounding, bool scaling,
                                       const CString& context = CString::EmptyString);

    // The order in which "inner-border" assigns the sides, from the current and
    // the new right and bottom values: a side that shrinks (by more than the
    // double epsilon) goes before its opposite one, otherwise after it.
    static void innerBorderOrder(double currentRight, double currentBottom, double right, double bottom,
                                 bool& rightFirst, bool& bottomFirst);

    // --- Visibility, opacity, disabled state, redraw ---
    // The view or one of its ancestor views is disabled.
    bool getIsDisabled() const;
    // Changes the own flag; the view loses its hovered look ("mouse-exit") and is
    // redrawn with its subtree. Nothing when the flag already has the value.
    unsigned long setIsDisabled(bool value);
    // Stores any value (only the attribute limits it to 0..1), recomputes the
    // cumulative opacities and redraws the view.
    void setOpacity(double value);
    // Recomputes the cumulative opacity and, where it changed, its descendants'.
    void updateCumulativeOpacity();
    // The whole view is to be drawn again.
    void redraw();
    // A rectangle of the view (own coordinates: relative to the total rectangle's
    // top-left corner) is to be drawn again.
    void redrawArea(const CRectangle& rect);
    // Every descendant view is to be drawn again (not the view itself).
    void redrawAllChilds();

    // The lowest z-index and the largest that a view can have (values are clamped).
    static constexpr int64_t kMinZIndex = INT32_MIN;
    static constexpr int64_t kMaxZIndex = INT32_MAX;

    // --- Fields ---
    // Root views only: the window's grid of sectors.
    CPtrKeeper<CSectorMap*> sectorMap;
    // Pending redraw rectangles in window coordinates; emptied by the render pass.
    CArray<CRectangle, 2 * static_cast<int>(sizeof(CRectangle))> dirtyRects;
    // "hint": what the window shows while the mouse rests on the view.
    CString hint;
    // "is-decorative" at init: drawn, never hit.
    int32_t isDecorative = 0;
    // The own disabled flag ("is-disabled").
    int32_t isDisabled = 0;
    // Dynamic for the sector map: drawn above the snapshot of static views.
    int32_t isDynamic = 0;
    // The whole view waits to be drawn again; cleared by the render pass.
    int32_t isRedrawAll = 0;
    // "is-scrollable" at init: the area is scrollable.
    int32_t isScrollable = 0;
    double opacity = 1.0;
    // The product of the opacities of the view and all its ancestor views.
    double cumulativeOpacity = 1.0;
    // The parent object as a view; null on a root view.
    CViewBasePlacement* parentView = nullptr;
    // The root view of the tree; a root view points to itself.
    CViewBasePlacement* rootView = nullptr;
    // The layout node; owned.
    CViewArea* viewArea = nullptr;
    // Order key in the sector map: higher lies above.
    int32_t zIndex = 0;

protected:
    // Out of line, as the destructor: the sector map is an incomplete type here, and
    // a constructor may have to destroy the members it made.
    CViewBasePlacement();

private:
    unsigned long initZIndex();
    unsigned long applyAlignment(const char* attribute, bool inlineAlignment, bool horizontal);
    void applySize(bool horizontal);
    void applyMinSize(bool horizontal);
    void applyCompactSize(bool horizontal);
    void applyUnclipLevel();
    // The product of the own opacities of the view and its ancestor views.
    double computeCumulativeOpacity() const;
    // Every child object that is a view recomputes its cumulative opacity.
    void updateChildOpacities();
};

} // namespace kor
