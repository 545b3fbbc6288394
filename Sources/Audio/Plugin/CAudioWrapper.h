#pragma once
// kor::CAudioWrapper, the host-independent plug-in core: one per open effect
// instance. It builds the instance from the shared tree's run-time template
// "plugin" into a root object of its own (the kernel engine, the audio
// environment, the parameter collector, the link's engine end, the registries
// and the host parameters), creates the main and output processes from the
// shared definitions "audio.modMain" and "audio.modOutput", binds four
// parameters to the application data stores and runs the processing life
// cycle (start, finish, sample rate, host-driven parameters). A host binding
// derives from it and implements the abstract operations.
//
// Sources: CAudioWrapper.cpp (construction, init, identity, postInit,
// destruction), CAudioWrapperProcessing.cpp (processing life cycle),
// CAudioWrapperGlobalParam.cpp (the global parameters), CAudioWrapperRender.cpp
// (the render call), CAudioWrapperHostParams.cpp (gestures and host automation),
// CAudioWrapperPresets.cpp (saved state), CAudioWrapperChannelLabels.cpp (label import).
//
// Threads: construction, init, postInit and destruction run on the host's main
// thread. The latency hand-shake flags, reinitPending and the counts are read
// and written by the render thread and the host's threads; the flags are atomic
// and the counts are written under the audio environment's spin lock.
#include <atomic>
#include <cstdint>

#include "Audio/Graph/CAudioProcessEnv.h"
#include "Audio/Link/CAudioInterfaceCore.h"
#include "Audio/Params/CAudioExtParamHostBridge.h"
#include "Audio/Params/CSyncObject.h"
#include "Audio/Plugin/CAudioHostValueSchedule.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Foundation/cptr.h"
#include "Core/Objects/CBridge.h"
#include "Core/Text/CString.h"

namespace kor {

class CApplicationData;
class CAudioCCTable;
class CAudioConfig;
class CAudioEnv;
class CAudioExtParamList;
class CAudioInterfaceBase;
class CAudioInterfaceBaseConnector;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioProcessBase;
class CAudioProcessDefBase;
class CAudioProcessPort;
class CAudioVizCollector;
class CModOutput;
class CNUVAKContextObject;
class CObject;

class CAudioWrapper : public CAudioExtParamHostBridge, public CAudioInterfaceCore, public CCheckedObject {
public:
    // Limits of the project's counts.
    static constexpr int kMaxIntChannelCount = 32;
    static constexpr int kMaxGroupCount = 8;
    // parseVersion: minor and revision are packed into 8 bits each.
    static constexpr int kMaxVersionPart = 255;
    // The most frames of one chunk of processing.
    static constexpr int kMaxChunkFrames = 512;
    // The most buffers of a host stream the render call uses (the surplus is ignored).
    static constexpr int kMaxHostBuffers = 32;

    // One parameter bound to a string item of an application data store: the
    // stored item sets the parameter, and any change of the parameter that the
    // binding did not make rewrites the item (after the change's lock is left).
    class CGlobalParam : public CBridge, public CAudioExtParamHostBridge {
    public:
        // Hears the store's writes of the item.
        class CDataBridge : public CApplicationDataBridge<CGlobalParam> {
        public:
            ~CDataBridge() override;
            void onEvent(const CBridgeEventData* data) override;
        };

        CGlobalParam();
        ~CGlobalParam() override;

        // Binds the collector's parameter of that name to the store's item and
        // loads the stored text into it (the default when the item is missing).
        void attach(CAudioParamCollector* collector, const CString& paramName, CApplicationData* store,
                    const CString& item);
        // Sets the parameter from the stored text (as a change made by this object).
        void updateParam();
        // A change of the parameter: the item is written once the change's lock
        // scope has been left.
        void onEvent(const CBridgeEventData* data) override;
        // The deferred write of a changed value (the host-bridge form of deferral).
        void setAutomationValue(int index, double value) override;

        CDataBridge dataBridge;
        CAudioParam* param = nullptr;
        CApplicationData* appData = nullptr;
        CString key;
        CString lastText;
    };

    // Hears the master registry's program changes.
    class CProgramChangeBridge : public COwnedBridge<CAudioWrapper> {
    public:
        ~CProgramChangeBridge() override;
        void onEvent(const CBridgeEventData* data) override;
    };

    CAudioWrapper();
    ~CAudioWrapper() override;
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;

