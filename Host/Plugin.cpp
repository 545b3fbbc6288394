/*
 * Loads the effect's shared module and drives one Audio Unit instance opened from it. PluginModule
 * finds the module's path (command line, then the DTHOST_PLUGIN variable, then beside the running
 * executable), opens it with dlopen and keeps the handle and effect entry until it is destroyed. A
 * PluginInstance opens a component from that entry and reads every parameter's description once,
 * at construction. All later work goes through Audio Unit properties: texts to and from values,
 * parameter reads and writes, factory presets, saving and restoring the class-info dictionary and
 * one data entry inside it, and latency and tail times. Strings cross as UTF-8 CFStrings, and each
 * method releases what it created or was handed.
 */
#include "Host/Plugin.h"

#include "Host/HostError.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace dthost {

namespace {

// The effect's entry point, as the product's module exports it.
constexpr const char* kEntryName = "CAudioWrapperAUEntry";
// The file name looked for in the executable's folder when neither the command line nor the
// environment gives a path.
constexpr const char* kModuleFileName = "DeepThump.so";
// Upper limit on the number of parameter ids; a longer list is treated as a bad answer and is not
// read.
constexpr UInt32 kMaxParameters = 4096;

// Gives empty for a null string or a failed conversion. The buffer allows three UTF-8 bytes per
// UTF-16 unit plus the terminator, e.g. a length of 10 gets 31 bytes.
std::string textOf(CFStringRef text) {
    if (text == nullptr)
        return {};
    std::vector<char> buffer(static_cast<size_t>(CFStringGetLength(text)) * 3 + 1);
    if (!CFStringGetCString(text, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8))
        return {};
    return buffer.data();
}

// The name of a unit kind; empty for a plain number and for a custom unit
// without a name of its own.
const char* unitName(AudioUnitParameterUnit unit) {
    // Only the two kinds listed get a name, so any other kind shows no unit unless the plug-in
    // supplies its own unit text.
    switch (unit) {
    case kAudioUnitParameterUnit_Decibels:
        return "dB";
    case kAudioUnitParameterUnit_LinearGain:
        return "linear gain";
    default:
        return "";
    }
}

// "%g" keeps six significant digits: 0.5 gives "0.5", 1234567 gives "1.23457e+06". Used as the
// text of a value when the plug-in offers none.
std::string numberText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

} // namespace

// ---- Module ----

std::string PluginModule::locate(const std::string& fromCommandLine) {
    if (!fromCommandLine.empty())
        return fromCommandLine;
    if (const char* variable = std::getenv("DTHOST_PLUGIN"); variable != nullptr && *variable != '\0')
        return variable;
    char self[4096];
    // readlink writes no terminator, so the returned length bounds the string; one byte of the
    // buffer is left unused.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        throw HostError("cannot find the folder of dthost; give the module with --plugin");
    std::string folder(self, static_cast<size_t>(length));
    // Keeps everything before the last slash, e.g. "/opt/dt/dthost" gives "/opt/dt", and the
    // module is looked for as "/opt/dt/" plus the module file name.
    folder = folder.substr(0, folder.rfind('/'));
    return folder + "/" + kModuleFileName;
}

PluginModule::PluginModule(const std::string& path) : path_(path) {
    // A path without a slash would make dlopen search the library path instead.
    const std::string opened = path.find('/') == std::string::npos ? "./" + path : path;
    // Checked first so a missing or unreadable file reports the system's reason rather than
    // dlopen's text.
    if (access(opened.c_str(), R_OK) != 0)
        throw HostError(path + ": no plug-in module there (" + std::strerror(errno) + ")");
    // RTLD_NOW resolves every symbol at load, so unmet dependencies fail here and not mid-run;
    // RTLD_LOCAL keeps the module's symbols out of later lookups.
    handle_ = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* error = dlerror();
        throw HostError(path + ": cannot load the plug-in module (" + (error != nullptr ? error : "?") + ")");
    }
    // A constructor that throws never reaches the destructor, so the handle is closed here before
    // throwing.
    entry_ = reinterpret_cast<ComponentRoutineProcPtr>(dlsym(handle_, kEntryName));
    if (entry_ == nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
        throw HostError(path + ": not a plug-in module (no " + kEntryName + ")");
    }
}

