#include "UI/Views/CWindowSharedData.h"

#include <cmath>

#include "Core/System/CErrorCodeInfo.h"
#include "Platform/Cursor.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewWindow.h"

KOR_ERROR_SOURCE("Sources/UI/CWindowSharedData")

namespace kor {

namespace {

int16_t screenCoordinate(double value) {
    if (!(std::fabs(value) < 32767.0))
        return value > 0 ? INT16_MAX : INT16_MIN;
    return static_cast<int16_t>(std::lround(value));
}

int indexOf(const CStructArray<CString, 8 * static_cast<int>(sizeof(void*))>& list, const CString& path) {
    for (int i = 0; i < list.getCount(); ++i)
        if (list[i] == path)
            return i;
    return -1;
}

} // namespace

CObject* CWindowSharedData::create(const CObjectHandlers* handlers) {
    auto* data = new CWindowSharedData;
    data->setHandlers(handlers);
    return data;
}

void CWindowSharedData::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("is-show-hints", &_attrIsShowHints);
}

unsigned long CWindowSharedData::_attrIsShowHints(CObject* object) {
    auto* data = static_cast<CWindowSharedData*>(object);
    if (unsigned long error = data->attrIsShowHints())
        return thisSource.at(data->m_fullName).passOn(error);
    return 0;
}

CWindowSharedData::~CWindowSharedData() {
    for (int i = 0; i < windowGroupCount && i < 4; ++i)
        if (windowGroups[i] != nullptr)
            ReleaseWindowGroup(windowGroups[i]);
    windowGroupCount = 0;
}

unsigned long CWindowSharedData::attrIsShowHints() {
    isShowHints = getBoolAttribute("is-show-hints", false) ? 1 : 0;
    return 0;
}

CView* CWindowSharedData::resolveView(const CString& path) const {
    return path.empty() ? nullptr : dynamic_cast<CView*>(findObjectInternal(path));
}

CView* CWindowSharedData::getViewAt(double x, double y, bool withHint) {
    Point point;
    point.h = screenCoordinate(x);
    point.v = screenCoordinate(y);
    WindowRef under = nullptr;
    FindWindow(point, &under);
    if (under == nullptr)
        return nullptr;
    for (int i = 0; i < windowPaths.getCount(); ++i) {
        auto* window = dynamic_cast<CViewWindow*>(findObjectInternal(windowPaths[i]));
        if (window == nullptr || window->getViewWindowRef() != under)
            continue;
        if (unsigned long error = window->updateWindowOrigin()) {
            CErrorCodeInfo::fromCode(error)->echoLines();
            CErrorCodeInfo::release(error);
        }
        CSectorMap* map = window->getViewSectorMap();
        if (map == nullptr)
            return nullptr;
        return dynamic_cast<CView*>(map->getViewAt(x - window->getOriginX(), y - window->getOriginY(), withHint));
    }
    return nullptr;
}

unsigned long CWindowSharedData::setHoverView(CView* view) {
    if (isHoverBusy) {
        pendingHoverViewPath = view != nullptr ? view->getFullName() : CString();
        isHoverPending = 1;
        return 0;
    }
    if (hoverChain.getCount() == 0 && view == nullptr)
        return 0;
    // The same hover view: nothing changes. (A first entry that no longer
    // resolves is not "no view": its ancestors still have to be told.)
    if (hoverChain.getCount() > 0 && view != nullptr && resolveView(hoverChain[0]) == view)
        return 0;
    isHoverBusy = 1;

    // The views are kept by path from here on: a handler may release any of them.
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> chain;
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> old = hoverChain;
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> entered;
    for (CView* v = view; v != nullptr; v = v->viewParent) {
        const CString& path = v->getFullName();
        chain.add(path);
        const int at = indexOf(old, path);
        if (at >= 0) {
            old.removeAt(at);
        } else if (!v->getIsDisabled()) {
            SetThemeCursor(kThemeArrowCursor);
            entered.add(path);
        }
    }
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> exited;
    for (int i = 0; i < old.getCount(); ++i) {
        if (resolveView(old[i]) == nullptr)
            continue;
        const int at = indexOf(entered, old[i]);
        if (at >= 0)
            entered.removeAt(at);
        else
            exited.add(old[i]);
    }
    hoverChain = chain;
    const CString hovered = view != nullptr ? view->getFullName() : CString();

    unsigned long error = 0;
    for (int i = 0; i < exited.getCount() && error == 0; ++i)
        if (CView* v = resolveView(exited[i]))
            error = v->runEvent("mouse-exit");
    for (int i = 0; i < entered.getCount() && error == 0; ++i)
        if (CView* v = resolveView(entered[i]))
            error = v->runEvent("mouse-enter");
    for (int i = 0; i < chain.getCount() && error == 0; ++i)
        if (chain[i] != hovered)
            if (CView* v = resolveView(chain[i]))
                error = v->runEvent("mouse-top-exit");
    isHoverBusy = 0;
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    if (isHoverPending) {
        isHoverPending = 0;
        if (unsigned long pending = setHoverView(resolveView(pendingHoverViewPath)))
            return thisSource.at(m_fullName).passOn(pending);
    }
    return 0;
}

} // namespace kor
