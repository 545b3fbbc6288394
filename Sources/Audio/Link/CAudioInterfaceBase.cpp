// The engine end of the link: initialisation, listeners, senders and release.
// The edits (undo records, changes, resets) are in CAudioInterfaceBaseEdits.cpp.
#include "Audio/Link/CAudioInterfaceBase.h"

#include <cstdio>

#include "Audio/Link/CAudioInterfaceBaseConnector.h"
#include "Audio/Link/CAudioInterfaceCore.h"
#include "Audio/Link/CAudioInterfaceMessage.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Core/Foundation/cptr.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"

// Each error this file returns is passed on through thisSource, tagged with this object's full
// name.
KOR_ERROR_SOURCE("Sources/Audio/CAudioInterfaceBase")

namespace kor {

// The new object gets its handler table before it is returned, so callers receive it ready for
// init.
CObject* CAudioInterfaceBase::create(const CObjectHandlers* handlers) {
    CAudioInterfaceBase* object = new CAudioInterfaceBase;
    object->setHandlers(handlers);
    return object;
}

// The export slot name listener goes first; its destructor detaches it from the visualisation
// collector's bridge base.
CAudioInterfaceBase::~CAudioInterfaceBase() {
    m_exportSlotNameListener.reset();
    // Visualisation subscriptions were cancelled by releaseBridges; the collector
    // may be gone by now.
    m_vizListeners.clear();
    // Clearing each map destroys its listeners, and each destructor detaches its listener from
    // whatever bridge base it still holds.
    m_registryListeners.clear();
    m_paramListeners.clear();
    // Open records go unsubmitted; the host gestures they began stay as they are
    // (the plug-in core is going with this object).
    m_undoRecords.clear();
}

// Steps run in order and the first nonzero code ends init, leaving earlier members set. For
// example, a missing "viz-collector" leaves m_connector and the parameter collector set but
// creates no export slot name listener.
unsigned long CAudioInterfaceBase::init() {
    if (unsigned long err = CAudioParamUndo::init())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CAudioInterfaceBaseConnector*> connector;
    if (unsigned long err = findObjectByAttr(connector, CString("base-connector"), true))
        return thisSource.at(getFullName()).passOn(err);
    m_connector = connector;
    cptr<CAudioParamCollector*> collector;
    if (unsigned long err = findObjectByAttr(collector, CString("param-collector"), true))
        return thisSource.at(getFullName()).passOn(err);
    setParamCollector(collector);
    cptr<CAudioVizCollector*> viz;
    if (unsigned long err = findObjectByAttr(viz, CString("viz-collector"), true))
        return thisSource.at(getFullName()).passOn(err);
    m_vizCollector = viz;
    // The listener is attached to the visualisation collector with no filter, so every
    // announcement it hears makes it send export slot names to every editor.
    m_exportSlotNameListener = new CExportSlotNameListener;
    m_exportSlotNameListener->m_owner = this;
    m_exportSlotNameListener->setBridgeBase(m_vizCollector, nullptr);
    return 0;
}

// The connector gets this object as its base only here, not in init, so messages can reach the
// engine end only once a core is linked.
void CAudioInterfaceBase::setWrapper(CAudioInterfaceCore* core) {
    m_core = core;
    if (m_connector != nullptr)
        m_connector->setBaseObject(this);
}

// Listeners stay in their maps after this; only their bridges and subscriptions end, and the
// entries go on unlisten or destruction.
void CAudioInterfaceBase::releaseBridges() {
    // No undo lock here: a bridge that is being called holds its base's lock, and
    // detaching waits for that lock.
    if (m_exportSlotNameListener)
        m_exportSlotNameListener->setBridgeBase(nullptr, nullptr);
    for (auto* node = m_paramListeners.getFirstNode(); node != nullptr; node = m_paramListeners.getNextNode(node))
        node->value.setBridgeBase(nullptr, nullptr);
    for (auto* node = m_registryListeners.getFirstNode(); node != nullptr;
         node = m_registryListeners.getNextNode(node))
        node->value.setBridgeBase(nullptr, nullptr);
    // detachVizListener clears attached, so a later unlistenViz or destruction does not detach the
    // same subscription twice.
    for (auto* node = m_vizListeners.getFirstNode(); node != nullptr; node = m_vizListeners.getNextNode(node))
        detachVizListener(node->value);
    // This matches setWrapper, which is the only place here that makes this object the connector's
    // base; with no core it was never set.
    if (m_connector != nullptr && m_core != nullptr)
        m_connector->setBaseObject(nullptr);
    // The undo history's own bridges are released last.
    CAudioParamUndo::releaseBridges();
}

// --- Listeners ---------------------------------------------------------------

bool CAudioInterfaceBase::admitListener(int count, const char* kind, int listenerId) {
    // count is the number already held, so with kMaxListeners 4096 the listens with counts 0 to
    // 4095 pass and the next one is refused.
    if (count < kMaxListeners)
        return true;
    // The message is cut to the buffer's 160 bytes if the kind text is long.
    char text[160];
    std::snprintf(text, sizeof(text), "Too many %s listeners (%d); listener %d ignored.", kind, kMaxListeners,
                  listenerId);
    CConsole::writeToLog(CString(text));
    return false;
}

// A repeated listener id, or a missing parameter collector, is ignored silently and not logged.
void CAudioInterfaceBase::listenParam(const CString& name, int listenerId) {
    CSyncObjectLock hold(undoLock);
    if (paramCollector == nullptr || m_paramListeners.findNode(listenerId) != nullptr)
        return;
    if (!admitListener(m_paramListeners.getCount(), "parameter", listenerId))
        return;
    // The map node owns the listener; its owner, param and id are set before the bridge is
    // attached, so events never see half-filled fields.
    CParamListener& listener = m_paramListeners.insertNode(listenerId)->value;
    listener.owner = this;
    listener.param = paramCollector->getParam(name);
    listener.listenerId = listenerId;
    CAudioParam* param = listener.param;
    // The parameter's lock is held from attaching through the initial messages, so a change made
    // meanwhile waits until the snapshot has been sent.
    CSyncObjectLock paramHold(param->lock);
    listener.setBridgeBase(paramCollector, param);
    // Info is sent even for an unassigned parameter, which then gets nothing more.
    sendParamInfoChange(listenerId, param->info);
    if (!param->isAssigned())
        return;
    const CAudioParamStorage& storage = param->values;
    // Without info or with an empty group 0, every group is still sent once with count 0 and no
    // values. For example, three groups give three empty replace messages.
    const bool hasValues = storage.infoSet != 0 && storage.getElementCount(0) > 0;
    for (int g = 0; g < storage.getGroupCount(); ++g) {
        CAudioParamChangeData change;
        change.group = g;
        change.firstElement = 0;
        change.count = hasValues ? storage.getElementCount(g) : 0;
        // replace asks the editor to take the group as a whole rather than merge elements into it.
        change.replace = 1;
        change.source = param;
        change.setInfo(storage.info);
        change.values = change.count > 0 ? storage.getGroupValues(g) : nullptr;
        change.items = &storage.data;
        sendParamChange(listenerId, change);
    }
}

void CAudioInterfaceBase::unlistenParam(int listenerId) {
    CSyncObjectLock hold(undoLock);
    // An unknown id is ignored; the bridge is detached before the node, and with it the listener,
    // is deleted.
    if (auto* node = m_paramListeners.findNode(listenerId)) {
        node->value.setBridgeBase(nullptr, nullptr);
        m_paramListeners.deleteNode(node);
    }
}

void CAudioInterfaceBase::listenRegistry(const CString& name, int listenerId) {
    CAudioParamRegistry* registry = nullptr;
    {
        CSyncObjectLock hold(undoLock);
        if (paramCollector == nullptr || m_registryListeners.findNode(listenerId) != nullptr)
            return;
        if (!admitListener(m_registryListeners.getCount(), "registry", listenerId))
            return;
        CRegistryListener& listener = m_registryListeners.insertNode(listenerId)->value;
        listener.owner = this;
        // The dynamic_cast yields null for an object that is not a registry. The listener is still
        // kept, so the id stays taken and unlistenRegistry still works, but nothing is sent.
        listener.registry = dynamic_cast<CAudioParamRegistry*>(paramCollector->getRegistry(name));
        listener.listenerId = listenerId;
        registry = listener.registry;
        if (registry == nullptr)
            return;
        listener.setBridgeBase(registry, nullptr);
    }
    // The lists are read under the registry's lock, which is taken before the undo
    // lock everywhere else: they are sent after the undo lock has been left.
    sendRegistryChange(listenerId, false);
    sendRegistryChange(listenerId, true);
}

void CAudioInterfaceBase::unlistenRegistry(int listenerId) {
    CSyncObjectLock hold(undoLock);
    if (auto* node = m_registryListeners.findNode(listenerId)) {
        node->value.setBridgeBase(nullptr, nullptr);
        m_registryListeners.deleteNode(node);
    }
}

CAudioParamRegistry* CAudioInterfaceBase::getRegistry(int listenerId) {
    CSyncObjectLock hold(undoLock);
    auto* node = m_registryListeners.findNode(listenerId);
    return node != nullptr ? node->value.registry : nullptr;
}

void CAudioInterfaceBase::listenViz(int slot, const CString& name, int listenerId) {
    CSyncObjectLock hold(undoLock);
    if (m_vizCollector == nullptr || m_vizListeners.findNode(listenerId) != nullptr)
        return;
    if (!admitListener(m_vizListeners.getCount(), "visualisation", listenerId))
        return;
    CVizListener& listener = m_vizListeners.insertNode(listenerId)->value;
    listener.owner = this;
    listener.slot = slot;
    listener.listenerId = listenerId;
    // Slot -1 subscribes to the instance's own entry by name. Any other slot keeps the name,
    // because detaching an export subscription needs the slot and the name again.
    if (slot == -1) {
        listener.entry = m_vizCollector->getViz(name);
        m_vizCollector->attachViz(listener.entry);
    } else {
        listener.name = name;
        m_vizCollector->attachExportViz(slot, name);
    }
    listener.attached = true;
    // The core reserves render memory after the subscription count has grown.
    if (m_core != nullptr)
        m_core->reserveRenderMemory();
}

// The attached flag makes this idempotent; without a collector nothing is detached.
void CAudioInterfaceBase::detachVizListener(CVizListener& listener) {
    if (!listener.attached || m_vizCollector == nullptr)
        return;
    listener.attached = false;
    if (listener.slot == -1)
        m_vizCollector->detachViz(listener.entry);
    else
        m_vizCollector->detachExportViz(listener.slot, listener.name);
}

void CAudioInterfaceBase::unlistenViz(int listenerId) {
    CSyncObjectLock hold(undoLock);
    if (auto* node = m_vizListeners.findNode(listenerId)) {
        detachVizListener(node->value);
        m_vizListeners.deleteNode(node);
    }
}

namespace {

// The keys of a map's entries whose id belongs to the client, ascending.
template <class M>
void idsOfClient(M& map, int clientId, CArray<int, 32>& out) {
    // out is emptied first so that detachClient can reuse one array for all four maps.
    out.setItemCount(0);
    for (auto* node = map.getFirstNode(); node != nullptr; node = map.getNextNode(node))
        if (clientOfId(node->key) == clientId)
            out.add(node->key);
}

} // namespace

// Ids are gathered before any removal, because each unlisten deletes the node that iteration would
// step to next. Open records go last through removeUndoData.
void CAudioInterfaceBase::detachClient(int clientId) {
    CSyncObjectLock hold(undoLock);
    CArray<int, 32> ids;
    idsOfClient(m_paramListeners, clientId, ids);
    for (int i = 0; i < ids.getCount(); ++i)
        unlistenParam(ids[i]);
    idsOfClient(m_registryListeners, clientId, ids);
    for (int i = 0; i < ids.getCount(); ++i)
        unlistenRegistry(ids[i]);
    idsOfClient(m_vizListeners, clientId, ids);
    for (int i = 0; i < ids.getCount(); ++i)
        unlistenViz(ids[i]);
    idsOfClient(m_undoRecords, clientId, ids);
    for (int i = 0; i < ids.getCount(); ++i)
        removeUndoData(ids[i]);
}

int CAudioInterfaceBase::getParamListenerCount() {
    CSyncObjectLock hold(undoLock);
    return m_paramListeners.getCount();
}

int CAudioInterfaceBase::getRegistryListenerCount() {
    CSyncObjectLock hold(undoLock);
    return m_registryListeners.getCount();
}

int CAudioInterfaceBase::getVizListenerCount() {
    CSyncObjectLock hold(undoLock);
    return m_vizListeners.getCount();
}

int CAudioInterfaceBase::getOpenUndoDataCount() {
    CSyncObjectLock hold(undoLock);
    return m_undoRecords.getCount();
}

// --- Listener events ---------------------------------------------------------

void CAudioInterfaceBase::CParamListener::onEvent(const CBridgeEventData* data) {
    // Events from the parameter collector's bridge base carry parameter event data; an event
    // without a change is dropped.
    const CAudioParamEventData* event = static_cast<const CAudioParamEventData*>(data);
    if (owner == nullptr || event == nullptr || event->change == nullptr)
        return;
    // A reset is reported as fresh info, read under the parameter's lock, instead of being
    // forwarded as a change.
    if (event->change->group == CAudioParamChangeData::kResetGroup) {
        CSyncObjectLock hold(param->lock);
        owner->sendParamInfoChange(listenerId, param->info);
        return;
    }
    owner->sendParamChange(listenerId, *event->change);
}

void CAudioInterfaceBase::CRegistryListener::onEvent(const CBridgeEventData*) {
    // Called under the registry's lock: the listener's own fields are used, no
    // lookup under the undo lock.
    if (owner != nullptr && registry != nullptr)
        owner->sendRegistryList(listenerId, registry, false);
}

// Every change of export slot names is broadcast to all editors (client -1), whichever slot it
// concerns.
void CAudioInterfaceBase::CExportSlotNameListener::onEvent(const CBridgeEventData*) {
    if (m_owner != nullptr)
        m_owner->updateExportSlotNames(-1);
}

// --- Senders -----------------------------------------------------------------

void CAudioInterfaceBase::send(int clientId, CAudioInterfaceMessage& message) {
    // Without a connector the message is dropped before it is serialised.
    if (m_connector == nullptr)
        return;
    CByteBuffer buffer;
    message.exportTo(buffer);
    m_connector->sendDataToClient(clientId, buffer);
}

// The payload is the position, the label count, then each label. For example, position 2 with
// three labels writes 2, 3 and three strings.
void CAudioInterfaceBase::updateUndoHistory(int clientId) {
    CStructArray<CString, 32> labels;
    int position = 0;
    getUndoHistory(labels, position);
    CAudioInterfaceMessage message(kLinkUndoHistory);
    message.writeInt32(position);
    message.writeInt32(labels.getCount());
    for (int i = 0; i < labels.getCount(); ++i)
        message.writeString(labels[i]);
    send(clientId, message);
}

void CAudioInterfaceBase::reportUndoChange() {
    // Client -1 sends the history to every editor, as clearClient does.
    updateUndoHistory(-1);
}

void CAudioInterfaceBase::sendParamInfoChange(int listenerId, const CAudioParamInfo& info) {
    CAudioInterfaceMessage message(kLinkParamInfo);
    message.writeInt32(listenerId);
    message.check(info.store(message.stream()));
    // The reply goes to the editor that made the listener id, derived from the id by clientOfId.
    send(clientOfId(listenerId), message);
}

void CAudioInterfaceBase::sendParamChange(int listenerId, const CAudioParamChangeData& change) {
    CAudioInterfaceMessage message(kLinkParamChange);
    message.writeInt32(listenerId);
    message.check(change.store(message.stream()));
    send(clientOfId(listenerId), message);
}

// Only the registry pointer is read under the undo lock. The list itself is sent after leaving it,
// to keep the registry lock ahead of the undo lock.
void CAudioInterfaceBase::sendRegistryChange(int listenerId, bool fromFactory) {
    CAudioParamRegistry* registry = nullptr;
    {
        CSyncObjectLock hold(undoLock);
        auto* node = m_registryListeners.findNode(listenerId);
        if (node == nullptr)
            return;
        registry = node->value.registry;
    }
    if (registry != nullptr)
        sendRegistryList(listenerId, registry, fromFactory);
}

void CAudioInterfaceBase::sendRegistryList(int listenerId, CAudioParamRegistry* registry, bool fromFactory) {
    // Only a master registry has a factory list; for any other registry the factory request sends
    // nothing.
    if (fromFactory && !registry->isMaster())
        return;
    CStructArray<CString, 32> names;
    // current starts at -1 and is written as whatever getPresetNames leaves in it.
    int current = -1;
    registry->getPresetNames(fromFactory, names, current);
    CAudioInterfaceMessage message(kLinkRegistryChange);
    message.writeInt32(listenerId);
    message.writeBool(fromFactory);
    message.writeString(registry->getId());
    message.writeInt32(current);
    message.writeInt32(names.getCount());
    for (int i = 0; i < names.getCount(); ++i)
        message.writeString(names[i]);
    send(clientOfId(listenerId), message);
}

void CAudioInterfaceBase::clearClient() {
    CAudioInterfaceMessage message(kLinkClearClient);
    send(-1, message);
}

void CAudioInterfaceBase::updateInternalChannelCount(int clientId) {
    // Each of these count and rate updates sends nothing until setWrapper has linked a core.
    if (m_core == nullptr)
        return;
    CAudioInterfaceMessage message(kLinkInternalChannelCount);
    message.writeInt32(m_core->getInternalChannelCount());
    send(clientId, message);
}

void CAudioInterfaceBase::updateGroupCount(int clientId) {
    if (m_core == nullptr)
        return;
    CAudioInterfaceMessage message(kLinkGroupCount);
    message.writeInt32(m_core->getGroupCount());
    send(clientId, message);
}

void CAudioInterfaceBase::updateIOChannelCounts(int clientId) {
    if (m_core == nullptr)
        return;
    CAudioInterfaceMessage message(kLinkIOChannelCounts);
    message.writeInt32(m_core->getInputChannelCount());
    message.writeInt32(m_core->getOutputChannelCount());
    message.writeInt32(m_core->getSideChainChannelCount());
    send(clientId, message);
}

void CAudioInterfaceBase::updateSampleRate(int clientId) {
    if (m_core == nullptr)
        return;
    CAudioInterfaceMessage message(kLinkSampleRate);
    message.writeDouble(m_core->getSampleRate());
    send(clientId, message);
}

void CAudioInterfaceBase::updateExportSlotNames(int clientId) {
    CAudioInterfaceMessage message(kLinkExportSlotNames);
    // Without a visualisation collector the message still goes out, with nothing after its header.
    if (m_vizCollector != nullptr)
        message.check(m_vizCollector->requestExportSlotNames(message.stream()));
    send(clientId, message);
}

} // namespace kor
