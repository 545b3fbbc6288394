// The control surface's life, configuration and its storage of groups and points.
#include "UI/Surface/CControlSurface.h"

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Controls/CRuler.h"
#include "UI/Graphics/CColorSwatch.h"

KOR_ERROR_SOURCE("Sources/UI/Surface/CControlSurface")

namespace kor {

namespace {
constexpr int kAutoScrollFps = 60;
} // namespace

CCSPointStruct* CCSGroupStruct::getPoint(int i) {
    while (points.getCount() < i + 1)
        points.add(defaultPoint);
    return &points[i];
}

CObject* CControlSurface::create(const CObjectHandlers* handlers) {
    auto* surface = new CControlSurface;
    surface->setHandlers(handlers);
    return surface;
}

void CControlSurface::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regAttr("color-swatch", &_attrColorSwatch);
    table.regAttr("editable-group", &_attrEditableGroup);
    table.regAttr("is-slider-mode", &_attrIsSliderMode);
    table.regEvent("auto-scroll-timer", &_onAutoScrollTimer);
    table.regEvent("sel-next", &_onSelNext);
    table.regEvent("sel-prev", &_onSelPrev);
}

unsigned long CControlSurface::_attrColorSwatch(CObject* object) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->attrColorSwatch())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CControlSurface::_attrEditableGroup(CObject* object) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->attrEditableGroup())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CControlSurface::_attrIsSliderMode(CObject* object) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->attrIsSliderMode())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CControlSurface::_onAutoScrollTimer(CObject* object) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->onAutoScrollTimer())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CControlSurface::_onSelNext(CObject* object) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->onSelNext())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CControlSurface::_onSelPrev(CObject* object) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->onSelPrev())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

CControlSurface::CControlSurface() {
    graphRect.width = 0.001;
    graphRect.height = 0.001;
}

CControlSurface::~CControlSurface() {
    for (int i = 0; i < groups.getCount(); ++i)
        delete groups[i];
    groups.setItemCount(0);
}

unsigned long CControlSurface::init() {
    if (unsigned long error = CView::init())
        return thisSource.at(m_fullName).passOn(error);
    CStructArray<CString, 32> names;
    getStringAttribute("ruler", CString::EmptyString).split(names, ' ', true);
    for (int i = 0; i < names.getCount(); ++i)
        if (auto* ruler = dynamic_cast<CRuler*>(findObjectInternal(names[i])))
            rulers.add(ruler);
    controlPointsAlpha = getDoubleAttribute("control-points-alpha", 0.0);
    isExportX = getBoolAttribute("is-export-x", false) ? 1 : 0;
    isExportY = getBoolAttribute("is-export-y", false) ? 1 : 0;
    isExportBw = getBoolAttribute("is-export-bw", false) ? 1 : 0;
    maxPointNumberShown = getIntAttribute("max-point-number-shown", 0);
    maxPointNumberShownGroups = getIntAttribute("max-point-number-shown-groups", 0);
    isGraphPointDirty = 1;

    if (unsigned long error = setAttribute("curpos-active-color", "Default", false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setAttribute("curpos-alignment", "bottom", false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setAttribute("curpos-band-sel", -1, false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setAttribute("curpos-hide-labels", 1, false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setAttribute("curpos-hide-spectrum", 1, false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setAttribute("curpos-hide-values", 1, false))
        return thisSource.at(m_fullName).passOn(error);

    graphRect.width = 0.001;
    graphRect.height = 0.001;
    selectAreaClipRegion = addClipRegion();
    isUseMargins = getBoolAttribute("is-use-margins", false) ? 1 : 0;

    // The rubber band's fill and the segments' line; the image slot stays empty so
    // that the images are tinted in the base colour name that drawing sets.
    if (colors != nullptr) {
        colors->setSlotColor(SlotSelectBG, CString("/CSSelectBG"));
        colors->setSlotColor(SlotSelectLine, CString("/CSSelectLine"));
        if (colors->slotNames.getCount() < SlotImage + 1)
            colors->setSlotColor(SlotImage, CString());
    }

    cptr<CView*> baseX;
    unsigned long error = findObjectByAttr(baseX, CString("scroller-base-view-x"), false);
    scrollerBaseViewX = baseX;
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    cptr<CView*> baseY;
    error = findObjectByAttr(baseY, CString("scroller-base-view-y"), false);
    scrollerBaseViewY = baseY;
    if (error)
        return thisSource.at(m_fullName).passOn(error);

    CMap<CString, CAttribute> args;
    args.insertNode("fps")->value.setInt(kAutoScrollFps);
    CObject* timer = nullptr;
    if (unsigned long err =
            createChild(timer, CString("core:timer"), CString("auto-scroll-timer"), false, &args, nullptr))
        return thisSource.at(m_fullName).passOn(err);
    autoScrollTimer = timer;
    if (timer != nullptr)
        listenObject(timer->getFullName(), CString("tick"), CString("auto-scroll-timer"));
    return 0;
}

unsigned long CControlSurface::initChilds() {
    if (unsigned long error = CView::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = attrEditableGroup())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = updateExportedReadouts())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CControlSurface::attrColorSwatch() {
    cptr<CColorSwatch*> swatch;
    if (unsigned long error = findObjectByAttr(swatch, CString("color-swatch"), false))
        return thisSource.at(m_fullName).passOn(error);
    colorSwatch = swatch;
    return 0;
}

unsigned long CControlSurface::attrEditableGroup() {
    const CString name = getStringAttribute("editable-group", CString::EmptyString);
    if (name.empty()) {
        editableGroup = -1;
        return 0;
    }
    for (int g = 0; g < groups.getCount(); ++g)
        if (groups[g]->name == name)
            editableGroup = g;
    return 0;
}

unsigned long CControlSurface::attrIsSliderMode() {
    isSliderMode = getBoolAttribute("is-slider-mode", false) ? 1 : 0;
    return 0;
}

int CControlSurface::addGroup(const CString& name) {
    auto* group = new CCSGroupStruct;
    group->name = name;
    groups.add(group);
    return groups.getCount() - 1;
}

CCSGroupStruct* CControlSurface::getGroup(int group) const {
    return group >= 0 && group < groups.getCount() ? groups[group] : nullptr;
}

void CControlSurface::setGroupIsVisible(int group, bool value) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr || g->isVisible == (value ? 1 : 0))
        return;
    g->isVisible = value ? 1 : 0;
    requestAreaUpdate();
}

void CControlSurface::setGroupColorSwatch(int group, CColorSwatch* swatch) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr || g->colorSwatch == swatch)
        return;
    g->colorSwatch = swatch;
    requestAreaUpdate();
}

void CControlSurface::setGroupIsEditable(int group, bool value) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr || g->isEditable == (value ? 1 : 0))
        return;
    g->isEditable = value ? 1 : 0;
    requestAreaUpdate();
}

