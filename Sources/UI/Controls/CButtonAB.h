#pragma once
// kor::CButtonAB, class tag "ui:button-ab": the button that swaps the plug-in
// between its A and B states. A button with the button's attributes and events
// that also shows the letters A and B in its label children ".labels.a" and
// ".labels.b", the current side in bold, and moves the labels (".labels") one
// pixel right and down while it is pushed. The side flips on every left-button
// release; the swap itself is the description's business (the release's view
// commands).
#include "Core/Foundation/cptr.h"
#include "UI/Controls/CButton.h"

namespace kor {

class CView;

class CButtonAB : public CButton {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The button's handlers.
    static void registerHandlers(CObjectHandlers& table);

    ~CButtonAB() override;

    // The view's initChilds, then the three label views, each required.
    unsigned long initChilds() override;
    // Flips the side, then the button's release (which shows the new side).
    unsigned long onMouseRelease(CMap<CString, CAttribute>& args) override;
    // The labels' offset and the two titles; nothing unless all three labels exist.
    unsigned long updatePushedState(int pushed) override;

    // --- Fields ---
    // The side shown as current: true for A.
    bool isA = true;
    // Not owned (the object tree's).
    cptr<CView*> labels;
    cptr<CView*> labelA;
    cptr<CView*> labelB;

protected:
    CButtonAB() = default;
};

} // namespace kor
