/*
 * Connects Carbon events and the view component's entry function to C++ objects.
 * CarbonEventHandler keeps one installed handler per event target, and its static callback sends
 * each event back to the object's HandleEvent. AUCarbonViewBase records the unit and window it is
 * asked to edit, lets CreateUI build the content, and answers the close, version and view-create
 * selectors. A view subclass overrides CreateUI and HandleEvent(EventRef); the two-argument
 * HandleEvent only forwards to it.
 */
#include "Platform/AudioUnit/AUCarbonViewBase.h"

// ---- CarbonEventHandler ----

CarbonEventHandler::CarbonEventHandler() = default;

CarbonEventHandler::~CarbonEventHandler() {
    // A target disposed before us took our handler with it; removing it again is harmless.
    for (const auto& [target, handler] : mHandlers)
        RemoveEventHandler(handler);
}

// A second request for a target already handled adds the types to the existing handler instead of
// installing another, so mHandlers keeps at most one entry per target.
void CarbonEventHandler::WantEventTypes(EventTargetRef target, UInt32 numTypes, const EventTypeSpec* list) {
    for (const auto& [installedTarget, handler] : mHandlers) {
        if (installedTarget == target) {
            AddEventTypesToHandler(handler, numTypes, list);
            return;
        }
    }
    EventHandlerRef handler = nullptr;
    // The object itself is the handler's user data, which TheEventHandler casts back; a failed
    // install records nothing, so the destructor never removes a handler that was not installed.
    if (InstallEventHandler(target, NewEventHandlerUPP(TheEventHandler), numTypes, list, this, &handler) == noErr)
        mHandlers.emplace_back(target, handler);
}

OSStatus CarbonEventHandler::TheEventHandler(EventHandlerCallRef inHandlerRef, EventRef event, void* refCon) {
    auto* self = static_cast<CarbonEventHandler*>(refCon);
    if (!self->HandleEvent(inHandlerRef, event))
        return eventNotHandledErr;
    return noErr;
}

// ---- AUCarbonViewBase ----

AUCarbonViewBase::AUCarbonViewBase(ComponentInstance instance, Float32 notificationInterval)
    : ComponentBase(instance), mNotificationInterval(notificationInterval) {}

AUCarbonViewBase::~AUCarbonViewBase() = default;

OSStatus AUCarbonViewBase::CreateCarbonView(AudioUnit inAudioUnit, WindowRef inWindow, ControlRef,
                                            const Float32Point& inLocation, const Float32Point&,
                                            ControlRef& outParentControl) {
    mEditAudioUnit = inAudioUnit;
    mCarbonWindow = inWindow;
    const OSStatus result = CreateUI(inLocation.x, inLocation.y);
    // Whatever CreateUI left in mCarbonPane is handed back, even when CreateUI returned an error.
    outParentControl = mCarbonPane;
    return result;
}

OSStatus AUCarbonViewBase::CreateUI(Float32, Float32) { return noErr; }

bool AUCarbonViewBase::HandleEvent(EventHandlerCallRef, EventRef event) { return HandleEvent(event); }

void AUCarbonViewBase::RespondToEventTimer(EventLoopTimerRef) {}

bool AUCarbonViewBase::HandleEvent(EventRef) { return false; }

OSStatus AUCarbonViewBase::ComponentEntryDispatch(ComponentParameters* params, AUCarbonViewBase* This) {
    if (params == nullptr)
        return kAudio_ParamError;
    if (This == nullptr)
        return badComponentInstance;
    try {
        switch (params->what) {
        case kComponentCloseSelect:
            This->PreDestructor();
            delete This;
            return noErr;
        case kComponentVersionSelect:
            return This->Version();
        case kAudioUnitCarbonViewCreateSelect: {
            auto* args = static_cast<AudioUnitCarbonViewCreateArgs*>(params->args);
            // Each of these pointers is dereferenced below, so a missing one is answered with a
            // parameter error before the view is touched.
            if (args == nullptr || args->location == nullptr || args->size == nullptr || args->outControl == nullptr)
                return kAudio_ParamError;
            return This->CreateCarbonView(args->audioUnit, args->window, args->parentControl, *args->location,
                                          *args->size, *args->outControl);
        }
        default:
            return badComponentSelector;
        }
    } catch (...) {
        return ComponentResultOfCurrentException();
    }
}
