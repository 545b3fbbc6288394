#pragma once
// kor::CControlSurface, class tag "ui:control-surface": groups of points on a
// normalised plane (x and y 0 to 1, y upwards) mapped onto a rectangle of the
// view (graphRect), joined by segments, or, in the slider presentation
// ("is-slider-mode"), each editable point shown as a slider bar.
//
// What lives here so far:
// - the records and members, the configuration by attributes and events, the
//   timers, the group and point storage (CControlSurface.cpp); the group objects
//   are CControlSurfaceGroup;
// - the binding to the groups' ui-params: reports read into points, the range
//   objects' mapping, point counts and order, the write queues and their flush
//   into the gesture's undo step, selection memory per parameter group
//   (CControlSurfaceParams.cpp);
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
#include "UI/Binding/CUIParamGroupUndo.h"
#include "UI/Surface/CControlSurfaceRecords.h"
#include "UI/Views/CView.h"
#include "UI/Window/CDragInfo.h"

namespace kor {

class CAudioInterfaceClient;
class CColorSwatch;
class CGlobalSettings;
class CMinMax;
class CRuler;
class CUIParam;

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
    static unsigned long _attrUpdateFPS(CObject* object);
    static unsigned long _onAutoScrollTimer(CObject* object);
    static unsigned long _onMinMaxUpdate(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onSelNext(CObject* object);
    static unsigned long _onSelPrev(CObject* object);
    static unsigned long _onUpdateTimer(CObject* object);
    static unsigned long _onUnholdTimer(CObject* object);
    static unsigned long _onReset(CObject* object);
    static unsigned long _onCopyGroup(CObject* object, CMap<CString, CAttribute>& args);

    // The rules of "add-band-auto-types": the items between commas, three at a
    // time (min, max, type); a trailing one or two items are ignored.
    static void parseAddBandAutoTypes(const CString& text, CStructArray<CAddBandAutoTypeStruct, 32>& rules);
    // One item of those rules as an integer: an optional "-", then "0x", "0X", "#"
    // or "$" for hexadecimal, a leading "0" for octal, else decimal; anything else
    // gives 0.
    static int parseRuleInteger(const CString& item);

    ~CControlSurface() override;

    // --- Life and configuration (CControlSurface.cpp) ---
    unsigned long init() override;
    unsigned long initChilds() override;
    virtual unsigned long attrColorSwatch();
    virtual unsigned long attrEditableGroup();
    virtual unsigned long attrIsSliderMode();
    virtual unsigned long attrUpdateFPS();

    // --- Groups and points (CControlSurface.cpp) ---
    // Appends a group with the default record and the name; its index.
    int addGroup(const CString& name);
    int getGroupCount() const { return groups.getCount(); }
    CCSGroupStruct* getGroup(int group) const;
    void setGroupIsVisible(int group, bool value);
    void setGroupColorSwatch(int group, CColorSwatch* swatch);
    void setGroupIsEditable(int group, bool value);
    void setGroupIsDragSegments(int group, bool value);
    // Both reorder a sorted group's points when the flag changed.
    void setGroupIsVertical(int group, bool value);
    void setGroupIsSorted(int group, bool value);
    // linkedGroup := the first group of that name, -1 for none.
    void setGroupLinkedGroup(int group, const CString& name);
    // Sets one field of a group's record; true when the group exists and the
    // field changed, for the caller to redraw or reorder.
    template <class T> bool changeGroupField(int group, T CCSGroupStruct::*field, T value) {
        CCSGroupStruct* g = getGroup(group);
        if (g == nullptr || g->*field == value)
            return false;
        g->*field = value;
        return true;
    }
    // The parameter group that the group's x (else y) ui-param follows; -1 for none.
    int getAudioGroup(int group) const;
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
    // The view's redraw-all request.
    void redrawWhole();
    // The layout area queued for the delayed layout update.
    void requestAreaUpdate();

    // --- The groups' ui-params (CControlSurfaceParams.cpp) ---
    // The group is inactive while one of its x, y, bandwidth or filter-mode
    // ui-params is.
    void activateParam(int group, CUIParam* param);
    void deactivateParam(int group, CUIParam* param);
    // A report of the ui-param: elements offset..offset + count - 1 changed (count
    // 0 or below: all of them).
    unsigned long updateParamState(int group, CUIParam* param, int offset, int count);
    // Reorders the group and reads every ui-param of it again; a failure is logged.
    void updateGroupPointsFromParams(int group);
    // The group's pointCount (held to 0..256); the points gained are read from the
    // x, y and bandwidth ui-params.
    unsigned long setGroupPointCount(int group, int count);
    // The group's points replaced by a rebuild of its definitions; positions that
    // no fixed definition gives survive.
    void setGroupPoints(int group, const CCSPointArray& points);
    // pointOrder: the point indices, by position along the group's axis when sorted.
    void reorderGroupPoints(int group);
    // A group's range objects, listened to for "min-max-update".
    void setGroupMinMaxX(int group, CMinMax* range);
    void setGroupMinMaxY(int group, CMinMax* range);
    virtual unsigned long onMinMaxUpdate(CMap<CString, CAttribute>& args);
    // A position on the surface to the group's ui-param value (toParam) or back,
    // through the group's range object; unchanged without one or for a range that
    // cannot be mapped. Never NaN or infinite for finite input.
    double applyMinMax(bool isY, int group, double value, bool toParam) const;
    // Marks a point, or a whole group, to be sent by the next flush.
    void updateGroupPoint(const CCSPointIndex& point);
    void updateGroup(int group);
    // Sends the marked points and the collected moves, each ui-param's consecutive
    // elements in one write, every ui-param registered with groupUndo.
    unsigned long sendGroupUpdates();
    virtual unsigned long onUpdateTimer();

    // --- Hit testing and selection (CControlSurfaceHitTest.cpp) ---
    int getNearestDrawPoint(double x, double y, bool editableOnly) const;
    static double getDistancePointToSegment(const CPoint& p, const CPoint& a, const CPoint& b,
                                            CPoint* projection);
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

    // --- The pointer (CControlSurfaceMouse.cpp) ---
    unsigned long onMousePress(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseMove(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseRelease(CMap<CString, CAttribute>& args) override;
    unsigned long onMousePressR(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseReleaseR(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseWheel(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseEnter() override;
    unsigned long onMouseExit() override;
    virtual unsigned long onUnholdTimer();
    // One step of a point or segment drag.
    void handlePointDrag(double x, double y, bool recordLinkedMoves, bool precise, bool holdCursor);
    unsigned long startBandwidthMode();
    unsigned long handleBandwidthMode(double x, double y, bool precise);
    void stopBandwidthMode();
    // One step of a right-button stroke over slider bars.
    void handleDrawMode(double x, double y);
    // The slider under (x, y) back to its defaults, with alsoLinked the same point
    // of the linked group too.
    void resetSliderAt(double x, double y, bool alsoLinked);
    // Holds the editable groups' ui-params' updates for the gesture; the release
    // ends the hold 0.2 s later through "unhold-timer".
    void holdEditableGroups();
    unsigned long unholdEditableGroups();
    unsigned long doUnholdEditableGroups();
    // The view position of the point under the drag; false when there is none.
    bool getDragElementCoords(CPoint& out) const;
    // The point of the drag element (a draw point, or a segment's start).
    CCSPointIndex getDragElementPoint() const;
    // Empties the selection, asks for no active point and redraws.
    void clearSelection();

    // --- Point editing (CControlSurfaceEditing.cpp) ---
    // Appends a point at the view position (x, y) to the group (-1: the editable
    // group); isInserted tells whether one was added.
    unsigned long insertPointAt(int group, double x, double y, bool& isInserted, bool isTempPoint);
    // Inserts a point at the view position on the segment: the count rises by one
    // and every band value from the segment's end on moves up by one.
    unsigned long insertPointOnSegment(const CCSSegmentStruct* segment, const CPoint& position);
    unsigned long deletePoint(const CCSPointIndex& point, bool isTempPoint);
    unsigned long deleteEditablePoint(const CCSPointIndex& point);
    void togglePointFilterMode(const CCSPointIndex& point, bool isEnableOnly);
    // The filter type of a new band at the x ui-param's automation value x.
    double getFilterAutoType(int group, double x);
    void resetGroupPoint(const CCSPointIndex& point);
    virtual unsigned long onReset();
    virtual unsigned long onCopyGroup(CMap<CString, CAttribute>& args);
    unsigned long showPopupForPointAt(double x, double y);
    unsigned long onPopupResult(CMap<CString, CAttribute>& args) override;

    // --- Fields ---
    CCSPointIndex activePoint;
    CRectangle graphRect;
    CPoint scrollTarget;
    CStructArray<CAddBandAutoTypeStruct, 32> addBandAutoTypes;
    // Where and into which group the point popup inserts while nothing is
    // selected; -1: no group.
    CPoint popupPos;
    int32_t popupGroup = -1;
    CObject* autoScrollTimer = nullptr;
    double controlPointsAlpha = 0.0;
    // The parameter group that selectedPoints belongs to.
    int32_t selectionParamGroup = 0;
    CDragInfo pointDrag;
    CStructArray<CCSDrawPoint, 8 * static_cast<int>(sizeof(void*))> drawPoints;
    CStructArray<CCSWeakUpdateStruct, 8 * static_cast<int>(sizeof(void*))> weakUpdates;
    int32_t editableGroup = -1;
    const CCSPointIndex noPoint;
    // "ui.global-settings"; not owned.
    CGlobalSettings* globalSettings = nullptr;
    CArray<CCSGroupStruct*, 8 * static_cast<int>(sizeof(void*))> groups;
    CArray<CView*, 8 * static_cast<int>(sizeof(void*))> hairlines;
    CCSPointIndex hoverPoint;
    CInitArray<CCSPointIndex> hoverPoints;
    int32_t hoverSegment = -1;
    CCSPointIndex hoverSlider;
    // "interface-client"; not owned.
    CAudioInterfaceClient* interfaceClient = nullptr;
    int32_t isBandwidthMode = 0;
    int32_t isDblClickAddPoint = 0;
    int32_t isDrawMode = 0;
    int32_t isExportX = 0;
    int32_t isExportY = 0;
    int32_t isExportBw = 0;
    int32_t isSelectingArea = 0;
    int32_t isSliderMode = 0;
    int32_t isUseMargins = 0;
    CInitArray<CCSMoveStruct> pendingMoves;
    CColorSwatch* colorSwatch = nullptr;
    int32_t maxPointNumberShown = 0;
    int32_t maxPointNumberShownGroups = 0;
    int32_t isScrolling = 0;
    int32_t isGraphPointDirty = 1;
    int32_t isSurfaceDirty = 0;
    // Gathers the ui-param writes of one gesture into one undo step.
    CUIParamGroupUndo groupUndo;
    int32_t isLastGroupVertical = 0;
    double newPointBandwidth = 0.5;
    int32_t tempPointFilterMode = 0;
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
    // The selection of each parameter group seen, saved when another became current.
    CMap<int, CInitArray<CCSPointIndex>> paramGroupSelections;
    CStructArray<CCSSegmentStruct, 8 * static_cast<int>(sizeof(void*))> segments;
    int32_t sliderCount = 0;
    CCSSliderBar sliderBars[MaxSliders];
    CPointInt sliderPositions[MaxSliders];
    CRectangle sliderRects[MaxSliders];
    CCSPointIndex sliderPoints[MaxSliders];
    // Groups all of whose points, and per group the points, the next flush sends.
    CMap<int, bool> pendingGroupUpdates;
    CMap<int, CMap<int, bool>> pendingPointUpdates;
    // The "core:timer" child "update-timer" while "update-fps" is above 0.
    CObject* updateTimer = nullptr;

    // The pointer's gesture state.
    int32_t isPressed = 0;
    int32_t isShiftAtPress = 0;
    int32_t hadSelectionAtPress = 0;
    int32_t isElementDrag = 0;
    int32_t isDragStarted = 0;
    int32_t isResetClick = 0;
    CDragInfo bandwidthDrag;
    // The draw point (or, with dragIsSegment, the segment) under the press; -1: none.
    int32_t dragElement = -1;
    int32_t dragIsSegment = 0;
    // The press position minus the element's position, view pixels.
    CPoint dragOffset;
    // Of each selected point at the press (x, y) and at the start of the
    // bandwidth mode, in selection order.
    CInitArray<CPoint> dragStartPositions;
    CInitArray<double> dragStartBandwidths;
    CPoint drawModeLastPos;
    // The selection before the press.
    CInitArray<CCSPointIndex> pressSelection;
    // The ui-params the gesture registered with groupUndo; not owned.
    CArray<CUIParam*, 8 * static_cast<int>(sizeof(void*))> gestureParams;
    // The "core:timer" child "unhold-timer" between a gesture's end and its tick.
    CObject* unholdTimer = nullptr;

protected:
    CControlSurface();

private:
    // The colour names that the palette lacked, each logged once.
    CMap<CString, int32_t> reportedColorNames;
};

} // namespace kor
