#pragma once
// kor::CViewBaseState: the second layer of every view. It gives a view named
// states ("hover", "pushed", "active" ...), the view commands bound to its events,
// and the transitions through which a change of states shows.
//
// A state is only a name until a "ui:view-state" child declares it with a set of
// attribute values; while it is active, those values replace the view's own. On
// every change of the active states the layer merges the view's saved own values
// with the attributes of the active declared states (in ascending name order: the
// later name wins, colour states add up) and applies the result: "opacity",
// "width" and "height" are eased over the merged "duration" (simple transitions),
// the appearance (colour state and image-set range) is cross-faded over the merged
// "morph-duration" (the morph), every other attribute is set at once.
//
// Transitions run on the window's render pass: while anything animates, the view
// listens to the window's "render" event (delivered as its own "timer") and
// advances on each pass; when everything has ended it runs its "state-ready"
// commands and stops listening. Other animations of the view (the gradient of
// CView) ride the same listening through onRenderTick, so neither stops or starves
// the other. The clock of all of them is Time, set by the window once per pass.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Text/CString.h"
#include "UI/Views/CViewBasePlacement.h"

namespace kor {

class CViewBaseState : public CViewBasePlacement {
public:
    // The appearance of a view.
    struct CMorphState {
        // The active state names joined by single blanks, ascending; empty for the
        // view's own appearance. Two appearances with equal keys are the same.
        CString key;
        // What the colour table resolves the view's colours with.
        CString colorState;
        // The range of the view's image set that is drawn.
        CString imageSetRange;
    };

    // One eased attribute.
    struct CSimpleTransition {
        CString name;
        // The value applied last.
        double current = 0.0;
        int32_t finished = 1;
        // The values carry a trailing "%".
        int32_t percent = 0;
        int32_t targetPercent = 0;
        double from = 0.0;
        double to = 0.0;
        // Clock at the start and at the end, seconds.
        double start = 0.0;
        double end = 0.0;
    };

    struct CSimpleTransitions {
        CSimpleTransition opacity;
        CSimpleTransition width;
        CSimpleTransition height;
    };

    // The cross-fade of appearances: from is shown while nothing runs.
    struct CMorphTransition {
        CMorphState from;
        // 0 shows from, 1 shows to.
        double position = 0.0;
        CMorphState to;
        // The newest appearance asked for, reached by the next step.
        CMorphState pending;
        double pendingDuration = 0.0;
        double stepStart = 0.0;
        double stepEnd = 0.0;
    };

    // The clock of every view animation, seconds; set by the window once per
    // render pass, after it has sent "render".
    static double Time;

    // Tells a caller whether the view still exists after a call that runs
    // commands or attribute handlers: those may release the view (a command's
    // event can release its own view's subtree). Guards live on the stack, nest,
    // and are all marked when the view is destroyed.
    class CLifeGuard {
    public:
        explicit CLifeGuard(CViewBaseState* view) : m_view(view), m_outer(view->lifeGuards) {
            view->lifeGuards = this;
        }
        ~CLifeGuard() {
            if (!m_gone)
                m_view->lifeGuards = m_outer;
        }
        CLifeGuard(const CLifeGuard&) = delete;
        CLifeGuard& operator=(const CLifeGuard&) = delete;
        bool gone() const { return m_gone; }

    private:
        friend class CViewBaseState;
        CViewBaseState* m_view;
        CLifeGuard* m_outer;
        bool m_gone = false;
    };

    ~CViewBaseState() override;

    // The placement layer's init, then the view's own appearance from its
    // "color-state" and "image-set-range".
    unsigned long init() override;
    // The first application of the states set and declared so far.
    unsigned long initChilds() override;

    // --- Events ("set-state", "timer", "unset-state") ---
    virtual unsigned long onSetState(CMap<CString, CAttribute>& args);
    virtual unsigned long onTimer();
    virtual unsigned long onUnsetState(CMap<CString, CAttribute>& args);
    static unsigned long _onSetState(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onTimer(CObject* object);
    static unsigned long _onUnsetState(CObject* object, CMap<CString, CAttribute>& args);

    // --- States ---
    // names: blank-separated. immediate applies everything without animation.
    unsigned long setState(const CString& names, bool immediate);
    unsigned long unsetState(const CString& names, bool immediate);
    // The whole text is one name: set when not active, else unset.
    unsigned long toggleState(const CString& name, bool immediate);
    bool isStateActive(const CString& name) const { return activeStates.findNode(name) != nullptr; }
    // Declares a state; saves the view's current values of the state's attributes.
    void addViewState(const CString& stateName, CObject* stateObject);
    // Withdraws the declaration only; nothing is re-applied.
    void removeViewState(const CString& stateName);
    // The merge and re-application (nothing before initChilds).
    unsigned long parseState(bool immediate);

    // --- Commands ---
    void addViewCommand(const CString& eventName, CObject* commandObject);
    void removeViewCommand(const CString& eventName, CObject* commandObject);
    // Runs the commands bound to the event; params may be null.
    unsigned long runCommand(const CString& eventName, const CMap<CString, CAttribute>* params);

    // --- Transitions ---
    unsigned long startSimpleTransition(CSimpleTransition& transition, const CString& name, const CString& target,
                                        double duration);
    unsigned long advanceSimpleTransition(CSimpleTransition& transition, bool& running);
    unsigned long advanceSimpleTransitions();
    unsigned long startMorphTransition(const CMorphState& appearance, double duration);
    void advanceMorphTransition();

    // --- The window's render ticks ---
    // The root view's "window" attribute: the path of the window object.
    CString getWindowPath() const;
    // The window object, or null.
    CObject* findWindow() const;
    // Listens to the window's "render" (as "timer") unless it does already.
    void listenToRender();
    void stopListeningToRender();
    bool isListeningToRender() const { return !renderSource.empty(); }
    // One tick for the view's other animations; running tells whether they want
    // more ticks. Nothing here.
    virtual unsigned long onRenderTick(bool& running);

    // --- Fields ---
    // event name -> command objects, in binding order (not owned)
    CMap<CString, CArray<CObject*, 32>> commands;
    // The active state names (the value is always true).
    CMap<CString, bool> activeStates;
    // The view's own appearance.
    CMorphState baseState;
    // The view's own value, as text, of every attribute that a declared state overrides.
    CMap<CString, CAttribute> savedAttributes;
    int32_t isMorphRunning = 0;
    int32_t isSimpleRunning = 0;
    CMorphTransition morph;
    CSimpleTransitions simple;
    // state name -> the object that declared it (not owned)
    CMap<CString, const CObject*> declaredStates;
    // The window path listened to for "render"; empty while not listening.
    CString renderSource;
    // Transitions ran since the last "state-ready": it is due when they end.
    int32_t isStateReadyDue = 0;
    // The innermost life guard of the view on the stack, or null.
    CLifeGuard* lifeGuards = nullptr;

protected:
    CViewBaseState() = default;

private:
    // After a transition start: "state-ready" when its kind ended at once, else
    // the render ticks.
    unsigned long finishStart(bool stillRunning);
    unsigned long runOneCommand(CObject* command, const CMap<CString, CAttribute>* params, const CLifeGuard& life);
};

} // namespace kor
