// dthost: renders audio files through the plug-in module, which it loads and drives
// only through the Audio Unit interface's host calls, as an audio workstation does.
// Everything that can be wrong with the command line, the files or the plug-in's
// answers is found before the render starts; the output grows in a temporary
// file during the render and replaces its target only when complete, and the
// state files are written after it, each through a temporary file too.
#include "Host/AudioFile.h"
#include "Host/AudioWriter.h"
#include "Host/Automation.h"
#include "Host/Console.h"
#include "Host/Editor.h"
#include "Host/HostError.h"
#include "Host/Options.h"
#include "Host/OutputTarget.h"
#include "Host/ParameterCatalog.h"
#include "Host/Plugin.h"
#include "Host/Presets.h"
#include "Host/Renderer.h"
#include "Host/Routing.h"
#include "Host/SafeFile.h"
#include "Host/StateFile.h"
#include "Host/TestSignal.h"

#include "Platform/EventLoop.h"

#include <sndfile.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#ifndef DTHOST_VERSION
// When the build gives no DTHOST_VERSION, printVersion prints "unknown" in its place.
#define DTHOST_VERSION "unknown"
#endif

namespace dthost {

namespace {

// Releases a CoreFoundation object when it goes.
struct CFReleaser {
    // The releaser takes const void* so it fits any CoreFoundation object. StateRef wraps the
    // dictionaries from readStateFile and saveState so that each is released on every path out of
    // run, thrown errors included.
    void operator()(const void* object) const {
        if (object != nullptr)
            CFRelease(object);
    }
};
using StateRef = std::unique_ptr<const __CFDictionary, CFReleaser>;

struct Console {
    bool quiet = false;
    // The format attribute counts the implicit this as argument 1, so the format string is
    // argument 2 and the variadic values start at 3.
    void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Only info obeys quiet; warning hands every message to warn whatever quiet holds.
    void warning(const std::string& message) const { warn(message); }
};

void Console::info(const char* format, ...) const {
    if (quiet)
        return;
    va_list arguments;
    va_start(arguments, format);
    // Text goes to messages(), not stdout, and is flushed at once so it shows in order with the
    // progress line and with errors.
    std::vfprintf(messages(), format, arguments);
    va_end(arguments);
    std::fflush(messages());
}

// A parameter value from --set or an automation line; where names the source for
// messages ("--set", "FILE:LINE:").
float resolveValue(ParameterCatalog& catalog, const ParameterDescription& parameter, const std::string& text,
                   bool isAutomationValue, const std::string& where) {
    // A value written with "@" is a raw number in the parameter's own range, checked here. Without
    // "@" the text is handed to the catalog to read as the plug-in writes its values.
    if (isAutomationValue) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // Rejects empty text (end stays at the start), trailing characters such as "0.5dB", and
        // the inf or nan that strtod accepts. For "0.5" end stops on the terminating NUL and 0.5
        // is kept.
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
            throw HostError(where + " " + parameter.name + " \"@" + text + "\" is not a number");
        // The bounds are inclusive: with a range of 0 to 1, "@1" passes and "@1.01" throws.
        if (value < parameter.minValue || value > parameter.maxValue) {
            char range[96];
            std::snprintf(range, sizeof range, " is outside %g to %g", static_cast<double>(parameter.minValue),
                          static_cast<double>(parameter.maxValue));
            throw HostError(where + " " + parameter.name + "@" + text + range);
        }
        return static_cast<float>(value);
    }
    return catalog.valueOfText(parameter, text, where);
}

// access with F_OK tests only that the path exists, so a directory also counts.
bool isFile(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// --preset: a factory preset by name (ignoring case) or number, else a user
// preset, else a .cpf file.
void applyPreset(PluginInstance& plugin, const std::string& name) {
    // The lookups run from most to least exact: exact factory name, factory name ignoring case,
    // factory number, user preset, then a file path. The first match wins and returns.
    const std::vector<FactoryPreset> presets = plugin.factoryPresets();
    for (const FactoryPreset& preset : presets)
        if (preset.name == name) {
            plugin.chooseFactoryPreset(preset);
            return;
        }
    for (const FactoryPreset& preset : presets)
        if (strcasecmp(preset.name.c_str(), name.c_str()) == 0) {
            plugin.chooseFactoryPreset(preset);
            return;
        }
    // Numbers are compared as text, so no conversion can overflow: "3" picks preset number 3, but
    // "03" matches nothing here because to_string(3) is "3".
    if (name.size() <= 9 && name.find_first_not_of("0123456789") == std::string::npos)
        for (const FactoryPreset& preset : presets)
            if (std::to_string(preset.number) == name) {
                plugin.chooseFactoryPreset(preset);
                return;
            }
    // Names with a '/' or a leading '.' are taken as paths and skip the user presets, so "./x.cpf"
    // always reaches the file check.
    if (name.find('/') == std::string::npos && name[0] != '.') {
        std::string user;
        // An exact user preset file comes first. Otherwise the stored names are searched ignoring
        // case, and the matching stored name gives the real path.
        if (isFile(userPresetPath(name))) {
            user = name;
        } else {
            for (const std::string& stored : userPresetNames())
                if (strcasecmp(stored.c_str(), name.c_str()) == 0)
                    user = stored;
        }
        if (!user.empty()) {
            const std::string path = userPresetPath(user);
            StateRef state(readStateFile(path));
            plugin.restoreState(state.get(), path);
            return;
        }
    }
    if (isFile(name)) {
        // The last resort reads the path as a compressed preset and hands its contents to the
        // plug-in as a state chunk; the name goes along for messages.
        plugin.setPluginStateChunk(readCompressedPreset(name), name);
        return;
    }
    throw HostError("--preset \"" + name + "\": no factory preset, user preset or file of that name "
                    "(--list-presets shows the presets)");
}

void listPresets(const PluginInstance& plugin, std::FILE* out) {
    for (const FactoryPreset& preset : plugin.factoryPresets())
        std::fprintf(out, "factory %3d  %s\n", preset.number, preset.name.c_str());
    for (const std::string& name : userPresetNames())
        std::fprintf(out, "user         %s\n", name.c_str());
}

void listRoutings(const std::vector<RoutingPreset>& routings, const std::optional<Routing>& present,
                  std::FILE* out) {
    // The column fits the longest name plus its two quotes, and is at least 4 wide. With "Wide"
    // and "Mono Sum", width is 10. %-*s needs it as an int.
    size_t width = 4;
    for (const RoutingPreset& preset : routings)
        width = std::max(width, preset.name.size() + 2);
    for (size_t i = 0; i < routings.size(); ++i) {
        const RoutingPreset& preset = routings[i];
        const std::string quoted = "\"" + preset.name + "\"";
        const std::string in = "in " + routingListText(preset.routing.in);
        // A row is marked when its lists equal the plug-in's present routing, so two presets with
        // the same lists are both marked.
        std::fprintf(out, "routing %2zu  %-*s  %-8s  %-18s  out %s%s\n", i + 1, static_cast<int>(width),
                     quoted.c_str(), preset.fromUser ? "user" : "built-in", in.c_str(),
                     routingListText(preset.routing.out).c_str(),
                     present && *present == preset.routing ? "  (in effect)" : "");
    }
}

// The routing's name among the presets, or its lists.
std::string describeRouting(const Routing& routing, const std::vector<RoutingPreset>& routings) {
    // The first preset with equal lists names the routing; a routing matching no preset is shown
    // by its raw in and out lists.
    for (const RoutingPreset& preset : routings)
        if (preset.routing == routing)
            return "\"" + preset.name + "\"";
    return "in " + routingListText(routing.in) + ", out " + routingListText(routing.out);
}

// Warns (--strict: fails) when the plug-in's routing leaves channels out.
void checkRouting(const PluginInstance& plugin, const std::vector<RoutingPreset>& routings, int inChannels,
                  int outChannels, const Console& console) {
    const std::optional<Routing> routing = routingOfPlugin(plugin);
    // When the plug-in reports no routing there is nothing to check against the channel counts.
    if (!routing)
        return;
    const RoutingGaps gaps = findRoutingGaps(*routing, inChannels, outChannels);
    if (gaps.empty())
        return;
    std::string what;
    if (!gaps.inputsLeftOut.empty())
        what += std::string("leaves out input channel") + (gaps.inputsLeftOut.size() > 1 ? "s " : " ") +
                channelListText(gaps.inputsLeftOut);
    if (!gaps.silentOutputs.empty())
        what += std::string(what.empty() ? "" : " and ") + "leaves output channel" +
                (gaps.silentOutputs.size() > 1 ? "s " : " ") + channelListText(gaps.silentOutputs) + " silent";
    // Collects each preset with no gaps at these counts. The opening quote comes here and the
    // closing one in advice, giving e.g. --routing "Stereo" or "Wide" routes every channel (2 in,
    // 2 out).
    std::string fits;
    for (const RoutingPreset& preset : routings)
        if (findRoutingGaps(preset.routing, inChannels, outChannels).empty())
            fits += (fits.empty() ? "--routing \"" : "\" or \"") + preset.name;
    const std::string counts = "(" + std::to_string(inChannels) + " in, " + std::to_string(outChannels) + " out)";
    std::string advice = fits.empty() ? "no routing preset routes every channel " + counts + "; --list-routings lists them"
                                      : fits + "\" routes every channel " + counts;
    // This goes through console.warning, so whether it only warns or fails follows the flag that
    // run hands to setStrict.
    console.warning("the routing " + describeRouting(*routing, routings) + " " + what + "; " + advice);
}

std::string formatDuration(double seconds) {
    char text[32];
    // A minute or more shows as m:ss, truncated: 125.7 gives "2:05". Less is rounded up to whole
    // seconds: 0.2 gives "1 s" and 59.5 gives "60 s".
    if (seconds >= 60.0)
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds) / 60, static_cast<int>(seconds) % 60);
    else
        std::snprintf(text, sizeof text, "%.0f s", std::ceil(seconds));
    return text;
}

