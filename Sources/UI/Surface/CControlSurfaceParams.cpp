// The control surface's binding to its groups' ui-params. Point i of a group is
// element i of the group's x, y and bandwidth ui-params; the count ui-param gives
// the number of points. Reading: a report of a ui-param updates the points, the
// point count, the group's activity and the selection of the current parameter
// group. Writing: edits mark points or whole groups, and a flush (the update
// timer's tick, the end of a gesture) sends them, each ui-param's consecutive
// elements in one write, registered with the gesture's undo step.
//
// x and y are exchanged with the ui-params through the group's range objects: the
// x axis is logarithmic between the display values of the ui-param's two ends,
// the y axis linear about the middle.
#include <cmath>
#include <limits>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/Surface/CControlSurfaceParams")

namespace kor {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr int kMaxPoints = CCSGroupStruct::MaxPoints;

double clamp01(double value) {
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

bool equal(double a, double b) {
    return std::fabs(a - b) <= kEpsilon;
}

// A reported value as a whole number within -limit..limit; a value that is no
// finite number gives 0.
long roundHeld(double value, double limit) {
    if (!std::isfinite(value))
        return 0;
    return std::lround(value < -limit ? -limit : (value > limit ? limit : value));
}

// The values one flush sends: per ui-param, element to normalised value, the
// ui-params in group order and in each group x, y, bandwidth, so that the
// order of the writes (and the names of the undo steps, which follow it) does
// not depend on where the ui-params lie in memory.
enum { kSlotX, kSlotY, kSlotBandwidth, kSlotCount };
struct CGatheredParam {
    CUIParam* param = nullptr;
    CMap<int, double> elements;
};
using CGathered = CMap<int, CGatheredParam>;

void gather(CGathered& values, int group, int slot, CUIParam* param, int element, double value) {
    if (param == nullptr || !std::isfinite(value))
        return;
    CGatheredParam& entry = values.insertNode(group * kSlotCount + slot)->value;
    entry.param = param;
    entry.elements.insertNode(element)->value = value;
}

} // namespace

// --- Activity ---

void CControlSurface::activateParam(int group, CUIParam*) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr)
        return;
    g->isInactive = 0;
    for (CUIParam* param :
         {g->paramX, g->paramY, g->paramBandwidth, g->paramFilterMode, g->paramPrevFilterMode})
        if (param != nullptr && !param->checkActiveState()) {
            g->isInactive = 1;
            break;
        }
    requestAreaUpdate();
}

void CControlSurface::deactivateParam(int group, CUIParam*) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr)
        return;
    g->isInactive = 1;
    requestAreaUpdate();
}

// --- Reading ---

