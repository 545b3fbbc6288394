// dthost: renders audio files through the plug-in module, which it loads and drives
// only through the Audio Unit interface's host calls, as an audio workstation does.
// Everything that can be wrong with the command line, the files or the plug-in's
// answers is found before any file is written; files are written last, each
// through a temporary file that replaces the target only when complete.
#include "Host/AudioFile.h"
#include "Host/Automation.h"
#include "Host/HostError.h"
#include "Host/Options.h"
#include "Host/Plugin.h"
#include "Host/Presets.h"
#include "Host/Renderer.h"
#include "Host/SafeFile.h"
#include "Host/StateFile.h"
#include "Host/TestSignal.h"

#include "Platform/EventLoop.h"

#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace dthost {

namespace {

// Releases a CoreFoundation object when it goes.
struct CFReleaser {
    void operator()(const void* object) const {
        if (object != nullptr)
            CFRelease(object);
    }
};
using StateRef = std::unique_ptr<const __CFDictionary, CFReleaser>;

struct Console {
    bool quiet = false;
    void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};

void Console::info(const char* format, ...) const {
    if (quiet)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

void warn(const std::string& message) { std::fprintf(stderr, "dthost: warning: %s\n", message.c_str()); }

// Numbers in a text ("-6", "-6.0 dB", "80 Hz"): the number and whether the text
// starts with one.
bool leadingNumber(const std::string& text, double& number, size_t& decimals) {
    const char* begin = text.c_str();
    char* end = nullptr;
    number = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(number))
        return false;
    const char* point = std::strchr(begin, '.');
    decimals = point != nullptr && point < end ? static_cast<size_t>(end - point - 1) : 0;
    return true;
}

// Whether the plug-in's read-back text says what was asked: the same text
// (ignoring case), or the same number to the read-back's precision.
bool sameValueText(const std::string& asked, const std::string& readBack) {
    if (strcasecmp(asked.c_str(), readBack.c_str()) == 0)
        return true;
    double a = 0.0, b = 0.0;
    size_t da = 0, db = 0;
    if (!leadingNumber(asked, a, da) || !leadingNumber(readBack, b, db))
        return false;
    return std::fabs(a - b) <= 0.5 * std::pow(10.0, -static_cast<double>(db)) + 1e-9 * std::fabs(b);
}

// A parameter value from --set or an automation line; where names the source for
// messages ("--set", "FILE:LINE").
float resolveValue(const PluginInstance& plugin, const ParameterDescription& parameter, const std::string& text,
                   bool isAutomationValue, const std::string& where) {
    if (isAutomationValue) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
            throw HostError(where + ": \"@" + text + "\" is not a number");
        if (value < parameter.minValue || value > parameter.maxValue)
        {
            char range[96];
            std::snprintf(range, sizeof range, " is outside %g to %g", static_cast<double>(parameter.minValue),
                          static_cast<double>(parameter.maxValue));
            throw HostError(where + ": " + parameter.name + "@" + text + range);
        }
        return static_cast<float>(value);
    }
    const float value = plugin.valueOfText(parameter, text);
    const std::string readBack = plugin.textOfValue(parameter, value);
    if (!sameValueText(text, readBack))
        warn(where + ": " + parameter.name + " \"" + text + "\" reads back as \"" + readBack + "\"");
    return value;
}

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

bool isFile(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// --preset: a factory preset by name, else a user preset, else a .cpf file.
void applyPreset(PluginInstance& plugin, const std::string& name) {
    for (const FactoryPreset& preset : plugin.factoryPresets())
        if (preset.name == name) {
            plugin.chooseFactoryPreset(preset);
            return;
        }
    if (name.find('/') == std::string::npos && name[0] != '.' && isFile(userPresetPath(name))) {
        const std::string path = userPresetPath(name);
        StateRef state(readStateFile(path));
        plugin.restoreState(state.get(), path);
        return;
    }
    if (isFile(name)) {
        const std::string bytes = readCompressedPreset(name);
        StateRef current(plugin.saveState());
        CFMutableDictionaryRef state = mutableCopy(current.get());
        StateRef owner(state);
        CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                                      static_cast<CFIndex>(bytes.size()));
        CFDictionarySetValue(state, CFSTR("KorPluginState"), data);
        CFRelease(data);
        plugin.restoreState(state, name);
        return;
    }
    throw HostError("--preset \"" + name + "\": no factory preset, user preset or file of that name "
                    "(--list-presets shows the presets)");
}

void listParameters(const PluginInstance& plugin) {
    std::printf("%-4s %-12s %-12s %-28s %s\n", "id", "name", "unit", "range", "default");
    for (const ParameterDescription& parameter : plugin.parameters()) {
        const std::string range =
            plugin.textOfValue(parameter, parameter.minValue) + " .. " + plugin.textOfValue(parameter, parameter.maxValue);
        std::printf("%-4u %-12s %-12s %-28s %s\n", parameter.id, parameter.name.c_str(), parameter.unit.c_str(),
                    range.c_str(), plugin.textOfValue(parameter, parameter.defaultValue).c_str());
    }
}

