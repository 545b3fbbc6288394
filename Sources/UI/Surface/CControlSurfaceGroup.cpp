// The control surface's group object: configuration, points and the ui-params'
// ownership.
#include "UI/Surface/CControlSurfaceGroup.h"

#include <cmath>

#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Surface/CControlSurface.h"

// Every failure passed on in this file goes through thisSource together with the failing object's
// full name, so each level adds its own line to the error.
KOR_ERROR_SOURCE("Sources/UI/Surface/CControlSurfaceGroup")

namespace kor {

namespace {

// Both readCount and rebuildPoints hold their counts to this bound, so a group never asks the
// surface for more points than its record can store.
constexpr int kMaxPoints = CCSGroupStruct::MaxPoints;

// Each trampoline calls the handler and adds its own line to a failure.
template <unsigned long (CControlSurfaceGroup::*Handler)()> unsigned long trampoline(CObject* object) {
    // The cast needs the object to really be a CControlSurfaceGroup, which holds because only this
    // class's registerHandlers puts these wrappers in a table; zero means success and is returned
    // unchanged.
    if (unsigned long error = (static_cast<CControlSurfaceGroup*>(object)->*Handler)())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

// Only ASCII digits count, so parseCountText rejects spaces, a "+" sign and exponents.
bool isDigit(int32_t c) {
    return c >= '0' && c <= '9';
}

} // namespace

// The handler table takes plain functions of a CObject*, so each member handler below gets a
// static wrapper that goes through the trampoline.
unsigned long CControlSurfaceGroup::_attrColor(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrColor>(o);
}
unsigned long CControlSurfaceGroup::_attrColorSwatch(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrColorSwatch>(o);
}
unsigned long CControlSurfaceGroup::_attrIsBalanced(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrIsBalanced>(o);
}
unsigned long CControlSurfaceGroup::_attrIsDragSegments(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrIsDragSegments>(o);
}
unsigned long CControlSurfaceGroup::_attrIsEditable(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrIsEditable>(o);
}
unsigned long CControlSurfaceGroup::_attrIsFixedX(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrIsFixedX>(o);
}
unsigned long CControlSurfaceGroup::_attrIsFixedY(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrIsFixedY>(o);
}
unsigned long CControlSurfaceGroup::_attrIsSorted(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrIsSorted>(o);
}
unsigned long CControlSurfaceGroup::_attrIsVertical(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrIsVertical>(o);
}
unsigned long CControlSurfaceGroup::_attrIsHidden(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrIsHidden>(o);
}
unsigned long CControlSurfaceGroup::_attrLinkedGroup(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrLinkedGroup>(o);
}
unsigned long CControlSurfaceGroup::_attrKind(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrKind>(o);
}
unsigned long CControlSurfaceGroup::_attrMinDistance(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrMinDistance>(o);
}
unsigned long CControlSurfaceGroup::_attrMinMaxX(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrMinMaxX>(o);
}
unsigned long CControlSurfaceGroup::_attrMinMaxY(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrMinMaxY>(o);
}
unsigned long CControlSurfaceGroup::_attrMinMaxYAlt(CObject* o) {
    return trampoline<&CControlSurfaceGroup::attrMinMaxYAlt>(o);
}

// The constructor is protected, so this is the way to make a group; its handlers are set before
// anyone else sees the object.
CObject* CControlSurfaceGroup::create(const CObjectHandlers* handlers) {
    auto* group = new CControlSurfaceGroup;
    group->setHandlers(handlers);
    return group;
}

void CControlSurfaceGroup::registerHandlers(CObjectHandlers& table) {
    // The base handlers come first; each name below must match the name its handler reads back,
    // e.g. "is-balanced" is what setRebuildingFlag reads for attrIsBalanced.
    CObject::registerHandlers(table);
    table.regAttr("color", &_attrColor);
    table.regAttr("color-swatch", &_attrColorSwatch);
    table.regAttr("is-balanced", &_attrIsBalanced);
    table.regAttr("is-drag-segments", &_attrIsDragSegments);
    table.regAttr("is-editable", &_attrIsEditable);
    table.regAttr("is-fixed-x", &_attrIsFixedX);
    table.regAttr("is-fixed-y", &_attrIsFixedY);
    table.regAttr("is-hidden", &_attrIsHidden);
    table.regAttr("is-sorted", &_attrIsSorted);
    table.regAttr("is-vertical", &_attrIsVertical);
    table.regAttr("linked-group", &_attrLinkedGroup);
    table.regAttr("kind", &_attrKind);
    table.regAttr("min-distance", &_attrMinDistance);
    table.regAttr("min-max-x", &_attrMinMaxX);
    table.regAttr("min-max-y", &_attrMinMaxY);
    table.regAttr("min-max-y-alt", &_attrMinMaxYAlt);
}

CControlSurfaceGroup::~CControlSurfaceGroup() = default;

// An empty or unknown kind keeps current, so attrKind sees no change and skips the rebuild, and a
// child without "kind" takes the template's image.
int CControlSurfaceGroup::getImageFromKind(const CString& kind, int current) {
    if (kind == CString("anchor"))
        return 3;
    if (kind == CString("point"))
        return 0;
    return current;
}

double CControlSurfaceGroup::parseCountText(const CString& text) {
    // Traces: "12.5" gives 12 then 12 + 5 * 0.1 = 12.5; "7." gives 7; "7.x" gives 0; "1.2.3" stops
    // at the second "." and gives 0; "-3" gives -3, which readCount later turns into 0.
    const int length = text.length();
    if (length == 0)
        return 0.0;
    int at = 0;
    bool negative = false;
    if (text.charAt(0) == '-') {
        negative = true;
        at = 1;
    }
    double whole = 0.0;
    for (; at < length && isDigit(text.charAt(at)); ++at)
        whole = whole * 10.0 + (text.charAt(at) - '0');
    if (at < length && (text.charAt(at) == '.' || text.charAt(at) == ',')) {
        ++at;
        // A separator at the very end is accepted; one followed by anything but a
        // digit is not.
        if (at < length && !isDigit(text.charAt(at)))
            return 0.0;
        double scale = 0.1;
        for (; at < length && isDigit(text.charAt(at)); ++at) {
            whole += (text.charAt(at) - '0') * scale;
            scale /= 10.0;
        }
    }
    // Any character left over, such as a trailing space or a second separator, makes the whole
    // text invalid rather than giving the number read so far.
    if (at != length)
        return 0.0;
    return negative ? -whole : whole;
}

CCSGroupStruct* CControlSurfaceGroup::record() const {
    // The record is looked up again by groupIndex on every call instead of being kept, and it is
    // null until init has found the surface.
    return surface != nullptr ? surface->getGroup(groupIndex) : nullptr;
}

unsigned long CControlSurfaceGroup::init() {
    // Base init runs first; if the parent lookup then fails, surface stays null and every handler
    // that checks record() does nothing.
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);
    cptr<CControlSurface*> parent;
    if (unsigned long error = findObjectChecked(parent, CString("^")))
        return thisSource.at(m_fullName).passOn(error);
    // surface must be set before addGroup, whose returned index is what every later surface call
    // and record() use.
    surface = parent;
    // The record is added under the group's "name" attribute, empty when none is set.
    groupIndex = surface->addGroup(getStringAttribute("name", CString::EmptyString));
    return 0;
}

unsigned long CControlSurfaceGroup::initChilds() {
    // Children are initialised before the first build so that their "ui:cs-point" attributes are
    // in place when rebuildPoints reads them.
    if (unsigned long error = CObject::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    // Set before the build, so even if the first build fails, later attribute changes still
    // rebuild.
    isBuilt = true;
    if (unsigned long error = rebuildPoints())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CControlSurfaceGroup::rebuildChanged() {
    // Before the first build the attributes and children are still being set up:
    // a build from part of them would place the points by that part, and the
    // positions that no fixed definition gives survive every later rebuild.
    if (!isBuilt)
        return 0;
    if (unsigned long error = rebuildPoints())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- The ui-params ---

void CControlSurfaceGroup::registerParam(CUIParam* param) {
    // A ui-param that registers while there is no record is dropped, not kept for later; a second
    // ui-param with the same name replaces the first, and unknown names are ignored.
    CCSGroupStruct* g = record();
    if (g == nullptr || param == nullptr)
        return;
    const CString name = param->getStringAttribute("name", CString::EmptyString);
    if (name == CString("ui-param-x")) {
        g->paramX = param;
    } else if (name == CString("ui-param-y")) {
        g->paramY = param;
    } else if (name == CString("ui-param-bw")) {
        g->paramBandwidth = param;
    } else if (name == CString("ui-param-filter-mode")) {
        g->paramFilterMode = param;
        // The filter mode's value list is stored as the object name built by the ui-param itself
        // from its own "value-list" attribute.
        g->filterModeValueList =
            param->buildObjectName(param->getStringAttribute("value-list", CString::EmptyString));
    } else if (name == CString("ui-param-prev-filter-mode")) {
        g->paramPrevFilterMode = param;
    } else if (name == CString("ui-param-count")) {
        g->paramCount = param;
        // Also kept on the group so that updateParamState can tell count reports apart by pointer.
        countParam = param;
    } else if (name == CString("ui-param-sel")) {
        g->paramSel = param;
    } else if (name == CString("ui-param-reset")) {
        g->paramReset = param;
    }
}

void CControlSurfaceGroup::activateParam(CUIParam* param) {
    // The surface tracks activation per group, so the call carries groupIndex; without a record
    // the call is dropped.
    if (record() != nullptr)
        surface->activateParam(groupIndex, param);
}

void CControlSurfaceGroup::deactivateParam(CUIParam* param) {
    if (record() != nullptr)
        surface->deactivateParam(groupIndex, param);
}

double CControlSurfaceGroup::readCount(CUIParam* param) const {
    // param must be non-null; the only caller passes countParam after checking it.
    if (!param->checkActiveState())
        return 0.0;
    double count = 0.0;
    if (param->bridge != nullptr) {
        // The element's value while the bridge has it, else its default.
        count = param->getRealValue(0);
    } else {
        CString text;
        param->getStringValue(0, text, 0);
        count = parseCountText(text);
    }
    // Examples: a text "300" is held to kMaxPoints, "-2" and NaN give 0, and "2.5" stays 2.5.
    if (!std::isfinite(count) || count < 0.0)
        return 0.0;
    return count > kMaxPoints ? kMaxPoints : count;
}

unsigned long CControlSurfaceGroup::updateParamState(CUIParam* param, int offset, int count) {
    if (record() == nullptr)
        return 0;
    // Unlike attribute changes, this rebuild does not wait for initChilds; the points are rebuilt
    // before the report goes on, so the surface reads this report into the new set of points.
    if (param != nullptr && param == countParam) {
        if (unsigned long error = setAttribute(CString("point-count"), readCount(param), false))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = rebuildPoints())
            return thisSource.at(m_fullName).passOn(error);
    }
    // Every report, the count's included, goes on to the surface.
    if (unsigned long error = surface->updateParamState(groupIndex, param, offset, count))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Attributes ---

unsigned long CControlSurfaceGroup::setRebuildingFlag(int32_t& flag, const char* attribute) {
    // The boolean is stored as 0 or 1; setting the same value twice rebuilds only once, because an
    // unchanged value returns early.
    const int32_t value = getBoolAttribute(CString(attribute), false) ? 1 : 0;
    if (value == flag)
        return 0;
    flag = value;
    if (unsigned long error = rebuildChanged())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CControlSurfaceGroup::attrColor() {
    // A missing "color" gives 0, which becomes the template colour of generated points and of
    // children whose "color" is -1.
    const int value = getIntAttribute("color", 0);
    if (value == templatePoint.color)
        return 0;
    templatePoint.color = value;
    if (unsigned long error = rebuildChanged())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CControlSurfaceGroup::attrColorSwatch() {
    cptr<CColorSwatch*> swatch;
    // A lookup failure is passed on even before init; the swatch only reaches the surface once the
    // record exists.
    if (unsigned long error = findObjectByAttr(swatch, CString("color-swatch"), false))
        return thisSource.at(m_fullName).passOn(error);
    if (record() != nullptr)
        surface->setGroupColorSwatch(groupIndex, swatch);
    return 0;
}

unsigned long CControlSurfaceGroup::attrIsBalanced() {
    // isBalanced decides whether rebuildPoints spreads the points evenly along one axis or puts
    // them all at 0,0.
    return setRebuildingFlag(isBalanced, "is-balanced");
}

unsigned long CControlSurfaceGroup::attrIsDragSegments() {
    // Forwarded only, with no rebuild: the surface keeps this flag.
    if (record() != nullptr)
        surface->setGroupIsDragSegments(groupIndex, getBoolAttribute("is-drag-segments", false));
    return 0;
}

unsigned long CControlSurfaceGroup::attrIsEditable() {
    if (record() != nullptr)
        surface->setGroupIsEditable(groupIndex, getBoolAttribute("is-editable", false));
    return 0;
}

unsigned long CControlSurfaceGroup::attrIsFixedX() {
    return setRebuildingFlag(templatePoint.isFixedX, "is-fixed-x");
}

unsigned long CControlSurfaceGroup::attrIsFixedY() {
    return setRebuildingFlag(templatePoint.isFixedY, "is-fixed-y");
}

unsigned long CControlSurfaceGroup::attrIsSorted() {
    if (record() != nullptr)
        surface->setGroupIsSorted(groupIndex, getBoolAttribute("is-sorted", false));
    return 0;
}

unsigned long CControlSurfaceGroup::attrIsVertical() {
    // Stored locally as well because the placement in rebuildPoints reads it; no rebuild follows,
    // so points already built keep their axis until the next rebuild.
    isVertical = getBoolAttribute("is-vertical", false) ? 1 : 0;
    if (record() != nullptr)
        surface->setGroupIsVertical(groupIndex, isVertical != 0);
    return 0;
}

unsigned long CControlSurfaceGroup::attrIsHidden() {
    // The surface takes visibility, so the attribute is inverted: a missing "is-hidden" means
    // visible.
    if (record() != nullptr)
        surface->setGroupIsVisible(groupIndex, !getBoolAttribute("is-hidden", false));
    return 0;
}

unsigned long CControlSurfaceGroup::attrLinkedGroup() {
    if (record() != nullptr)
        surface->setGroupLinkedGroup(groupIndex, getStringAttribute("linked-group", CString::EmptyString));
    return 0;
}

unsigned long CControlSurfaceGroup::attrKind() {
    const int image =
        getImageFromKind(getStringAttribute("kind", CString::EmptyString), templatePoint.kindImage);
    if (image == templatePoint.kindImage)
        return 0;
    templatePoint.kindImage = image;
    if (unsigned long error = rebuildChanged())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CControlSurfaceGroup::attrMinDistance() {
    // Written straight into the record with no rebuild; a value set before init is not applied by
    // this call.
    if (CCSGroupStruct* g = record())
        g->minDistance = getDoubleAttribute("min-distance", 0.0);
    return 0;
}

unsigned long CControlSurfaceGroup::attrMinMaxX() {
    cptr<CMinMax*> range;
    if (unsigned long error = findObjectByAttr(range, CString("min-max-x"), false))
        return thisSource.at(m_fullName).passOn(error);
    if (record() != nullptr)
        surface->setGroupMinMaxX(groupIndex, range);
    return 0;
}

unsigned long CControlSurfaceGroup::attrMinMaxY() {
    cptr<CMinMax*> range;
    if (unsigned long error = findObjectByAttr(range, CString("min-max-y"), false))
        return thisSource.at(m_fullName).passOn(error);
    if (record() != nullptr)
        surface->setGroupMinMaxY(groupIndex, range);
    return 0;
}

unsigned long CControlSurfaceGroup::attrMinMaxYAlt() {
    cptr<CMinMax*> range;
    if (unsigned long error = findObjectByAttr(range, CString("min-max-y-alt"), false))
        return thisSource.at(m_fullName).passOn(error);
    if (CCSGroupStruct* g = record())
        g->minMaxYAlt = range;
    return 0;
}

// --- Points ---

unsigned long CControlSurfaceGroup::rebuildPoints() {
    if (record() == nullptr)
        return 0;
    int n = getIntAttribute("point-count", 0);
    // A negative count counts as 0, and no group holds more than the storage's
    // limit of points.
    n = n < 0 ? 0 : (n > kMaxPoints ? kMaxPoints : n);
    // A count of 0, from the attribute or from the count ui-param, switches to building from the
    // children.
    const bool fromChildren = n == 0;
    // Children past the limit are not counted, so the second pass below stops at the same point.
    if (fromChildren)
        for (int i = 0; i < getChildCount() && n < kMaxPoints; ++i)
            if (getChild(i)->getClassTag() == CString("ui:cs-point"))
                ++n;

    // Position k along the fixed axis, on x for a balanced vertical group and on y
    // for a balanced horizontal one; nothing for an unbalanced group.
    auto place = [&](int k, double& x, double& y) {
        x = 0.0;
        y = 0.0;
        if (!isBalanced)
            return;
        // Example: with n = 5, k = 0..4 gives 0, 0.25, 0.5, 0.75 and 1; a single point sits at
        // 0.5.
        const double position = n > 1 ? static_cast<double>(k) / (n - 1) : 0.5;
        (isVertical ? x : y) = position;
    };

    // It can stay empty, when the count is 0 and no child is a point; the surface is then told to
    // hold 0 points.
    CCSPointArray points;
    if (!fromChildren) {
        for (int k = 0; k < n; ++k) {
            // Each generated point copies the template's colour, kind and fixed flags; only the
            // bandwidth, the erasable flag and the position are set afresh.
            CCSPointStruct& p = points.add(templatePoint);
            p.bandwidth = 0.0;
            p.isEraseable = 1;
            place(k, p.x, p.y);
        }
    } else {
        int k = 0;
        // k counts only point children, so non-point children in between do not shift the
        // placement.
        for (int i = 0; i < getChildCount() && k < n; ++i) {
            CObject* child = getChild(i);
            if (child->getClassTag() != CString("ui:cs-point"))
                continue;
            double x = 0.0, y = 0.0;
            place(k, x, y);
            CCSPointStruct& p = points.add();
            const int color = child->getIntAttribute("color", 0);
            // A child without "color" gets 0; only an explicit -1 takes the template's colour.
            p.color = color == -1 ? templatePoint.color : color;
            // Children are erasable unless they say otherwise, and their fixed flags default to
            // the template's.
            p.isEraseable = child->getBoolAttribute("is-eraseable", true) ? 1 : 0;
            p.isFixedX = child->getBoolAttribute("is-fixed-x", templatePoint.isFixedX != 0) ? 1 : 0;
            p.isFixedY = child->getBoolAttribute("is-fixed-y", templatePoint.isFixedY != 0) ? 1 : 0;
            p.kindImage = getImageFromKind(child->getStringAttribute("kind", CString::EmptyString),
                                           templatePoint.kindImage);
            // A position that is no finite number keeps the placement's.
            const double childX = child->getDoubleAttribute("x", x);
            const double childY = child->getDoubleAttribute("y", y);
            p.x = std::isfinite(childX) ? childX : x;
            p.y = std::isfinite(childY) ? childY : y;
            p.bandwidth = 0.0;
            ++k;
        }
    }

    // The default point is updated before the count is set, so it changes even when setting the
    // count fails and the old points stay.
    record()->defaultPoint = templatePoint;
    // The count goes first so that the record has room when the points are handed over.
    if (unsigned long error = surface->setGroupPointCount(groupIndex, points.getCount()))
        return thisSource.at(m_fullName).passOn(error);
    surface->setGroupPoints(groupIndex, points);
    return 0;
}

} // namespace kor