unsigned long CControlSurface::updateParamState(int group, CUIParam* param, int offset, int count) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr || param == nullptr)
        return 0;

    // The selection belongs to the parameter group the ui-params follow: each
    // parameter group keeps its own.
    if (g->isEditable && param->group != selectionParamGroup) {
        paramGroupSelections.insertNode(selectionParamGroup)->value = selectedPoints;
        selectionParamGroup = param->group;
        auto* saved = paramGroupSelections.insertNode(selectionParamGroup);
        selectedPoints = saved->value;
        validateSelectedPoints();
        requestAreaUpdate();
    }

    if (param == g->paramCount) {
        // An inactive count ui-param leaves the count to the group's own points
        // (its "ui:cs-point" definitions), which its rebuild has just set.
        if (!param->checkActiveState())
            return 0;
        const long n = roundHeld(param->getRealValue(0), kMaxPoints);
        if (unsigned long error = setGroupPointCount(group, static_cast<int>(n)))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    if (param == g->paramSel) {
        const long m = roundHeld(param->getRealValue(0), 1.0e6);
        if (unsigned long error = updateActivePoint(CCSPointIndex{group, static_cast<int32_t>(m - 1)}))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = updateExportedReadouts())
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    if (param == g->paramFilterMode)
        if (unsigned long error = updateCurrentGraphPointAttr(false))
            return thisSource.at(m_fullName).passOn(error);

    // The elements to read. Elements past the point count are read into the
    // storage too (it grows on demand), but never past its limit.
    long long first = 0;
    long long last = g->pointCount - 1;
    if (count > 0 && offset >= 0) {
        first = offset;
        last = static_cast<long long>(offset) + count - 1;
        if (last >= g->pointCount) {
            first = 0;
            last = g->pointCount - 1;
        }
    } else if (count <= 0) {
        const bool shared = param->bridge == nullptr;
        int n = 1;
        if (!shared)
            n = param->checkActiveState() ? param->bridge->getElementCount(param->group) : 0;
        if (n > g->pointCount)
            last = shared ? 0 : n - 1;
    }
    if (last > kMaxPoints - 1)
        last = kMaxPoints - 1;

    const bool isX = param == g->paramX && param != g->paramY;
    const bool isY = !isX && param == g->paramY;
    const bool isBandwidth = !isX && !isY && param == g->paramBandwidth;
    if (isX || isY || isBandwidth) {
        const double lo = isBandwidth ? 0.0 : applyMinMax(isY, group, 0.0, false);
        const double hi = isBandwidth ? 0.0 : applyMinMax(isY, group, 1.0, false);
        for (long long i = first; i <= last; ++i) {
            const double v = param->getAutomationValue(static_cast<int>(i));
            CCSPointStruct* p = g->getPoint(static_cast<int>(i));
            if (p == nullptr || !std::isfinite(v))
                continue;
            if (isBandwidth) {
                p->bandwidth = v;
                continue;
            }
            double& coordinate = isY ? p->y : p->x;
            const double old = coordinate;
            const double w = clamp01(applyMinMax(isY, group, v, false));
            // A position beyond an end of the ui-param's range is not pulled back
            // to that end by a report of the end's value.
            if ((old > hi && equal(w, hi)) || (old < lo && equal(w, lo)))
                continue;
            coordinate = w;
        }
    }

    if (unsigned long error = updateExportedReadouts())
        return thisSource.at(m_fullName).passOn(error);
    calcWeakUpdates();
    reorderGroupPoints(group);
    requestAreaUpdate();
    scrollToPointStart();
    return 0;
}

void CControlSurface::updateGroupPointsFromParams(int group) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr)
        return;
    reorderGroupPoints(group);
    for (CUIParam* param : {g->paramCount, g->paramX, g->paramY, g->paramBandwidth, g->paramFilterMode,
                            g->paramPrevFilterMode}) {
        if (param == nullptr)
            continue;
        if (unsigned long error = updateParamState(group, param, 0, 0)) {
            CErrorCodeInfo::fromCode(error)->echoLines();
            CErrorCodeInfo::release(error);
        }
    }
    requestAreaUpdate();
}

unsigned long CControlSurface::setGroupPointCount(int group, int count) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr)
        return 0;
    const int old = g->pointCount;
    g->pointCount = count < 0 ? 0 : (count > kMaxPoints ? kMaxPoints : count);
    if (g->pointCount > old) {
        for (CUIParam* param : {g->paramX, g->paramY, g->paramBandwidth}) {
            if (param == nullptr)
                continue;
            if (unsigned long error = updateParamState(group, param, old, g->pointCount - old))
                return thisSource.at(m_fullName).passOn(error);
        }
    }
    reorderGroupPoints(group);
    requestAreaUpdate();
    return 0;
}

void CControlSurface::setGroupPoints(int group, const CCSPointArray& points) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr)
        return;
    CCSPointArray old = g->points;
    g->points = points;
    for (int i = 0; i < old.getCount() && i < g->points.getCount(); ++i) {
        if (!g->points[i].isFixedX)
            g->points[i].x = old[i].x;
        if (!g->points[i].isFixedY)
            g->points[i].y = old[i].y;
    }
    hoverPoints.setItemCount(0);
    hoverPoint = CCSPointIndex{};
    isGraphPointDirty = 1;
    redrawWhole();
    validateSelectedPoints();

    if (isValidPoint(activePoint)) {
        selectedPoints.addUnique(activePoint);
    } else if (activePoint.group != -1 && activePoint.point != -1) {
        // The active point is gone: remember it and clear the selection ui-param.
        requestedActivePoint = activePoint;
        requestActivePoint(noPoint, false);
    } else if (isValidPoint(requestedActivePoint)) {
        requestActivePoint(requestedActivePoint, false);
    }
    updateGroupPointsFromParams(group);
}