// Converts the automation lines into changes at render frames, in time order.
std::vector<ScheduledChange> resolveAutomation(ParameterCatalog& catalog, const std::vector<AutomationLine>& lines,
                                               const std::string& path, double sampleRate, int64_t inputFrames,
                                               int64_t renderFrames, const Console& console) {
    std::vector<ScheduledChange> changes;
    for (const AutomationLine& line : lines) {
        const std::string where = path + ":" + std::to_string(line.line) + ":";
        const ParameterDescription* parameter = nullptr;
        try {
            // Wraps a lookup failure with "PATH:LINE:" so the user sees which automation line
            // named an unknown parameter.
            parameter = &catalog.find(line.name);
        } catch (const HostError& error) {
            throw HostError(where + " " + error.what());
        }
        // A leading '@' marks a raw value; it is stripped before resolveValue reads the number.
        const bool automationValue = line.value[0] == '@';
        const float value = resolveValue(catalog, *parameter, automationValue ? line.value.substr(1) : line.value,
                                         automationValue, where);
        // A line gives either frames or seconds. Seconds are rounded to the nearest frame: 1.5 s
        // at 48000 Hz is frame 72000.
        const int64_t frame = line.frames >= 0 ? line.frames : std::llround(line.seconds * sampleRate);
        // Frames past the input can still lie in the render, which adds the latency skip and the
        // tail. Those changes are kept with a warning; frames at or past renderFrames are warned
        // about and dropped.
        if (frame >= inputFrames)
            console.warning(where + " frame " + std::to_string(frame) + " lies after the end of the input (" +
                            std::to_string(inputFrames) + " frames)" +
                            (frame >= renderFrames ? "; not applied" : "; it applies to the tail only"));
        if (frame < renderFrames)
            changes.push_back(ScheduledChange{frame, parameter->id, value});
    }
    // The sort is stable, so changes at the same frame keep their order in the file.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ScheduledChange& a, const ScheduledChange& b) { return a.frame < b.frame; });
    return changes;
}

