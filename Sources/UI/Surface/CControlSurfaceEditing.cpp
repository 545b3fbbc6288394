// The control surface's edits of its bands: a point is element i of its group's
// band ui-params (x, y, bandwidth, filter mode, previous filter mode) and the
// count ui-param holds how many there are. Insertion (appended at a position, or
// inside the order on a segment), deletion (the last band moves into the gap),
// switching a band off and on, the point popup and its result, resets and the
// copy to another parameter group. Each edit is one named undo step of groupUndo.
#include <cmath>

#include "Core/Services/CLocalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/Surface/CControlSurfaceEditing")

namespace kor {

namespace {

double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// Half away from zero.
long roundMode(double v) {
    return std::lround(v);
}

// The default automation value of element i of the ui-param; 0 on a shared attribute.
double defaultValue(CUIParam* p, int i) {
    return p->bridge != nullptr ? p->bridge->getDefAutomationValue(p->element + i) : 0.0;
}

void setReal(CUIParam* p, int i, double v) {
    p->setRealValue(i, &v);
}

void setAutomation(CUIParam* p, int i, double v) {
    p->setAutomationValue(i, &v);
}

// A real value of the ui-param as a normalised one, over its bridge's range
// (linear; the engine's answer brings the exact value).
double normalised(CUIParam* p, double real) {
    if (p->bridge == nullptr)
        return clamp01(real);
    const double lo = p->bridge->getMinValue(0), hi = p->bridge->getMaxValue(0);
    return hi > lo ? clamp01((real - lo) / (hi - lo)) : 0.0;
}

// The popup's leading items: the empty value, then the manual items (counted
// together by the list's last rebuild).
int leadingItemCount(const CValueList* list) {
    return list->manualCount;
}

} // namespace

unsigned long CControlSurface::_onReset(CObject* object) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->onReset())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CControlSurface::_onCopyGroup(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->onCopyGroup(args))
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

double CControlSurface::getFilterAutoType(int group, double x) {
    const CCSGroupStruct* g = getGroup(group);
    // Without an x ui-param there is no frequency to look up: no rule matches.
    if (g == nullptr || g->paramX == nullptr)
        return 0.0;
    const double shown = g->paramX->getDisplayValue(x, 0);
    if (!std::isfinite(shown) || std::fabs(shown) > 2147483647.0)
        return 0.0;
    const long v = std::lround(shown);
    for (int i = 0; i < addBandAutoTypes.getCount(); ++i) {
        const CAddBandAutoTypeStruct& rule = addBandAutoTypes[i];
        if (rule.min <= v && v <= rule.max)
            return rule.type;
    }
    return 0.0;
}

unsigned long CControlSurface::insertPointAt(int group, double x, double y, bool& isInserted,
                                             bool isTempPoint) {
    isInserted = false;
    if (group == -1)
        group = editableGroup;
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr)
        return 0;
    const double xn = (x - graphRect.x) / graphRect.width;
    const double yn = 1.0 + (graphRect.y - y) / graphRect.height;
    hoverPoints.setItemCount(0);
    hoverPoint = CCSPointIndex{};
    clearSelection();

    const int n = g->pointCount;
    auto join = [&](CUIParam* p) {
        if (!isTempPoint)
            groupUndo.registerParamChange(p);
    };
    if (CUIParam* p = g->paramX) {
        join(p);
        setAutomation(p, n, clamp01(applyMinMax(false, group, xn, true)));
    }
    if (CUIParam* p = g->paramY) {
        join(p);
        setAutomation(p, n, clamp01(applyMinMax(true, group, yn, true)));
    }
    // The new record's bandwidth, normalised.
    double newBandwidth = 0.0;
    if (CUIParam* p = g->paramBandwidth) {
        join(p);
        if (isTempPoint) {
            setReal(p, n, newPointBandwidth);
            newBandwidth = normalised(p, newPointBandwidth);
        } else {
            newBandwidth = defaultValue(p, n);
            setAutomation(p, n, newBandwidth);
        }
    }
    if (CUIParam* p = g->paramFilterMode) {
        join(p);
        if (g->paramX == nullptr)
            setAutomation(p, n, defaultValue(p, n));
        else if (isTempPoint && tempPointFilterMode != -1)
            setReal(p, n, tempPointFilterMode);
        else
            setReal(p, n, getFilterAutoType(group, applyMinMax(false, group, xn, true)));
    }
    if (CUIParam* p = g->paramPrevFilterMode) {
        join(p);
        setAutomation(p, n, defaultValue(p, n));
    }
    // The count from the points shown: the count ui-param shows the engine's
    // answer to the last write, which may not have come back yet.
    if (CUIParam* p = g->paramCount) {
        join(p);
        setReal(p, 0, n + 1.0);
    }
    if (!isTempPoint)
        groupUndo.submit(CString("Band add"));
    updateGroupPointsFromParams(group);
    // The engine confirms the new band later; until then its record stands for
    // it, so that the press that made a temporary band can select and drag it.
    if (g->pointCount == n && n < CCSGroupStruct::MaxPoints) {
        CCSPointStruct* p = g->getPoint(n);
        p->x = clamp01(xn);
        p->y = clamp01(yn);
        p->bandwidth = newBandwidth;
        g->pointCount = n + 1;
        reorderGroupPoints(group);
    }
    requestActivePoint(CCSPointIndex{group, n}, true);
    if (unsigned long error = updateControlSurface())
        return thisSource.at(m_fullName).passOn(error);
    isInserted = true;
    return 0;
}