void listPresets(const PluginInstance& plugin) {
    for (const FactoryPreset& preset : plugin.factoryPresets())
        std::printf("factory %3d  %s\n", preset.number, preset.name.c_str());
    for (const std::string& name : userPresetNames())
        std::printf("user         %s\n", name.c_str());
}

std::string formatDuration(double seconds) {
    char text[32];
    if (seconds >= 60.0)
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds) / 60, static_cast<int>(seconds) % 60);
    else
        std::snprintf(text, sizeof text, "%.0f s", std::ceil(seconds));
    return text;
}

// Converts the automation lines into changes at render frames, in time order.
std::vector<ScheduledChange> resolveAutomation(const PluginInstance& plugin, const std::vector<AutomationLine>& lines,
                                               const std::string& path, double sampleRate, int64_t renderFrames,
                                               const Console& console) {
    std::vector<ScheduledChange> changes;
    for (const AutomationLine& line : lines) {
        const std::string where = path + ":" + std::to_string(line.line);
        const ParameterDescription* parameter = nullptr;
        try {
            parameter = &plugin.parameterNamed(line.name);
        } catch (const HostError& error) {
            throw HostError(where + ": " + error.what());
        }
        const bool automationValue = line.value[0] == '@';
        const float value =
            resolveValue(plugin, *parameter, automationValue ? line.value.substr(1) : line.value, automationValue, where);
        const int64_t frame = line.frames >= 0 ? line.frames : std::llround(line.seconds * sampleRate);
        if (frame >= renderFrames)
            console.info("dthost: %s: after the end of the render; not applied\n", where.c_str());
        changes.push_back(ScheduledChange{frame, parameter->id, value});
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ScheduledChange& a, const ScheduledChange& b) { return a.frame < b.frame; });
    return changes;
}

void configure(PluginInstance& plugin, double sampleRate, int inChannels, int outChannels, unsigned maxSlice,
               bool offline) {
    AudioUnit unit = plugin.unit();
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
    const UInt32 frames = maxSlice;
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                               sizeof frames),
          "setting the largest slice (" + std::to_string(maxSlice) + " frames)");
    if (offline)
        plugin.setOffline(true);
    check(AudioUnitInitialize(unit), "initialising the effect (" + format + ")");
}