void CControlSurface::reorderGroupPoints(int group) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr)
        return;
    g->pointOrder.setItemCount(0);
    for (int i = 0; i < g->pointCount; ++i) {
        g->pointOrder.add(i);
        if (!g->isSorted)
            continue;
        // Insertion by key keeps equal keys in ascending point order.
        auto key = [&](int index) {
            const CCSPointStruct* p = g->getPoint(index);
            return g->isVertical ? p->y : p->x;
        };
        const double k = key(i);
        int at = g->pointOrder.getCount() - 1;
        while (at > 0 && key(g->pointOrder[at - 1]) > k) {
            g->pointOrder[at] = g->pointOrder[at - 1];
            --at;
        }
        g->pointOrder[at] = i;
    }
}

// --- Range objects ---

namespace {

// Whether any group other than `except` (axis `exceptY`) follows the range.
bool isRangeUsed(const CArray<CCSGroupStruct*, 8 * static_cast<int>(sizeof(void*))>& groups,
                 const CMinMax* range, int except, bool exceptY) {
    for (int g = 0; g < groups.getCount(); ++g) {
        if (groups[g]->minMaxX == range && !(g == except && !exceptY))
            return true;
        if (groups[g]->minMaxY == range && !(g == except && exceptY))
            return true;
    }
    return false;
}

} // namespace

void CControlSurface::setGroupMinMaxX(int group, CMinMax* range) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr || g->minMaxX == range)
        return;
    // One subscription per range object, however many groups and axes follow it.
    CMinMax* old = g->minMaxX;
    if (old != nullptr && !isRangeUsed(groups, old, group, false))
        unlistenObject(old->getFullName(), CString("min-max-update"));
    if (range != nullptr && !isRangeUsed(groups, range, group, false))
        listenObject(range->getFullName(), CString("min-max-update"), CString("min-max-update"));
    g->minMaxX = range;
}

void CControlSurface::setGroupMinMaxY(int group, CMinMax* range) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr || g->minMaxY == range)
        return;
    CMinMax* old = g->minMaxY;
    if (old != nullptr && !isRangeUsed(groups, old, group, true))
        unlistenObject(old->getFullName(), CString("min-max-update"));
    if (range != nullptr && !isRangeUsed(groups, range, group, true))
        listenObject(range->getFullName(), CString("min-max-update"), CString("min-max-update"));
    g->minMaxY = range;
}

