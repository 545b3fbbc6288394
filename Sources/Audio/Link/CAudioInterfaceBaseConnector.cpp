// The engine-side connector: decoding of the editors' messages (types 0 to 29)
// and the replies it writes itself (39 for 15 and 16, 40 for 23).
#include "Audio/Link/CAudioInterfaceBaseConnector.h"

#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceCore.h"
#include "Audio/Link/CAudioInterfaceMessage.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CRegionHold.h"

// The thisSource used below to raise errors and pass them on comes from this source declaration.
KOR_ERROR_SOURCE("Sources/Audio/CAudioInterfaceBaseConnector")

namespace kor {

CAudioInterfaceBaseConnector::CAudioInterfaceBaseConnector() {
    // This region guards m_base for setBaseObject, detachClient and processClientData, and it is
    // deleted in the destructor.
    MPCreateCriticalRegion(&m_sync);
}

CAudioInterfaceBaseConnector::~CAudioInterfaceBaseConnector() {
    MPDeleteCriticalRegion(m_sync);
}

void CAudioInterfaceBaseConnector::setBaseObject(CAudioInterfaceBase* base) {
    // A message being decoded holds the same region, so the engine end is swapped or cleared only
    // between messages, never during a decode.
    CRegionHold hold(m_sync);
    m_base = base;
}

void CAudioInterfaceBaseConnector::detachClient(int clientId) {
    CRegionHold hold(m_sync);
    // With no engine end linked, the detach is dropped without error.
    if (m_base != nullptr)
        m_base->detachClient(clientId);
}

// This takes no region of its own; when called from decode it runs under the region
// processClientData holds.
unsigned long CAudioInterfaceBaseConnector::getRegistry(int listenerId, CAudioParamRegistry*& registry) {
    // A missing engine end and an unknown listener id both give the same registry-not-found error.
    registry = m_base != nullptr ? m_base->getRegistry(listenerId) : nullptr;
    if (registry == nullptr)
        return thisSource.raise("@korstr_CAudioInterfaceBaseConnector_getRegistry_NoParamRegistry No param registry "
                                "object '%1' found.",
                                itos(listenerId));
    return 0;
}

unsigned long CAudioInterfaceBaseConnector::processClientData(CMemoryReader& reader) {
    // The region is held for the whole decode, including the replies that sendPreset, sendBank and
    // sendVizData write, so setBaseObject and detachClient wait until the message is fully
    // handled.
    CRegionHold hold(m_sync);
    if (m_base == nullptr)
        return thisSource.raise("@korstr_CAudioInterfaceBaseConnector_processClientData_NoBaseObject No base object "
                                "defined.");
    return decode(reader);
}

// Reads the int32 type, then that type's fields in the order the editor end writes them, and calls
// the target; in most cases every field is read before the call, so a truncated message changes
// nothing.
unsigned long CAudioInterfaceBaseConnector::decode(CMemoryReader& reader) {
    // A failed read of a field: the reader's error and a line of the connector.
#define KOR_LINK_READ(expr)                                                                                    \
    if (unsigned long err_ = (expr))                                                                           \
        return thisSource.at(getFullName()).passOn(err_);

    int type = 0;
    // KOR_LINK_READ returns at the first failing read, with the reader's error passed on under
    // this object's name.
    KOR_LINK_READ(reader.readInt32(type));
    // Types are accepted only from 0 to kLinkLastBaseType; for example, -1 is rejected here before
    // any other field is read.
    if (type < 0 || type > kLinkLastBaseType)
        return thisSource.raise("@korstr_CAudioInterfaceBaseConnector_processClientData_InvalidType Invalid data "
                                "type %1.",
                                itos(type));
    // The dereference is sound because processClientData returned early on a null m_base while
    // holding the region.
    CAudioInterfaceBase& base = *m_base;
    // These scratch fields are shared by all cases; each case reads only the ones it needs, in
    // wire order.
    int a = 0;
    int b = 0;
    int c = 0;
    int d = 0;
    CString text;
    CAudioParamRegistry* registry = nullptr;
    switch (type) {
    case kLinkCreateUndoData:
        KOR_LINK_READ(reader.readInt32(a));
        KOR_LINK_READ(reader.readString(text));
        KOR_LINK_READ(reader.readInt32(b));
        KOR_LINK_READ(reader.readInt32(c));
        // The combinable flag arrives as an int32 and any nonzero value counts as true.
        base.createUndoData(a, text, b != 0, c);
        break;
    case kLinkRemoveUndoData:
        KOR_LINK_READ(reader.readInt32(a));
        base.removeUndoData(a);
        break;
    case kLinkSubmitUndoData:
        KOR_LINK_READ(reader.readInt32(a));
        KOR_LINK_READ(reader.readString(text));
        base.submitUndoData(a, text);
        break;
    case kLinkRequestUndoHistory:
        KOR_LINK_READ(reader.readInt32(a));
        base.updateUndoHistory(a);
        break;
    case kLinkSetUndoHistoryPos:
        KOR_LINK_READ(reader.readInt32(a));
        base.setUndoHistoryPos(a, true);
        break;
    case kLinkRegisterParamListener:
        KOR_LINK_READ(reader.readString(text));
        KOR_LINK_READ(reader.readInt32(a));
        base.listenParam(text, a);
        break;
    case kLinkUnregisterParamListener:
        KOR_LINK_READ(reader.readInt32(a));
        base.unlistenParam(a);
        break;
    case kLinkChangeParam: {
        // The field order is listener id, undo id, then the change body, which matches how the
        // editor end writes it; note that the undo id is passed last to changeParam.
        KOR_LINK_READ(reader.readInt32(a));
        KOR_LINK_READ(reader.readInt32(b));
        CAudioParamChangeData change;
        CAudioParamChangeData::CLoader loader;
        // The change is applied only after its body has loaded completely, so a partly loaded
        // change is never applied.
        KOR_LINK_READ(loader.load(reader, change));
        base.changeParam(a, change, b);
        break;
    }
    case kLinkResetParam:
        // The field order is listener id, group, element, undo id.
        KOR_LINK_READ(reader.readInt32(a));
        KOR_LINK_READ(reader.readInt32(b));
        KOR_LINK_READ(reader.readInt32(c));
        KOR_LINK_READ(reader.readInt32(d));
        base.resetParam(a, b, c, d);
        break;
    case kLinkRegisterRegistryListener:
        KOR_LINK_READ(reader.readString(text));
        KOR_LINK_READ(reader.readInt32(a));
        base.listenRegistry(text, a);
        break;
    case kLinkUnregisterRegistryListener:
        KOR_LINK_READ(reader.readInt32(a));
        base.unlistenRegistry(a);
        break;
    case kLinkSetCurrentProgram:
    case kLinkRenamePreset:
    case kLinkActivateFactoryPreset:
    case kLinkActivatePreset:
    case kLinkSetDefaultPreset:
    case kLinkActivateDefaultPreset:
    case kLinkExchangeShadowPreset:
    case kLinkUpdateShadowPreset:
        // The registry is looked up before any further field is read.
        KOR_LINK_READ(reader.readInt32(a));
        // Every type in this group starts with a registry listener id, and an unknown id fails
        // here, leaving the rest of the message unread.
        KOR_LINK_READ(getRegistry(a, registry));
        switch (type) {
        case kLinkSetCurrentProgram:
            KOR_LINK_READ(reader.readInt32(b));
            registry->setCurrentProgram(b, this);
            break;
        case kLinkRenamePreset:
            KOR_LINK_READ(reader.readInt32(b));
            KOR_LINK_READ(reader.readString(text));
            registry->setPresetName(b, text, this);
            break;
        case kLinkActivateFactoryPreset:
            KOR_LINK_READ(reader.readInt32(b));
            registry->activateFactoryPreset(b);
            break;
        case kLinkActivatePreset:
            KOR_LINK_READ(reader.readInt32(b));
            // The registry reads the preset body that follows, and its error is passed on like a
            // failed read.
            KOR_LINK_READ(registry->activatePreset(reader, false, b));
            break;
        case kLinkSetDefaultPreset:
            // The registry reads the preset that follows the listener id from the reader itself.
            registry->setDefaultPreset(reader);
            break;
        case kLinkActivateDefaultPreset:
            registry->activateDefaultPreset();
            break;
        case kLinkExchangeShadowPreset:
            registry->exchangeShadowPreset();
            break;
        // Only kLinkUpdateShadowPreset can reach this branch, because the outer case list admits
        // just these eight types.
        default:
            registry->updateShadowPreset();
            break;
        }
        break;
    case kLinkRequestPreset:
        // sendPreset reads its own fields and writes the reply.
        KOR_LINK_READ(sendPreset(reader));
        break;
    case kLinkRequestBank:
        KOR_LINK_READ(sendBank(reader));
        break;
    case kLinkRegisterVizListener:
        KOR_LINK_READ(reader.readInt32(a));
        KOR_LINK_READ(reader.readString(text));
        KOR_LINK_READ(reader.readInt32(b));
        // The field order is export slot, name, then listener id, matching the editor end's
        // listenViz.
        base.listenViz(a, text, b);
        break;
    case kLinkUnregisterVizListener:
        KOR_LINK_READ(reader.readInt32(a));
        base.unlistenViz(a);
        break;
    case kLinkRequestVizData:
        KOR_LINK_READ(sendVizData(reader));
        break;
    case kLinkRequestExportSlotNames:
        KOR_LINK_READ(reader.readInt32(a));
        base.updateExportSlotNames(a);
        break;
    case kLinkRequestInternalChannelCount:
        KOR_LINK_READ(reader.readInt32(a));
        base.updateInternalChannelCount(a);
        break;
    case kLinkRequestGroupCount:
        KOR_LINK_READ(reader.readInt32(a));
        base.updateGroupCount(a);
        break;
    case kLinkRequestIOChannelCounts:
        KOR_LINK_READ(reader.readInt32(a));
        base.updateIOChannelCounts(a);
        break;
    case kLinkRequestSampleRate:
        KOR_LINK_READ(reader.readInt32(a));
        base.updateSampleRate(a);
        break;
    // Any in-range type not matched above lands here; the message has no fields.
    default: // kLinkImportChannelLabels
        if (CAudioInterfaceCore* core = base.getWrapper())
            CErrorCodeInfo::release(core->importChannelLabels());
        break;
    }
    // A zero result means the message decoded; the engine-end calls return nothing, so their
    // outcome is not reported.
    return 0;
#undef KOR_LINK_READ
}

template <class Acquire>
unsigned long CAudioInterfaceBaseConnector::sendRegistryData(int listenerId, int tag, bool preset, Acquire acquire) {
    CAudioParamRegistry* registry = nullptr;
    // An unknown listener id fails before any reply is built, so nothing is sent.
    if (unsigned long err = getRegistry(listenerId, registry))
        return thisSource.passOn(err);
    // The reply: listener id, the request's tag, 1 for a preset or 0 for a bank,
    // then what the registry writes.
    CAudioInterfaceMessage message(kLinkRegistryData);
    CMemoryWriteBuffer& out = message.stream();
    // Each write runs only if every earlier one succeeded, and the first error is the one passed
    // on.
    unsigned long err = out.writeInt32(listenerId);
    if (!err)
        err = out.writeInt32(tag);
    if (!err)
        err = out.writeInt32(preset ? 1 : 0);
    if (!err)
        err = acquire(*registry, out);
    if (err)
        return thisSource.passOn(err);
    // The reply is exported and sent only when all writes succeeded.
    CByteBuffer buffer;
    message.exportTo(buffer);
    // The reply goes to the client that clientOfId derives from the listener id, not to a client
    // id read from the message.
    sendDataToClient(clientOfId(listenerId), buffer);
    return 0;
}

unsigned long CAudioInterfaceBaseConnector::sendPreset(CMemoryReader& reader) {
    int listenerId = 0;
    int tag = 0;
    int fromFactory = 0;
    int index = 0;
    int group = 0;
    // Five int32 fields are read in the order the editor end's requestPreset writes them;
    // fromFactory, which is written as a bool, is read as an int32.
    for (int* field : {&listenerId, &tag, &fromFactory, &index, &group})
        if (unsigned long err = reader.readInt32(*field))
            return thisSource.passOn(err);
    // The lambda captures these locals by reference, which is valid because sendRegistryData calls
    // it before this function returns.
    return sendRegistryData(listenerId, tag, true, [&](CAudioParamRegistry& registry, CMemoryWriteBuffer& out) {
        return registry.acquirePreset(fromFactory != 0, index, group, out, false);
    });
}

unsigned long CAudioInterfaceBaseConnector::sendBank(CMemoryReader& reader) {
    int listenerId = 0;
    int tag = 0;
    int fromFactory = 0;
    // A bank request has only three fields: listener id, tag and the factory flag.
    for (int* field : {&listenerId, &tag, &fromFactory})
        if (unsigned long err = reader.readInt32(*field))
            return thisSource.passOn(err);
    return sendRegistryData(listenerId, tag, false, [&](CAudioParamRegistry& registry, CMemoryWriteBuffer& out) {
        return registry.acquireBank(fromFactory != 0, out, false);
    });
}

unsigned long CAudioInterfaceBaseConnector::sendVizData(CMemoryReader& reader) {
    int clientId = 0;
    if (unsigned long err = reader.readInt32(clientId))
        return thisSource.passOn(err);
    // m_base is not null here, because this runs only from decode.
    CAudioVizCollector* collector = m_base->getVizCollector();
    CAudioInterfaceMessage message(kLinkVizData);
    // With no collector, an empty visualisation message is still sent, so the editor always gets a
    // reply.
    if (collector != nullptr)
        if (unsigned long err = collector->requestVizData(message.stream()))
            return thisSource.passOn(err);
    CByteBuffer buffer;
    message.exportTo(buffer);
    // The reply goes to the client id read from the request.
    sendDataToClient(clientId, buffer);
    // An open editor asks on each tick of its timer, and its own thread takes
    // from the same pools as the render thread: the reserve is topped up again.
    if (CAudioInterfaceCore* core = m_base->getWrapper())
        core->reserveRenderMemory();
    return 0;
}

} // namespace kor
