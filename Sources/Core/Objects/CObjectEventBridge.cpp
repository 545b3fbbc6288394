#include "Core/Objects/CObjectEventBridge.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CObjectEventBridge")

namespace {

// The argument's text; empty when it is missing or does not read as text.
CString stringArg(const CMap<CString, CAttribute>& args, const char* key) {
    if (const auto* node = args.findNode(key)) {
        if (const CString* text = node->value.getString())
            return *text;
    }
    return CString();
}

} // namespace

unsigned long CObjectEventBridgeHandler::processBridgeEvent(CMap<CString, CAttribute>& args) {
    const CString listenerName = stringArg(args, "listener");
    CObject* listener = findObjectInternal(listenerName);
    if (listener == nullptr)
        return 0;
    int listenerId = 0;
    if (const auto* node = args.findNode("listener-id")) {
        if (!node->value.getInt(listenerId))
            listenerId = 0;
    }
    // Another object now carries the listener's full name: the listener was released.
    if (listenerId != listener->getObjectId())
        return 0;
    const CString handlerName = stringArg(args, "listener-proc");
    const unsigned long error = listener->runEvent(handlerName, args);
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    return 0;
}

} // namespace kor
