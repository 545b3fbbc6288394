#pragma once
// The parameter events a host hears from an Audio Unit: value changes and the
// begin and end of edit gestures of every global-scope parameter, recorded as
// "type:id" (0 value, 1 begin, 2 end) in the order they came.
#include <algorithm>
#include <string>
#include <vector>

#include "Platform/AudioUnit/AudioUnit.h"

namespace kortest {

class HostEvents {
public:
    explicit HostEvents(AudioUnit unit) {
        AUEventListenerCreate(&hear, this, &listener);
        for (AudioUnitEventType type : {kAudioUnitEvent_ParameterValueChange,
                                        kAudioUnitEvent_BeginParameterChangeGesture,
                                        kAudioUnitEvent_EndParameterChangeGesture}) {
            AudioUnitEvent event = {};
            event.mEventType = type;
            event.mArgument.mParameter.mAudioUnit = unit;
            event.mArgument.mParameter.mParameterID = kAUParameterListener_AnyParameter;
            event.mArgument.mParameter.mScope = kAudioUnitScope_Global;
            AUEventListenerAddEventType(listener, nullptr, &event);
        }
    }
    ~HostEvents() { AUEventListenerDispose(listener); }
    HostEvents(const HostEvents&) = delete;
    HostEvents& operator=(const HostEvents&) = delete;

    // What was heard since the last take, "type:id " each, and forgets it.
    std::string take() {
        std::string text;
        for (const std::string& e : events)
            text += e + " ";
        events.clear();
        return text;
    }

    // The same, in sorted order: for notices whose order is not defined, such as
    // the value notices of several host parameters on one element, which the
    // parameter's bridge delivers in the order of its receivers' addresses.
    std::string takeSorted() {
        std::sort(events.begin(), events.end());
        return take();
    }

private:
    static void hear(void* refCon, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue) {
        static_cast<HostEvents*>(refCon)->events.push_back(std::to_string(event->mEventType) + ":" +
                                                           std::to_string(event->mArgument.mParameter.mParameterID));
    }

    std::vector<std::string> events;
    AUEventListenerRef listener = nullptr;
};

} // namespace kortest
