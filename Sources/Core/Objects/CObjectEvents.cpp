// The event members of kor::CObject: the tree's notify server and object id,
// listening, sending and running events, and the bridging of events and releases
// to the thread of the nearest event-bridge owner.
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectEventBridge.h"

#include <cstdio>

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CObjectEvents")

void CObject::setNotifyServer(CNotifyServer* server) {
    // Each attach draws a fresh id from the server, and a detach sets -1; runEventBridged sends
    // this id as listener-id, so processBridgeEvent can tell this object from a later one with the
    // same name.
    m_notifyServer = server;
    m_objectId = server != nullptr ? server->takeObjectId() : -1;
}

int CObject::getNotifyServerId() const {
    return m_notifyServer != nullptr ? m_notifyServer->getId() : -1;
}

void CObject::listenObject(const CString& sourcePath, const CString& eventName, const CString& handlerName) {
    const auto* handlerNode = m_eventHandlers != nullptr ? m_eventHandlers->findNode(handlerName) : nullptr;
    // Only a name in the class's handler table can be listened with; an unknown one is echoed
    // under this object's full name, and nothing is recorded or registered.
    if (handlerNode == nullptr) {
        const CString name = handlerName.convertToASCII();
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "Event handler '%s' not found in listenObject().",
                      name.c_str());
        echoText(EchoStrBuf1, m_fullName);
        return;
    }
    // The record maps source path to event name to handler and is kept even without a server;
    // unlistenObject and unlistenAll work from it.
    CMap<CString, CEventHandler>& events = m_listenRecord.insertNode(sourcePath)->value;
    if (events.findNode(eventName) != nullptr)
        return; // a second listen to the same source and event changes nothing
    events.insertNode(eventName)->value = handlerNode->value;
    if (m_notifyServer != nullptr)
        m_notifyServer->registerListener(this, handlerNode->value, handlerName, sourcePath, eventName);
}

void CObject::unlistenObject(const CString& sourcePath, const CString& eventName) {
    auto* source = m_listenRecord.findNode(sourcePath);
    if (source == nullptr)
        return;
    auto* event = source->value.findNode(eventName);
    if (event == nullptr)
        return;
    // A source entry goes with its last event.
    source->value.deleteNode(event);
    if (source->value.getCount() == 0)
        m_listenRecord.deleteNode(source);
    if (m_notifyServer != nullptr)
        m_notifyServer->unregisterListener(this, sourcePath, eventName);
}

void CObject::unlistenAll() {
    for (auto& source : m_listenRecord) {
        if (m_notifyServer != nullptr) {
            for (auto& event : source.value)
                m_notifyServer->unregisterListener(this, source.key, event.key);
        }
        // Each source's events are emptied, but the source keys stay in the record.
        source.value.clear();
    }
}

unsigned long CObject::sendEvent(const CString& eventName, CMap<CString, CAttribute>& args,
                                 bool alwaysBridge) {
    // Without a server nothing is sent, and the call succeeds.
    if (m_notifyServer == nullptr)
        return 0;
    const unsigned long error = m_notifyServer->sendEvent(m_fullName, eventName, args, alwaysBridge);
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CObject::sendEvent(const CString& eventName, bool alwaysBridge) {
    CMap<CString, CAttribute> args;
    return sendEvent(eventName, args, alwaysBridge);
}

unsigned long CObject::runEvent(const CString& eventName, CMap<CString, CAttribute>& args) {
    const auto* node = m_eventHandlers != nullptr ? m_eventHandlers->findNode(eventName) : nullptr;
    if (node == nullptr)
        return 0; // an event without a handler is ignored
    const CEventHandler& handler = node->value;
    // A handler may release this object (a view's command can release its own
    // view): the path for the error line is taken before it runs.
    const CString path = m_fullName;
    unsigned long error = 0;
    // Kind 1 hands the argument map on and kind 0 drops it; a record with a null pointer counts as
    // success.
    if (handler.kind == 1) {
        if (handler.procArgs)
            error = handler.procArgs(this, args);
    } else if (handler.proc) {
        error = handler.proc(this);
    }
    if (error)
        return thisSource.at(path).passOn(error);
    return 0;
}

unsigned long CObject::runEvent(const CString& eventName) {
    CMap<CString, CAttribute> args;
    return runEvent(eventName, args);
}

CObject* CObject::locateEventBridge(unsigned long& thread, CObjectEventBridge*& bridge) {
    CObject* owner = this;
    // The owner is the nearest object, this one first, whose m_inheritsBridge is zero; a child
    // with 1 under a parent with 0 gets the parent's thread and bridge. Running past the root
    // yields null and leaves thread and bridge untouched.
    while (owner->m_inheritsBridge != 0) {
        owner = owner->m_parent;
        if (owner == nullptr)
            return nullptr;
    }
    thread = owner->m_bridgeThread;
    bridge = owner->m_eventBridge;
    return owner;
}

void CObject::runEventBridged(const CString& senderPath, const CString& handlerName,
                              CMap<CString, CAttribute>& args) {
    unsigned long thread = 0;
    CObjectEventBridge* bridge = nullptr;
    // An event with no owner, or whose owner holds no bridge, is dropped silently.
    if (locateEventBridge(thread, bridge) == nullptr || bridge == nullptr)
        return;
    // processBridgeEvent reads these four keys back on the bridge's thread to find the listener
    // and check its id; they are written into the caller's map.
    args.insertNode("sender")->value.setString(senderPath);
    args.insertNode("listener")->value.setString(m_fullName);
    args.insertNode("listener-id")->value.setInt(m_objectId);
    args.insertNode("listener-proc")->value.setString(handlerName);
    const unsigned long error = bridge->bridgeEvent(args);
    // A queueing failure cannot be returned from here, so it is echoed and its chain released.
    if (error) {
        CErrorCodeInfo::fromCode(error)->echoLines();
        CErrorCodeInfo::release(error);
    }
}

void CObject::releaseBridged() {
    if (m_parent == nullptr)
        return;
    CMap<CString, CAttribute> args;
    // The release runs as the parent's handler on the parent's bridge thread, with this object's
    // full name as the sender.
    m_parent->runEventBridged(m_fullName, "release-child-bridged", args);
}

unsigned long CObject::onReleaseChildBridged(CMap<CString, CAttribute>& args) {
    const auto* sender = args.findNode("sender");
    const CString* name = sender != nullptr ? sender->value.getString() : nullptr;
    if (name == nullptr || name->empty())
        return 0;
    CObject* child = findObjectInternal(*name);
    // Only a child of this object is released here: a copy naming anything else
    // (this object or one of its ancestors) would release the handler's own caller.
    if (child != nullptr && child->m_parent == this)
        child->release();
    return 0;
}

unsigned long CObject::_onReleaseChildBridged(CObject* object, CMap<CString, CAttribute>& args) {
    // This is a static trampoline in the kind 1 form, so a class table can bind
    // release-child-bridged to it; it chains the error without a full name.
    const unsigned long error = object->onReleaseChildBridged(args);
    if (error)
        return thisSource.passOn(error);
    return 0;
}

} // namespace kor
