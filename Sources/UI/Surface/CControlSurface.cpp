// The control surface's life, configuration and its storage of groups and points.
#include "UI/Surface/CControlSurface.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Controls/CRuler.h"
#include "UI/Graphics/CColorSwatch.h"

KOR_ERROR_SOURCE("Sources/UI/Surface/CControlSurface")

namespace kor {

namespace {
constexpr int kAutoScrollFps = 60;
} // namespace

// Grows the points on demand with copies of defaultPoint up to index i, so a valid index always
// has storage; for example, with two points stored, getPoint(4) appends three defaults (2, 3 and
// 4) and returns the last. Indices outside 0..MaxPoints-1 give null and add nothing.
CCSPointStruct* CCSGroupStruct::getPoint(int i) {
    if (i < 0 || i >= MaxPoints)
        return nullptr;
    while (points.getCount() < i + 1)
        points.add(defaultPoint);
    return &points[i];
}

// Only makes the object and attaches its handler table; attributes, timers and groups come later
// through init and initChilds.
CObject* CControlSurface::create(const CObjectHandlers* handlers) {
    auto* surface = new CControlSurface;
    surface->setHandlers(handlers);
    return surface;
}

// The view's handlers are registered first and these names are added to that table.
// "auto-scroll-timer" is also the event that init forwards the auto-scroll timer's "tick" to.
void CControlSurface::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regAttr("color-swatch", &_attrColorSwatch);
    table.regAttr("editable-group", &_attrEditableGroup);
    table.regAttr("is-slider-mode", &_attrIsSliderMode);
    table.regAttr("update-fps", &_attrUpdateFPS);
    table.regEvent("auto-scroll-timer", &_onAutoScrollTimer);
    table.regEvent("min-max-update", &_onMinMaxUpdate);
    table.regEvent("sel-next", &_onSelNext);
    table.regEvent("sel-prev", &_onSelPrev);
    table.regEvent("update-timer", &_onUpdateTimer);
    table.regEvent("unhold-timer", &_onUnholdTimer);
    table.regEvent("reset", &_onReset);
    table.regEvent("copy-group", &_onCopyGroup);
}

// Each static trampoline below casts the object to the surface, calls the matching virtual, and
// returns any failure tagged with the object's full name, or 0.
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

