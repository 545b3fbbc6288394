#pragma once
// The base of a Carbon view component, the editor a host shows for an Audio Unit:
// the host opens the view's component, then asks it to create its view for a unit
// inside the host's window and parent control (AudioUnitCarbonViewCreate).
#include "Platform/AudioUnit/AudioUnit.h"
#include "Platform/AudioUnit/ComponentBase.h"
#include "Platform/CarbonEvents.h"
#include "Platform/EventLoop.h"

#include <utility>
#include <vector>

// Receives Carbon events of the targets it asks for, through HandleEvent; its
// handlers go with it.
class CarbonEventHandler {
public:
    CarbonEventHandler();
    virtual ~CarbonEventHandler();
    CarbonEventHandler(const CarbonEventHandler&) = delete;
    CarbonEventHandler& operator=(const CarbonEventHandler&) = delete;

    // Installs (or extends) this object's handler on the target for the event types.
    void WantEventTypes(EventTargetRef target, UInt32 numTypes, const EventTypeSpec* list);
    // True when the event was handled; false passes it on to the next handler.
    virtual bool HandleEvent(EventHandlerCallRef inHandlerRef, EventRef event) = 0;

private:
    static OSStatus TheEventHandler(EventHandlerCallRef inHandlerRef, EventRef event, void* refCon);
    std::vector<std::pair<EventTargetRef, EventHandlerRef>> mHandlers;
};

class AUCarbonViewBase : public ComponentBase, public CarbonEventHandler {
public:
    // notificationInterval: how often, in seconds, the view means to follow parameter changes.
    explicit AUCarbonViewBase(ComponentInstance instance, Float32 notificationInterval = 0.1f);
    ~AUCarbonViewBase() override;

    // Shows the view for the unit: stores the unit and window, calls CreateUI at the
    // location, and hands back the view's control (null unless CreateUI made one).
    virtual OSStatus CreateCarbonView(AudioUnit inAudioUnit, WindowRef inWindow, ControlRef inParentControl,
                                      const Float32Point& inLocation, const Float32Point& inSize,
                                      ControlRef& outParentControl);
    // Builds the view's content; the base has none.
    virtual OSStatus CreateUI(Float32 inXOffset, Float32 inYOffset);
    // Passes the event to HandleEvent(EventRef).
    bool HandleEvent(EventHandlerCallRef inHandlerRef, EventRef event) override;
    virtual void RespondToEventTimer(EventLoopTimerRef inTimer);
    virtual bool HandleEvent(EventRef event);

    AudioUnit GetEditAudioUnit() const { return mEditAudioUnit; }
    WindowRef GetCarbonWindow() const { return mCarbonWindow; }
    ControlRef GetCarbonPane() const { return mCarbonPane; }
    Float32 GetNotificationInterval() const { return mNotificationInterval; }

    // Answers one call of the view component's entry function (every selector but
    // open); close deletes the view. Exceptions become the call's result.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUCarbonViewBase* This);

protected:
    // The unit the view edits, the host's window and the view's own control.
    AudioUnit mEditAudioUnit = nullptr;
    WindowRef mCarbonWindow = nullptr;
    ControlRef mCarbonPane = nullptr;
    Float32 mNotificationInterval;
};
