/*
 * Three stages run in order: build makes the instance tree, the engine objects and the two
 * processes and wires them together; the parameter and preset calls then change values through the
 * collector; the render calls push samples through. Failures travel as vectors of text lines: an
 * empty vector means success, and each wrapping step puts its own name first. The raw pointers to
 * the plugin, engine, environment and collector all point into the tree under root, which the
 * destructor releases only after both processes.
 */
#include "Support/SignalPathHarness.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Engine/CNUVAKContextObject.h"
#include "Audio/Graph/CAudioBlock.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Plugin/CAudioWrapper.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/Objects/CObject.h"
#include "Core/Services/CApplication.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ErrorChain.h"

#include <algorithm>
#include <limits>

namespace kortest {

namespace {

using Lines = std::vector<std::string>;

// Turns an error code into readable lines. When the chain gives any lines, the failing step's name
// goes first, so a nested failure reads from the outer step inward; an empty result passes through
// unchanged.
Lines linesOf(unsigned long error, const std::string& step) {
    Lines lines = takeChain(error);
    if (!lines.empty())
        lines.insert(lines.begin(), step);
    return lines;
}

// A child of parent made by its class tag with the attributes, initialised.
Lines addChild(kor::CObject* parent, kor::CObject*& child, const char* tag, const char* name,
               const std::vector<std::pair<const char*, const char*>>& attributes) {
    // The attributes travel as a name-to-text map, each stored as a string attribute, so callers
    // pass plain C strings.
    kor::CMap<kor::CString, kor::CAttribute> values;
    for (const auto& [key, value] : attributes)
        values.insertNode(kor::CString(key))->value.setString(value);
    // Cleared first, so a failed creation never leaves the caller holding an older pointer.
    child = nullptr;
    return linesOf(parent->createChild(child, kor::CString(tag), kor::CString(name), false, nullptr, &values),
                   std::string("creating plugin.") + name);
}

// The plugin object's child of that name and class, made when the template has
// not made it.
template <class T>
Lines findOrAdd(kor::CObject* plugin, T*& result, const char* tag, const char* name,
                const std::vector<std::pair<const char*, const char*>>& attributes = {}) {
    // A child the template already made wins and keeps the template's attributes; the given
    // attributes are used only for a child made here.
    kor::CObject* found = plugin->getNamedChild(kor::CString(name));
    if (found == nullptr) {
        Lines lines = addChild(plugin, found, tag, name, attributes);
        if (!lines.empty())
            return lines;
    }
    // A child with the right name but another class is reported as an error, not replaced.
    result = dynamic_cast<T*>(found);
    if (result == nullptr)
        return {std::string("plugin.") + name + " is not a " + tag};
    return {};
}

// The oversampling choice's value for a factor ("Auto;1x;2x;4x;8x").
double oversamplingValue(int factor) {
    // The factor is mapped to its position in the choice list: 0 gives 0 (Auto), 2 gives 2, 4
    // gives 3 and 8 gives 4. Every other factor, 1 included, falls to 1 (1x), so a factor of 3
    // renders at 1x without an error.
    switch (factor) {
    case 2:
        return 2.0;
    case 4:
        return 3.0;
    case 8:
        return 4.0;
    case 0:
        return 0.0;
    default:
        return 1.0;
    }
}

} // namespace

SignalPathHarness::SignalPathHarness() = default;

SignalPathHarness::~SignalPathHarness() {
    // As the plug-in core releases an instance: the processes go first (main,
    // then output), then the instance tree with the engine.
    if (main.get() != nullptr)
        main->disconnect();
    if (output.get() != nullptr)
        output->disconnect();
    main.reset();
    output.reset();
    if (root != nullptr)
        root->release();
}

std::vector<std::string> SignalPathHarness::build(const SignalPathSettings& settings, const char* mainDef,
                                                  const char* outputDef) {
    // A harness is built once. root is set as soon as the root object exists, so a build that
    // failed later gives this answer on a second try.
    if (root != nullptr)
        return {"the harness is built already"};
    if (kor::CObject::SharedObject == nullptr)
        return {"no shared tree"};
    // The negated comparison also turns away a NaN rate. The limit of 8 channels matches the eight
    // routing and grouping slots that applyProductSettings writes.
    if (settings.channels < 1 || settings.channels > 8 || settings.blockFrames < 1 || !(settings.sampleRate > 0.0))
        return {"settings out of range"};
    settings_ = settings;

    // The instance root and the plugin object from the run-time template.
    if (kor::Application != nullptr) {
        // With an application, the root comes from it as an instance's root would; a process
        // without one gets a fresh root object instead.
        Lines lines = linesOf(kor::Application->initRootObject(root, kor::CString::EmptyString), "root object");
        if (!lines.empty())
            return lines;
    } else {
        root = new kor::CObject;
        root->initRoot();
    }
    // Every later lookup by name, of the engine context, environment, collector and registry,
    // happens under this plugin object.
    Lines lines = linesOf(root->createChild(plugin, kor::CString("plugin"), kor::CString("plugin"), true, nullptr,
                                            nullptr),
                          "plugin object");
    if (!lines.empty())
        return lines;

    // The engine, environment and collector the template does not hold yet.
    kor::CNUVAKContextObject* contextObject = nullptr;
    // The order matters: the collector refers to the environment by name, so the environment must
    // exist before the collector is made.
    if (!(lines = findOrAdd(plugin, contextObject, "audio:nuvak-context", "nuvak-context")).empty())
        return lines;
    if (!(lines = findOrAdd(plugin, env, "audio:audio-env", "audio-env", {{"viz-fps", "30.0"}})).empty())
        return lines;
    if (!(lines = findOrAdd(plugin, paramCollector, "audio:param-collector", "param-collector",
                            {{"env", "^audio-env"}}))
             .empty())
        return lines;
    // Without an engine nothing can render, so this is checked before any process is created.
    kernelContext = contextObject->getContext();
    if (kernelContext == nullptr)
        return {"plugin.nuvak-context has no engine"};
    viz = std::make_unique<kor::CAudioVizCollector>();

    // The environment is given its rate and largest call size before the processes are created
    // with processEnv, which points at it.
    env->sampleRate = settings.sampleRate;
    env->maxFrames = settings.blockFrames;
    processEnv.audioEnv = env;
    processEnv.context = kernelContext;
    processEnv.collector = paramCollector;
    processEnv.viz = viz.get();

    // The two processes by definition, as the plug-in core makes them.
    const kor::CObject* mainObject = root->findObjectInternal(kor::CString(mainDef));
    const kor::CObject* outputObject = root->findObjectInternal(kor::CString(outputDef));
    const auto* mainDefinition = dynamic_cast<const kor::CAudioProcessDefBase*>(mainObject);
    const auto* outputDefinition = dynamic_cast<const kor::CAudioProcessDefBase*>(outputObject);
    if (mainDefinition == nullptr)
        return {std::string("no process definition ") + mainDef};
    if (outputDefinition == nullptr)
        return {std::string("no process definition ") + outputDef};
    // Each process is handed the address of a member path and of processEnv, so both outlive the
    // process.
    if (!(lines = linesOf(mainDefinition->createProcess(main, &mainPath, &processEnv, 0.0, 0, 0, false, false, false),
                          "creating plugin.modMain"))
             .empty())
        return lines;
    if (!(lines = linesOf(outputDefinition->createProcess(output, &outputPath, &processEnv, 0.0, 0, 0, false, false,
                                                          false),
                          "creating plugin.modOutput"))
             .empty())
        return lines;
    if (dynamic_cast<kor::CModOutput*>(output.get()) == nullptr)
        return {"plugin.modOutput is not an output module"};

    // Host input channel c feeds input channel c of the main process; the main
    // process's output is the output process's input.
    kor::CAudioProcessPort* port = main->connectInputPort(0, 0, 0.0);
    if (!(lines = linesOf(main->attachProcessToOutput(output.get(), 0, 0), "attaching the output")).empty())
        return lines;
    // One input channel is added per host channel, and runChunk fills queue c from host channel c.
    inputConfig = port->initConfig(settings.sampleRate);
    for (int c = 0; c < settings.channels; ++c)
        inputConfig->addChannel(c, 0, 0);

    // silenceIn is one block that every channel reads. silenceOut gives each channel its own
    // block-long slice, because outputs are written.
    silenceIn.assign(static_cast<size_t>(settings.blockFrames), 0.0);
    silenceOut.assign(static_cast<size_t>(settings.blockFrames) * settings.channels, 0.0);
    // Product settings are applied before the first silent frame, so the graph parts built by that
    // frame already follow the chosen grouping and oversampling.
    if (settings.productSettings && !(lines = applyProductSettings()).empty())
        return lines;

    // As the instance's start does: one frame of silence through both processes,
    // which builds the parts of the graph made at the first block (and with them
    // the parameters those parts describe), then both processes are cleared.
    renderSilence(1);
    // Clearing drops whatever the silent frame left in the processes. The stream time has still
    // moved on by that one frame.
    main->clear();
    output->clear();
    return {};
}

std::vector<std::string> SignalPathHarness::applyProductSettings() {
    const SignalPathSettings& s = settings_;
    if (s.groups < 1 || s.groups > 8)
        return {"groups out of range"};
    std::vector<double> routing(8, 0.0);
    std::vector<double> grouping(8, 0.0);
    // Worked example, 6 channels in 2 groups: routing is 1,2,3,4,5,6,0,0 (one-based, with 0 for
    // unused slots). Grouping, by integer division c×2/6, is 0,0,0,1,1,1, and the two unused slots
    // go to the last group, 1.
    for (int c = 0; c < 8; ++c) {
        routing[c] = c < s.channels ? c + 1 : 0;
        grouping[c] = c < s.channels ? (c * s.groups) / s.channels : s.groups - 1;
    }
    Lines lines;
    // Every setting that fails is collected, instead of stopping at the first, so one build error
    // lists all of them.
    auto need = [&](bool done, const char* name) {
        if (!done)
            lines.push_back(std::string("cannot set ") + name);
    };
    need(setParamValues("plugin.modMain.io-params.in-routing", routing), "io-params.in-routing");
    need(setParamValues("plugin.modMain.io-params.out-routing", routing), "io-params.out-routing");
    need(setParamValues("plugin.modMain.io-params.grouping", grouping), "io-params.grouping");
    need(setParam("plugin.modMain.oversampling", oversamplingValue(s.oversampling)), "oversampling");
    need(setParam("plugin.modMain.host-offline", s.offline ? 1.0 : 0.0), "host-offline");
    need(setParam("plugin.modMain.host-oversampling-mode",
                  kor::CAudioWrapper::oversamplingModeFor(s.offline, s.sampleRate, s.oversamplingLevel)),
         "host-oversampling-mode");
    return lines;
}

kor::CAudioParam* SignalPathHarness::param(const std::string& fullName) const {
    // Before build there is no collector, so every parameter call fails quietly with null.
    return paramCollector != nullptr ? paramCollector->getParam(kor::CString(fullName.c_str())) : nullptr;
}

bool SignalPathHarness::setParamValues(const std::string& fullName, const std::vector<double>& values, int group) {
    kor::CAudioParam* parameter = param(fullName);
    // Only parameters with one number per element are written. String data, multi-number elements
    // and an empty list all return false.
    if (parameter == nullptr || !parameter->isAssigned() || parameter->info.isStringData() || values.empty())
        return false;
    const int elementSize = parameter->values.info.elementSize;
    if (elementSize != 1)
        return false;
    const int groups = std::max(1, parameter->values.getGroupCount());
    kor::CAudioParamDist dist;
    // Each change is stamped with the current stream time, the same time renderCall uses when it
    // hands the events on.
    dist.time = env->getTime();
    // group -1 walks every group from 0, and any other value writes just that group. With 3
    // groups, -1 gives 0, 1, 2, and 2 gives only 2. A parameter reporting no groups is still
    // written once, as group 0.
    for (int g = group < 0 ? 0 : group; g < (group < 0 ? groups : group + 1); ++g) {
        kor::CAudioParamChangeData change;
        change.group = g;
        change.firstElement = 0;
        change.count = static_cast<int>(values.size());
        change.setInfo(parameter->values.info);
        change.values = values.data();
        parameter->setElements(change, nullptr, dist);
    }
    // True means the changes were handed to setElements; its outcome is not looked at here.
    return true;
}

bool SignalPathHarness::setParam(const std::string& fullName, double value, int group) {
    kor::CAudioParam* parameter = param(fullName);
    if (parameter == nullptr || !parameter->isAssigned())
        return false;
    const int groups = std::max(1, parameter->values.getGroupCount());
    bool done = true;
    for (int g = group < 0 ? 0 : group; g < (group < 0 ? groups : group + 1); ++g) {
        // Each group gets a list as long as its own element count (at least one), so groups of
        // different sizes are each filled completely.
        const int elements = std::max(1, parameter->values.getElementCount(g));
        // The call comes before && done, so a failing group does not stop the remaining groups
        // from being set; the result is false if any group failed.
        done = setParamValues(fullName, std::vector<double>(static_cast<size_t>(elements), value), g) && done;
    }
    return done;
}

bool SignalPathHarness::setParamText(const std::string& fullName, const std::string& text, int group) {
    kor::CAudioParam* parameter = param(fullName);
    if (parameter == nullptr || !parameter->isAssigned() || parameter->info.converters.getCount() == 0)
        return false;
    bool ok = false;
    // Only the first converter is used, reading the text as for element 0. A text it cannot read
    // leaves ok false, and nothing is set.
    const double value =
        parameter->info.converters[0]->convertStringToReal(&parameter->info, 0, kor::CString(text.c_str()), &ok);
    return ok && setParam(fullName, value, group);
}

double SignalPathHarness::paramValue(const std::string& fullName, int group, int element) const {
    const kor::CAudioParam* parameter = param(fullName);
    if (parameter == nullptr || group < 0 || group >= parameter->values.getGroupCount() || element < 0 ||
        element >= parameter->values.getElementCount(group))
        return std::numeric_limits<double>::quiet_NaN();
    // The stored index is scaled by the element size: with an element size of 2, element 3 reads
    // slot 6.
    return parameter->values.getGroupValues(group)[element * parameter->values.info.elementSize];
}

std::vector<std::string> SignalPathHarness::masterRegistry(kor::CAudioParamRegistry*& result) {
    result = nullptr;
    if (plugin == nullptr)
        return {"the harness is not built"};
    // The registry is looked up or made once and then cached; later calls only recheck its factory
    // bank.
    if (registry == nullptr) {
        registry = dynamic_cast<kor::CAudioParamRegistry*>(plugin->getNamedChild(kor::CString("param-registry")));
        if (registry == nullptr) {
            kor::CObject* made = nullptr;
            Lines lines = addChild(plugin, made, "audio:param-registry", "param-registry",
                                   {{"param-collector", "^param-collector"},
                                    {"id", "9qkx"},
                                    {"hierarchy", "plugin.modMain"},
                                    {"is-master", "true"},
                                    {"file", "FactoryROM.cbf"},
                                    {"preset-name-param", "plugin.modMain.preset-name"},
                                    {"preset-naming", "Master preset"},
                                    {"group-names-param", "plugin.modMain.io-params.group-names"}});
            if (!lines.empty())
                return lines;
            registry = dynamic_cast<kor::CAudioParamRegistry*>(made);
        }
        // The template's registries, or the one made here, take part once enabled.
        paramCollector->enableRegistries();
    }
    // A registry without a factory bank counts as no registry, so a returned registry always has a
    // bank to dereference.
    if (registry == nullptr || registry->getFactoryBank() == nullptr)
        return {"no master registry with a factory bank"};
    result = registry;
    return {};
}

int SignalPathHarness::factoryPresetCount() {
    kor::CAudioParamRegistry* master = nullptr;
    if (!masterRegistry(master).empty())
        return 0;
    // Any failure to get the registry reads as zero presets.
    return master->getFactoryBank()->getCount();
}

std::vector<std::string> SignalPathHarness::activateFactoryPreset(int index, std::string* name) {
    kor::CAudioParamRegistry* master = nullptr;
    Lines lines = masterRegistry(master);
    if (!lines.empty())
        return lines;
    const kor::CAudioPresetBank& bank = *master->getFactoryBank();
    if (index < 0 || index >= bank.getCount())
        return {"no factory preset " + std::to_string(index)};
    const kor::CAudioPreset& preset = bank.getPreset(index);
    if (name != nullptr) {
        kor::CString id;
        kor::CString plainName;
        // The stored preset name carries the registry's id; only the plain part is handed back.
        kor::CAudioParamRegistry::separateIdAndName(preset.name, id, plainName);
        *name = plainName.c_str();
    }
    // The preset's record, activated as the host's choice of a stored preset is.
    kor::CMemoryWriteBuffer record;
    // The preset is written out in its own record format and read back through a reader, the
    // byte-stream form that activatePreset takes.
    preset.exportData(record);
    kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> bytes;
    record.exportToBuffer(bytes);
    kor::CMemoryReader reader(bytes.getData(), bytes.getCapacity());
    return linesOf(master->activatePreset(reader, false, -1), "activating factory preset " + std::to_string(index));
}

std::vector<std::vector<double>> SignalPathHarness::render(const std::vector<std::vector<double>>& input) {
    const int channels = settings_.channels;
    // The length of input channel 0 sets the frame count for every channel. An empty input renders
    // nothing and returns one empty vector per channel.
    const size_t frames = input.empty() ? 0 : input[0].size();
    std::vector<std::vector<double>> out(static_cast<size_t>(channels), std::vector<double>(frames, 0.0));
    const double* in[32] = {};
    double* outs[32] = {};
    for (size_t offset = 0; offset < frames;) {
        // The input is cut into render calls of blockFrames: 1000 frames at 512 make one call of
        // 512 and one of 488.
        const int n = static_cast<int>(std::min(frames - offset, static_cast<size_t>(settings_.blockFrames)));
        for (int c = 0; c < channels; ++c) {
            // A host channel with no input vector gets a null pointer, which runChunk reads as
            // silence.
            in[c] = c < static_cast<int>(input.size()) ? input[c].data() + offset : nullptr;
            outs[c] = out[c].data() + offset;
        }
        renderCall(in, outs, n);
        offset += static_cast<size_t>(n);
    }
    return out;
}

void SignalPathHarness::renderSilence(int frames) {
    const double* in[32] = {};
    double* outs[32] = {};
    while (frames > 0) {
        const int n = std::min(frames, settings_.blockFrames);
        for (int c = 0; c < settings_.channels; ++c) {
            in[c] = silenceIn.data();
            // Each channel writes its own slice of silenceOut, so outputs never overlap; inputs
            // share one block because they are only read.
            outs[c] = silenceOut.data() + static_cast<size_t>(c) * settings_.blockFrames;
        }
        renderCall(in, outs, n);
        frames -= n;
    }
}

void SignalPathHarness::renderCall(const double* const* in, double* const* out, int frames) {
    // The modules see the parameter changes at the start of the call.
    paramCollector->distributeEvents(env->getTime());
    // A call of 1200 frames runs chunks of 512, 512 and 176, all after the same single event
    // distribution.
    for (int offset = 0; offset < frames;) {
        const int n = std::min(kChunkFrames, frames - offset);
        runChunk(in, out, offset, n);
        offset += n;
    }
    // Time moves only after the whole call, so the next call's events are stamped at that call's
    // start. For example, 480 frames at 48 kHz add 0.01 s.
    env->advanceTime(frames / env->sampleRate);
}

void SignalPathHarness::runChunk(const double* const* in, double* const* out, int offset, int frames) {
    const int channels = settings_.channels;
    for (int c = 0; c < channels; ++c) {
        // Each chunk takes a fresh engine block per channel, sized at 8 bytes per 64-bit sample. A
        // refused block (ref -1) skips that channel, so nothing is queued for it in this chunk.
        const int32_t ref = kernelContext->acquireBlock(frames * 8);
        if (ref == -1)
            continue;
        double* data = kernelContext->blockData(ref);
        for (int f = 0; f < frames; ++f)
            data[f] = in[c] != nullptr ? in[c][offset + f] : 0.0;
        inputConfig->queues[c]->push(frames, ref);
    }
    main->process();

    // Gathers the output process's input, one sub-block at a time.
    kor::CAudioProcessBase& o = *output;
    // written restarts for each chunk and counts the frames of this chunk already copied per
    // channel.
    std::fill(written, written + channels, 0);
    while (o.acquireInputData()) {
        // The engine is drained before any sample is read from the blocks.
        kernelContext->waitForCompletion();
        const int available = o.sampleCount;
        // A sub-block with missing blocks contributes no samples, but the output's time and the
        // loop still advance.
        if (!o.blocksMissing) {
            for (int k = 0; k < o.mainPort->channelCount; ++k) {
                const int ch = o.mainPort->channels[k].channel;
                const kor::CAudioBlock* record = o.mainPort->channelBlocks[k];
                // Output channels outside the host range, or without a block, are dropped.
                if (ch < 0 || ch >= channels || record == nullptr)
                    continue;
                // No more is copied than the chunk still needs. With 512 frames and sub-blocks of
                // 384, the first gives 384 and the second only 128, and the rest is dropped.
                const int count = std::min(frames - written[ch], available);
                const double* data = kernelContext->blockData(record->blockRef);
                if (data != nullptr && out[ch] != nullptr)
                    std::copy(data, data + count, out[ch] + offset + written[ch]);
                written[ch] += count;
            }
        }
        // The output process's own time moves by each sub-block at the process's rate, whether or
        // not the samples were copied.
        o.time += available / o.sampleRate;
        // The loop ends when closing the input reports true; otherwise the next sub-block is
        // acquired.
        if (o.closeInputData())
            break;
    }
    // Frames that did not arrive in this chunk are set to zero, so they never hold leftover
    // samples.
    for (int c = 0; c < channels; ++c)
        if (out[c] != nullptr && written[c] < frames)
            std::fill(out[c] + offset + written[c], out[c] + offset + frames, 0.0);
}

int SignalPathHarness::peakBlocks() const {
    if (kernelContext == nullptr)
        return 0;
    // The block pool is scanned from the top down. The first entry with capacity gives the peak,
    // and 0 means no entry ever had any.
    for (int i = CNUVAKContext::kBlockCount - 1; i >= 0; --i)
        if (kernelContext->block(i).capacity > 0)
            return i + 1;
    return 0;
}

int SignalPathHarness::peakSchedules() const {
    if (kernelContext == nullptr)
        return 0;
    // Only the schedules the engine reports as touched are scanned, from the highest down to the
    // first with an entry.
    for (int i = kernelContext->getSchedulesTouched() - 1; i >= 0; --i)
        if (kernelContext->schedule(i).entry != nullptr)
            return i + 1;
    return 0;
}

} // namespace kortest