unsigned long CControlSurface::insertPointOnSegment(const CCSSegmentStruct* segment, const CPoint& position) {
    CCSGroupStruct* g = getGroup(editableGroup);
    if (g == nullptr || segment == nullptr)
        return 0;
    const int n = g->pointCount;
    const int k = segment->to.point;
    if (k < 0 || k > n || n >= CCSGroupStruct::MaxPoints)
        return 0;
    const CCSPointStruct* from = getPointStruct(segment->from);
    const double xn = (position.x - graphRect.x) / graphRect.width;
    const double yn = 1.0 + (graphRect.y - position.y) / graphRect.height;
    const double xParam = clamp01(applyMinMax(false, editableGroup, xn, true));

    // A real insertion: every band from k on moves up one element, the count rises
    // by one, and the new band takes element k; the writes join the press's step.
    CArray<double, 32 * static_cast<int>(sizeof(double))> moved;
    auto shift = [&](CUIParam* p) {
        groupUndo.registerParamChange(p);
        moved.setItemCount(0);
        for (int i = k; i < n; ++i)
            moved.add(p->getAutomationValue(i));
        if (moved.getCount() > 0)
            p->setAutomationValues(k + 1, moved.getCount(), &moved[0]);
    };
    if (CUIParam* p = g->paramX) {
        shift(p);
        setAutomation(p, k, xParam);
    }
    if (CUIParam* p = g->paramY) {
        shift(p);
        setAutomation(p, k, clamp01(applyMinMax(true, editableGroup, yn, true)));
    }
    if (CUIParam* p = g->paramBandwidth) {
        shift(p);
        if (from != nullptr)
            setReal(p, k, from->bandwidth);
        else
            setAutomation(p, k, defaultValue(p, k));
    }
    if (CUIParam* p = g->paramFilterMode) {
        shift(p);
        if (g->paramX != nullptr)
            setReal(p, k, getFilterAutoType(editableGroup, xParam));
        else
            setAutomation(p, k, defaultValue(p, k));
    }
    if (CUIParam* p = g->paramPrevFilterMode) {
        shift(p);
        setAutomation(p, k, defaultValue(p, k));
    }
    if (CUIParam* p = g->paramCount) {
        groupUndo.registerParamChange(p);
        setReal(p, 0, n + 1.0);
    }

    // The records follow at once: the new one at k takes the looks of the
    // segment's start.
    CCSPointStruct record;
    if (from != nullptr) {
        record.bandwidth = from->bandwidth;
        record.color = from->color;
        record.kindImage = from->kindImage;
        record.isFixedX = from->isFixedX;
        record.isFixedY = from->isFixedY;
        record.x = xn;
        record.y = yn;
    }
    g->getPoint(n);
    g->points.insertAt(k, record);
    if (g->points.getCount() > CCSGroupStruct::MaxPoints)
        g->points.setItemCount(CCSGroupStruct::MaxPoints);
    hoverSegment = -1;
    updateGroupPointsFromParams(editableGroup);
    if (unsigned long error = updateControlSurface())
        return thisSource.at(m_fullName).passOn(error);
    requestAreaUpdate();
    return 0;
}