int run(const Options& options) {
    Console console;
    console.quiet = options.quiet;
    const bool renders = !options.output.empty() || options.benchRuns > 0;

    // Outside input first: every file is read and checked before the plug-in loads.
    AudioData input;
    if (renders) {
        input = options.input.empty() ? makeTestSignal() : readAudioFile(options.input);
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

    if (loadedState)
        plugin.restoreState(loadedState.get(), options.loadState);
    if (!options.preset.empty())
        applyPreset(plugin, options.preset);
    for (const ParameterSetting& setting : options.settings) {
        const std::string where = "--set " + setting.name;
        const ParameterDescription& parameter = plugin.parameterNamed(setting.name);
        plugin.setParameterValue(parameter,
                                 resolveValue(plugin, parameter, setting.text, setting.isAutomationValue, where));
    }
    if (options.listParams)
        listParameters(plugin);
    if (options.listPresets)
        listPresets(plugin);

    // The states to save are taken now, with the settings above and before any render.
    StateRef presetState, savedState;
    if (!options.savePreset.empty()) {
        plugin.namePresentState(options.savePreset);
        presetState.reset(plugin.saveState());
    }
    if (!options.saveState.empty())
        savedState.reset(plugin.saveState());
    std::string presetText, stateText;
    if (presetState)
        presetText = formatState(presetState.get());
    if (savedState)
        stateText = formatState(savedState.get());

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
    if (!renders) {
        if (!automation.empty())
            warn("--automation without a render does nothing");
        writeStates();
        return kExitSuccess;
    }

    const int inChannels = static_cast<int>(input.channels.size());
    const int outChannels = options.outChannels > 0 ? options.outChannels : inChannels;
    const unsigned maxSlice = *std::max_element(options.slices.begin(), options.slices.end());
    configure(plugin, input.sampleRate, inChannels, outChannels, maxSlice, options.offline);

    const double latency = plugin.latencySeconds();
    const int64_t latencyFrames = std::llround(latency * input.sampleRate);
    if (options.latency)
        std::printf("latency: %lld samples (%.6f s)\n", static_cast<long long>(latencyFrames), latency);
    const int64_t tailFrames = options.tail ? static_cast<int64_t>(std::ceil(plugin.tailSeconds() * input.sampleRate - 1e-9)) : 0;
    const int64_t skipped = options.compensate ? latencyFrames : 0;

    RenderJob job;
    job.input = &input;
    job.frames = static_cast<int64_t>(input.frames()) + skipped + tailFrames;
    job.outChannels = outChannels;
    job.slices = options.slices;
    job.changes = resolveAutomation(plugin, automation, options.automation, input.sampleRate, job.frames, console);

    Renderer renderer(plugin.unit());
    const double audioSeconds = static_cast<double>(job.frames) / input.sampleRate;

    if (options.benchRuns > 0) {
        job.timeCalls = true;
        std::vector<double> runSeconds;
        int64_t worstCall = 0;
        for (int run = 0; run < options.benchRuns; ++run) {
            check(AudioUnitReset(plugin.unit(), kAudioUnitScope_Global, 0), "resetting the effect");
            RenderResult result = renderer.render(job, [] {});
            if (result.result != noErr)
                check(result.result, "render call at frame " + std::to_string(result.failedAtFrame));
            int64_t total = 0;
            for (int64_t call : result.callNanoseconds) {
                total += call;
                worstCall = std::max(worstCall, call);
            }
            runSeconds.push_back(static_cast<double>(total) * 1e-9);
        }
        std::sort(runSeconds.begin(), runSeconds.end());
        const double median = runSeconds.size() % 2 == 1
                                  ? runSeconds[runSeconds.size() / 2]
                                  : 0.5 * (runSeconds[runSeconds.size() / 2 - 1] + runSeconds[runSeconds.size() / 2]);
        std::printf("bench: %d runs of %lld frames (%.3f s of audio, %d in, %d out, %.0f Hz, slices %u..%u)\n",
                    options.benchRuns, static_cast<long long>(job.frames), audioSeconds, inChannels, outChannels,
                    input.sampleRate, *std::min_element(options.slices.begin(), options.slices.end()), maxSlice);
        std::printf("bench: median %.1fx realtime, %.1f ns per frame, worst call %.1f us\n",
                    median > 0.0 ? audioSeconds / median : 0.0,
                    median * 1e9 / static_cast<double>(std::max<int64_t>(1, job.frames)),
                    static_cast<double>(worstCall) * 1e-3);
        return kExitSuccess;
    }

    // The progress line: on a terminal, for renders that take a while.
    const bool showProgress = !options.quiet && isatty(STDERR_FILENO) != 0;
    const auto started = std::chrono::steady_clock::now();
    auto lastShown = started;
    bool shown = false;
    RenderResult result = renderer.render(job, [&] {
        if (!showProgress)
            return;
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - started).count();
        if (elapsed < 0.5 || now - lastShown < std::chrono::milliseconds(200))
            return;
        lastShown = now;
        const auto done = static_cast<double>(renderer.framesDone());
        const double fraction = done / static_cast<double>(std::max<int64_t>(1, job.frames));
        const double speed = done / input.sampleRate / elapsed;
        const double left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
        std::fprintf(stderr, "\r\033[Kdthost: %3.0f%%  %.1fx realtime  %s left", fraction * 100.0, speed,
                     formatDuration(left).c_str());
        shown = true;
    });
    if (shown)
        std::fprintf(stderr, "\r\033[K");
    if (result.result != noErr)
        check(result.result, "render call at frame " + std::to_string(result.failedAtFrame));
    if (options.latency)
        for (const LatencyChange& change : result.latencyChanges)
            std::printf("latency: %lld samples (%.6f s) from frame %lld\n",
                        static_cast<long long>(std::llround(change.seconds * input.sampleRate)), change.seconds,
                        static_cast<long long>(change.frame));
    if (options.compensate && !result.latencyChanges.empty())
        warn("the latency changed during the render; --compensate used the first one (" +
             std::to_string(latencyFrames) + " samples)");

    AudioData output;
    output.sampleRate = input.sampleRate;
    output.channels.resize(static_cast<size_t>(outChannels));
    for (int c = 0; c < outChannels; ++c)
        output.channels[static_cast<size_t>(c)].assign(result.output[static_cast<size_t>(c)].begin() + skipped,
                                                       result.output[static_cast<size_t>(c)].end());
    result.output.clear();
    writeAudioFile(options.output, output, options.format);
    writeStates();
    console.info("dthost: wrote %s (%zu frames, %d channels, %.0f Hz)\n", options.output.c_str(), output.frames(),
                 outChannels, output.sampleRate);
    return kExitSuccess;
}

} // namespace

} // namespace dthost

int main(int argc, char** argv) {
    using namespace dthost;
    try {
        const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::fputs(usageText(), stdout);
            return kExitSuccess;
        }
        installInterruptHandlers();
        // The main event loop belongs to this (the main) thread.
        EventLoop::main();
        const int status = run(options);
        std::fflush(stdout);
        return status;
    } catch (const HostError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "dthost: %s\n", error.what());
        if (error.status() == kExitUsage)
            std::fputs("dthost: --help shows the options\n", stderr);
        return error.status();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "dthost: out of memory\n");
        return kExitFailure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dthost: %s\n", error.what());
        return kExitFailure;
    }
}
