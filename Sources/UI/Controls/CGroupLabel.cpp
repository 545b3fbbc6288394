// The group label: the routing labels of the selected group, joined.
#include "UI/Controls/CGroupLabel.h"

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Text/CValueList.h"

// Errors passed on from this file are tagged with this source name through thisSource.
KOR_ERROR_SOURCE("Sources/UI/Controls/CGroupLabel")

namespace kor {

CObject* CGroupLabel::create(const CObjectHandlers* handlers) {
    auto* label = new CGroupLabel;
    label->setHandlers(handlers);
    return label;
}

void CGroupLabel::registerHandlers(CObjectHandlers& table) {
    CTextView::registerHandlers(table);
    // The auto-scroll base needs its timer event; it is registered here, pointing at the base's
    // own handler.
    table.regEvent("auto-scroll-timer", &CTextViewAutoScroll::_onAutoScrollTimer);
    table.regEvent("audio-routing-change", &_onAudioRoutingChange);
}

unsigned long CGroupLabel::_onAudioRoutingChange(CObject* object) {
    if (unsigned long error = static_cast<CGroupLabel*>(object)->onAudioRoutingChange())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

CGroupLabel::~CGroupLabel() = default;

unsigned long CGroupLabel::initChilds() {
    if (unsigned long error = CTextViewAutoScroll::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    cptr<CValueList*> list;
    // The lookup is required (true). On failure, initChilds returns before listening or setting a
    // title.
    const unsigned long error = findObjectByAttr(list, CString("audio-routing-labels"), true);
    audioRoutingLabels = list;
    if (error != 0)
        return thisSource.at(m_fullName).passOn(error);
    // Each "values-changed" of the list arrives here as the "audio-routing-change" event, which
    // registerHandlers routes to _onAudioRoutingChange.
    listenObject(audioRoutingLabels->getFullName(), CString("values-changed"), CString("audio-routing-change"));
    // The first title is set at once rather than waiting for the list's first change.
    if (unsigned long error = onAudioRoutingChange())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

CString CGroupLabel::joinLabels(const CStructArray<CString, 32>& values) {
    CString text;
    // Example: values "In 1" and "In 2" give "In 1, In 2", with no separator after the last value.
    // An empty list, or values that join to nothing, give "No active channels".
    for (int i = 0; i < values.getCount(); ++i) {
        text.append(values[i]);
        if (i + 1 < values.getCount())
            text.append(", ");
    }
    return text.empty() ? CString("No active channels") : text;
}

unsigned long CGroupLabel::onAudioRoutingChange() {
    // Without a list, the empty array is joined, so the title becomes "No active channels".
    const CStructArray<CString, 32> none{};
    const CString text = joinLabels(audioRoutingLabels != nullptr ? audioRoutingLabels->values : none);
    // The whole title is replaced on every call, never appended to.
    if (unsigned long error = setAttribute(CString("title"), text, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