unsigned long CControlSurface::deletePoint(const CCSPointIndex& point, bool isTempPoint) {
    CCSGroupStruct* g = getGroup(point.group);
    // An index outside its group deletes nothing.
    if (g == nullptr || point.point < 0 || point.point >= g->pointCount)
        return 0;
    hoverPoints.setItemCount(0);
    hoverPoint = CCSPointIndex{};
    clearSelection();
    const int n = g->pointCount;
    for (CUIParam* p :
         {g->paramX, g->paramY, g->paramBandwidth, g->paramFilterMode, g->paramPrevFilterMode}) {
        if (p == nullptr)
            continue;
        if (!isTempPoint)
            groupUndo.registerParamChange(p);
        setAutomation(p, point.point, p->getAutomationValue(n - 1));
    }
    // The count from the points shown, as the insertion writes it: a temporary
    // band removed before the engine confirmed it must not take a real band along.
    if (CUIParam* p = g->paramCount) {
        if (!isTempPoint)
            groupUndo.registerParamChange(p);
        setReal(p, 0, n - 1.0);
    }
    if (!isTempPoint)
        groupUndo.submit(CString("Band remove"));
    updateGroupPointsFromParams(point.group);
    return 0;
}

unsigned long CControlSurface::deleteEditablePoint(const CCSPointIndex& point) {
    if (editableGroup == -1 || point.group != editableGroup || point.point < 0)
        return 0;
    const CCSPointStruct* p = getPointStruct(point);
    if (p == nullptr || !p->isEraseable)
        return 0;
    if (unsigned long error = deletePoint(point, false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CControlSurface::togglePointFilterMode(const CCSPointIndex& point, bool isEnableOnly) {
    CCSGroupStruct* g = getGroup(point.group);
    if (g == nullptr || g->paramFilterMode == nullptr || g->paramPrevFilterMode == nullptr)
        return;
    const double cur = g->paramFilterMode->getRealValue(point.point);
    const double prev = g->paramPrevFilterMode->getRealValue(point.point);
    groupUndo.registerParamChange(g->paramFilterMode);
    if (roundMode(cur) != 0) {
        if (isEnableOnly)
            return;
        groupUndo.registerParamChange(g->paramPrevFilterMode);
        setReal(g->paramPrevFilterMode, point.point, cur);
        setReal(g->paramFilterMode, point.point, 0.0);
    } else {
        if (roundMode(prev) != 0) {
            setReal(g->paramFilterMode, point.point, prev);
        } else {
            const CCSPointStruct* p = getPointStruct(point);
            const double x = p != nullptr ? p->x : 0.0;
            setReal(g->paramFilterMode, point.point,
                    getFilterAutoType(point.group, applyMinMax(false, point.group, x, true)));
        }
        if (unsigned long error = updateCurrentGraphPointAttr(true)) {
            CErrorCodeInfo::fromCode(error)->echoLines();
            CErrorCodeInfo::release(error);
        }
    }
    groupUndo.submit(CString("Filter type change"));
}

void CControlSurface::resetGroupPoint(const CCSPointIndex& point) {
    if (!isValidPoint(point))
        return;
    const CCSGroupStruct* g = groups[point.group];
    for (CUIParam* p : {g->paramX, g->paramY, g->paramBandwidth, g->paramFilterMode, g->paramPrevFilterMode})
        if (p != nullptr)
            p->reset(point.point);
}

unsigned long CControlSurface::onReset() {
    for (int i = 0; i < groups.getCount(); ++i) {
        const CCSGroupStruct* g = groups[i];
        if (g->isInactive)
            continue;
        for (CUIParam* p : {g->paramX, g->paramY, g->paramBandwidth, g->paramFilterMode,
                            g->paramPrevFilterMode, g->paramCount})
            if (p != nullptr)
                p->reset(-1);
    }
    return 0;
}

unsigned long CControlSurface::onCopyGroup(CMap<CString, CAttribute>& args) {
    int target = -1;
    if (const auto* node = args.findNode(CString("text"))) {
        int value = 0;
        if (node->value.getInt(value))
            target = value - 1;
    }
    for (int i = 0; i < groups.getCount(); ++i) {
        const CCSGroupStruct* g = groups[i];
        if (!g->isEditable || g->isInactive)
            continue;
        for (CUIParam* p : {g->paramCount, g->paramX, g->paramY, g->paramBandwidth, g->paramFilterMode,
                            g->paramPrevFilterMode})
            if (p != nullptr) {
                p->copyToGroup(target);
                break;
            }
    }
    return 0;
}

unsigned long CControlSurface::showPopupForPointAt(double x, double y) {
    if (isSliderMode)
        return 0;
    const int d = getNearestDrawPoint(x, y, true);
    if (d < 0)
        return 0;
    const CCSPointIndex pointed = drawPoints[d].point;
    const CCSGroupStruct* g = getGroup(pointed.group);
    if (g == nullptr || g->filterModeValueList.empty())
        return 0;
    clearSelection();
    if (unsigned long error = selectPointAt(x, y, false, true))
        return thisSource.at(m_fullName).passOn(error);

    const double scale = LocalSettings.getScale();
    const double ox = viewArea != nullptr ? viewArea->totalRect.x : 0.0;
    const double oy = viewArea != nullptr ? viewArea->totalRect.y : 0.0;
    CMap<CString, CAttribute> map;
    map.insertNode(CString("popup-tag"))->value.setString(CString("ui:window-app-popup-list"));
    map.insertNode(CString("is-manual-coords"))->value.setInt(1);
    map.insertNode(CString("is-popup-toggle-always-create"))->value.setInt(1);
    map.insertNode(CString("shift-x"))->value.setDouble((x + ox) / scale);
    map.insertNode(CString("shift-y"))->value.setDouble((y + oy) / scale);
    map.insertNode(CString("popup-inner-border"))->value.setString(CString("LR6"));
    map.insertNode(CString("popup-text-source"))->value.setString(g->filterModeValueList);
    if (selectedPoints.getCount() == 1 && g->paramFilterMode != nullptr)
        if (const auto* list = dynamic_cast<const CValueList*>(findObjectInternal(g->filterModeValueList))) {
            const CCSPointIndex only = selectedPoints[0];
            map.insertNode(CString("selected-item"))
                ->value.setInt(static_cast<int>(roundMode(g->paramFilterMode->getRealValue(only.point))) +
                               leadingItemCount(list));
        }
    if (unsigned long error = runEvent(CString("popup-toggle"), map))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CControlSurface::onPopupResult(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CView::onPopupResult(args))
        return thisSource.at(m_fullName).passOn(error);
    // Nothing selected: nothing to apply the choice to (no popup names a group to
    // insert into).
    if (selectedPoints.getCount() == 0)
        return 0;
    const int index = argInt(args, "index", 0);
    const CInitArray<CCSPointIndex> chosen = selectedPoints;
    for (int i = 0; i < chosen.getCount(); ++i) {
        const CCSPointIndex point = chosen[i];
        if (!isValidPoint(point))
            continue;
        CCSGroupStruct* g = groups[point.group];
        if (g->paramFilterMode == nullptr)
            continue;
        const auto* list = dynamic_cast<const CValueList*>(findObjectInternal(g->filterModeValueList));
        if (list == nullptr)
            continue;
        const int r = index - leadingItemCount(list);
        if (r == -2) {
            if (unsigned long error = deletePoint(point, false))
                return thisSource.at(m_fullName).passOn(error);
            return 0;
        }
        if (r >= 0) {
            groupUndo.registerParamChange(g->paramFilterMode);
            setReal(g->paramFilterMode, point.point, r);
            groupUndo.submit(CString());
        }
    }
    return 0;
}

} // namespace kor
