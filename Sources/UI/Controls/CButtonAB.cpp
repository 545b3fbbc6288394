// The A/B button: the side shown in bold flips on each left-button release, and
// the labels move by one pixel while the button is pushed.
#include "UI/Controls/CButtonAB.h"

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"

// Error source for thisSource in this file.
KOR_ERROR_SOURCE("Sources/UI/Controls/CButtonAB")

namespace kor {

CObject* CButtonAB::create(const CObjectHandlers* handlers) {
    auto* button = new CButtonAB;
    button->setHandlers(handlers);
    return button;
}

void CButtonAB::registerHandlers(CObjectHandlers& table) {
    // Adds no attributes or events of its own.
    CButton::registerHandlers(table);
}

CButtonAB::~CButtonAB() = default;

unsigned long CButtonAB::initChilds() {
    if (unsigned long error = CButton::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    // Each label must exist; the first lookup that fails ends initChilds with its error.
    if (unsigned long error = findObjectChecked(labels, CString(".labels")))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = findObjectChecked(labelA, CString(".labels.a")))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = findObjectChecked(labelB, CString(".labels.b")))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CButtonAB::onMouseRelease(CMap<CString, CAttribute>& args) {
    // The side flips before the base release, whose finish calls updatePushedState(0), so the
    // titles show the new side: bold A becomes bold B.
    isA = !isA;
    if (unsigned long error = CButton::onMouseRelease(args))
        return thisSource.passOn(error);
    return 0;
}

unsigned long CButtonAB::updatePushedState(int pushed) {
    CView* box = labels;
    CView* a = labelA;
    CView* b = labelB;
    // Without all three labels the hook does nothing.
    if (box == nullptr || a == nullptr || b == nullptr)
        return 0;
    // "LT1" while pushed, "BR1" otherwise; the titles then mark the current side with [B] tags.
    if (unsigned long error = box->setAttribute(CString("inner-border"), CString(pushed != 0 ? "LT1" : "BR1"), true))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = a->setAttribute(CString("title"), CString(isA ? "[B]A[/B]" : "A"), true))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = b->setAttribute(CString("title"), CString(isA ? "B" : "[B]B[/B]"), true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