void CControlSurface::setGroupIsDragSegments(int group, bool value) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr || g->isDragSegments == (value ? 1 : 0))
        return;
    g->isDragSegments = value ? 1 : 0;
    requestAreaUpdate();
}

void CControlSurface::setGroupIsVertical(int group, bool value) {
    if (CCSGroupStruct* g = getGroup(group))
        g->isVertical = value ? 1 : 0;
}

void CControlSurface::setGroupPointCount(int group, int count) {
    CCSGroupStruct* g = getGroup(group);
    if (g == nullptr)
        return;
    g->pointCount = count < 0 ? 0 : count;
    if (g->pointCount > 0)
        g->getPoint(g->pointCount - 1);
    g->pointOrder.setItemCount(0);
    for (int i = 0; i < g->pointCount; ++i)
        g->pointOrder.add(i);
    requestAreaUpdate();
}

bool CControlSurface::isValidPoint(const CCSPointIndex& index) const {
    return index.group >= 0 && index.point >= 0 && index.group < groups.getCount() &&
           index.point < groups[index.group]->pointCount;
}

CCSPointStruct* CControlSurface::getPointStruct(const CCSPointIndex& index) const {
    return isValidPoint(index) ? groups[index.group]->getPoint(index.point) : nullptr;
}

int CControlSurface::getPointNumber(const CCSPointIndex& index) const {
    if (index == insertedPoint || !isValidPoint(index))
        return 0;
    const CCSGroupStruct* g = groups[index.group];
    CUIParam* param = g->paramX != nullptr ? g->paramX : g->paramY;
    if (param == nullptr)
        return 0;
    const int audioGroup = param->group;
    if (audioGroup < 0 || audioGroup >= maxPointNumberShownGroups || index.point >= maxPointNumberShown)
        return 0;
    return index.point + 1;
}

bool CControlSurface::isGroupEditableActive(int group) const {
    const CCSGroupStruct* g = getGroup(group);
    return g != nullptr && g->isEditable && !g->isInactive;
}

bool CControlSurface::isSelected(const CCSPointIndex& index) const {
    for (int i = 0; i < selectedPoints.getCount(); ++i)
        if (selectedPoints[i] == index)
            return true;
    return false;
}

bool CControlSurface::isHovered(const CCSPointIndex& index) const {
    for (int i = 0; i < hoverPoints.getCount(); ++i)
        if (hoverPoints[i] == index)
            return true;
    return false;
}

void CControlSurface::redrawWhole() {
    redraw();
}

void CControlSurface::requestAreaUpdate() {
    if (viewArea != nullptr)
        viewArea->addToUpdateList();
}

} // namespace kor
