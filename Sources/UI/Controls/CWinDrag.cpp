// The window-drag frame: a press starts a drag of the window, each move puts the
// window at its start plus the cursor's travel, the release keeps it on the screen.
#include "UI/Controls/CWinDrag.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CWinDrag")

namespace kor {

namespace {

// Reads a numeric attribute without raising: a missing attribute or one that is not a number gives
// 0.
double quietDouble(const CObject* object, const char* name) {
    const CAttribute* value = object->getAttribute(CString(name));
    double result = 0.0;
    return value != nullptr && value->getDouble(result) ? result : 0.0;
}

} // namespace

CObject* CWinDrag::create(const CObjectHandlers* handlers) {
    auto* frame = new CWinDrag;
    frame->setHandlers(handlers);
    return frame;
}

void CWinDrag::registerHandlers(CObjectHandlers& table) {
    CFrame::registerHandlers(table);
}

CWinDrag::~CWinDrag() = default;

unsigned long CWinDrag::init() {
    if (unsigned long error = CFrame::init())
        return thisSource.at(m_fullName).passOn(error);
    // A frame without a view root is its own root; the flag is copied once, so later changes to
    // the root's flag do not reach this frame.
    const auto* root = viewRoot != nullptr ? viewRoot : this;
    isWindowDraggable = root->isWindowDraggable ? 1 : 0;
    return 0;
}

void CWinDrag::performRelease() {
    drag.stop();
    CFrame::performRelease();
}

CObject* CWinDrag::resolveWindow() const {
    return windowPath.empty() ? nullptr : findObjectInternal(windowPath);
}

unsigned long CWinDrag::onMousePress(CMap<CString, CAttribute>& args) {
    // Press commands run whether or not the window is draggable.
    if (unsigned long error = runCommand("mouse-press", &args))
        return thisSource.at(m_fullName).passOn(error);
    if (!isWindowDraggable)
        return 0;
    const CString path = viewRoot != nullptr ? viewRoot->getStringAttribute("window") : CString();
    CObject* window = path.empty() ? nullptr : findObjectInternal(path);
    // Kept by full name, and cleared when none is found, so later moves and releases resolve no
    // window from an earlier press.
    windowPath = window != nullptr ? window->getFullName() : CString();
    if (window == nullptr)
        return 0;
    isDragging = 1;
    // The window's position at the press is the origin to which the cursor's travel is added on
    // every move.
    startX = quietDouble(window, "actual-x");
    startY = quietDouble(window, "actual-y");
    if (unsigned long error = drag.start(this, nullptr, false, false, false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWinDrag::onMouseMove(CMap<CString, CAttribute>& args) {
    // Unlike press and release, a move outside a drag runs no commands.
    if (!isDragging || !isWindowDraggable)
        return 0;
    if (unsigned long error = runCommand("mouse-move", &args))
        return thisSource.at(m_fullName).passOn(error);
    drag.update(false);
    CObject* window = resolveWindow();
    if (window == nullptr)
        return 0;
    // A window at 100, 50 dragged by 30, -10 goes to 130, 40; x is set before y, and only the y
    // set passes true.
    if (unsigned long error = window->setAttribute("x", drag.posX + startX, false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = window->setAttribute("y", drag.posY + startY, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWinDrag::onMouseRelease(CMap<CString, CAttribute>& args) {
    if (unsigned long error = runCommand("mouse-release", &args))
        return thisSource.at(m_fullName).passOn(error);
    if (!isWindowDraggable)
        return 0;
    // The drag ends even when the stored window no longer resolves; the constrain event is then
    // skipped.
    isDragging = 0;
    if (CObject* window = resolveWindow())
        if (unsigned long error = window->runEvent("constrain-window"))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
