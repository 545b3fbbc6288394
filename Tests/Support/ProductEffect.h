#pragma once
// The product's effect as a host holds it: the component started up with the
// product's own tables (its creators and embedded resources, the Preferences
// folders pointed into a temporary folder), one instance opened through the
// component's entry point, its buses set to planar 32-bit float of one channel
// count and rate, initialised, and rendered through the host render call, its
// input pulled from the caller's buffers through the input render callback.
// Host parameters, saved state and factory presets go through the calls a host
// makes. Every call answers the status the effect gave; nothing here asserts,
// so that tests, benchmarks and fuzz targets share it.
//
// Start-up and unload build and tear down process-wide objects: tests run them
// in a child process of their own (withProduct, Support/ProductStartUp.h); a
// benchmark or a fuzz target starts up once per process (startUpProduct).
#include <string>
#include <utility>
#include <vector>

#include "Audio/AU/CAudioWrapperAU.h"

namespace kortest {

class TempFolder;

// Points the Preferences folders ("user", "machine") into the folder and starts
// the component up with the product's tables, for the rest of the process; false
// when the start-up failed (no application object).
bool startUpProduct(const TempFolder& folder);
// The same once per process (the first call; later calls answer its result),
// in a temporary folder that is never removed: the product uses it until the
// process ends. For benchmarks, which time many instances of one start-up.
bool startUpProductOnce();

// A saved state's "KorPluginState" bytes; empty when it has none (or it is not data).
std::vector<unsigned char> statePayload(CFPropertyListRef state);
// A mutable copy of a saved state (the caller releases it; null when it is no dictionary).
CFMutableDictionaryRef stateCopy(CFPropertyListRef state);
// A copy of a saved state with other "KorPluginState" bytes (the caller releases it).
CFPropertyListRef stateWithPayload(CFPropertyListRef state, const std::vector<unsigned char>& payload);

class ProductEffect {
public:
    // The most channels a bus takes.
    static constexpr int kMaxChannels = 8;

    // Opens one instance through the component's entry point.
    ProductEffect();
    // Closes the instance (when still open).
    ~ProductEffect();
    ProductEffect(const ProductEffect&) = delete;
    ProductEffect& operator=(const ProductEffect&) = delete;

    // The entry point's answer to the open; the instance exists when noErr.
    OSStatus openStatus() const { return openResult; }
    ComponentInstance unit() const { return component; }
    CAudioWrapperAU* effect() const { return wrapper; }

    // Sets both buses to planar 32-bit float of channels (1 to 8) at the rate,
    // the largest slice, connects the input callback and initialises.
    OSStatus configure(double sampleRate, int channels, UInt32 maxFrames = 4096);
    // One host render call of frames (at most the largest slice): input[c] and
    // output[c] for each configured channel. Allocates nothing.
    OSStatus render(const float* const* input, float* const* output, UInt32 frames);
    // The host's reset (global scope), as at a stop or a seek.
    OSStatus reset();
    // The host's bypass property: on, the input is copied to the output; off,
    // the effect is reset and processes again.
    OSStatus setBypass(bool on);

    // --- Host parameters (global scope, element 0) ---
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitParameterValue value);
    // A value that takes effect at a frame of the next render call (an immediate
    // event scheduled as a host's automation does). Allocates nothing.
    OSStatus scheduleParameter(AudioUnitParameterID id, AudioUnitParameterValue value, UInt32 frame);
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitParameterValue& value) const;
    // The parameter's info; the names the host owns are released here and their
    // texts handed back (cfNameString and unitName, "" when absent).
    OSStatus parameterInfo(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitParameterInfo& info,
                           std::string& name, std::string& unitName) const;
    // The id of the global parameter of that name, -1 when there is none.
    int parameterId(const std::string& name) const;

    // --- Saved state ---
    // The host's state dictionary (the caller releases it; null on failure).
    OSStatus saveState(CFPropertyListRef& state) const;
    OSStatus restoreState(CFPropertyListRef state);
    // The "KorPluginState" bytes of a fresh save.
    OSStatus savePayload(std::vector<unsigned char>& payload) const;
    // Restores this instance's own saved state with the bytes as its "KorPluginState".
    OSStatus restorePayload(const std::vector<unsigned char>& payload);

    // --- Factory presets ---
    // The list as the host reads it: number and name of each.
    OSStatus factoryPresets(std::vector<std::pair<int, std::string>>& presets) const;
    // Chooses a factory preset by number, as the host's preset property does.
    OSStatus selectFactoryPreset(int number);

    // Uninitialises and closes the instance; the calls above then fail.
    void close();

private:
    static OSStatus pullInput(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                              UInt32 bus, UInt32 frames, AudioBufferList* data);

    OSStatus openResult = -1;
    ComponentInstance component = nullptr;
    CAudioWrapperAU* wrapper = nullptr;
    int channelCount = 0;
    double sampleTime = 0.0;
    // The render call's input, read by the input callback.
    const float* const* pendingInput = nullptr;
    // The output list, sized for the most channels once.
    std::vector<unsigned char> outputStorage;
};

} // namespace kortest