unsigned long CControlSurface::onMinMaxUpdate(CMap<CString, CAttribute>& args) {
    const CString path = argString(args, "min-max");
    if (path.empty())
        return 0;
    auto* range = dynamic_cast<CMinMax*>(findObjectInternal(path));
    if (range == nullptr)
        return 0;
    for (int group = 0; group < groups.getCount(); ++group) {
        CCSGroupStruct* g = groups[group];
        if (g->minMaxX == range && g->paramX != nullptr)
            if (unsigned long error = updateParamState(group, g->paramX, 0, 0))
                return thisSource.at(m_fullName).passOn(error);
        if (g->minMaxY == range && g->paramY != nullptr)
            if (unsigned long error = updateParamState(group, g->paramY, 0, 0))
                return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

double CControlSurface::applyMinMax(bool isY, int group, double value, bool toParam) const {
    const CCSGroupStruct* g = getGroup(group);
    if (g == nullptr)
        return value;
    const CMinMax* range = isY ? g->minMaxY : g->minMaxX;
    CUIParam* param = isY ? g->paramY : g->paramX;
    if (range == nullptr || param == nullptr)
        return value;
    const double min = range->min;
    const double max = range->max;
    const double d0 = param->getDisplayValue(0.0, 0);
    const double d1 = param->getDisplayValue(1.0, 0);
    // A range that cannot be mapped leaves the value as it is: equal ends, or an
    // end at or below 0 on a logarithmic axis.
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(d0) || !std::isfinite(d1) ||
        equal(max, min) || equal(d1, d0))
        return value;

    double result = value;
    if (isY) {
        result = toParam ? 0.5 + (value - 0.5) * (max - min) / (d1 - d0)
                         : 0.5 + (value - 0.5) * (d1 - d0) / (max - min);
    } else {
        if (d0 <= 0.0 || d1 <= 0.0 || (range->isLog && (min <= 0.0 || max <= 0.0)))
            return value;
        // A power at or below 0 (a range without "scale-power" has 0) shapes
        // nothing: the scale is taken as linear.
        const double power = range->scalePower;
        const bool powered = std::isfinite(power) && power > 0.0 && std::fabs(power - 1.0) > kEpsilon;
        if (!toParam) {
            const double disp = std::exp(value * std::log(d1 / d0) + std::log(d0));
            const double r = range->isLog ? (std::log(disp) - std::log(min)) / std::log(max / min)
                                          : (disp - min) / (max - min);
            result = powered ? (r < 0.0 ? 0.0 : std::pow(r, power)) : r;
        } else {
            const double p = powered ? std::pow(value < 0.0 ? 0.0 : value, 1.0 / power) : value;
            const double disp =
                range->isLog ? std::exp(p * std::log(max / min) + std::log(min)) : min + p * (max - min);
            if (disp <= 0.0)
                return 0.0;
            result = (std::log(disp) - std::log(d0)) / std::log(d1 / d0);
        }
    }
    return std::isfinite(result) ? result : value;
}

// --- Writing ---

void CControlSurface::updateGroupPoint(const CCSPointIndex& point) {
    if (pendingGroupUpdates.findNode(point.group) != nullptr)
        return;
    pendingPointUpdates.insertNode(point.group)->value.insertNode(point.point)->value = true;
}

void CControlSurface::updateGroup(int group) {
    pendingGroupUpdates.insertNode(group)->value = true;
    pendingPointUpdates.remove(group);
}

unsigned long CControlSurface::sendGroupUpdates() {
    CGathered values;
    for (int i = 0; i < pendingMoves.getCount(); ++i) {
        const CCSMoveStruct& move = pendingMoves[i];
        if (!isValidPoint(move.point))
            continue;
        const CCSGroupStruct* g = groups[move.point.group];
        if (move.hasX && g->paramX != nullptr)
            gather(values, move.point.group, kSlotX, g->paramX, move.point.point,
                   clamp01(g->paramX->getAutomationValue(move.point.point) + move.dx));
        if (move.hasY && g->paramY != nullptr)
            gather(values, move.point.group, kSlotY, g->paramY, move.point.point,
                   clamp01(g->paramY->getAutomationValue(move.point.point) + move.dy));
    }
    pendingMoves.setItemCount(0);

    auto gatherPoint = [&](int group, int point) {
        CCSGroupStruct* g = groups[group];
        const CCSPointStruct* p = g->getPoint(point);
        if (p == nullptr)
            return;
        gather(values, group, kSlotX, g->paramX, point, clamp01(applyMinMax(false, group, p->x, true)));
        gather(values, group, kSlotY, g->paramY, point, clamp01(applyMinMax(true, group, p->y, true)));
        gather(values, group, kSlotBandwidth, g->paramBandwidth, point, p->bandwidth);
    };
    for (auto* node = pendingGroupUpdates.getFirstNode(); node != nullptr;
         node = pendingGroupUpdates.getNextNode(node)) {
        if (getGroup(node->key) == nullptr)
            continue;
        for (int i = 0; i < groups[node->key]->pointCount; ++i)
            gatherPoint(node->key, i);
    }
    pendingGroupUpdates.clear();
    for (auto* node = pendingPointUpdates.getFirstNode(); node != nullptr;
         node = pendingPointUpdates.getNextNode(node)) {
        if (getGroup(node->key) == nullptr)
            continue;
        for (auto* point = node->value.getFirstNode(); point != nullptr;
             point = node->value.getNextNode(point))
            gatherPoint(node->key, point->key);
    }
    pendingPointUpdates.clear();

    // Each run of consecutive elements of a ui-param is one write.
    CArray<double, 32 * static_cast<int>(sizeof(double))> run;
    for (auto* node = values.getFirstNode(); node != nullptr; node = values.getNextNode(node)) {
        CUIParam* param = node->value.param;
        const CMap<int, double>& elements = node->value.elements;
        const auto* e = elements.getFirstNode();
        while (e != nullptr) {
            const int first = e->key;
            run.setItemCount(0);
            int next = first;
            while (e != nullptr && e->key == next) {
                run.add(e->value);
                ++next;
                e = elements.getNextNode(e);
            }
            groupUndo.registerParamChange(param);
            param->setAutomationValues(first, run.getCount(), &run[0]);
        }
    }
    return 0;
}

unsigned long CControlSurface::onUpdateTimer() {
    if (unsigned long error = sendGroupUpdates())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