unsigned long CControlSurface::_attrUpdateFPS(CObject* object) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->attrUpdateFPS())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CControlSurface::_onMinMaxUpdate(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->onMinMaxUpdate(args))
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CControlSurface::_onUpdateTimer(CObject* object) {
    if (unsigned long error = static_cast<CControlSurface*>(object)->onUpdateTimer())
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

// graphRect starts with a tiny nonzero size rather than zero; init sets the same values again.
CControlSurface::CControlSurface() {
    graphRect.width = 0.001;
    graphRect.height = 0.001;
}

// The group records are owned here, allocated by addGroup; the count is emptied after the deletes
// so that no freed pointer stays in the array.
CControlSurface::~CControlSurface() {
    for (int i = 0; i < groups.getCount(); ++i)
        delete groups[i];
    groups.setItemCount(0);
}

// The steps run in order and the first failure ends init: the view's own init, the global settings
// and interface client, the attribute-driven fields, the curpos defaults, the colour slots, the
// scroller base views and the auto-scroll timer.
unsigned long CControlSurface::init() {
    if (unsigned long error = CView::init())
        return thisSource.at(m_fullName).passOn(error);
    cptr<CGlobalSettings*> settings;
    if (unsigned long error = findObjectChecked(settings, CString("ui.global-settings")))
        return thisSource.at(m_fullName).passOn(error);
    globalSettings = settings;
    cptr<CAudioInterfaceClient*> client;
    if (unsigned long error = findObjectByAttr(client, CString("interface-client"), true))
        return thisSource.at(m_fullName).passOn(error);
    interfaceClient = client;
    groupUndo.setInterfaceClient(interfaceClient);

    CStructArray<CString, 32> names;
    // "ruler" holds names separated by spaces; a name that does not resolve to a CRuler is skipped
    // without error.
    getStringAttribute("ruler", CString::EmptyString).split(names, ' ', true);
    for (int i = 0; i < names.getCount(); ++i)
        if (auto* ruler = dynamic_cast<CRuler*>(findObjectInternal(names[i])))
            rulers.add(ruler);
    controlPointsAlpha = getDoubleAttribute("control-points-alpha", 0.0);
    // Boolean attributes are kept as 0 or 1 in int32_t fields.
    isDblClickAddPoint = getBoolAttribute("is-dblclick-add-point", false) ? 1 : 0;
    isExportX = getBoolAttribute("is-export-x", false) ? 1 : 0;
    isExportY = getBoolAttribute("is-export-y", false) ? 1 : 0;
    isExportBw = getBoolAttribute("is-export-bw", false) ? 1 : 0;
    maxPointNumberShown = getIntAttribute("max-point-number-shown", 0);
    maxPointNumberShownGroups = getIntAttribute("max-point-number-shown-groups", 0);
    isGraphPointDirty = 1;
    newPointBandwidth = 0.5;
    tempPointFilterMode = getIntAttribute("temp-point-filter-mode", 0);

    // Fixed values for the curpos-* attributes, written on the surface itself; a failing write
    // ends init.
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
        // The empty image slot is set only when the table has fewer than SlotImage + 1 names, so
        // an image slot name already present is kept.
        if (colors->slotNames.getCount() < SlotImage + 1)
            colors->setSlotColor(SlotImage, CString());
    }
    parseAddBandAutoTypes(getStringAttribute("add-band-auto-types", CString::EmptyString), addBandAutoTypes);

    cptr<CView*> baseX;
    // The field is assigned before the error check, so it keeps whatever was found even when the
    // lookup reports an error.
    unsigned long error = findObjectByAttr(baseX, CString("scroller-base-view-x"), false);
    scrollerBaseViewX = baseX;
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    cptr<CView*> baseY;
    error = findObjectByAttr(baseY, CString("scroller-base-view-y"), false);
    scrollerBaseViewY = baseY;
    if (error)
        return thisSource.at(m_fullName).passOn(error);

    // A "core:timer" child at kAutoScrollFps ticks; its "tick" is forwarded to this view's
    // "auto-scroll-timer" event. When no timer object comes back without an error, nothing is
    // listened to and autoScrollTimer stays null.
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

// The editable group is resolved by name here, after the children have been initialised, and the
// exported read-outs are brought up to date; either failure is passed on.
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
    // Only a different swatch triggers a redraw; a lookup that finds nothing sets the swatch to
    // whatever the empty pointer holds.
    if (swatch != colorSwatch) {
        colorSwatch = swatch;
        redraw();
    }
    return 0;
}

// An empty name means no editable group (-1). Otherwise the loop does not stop at a match, so the
// last group with that name wins: for groups "a", "b", "a" and name "a" the result is 2. A name
// that no group has leaves editableGroup unchanged.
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
    const int value = getBoolAttribute("is-slider-mode", false) ? 1 : 0;
    if (value != isSliderMode) {
        isSliderMode = value;
        redraw();
    }
    return 0;
}