void configure(PluginInstance& plugin, double sampleRate, int inChannels, int outChannels, unsigned maxSlice,
               bool offline) {
    AudioUnit unit = plugin.unit();
    // Input and output share the sample rate and 32-bit float non-interleaved samples; only the
    // channel counts differ.
    const AudioStreamBasicDescription in =
        AudioStreamFormatFloat32NonInterleaved(sampleRate, static_cast<UInt32>(inChannels));
    const AudioStreamBasicDescription out =
        AudioStreamFormatFloat32NonInterleaved(sampleRate, static_cast<UInt32>(outChannels));
    const std::string format = std::to_string(inChannels) + " in and " + std::to_string(outChannels) +
                               " out channels at " + std::to_string(static_cast<long>(sampleRate)) + " Hz";
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &in, sizeof in),
          "setting the input format (" + format + ")");
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &out, sizeof out),
          "setting the output format (" + format + ")");
    // The plug-in may not be asked for more frames per call than this, so configure must receive
    // the largest slice the renderer will use.
    const UInt32 frames = maxSlice;
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                               sizeof frames),
          "setting the largest slice (" + std::to_string(maxSlice) + " frames)");
    if (offline)
        plugin.setOffline(true);
    // Formats, slice limit and offline mode are all set before AudioUnitInitialize, where the
    // plug-in prepares for them. The message quotes the formats to show which configuration was
    // refused.
    check(AudioUnitInitialize(unit), "initialising the effect (" + format + ")");
}

