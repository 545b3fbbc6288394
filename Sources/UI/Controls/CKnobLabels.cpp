// The knob's scale labels: one text view per value of ".scale", on an arc.
#include "UI/Controls/CKnobLabels.h"

#include <cmath>
#include <numbers>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CValueList.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CKnobLabels")

namespace kor {

namespace {

// Errors leaving the event trampoline are reported under the header's source, with the object's
// full name attached.
constexpr CErrorSource LabelsHeader{"Sources/UI/Controls/CKnobLabels.h"};
// Unscaled geometry of the scale.
constexpr double kLabelRadius = 38.0;
constexpr double kLabelWidth = 16.0;
constexpr double kLabelHeight = 12.0;

} // namespace

CObject* CKnobLabels::create(const CObjectHandlers* handlers) {
    auto* labels = new CKnobLabels;
    labels->setHandlers(handlers);
    return labels;
}

void CKnobLabels::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regEvent("scale-values-change", &CKnobLabels::_onScaleValuesChange);
}

// Registered as "scale-values-change", the event that initChilds makes the value list's
// "values-changed" announcement raise; the object is taken to be a CKnobLabels.
unsigned long CKnobLabels::_onScaleValuesChange(CObject* object) {
    if (unsigned long error = static_cast<CKnobLabels*>(object)->onScaleValuesChange())
        return LabelsHeader.at(object->getFullName()).passOn(error);
    return 0;
}

CKnobLabels::~CKnobLabels() = default;

unsigned long CKnobLabels::initChilds() {
    if (unsigned long error = CPicture::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    // The scaled sizes are set before the first build, which divides them by the scale again to
    // hand the template its unscaled 16 × 12.
    const double scale = uiScale();
    labelRadius = kLabelRadius * scale;
    labelWidth = kLabelWidth * scale;
    labelHeight = kLabelHeight * scale;
    scaleValues = dynamic_cast<CValueList*>(findObjectInternal(CString(".scale")));
    if (scaleValues == nullptr)
        return thisSource.at(m_fullName)
            .raise("@korstr_CKnobLabels_initChilds_NoScaleValues Unable to locate scale values.");
    // Listening starts before the first build, so any later change of the list rebuilds the
    // labels.
    listenObject(scaleValues->getFullName(), CString("values-changed"), CString("scale-values-change"));
    if (unsigned long error = onScaleValuesChange())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CKnobLabels::onScaleValuesChange() {
    // The old labels leave the tree after the current event.
    for (int i = 0; i < labels.getCount(); ++i)
        if (labels[i] != nullptr)
            labels[i]->releaseBridged();
    const int n = scaleValues != nullptr ? scaleValues->values.getCount() : 0;
    // Every entry is nulled before building, so a build that fails part way leaves only null
    // entries after the ones already made, and handleViewAreaUpdate skips those.
    labels.setItemCount(n);
    for (int i = 0; i < n; ++i)
        labels[i] = nullptr;
    const double scale = uiScale();
    for (int i = 0; i < n; ++i) {
        CMap<CString, CAttribute> attributes;
        attributes.insertNode(CString("placement"))->value.setString(CString("overlay"));
        attributes.insertNode(CString("text-alignment"))->value.setString(CString("center"));
        attributes.insertNode(CString("title"))->value.setString(scaleValues->values[i]);
        attributes.insertNode(CString("width"))->value.setDouble(labelWidth / scale);
        attributes.insertNode(CString("height"))->value.setDouble(labelHeight / scale);
        CObject* made = nullptr;
        if (unsigned long error =
                createChild(made, CString("ui:knob-labels-label"), CString("label"), true, &attributes, nullptr))
            return thisSource.at(m_fullName).passOn(error);
        auto* label = dynamic_cast<CTextView*>(made);
        if (label == nullptr) {
            // If the child is not a text view, it is released and the build stops with an error.
            made->release();
            return thisSource.at(m_fullName)
                .raise("@korstr_CKnobLabels_initChilds_FailScaleLabels Unable to create scale labels.");
        }
        labels[i] = label;
    }
    // Queues an area update so that handleViewAreaUpdate places the new labels.
    if (viewArea != nullptr)
        viewArea->addToUpdateList();
    return 0;
}

double CKnobLabels::labelAngle(int i, int n) {
    // A single label goes straight up; this also keeps n − 1 from being zero below.
    if (n == 1)
        return std::numbers::pi / 2.0;
    // Spreads i over 0.15 .. 0.85 of a turn and shifts it back by a quarter: for n = 3 the angles
    // are −0.2π, π/2 and 1.2π, which the placement turns into lower left, top and lower right.
    return 2.0 * std::numbers::pi * (0.15 + 0.7 * i / (n - 1)) - std::numbers::pi / 2.0;
}

unsigned long CKnobLabels::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long error = CPicture::handleViewAreaUpdate(total, clip))
        return thisSource.at(m_fullName).passOn(error);
    const int n = labels.getCount();
    for (int i = 0; i < n; ++i) {
        CTextView* label = labels[i];
        if (label == nullptr || label->viewArea == nullptr)
            continue;
        const double a = labelAngle(i, n);
        // Sets the label's top-left corner so that its centre lies labelRadius from the view's
        // centre at angle a; the minus signs put a = π/2 above the centre, since cos 0 keeps it
        // horizontally centred and sin 1 lifts it by the full radius.
        label->viewArea->setOuterBorderLeft(total.width / 2.0 - labelWidth / 2.0 - labelRadius * std::cos(a));
        label->viewArea->setOuterBorderTop(total.height / 2.0 - labelHeight / 2.0 - labelRadius * std::sin(a));
    }
    return 0;
}

} // namespace kor
