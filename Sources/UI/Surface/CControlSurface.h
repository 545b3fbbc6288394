#pragma once
// kor::CControlSurface, class tag "ui:control-surface": groups of points on a
// normalised plane (x and y 0 to 1, y upwards) mapped onto a rectangle of the
// view (graphRect), joined by segments, or, in the slider presentation
// ("is-slider-mode"), each editable point shown as a slider bar.
//
// What lives here so far:
// - the records and members, the configuration attributes that drawing and
//   hit testing read, the group and point storage (CControlSurface.cpp);
// - the active point's request and report, the redraw after a selection change
//   and "current-graph-point" (CControlSurfaceSelection.cpp);
// - hit testing, hover and selection (CControlSurfaceHitTest.cpp);
// - the graph rectangle, the display lists, the hairline views and drawing
//   (CControlSurfaceDrawing.cpp);
// - the published read-outs and the automatic scroll (CControlSurfaceReadouts.cpp).
// Coordinates: point values are normalised; draw point positions, rectangles and
// slider rectangles are view pixels (relative to the layout area); image positions
// and segment ends are window pixels (view pixels plus the area's origin).
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Text/CRectangle.h"
#include "Core/Text/CString.h"
#include "UI/Surface/CControlSurfaceRecords.h"
#include "UI/Views/CView.h"
#include "UI/Window/CDragInfo.h"

namespace kor {

class CColorSwatch;
class CRuler;

class CControlSurface : public CView {
public:
    // A position closer than this to either end of a segment does not hit it.
    static constexpr double MinDistToSegmentVertex = 12.0;
    // A segment is hit when the distance is below this.
    static constexpr double MaxDistToSegment = 4.0;
    // What the segment distance returns for a segment that cannot be hit.
    static constexpr double NoHitDistance = 10000000000.0;
    // The slider tables' size.
    static constexpr int MaxSliders = 30;
    // Image numbers of the image set, counted from the view's image range.
    static constexpr int ImageVerticalThumb = 100;
    static constexpr int ImageHorizontalThumb = 200;
    static constexpr int ImageBandHorizontal = 50;
    static constexpr int ImageBandVertical = 60;
    // The colour slots made by init: the rubber band's fill and the segments'
    // line (absolute palette names), and the slot the surface's images are tinted
    // through, which stays empty so that it resolves to the base colour name.
    static constexpr int SlotSelectBG = 0;
    static constexpr int SlotSelectLine = 1;
    static constexpr int SlotImage = 2;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrColorSwatch(CObject* object);
    static unsigned long _attrEditableGroup(CObject* object);
    static unsigned long _attrIsSliderMode(CObject* object);
    static unsigned long _onAutoScrollTimer(CObject* object);
    static unsigned long _onSelNext(CObject* object);
    static unsigned long _onSelPrev(CObject* object);

    ~CControlSurface() override;

    // --- Life and configuration (CControlSurface.cpp) ---
    unsigned long init() override;
    unsigned long initChilds() override;
    virtual unsigned long attrColorSwatch();
    virtual unsigned long attrEditableGroup();
    virtual unsigned long attrIsSliderMode();

    // --- Groups and points (CControlSurface.cpp) ---
    // Appends a group with the default record and the name; its index.
    int addGroup(const CString& name);
    int getGroupCount() const { return groups.getCount(); }
    CCSGroupStruct* getGroup(int group) const;
    void setGroupIsVisible(int group, bool value);
    void setGroupColorSwatch(int group, CColorSwatch* swatch);
    void setGroupIsEditable(int group, bool value);
    void setGroupIsDragSegments(int group, bool value);
    void setGroupIsVertical(int group, bool value);
    // Sets the group's pointCount and its drawing order (0 to count - 1).
    void setGroupPointCount(int group, int count);
    // The point, or null for an index that is not a valid point.
    CCSPointStruct* getPointStruct(const CCSPointIndex& index) const;
    bool isValidPoint(const CCSPointIndex& index) const;
    // The number shown beside a point, 0 for none.
    int getPointNumber(const CCSPointIndex& index) const;
    // Whether the group is editable and active (hit by the editable-only tests).
    bool isGroupEditableActive(int group) const;
    bool isSelected(const CCSPointIndex& index) const;
    bool isHovered(const CCSPointIndex& index) const;

    // --- The active point and redraws after selection changes (CControlSurfaceSelection.cpp) ---
    // Asks the selection ui-param of the point's group for the point (index + 1);
    // the report comes back through updateActivePoint.
    virtual void requestActivePoint(const CCSPointIndex& point, bool clearRequested);
    // The selection ui-param reported a point (invalid: no active point).
    unsigned long updateActivePoint(const CCSPointIndex& point);
    // Keeps, in order, only the valid entries of selectedPoints.
    void validateSelectedPoints();
    // The redraw after a hover, selection or value change.
    void calcWeakUpdates();
    unsigned long updateCurrentGraphPointAttr(bool force);
    // A position on the surface to the group's ui-param value (toParam) or back;
    // unchanged without a range object.
    double applyMinMax(bool isY, int group, double value, bool toParam) const;
    // The view's redraw-all request.
    void redrawWhole();
    // The layout area queued for the delayed layout update.
    void requestAreaUpdate();

