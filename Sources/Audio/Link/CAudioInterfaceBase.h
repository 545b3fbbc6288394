#pragma once
// "audio:interface-base": the engine end of the engine-editor link, one per
// plug-in instance, and the instance's undo history (shared by all its editors).
// Per editor it keeps parameter listeners, registry listeners and visualisation
// listeners under the ids the editors made (client id x 65536 + serial), forwards
// every change of a watched parameter or registry to the editor of the listener,
// answers requests for the history, counts, sample rate and export slot names,
// and applies the edits editors send: changes and resets under open undo records,
// with the host told when a gesture on one of its parameters begins and ends.
// Every message leaves through the engine-side connector ("base-connector").
//
// Locks: the undo lock guards the listener maps and the open records and is held
// for every listen, unlisten and edit; inside it a parameter's lock, then the
// parameter collector's bridge-base lock, then the transport's lock when a message
// is queued. Senders take no lock of their own.
//
// Editor input is outside input: at most kMaxListeners listeners of each kind are
// held (further listens are logged and ignored), and an editor that detaches
// (detachClient) leaves no listener and no open record behind, its gestures ended.
#include <cstdint>

#include "Audio/Presets/CAudioParamUndo.h"
#include "Audio/Presets/CAudioParamUndoRecord.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Objects/CBridge.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioInterfaceBaseConnector;
class CAudioInterfaceCore;
class CAudioInterfaceMessage;
class CAudioParam;
class CAudioParamInfo;
class CAudioParamRegistry;
class CAudioViz;
class CAudioVizCollector;
struct CAudioParamChangeData;

class CAudioInterfaceBase : public CAudioParamUndo {
public:
    // Listeners of one kind that one engine end holds at most.
    static constexpr int kMaxListeners = 4096;

    // An editor watching a parameter: attached to the parameter collector's bridge
    // base with the parameter as filter.
    class CParamListener : public CBridge {
    public:
        ~CParamListener() override { setBridgeBase(nullptr, nullptr); }
        void onEvent(const CBridgeEventData* data) override;

        CAudioInterfaceBase* owner = nullptr;
        CAudioParam* param = nullptr;
        int32_t listenerId = 0;
    };

    // An editor watching a registry's program list: attached without a filter to
    // the registry's bridge base (none when the name named no registry).
    class CRegistryListener : public CBridge {
    public:
        ~CRegistryListener() override { setBridgeBase(nullptr, nullptr); }
        void onEvent(const CBridgeEventData* data) override;

        CAudioInterfaceBase* owner = nullptr;
        CAudioParamRegistry* registry = nullptr;
        int32_t listenerId = 0;
    };

    // An editor's subscription to visualisation data of a name: the instance's
    // own entry (slot -1) or an export slot's data under the name.
    struct CVizListener {
        CAudioInterfaceBase* owner = nullptr;
        int32_t slot = -1;
        CString name;
        CAudioViz* entry = nullptr;
        int32_t listenerId = 0;
        // Whether the subscription is counted (cancelled by releaseBridges).
        bool attached = false;
    };

    // Hears the collector's announcements of changed export slot names.
    class CExportSlotNameListener : public COwnedBridge<CAudioInterfaceBase> {
    public:
        ~CExportSlotNameListener() override { setBridgeBase(nullptr, nullptr); }
        void onEvent(const CBridgeEventData* data) override;
    };

    static CObject* create(const CObjectHandlers* handlers);

    CAudioInterfaceBase() = default;
    ~CAudioInterfaceBase() override;

    // The undo history's init, then "base-connector", "param-collector" and
    // "viz-collector" (all required), then the export slot name listener.
    unsigned long init() override;
    // Detaches every listener and cancels every visualisation subscription (the
    // entries stay until destruction); unlinks the connector.
    void releaseBridges() override;
    // Message 30 to every editor.
    void reportUndoChange() override;

    // Links the plug-in core, then makes this object the connector's base object.
    void setWrapper(CAudioInterfaceCore* core);
    CAudioInterfaceCore* getWrapper() const { return m_core; }
    CAudioInterfaceBaseConnector* getConnector() const { return m_connector; }
    CAudioVizCollector* getVizCollector() const { return m_vizCollector; }

    // --- Subscriptions (messages 5, 6, 9, 10, 21, 22) ---
    void listenParam(const CString& name, int listenerId);
    void unlistenParam(int listenerId);
    void listenRegistry(const CString& name, int listenerId);
    void unlistenRegistry(int listenerId);
    void listenViz(int slot, const CString& name, int listenerId);
    void unlistenViz(int listenerId);
    // The registry of a registry listener, or null.
    CAudioParamRegistry* getRegistry(int listenerId);
    // The editor clientId has gone: under the undo lock, every listener whose id
    // it made is removed as its unlisten does, and every open record it made is
    // discarded with its gestures ended.
    void detachClient(int clientId);

    // --- Edits (messages 0, 1, 2, 7, 8) ---
    void createUndoData(int undoId, const CString& label, bool combinable, int combineKey);
    void removeUndoData(int undoId);
    void submitUndoData(int undoId, const CString& label);
    void changeParam(int listenerId, const CAudioParamChangeData& change, int undoId);
    void resetParam(int listenerId, int group, int element, int undoId);

    // --- Senders: one message each, through the connector ---
    void updateUndoHistory(int clientId);
    void sendParamInfoChange(int listenerId, const CAudioParamInfo& info);
    void sendParamChange(int listenerId, const CAudioParamChangeData& change);
    void sendRegistryChange(int listenerId, bool fromFactory);
    void clearClient();
    void updateInternalChannelCount(int clientId);
    void updateGroupCount(int clientId);
    void updateIOChannelCounts(int clientId);
    void updateSampleRate(int clientId);
    void updateExportSlotNames(int clientId);

    // For tests and tools (under the undo lock).
    int getParamListenerCount();
    int getRegistryListenerCount();
    int getVizListenerCount();
    int getOpenUndoDataCount();

private:
    typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CByteBuffer;

    // Hands a finished message to the connector (dropped without one).
    void send(int clientId, CAudioInterfaceMessage& message);
    // Message 33 for a registry known to the caller (no lookup, no undo lock).
    void sendRegistryList(int listenerId, CAudioParamRegistry* registry, bool fromFactory);
    // Ends every host gesture the record began (callers hold the undo lock).
    void finishParamEdits(CAudioParamUndoRecord* record);
    // Ends a visualisation subscription.
    void detachVizListener(CVizListener& listener);
    // Whether another listener of a kind that holds count may be added; logs once
    // per refusal.
    bool admitListener(int count, const char* kind, int listenerId);

    CAudioInterfaceBaseConnector* m_connector = nullptr;
    CAudioInterfaceCore* m_core = nullptr;
    CMap<int, CPtrKeeper<CAudioParamUndoRecord*>> m_undoRecords;
    CAudioVizCollector* m_vizCollector = nullptr;
    CMap<int, CParamListener> m_paramListeners;
    CMap<int, CRegistryListener> m_registryListeners;
    CMap<int, CVizListener> m_vizListeners;
    CPtrKeeper<CExportSlotNameListener*> m_exportSlotNameListener;
};

} // namespace kor