// Looked up on each call; null when the module exports no view entry.
ComponentRoutineProcPtr PluginModule::viewEntry() const {
    return reinterpret_cast<ComponentRoutineProcPtr>(dlsym(handle_, "CAudioWrapperAUViewEntry"));
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

// ---- Instance ----

PluginInstance::PluginInstance(const PluginModule& module) {
    // If reading the parameters throws, the destructor will not run for this half-built object, so
    // the component is closed here before rethrowing.
    check(OpenComponentFromEntry(module.effectEntry(), nullptr, &unit_), "opening the effect");
    try {
        readParameters();
    } catch (...) {
        CloseComponent(unit_);
        throw;
    }
}

PluginInstance::~PluginInstance() {
    if (unit_ != nullptr) {
        AudioUnitUninitialize(unit_);
        CloseComponent(unit_);
    }
}

void PluginInstance::readParameters() {
    // The first call passes no buffer and learns only the size in bytes. A plug-in without the
    // property keeps an empty parameter list.
    UInt32 size = 0;
    const OSStatus result =
        AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, nullptr, &size);
    if (result == kAudioUnitErr_InvalidProperty)
        return;
    check(result, "asking for the parameter list");
    // The size must be a whole number of four-byte ids: 12 bytes gives three ids, while 10 bytes,
    // or more ids than the limit, throws.
    if (size % sizeof(AudioUnitParameterID) != 0 || size / sizeof(AudioUnitParameterID) > kMaxParameters)
        throw HostError("the plug-in's parameter list has a bad size (" + std::to_string(size) + " bytes)");
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    // The second call is skipped for an empty list, so no buffer is passed for zero ids.
    if (!ids.empty())
        check(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(),
                                   &size),
              "reading the parameter list");
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info;
        // Zeroed so flags and string pointers the plug-in leaves untouched read as clear.
        std::memset(&info, 0, sizeof info);
        UInt32 infoSize = sizeof info;
        check(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info,
                                   &infoSize),
              "reading the info of parameter " + std::to_string(id));
        ParameterDescription parameter;
        parameter.id = id;
        // Name preference: the CFString name when flagged, then the fixed-size C name (strnlen,
        // since it may fill the array with no terminator), then "#" and the id.
        if ((info.flags & kAudioUnitParameterFlag_HasCFNameString) != 0 && info.cfNameString != nullptr)
            parameter.name = textOf(info.cfNameString);
        if (parameter.name.empty())
            parameter.name.assign(info.name, strnlen(info.name, sizeof info.name));
        parameter.unit = info.unitName != nullptr ? textOf(info.unitName) : std::string();
        if (parameter.unit.empty())
            parameter.unit = unitName(info.unit);
        parameter.minValue = info.minValue;
        parameter.maxValue = info.maxValue;
        parameter.defaultValue = info.defaultValue;
        // Whoever receives the info releases its strings.
        if ((info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0) {
            if (info.cfNameString != nullptr)
                CFRelease(info.cfNameString);
            if (info.unitName != nullptr)
                CFRelease(info.unitName);
        }
        // E.g. parameter 7 with no name at all becomes "#7".
        if (parameter.name.empty())
            parameter.name = "#" + std::to_string(id);
        parameters_.push_back(parameter);
    }
}

// An exact match wins before a case-blind one: with "Gain" and "gain" both present, "gain" finds
// the second.
const ParameterDescription& PluginInstance::parameterNamed(const std::string& name) const {
    for (const ParameterDescription& parameter : parameters_)
        if (parameter.name == name)
            return parameter;
    for (const ParameterDescription& parameter : parameters_)
        if (strcasecmp(parameter.name.c_str(), name.c_str()) == 0)
            return parameter;
    throw HostError("unknown parameter \"" + name + "\" (--list-params shows the names)");
}