// The progress line on a terminal, over the whole job: frames read, rendered and
// written go together, so the share of frames done is the share of the work.
class Progress {
public:
    // frames_ is at least 1, so an empty job cannot divide by zero in update.
    Progress(bool shown, int64_t frames, double sampleRate)
        : shown_(shown), frames_(std::max<int64_t>(1, frames)), sampleRate_(sampleRate),
          started_(std::chrono::steady_clock::now()), lastShown_(started_) {}
    // The destructor clears the line when an exception leaves run mid-render; the normal path
    // calls clear itself.
    ~Progress() { clear(); }

    void update(int64_t done) {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - started_).count();
        // Nothing shows in the first half second, and after that at most once every 200 ms, so
        // short jobs print no progress line at all.
        if (elapsed < 0.5 || now - lastShown_ < std::chrono::milliseconds(200))
            return;
        lastShown_ = now;
        const double fraction = static_cast<double>(done) / static_cast<double>(frames_);
        const double speed = static_cast<double>(done) / sampleRate_ / elapsed;
        // The time left at the speed of the whole job so far.
        const double left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
        // "\r\033[K" moves to the start of the line and erases it, so each update overwrites the
        // last. The time left shows "?" until 1% is done, when the estimate settles.
        std::fprintf(messages(), "\r\033[Kdthost: %3.0f%%  %.1fx realtime  %s left", fraction * 100.0, speed,
                     fraction > 0.01 ? formatDuration(left).c_str() : "?");
        std::fflush(messages());
        visible_ = true;
    }
    void clear() {
        if (visible_)
            std::fprintf(messages(), "\r\033[K");
        visible_ = false;
    }

private:
    bool shown_;
    int64_t frames_;
    double sampleRate_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastShown_;
    bool visible_ = false;
};

