#pragma once
// The plug-in core and its Audio Unit effect on a fixture description
// (Tests/Data/Descriptions/PluginCore.xml, embedded as "SharedData.xml"): the
// product's creator rows and a start-up as the component's load runs it, each
// test in a child process of its own (Support/ProductStartUp.h).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Audio/AU/CAudioWrapperAU.h"
#include "Audio/Params/CAudioParam.h"
#include "Core/Objects/CObject.h"
#include "PluginCoreResources.h"
#include "Support/ProductStartUp.h"

namespace pluginfixture {

// Runs the body in a child between the component's start-up on the fixture
// description and its unload.
inline kortest::ChildResult withPluginCore(const std::function<void(kortest::ChildReport&)>& body) {
    return kortest::withProduct(kor::embedded::PluginCoreResources::Table, body);
}

// Sets an attribute of the shared project object (before an instance opens).
inline void setProjectAttribute(const char* name, const char* value) {
    kor::CObject* project = kor::CObject::SharedObject->findObjectInternal(kor::CString("project"));
    kor::CErrorCodeInfo::release(project->setAttribute(kor::CString(name), kor::CString(value), true));
}

// One effect instance opened through the component's entry point and closed
// with the object.
struct Instance {
    Instance() {
        openResult = OpenComponentFromEntry(&CAudioWrapperAUEntry, nullptr, &component);
        if (openResult == noErr)
            effect = static_cast<CAudioWrapperAU*>(GetComponentInstanceStorage(component));
    }
    ~Instance() { close(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void close() {
        if (component != nullptr)
            CloseComponent(component);
        component = nullptr;
        effect = nullptr;
    }

    OSStatus openResult = -1;
    ComponentInstance component = nullptr;
    CAudioWrapperAU* effect = nullptr;
};

// Sets a bus's stream format through the property.
inline OSStatus setFormat(ComponentInstance unit, AudioUnitScope scope, const AudioStreamBasicDescription& format) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
}

// A host stream format of 32- or 64-bit floats, interleaved or one buffer per channel.
inline AudioStreamBasicDescription streamFormat(UInt32 channels, UInt32 bits, bool interleaved,
                                                double rate = 44100.0) {
    AudioStreamBasicDescription f = AudioStreamFormatFloat32NonInterleaved(rate, channels);
    f.mBitsPerChannel = bits;
    const UInt32 bytes = bits / 8;
    if (interleaved) {
        f.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved;
        f.mBytesPerFrame = f.mBytesPerPacket = bytes * channels;
    } else {
        f.mBytesPerFrame = f.mBytesPerPacket = bytes;
    }
    return f;
}

// A value as the reports show it (up to nine significant digits).
inline std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Element 0 of a group of a parameter, "-" when the group holds no values.
inline std::string valueAt(const kor::CAudioParam* param, int group) {
    const double* values = param->values.getGroupValues(group);
    return values != nullptr && param->values.getElementCount(group) > 0 ? number(values[0]) : "-";
}

} // namespace pluginfixture