std::string PluginInstance::textOfValue(const ParameterDescription& parameter, float value) const {
    // The plug-in reads the value through the pointer and fills outString.
    AudioUnitParameterStringFromValue request{parameter.id, &value, nullptr};
    UInt32 size = sizeof request;
    const OSStatus result = AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterStringFromValue,
                                                 kAudioUnitScope_Global, 0, &request, &size);
    // Without the property, or without a returned string, the number itself in "%g" form stands as
    // the text.
    if (result == kAudioUnitErr_InvalidProperty)
        return numberText(value);
    check(result, "asking for the text of a value of " + parameter.name);
    if (request.outString == nullptr)
        return numberText(value);
    std::string text = textOf(request.outString);
    // The returned string is released once copied.
    CFRelease(request.outString);
    return text;
}

float PluginInstance::valueOfText(const ParameterDescription& parameter, const std::string& text) const {
    // Null when the bytes are not valid UTF-8, which is reported as bad text.
    CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                                 static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
    if (string == nullptr)
        throw HostError("the value \"" + text + "\" of " + parameter.name + " is not valid text");
    AudioUnitParameterValueFromString request{parameter.id, string, 0.0f};
    UInt32 size = sizeof request;
    const OSStatus result = AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterValueFromString,
                                                 kAudioUnitScope_Global, 0, &request, &size);
    // Released before the status is checked, so a throwing check leaves nothing behind.
    CFRelease(string);
    if (result == kAudioUnitErr_InvalidProperty) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // The fallback needs the whole text to be one finite number: "2.5" gives 2.5, while
        // "2.5dB", "" and "inf" throw.
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
            throw HostError("the value \"" + text + "\" of " + parameter.name + " is not a number");
        return static_cast<float>(value);
    }
    check(result, "asking for the value of the text \"" + text + "\" of " + parameter.name);
    // A NaN or infinite answer from the plug-in is refused.
    if (!std::isfinite(request.outValue))
        throw HostError("the plug-in gave no number for the text \"" + text + "\" of " + parameter.name);
    return request.outValue;
}

float PluginInstance::parameterValue(const ParameterDescription& parameter) const {
    AudioUnitParameterValue value = 0.0f;
    check(AudioUnitGetParameter(unit_, parameter.id, kAudioUnitScope_Global, 0, &value),
          "reading parameter " + parameter.name);
    return value;
}

void PluginInstance::setParameterValue(const ParameterDescription& parameter, float value) {
    check(AudioUnitSetParameter(unit_, parameter.id, kAudioUnitScope_Global, 0, value, 0),
          "setting parameter " + parameter.name);
}

std::vector<FactoryPreset> PluginInstance::factoryPresets() const {
    std::vector<FactoryPreset> presets;
    CFArrayRef array = nullptr;
    UInt32 size = sizeof array;
    const OSStatus result =
        AudioUnitGetProperty(unit_, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &array, &size);
    // No preset property, or a null array, gives an empty list.
    if (result == kAudioUnitErr_InvalidProperty)
        return presets;
    check(result, "asking for the factory presets");
    if (array == nullptr)
        return presets;
    const CFIndex count = CFArrayGetCount(array);
    for (CFIndex i = 0; i < count; ++i) {
        // Null entries are skipped; the array is released after each number and name is copied
        // out.
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(array, i));
        if (preset != nullptr)
            presets.push_back(FactoryPreset{preset->presetNumber, textOf(preset->presetName)});
    }
    CFRelease(array);
    return presets;
}

void PluginInstance::chooseFactoryPreset(const FactoryPreset& preset) {
    CFStringRef name = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(preset.name.data()),
                                               static_cast<CFIndex>(preset.name.size()), kCFStringEncodingUTF8, false);
    const AUPreset record{preset.number, name};
    const OSStatus result =
        AudioUnitSetProperty(unit_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &record, sizeof record);
    // The name is released whether or not the plug-in accepted the preset, and only then is the
    // status checked.
    if (name != nullptr)
        CFRelease(name);
    check(result, "choosing the factory preset \"" + preset.name + "\"");
}

void PluginInstance::namePresentState(const std::string& name) {
    CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(name.data()),
                                                 static_cast<CFIndex>(name.size()), kCFStringEncodingUTF8, false);
    if (string == nullptr)
        throw HostError("the preset name \"" + name + "\" is not valid text");
    // A negative number marks a user preset, so the present state takes this name without choosing
    // a factory preset.
    const AUPreset record{-1, string};
    const OSStatus result =
        AudioUnitSetProperty(unit_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &record, sizeof record);
    CFRelease(string);
    check(result, "naming the present state \"" + name + "\"");
}

