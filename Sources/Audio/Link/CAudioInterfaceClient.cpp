// The editor end of the link: initialisation, listener registries and requests.
// The updates from the engine are in CAudioInterfaceClientUpdates.cpp.
#include "Audio/Link/CAudioInterfaceClient.h"

#include "Audio/Link/CAudioInterfaceClientConnector.h"
#include "Audio/Link/CAudioInterfaceMessage.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

// Errors below are raised and passed on through this source's thisSource.
KOR_ERROR_SOURCE("Sources/Audio/CAudioInterfaceClient")

namespace kor {

// This is the factory for this class; the handler table is attached before the object is returned.
CObject* CAudioInterfaceClient::create(const CObjectHandlers* handlers) {
    CAudioInterfaceClient* object = new CAudioInterfaceClient;
    object->setHandlers(handlers);
    return object;
}

void CAudioInterfaceClient::registerHandlers(CObjectHandlers& table) {
    // The base class's handlers are registered first, then the import-channel-labels event.
    CObject::registerHandlers(table);
    table.regEvent("import-channel-labels", &CAudioInterfaceClient::_onImportChannelLabels);
}

// If the object is not an editor end, the event is ignored and returns 0.
unsigned long CAudioInterfaceClient::_onImportChannelLabels(CObject* object) {
    CAudioInterfaceClient* client = dynamic_cast<CAudioInterfaceClient*>(object);
    return client != nullptr ? client->onImportChannelLabels() : 0;
}

CAudioInterfaceClient::CAudioInterfaceClient() : m_groupNamesListener(this) {}

CAudioInterfaceClient::~CAudioInterfaceClient() = default;

unsigned long CAudioInterfaceClient::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    // The connector is found by its client-connector attribute; if none is found, init fails and
    // nothing is registered.
    cptr<CAudioInterfaceClientConnector*> connector;
    if (unsigned long err = findObjectByAttr(connector, CString("client-connector"), true))
        return thisSource.at(getFullName()).passOn(err);
    m_connector = connector;
    // The connector's client region is held so that registering this client and reading the client
    // id happen together; the wait has no time limit.
    MPEnterCriticalRegion(m_connector->getClientSync(), kDurationForever);
    m_connector->setClient(this);
    // m_clientId must be set before any id is made or any request is sent, because every id and
    // request carries it.
    m_clientId = m_connector->getClientId();
    MPExitCriticalRegion(m_connector->getClientSync());
    // These defaults hold until the engine answers the requests below: 2 internal channels, 2
    // groups, 2 inputs, 2 outputs, no side chain and 44100 Hz.
    m_internalChannelCount = 2;
    m_groupCount = 2;
    m_inputChannelCount = 2;
    m_outputChannelCount = 2;
    m_sideChainChannelCount = 0;
    m_sampleRate = 44100.0;
    // Each of these requests sends m_clientId, so the engine can answer this editor alone.
    requestInternalChannelCount();
    requestGroupCount();
    requestIOChannelCounts();
    requestSampleRate();
    requestUndoHistory();
    const CString groupNames = getStringAttribute(CString("group-names-param"), CString());
    // The group-names listener is registered only when that attribute is set.
    if (!groupNames.empty())
        listenParam(groupNames, &m_groupNamesListener);
    return 0;
}

void CAudioInterfaceClient::releaseBridges() {
    // The unregister messages go out before the connector forgets this client; the local listener
    // maps are not cleared here.
    unregisterAllListeners();
    if (m_connector != nullptr)
        m_connector->setClient(nullptr);
    CObject::releaseBridges();
}

unsigned long CAudioInterfaceClient::onImportChannelLabels() {
    // The request's outcome is not reported back to the event, which always returns 0.
    importChannelLabels();
    return 0;
}

// --- Ids and sending ---------------------------------------------------------

