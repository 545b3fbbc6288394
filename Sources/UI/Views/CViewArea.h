#pragma once
// The layout node that every view owns. The areas form a tree that follows the
// view tree; the root area owns the tree's expression system, every other area
// shares it. An area computes nothing itself: it owns a fixed set of variables of
// the system and gives them programs or permanent values. Its sizes are programs
// over its own variables and over the space its parent grants it; the parent's
// arrangement pass writes the programs of its children's positions; the
// expression system keeps every value current; and the delayed update pass turns
// the values into two rectangles, clips them by the ancestors and reports them to
// the owner through CViewAreaUpdateHandler.
//
// Setters never lay anything out on the spot: they change a variable (which
// queues its owner for update by itself) or queue this area or its parent for
// rearrangement, and the work happens in the next updateDelayedOperations.
//
// An area whose variables cannot all be registered (the system is full) gives
// back those it got and is unusable: it is never arranged, never reported, and
// its setters change nothing; the placement layer refuses it at init.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Text/CRectangle.h"
#include "UI/Views/CExpressionSystem.h"
#include "UI/Views/CViewAreaUpdateHandler.h"

namespace kor {

class CViewArea : public CCheckedObject {
public:
    // Placement kinds: the words of the view attribute "placement" select them.
    enum CPlacement : int32_t {
        PlacementNone = 0,          // never arranged
        PlacementInline = 1,        // "inline": rows
        PlacementFull = 2,          // "full": docked over the whole free area
        PlacementTop = 3,           // "top"
        PlacementBottom = 4,        // "bottom"
        PlacementLeft = 5,          // "left"
        PlacementRight = 6,         // "right"
        PlacementOverlay = 7,       // "overlay": over the parent's content box
        PlacementWindowOverlay = 8, // "window-overlay": over the root area
        PlacementMatch = 9,         // "match": another area's box
        PlacementScrollerH = 10,    // "scroller-h": along the bottom of a scrollable parent
        PlacementScrollerV = 11,    // "scroller-v": along its right
        PlacementScrollerP = 12     // "scroller-p": the corner piece
    };

    // The size operation applied last to the width or the height.
    enum SizeMode : int32_t { SizeNone = 0, SizeBalanced = 1, SizeCompact = 2, SizeManual = 3, SizePercent = 4 };

    // The variables of an area, in registration order; a scrollable area has all
    // 29, any other area the first 23.
    enum Variable : int {
        VarLeft = 0,
        VarTop,
        VarWidth,
        VarHeight,
        VarInnerBorderBottom,
        VarInnerBorderLeft,
        VarInnerBorderRight,
        VarInnerBorderTop,
        VarOuterBorderBottom,
        VarOuterBorderLeft,
        VarOuterBorderRight,
        VarOuterBorderTop,
        VarFlowChildCount,
        VarCompactWidth,
        VarCompactHeight,
        VarMinWidth,
        VarMinHeight,
        VarAllottedLeft,
        VarAllottedTop,
        VarAllottedWidth,
        VarAllottedHeight,
        VarAvailableWidth,
        VarAvailableHeight,
        VarVirtualOffsetX, // scrollable areas only from here on
        VarVirtualOffsetY,
        VarVirtualRatioX,
        VarVirtualRatioY,
        VarScrollerWidth,
        VarScrollerHeight,
        kVariableCount,
        kPlainVariableCount = VarVirtualOffsetX
    };

    // The default, and the smallest, minimum virtual ratio.
    static constexpr double DefaultMinRatio = 0.0001;
    // Rounds of the delayed pass after which it gives up with an error.
    static constexpr int kMaxUpdateRounds = 1000;
    // Below this a width or height counts as empty for clipping and spreading.
    static constexpr double kEmptySize = 0.00001;

    // One row (or column) of inline children: the first and last visible inline
    // child (indexes into children), and the two variables that measure it.
    struct CInlineRow {
        int32_t first;
        int32_t last;
        int lengthId;
        int thicknessId;
        const float* length;
        const float* thickness;
    };

