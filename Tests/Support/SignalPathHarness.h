#pragma once
// One effect instance's signal path without a host: the instance tree that an
// instance builds below a root of its own (from the run-time template "plugin"),
// its kernel engine, audio environment, parameter collector and visualisation
// collector, and the main and output processes created from the shared tree's
// definitions under the names "plugin.modMain" and "plugin.modOutput", the main
// process feeding the output process.
//
// A render call does what the effect's render call does: it hands the queued
// parameter events to the processes (at the call's start), then cuts the call into
// chunks of at most 512 frames; for each chunk it feeds one block of 64-bit samples
// per host input channel into the main process's input port, runs the main
// process and gathers the output process's input into the host output channels
// (channel index = host output channel), filling with zeros what did not arrive.
// At the end the stream time advances by the call's frames.
//
// The shared tree must exist (the product's start-up builds it from the embedded
// description) and the classes of its tags must be registered. Settings choose the
// rate, the host channel count, the frames per render call, and, for the product's
// description, the channel grouping, the oversampling factor and whether the host
// renders offline (these go through the product's parameters).
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioProcessEnv.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Text/CString.h"

#include <memory>
#include <string>
#include <vector>

namespace kor {
class CAudioEnv;
class CAudioConfig;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioProcessBase;
class CAudioVizCollector;
class CObject;
} // namespace kor

namespace kortest {

struct SignalPathSettings {
    double sampleRate = 48000.0;
    // Host input and output channels, 1 to 8.
    int channels = 2;
    // Frames per render call (chunks of at most 512 inside each).
    int blockFrames = 512;
    // The product's settings, applied only when productSettings is set: channel
    // groups (1 to 8; host channel c goes to internal channel c, in group
    // c x groups / channels), the oversampling factor (1, 2, 4 or 8; 0 chooses
    // "Auto", which follows the host's offline state), offline rendering and the
    // machine-wide oversampling level that "Auto" uses offline.
    bool productSettings = true;
    int groups = 1;
    int oversampling = 1;
    bool offline = false;
    int oversamplingLevel = 1;
};

class SignalPathHarness {
public:
    static constexpr int kChunkFrames = 512;

    SignalPathHarness();
    ~SignalPathHarness();
    SignalPathHarness(const SignalPathHarness&) = delete;
    SignalPathHarness& operator=(const SignalPathHarness&) = delete;

    // Builds the instance, applies the settings and runs one frame of silence
    // through it (as an instance's start does: the parts of the graph made at the
    // first block, and the parameters they describe, exist afterwards); the error
    // lines of the first step that failed, none on success. Once only.
    std::vector<std::string> build(const SignalPathSettings& settings, const char* mainDef = "shared::audio.modMain",
                                   const char* outputDef = "shared::audio.modOutput");

    // --- Parameters, by full name ("plugin.modMain.modDeepThump.lf-gain") ---
    // Sets every element of one group (every group for -1) to the value, as the
    // stored (real) value; the change reaches the processes at the next render call.
    // False when the parameter has no description or holds strings.
    bool setParam(const std::string& fullName, double value, int group = -1);
    // The same from a typed text, through the parameter's converter ("-6", "On").
    bool setParamText(const std::string& fullName, const std::string& text, int group = -1);
    // Sets the elements of one group (every group for -1) from the list, first on.
    bool setParamValues(const std::string& fullName, const std::vector<double>& values, int group = -1);
    // Element of a group as stored, NaN when there is none.
    double paramValue(const std::string& fullName, int group = 0, int element = 0) const;
    // The parameter of that name (made by the collector when it does not exist).
    kor::CAudioParam* param(const std::string& fullName) const;

    // --- Factory presets ---
    // The master registry of the product (the template's, or one made here as the
    // product's description names it: registry "9qkx" over plugin.modMain with the
    // bank "FactoryROM.cbf"), enabled; the error lines when it cannot be had.
    std::vector<std::string> masterRegistry(kor::CAudioParamRegistry*& registry);
    // Activates factory preset `index` as the host's preset choice does (its
    // stored oversampling choice included); the error lines when there is no such
    // preset or it does not activate. Its name (without the registry's id) goes
    // to `name` when given.
    std::vector<std::string> activateFactoryPreset(int index, std::string* name = nullptr);
    // The number of factory presets, 0 without a master registry.
    int factoryPresetCount();

    // --- Rendering ---
    // Renders the host channels' samples (one vector per input channel, all the
    // same length) in render calls of blockFrames and returns the output channels.
    std::vector<std::vector<double>> render(const std::vector<std::vector<double>>& input);
    // One render call of n frames: in[c] and out[c] for each host channel.
    void renderCall(const double* const* in, double* const* out, int frames);
    // Renders n frames of silence and drops the output.
    void renderSilence(int frames);

    // --- State ---
    // The latency the output process published, in samples at the host rate.
    int32_t latency() const { return processEnv.latency; }
    const SignalPathSettings& settings() const { return settings_; }
    CNUVAKContext* context() const { return kernelContext; }
    kor::CAudioParamCollector* collector() const { return paramCollector; }
    kor::CAudioEnv* audioEnv() const { return env; }
    kor::CAudioProcessBase* mainProcess() const { return main.get(); }
    kor::CAudioProcessBase* outputProcess() const { return output.get(); }
    kor::CObject* instanceRoot() const { return root; }

    // The most sample blocks and schedules of the kernel engine that were ever in
    // use at once. Both pools hand out their free entries last freed first, from
    // free lists that start in index order, so an entry that was never used is
    // taken only while every entry below it is in use: the highest entry ever used,
    // plus one, is the peak. An acquire is refused only with the pool at its limit
    // (2048 blocks, 512 schedules).
    int peakBlocks() const;
    int peakSchedules() const;

private:
    std::vector<std::string> applyProductSettings();
    kor::CAudioParamRegistry* registry = nullptr;
    void runChunk(const double* const* in, double* const* out, int offset, int frames);

    SignalPathSettings settings_;
    kor::CObject* root = nullptr;
    kor::CObject* plugin = nullptr;
    CNUVAKContext* kernelContext = nullptr;
    kor::CAudioEnv* env = nullptr;
    kor::CAudioParamCollector* paramCollector = nullptr;
    std::unique_ptr<kor::CAudioVizCollector> viz;
    kor::CAudioProcessEnv processEnv;
    kor::CString mainPath{"plugin.modMain"};
    kor::CString outputPath{"plugin.modOutput"};
    kor::CPtrKeeper<kor::CAudioProcessBase*> main;
    kor::CPtrKeeper<kor::CAudioProcessBase*> output;
    kor::CAudioConfig* inputConfig = nullptr;
    // Per render call: frames already written into the chunk, per host output channel.
    int written[32] = {};
    std::vector<double> silenceIn;
    std::vector<double> silenceOut;
};

} // namespace kortest