template <class M>
int CAudioInterfaceClient::makeId(int32_t& counter, const M* inUse) {
    // An id puts the client id in the high 16 bits and a serial in the low bits; for example,
    // client 3 with serial 7 gives 3 × 65536 + 7 = 196615.
    const uint32_t high = static_cast<uint32_t>(m_clientId) << 16;
    for (int tries = 0; tries < kMaxSerial; ++tries) {
        // Serials run from 1 to kMaxSerial and then wrap back to 1; a negative counter also
        // restarts at 1.
        counter = counter >= kMaxSerial || counter < 0 ? 1 : counter + 1;
        const int id = static_cast<int>(high | static_cast<uint32_t>(counter));
        // With no in-use map, the first candidate is taken; otherwise serials already held by live
        // entries are skipped, for at most kMaxSerial tries.
        if (inUse == nullptr || inUse->findNode(id) == nullptr)
            return id;
    }
    // Every serial is in use: the next one is reused.
    return static_cast<int>(high | static_cast<uint32_t>(counter));
}

// This returns false when no connector is attached; otherwise it returns what transferToBase
// reports.
bool CAudioInterfaceClient::send(CAudioInterfaceMessage& message) {
    if (m_connector == nullptr)
        return false;
    CAudioInterfaceMessage::CByteBuffer buffer;
    message.exportTo(buffer);
    return m_connector->transferToBase(buffer);
}

void CAudioInterfaceClient::raise(const char* eventName) {
    // An error from the event is echoed, not returned.
    if (unsigned long err = sendEvent(CString(eventName), false))
        CSystem::echoErrorCodeInfo(err);
}

// --- Registries --------------------------------------------------------------

int CAudioInterfaceClient::listenParam(const CString& paramName, CAudioInterfaceParamListener* listener) {
    // The id is made against the live map, so it cannot collide with a listener that is still
    // registered.
    const int id = makeId(m_paramListenerCounter, &m_paramListeners);
    // The entry is stored before the message is sent, so updates for the new id find it; it is
    // kept even if the send fails.
    CParamListener& entry = m_paramListeners.insertNode(id)->value;
    entry.name = paramName;
    entry.listener = listener;
    CAudioInterfaceMessage message(kLinkRegisterParamListener);
    message.writeString(paramName);
    message.writeInt32(id);
    send(message);
    return id;
}

void CAudioInterfaceClient::unlistenParam(int id) {
    // For an unknown id, nothing is sent.
    auto* node = m_paramListeners.findNode(id);
    if (node == nullptr)
        return;
    CAudioInterfaceMessage message(kLinkUnregisterParamListener);
    message.writeInt32(id);
    send(message);
    m_paramListeners.deleteNode(node);
}

void CAudioInterfaceClient::listenRegistry(const CString& registryName, CAudioInterfaceRegistryListener* listener,
                                           int& id) {
    // The caller's id is already set when onRegistryAttach runs.
    id = makeId(m_registryListenerCounter, &m_registryListeners);
    CRegistryListener& entry = m_registryListeners.insertNode(id)->value;
    entry.name = registryName;
    entry.listener = listener;
    CAudioInterfaceMessage message(kLinkRegisterRegistryListener);
    message.writeString(registryName);
    message.writeInt32(id);
    send(message);
    if (listener != nullptr)
        listener->onRegistryAttach();
}

void CAudioInterfaceClient::unlistenRegistry(int id) {
    auto* node = m_registryListeners.findNode(id);
    if (node == nullptr)
        return;
    CAudioInterfaceMessage message(kLinkUnregisterRegistryListener);
    message.writeInt32(id);
    send(message);
    m_registryListeners.deleteNode(node);
}

int CAudioInterfaceClient::listenViz(int exportSlot, const CString& vizName) {
    // The wire order is slot, name, then id, which matches the engine-side decode.
    const int id = makeId(m_vizListenerCounter, &m_vizListeners);
    CVizListener& entry = m_vizListeners.insertNode(id)->value;
    entry.slot = exportSlot;
    entry.name = vizName;
    CAudioInterfaceMessage message(kLinkRegisterVizListener);
    message.writeInt32(exportSlot);
    message.writeString(vizName);
    message.writeInt32(id);
    send(message);
    return id;
}

