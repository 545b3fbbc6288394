#pragma once
// kor::CKnob, class tag "ui:knob": the rotary control. It shows one element of its
// ui-param child ("ui-param") as one frame of a film strip (the current image
// range, 0 at its first image, 1 at its last) and changes it through its
// controller child (".ui-param-controller"):
// - a press inside the inner circle drags linearly; on the ring between the two
//   circles it drags linearly too, or, with the global "radial-knob-mode", the
//   value follows the pointer's angle (radial rule below); outside the outer
//   circle the press is ignored;
// - shift (or both buttons) makes a drag fine; the wheel steps the value; a
//   double-click resets it to its default;
// - a linked knob ("linked-knob") follows the same gesture while ctrl is held, and
//   always with the right button, which with "is-link-inversed" (or ctrl, the two
//   exclusive) moves it the opposite way;
// - entering shows the scale labels (".knob-labels", state "show") when the global
//   "show-knob-labels" is on; leaving hides them.
//
// Turn position of a point: 0 (and 1) left, 0.25 up, 0.5 right, 0.75 down. The
// travel runs from "zone-start" upwards through 1 (= 0) to "zone-end"; the gap
// between them is dead: its half next to the start gives 0, the other half 1.
//
// Colour slots: 0 the view's own colour, 1 its "Indicator" colour, 2 the colour
// that the colour swatch ("color-swatch") names under "color-index".
#include <cstdint>

#include "Core/Text/CRectangle.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Views/CView.h"

namespace kor {

class CColorSwatch;
class CGlobalSettings;
class CKnobLabels;
class CUIParamController;

class CKnob : public CView, public CUIParamUpdateHandler {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static CObject* create(const CObjectHandlers* handlers);
    // The view's handlers, then "element".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrElement(CObject* object);

    ~CKnob() override;

    // The view's init, then the geometry, the colour swatch, "element", the global
    // settings and the colour slot names.
    unsigned long init() override;
    // Finds the controller (required) and the labels (optional); the activity.
    unsigned long initChilds() override;

    unsigned long onMouseEnter() override;
    unsigned long onMouseExit() override;
    unsigned long onMouseMove(CMap<CString, CAttribute>& args) override;
    unsigned long onMousePress(CMap<CString, CAttribute>& args) override;
    unsigned long onMousePressR(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseRelease(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseReleaseR(CMap<CString, CAttribute>& args) override;
    // A cancelled press ends the gesture as a release does, so that no change
    // bracket (undo record, host gesture) stays open.
    unsigned long onMouseCancel() override;
    unsigned long onMouseCancelR() override;
    unsigned long onMouseWheel(CMap<CString, CAttribute>& args) override;
    // The view's handling, then the centre, the radii and the image range.
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    // The frame of the shown value.
    void draw() override;

    // --- CUIParamUpdateHandler ---
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;
    // --- Own ---
    virtual unsigned long attrElement();

    // The value of turn position p by the radial rule of zones zs .. ze.
    static double radialValue(double p, double zs, double ze);
    // The turn position of a point of the view (0 left, 0.25 up, 0.5 right).
    double turnPosition(double x, double y) const;
    // The radial rule for a point of the view; handed to the controller.
    double setOuterValue(double x, double y);
    void startDrag(bool isInner, double x, double y, bool isDoubleClick, CKnob* leader);
    // Ends this knob's gesture and those of the knobs its link drives.
    void stopDrag();
    void checkLinkedKnob(bool isCtrl, double x, double y, bool isDoubleClick);
    // Looks "linked-knob" up while none is known (a knob naming itself: none).
    void updateLinkedKnob();
    // Disabled while there is no element or the ui-param is inactive.
    unsigned long checkActivity();

    // --- Fields ---
    double centerX = 0.0;
    double centerY = 0.0;
    // 0 none, 1 linear drag, 2 radial.
    int32_t dragMode = 0;
    // Not owned.
    CColorSwatch* colorSwatch = nullptr;
    int32_t colorIndex = 0;
    double shownValue = 0.0;
    CPointInt imagePos;
    double centerXPx = 0.0;
    double centerYPx = 0.0;
    double innerRadiusPx = 0.0;
    double outerRadiusPx = 0.0;
    int32_t rangeFirst = 0;
    int32_t rangeLast = -1;
    int32_t element = 0;
    // Not owned.
    CGlobalSettings* globalSettings = nullptr;
    double innerRadius = 0.0;
    bool isLinkInversed = false;
    bool isLinkActive = false;
    bool isLinkInverted = false;
    // Not owned: children, or knobs elsewhere in the tree.
    CKnobLabels* knobLabels = nullptr;
    CKnob* linkedKnob = nullptr;
    double outerRadius = 0.0;
    CUIParam* uiParam = nullptr;
    CUIParamController* controller = nullptr;
    double zoneStart = 0.0;
    double zoneEnd = 0.0;

protected:
    CKnob() = default;

private:
    // Starts the linked knob's gesture with this knob as its leader.
    void engageLink(double x, double y, bool isDoubleClick);
    // Ends the linked knob's gesture and the links it drives.
    void disengageLink();
    // Shared by both buttons: the circles decide; false when the press is ignored.
    bool pressAt(double x, double y, bool isDoubleClick);
    // Release, cancel and stopDrag: the gesture and the links it drives end.
    void endGesture();
    // The knob whose gesture this one follows while it is driven, or none: a link
    // never starts a knob of its own chain (a description may link in a circle).
    CKnob* gestureLeader = nullptr;
};

} // namespace kor