int run(const Options& options) {
    if (options.quiet)
        silenceStandardError();
    Console console;
    console.quiet = options.quiet;
    setStrict(options.strict);
    // A render happens for an output file or for --bench; both need the source, the routing check
    // and configure.
    const bool renders = !options.output.empty() || options.benchRuns > 0;
    // Text for the user goes to standard output, unless the audio goes there.
    std::FILE* report = options.output == "-" ? messages() : stdout;

    // Outside input first: every file is opened and checked before the plug-in loads.
    OutputTarget target;
    if (!options.output.empty()) {
        // The target is resolved before anything loads, and the same-file test stops the render
        // from overwriting its own input without --replace-input.
        target = resolveOutput(options.output);
        if (!options.input.empty() && isSameFile(target, options.input) && !options.replaceInput)
            throw HostError(options.output + ": is the input file; give --replace-input to replace it");
    }
    const bool showsEditor = options.editor || !options.editorSnapshot.empty();
    std::unique_ptr<AudioSource> source;
    // A source is opened only when something will play it. The built-in test signal stands in when
    // no input is given, and an input with nothing to consume it is a usage error.
    if (renders || showsEditor) {
        if (options.input.empty())
            source = std::make_unique<MemorySource>(makeTestSignal());
        else
            source = openAudioFile(options.input);
    } else if (!options.input.empty()) {
        throw usageError("an input file but nothing to render: give -o OUT.wav or --bench");
    }
    std::vector<AutomationLine> automation;
    if (!options.automation.empty())
        automation = readAutomationFile(options.automation);
    StateRef loadedState;
    if (!options.loadState.empty())
        loadedState.reset(readStateFile(options.loadState));

    PluginModule module(PluginModule::locate(options.plugin));
    PluginInstance plugin(module);
    ParameterCatalog catalog(plugin, module);
    std::vector<RoutingPreset> routings;
    // Routing presets load only when --routing or --list-routings needs them or a render will run
    // checkRouting. Bad presets are warnings, not failures.
    if (!options.routing.empty() || options.listRoutings || renders) {
        std::vector<std::string> problems;
        routings = loadRoutingPresets(problems);
        for (const std::string& problem : problems)
            console.warning(problem);
    }

    // The order sets precedence: the loaded state first, then --preset, then --routing, then each
    // --set in command-line order. Each later step overrides what the earlier ones set.
    if (loadedState)
        plugin.restoreState(loadedState.get(), options.loadState);
    if (!options.preset.empty())
        applyPreset(plugin, options.preset);
    if (!options.routing.empty())
        applyRoutingPreset(plugin, findRoutingPreset(routings, options.routing));
    for (const ParameterSetting& setting : options.settings) {
        const ParameterDescription& parameter = catalog.find(setting.name);
        // "--set" is the where for messages, since no automation file is involved.
        const float value = resolveValue(catalog, parameter, setting.text, setting.isAutomationValue, "--set");
        plugin.setParameterValue(parameter, value);
        // What the plug-in now holds, as it shows it.
        const std::string readBack = plugin.textOfValue(parameter, plugin.parameterValue(parameter));
        console.info("dthost: %s = %s%s%s\n", parameter.name.c_str(), readBack.c_str(),
                     parameter.unit.empty() ? "" : " ", parameter.unit.c_str());
    }
    if (options.listParams)
        catalog.print(report);
    if (options.listPresets)
        listPresets(plugin, report);
    if (options.listRoutings)
        listRoutings(routings, routingOfPlugin(plugin), report);

    // The states to save are taken now, with the settings above and before any render.
    StateRef presetState, savedState;
    // The present state is named before it is saved, so the user preset carries that name.
    if (!options.savePreset.empty()) {
        plugin.namePresentState(options.savePreset);
        presetState.reset(plugin.saveState());
    }
    if (!options.saveState.empty())
        savedState.reset(plugin.saveState());
    std::string presetText, stateText;
    // Formatting now, before the render, makes a state that the file format cannot hold fail
    // before any audio work starts.
    if (presetState)
        presetText = formatState(presetState.get());
    if (savedState)
        stateText = formatState(savedState.get());

    // The lambda captures by reference and runs once on each successful path: before the editor,
    // with no render, or after the output is finished.
    auto writeStates = [&] {
        if (!options.savePreset.empty()) {
            makeUserPresetFolder();
            writeFileSafely(userPresetPath(options.savePreset), presetText);
            console.info("dthost: saved user preset \"%s\" in %s\n", options.savePreset.c_str(),
                         userPresetPath(options.savePreset).c_str());
        }
        if (!options.saveState.empty()) {
            writeFileSafely(options.saveState, stateText);
            console.info("dthost: saved the state in %s\n", options.saveState.c_str());
        }
    };
    if (showsEditor) {
        if (!automation.empty())
            console.warning("--automation applies to a render to a file; the editor plays without it");
        // The states are written before the editor opens, so they hold the command-line settings,
        // not changes made in the editor.
        writeStates();
        return runEditor(options, module, plugin, *source);
    }
    if (!renders) {
        if (!automation.empty())
            console.warning("--automation without a render does nothing");
        writeStates();
        return kExitSuccess;
    }

    const int inChannels = source->channels();
    // Without -c the output has as many channels as the input.
    const int outChannels = options.outChannels > 0 ? options.outChannels : inChannels;
    const double sampleRate = source->sampleRate();
    checkRouting(plugin, routings, inChannels, outChannels, console);
    // The largest of the slice sizes the renderer will use is the limit passed to the plug-in.
    const unsigned maxSlice = *std::max_element(options.slices.begin(), options.slices.end());
    configure(plugin, sampleRate, inChannels, outChannels, maxSlice, options.offline);

    const double latency = plugin.latencySeconds();
    // Latency is reported in seconds and rounded to whole frames at the input's rate.
    const int64_t latencyFrames = std::llround(latency * sampleRate);
    if (options.latency)
        std::fprintf(report, "latency: %lld samples (%.6f s)\n", static_cast<long long>(latencyFrames), latency);
    const int64_t tailFrames =
        options.tail ? static_cast<int64_t>(std::ceil(plugin.tailSeconds() * sampleRate - 1e-9)) : 0;
    const int64_t skipped = options.compensate ? latencyFrames : 0;

    RenderJob job;
    job.source = source.get();
    // The render runs latency frames longer and skips them at the start. Example: 192000 input
    // frames, 64 of latency and no tail render 192064 frames and write 192000.
    job.frames = source->frames() + skipped + tailFrames;
    job.skipFrames = skipped;
    job.outChannels = outChannels;
    job.slices = options.slices;
    // Automation frames count in render frames, so a change's frame is not moved by --compensate's
    // skip.
    job.changes = resolveAutomation(catalog, automation, options.automation, sampleRate, source->frames(),
                                    job.frames, console);

    Renderer renderer(plugin.unit());
    const double audioSeconds = static_cast<double>(job.frames) / sampleRate;

    if (options.benchRuns > 0) {
        job.timeCalls = true;
        std::vector<double> runSeconds;
        int64_t worstCall = 0;
        for (int run = 0; run < options.benchRuns; ++run) {
            // Each run resets the plug-in and rewinds the source, so every run renders the same
            // audio from the same state.
            check(AudioUnitReset(plugin.unit(), kAudioUnitScope_Global, 0), "resetting the effect");
            source->rewind();
            RenderResult result = renderer.render(job, [] {});
            if (!result.error.empty())
                throw HostError(result.error);
            if (result.result != noErr)
                check(result.result, "render call at frame " + std::to_string(result.failedAtFrame));
            int64_t total = 0;
            // Only the time inside the render calls is added up; reading the source and the host's
            // own work between calls is left out.
            for (int64_t call : result.callNanoseconds) {
                total += call;
                worstCall = std::max(worstCall, call);
            }
            runSeconds.push_back(static_cast<double>(total) * 1e-9);
        }
        std::sort(runSeconds.begin(), runSeconds.end());
        // For runs [1.0, 1.2, 2.0] s the median is 1.2; with four runs it is the mean of the
        // middle two.
        const double median = runSeconds.size() % 2 == 1
                                  ? runSeconds[runSeconds.size() / 2]
                                  : 0.5 * (runSeconds[runSeconds.size() / 2 - 1] + runSeconds[runSeconds.size() / 2]);
        std::fprintf(report, "bench: %d runs of %lld frames (%.3f s of audio, %d in, %d out, %.0f Hz, slices %u..%u)\n",
                     options.benchRuns, static_cast<long long>(job.frames), audioSeconds, inChannels, outChannels,
                     sampleRate, *std::min_element(options.slices.begin(), options.slices.end()), maxSlice);
        // Realtime is audio seconds over the median run time; the per-frame figure divides the
        // median by the rendered frames, at least 1.
        std::fprintf(report, "bench: median %.1fx realtime, %.1f ns per frame, worst call %.1f us\n",
                     median > 0.0 ? audioSeconds / median : 0.0,
                     median * 1e9 / static_cast<double>(std::max<int64_t>(1, job.frames)),
                     static_cast<double>(worstCall) * 1e-3);
        return kExitSuccess;
    }

    const OutputFormat format =
        chooseOutputFormat(target, options.format, source->format(), options.dither, outChannels, sampleRate);
    const int64_t outputFrames = job.frames - skipped;
    checkOutputLength(target, format, outChannels, outputFrames);
    if (!format.note.empty())
        console.info("dthost: %s\n", format.note.c_str());
    std::unique_ptr<AudioWriter> writer = AudioWriter::open(target, format, outChannels, sampleRate, outputFrames);
    job.sink = writer.get();

    // Progress shows only when not quiet and messages() is a terminal, so redirected logs get no
    // control sequences.
    Progress progress(!options.quiet && isatty(fileno(messages())) != 0, job.frames, sampleRate);
    // The callback reads renderer.framesDone(), which counts in job frames, matching the total
    // given to Progress.
    RenderResult result = renderer.render(job, [&] { progress.update(renderer.framesDone()); });
    progress.clear();
    if (!result.error.empty())
        throw HostError(result.error);
    if (result.result != noErr)
        check(result.result, "render call at frame " + std::to_string(result.failedAtFrame));
    if (options.latency)
        for (const LatencyChange& change : result.latencyChanges)
            std::fprintf(report, "latency: %lld samples (%.6f s) from frame %lld\n",
                         static_cast<long long>(std::llround(change.seconds * sampleRate)), change.seconds,
                         static_cast<long long>(change.frame));
    // --compensate skipped the latency measured before the render; any later change is reported,
    // not applied.
    if (options.compensate && !result.latencyChanges.empty())
        console.warning("the latency changed during the render; --compensate used the first one (" +
                        std::to_string(latencyFrames) + " samples)");

    // The writer finishes before writeStates runs, so if finish throws, no state file is written.
    writer->finish();
    writeStates();
    // Encoded formats show only the container; for the others a space and the sample format's name
    // follow it.
    const char* sample = format.sample == SampleFormat::Encoded ? "" : sampleFormatName(format.sample);
    console.info("dthost: wrote %s (%s%s%s, %lld frames, %d channels, %.0f Hz)\n", options.output.c_str(),
                 format.container.c_str(), *sample != '\0' ? " " : "", sample, static_cast<long long>(outputFrames),
                 outChannels, sampleRate);
    return kExitSuccess;
}