void CAudioInterfaceClient::unlistenViz(int id) {
    auto* node = m_vizListeners.findNode(id);
    if (node == nullptr)
        return;
    CAudioInterfaceMessage message(kLinkUnregisterVizListener);
    message.writeInt32(id);
    send(message);
    m_vizListeners.deleteNode(node);
}

// Only the unregister messages are sent; the local maps keep their entries.
void CAudioInterfaceClient::unregisterAllListeners() {
    for (auto* node = m_paramListeners.getFirstNode(); node != nullptr; node = m_paramListeners.getNextNode(node)) {
        CAudioInterfaceMessage message(kLinkUnregisterParamListener);
        message.writeInt32(node->key);
        send(message);
    }
    for (auto* node = m_registryListeners.getFirstNode(); node != nullptr;
         node = m_registryListeners.getNextNode(node)) {
        CAudioInterfaceMessage message(kLinkUnregisterRegistryListener);
        message.writeInt32(node->key);
        send(message);
    }
    for (auto* node = m_vizListeners.getFirstNode(); node != nullptr; node = m_vizListeners.getNextNode(node)) {
        CAudioInterfaceMessage message(kLinkUnregisterVizListener);
        message.writeInt32(node->key);
        send(message);
    }
}

// --- Requests ----------------------------------------------------------------

int CAudioInterfaceClient::createUndoData(const CString& name, bool combinable, int combineKey) {
    // Undo ids are checked against no map, so after the counter wraps a serial can repeat; the
    // null pointer only fixes the template type.
    const int id = makeId(m_undoCounter, static_cast<const CMap<int, CParamListener>*>(nullptr));
    CAudioInterfaceMessage message(kLinkCreateUndoData);
    message.writeInt32(id);
    message.writeString(name);
    // The engine reads this flag as an int32 and treats any nonzero value as combinable.
    message.writeBool(combinable);
    message.writeInt32(combineKey);
    send(message);
    return id;
}

void CAudioInterfaceClient::removeUndoData(int undoId) {
    CAudioInterfaceMessage message(kLinkRemoveUndoData);
    message.writeInt32(undoId);
    send(message);
}

void CAudioInterfaceClient::submitUndoData(int undoId, const CString& name) {
    CAudioInterfaceMessage message(kLinkSubmitUndoData);
    message.writeInt32(undoId);
    message.writeString(name);
    send(message);
}

void CAudioInterfaceClient::requestUndoHistory() {
    CAudioInterfaceMessage message(kLinkRequestUndoHistory);
    message.writeInt32(m_clientId);
    send(message);
}

void CAudioInterfaceClient::setUndoHistoryPos(int pos) {
    CAudioInterfaceMessage message(kLinkSetUndoHistoryPos);
    message.writeInt32(pos);
    send(message);
}

void CAudioInterfaceClient::changeParam(int lid, const CAudioParamChangeData& change, int undoId) {
    // The listener id and undo id precede the change body, the order the engine decodes them in.
    CAudioInterfaceMessage message(kLinkChangeParam);
    message.writeInt32(lid);
    message.writeInt32(undoId);
    message.check(change.store(message.stream()));
    send(message);
}

void CAudioInterfaceClient::resetParam(int lid, int group, int element, int undoId) {
    CAudioInterfaceMessage message(kLinkResetParam);
    message.writeInt32(lid);
    message.writeInt32(group);
    message.writeInt32(element);
    message.writeInt32(undoId);
    send(message);
}

// The preset requests return whether the message reached the connector; nothing is waited for.
bool CAudioInterfaceClient::setCurrentProgram(int lid, int program) {
    CAudioInterfaceMessage message(kLinkSetCurrentProgram);
    message.writeInt32(lid);
    message.writeInt32(program);
    return send(message);
}

bool CAudioInterfaceClient::renamePreset(int lid, int program, const CString& name) {
    CAudioInterfaceMessage message(kLinkRenamePreset);
    message.writeInt32(lid);
    message.writeInt32(program);
    message.writeString(name);
    return send(message);
}

