#pragma once
// The records of the control surface: a point's address, a point, a group of
// points, a segment between two points, a drawn point and a slider bar.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Text/CRectangle.h"
#include "Core/Text/CString.h"

namespace kor {

class CColorSwatch;
class CMinMax;
class CUIParam;

// The address of one point: a group index and a point index; {-1, -1} is none.
struct CCSPointIndex {
    int32_t group = -1;
    int32_t point = -1;

    bool operator==(const CCSPointIndex& other) const { return group == other.group && point == other.point; }
    bool operator!=(const CCSPointIndex& other) const { return !(*this == other); }
};

// One point: normalised position (x 0 left to 1 right, y 0 bottom to 1 top) and looks.
struct CCSPointStruct {
    double bandwidth = 0.0;
    int32_t color = 0;
    // The image base of the point's kind: 0 for "point", 3 for "anchor".
    int32_t kindImage = 0;
    int32_t isEraseable = 1;
    int32_t isFixedX = 0;
    int32_t isFixedY = 0;
    double x = 0.0;
    double y = 0.0;
};

// A group's point storage.
using CCSPointArray = CInitArray<CCSPointStruct, 2 * static_cast<int>(sizeof(CCSPointStruct))>;

// One group of points, owned by the surface.
struct CCSGroupStruct {
    // The most points a group holds: counts are held to 0..MaxPoints and the
    // storage never grows past it.
    static constexpr int MaxPoints = 256;

    // Point i of the storage, grown first (by doubling plus one) up to i + 1 points,
    // the new points copies of defaultPoint. i is not checked against pointCount;
    // null for an i outside 0..MaxPoints - 1.
    CCSPointStruct* getPoint(int i);

    CColorSwatch* colorSwatch = nullptr;
    CCSPointStruct defaultPoint;
    CString filterModeValueList;
    int32_t isInactive = 0;
    int32_t isDragSegments = 0;
    int32_t isEditable = 0;
    int32_t isSorted = 0;
    int32_t isVertical = 0;
    int32_t isVisible = 1;
    int32_t linkedGroup = -1;
    double minDistance = -1.0;
    // Range objects of x, y and the alternative y read-out; not owned.
    CMinMax* minMaxX = nullptr;
    CMinMax* minMaxY = nullptr;
    CMinMax* minMaxYAlt = nullptr;
    CString name;
    int32_t pointCount = 0;
    // Point indices in drawing order; consecutive entries are joined by segments.
    CArray<int32_t> pointOrder;
    CUIParam* paramCount = nullptr;
    CUIParam* paramX = nullptr;
    CUIParam* paramY = nullptr;
    CUIParam* paramBandwidth = nullptr;
    CUIParam* paramFilterMode = nullptr;
    CUIParam* paramPrevFilterMode = nullptr;
    CUIParam* paramSel = nullptr;
    CUIParam* paramReset = nullptr;
    CCSPointArray points;
};

// A segment between two consecutive points of a group; points holds its two ends
// in window pixels.
struct CCSSegmentStruct {
    CCSPointIndex from;
    CCSPointIndex to;
    CInitArray<CPoint, 32> points;
};

// One drawn point, made by the rebuild of the display lists.
struct CCSDrawPoint {
    // The centre, view pixels.
    CPoint position;
    CString colorName;
    // Where the image is drawn, rounded window pixels.
    CPointInt imagePos;
    int32_t image = 0;
    CCSPointIndex point;
    // The hit rectangle, view pixels.
    CRectangle rect;
};

// One slider bar of the slider presentation.
struct CCSSliderBar {
    int32_t image = 0;
    // The far end (right of a horizontal bar, bottom of a vertical one), window pixels.
    CPointInt start;
    // The clip region of the bar's body, 0 until made.
    int32_t clipRegion = 0;
    // The near end, window pixels.
    CPointInt end;
};

// A rule picking the filter type of a newly inserted band: a band whose frequency
// lies in min..max gets type.
struct CAddBandAutoTypeStruct {
    int32_t type = 0;
    int32_t min = 0;
    int32_t max = 0;
};

// A relative move of one point collected during a drag: offsets in normalised
// ui-param units, sent by the next flush.
struct CCSMoveStruct {
    double dx = 0.0;
    double dy = 0.0;
    int32_t hasX = 0;
    int32_t hasY = 0;
    CCSPointIndex point;
};

// The state of a draw point when the slider presentation last compared it.
struct CCSWeakUpdateStruct {
    CPoint position;
    CCSPointIndex point;
    int32_t isHovered = 0;
    int32_t isSelected = 0;
};

} // namespace kor
