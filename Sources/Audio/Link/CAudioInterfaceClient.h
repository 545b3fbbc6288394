#pragma once
// "audio:interface-client": the editor end of the engine-editor link, one per open
// editor. Everything of the editor that talks to the engine goes through it: each
// request becomes one message (types 0 to 29) handed to the connector
// ("client-connector"); listeners of parameters, registries and visualisation
// sources are kept under ids this client makes (client id x 65536 + a serial per
// kind), so that the engine's answers, which carry the ids, find them. It keeps
// the editor's copy of the engine's counts, sample rate and undo history, and a
// mirror of the group-names parameter ("group-names-param") for getGroupName.
//
// Everything runs on the editor's thread; no field is locked. The connector holds
// its editor-end region while it hands a batch of messages to the update
// operations.
#include <cstdint>

#include "Audio/Link/CAudioInterfaceListeners.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioInterfaceClientConnector;
class CAudioInterfaceMessage;
class CAudioPreset;
class CInputStream;
struct CAudioParamChangeData;

class CAudioInterfaceClient : public CObject {
public:
    struct CParamListener {
        CString name;
        CAudioInterfaceParamListener* listener = nullptr;
    };
    struct CRegistryListener {
        CString name;
        CAudioInterfaceRegistryListener* listener = nullptr;
    };
    struct CVizListener {
        int32_t slot = -1;
        CString name;
    };

    // The client's own listener of the group-names parameter.
    class CGroupNamesParamListener : public CAudioInterfaceParamListener {
    public:
        explicit CGroupNamesParamListener(CAudioInterfaceClient* client) : m_client(client) {}
        void onParamInfoChange(CInputStream& stream) override;
        void onParamChange(const CAudioParamChangeData& change) override;

    private:
        CAudioInterfaceClient* m_client;
    };

    // The serial of a kind never passes this: it wraps to 1.
    static constexpr int kMaxSerial = 65535;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onImportChannelLabels(CObject* object);

    CAudioInterfaceClient();
    ~CAudioInterfaceClient() override;

    // Finds the connector, becomes its editor end, takes its client id, asks for
    // the counts, the sample rate and the history, and listens to the group names.
    unsigned long init() override;
    // Unlistens everything at the engine, then leaves the connector.
    void releaseBridges() override;
    // Message 29; always succeeds.
    virtual unsigned long onImportChannelLabels();

    // --- Registries ---
    int listenParam(const CString& paramName, CAudioInterfaceParamListener* listener);
    void unlistenParam(int id);
    void listenRegistry(const CString& registryName, CAudioInterfaceRegistryListener* listener, int& id);
    void unlistenRegistry(int id);
    int listenViz(int exportSlot, const CString& vizName);
    void unlistenViz(int id);
    // Messages 6, 10 and 22 for every listener; the entries stay.
    void unregisterAllListeners();

    // --- Requests ---
    // The preset requests return whether the engine end took the message (false
    // without a connector, or when the transport reports a refusal).
    int createUndoData(const CString& name, bool combinable, int combineKey);
    void removeUndoData(int undoId);
    void submitUndoData(int undoId, const CString& name);
    void requestUndoHistory();
    void setUndoHistoryPos(int pos);
    void changeParam(int lid, const CAudioParamChangeData& change, int undoId);
    void resetParam(int lid, int group, int element, int undoId);
    bool setCurrentProgram(int lid, int program);
    bool renamePreset(int lid, int program, const CString& name);
    bool activateFactoryPreset(int lid, int index);
    bool activatePreset(int lid, CAudioPreset& preset, int group);
    bool requestPreset(int lid, int tag, bool fromFactory, int index, int group);
    bool requestBank(int lid, int tag, bool fromFactory);
    void setDefaultPreset(int lid, CAudioPreset& preset);
    void activateDefaultPreset(int lid);
    void exchangeShadowPreset(int lid);
    void updateShadowPreset(int lid);
    void requestVizData();
    void requestExportSlotNames();
    void requestInternalChannelCount();
    void requestGroupCount();
    void requestIOChannelCounts();
    void requestSampleRate();
    void importChannelLabels();

    // --- Updates from the engine (the connector calls them) ---
    void updateUndoHistory(CInputStream& stream);
    void updateParamInfo(int lid, CInputStream& stream);
    void updateParam(int lid, CInputStream& stream);
    void updateRegistry(int lid, CInputStream& stream);
    void clearClient();
    void updateInternalChannelCount(int count);
    void updateGroupCount(int count);
    void updateIOChannelCounts(int inputs, int outputs, int sideChain);
    void updateSampleRate(double rate);
    void processRegistryData(int lid, int tag, bool isPreset, CInputStream& stream);

    // The display name of channel group `group` (0-based).
    CString getGroupName(int group) const;

    // --- Read access ---
    int getClientId() const { return m_clientId; }
    CAudioInterfaceClientConnector* getConnector() const { return m_connector; }
    const CStructArray<CString, 32>& getUndoNames() const { return m_undoNames; }
    int getUndoPosition() const { return m_undoPosition; }
    int getInternalChannelCount() const { return m_internalChannelCount; }
    int getGroupCount() const { return m_groupCount; }
    int getInputChannelCount() const { return m_inputChannelCount; }
    int getOutputChannelCount() const { return m_outputChannelCount; }
    int getSideChainChannelCount() const { return m_sideChainChannelCount; }
    double getSampleRate() const { return m_sampleRate; }
    const CMap<int, CParamListener>& getParamListeners() const { return m_paramListeners; }
    const CMap<int, CRegistryListener>& getRegistryListeners() const { return m_registryListeners; }
    const CMap<int, CVizListener>& getVizListeners() const { return m_vizListeners; }
    const CAudioParamInfo& getGroupNamesInfo() const { return m_groupNamesInfo; }
    const CAudioParamStorage& getGroupNamesValues() const { return m_groupNamesValues; }
    CAudioInterfaceVizProcessor* getVizProcessor() const { return m_vizProcessor; }
    // Set by the processor when it initialises, cleared when it releases.
    void setVizProcessor(CAudioInterfaceVizProcessor* processor) { m_vizProcessor = processor; }

private:
    // The next id of a kind: the counter advances (wrapping from kMaxSerial to 1
    // and skipping serials still in use), then client id x 65536 + counter.
    template <class M>
    int makeId(int32_t& counter, const M* inUse);
    // Hands a finished message to the connector; whether it was taken.
    bool send(CAudioInterfaceMessage& message);
    // Raises an event of the client; a failure is logged.
    void raise(const char* eventName);

    int32_t m_clientId = 0;
    CAudioInterfaceClientConnector* m_connector = nullptr;
    CStructArray<CString, 32> m_undoNames;
    int32_t m_undoPosition = 0;
    int32_t m_undoCounter = 0;
    int32_t m_paramListenerCounter = 0;
    CMap<int, CParamListener> m_paramListeners;
    int32_t m_registryListenerCounter = 0;
    CMap<int, CRegistryListener> m_registryListeners;
    int32_t m_vizListenerCounter = 0;
    CMap<int, CVizListener> m_vizListeners;
    CAudioInterfaceVizProcessor* m_vizProcessor = nullptr;
    int32_t m_internalChannelCount = 2;
    int32_t m_groupCount = 2;
    int32_t m_inputChannelCount = 2;
    int32_t m_outputChannelCount = 2;
    int32_t m_sideChainChannelCount = 0;
    double m_sampleRate = 44100.0;
    CAudioParamInfo m_groupNamesInfo;
    CAudioParamStorage m_groupNamesValues;
    CGroupNamesParamListener m_groupNamesListener;
};

} // namespace kor
