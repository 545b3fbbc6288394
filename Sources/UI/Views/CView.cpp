/*
 * A view class that draws, and that keeps the window's sector map in step with its clip rectangle.
 * init resolves the window shared data, the redirect target, the root and parent views, and a
 * colour table, either its own or an ancestor's shared one, then adds its clip regions.
 * handleViewAreaUpdate refiles the view through moveView before it stores the new rectangles, and
 * performRelease unfiles it with the last filed rectangle. The root view alone loads the palette,
 * runs the window-create and window-destroy commands and reports window bounds. Gradient animation
 * runs from render ticks while isGradientTicking is set.
 */
#include "UI/Views/CView.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewWindow.h"
#include "UI/Views/CWindowSharedData.h"

KOR_ERROR_SOURCE("Sources/UI/CView")

namespace kor {

namespace {

// Machine epsilon is an absolute bound here, so almost any change counts: 100.0 against
// 100.0000001 differs.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

bool differs(const CRectangle& a, const CRectangle& b) {
    return std::fabs(a.x - b.x) > kEpsilon || std::fabs(a.y - b.y) > kEpsilon ||
           std::fabs(a.width - b.width) > kEpsilon || std::fabs(a.height - b.height) > kEpsilon;
}

} // namespace

CObject* CView::create(const CObjectHandlers* handlers) {
    auto* view = new CView;
    // Handlers are set before the object is returned.
    view->setHandlers(handlers);
    return view;
}

void CView::registerHandlers(CObjectHandlers& table) {
    // Base handlers first, then this view's attributes and events, each bound to a static
    // function.
    CViewBaseCtlEvents::registerHandlers(table);
    table.regAttr("brush-set", &_attrBrushSet);
    table.regAttr("color", &_attrColor);
    table.regAttr("image-set", &_attrImageSet);
    table.regAttr("is-gradient-animated", &_attrIsGradientAnimated);
    table.regAttr("palette", &_attrPalette);
    table.regEvent("close-window", &_onCloseWindow);
    table.regEvent("gradient-timer", &_onGradientTimer);
    table.regEvent("popup-closed", &_onPopupClosed);
    table.regEvent("popup-result", &_onPopupResult);
    table.regEvent("popup-toggle", &_onPopupToggle);
}

// Example: KOR_VIEW_TRAMPOLINE(attrColor) defines _attrColor, which casts the object to CView,
// calls attrColor and tags any error with the view's full name.
#define KOR_VIEW_TRAMPOLINE(Name)                                                                            \
    unsigned long CView::_##Name(CObject* object) {                                                          \
        auto* view = static_cast<CView*>(object);                                                            \
        if (unsigned long error = view->Name())                                                              \
            return thisSource.at(view->m_fullName).passOn(error);                                            \
        return 0;                                                                                            \
    }

KOR_VIEW_TRAMPOLINE(attrBrushSet)
KOR_VIEW_TRAMPOLINE(attrColor)
KOR_VIEW_TRAMPOLINE(attrImageSet)
KOR_VIEW_TRAMPOLINE(attrIsGradientAnimated)
KOR_VIEW_TRAMPOLINE(attrPalette)
KOR_VIEW_TRAMPOLINE(onGradientTimer)

#undef KOR_VIEW_TRAMPOLINE

CView::~CView() {
    imageRangeName = CString();
    // The clip regions are owned by the view and freed here.
    for (int i = 0; i < clipRegions.getCount(); ++i)
        delete clipRegions[i];
    clipRegions.setItemCount(0);
    // Normally gone in performRelease; a view destroyed without a release still frees it.
    if (!isSharedColors)
        delete colors;
    colors = nullptr;
}

// --- Initialisation ---