void printVersion() {
    char library[128] = "";
    // With a null handle and SFC_GET_LIB_VERSION, libsndfile writes its version string into the
    // buffer.
    sf_command(nullptr, SFC_GET_LIB_VERSION, library, sizeof library);
    std::printf("dthost %s\n%s\n", DTHOST_VERSION, library);
}

} // namespace

} // namespace dthost

int main(int argc, char** argv) {
    using namespace dthost;
    try {
        // argv[0] is left out; parseOptions sees only the arguments.
        const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        // Help and version return before the interrupt handlers and event loop are set up, so they
        // need no plug-in or audio.
        if (options.help) {
            std::fputs(usageText(), stdout);
            return kExitSuccess;
        }
        if (options.version) {
            printVersion();
            return kExitSuccess;
        }
        installInterruptHandlers();
        // The main event loop belongs to this (the main) thread.
        EventLoop::main();
        // stdout is flushed before returning so any report reaches a pipe before the process ends.
        const int status = run(options);
        std::fflush(stdout);
        return status;
    } catch (const HostError& error) {
        // stdout is flushed before the error line, so report text written so far comes out ahead
        // of the message.
        std::fflush(stdout);
        std::fprintf(messages(), "dthost: %s\n", error.what());
        // Usage errors add a pointer to --help; other errors print only their message.
        if (error.status() == kExitUsage)
            std::fputs("dthost: --help shows the options\n", messages());
        return error.status();
    } catch (const std::bad_alloc&) {
        std::fprintf(messages(), "dthost: out of memory\n");
        return kExitFailure;
    } catch (const std::exception& error) {
        std::fprintf(messages(), "dthost: %s\n", error.what());
        return kExitFailure;
    }
}