// The class-info property is the whole saved state. The caller owns the returned dictionary and
// must release it; an answer that is not a dictionary is released and refused.
CFDictionaryRef PluginInstance::saveState() const {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    check(AudioUnitGetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size),
          "saving the plug-in's state");
    if (state == nullptr || CFGetTypeID(state) != CFDictionaryGetTypeID()) {
        if (state != nullptr)
            CFRelease(state);
        throw HostError("the plug-in's state is not a dictionary");
    }
    return static_cast<CFDictionaryRef>(state);
}

void PluginInstance::restoreState(CFDictionaryRef state, const std::string& what) {
    // The property takes the address of the reference, not the dictionary; the caller keeps
    // ownership.
    CFPropertyListRef list = state;
    check(AudioUnitSetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &list, sizeof list),
          what + ": the plug-in refused the state");
}

namespace {

// The CFType callbacks retain each key and value, so the copy can be changed without touching the
// saved state; the caller releases it.
CFMutableDictionaryRef mutableCopy(CFDictionaryRef state) {
    CFMutableDictionaryRef copy = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    const CFIndex count = CFDictionaryGetCount(state);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(state, keys.data(), values.data());
    for (CFIndex i = 0; i < count; ++i)
        CFDictionarySetValue(copy, keys[static_cast<size_t>(i)], values[static_cast<size_t>(i)]);
    return copy;
}

} // namespace

std::string PluginInstance::pluginStateChunk() const {
    CFDictionaryRef state = saveState();
    std::string bytes;
    // Gives this data entry's bytes, or empty when the entry is missing or is not data.
    const void* item = CFDictionaryGetValue(state, CFSTR("KorPluginState"));
    if (item != nullptr && CFGetTypeID(item) == CFDataGetTypeID()) {
        const auto data = static_cast<CFDataRef>(item);
        bytes.assign(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
    }
    CFRelease(state);
    return bytes;
}

void PluginInstance::setPluginStateChunk(const std::string& chunk, const std::string& what) {
    // Only that one entry changes: the present state is copied, its entry replaced by the new
    // bytes (the dictionary retains the data, so it is released at once) and the whole state set
    // back.
    CFDictionaryRef present = saveState();
    CFMutableDictionaryRef state = mutableCopy(present);
    CFRelease(present);
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(chunk.data()),
                                  static_cast<CFIndex>(chunk.size()));
    CFDictionarySetValue(state, CFSTR("KorPluginState"), data);
    CFRelease(data);
    // The copy is released whether restoring succeeds or throws.
    try {
        restoreState(state, what);
    } catch (...) {
        CFRelease(state);
        throw;
    }
    CFRelease(state);
}

double PluginInstance::secondsProperty(AudioUnitPropertyID id, const char* what) const {
    Float64 seconds = 0.0;
    UInt32 size = sizeof seconds;
    const OSStatus result = AudioUnitGetProperty(unit_, id, kAudioUnitScope_Global, 0, &seconds, &size);
    // A plug-in without the property reports no latency or tail, so 0 is returned.
    if (result == kAudioUnitErr_InvalidProperty)
        return 0.0;
    check(result, std::string("asking for the ") + what);
    // Any answer outside 0 to 3600 seconds, or not finite, is refused as implausible.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 3600.0)
        throw HostError(std::string("the plug-in reports a ") + what + " of " + std::to_string(seconds) + " s");
    return seconds;
}

double PluginInstance::latencySeconds() const { return secondsProperty(kAudioUnitProperty_Latency, "latency"); }

double PluginInstance::tailSeconds() const { return secondsProperty(kAudioUnitProperty_TailTime, "tail time"); }

void PluginInstance::setOffline(bool offline) {
    // The property takes a UInt32 flag, 1 for offline and 0 for real-time.
    const UInt32 value = offline ? 1 : 0;
    const OSStatus result =
        AudioUnitSetProperty(unit_, kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, &value, sizeof value);
    // The product's effect takes the flag and then answers as its SDK does, which
    // knows no such property: that answer is no failure.
    if (result != kAudioUnitErr_InvalidProperty)
        check(result, "setting offline rendering");
}

} // namespace dthost