unsigned long CView::init() {
    // Base initialisation first; its failure stops the rest.
    if (unsigned long error = CViewBaseCtlEvents::init())
        return thisSource.at(m_fullName).passOn(error);
    isDebugInvertArea = getBoolAttribute("is-debug-invert-area", false) ? 1 : 0;

    // getRedirectView returns this view, and the sector map's getViewAt then reports it in place
    // of a hit on this view.
    cptr<CView*> redirect;
    if (unsigned long error = findObjectByAttr(redirect, "redirect-get-view-at", false))
        return thisSource.at(m_fullName).passOn(error);
    redirectView = redirect;

    cptr<CWindowSharedData*> shared;
    if (unsigned long error = findObjectChecked(shared, "ui.window-shared-data"))
        return thisSource.at(m_fullName).passOn(error);
    windowSharedData = shared;
    // Sector-sized work area, 128 × 128.
    sectorRect.width = kSectorSize;
    sectorRect.height = kSectorSize;
    // The three scratch bitmaps live in the window shared data; the view only points at them.
    for (int i = 0; i < 3; ++i)
        workBitmaps[i] = &windowSharedData->scratchBitmaps[i];
    imageRangeName = morph.from.imageSetRange;

    const CString sharedColor = getStringAttribute("shared-color", CString::EmptyString);
    // Sharing is only for views with a parent; a root view always makes its own table.
    if (parentView != nullptr && !sharedColor.empty()) {
        // Only an ancestor: it outlives every view that draws with its table.
        auto* owner = dynamic_cast<CView*>(findObjectInternal(sharedColor));
        bool ancestor = false;
        // Walks the getParent chain; a null owner never matches, so ancestor stays false.
        for (const CObject* up = getParent(); up != nullptr && !ancestor; up = up->getParent())
            ancestor = up == owner;
        // Fails when the owner is missing, is not an ancestor, or has no table yet.
        if (owner == nullptr || !ancestor || owner->colors == nullptr)
            return thisSource.at(m_fullName).raise("@korstr_CView_init_NoSharedColor Unable to find shared color.");
        colors = owner->colors;
        // With this flag set the destructor and performRelease leave the table alone.
        isSharedColors = 1;
    } else {
        colors = new CViewColors;
        isSharedColors = 0;
    }

    viewRoot = dynamic_cast<CView*>(rootView);
    if (viewRoot == nullptr)
        return thisSource.at(m_fullName).raise("@korstr_CView_init_NoRootView Unable to find root view.");
    // Only the root view loads a palette and reads is-window-draggable (default true).
    if (parentView == nullptr) {
        if (unsigned long error = updatePalette())
            return thisSource.at(m_fullName).passOn(error);
        isWindowDraggable = getBoolAttribute("is-window-draggable", true) ? 1 : 0;
        viewParent = nullptr;
    } else {
        // A view with a parent needs a CView parent, otherwise init fails.
        viewParent = dynamic_cast<CView*>(getParent());
        if (viewParent == nullptr)
            return thisSource.at(m_fullName).raise("@korstr_CView_init_NoSectorMap Unable to find sector map.");
    }

    // Index 0 takes the clip rectangle and the region at totalClipRegionIndex the total rectangle
    // in handleViewAreaUpdate; regions added later are only updated there.
    addClipRegion();
    totalClipRegionIndex = addClipRegion();
    // A shared table was already set up by its owner.
    if (isSharedColors)
        return 0;

    colors->setRootColors(viewRoot->colors);
    colors->setBaseColor("Panel");
    colors->selectColorState(morph.from.colorState);
    // Slots are split at "|", and "." clears a slot: "Red|.|Blue" sets slot 0 to Red, clears slot
    // 1 and sets slot 2 to Blue.
    const CString slots = getStringAttribute("color-slots", CString::EmptyString);
    if (!slots.empty()) {
        CStructArray<CString, 32> pieces;
        slots.split(pieces, '|', true);
        for (int k = 0; k < pieces.getCount(); ++k)
            colors->setSlotColor(k, pieces[k].equalsText(".") ? CString() : pieces[k]);
    }
    return 0;
}

