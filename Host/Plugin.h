#pragma once
// The plug-in as dthost holds it: the loaded module and one open effect instance,
// reached only through the Audio Unit interface's host calls. Every result code is
// checked; a failure throws HostError naming the call and the code.
#include "Platform/AudioUnit/AudioUnit.h"

#include <string>
#include <vector>

namespace dthost {

struct ParameterDescription {
    AudioUnitParameterID id = 0;
    std::string name;
    // The plug-in's name for the unit, else that of its unit kind; empty for a
    // number without a unit (and for the states of a switch or choice).
    std::string unit;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
};

struct FactoryPreset {
    SInt32 number = 0;
    std::string name;
};

// The module: loaded from a path, unloaded when this goes.
class PluginModule {
public:
    // The module's path: --plugin, else $DTHOST_PLUGIN, else DeepThump.so beside dthost.
    static std::string locate(const std::string& fromCommandLine);
    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    ComponentRoutineProcPtr effectEntry() const { return entry_; }
    // The entry point of the module's view component (the editor); null when the
    // module exports none.
    ComponentRoutineProcPtr viewEntry() const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    ComponentRoutineProcPtr entry_ = nullptr;
};

// One open effect instance, closed when this goes.
class PluginInstance {
public:
    explicit PluginInstance(const PluginModule& module);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    AudioUnit unit() const { return unit_; }

    // ---- Parameters ----
    const std::vector<ParameterDescription>& parameters() const { return parameters_; }
    // Finds a parameter by name (exactly, else ignoring case); throws for an unknown name.
    const ParameterDescription& parameterNamed(const std::string& name) const;
    // The plug-in's text for a value of the parameter (property 33), or the number.
    std::string textOfValue(const ParameterDescription& parameter, float value) const;
    // The value of the plug-in's text (property 38); without that property, the text
    // read as a number.
    float valueOfText(const ParameterDescription& parameter, const std::string& text) const;
    float parameterValue(const ParameterDescription& parameter) const;
    void setParameterValue(const ParameterDescription& parameter, float value);

    // ---- Presets and state ----
    std::vector<FactoryPreset> factoryPresets() const;
    void chooseFactoryPreset(const FactoryPreset& preset);
    // Names the present state (property 36 with a negative number).
    void namePresentState(const std::string& name);
    // A new class-info dictionary; the caller releases it.
    CFDictionaryRef saveState() const;
    // Restores a class-info dictionary; what names the source in a refusal.
    void restoreState(CFDictionaryRef state, const std::string& what);
    // The bytes of the state's "KorPluginState" entry (the product's compressed
    // preset); empty when the state has none.
    std::string pluginStateChunk() const;
    // Restores the present state with that entry replaced.
    void setPluginStateChunk(const std::string& chunk, const std::string& what);

    // ---- Information ----
    // Seconds; 0 when the plug-in gives none.
    double latencySeconds() const;
    double tailSeconds() const;
    // Sets property 37 (offline rendering).
    void setOffline(bool offline);

private:
    void readParameters();
    // A global Float64 property in seconds (0 when the plug-in has none), checked
    // to lie between 0 and an hour.
    double secondsProperty(AudioUnitPropertyID id, const char* what) const;

    AudioUnit unit_ = nullptr;
    std::vector<ParameterDescription> parameters_;
};

} // namespace dthost
