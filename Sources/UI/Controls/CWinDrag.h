#pragma once
// kor::CWinDrag, class tag "ui:window-drag": the frame a window's root view is made
// of, which moves its whole window while the user drags it with the left button.
// It does so only when its root view is "is-window-draggable" (taken once at
// init, so a nested frame follows its root). The window is kept by path and
// resolved when it moves or is constrained; the drag tracker measures the global
// cursor, so the window follows the mouse exactly. The preset manager derives
// from it.
#include <cstdint>

#include "Core/Text/CString.h"
#include "UI/Controls/CFrame.h"
#include "UI/Window/CDragInfo.h"

namespace kor {

class CWinDrag : public CFrame {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);

    ~CWinDrag() override;

    // The frame's init, then the root view's "is-window-draggable".
    unsigned long init() override;
    // The tracker stops while the tree is whole.
    void performRelease() override;
    // The commands, then (draggable) the window found and the drag started.
    unsigned long onMousePress(CMap<CString, CAttribute>& args) override;
    // While dragging: the commands, then the window moved to its start plus the
    // cursor's travel; otherwise nothing at all.
    unsigned long onMouseMove(CMap<CString, CAttribute>& args) override;
    // The commands, then (draggable) the drag ends and the window is kept on the screen.
    unsigned long onMouseRelease(CMap<CString, CAttribute>& args) override;

    // --- Fields ---
    CDragInfo drag;
    int32_t isWindowDraggable = 0;
    int32_t isDragging = 0;
    double startX = 0.0;
    double startY = 0.0;
    // The window being moved, by path; empty until a press found one.
    CString windowPath;

protected:
    CWinDrag() = default;

private:
    // The window at windowPath, or null.
    CObject* resolveWindow() const;
};

} // namespace kor