    // --- Hit testing and selection (CControlSurfaceHitTest.cpp) ---
    int getNearestDrawPoint(double x, double y, bool editableOnly) const;
    static double getDistancePointToSegment(const CPoint& p, const CPoint& a, const CPoint& b, CPoint* projection);
    int getNearestSegment(double x, double y, bool editableOnly) const;
    CCSSegmentStruct* getEditableSegmentAt(double x, double y, CPoint& projection) const;
    const CCSPointIndex& getEditablePointAt(double x, double y) const;
    bool findSelectedPointsAt(double x, double y) const;
    void hoverAt(double x, double y);
    unsigned long selectPointAt(double x, double y, bool toggle, bool editableOnly);
    unsigned long handleSelectArea(double x, double y);
    void selectPoint(const CCSPointIndex& point);
    unsigned long selectNextActivePoint(int step);
    virtual unsigned long onSelNext();
    virtual unsigned long onSelPrev();

    // --- Layout and drawing (CControlSurfaceDrawing.cpp) ---
    unsigned long updateActualArea();
    // Gives graphRect to every ruler (vertical: its y range, else its x range) and
    // queues the rulers for layout.
    void updateRulers();
    unsigned long updateControlSurface();
    unsigned long updateHairlines();
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    void draw() override;
    // Sets the colour table's base colour name when it differs.
    void setBaseColorName(const CString& name);

    // --- Read-outs and the automatic scroll (CControlSurfaceReadouts.cpp) ---
    unsigned long updateExportedReadouts();
    void scrollToPointStart();
    void scrollToPoint(double x, double y, bool fromCurrent);
    unsigned long scrollToPointAdvance();
    virtual unsigned long onAutoScrollTimer();

    // --- Fields ---
    CCSPointIndex activePoint;
    CRectangle graphRect;
    CPoint scrollTarget;
    CObject* autoScrollTimer = nullptr;
    double controlPointsAlpha = 0.0;
    CDragInfo pointDrag;
    CStructArray<CCSDrawPoint, 8 * static_cast<int>(sizeof(void*))> drawPoints;
    CStructArray<CCSWeakUpdateStruct, 8 * static_cast<int>(sizeof(void*))> weakUpdates;
    int32_t editableGroup = -1;
    const CCSPointIndex noPoint;
    CArray<CCSGroupStruct*, 8 * static_cast<int>(sizeof(void*))> groups;
    CArray<CView*, 8 * static_cast<int>(sizeof(void*))> hairlines;
    CCSPointIndex hoverPoint;
    CInitArray<CCSPointIndex> hoverPoints;
    int32_t hoverSegment = -1;
    CCSPointIndex hoverSlider;
    int32_t isBandwidthMode = 0;
    int32_t isDrawMode = 0;
    int32_t isExportX = 0;
    int32_t isExportY = 0;
    int32_t isExportBw = 0;
    int32_t isSelectingArea = 0;
    int32_t isSliderMode = 0;
    int32_t isUseMargins = 0;
    CColorSwatch* colorSwatch = nullptr;
    int32_t maxPointNumberShown = 0;
    int32_t maxPointNumberShownGroups = 0;
    int32_t isScrolling = 0;
    int32_t isGraphPointDirty = 1;
    int32_t isSurfaceDirty = 0;
    int32_t isLastGroupVertical = 0;
    // The temporary point of the current press: neither drawn nor numbered.
    CCSPointIndex insertedPoint;
    CArray<CView*, 8 * static_cast<int>(sizeof(void*))> pointNumberViews;
    // The rulers of "ruler" and those of the hairline views; not owned.
    CArray<CRuler*, 8 * static_cast<int>(sizeof(void*))> rulers;
    int32_t pressSegment = -1;
    CCSPointIndex requestedActivePoint;
    CView* scrollerBaseViewX = nullptr;
    CView* scrollerBaseViewY = nullptr;
    CRectangle selectArea;
    int32_t selectAreaClipRegion = 0;
    CPointInt selectAreaImagePos[4];
    CPoint selectAnchor;
    CPoint selectCorner;
    CInitArray<CCSPointIndex> selectedPoints;
    CStructArray<CCSSegmentStruct, 8 * static_cast<int>(sizeof(void*))> segments;
    int32_t sliderCount = 0;
    CCSSliderBar sliderBars[MaxSliders];
    CPointInt sliderPositions[MaxSliders];
    CRectangle sliderRects[MaxSliders];
    CCSPointIndex sliderPoints[MaxSliders];

protected:
    CControlSurface();

private:
    // The colour names that the palette lacked, each logged once.
    CMap<CString, int32_t> reportedColorNames;
};

} // namespace kor
