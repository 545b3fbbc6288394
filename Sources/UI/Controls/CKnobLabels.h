#pragma once
// kor::CKnobLabels, class tag "ui:knob-labels": a knob's scale, a picture (its
// background) with one small text label per value of its value list ".scale",
// made from the run-time template "ui:knob-labels-label". The labels stand on an
// arc of radius 38 around the view's centre, spread evenly over 0.7 of a turn from
// the lower left over the top to the lower right (a single one straight above the
// centre); sizes are 16 × 12 and scale with the user interface. They are rebuilt
// whenever the list's values change ("values-changed") and placed again at every
// area update. The knob shows them through the state "show".
#include "Core/Foundation/CArray.h"
#include "UI/Controls/CPicture.h"

namespace kor {

class CTextView;
class CValueList;

class CKnobLabels : public CPicture {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The view's handlers, then the event "scale-values-change".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onScaleValuesChange(CObject* object);

    ~CKnobLabels() override;

    // The sizes, the value list (required) and its announcements, the first labels.
    unsigned long initChilds() override;
    // The picture's handling, then the labels' places.
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    // Releases the labels and makes one per value; queues a layout.
    virtual unsigned long onScaleValuesChange();

    // The angle of label i of n (radians, 0 pointing left, π/2 up).
    static double labelAngle(int i, int n);

    // --- Fields ---
    // Not owned: children of the view; an entry may be empty.
    CArray<CTextView*, 8 * static_cast<int>(sizeof(void*))> labels;
    double labelRadius = 0.0;
    double labelWidth = 0.0;
    double labelHeight = 0.0;
    // Not owned.
    CValueList* scaleValues = nullptr;

protected:
    CKnobLabels() = default;
};

} // namespace kor
