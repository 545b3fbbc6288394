#pragma once
// kor::CGroupLabel, class tag "ui:group-label": a one-line auto-scrolling text
// view that shows the values of the value list named by "audio-routing-labels"
// (required; in the product the input channels routed to the selected channel
// group) joined by ", ", or "No active channels" when that text is empty. Every
// "values-changed" of the list replaces the whole title; mark-up inside the
// values ("[SUP]") reaches the text view as it stands.
#include "UI/Text/CTextViewAutoScroll.h"

namespace kor {

class CValueList;

class CGroupLabel : public CTextViewAutoScroll {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The text view's handlers, then "auto-scroll-timer" (for its base) and
    // "audio-routing-change".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onAudioRoutingChange(CObject* object);

    ~CGroupLabel() override;

    // The auto-scrolling view's children, the list and its announcements, the
    // first title.
    unsigned long initChilds() override;

    // --- Added operations ---
    // The list's values joined into the title.
    virtual unsigned long onAudioRoutingChange();

    // The text shown for the values.
    static CString joinLabels(const CStructArray<CString, 32>& values);

    // Not owned; set by initChilds.
    CValueList* audioRoutingLabels = nullptr;

protected:
    CGroupLabel() = default;
};

} // namespace kor
