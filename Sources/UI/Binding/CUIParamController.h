#pragma once
// kor::CUIParamController ("ui:ui-param-controller"): turns the gestures of a
// control into values of one user-interface parameter ("ui-param"): a mouse drag,
// a wheel step, a value the control works out itself, a reset and a proportional
// scaling of several elements. Values are automation values (0 to 1), except the
// step of a discrete parameter, made in real units.
//
// A drag records the values its elements had at the press and the mouse travel of
// an embedded drag tracker, so every value is computed from the start values and
// the whole travel, never from the last value sent. Each gesture is one change
// bracket on the ui-param: the bridge opens one undo record just before the
// gesture's first value and submits it at the end, so a press without a move
// opens none. With "update-fps" of 1 or more, a drag's values wait in the pending
// values and go out at that rate, the latest value of each element.
//
// An invisible view (its template makes it click-through): the controls call it
// directly; it handles no mouse event itself. Main thread only; no lock.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "UI/Views/CView.h"
#include "UI/Window/CDragInfo.h"

namespace kor {

class CGlobalSettings;
class CUIParam;

class CUIParamController : public CView {
public:
    enum CChangeMode : int32_t {
        cmScale = 0,  // a drag scales the start values about the axis
        cmOffset = 1, // a drag moves every start value by the same amount
        cmManual = 2, // the control passes the value to setValueManually
    };

    // Beyond this distance from the press, a drag puts the cursor back there.
    static constexpr double kHoldCursorDistance = 40.0;

    static CObject* create(const CObjectHandlers* handlers);
    // CView's handlers, then "update-fps", "advance-scale", "finish-scale", "scale",
    // "start-scale" and "update-timer".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrUpdateFPS(CObject* object);
    static unsigned long _onAdvanceScale(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onFinishScale(CObject* object);
    static unsigned long _onScale(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onStartScale(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onUpdateTimer(CObject* object);

    ~CUIParamController() override;
    // Reads "is-axis-zero" and finds "ui.global-settings".
    unsigned long init() override;
    // A gesture still running when the editor closes is finished here, while its
    // ui-param and bridge still exist: no undo record outlives its editor.
    void releaseBridges() override;

    // --- Added virtual operations ---
    virtual unsigned long attrUpdateFPS();
    virtual unsigned long onAdvanceScale(CMap<CString, CAttribute>& args);
    virtual unsigned long onFinishScale();
    virtual unsigned long onScale(CMap<CString, CAttribute>& args);
    virtual unsigned long onStartScale(CMap<CString, CAttribute>& args);
    virtual unsigned long onUpdateTimer();

    // --- Gestures ---
    // Elements first .. first + count - 1 (-1 for either: all elements). A gesture
    // still running is finished first.
    void start(CChangeMode mode, int first, int count, CUIParamController* linked);
    // Applies the travel since the start; returns the first element's new value (0
    // when nothing was done). autoLimit stops the travel where a value reaches an end.
    double move(bool fine, bool invert, bool autoLimit);
    // Every element of a cmManual gesture takes the value, clamped to 0 .. 1.
    void setValueManually(double value);
    // One wheel step: a complete change of its own, combinable with the next step on
    // the same single element. A discrete parameter steps by one real unit within
    // its range. Ignored while a drag of this controller holds its bracket.
    void shift(double delta, int first, int count, bool fine);
    // Scales each value's distance from the axis, one complete change.
    void scale(double factor, int first, int count);
    // Resets the elements to their defaults, an undo step per element.
    void reset(int first, int count);
    // Hands over the last pending values, closes the bracket, stops the tracker.
    void finish(bool);

    // The elements worked on when no range is given.
    int getUIElementCount();
    // The pivot of scaling: 0.5, or the middle of the elements' range of values.
    double calcAxis();
    // Finds the two ui-params while they are unknown.
    void updateUIParams();

    // --- Fields ---
    double dragFactor = 0.0;
    double axis = 0.5;
    CChangeMode changeMode = cmOffset;
    // Element -> latest value not yet handed over (only with an update timer).
    CMap<int, double> pendingValues;
    // A run of wheel steps on an element whose values the engine has not all sent
    // back yet: the value read before the run and the values sent since, in order.
    struct CWheelRun {
        double read = 0.0;
        CArray<double, 8> sent;
    };
    CMap<int, CWheelRun> wheelRuns;
    CDragInfo dragInfo;
    // Value of each element of the gesture at its start.
    CArray<double, 32> startValues;
    int32_t firstElement = 0;
    // Not owned.
    CGlobalSettings* globalSettings = nullptr;
    bool axisAtMiddle = false;
    // The gesture has opened the change bracket (handed over a value).
    bool holding = false;
    bool gestureActive = false;
    bool holdCursor = false;
    // Not owned; null until found.
    CUIParam* uiParam = nullptr;
    CUIParam* countUIParam = nullptr;
    // The child "update-timer" while "update-fps" is 1 or more.
    CObject* updateTimer = nullptr;

protected:
    CUIParamController() = default;

private:
    // Hands v over for element e, now or at the next tick.
    void handOver(int e, double v);
    // Opens the gesture's bracket at its first value.
    void openBracket();
    // The value a wheel step on element e goes on from: the last value a step sent
    // while the mirror still shows the value before the run or one on its way to
    // it (the engine's echo has not come back yet), else the mirror's value.
    double wheelBase(int e, double mirrored);
    // Notes a wheel step's value sent from the mirror's value.
    void noteWheelStep(int e, double mirrored, double sent);
    // Whether the ui-param (and its bridge) are still the objects of the tree.
    bool isBindingAlive();
};

} // namespace kor