    // A root area when parent is null.
    CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool scrollable);
    // Leaves the tree (the parent rearranges), frees the variables; a root area
    // destroys the expression system. A view's child areas go before its own.
    virtual ~CViewArea();
    CViewArea(const CViewArea&) = delete;
    CViewArea& operator=(const CViewArea&) = delete;

    // --- Setters (the placement attributes) ---
    void setOuterBorderTop(double value);
    void setOuterBorderRight(double value);
    void setOuterBorderLeft(double value);
    void setOuterBorderBottom(double value);
    void setInnerBorderTop(double value);
    void setInnerBorderRight(double value);
    void setInnerBorderLeft(double value);
    void setInnerBorderBottom(double value);
    void setCompactSizeX(double value);
    void setCompactSizeY(double value);
    void setVirtualOffsetX(double value);
    void setVirtualOffsetY(double value);
    void setScrollerSizeX(double value);
    void setScrollerSizeY(double value);
    void setVirtualRatioX(double value);
    void setVirtualRatioY(double value);
    void setVirtualMinRatioX(double value);
    void setVirtualMinRatioY(double value);
    void setAlignmentX(int value);
    void setAlignmentY(int value);
    void setInlineAlignmentX(int value);
    void setInlineAlignmentY(int value);
    void setInlineChildsVertical(bool value);
    void setNewInlineRow(bool value);
    void setUnclipLevel(int value);
    void setSpreadTop(double value);
    void setSpreadRight(double value);
    void setSpreadLeft(double value);
    void setSpreadBottom(double value);
    void setPlacement(CPlacement value);
    // The area whose box a "match" area copies; stored before the placement is
    // set. Only an area of the same tree is taken (another gives none), and an
    // area that goes away is forgotten by the areas that matched it.
    void setMatchArea(CViewArea* area);

    // --- Sizes ---
    void setSizeXManual(double value);
    void setSizeYManual(double value);
    void setSizeXPercent(double fraction);
    void setSizeYPercent(double fraction);
    void setSizeXCompact();
    void setSizeYCompact();
    void setSizeXBalanced();
    void setSizeYBalanced();
    void setMinSizeXManual(double value);
    void setMinSizeYManual(double value);
    void setMinSizeXPercent(double fraction);
    void setMinSizeYPercent(double fraction);
    void setMinSizeXCompact();
    void setMinSizeYCompact();
    void setMinSizeXBalanced();
    void setMinSizeYBalanced();

    // --- Inline rows and compact sizes ---
    void clearInlineRowVars();
    void fillInlineSingleRowVars(int first, int last);
    void fillInlineRowVars();
    // e becomes the sum of the row thicknesses (constant 0 and false without rows).
    bool calculateInlineRowsSize(CExpression& e);
    // e becomes the greatest row length (constant 0 and false without rows).
    bool calculateInlineRowMaxLength(CExpression& e);
    void rearrangeInlineRowOffset();
    void rearrangeInlines();
    void assignCompactSizeX();
    void assignCompactSizeY();

    // --- Arrangement ---
    void rearrangeChilds();
    void calculateTotalAvailableArea(bool withInnerBorders);
    void rearrangeClear();
    void assignChildCount();
    void rearrangeNonInlines();
    void rearrangeOverlays();

    // --- Delayed updates, clipping, visibility ---
    // The delayed pass of the whole tree, from any of its areas.
    unsigned long updateDelayedOperations();
    unsigned long doUpdateDelayedOperations();
    // Reports this area's rectangles in the next pass even when they did not change.
    void addToUpdateList();
    // Recomputes and, when changed, reports area's rectangles.
    unsigned long updateSingleArea(CViewArea* area);
    // Clips rect by this area's ancestors, skipping level of them.
    unsigned long clipAreaByParent(CRectangle& rect, int level);
    void setVisibility(bool value);
    void updateCumulativeVisibility();

    // --- Reading ---
    float getValue(Variable variable) const { return *variables[variable]; }
    int getVariableId(Variable variable) const { return variableIds[variable]; }
    bool isUsable() const { return usable; }
    CViewArea* getChild(int index) const { return static_cast<CViewArea*>(children[index]); }
    int getChildCount() const { return children.getCount(); }