    // --- Virtual operations of the core ---
    // Builds the instance; 0 or the error chain. Nothing is rolled back on failure.
    virtual unsigned long init();
    // Shows a program change made inside the plug-in (the binding may do nothing).
    virtual void updateProgramDisplay() = 0;
    // Begin and end of a host edit gesture on host parameter index.
    virtual void performBeginParamEdit(int index) = 0;
    virtual void performEndParamEdit(int index) = 0;

    // Links the engine end, attaches the program-change bridge, enables the
    // registries and runs one silent pass; then the instance is initialised.
    void postInit();

    // Project identity ("plugin-code" and "app-version" of the project object).
    unsigned long acquirePluginCode();
    unsigned long parseVersion();
    // The version as one number: major << 16 | minor << 8 | revision.
    uint32_t getPackedVersion() const;

    // The engine end's transport: its base connector (null without an engine end).
    CAudioInterfaceBaseConnector* getBaseConnector() const;

    // The chain's latency in samples, as the output module last published it.
    int32_t getLatencySamples() const { return processEnv.latency; }
    // Latency hand-shake: the render call marks a change; the host's query
    // drops a pending announcement once.
    void setLatencyChange();
    void markLatencyChange();

    // Drops the collected visualisation data and the editors' visualisation state.
    void clearViz();

    // --- Processing life cycle ---
    void startProcessing();
    void finishProcessing();
    void updateSampleRate(double rate);
    void updateHostOversamplingMode(bool offline);
    void updateHostBPM(double bpm);
    void enableBypass();
    void disableBypass();
    void initNUVAKWorkers() {}

    // --- Host parameters ---
    // An editor's edit of a parameter element begins or ends: the gesture of the
    // host parameter that shows it (none when no host parameter does).
    void beginParamEdit(CAudioParam* param, int group, int element) override;
    void endParamEdit(CAudioParam* param, int group, int element) override;

    // --- What the link's engine end reads ---
    int getInternalChannelCount() override { return intChannelCount; }
    int getGroupCount() override { return groupCount; }
    // Under the audio environment's spin lock.
    int getInputChannelCount() override;
    int getOutputChannelCount() override;
    int getSideChainChannelCount() override;
    double getSampleRate() override;
    // Applies a host automation value (0..1) to host parameter index, timed
    // timeOffset seconds after the start of the coming render call. Without an
    // offset of half a frame or more (or not a number) it takes effect at once,
    // as a value a binding sets between render calls; else at that frame
    // (rounded): the render call cuts itself there (CAudioHostValueSchedule,
    // which states what becomes of more values than it has room for), and a
    // frame beyond the call waits for a later one. Any thread.
    void handleAutomationEvent(int index, double automationValue, double timeOffset);
    // The host sets host parameter index to an automation value (its own
    // notice is not echoed back to it: CAudioExtParam::setAutomationValueFromHost).
    // Any thread; on the render thread (the binding's values scheduled inside a
    // call) it does not wait for the parameter's lock: held by another thread,
    // the value is left for the next render call, as a value timed inside it.
    void setAutomationValueFromHost(int index, double automationValue);
    // The host parameter id that shows the element, or -1.
    int findHostParamIndex(CAudioParam* param, int group, int element) const;

    // --- Channel labels ---
    // Copies the labels of the host's input layout into the input channel names
    // as one undo step "Channel label import"; nothing when there are none, when
    // they equal the names, or when the names are not a list of single strings.
    unsigned long importChannelLabels() override;

    // --- Saved state ---
    // The zero bytes that stand before the block in the header form.
    static constexpr int kPresetHeaderSize = 16;
    // The largest record a payload may declare (saved state is outside input).
    static constexpr int kMaxPresetDataSize = 16 * 1024 * 1024;
    // Writes the payload: the current program refreshed from the live values
    // (asPreset, tag "aprs") or the session bank ("abnk") as a compressed block,
    // after 16 zero bytes when header is not 0. 0 or the error chain.
    unsigned long storePresetData(CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& out, bool asPreset,
                                  int header);
    // Reads such a payload and activates it; a damaged, foreign or oversized one
    // is an error and changes nothing. A header-form payload of 16 bytes or less
    // holds nothing and loads as success.
    unsigned long loadPresetData(const void* data, int size, bool asPreset, bool header);
    // MIDI input is ignored.
    void handleMIDIEvent(int, int, int, int, double) {}

