#pragma once
// The command line of dthost (see usageText for the whole of it).
#include "Host/AudioFile.h"

#include <optional>
#include <string>
#include <vector>

namespace dthost {

struct ParameterSetting {
    std::string name;
    // The plug-in's text for the value, or (isAutomationValue) an automation value.
    std::string text;
    bool isAutomationValue = false;
    float automationValue = 0.0f;
};

struct Options {
    std::string input;  // empty: the built-in test signal
    std::string output; // empty: nothing is rendered to a file; "-": the standard output
    std::string plugin; // empty: DTHOST_PLUGIN, else the module beside dthost
    int outChannels = 0; // 0: as many as the input has
    std::vector<unsigned> slices{512};
    std::optional<SampleFormat> format; // none: the input's
    bool dither = true;
    bool replaceInput = false;
    std::vector<ParameterSetting> settings;
    bool listParams = false;
    bool listPresets = false;
    std::string routing;
    bool listRoutings = false;
    bool strict = false;
    std::string automation;
    std::string preset;
    std::string savePreset;
    std::string loadState;
    std::string saveState;
    bool offline = false;
    bool latency = false;
    bool compensate = false;
    bool tail = false;
    bool quiet = false;
    int benchRuns = 0; // 0: no benchmark
    // The editor: shown in a window of the desktop (--editor), or drawn without a
    // display and written as PNG (--editor-snapshot FILE).
    bool editor = false;
    std::string editorSnapshot;
    double snapshotAfter = 1.0; // seconds of the editor's clock before the snapshot
    double quitAfter = 0.0;     // 0: until the window closes
    bool help = false;
    bool version = false;
};

// Parses the arguments (without the program name); a bad command line throws a
// usage error (HostError with exit status 2).
Options parseOptions(const std::vector<std::string>& arguments);
// Parses "NAME=VALUE" or "NAME@0.25".
ParameterSetting parseSetting(const std::string& text);
const char* usageText();

} // namespace dthost