    // --- Fields ---
    int32_t alignmentX = 0;
    int32_t alignmentY = 0;
    CArray<void*, 8 * static_cast<int>(sizeof(void*))> children;
    // Working programs of the arrangement pass: the part of the content box not yet taken.
    CExpression freeLeft;
    CExpression freeTop;
    CExpression freeWidth;
    CExpression freeHeight;
    CExpressionSystem* expressionSystem = nullptr;
    // The rectangles of the last report.
    CRectangle clipRect;
    bool scrollable = false;
    int32_t inlineAlignmentX = 0;
    int32_t inlineAlignmentY = 0;
    CArray<CInlineRow, 2 * static_cast<int>(sizeof(CInlineRow))> inlineRows;
    bool compactWidthAutomatic = true;
    bool compactHeightAutomatic = true;
    bool inlineChildsVertical = false;
    bool newInlineRow = false;
    bool scrollerFlag = false;
    bool changed = false;
    bool needsUpdate = false;
    bool visible = true;
    bool cumulativelyVisible = true;
    CViewArea* matchArea = nullptr;
    double minRatioX = DefaultMinRatio;
    double minRatioY = DefaultMinRatio;
    CViewAreaUpdateHandler* updateHandler = nullptr;
    CViewArea* parent = nullptr;
    CPlacement placement = PlacementNone;
    CViewArea* root = nullptr;
    SizeMode sizeModeX = SizeNone;
    SizeMode sizeModeY = SizeNone;
    float spreadBottom = 0.0f;
    float spreadLeft = 0.0f;
    float spreadRight = 0.0f;
    float spreadTop = 0.0f;
    CRectangle totalRect;
    int32_t unclipLevel = 0;
    int variableIds[kVariableCount];
    const float* variables[kVariableCount];

private:
    // The variables of one axis, for the code that works alike on both.
    struct CAxis {
        bool x;
        Variable position;      // left / top
        Variable size;          // width / height
        Variable innerStart;    // inner border left / top
        Variable innerEnd;      // inner border right / bottom
        Variable outerStart;    // outer border left / top
        Variable outerEnd;      // outer border right / bottom
        Variable compact;       // compact width / height
        Variable minimum;       // minimum width / height
        Variable allottedStart; // allotted left / top
        Variable allottedSize;  // allotted width / height
        Variable available;     // available width / height
        Variable virtualOffset; // virtual offset X / Y
        Variable virtualRatio;  // virtual ratio X / Y
        Variable scroller;      // scroller width / height
    };
    static const CAxis AxisX;
    static const CAxis AxisY;

    int id(Variable variable) const { return variableIds[variable]; }
    void permanent(Variable variable, double value);
    void setInnerBorder(Variable variable, double value);
    void assign(Variable variable, const CExpression& e);
    // Whether the arrangement places the child at all.
    static bool isArranged(const CViewArea* child) { return child->usable && child->cumulativelyVisible; }
    // A log line about this area ("text // debug name").
    void log(const CString& text) const;
    void logProgramTooLong(const char* what) const;
    // Writes the program of a percent, compact or balanced size on the axis: the
    // share of the available room less the outer margins, the compact size with
    // the inner margins (and the scroller), the parent's room shared among its
    // flow children less the margins. False, with nothing written, for the other
    // modes and for a balanced root area.
    bool writeRelativeSize(CExpressionWriter& w, const CAxis& axis, SizeMode mode, double value) const;
    void setSize(const CAxis& axis, SizeMode mode, double value);
    void setMinSize(const CAxis& axis, SizeMode mode, double value);
    void assignCompactSize(const CAxis& axis);
    bool calculateInlineRowsSize(CExpression& e, int reserve);
    bool calculateInlineRowMaxLength(CExpression& e, int reserve);
    void forgetMatches(CViewArea* gone);
    unsigned long doUpdateRound(bool& again);
    void changeCumulativeVisibility(bool value);
    // Queues the visible descendants for update: their clipping follows this
    // area's rectangles and inner borders, which are none of their own variables.
    void queueDescendantsForClipping(bool inPass);

    bool usable = true;
    // How many areas name this one as their match area.
    int32_t matchedByCount = 0;
};

} // namespace kor
