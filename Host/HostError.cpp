/*
 * Turns the plug-in API's OSStatus result codes into readable text and into HostError exceptions.
 * Callers pass a plug-in call's result to check, which builds its message through describeResult
 * and nameOf.
 */
#include "Host/HostError.h"

#include "Platform/AudioUnit/AudioUnit.h"

namespace dthost {

namespace {

// Gives a short name for each result code listed here. Any code not listed falls to "unknown
// result", so a new code still produces a message, only without a name.
const char* nameOf(OSStatus result) {
    switch (result) {
    case noErr:
        return "no error";
    case kAudio_ParamError:
        return "parameter error";
    case kAudio_MemFullError:
        return "out of memory";
    case kAudioUnitErr_InvalidProperty:
        return "invalid property";
    case kAudioUnitErr_InvalidParameter:
        return "invalid parameter";
    case kAudioUnitErr_InvalidElement:
        return "invalid element";
    case kAudioUnitErr_NoConnection:
        return "no connection";
    case kAudioUnitErr_FailedInitialization:
        return "failed initialization";
    case kAudioUnitErr_TooManyFramesToProcess:
        return "too many frames to process";
    case kAudioUnitErr_FormatNotSupported:
        return "format not supported";
    case kAudioUnitErr_Uninitialized:
        return "uninitialized";
    case kAudioUnitErr_InvalidScope:
        return "invalid scope";
    case kAudioUnitErr_PropertyNotWritable:
        return "property not writable";
    case kAudioUnitErr_CannotDoInCurrentContext:
        return "cannot do in current context";
    case kAudioUnitErr_InvalidPropertyValue:
        return "invalid property value";
    case kAudioUnitErr_Initialized:
        return "initialized";
    case badComponentInstance:
        return "bad component instance";
    case badComponentSelector:
        return "bad component selector";
    case -1:
        return "unexpected failure in the plug-in";
    default:
        return "unknown result";
    }
}

} // namespace

// The number comes before the name, so even an unnamed code stays identifiable in the message, as
// in "-10868 format not supported".
std::string describeResult(OSStatus result) { return std::to_string(result) + " " + nameOf(result); }

// noErr returns without effect. Any other code throws a HostError with the default exit status 1,
// its message prefixed by what, as in "opening the unit: -10868 format not supported".
void check(OSStatus result, const std::string& what) {
    if (result != noErr)
        throw HostError(what + ": " + describeResult(result));
}

} // namespace dthost
