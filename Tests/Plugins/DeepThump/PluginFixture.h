#pragma once
// The plug-in core and its Audio Unit effect on a fixture description
// (Tests/Data/Descriptions/PluginCore.xml, embedded as "SharedData.xml"): the
// product's creator rows and a start-up as the component's load runs it. Each test runs
// in a child process of its own (Support/ChildProcess.h), since start-up and
// unload build and tear down process-wide objects; in the sanitizer build the
// leak checker runs when the child exits.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Audio/AU/CAudioWrapperAU.h"
#include "Audio/Params/CAudioParam.h"
#include "Core/Objects/CObject.h"
#include "Core/Services/CApplication.h"
#include "Plugins/DeepThump/Application.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "PluginCoreResources.h"
#include "Support/ChildProcess.h"
#include "Support/TempFolder.h"

namespace pluginfixture {

// The product's creator rows.
inline const kor::CApplication::CCreatorEntry* creators() {
    return kor::ProductCreators;
}

// Points the Preferences folders into the test's folder and starts the component.
inline void startUp(const kortest::TempFolder& folder) {
    setenv("XDG_CONFIG_HOME", folder.path("user").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", folder.path("machine").c_str(), 1);
    kor::startUpApplicationWithTables(creators(), kor::embedded::PluginCoreResources::Table);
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

inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace pluginfixture