unsigned long CView::initAttrs() {
    if (unsigned long error = CViewBaseCtlEvents::initAttrs())
        return thisSource.at(m_fullName).passOn(error);
    // The compact size is computed after the base attributes are in place.
    if (unsigned long error = updateCompactSize())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CView::initChilds() {
    if (unsigned long error = CViewBaseCtlEvents::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    // Scrollers are looked up after the children exist; they stay unset for views that do not
    // scroll.
    if (isScrollable) {
        horizontalScroller = dynamic_cast<CView*>(findObjectInternal(".scroller-h.bar"));
        verticalScroller = dynamic_cast<CView*>(findObjectInternal(".scroller-v.bar"));
    }
    if (parentView != nullptr)
        return 0;
    // Root only, in this order: delayed operations, the window's content-ready event, then the
    // window-create command.
    if (unsigned long error = viewArea->updateDelayedOperations())
        return thisSource.at(m_fullName).passOn(error);
    if (CObject* window = findWindow()) {
        if (unsigned long error = window->runEvent("content-ready"))
            return thisSource.at(m_fullName).passOn(error);
    }
    if (unsigned long error = runCommand("window-create", nullptr))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CView::releaseBridges() {
    // Only the root view runs window-destroy.
    if (parentView == nullptr && rootView == this) {
        // A release never stops: the failure of the window's command is only logged.
        if (unsigned long error = runCommand("window-destroy", nullptr)) {
            CErrorCodeInfo::fromCode(error)->echoLines();
            CErrorCodeInfo::release(error);
        }
    }
    CViewBaseCtlEvents::releaseBridges();
}

void CView::performRelease() {
    if (!isSharedColors) {
        delete colors;
        colors = nullptr;
    }
    // Unfiled with the current clip rectangle, or with lastClipRect when the view area is gone;
    // that is the rectangle last handed to moveView.
    if (rootView != nullptr && rootView->sectorMap.get() != nullptr)
        rootView->sectorMap->deleteView(this, viewArea != nullptr ? viewArea->clipRect : lastClipRect);
    CViewBaseCtlEvents::performRelease();
}

CViewBasePlacement* CView::getRedirectView() const {
    return redirectView;
}

CViewWindow* CView::findViewWindow() const {
    // Null when the window is not a CViewWindow.
    return dynamic_cast<CViewWindow*>(findWindow());
}

WindowRef CView::getBaseWindow() const {
    CViewWindow* window = findViewWindow();
    return window != nullptr ? window->getBaseWindow() : nullptr;
}

// --- Area reports ---

unsigned long CView::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long error = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip))
        return thisSource.at(m_fullName).passOn(error);
    // Runs only once init has added both clip regions.
    if (clipRegions.getCount() > totalClipRegionIndex) {
        clipRegions[0]->requestedRect = clip;
        clipRegions[0]->doUpdate();
        clipRegions[totalClipRegionIndex]->requestedRect = total;
        clipRegions[totalClipRegionIndex]->doUpdate();
        for (int i = totalClipRegionIndex + 1; i < clipRegions.getCount(); ++i)
            clipRegions[i]->doUpdate();
    }
    // moveView needs the old rectangle, so this call comes before lastClipRect is overwritten.
    if (rootView != nullptr && rootView->sectorMap.get() != nullptr)
        rootView->sectorMap->moveView(this, lastClipRect, clip);
    // Measured before the stored rectangles are replaced.
    const bool changed = differs(clip, lastClipRect) || differs(total, lastTotalRect);
    lastClipRect = clip;
    lastTotalRect = total;
    if (parentView == nullptr) {
        // Only a root view in a CViewWindow reports new window bounds.
        if (CObject* window = findWindow(); window != nullptr && dynamic_cast<CViewWindow*>(window) != nullptr) {
            if (unsigned long error = window->runEvent("update-window-bounds"))
                return thisSource.at(m_fullName).passOn(error);
        }
    }
    // view-area-update is sent only on a real change and only when the view asked for area events.
    if (changed && isAreaUpdateEvents) {
        if (unsigned long error = sendEvent("view-area-update", false))
            return thisSource.at(m_fullName).passOn(error);
    }
    if (isScrollable) {
        if (unsigned long error = redrawScrollers())
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CView::handleVisibilityUpdate() {
    // Delayed operations run first. If the cursor's current point now hits this view, it becomes
    // the hover view.
    if (unsigned long error = viewArea->updateDelayedOperations())
        return thisSource.at(m_fullName).passOn(error);
    if (windowSharedData == nullptr)
        return 0;
    const CHIDInfo& hid = windowSharedData->hidInfo;
    if (windowSharedData->getViewAt(hid.cursorX, hid.cursorY, false) != this)
        return 0;
    if (unsigned long error = windowSharedData->setHoverView(this))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CView::redrawScrollers() {
    if (unsigned long error = sendEvent("update-scroller", false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CView::resendWheelEventToScroller(CMap<CString, CAttribute>& args) {
    // Only the vertical scroller takes the wheel; with none the event is dropped without error.
    if (verticalScroller == nullptr)
        return 0;
    if (unsigned long error = verticalScroller->runEvent("mouse-wheel", args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CView::draw() {}

// --- Palette, colour, gradient ---

unsigned long CView::attrPalette() {
    // Views with a parent ignore the palette attribute.
    if (parentView != nullptr)
        return 0;
    if (unsigned long error = updatePalette())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CView::updatePalette() {
    if (parentView != nullptr)
        return 0;
    const CString name = getStringAttribute("palette");
    // Example: palette "dark" is looked up as "pal.dark" in SharedObject.
    CString path("pal.");
    path.append(name);
    auto* object = SharedObject != nullptr ? dynamic_cast<CPaletteObject*>(SharedObject->findObjectInternal(path))
                                           : nullptr;
    if (object == nullptr)
        return thisSource.at(m_fullName)
            .raise("@korstr_CView_updatePalette_NoPaletteObj Unable to find palette object '%1'.", name);
    CPalette* palette = object->getPalette();
    // A palette object without a palette is an error as well.
    if (palette == nullptr)
        return thisSource.at(m_fullName)
            .raise("@korstr_CView_updatePalette_NoPalette Unable to find palette in palette object '%1'.", name);
    if (colors != nullptr)
        colors->setPalette(palette);
    redraw();
    return 0;
}

unsigned long CView::attrColor() {
    // A missing color attribute passes an empty string.
    if (colors != nullptr)
        colors->setBaseColor(getStringAttribute("color", CString::EmptyString));
    redraw();
    return 0;
}

unsigned long CView::attrIsGradientAnimated() {
    const bool value = getBoolAttribute("is-gradient-animated", false);
    // An unchanged value returns early, so children are not visited again.
    if (value == (isGradientAnimated != 0))
        return 0;
    isGradientAnimated = value ? 1 : 0;
    // Turning the animation off leaves isGradientTicking set: the next tick resets the position to
    // 0 and clears it.
    if (value) {
        gradientStartTime = Time;
        // The view's one "render" listening serves the gradient and the transitions.
        isGradientTicking = 1;
        listenToRender();
    }
    // Only children that are CView instances receive the new value.
    for (int i = 0; i < getChildCount(); ++i) {
        if (dynamic_cast<CView*>(getChild(i)) == nullptr)
            continue;
        if (unsigned long error = getChild(i)->setAttribute("is-gradient-animated", CAttribute(value), true))
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CView::onGradientTimer() {
    // The gradient position is reset only when it is not already 0.
    if (!isGradientAnimated) {
        if (colors != nullptr && std::fabs(colors->gradientPosition) > kEpsilon)
            colors->setGradientPosition(0.0);
        isGradientTicking = 0;
    } else {
        const double t = Time - gradientStartTime;
        // It starts at 0, since sin(−π/2) = −1 at t = 0. At t × GradientRate = π/2 it reaches 0.5,
        // and at π it reaches 1.
        const double position = 0.5 * std::sin(t * GradientRate - std::numbers::pi / 2.0) + 0.5;
        if (colors != nullptr)
            colors->setGradientPosition(position);
    }
    redraw();
    return 0;
}

unsigned long CView::onRenderTick(bool& running) {
    if (unsigned long error = CViewBaseCtlEvents::onRenderTick(running))
        return thisSource.at(m_fullName).passOn(error);
    if (isGradientTicking) {
        if (unsigned long error = onGradientTimer())
            return thisSource.at(m_fullName).passOn(error);
    }
    // The base decides first; a ticking gradient keeps the render listening alive.
    running = running || isGradientTicking;
    return 0;
}

} // namespace kor