    // --- Rendering ---
    // One render call of frames frames. inputs and outputs hold the data of the
    // host's main input and output buffers (kMaxHostBuffers each, null for a
    // missing buffer or one too small for the call), the side chain's are in
    // sideChainBuffers. Delivers the due parameter events, runs chunks of at most
    // kMaxChunkFrames frames, writes silence where the engine delivered nothing,
    // advances the clock and marks a latency change (setLatencyChange). Values
    // timed inside the call (handleAutomationEvent) cut it into slices, each
    // rendered as a call of its own after the values at its first frame.
    void render(const void* const* inputs, void* const* outputs, int frames);

    // The oversampling mode for the offline flag, sample rate and level.
    static int32_t oversamplingModeFor(bool offline, double sampleRate, int32_t level);
    // "oversampling-level" as stored: the integer rule with the fall-back 1.
    static int32_t parseOversamplingLevel(const CString& text);

    // --- State (named as the binding and the link use them) ---
    bool initialised = false;
    // Set by tests: the render call converts every layout through the loops of
    // one channel at a time, also where its loop for two buffers of 32-bit
    // samples applies, so that the two can be compared.
    int32_t plainConversions = 0;
    CObject* rootObject = nullptr;
    cptr<CObject*> projectObject;
    cptr<CObject*> pluginObject;
    cptr<CAudioExtParamList*> extParamList;
    cptr<CAudioParamRegistry*> paramRegistry;
    uint32_t pluginCode = 0;
    int32_t intChannelCount = 0;
    int32_t groupCount = 0;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    int32_t versionRevision = 0;
    std::atomic<int32_t> latencyChangePending{1};
    bool sideChain = false;
    CNUVAKContext* kernelContext = nullptr;
    CAudioProcessPort* mainInputPort = nullptr;
    CAudioConfig* mainInputConfig = nullptr;
    int32_t inputChannelCount = 0;
    int32_t outputChannelCount = 0;
    std::atomic<int32_t> reinitPending{0};
    // Side-chain data pointers of the render call in progress.
    void* const* sideChainBuffers = nullptr;
    int32_t sideChainChannelCount = 0;
    CStructArray<CString, 32> channelLabels;
    CSyncObject channelLabelsLock;
    cptr<CAudioEnv*> audioEnv;
    // The engine end of the link ("plugin.interface-base") and the visualisation
    // collector ("plugin.viz-collector").
    cptr<CAudioInterfaceBase*> interfaceBase;
    cptr<CAudioVizCollector*> vizCollector;
    cptr<CNUVAKContextObject*> kernelContextObject;
    CAudioProcessEnv processEnv;
    cptr<CAudioParamCollector*> paramCollector;
    CString appName;
    CString appVendor;
    cptr<CAudioProcessDefBase*> mainProcessDef;
    CString mainProcessPath;
    CPtrKeeper<CAudioProcessBase*> mainProcess;
    cptr<CAudioProcessDefBase*> outputProcessDef;
    CString outputProcessPath;
    CPtrKeeper<CAudioProcessBase*> outputProcess;
    CModOutput* outputModule = nullptr;
    cptr<CAudioCCTable*> ccTable;
    // Per parameter a host parameter shows: (element index << 8) | group -> host index.
    CMap<CAudioParam*, CMap<int, int>> hostParamIndex;
    bool mainInput64Bit = false;
    bool mainInputInterleaved = false;
    bool output64Bit = false;
    bool outputInterleaved = false;
    bool sideChain64Bit = false;
    bool sideChainInterleaved = false;
    std::atomic<int32_t> latencyQueried{0};
    int32_t oversamplingLevel = 1;
    int32_t hostOversamplingMode = 0;
    double hostBPM = -1.0;
    bool useHostBPM = false;
    bool hostOffline = false;
    CAudioParam* hostOversamplingModeParam = nullptr;
    // The user's oversampling choice ("Auto;1x;2x;4x;8x"), read to size the
    // engine's sample blocks at the start of processing.
    CAudioParam* oversamplingParam = nullptr;
    // Whether a start has reserved the engine's sample blocks.
    bool renderBlocksReserved = false;
    CAudioParam* hostOfflineParam = nullptr;
    CAudioParam* hostLatencyChangeParam = nullptr;
    CAudioParam* hostBPMParam = nullptr;
    CAudioParam* bypassParam = nullptr;
    CArray<CGlobalParam*, 32> globalParams;
    CProgramChangeBridge programChangeBridge;
    // Host values timed inside the coming render calls: the ones handed in
    // since the last call (under the audio environment's spin lock) and the
    // render thread's own, which holds values timed beyond a call for the next.
    CAudioHostValueSchedule pendingHostValues;
    CAudioHostValueSchedule dueHostValues;
    // Host values the render thread could not set because another thread held
    // the parameter's lock (a change whose listeners run): per host parameter,
    // the value and the host parameter's stamp when it was left. The next render
    // call sets them before its own values, each unless a value set on another
    // thread since then is newer. Render thread only; made with the schedules.
    struct CLeftHostValue {
        double value = 0.0;
        uint32_t stamp = 0;
        bool left = false;
        // Left by setAutomationValueFromHost (the binding's SetParameter), not
        // by a value timed through handleAutomationEvent.
        bool fromHost = false;
    };
    CBuffer<CLeftHostValue, 0> leftHostValues;
    int32_t leftHostValueCount = 0;
    // Per host parameter: the count of values set on threads other than the
    // render thread (read and written through atomic_ref), raised before the
    // parameter's lock is taken, so that a value left before it is older.
    CBuffer<uint32_t, 0> hostValueStamps;
    // Names the thread of the latest render call as the one the render reserve's
    // blocks are set aside for (marked at each call, by the binding too).
    CMemoryBlockPoolAllocator::RealTimeThreadMark renderThreadMark;

private:
    // Sets host parameter index to a host automation value by a change queued
    // for the next distribution of events. On the render thread it does not wait
    // for the parameter's lock: held by another thread, the value is left for
    // the next render call (leftHostValues).
    void applyAutomationValue(int index, double automationValue);
    // The same, or as the host sets it (fromHost: CAudioExtParam's
    // setAutomationValueFromHost), for a value left by the render thread at
    // stamp leftAt (-1: a value not left): dropped when a value set since on
    // another thread is newer.
    void setHostValue(int index, double automationValue, bool fromHost, int64_t leftAt);
    // Render thread, before a call's own values: sets the values left.
    void applyLeftHostValues();
    // Applies the values handed in before this call at their frames (those at
    // its end after its last slice) and carries those timed beyond it over;
    // renderFrames renders each slice between their frames.
    void renderScheduled(const void* const* inputs, void* const* outputs, int frames);
    // Applies the scheduled values from index next on (in frame order) timed at
    // frame or before it; returns the index of the first one left.
    int32_t applyScheduledAt(int32_t next, int frame);
    // The frames from offset on of the host's buffers: the due events, chunks
    // through the engine, the clock.
    void renderFrames(const void* const* inputs, void* const* outputs, int offset, int frames);
    // Applies every value still scheduled (the processing stops), in frame order.
    void applyScheduledValues();
    // Sets group 0, element 0 of a real parameter that has its description.
    void setHostDrivenParam(CAudioParam* param, double value);
    // Gives the first `count` free sample blocks of the engine the room render
    // calls take at the oversampling of `stages` (-1: the parameters' current
    // one), so that the first calls do not grow them on the render thread.
    void reserveRenderBlocks(int stages, int32_t count);
    // Sets aside the engine's spare blocks for the pitch shifters' delay lines:
    // one per host channel and pitch shifter definition of the main process, each
    // with the room of the line at the current oversampling, so that a sub
    // section switched in while the host renders takes its lines without
    // allocating.
    void reserveDelayLines();
public:
    // Makes available in the memory pools what the render thread may take from
    // them while it switches sections in, cross-fades modules and runs the
    // meters an editor shows (CAudioProcessDefBase::addRenderReserve over both
    // processes' definitions, and the visualisation's events and records), so
    // that it takes no new chunk from the system heap. Called on the main
    // thread at the start of processing, before a preset is activated and when
    // an editor subscribes to visualisation data; any thread but the render
    // thread may call it.
    void reserveRenderMemory() override;

private:
    // Appends a global parameter and attaches it.
    void addGlobalParam(const char* paramName, CApplicationData* store, const char* item);
    // Appends one chunk of each channel of a host stream to the main input's
    // queues from firstQueue on (a null buffer gives zeros).
    void feedInput(const void* const* buffers, int channels, bool is64, bool interleaved, int firstQueue,
                   int offset, int frames);
    // Lets the output module gather what the main process delivered and writes
    // it to the host's output at frame offset (null outputs: nowhere, the
    // silent pass), then silence for the frames of the chunk left unwritten.
    void gatherOutput(void* const* outputs, int offset, int frames);
    void drainOutput() { gatherOutput(nullptr, 0, 0); }
};

} // namespace kor