// Three cases: 0 or below releases the timer; an existing timer only gets the new "fps"; otherwise
// a "core:timer" child named "update-timer" is made. For example, 30 makes the child, a later 60
// changes its rate, and 0 releases it.
unsigned long CControlSurface::attrUpdateFPS() {
    const int fps = getIntAttribute("update-fps", 0);
    if (fps <= 0) {
        if (updateTimer != nullptr) {
            updateTimer->releaseBridged();
            updateTimer = nullptr;
        }
        return 0;
    }
    if (updateTimer != nullptr) {
        if (unsigned long error = updateTimer->setAttribute(CString("fps"), fps, true))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    CMap<CString, CAttribute> args;
    args.insertNode("fps")->value.setInt(fps);
    CObject* timer = nullptr;
    if (unsigned long error =
            createChild(timer, CString("core:timer"), CString("update-timer"), false, &args, nullptr))
        return thisSource.at(m_fullName).passOn(error);
    updateTimer = timer;
    return 0;
}

// The item must already be trimmed, since spaces are not skipped. Traces: "0x1F" gives 31, "#ff"
// gives 255, "-10" gives -10, and "017" gives 15. The "0" of an octal item is read as a digit, so
// "0" alone gives 0.
int CControlSurface::parseRuleInteger(const CString& item) {
    const int length = item.length();
    int at = 0;
    bool negative = false;
    if (at < length && item.charAt(at) == '-') {
        negative = true;
        ++at;
    }
    int base = 10;
    if (at + 1 < length && item.charAt(at) == '0' &&
        (item.charAt(at + 1) == 'x' || item.charAt(at + 1) == 'X')) {
        base = 16;
        at += 2;
    } else if (at < length && (item.charAt(at) == '#' || item.charAt(at) == '$')) {
        base = 16;
        at += 1;
    } else if (at < length && item.charAt(at) == '0') {
        base = 8;
    }
    // A sign or prefix with nothing after it, such as "-" or "0x", and an empty item all give 0.
    if (at >= length)
        return 0;
    // Accumulated wide and held to the int range, so that a long item cannot overflow.
    long long value = 0;
    for (; at < length; ++at) {
        const int32_t c = item.charAt(at);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // Any character that is not a digit of the base makes the whole item 0: "12a" is 0 in
        // decimal and "018" is 0 in octal.
        if (digit < 0 || digit >= base)
            return 0;
        value = value * base + digit;
        // The magnitude is held at 2^31, the size of the int minimum, so "-0x80000000" still
        // yields the int minimum.
        if (value > 0x80000000LL)
            value = 0x80000000LL;
    }
    if (negative)
        value = -value;
    // A positive 2^31 is held to the int maximum, so "0x80000000" gives 2147483647.
    if (value > 0x7FFFFFFFLL)
        value = 0x7FFFFFFFLL;
    return static_cast<int>(value);
}

// Rules are appended to whatever the array already holds. For example, "10, 20, 3, 30" gives one
// rule (min 10, max 20, type 3), and the lone "30" is dropped.
void CControlSurface::parseAddBandAutoTypes(const CString& text,
                                            CStructArray<CAddBandAutoTypeStruct, 32>& rules) {
    if (text.empty())
        return;
    CStructArray<CString, 32> items;
    text.split(items, ',', true);
    for (int i = 0; i + 2 < items.getCount(); i += 3) {
        CAddBandAutoTypeStruct& rule = rules.add();
        rule.min = parseRuleInteger(items[i].trim());
        rule.max = parseRuleInteger(items[i + 1].trim());
        rule.type = parseRuleInteger(items[i + 2].trim());
    }
}

// The surface owns the new record and frees it in its destructor; the returned index stays valid
// because groups are only appended here.
int CControlSurface::addGroup(const CString& name) {
    auto* group = new CCSGroupStruct;
    group->name = name;
    groups.add(group);
    return groups.getCount() - 1;
}

CCSGroupStruct* CControlSurface::getGroup(int group) const {
    return group >= 0 && group < groups.getCount() ? groups[group] : nullptr;
}

// Each setter below asks for an area update only when the group exists and the value really
// changed; an out-of-range group does nothing.
void CControlSurface::setGroupIsVisible(int group, bool value) {
    if (changeGroupField(group, &CCSGroupStruct::isVisible, int32_t(value ? 1 : 0)))
        requestAreaUpdate();
}

void CControlSurface::setGroupColorSwatch(int group, CColorSwatch* swatch) {
    if (changeGroupField(group, &CCSGroupStruct::colorSwatch, swatch))
        requestAreaUpdate();
}

void CControlSurface::setGroupIsEditable(int group, bool value) {
    if (changeGroupField(group, &CCSGroupStruct::isEditable, int32_t(value ? 1 : 0)))
        requestAreaUpdate();
}

void CControlSurface::setGroupIsDragSegments(int group, bool value) {
    if (changeGroupField(group, &CCSGroupStruct::isDragSegments, int32_t(value ? 1 : 0)))
        requestAreaUpdate();
}

void CControlSurface::setGroupIsVertical(int group, bool value) {
    // getGroup cannot be null here, because changeGroupField returned true. A change of axis
    // reorders only a sorted group.
    if (changeGroupField(group, &CCSGroupStruct::isVertical, int32_t(value ? 1 : 0)) &&
        getGroup(group)->isSorted)
        reorderGroupPoints(group);
}

void CControlSurface::setGroupIsSorted(int group, bool value) {
    // Only turning sorting on reorders the points; turning it off leaves pointOrder as it was.
    if (changeGroupField(group, &CCSGroupStruct::isSorted, int32_t(value ? 1 : 0)) && value)
        reorderGroupPoints(group);
}

// The first group with that name is taken, unlike attrEditableGroup, which takes the last; an
// unknown name links to -1, and a group may name itself.
void CControlSurface::setGroupLinkedGroup(int group, const CString& name) {
    int linked = -1;
    for (int i = 0; i < groups.getCount() && linked < 0; ++i)
        if (groups[i]->name == name)
            linked = i;
    if (changeGroupField(group, &CCSGroupStruct::linkedGroup, int32_t(linked)))
        requestAreaUpdate();
}

int CControlSurface::getAudioGroup(int group) const {
    const CCSGroupStruct* g = getGroup(group);
    if (g == nullptr)
        return -1;
    // The x ui-param is preferred; y is used only when the group has no x ui-param.
    const CUIParam* param = g->paramX != nullptr ? g->paramX : g->paramY;
    return param != nullptr ? param->group : -1;
}

// Checked against pointCount rather than the stored points, which getPoint grows on demand.
bool CControlSurface::isValidPoint(const CCSPointIndex& index) const {
    return index.group >= 0 && index.point >= 0 && index.group < groups.getCount() &&
           index.point < groups[index.group]->pointCount;
}

CCSPointStruct* CControlSurface::getPointStruct(const CCSPointIndex& index) const {
    return isValidPoint(index) ? groups[index.group]->getPoint(index.point) : nullptr;
}

// No number is shown for the temporary inserted point, for a group without x or y ui-params, or
// outside the limits. Both limits default to 0, so numbers appear only when the attributes set
// them. For example, with limits 10 and 2, point 3 of audio group 1 shows 4, while point 10 shows
// nothing.
int CControlSurface::getPointNumber(const CCSPointIndex& index) const {
    if (index == insertedPoint || !isValidPoint(index))
        return 0;
    const CCSGroupStruct* g = groups[index.group];
    if (g->paramX == nullptr && g->paramY == nullptr)
        return 0;
    const int audioGroup = getAudioGroup(index.group);
    if (audioGroup < 0 || audioGroup >= maxPointNumberShownGroups || index.point >= maxPointNumberShown)
        return 0;
    return index.point + 1;
}

bool CControlSurface::isGroupEditableActive(int group) const {
    const CCSGroupStruct* g = getGroup(group);
    // Inactive means one of the group's ui-params was deactivated, and such groups are excluded
    // even when editable.
    return g != nullptr && g->isEditable && !g->isInactive;
}

// Linear search in selection order; isHovered does the same over hoverPoints.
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

// Without a layout area this does nothing.
void CControlSurface::requestAreaUpdate() {
    if (viewArea != nullptr)
        viewArea->addToUpdateList();
}

} // namespace kor