bool CAudioInterfaceClient::activateFactoryPreset(int lid, int index) {
    CAudioInterfaceMessage message(kLinkActivateFactoryPreset);
    message.writeInt32(lid);
    message.writeInt32(index);
    return send(message);
}

bool CAudioInterfaceClient::activatePreset(int lid, CAudioPreset& preset, int group) {
    CAudioInterfaceMessage message(kLinkActivatePreset);
    message.writeInt32(lid);
    // The group goes before the preset body, which the engine's registry reads straight from the
    // message.
    message.writeInt32(group);
    message.check(preset.exportData(message.stream()));
    return send(message);
}

// The tag is echoed back in the engine's registry-data reply, so the caller can match the reply to
// this request.
bool CAudioInterfaceClient::requestPreset(int lid, int tag, bool fromFactory, int index, int group) {
    CAudioInterfaceMessage message(kLinkRequestPreset);
    message.writeInt32(lid);
    message.writeInt32(tag);
    message.writeBool(fromFactory);
    message.writeInt32(index);
    message.writeInt32(group);
    return send(message);
}

bool CAudioInterfaceClient::requestBank(int lid, int tag, bool fromFactory) {
    CAudioInterfaceMessage message(kLinkRequestBank);
    message.writeInt32(lid);
    message.writeInt32(tag);
    message.writeBool(fromFactory);
    return send(message);
}

// There is no group field: the engine hands the rest of the message to setDefaultPreset right
// after the registry lookup.
void CAudioInterfaceClient::setDefaultPreset(int lid, CAudioPreset& preset) {
    CAudioInterfaceMessage message(kLinkSetDefaultPreset);
    message.writeInt32(lid);
    message.check(preset.exportData(message.stream()));
    send(message);
}

namespace {

// A message of a type and one int32.
void sendOne(CAudioInterfaceClientConnector* connector, int type, int value) {
    // Without a connector nothing is sent; unlike send, this uses sendDataToBase and reports no
    // result.
    if (connector == nullptr)
        return;
    CAudioInterfaceMessage message(type);
    message.writeInt32(value);
    CAudioInterfaceMessage::CByteBuffer buffer;
    message.exportTo(buffer);
    connector->sendDataToBase(buffer);
}

} // namespace

void CAudioInterfaceClient::activateDefaultPreset(int lid) {
    // The listener id is the only field; the engine uses it to look up the registry.
    sendOne(m_connector, kLinkActivateDefaultPreset, lid);
}

void CAudioInterfaceClient::exchangeShadowPreset(int lid) {
    sendOne(m_connector, kLinkExchangeShadowPreset, lid);
}

void CAudioInterfaceClient::updateShadowPreset(int lid) {
    sendOne(m_connector, kLinkUpdateShadowPreset, lid);
}

// The engine sends the visualisation reply to the client id carried here.
void CAudioInterfaceClient::requestVizData() {
    sendOne(m_connector, kLinkRequestVizData, m_clientId);
}

void CAudioInterfaceClient::requestExportSlotNames() {
    sendOne(m_connector, kLinkRequestExportSlotNames, m_clientId);
}

void CAudioInterfaceClient::requestInternalChannelCount() {
    sendOne(m_connector, kLinkRequestInternalChannelCount, m_clientId);
}

void CAudioInterfaceClient::requestGroupCount() {
    sendOne(m_connector, kLinkRequestGroupCount, m_clientId);
}

void CAudioInterfaceClient::requestIOChannelCounts() {
    sendOne(m_connector, kLinkRequestIOChannelCounts, m_clientId);
}

void CAudioInterfaceClient::requestSampleRate() {
    sendOne(m_connector, kLinkRequestSampleRate, m_clientId);
}

void CAudioInterfaceClient::importChannelLabels() {
    // This message carries no fields and only its type is sent.
    CAudioInterfaceMessage message(kLinkImportChannelLabels);
    send(message);
}

} // namespace kor
