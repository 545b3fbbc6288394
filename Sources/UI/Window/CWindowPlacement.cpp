// Where the window sits on the screen: its alignment to its opener or the mouse,
// its bounds following the root view's size, its origin read back from the
// platform, and the screen constraint.
#include <cmath>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Window/CWindow.h"

KOR_ERROR_SOURCE("Sources/UI/CWindow")

namespace kor {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

// Clamped to the 16-bit range before it is truncated toward zero (else it would wrap).
SInt16 coordinate(double value) {
    // The negated comparisons send NaN to -32768 as well. For example, 40000 gives 32767 and -5.7
    // truncates to -5.
    if (!(value > -32768.0))
        return -32768;
    if (!(value < 32767.0))
        return 32767;
    return static_cast<SInt16>(std::trunc(value));
}

} // namespace

// Placement writes of x and y go through here with false as the third setAttribute argument.
// updateWindowOrigin also writes actual-x and actual-y through here; constrainWindowToScreen calls
// setAttribute directly with true.
unsigned long CWindow::setPlain(const char* name, double value) {
    return setAttribute(name, value, false);
}

unsigned long CWindow::updateWindowAlignment() {
    // The base origin is taken from the current origin only while it is still at zero (within
    // kEpsilon). Later alignments all measure from that first position.
    if (std::fabs(baseOriginX) <= kEpsilon && std::fabs(baseOriginY) <= kEpsilon) {
        baseOriginX = originX;
        baseOriginY = originY;
    }
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    // A window with no size yet is not aligned.
    if (w < 1.0 || h < 1.0)
        return 0;
    const CString alignment = rootView->getStringAttribute("window-alignment", CString());
    static const char* const kAlignments[] = {"bottom", "bottom-center", "bottom-local-center", "center",
                                              "center-overlay", "left", "right", "cursor"};
    bool known = false;
    for (const char* a : kAlignments)
        known = known || alignment == CString(a);
    // Any other value, empty included, raises an error naming the alignment.
    if (!known)
        return thisSource.at(m_fullName).raise(
            "@korstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", alignment);
    if (alignment == CString("cursor")) {
        // The cursor alignment places the window 5 to the right of and 3 below the stored cursor,
        // with no opener involved.
        originX = sharedData->hidInfo.cursorX + 5;
        originY = sharedData->hidInfo.cursorY + 3;
        if (unsigned long error = setPlain("x", originX))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = setPlain("y", originY))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    auto setX = [this](double x) { originX = x; return setPlain("x", x); };
    auto setY = [this](double y) { originY = y; return setPlain("y", y); };
    // Every alignment except bottom is placed against the opener view named by the root view. With
    // no such view, the origin stays as it was.
    if (alignment != CString("bottom")) {
        const CString openerPath = rootView->getStringAttribute("opener", CString());
        auto* opener = openerPath.empty() ? nullptr : dynamic_cast<CView*>(findObjectInternal(openerPath));
        if (opener != nullptr && opener->viewArea != nullptr) {
            const CRectangle& o = opener->viewArea->totalRect;
            double W = 0.0, H = 0.0;
            if (opener->viewRoot != nullptr && opener->viewRoot->viewArea != nullptr) {
                W = opener->viewRoot->viewArea->totalRect.width;
                H = opener->viewRoot->viewArea->totalRect.height;
            }
            const double bx = baseOriginX, by = baseOriginY;
            unsigned long error = 0;
            // Here o is the opener's rectangle and W, H the size of the opener's view root. For
            // example, bx 100, o.x 40, W 400 and w 100 give x = 100 - 40 + 200 - 50 = 210.
            if (alignment == CString("bottom-center") || alignment == CString("center"))
                error = setX(bx - o.x + W / 2 - w / 2);
            // bottom-local-center centres the window on the opener's width only. The center and
            // bottom-center alignments use the opener root's full width.
            if (!error && alignment == CString("bottom-local-center"))
                error = setX(bx + o.width / 2 - w / 2);
            if (!error && alignment == CString("center"))
                error = setY(by - o.y - o.height + H / 2 - h / 2);
            if (!error && alignment == CString("center-overlay")) {
                error = setX(bx + o.width / 2 - w / 2);
                if (!error)
                    error = setY(by + o.height / 2 - h / 2);
            }
            // left puts the window's right edge at the left edge the formula derives; right
            // offsets it by the opener root's width. Both then share the y of the opener's lower
            // edge.
            if (!error && alignment == CString("left"))
                error = setX(bx - o.x - w);
            if (!error && alignment == CString("right"))
                error = setX(bx - o.x + W);
            if (!error && (alignment == CString("left") || alignment == CString("right")))
                error = setY(by - o.y - o.height);
            // The first failing write stops the chain, and the later setters are skipped.
            if (error)
                return thisSource.at(m_fullName).passOn(error);
        }
    }
    // A popup with a constraint puts its bottom edge on constrainY. For example, constrainY 500
    // and height 120 give y 380.
    if (isPopupWindow && constrainY >= 0.0 &&
        (alignment == CString("bottom") || alignment == CString("bottom-local-center")))
        if (unsigned long error = setY(constrainY - h))
            return thisSource.at(m_fullName).passOn(error);
    // A main window that is not embedded writes its final origin back to x and y, since only the
    // setters above do this for other windows.
    if (isMainWindow && !isEmbedded) {
        if (unsigned long error = setPlain("x", originX))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = setPlain("y", originY))
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CWindow::updateWindowBounds(bool isImmediate) {
    // Before the attributes are done, nothing is sized.
    if (getState() < StateAttrsDone)
        return 0;
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    if (w < 1.0 || h < 1.0)
        return 0;
    // The sector map follows the window size even for embedded windows; those stop right after.
    if (unsigned long error = sectorMap->resize(rootView, w, h))
        return thisSource.at(m_fullName).passOn(error);
    if (isEmbedded)
        return 0;
    if (isPopupWindow && constrainY >= 0.0)
        originY = constrainY - h;
    if (rootView->getBoolAttribute("is-window-alignment-auto", false))
        if (unsigned long error = updateWindowAlignment())
            return thisSource.at(m_fullName).passOn(error);
    // The bounds are only marked pending. The native window moves now when isImmediate is set, or
    // later through updateWindowBoundsReal.
    isBoundsPending = true;
    if (isImmediate)
        updateWindowBoundsReal();
    return 0;
}

unsigned long CWindow::updateWindowBoundsReal() {
    if (!isBoundsPending || isEmbedded)
        return 0;
    // The pending mark is cleared even when there is no native window yet.
    isBoundsPending = false;
    if (nativeWindow == nullptr)
        return 0;
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    const SInt16 left = coordinate(originX), top = coordinate(originY);
    // Rect is ordered top, left, bottom, right. The far edges are computed from the clamped top
    // and left.
    const Rect bounds = {top, left, coordinate(top + h), coordinate(left + w)};
    SetWindowBounds(nativeWindow, kWindowContentRgn, &bounds);
    if (userPane != nullptr)
        SizeControl(userPane, coordinate(w), coordinate(h));
    return 0;
}

unsigned long CWindow::onUpdateWindowBounds() {
    if (unsigned long error = updateWindowBounds(false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindow::attrOrigin() {
    // Whole-number x and y attributes become the origin and are applied to the native window at
    // once.
    originX = getIntAttribute("x", 0);
    originY = getIntAttribute("y", 0);
    if (unsigned long error = updateWindowBounds(true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindow::updateWindowOrigin() {
    if (nativeWindow == nullptr)
        return 0;
    Rect structure = {0, 0, 0, 0}, widths = {0, 0, 0, 0};
    GetWindowBounds(nativeWindow, kWindowStructureRgn, &structure);
    GetWindowStructureWidths(nativeWindow, &widths);
    // The content origin is the outer frame's corner plus the frame's own widths. For example,
    // structure.left 100 and widths.left 1 give originX 101.
    originX = structure.left + widths.left;
    originY = structure.top + widths.top;
    Rect pane = {0, 0, 0, 0};
    if (userPane != nullptr)
        GetControlBounds(userPane, &pane);
    // The actual origin adds the user pane's offset inside the content. Mouse coordinates are made
    // local against this actual origin.
    actualOriginX = originX + pane.left;
    actualOriginY = originY + pane.top;
    for (const auto& [name, value] : {std::pair<const char*, double>{"actual-x", actualOriginX},
                                      {"actual-y", actualOriginY}, {"x", originX}, {"y", originY}})
        if (unsigned long error = setPlain(name, value))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindow::onUpdateWindowOrigin() {
    if (unsigned long error = updateWindowOrigin())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindow::constrainWindowToScreen(bool isImmediate) {
    if (isEmbedded || nativeWindow == nullptr)
        return 0;
    Rect content = {0, 0, 0, 0};
    // Immediate constraining passes no options; otherwise the platform's transition window option
    // is used. A result other than noErr leaves x and y unchanged.
    if (ConstrainWindowToScreen(nativeWindow, kWindowContentRgn,
                                isImmediate ? WindowConstrainOptions(0) : WindowConstrainOptions(kWindowConstrainUseTransitionWindow), nullptr, &content) != noErr)
        return 0;
    if (unsigned long error = setAttribute("x", static_cast<int>(content.left), true))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setAttribute("y", static_cast<int>(content.top), true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindow::onConstrainWindow() {
    if (unsigned long error = constrainWindowToScreen(false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
