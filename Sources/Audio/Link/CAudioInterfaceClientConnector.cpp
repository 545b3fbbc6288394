// The editor-side connector: queuing received messages and decoding them in
// batches (types 30 to 41).
#include "Audio/Link/CAudioInterfaceClientConnector.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceMessage.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CRegionHold.h"
#include "Core/System/CSystem.h"

// Receives the engine's messages on whatever thread the transport uses, queues them, and decodes
// them later in batches when the connector's own proxy event reaches its handler.
// onProcessBaseData takes the whole queue under the queue region. It then holds the editor-end
// region for the batch, so setClient cannot change the client partway through. decodeMessage reads
// each message's type and fixed fields and calls the matching update of the client or of its
// visualisation processor. transferToBase sends one request and reports whether refuseTransfer was
// called while sendDataToBase ran.
KOR_ERROR_SOURCE("Sources/Audio/CAudioInterfaceClientConnector")

namespace kor {

namespace {

// Deletes a taken queue with its buffers.
void freeQueue(CAudioInterfaceClientConnector::CQueue* queue) {
    // A null queue means nothing was queued since the last batch.
    if (queue == nullptr)
        return;
    // The queue owns every buffer in it, so each buffer is deleted before the array itself.
    for (int i = 0; i < queue->getCount(); ++i)
        delete (*queue)[i];
    delete queue;
}

} // namespace

CAudioInterfaceClientConnector::CAudioInterfaceClientConnector() {
    MPCreateCriticalRegion(&m_clientSync);
    MPCreateCriticalRegion(&m_queueSync);
}

CAudioInterfaceClientConnector::~CAudioInterfaceClientConnector() {
    // Messages still queued when the connector is destroyed are freed without being decoded.
    freeQueue(m_queue);
    m_queue = nullptr;
    MPDeleteCriticalRegion(m_queueSync);
    MPDeleteCriticalRegion(m_clientSync);
}

void CAudioInterfaceClientConnector::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regEvent("process-base-data", &CAudioInterfaceClientConnector::_onProcessBaseData);
}

unsigned long CAudioInterfaceClientConnector::_onProcessBaseData(CObject* object) {
    // An object of any other type yields 0 and nothing is done.
    CAudioInterfaceClientConnector* connector = dynamic_cast<CAudioInterfaceClientConnector*>(object);
    if (connector == nullptr)
        return 0;
    // A failure of the batch is passed on tagged with the object's full name.
    if (unsigned long err = connector->onProcessBaseData())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CAudioInterfaceClientConnector::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    // Maps the connector's own "process-base-data-proxy" event to "process-base-data", so each
    // raise in processBaseData ends in _onProcessBaseData. This subscription is made only after
    // CObject::init has succeeded.
    listenObject(getFullName(), CString("process-base-data-proxy"), CString("process-base-data"));
    return 0;
}

void CAudioInterfaceClientConnector::setClient(CAudioInterfaceClient* client) {
    // Taking the editor-end region makes setClient wait for a batch in progress, so the client
    // cannot vanish during decoding.
    CRegionHold hold(m_clientSync);
    m_client = client;
}

int CAudioInterfaceClientConnector::getQueuedCount() {
    CRegionHold hold(m_queueSync);
    return m_queue != nullptr ? m_queue->getCount() : 0;
}

void CAudioInterfaceClientConnector::processBaseData(CByteBuffer& data) {
    {
        // The queue is created on demand, because onProcessBaseData takes it and leaves the
        // pointer null.
        CRegionHold hold(m_queueSync);
        if (m_queue == nullptr)
            m_queue = new CQueue;
        CByteBuffer* message = new CByteBuffer;
        // takeOver moves the bytes into the new buffer, which leaves the caller's buffer empty.
        message->takeOver(data);
        m_queue->add(message);
    }
    // The event is raised after the queue region is released. A failed raise is only logged, and
    // the message stays queued for the next batch.
    if (unsigned long err = sendEvent(CString("process-base-data-proxy"), false))
        CSystem::echoErrorCodeInfo(err);
}

unsigned long CAudioInterfaceClientConnector::onProcessBaseData() {
    CQueue* taken = nullptr;
    {
        CRegionHold hold(m_queueSync);
        // Swapping the queue out means messages that arrive during decoding go into a fresh queue,
        // so the two regions are never held together.
        taken = m_queue;
        m_queue = nullptr;
    }
    // Each queued message raises one event, but one batch takes all of them. For example, with two
    // messages queued, the first handler decodes both and the second finds null here and returns
    // 0.
    if (taken == nullptr)
        return 0;
    unsigned long result = 0;
    {
        CRegionHold hold(m_clientSync);
        // Without a client, the whole taken batch is freed undecoded and the error is returned.
        if (m_client == nullptr) {
            result = thisSource.raise("@korstr_CAudioInterfaceClientConnector_onProcessBaseData_NoClientObject No "
                                      "client object defined.");
        } else {
            // The loop stops at the first nonzero result, and the rest of the batch is freed
            // without being decoded.
            for (int i = 0; i < taken->getCount() && result == 0; ++i)
                result = decodeMessage(*(*taken)[i]);
        }
    }
    freeQueue(taken);
    return result;
}

unsigned long CAudioInterfaceClientConnector::decodeMessage(const CByteBuffer& data) {
#define KOR_LINK_READ(expr)                                                                                    \
    if (unsigned long err_ = (expr))                                                                           \
        return thisSource.at(getFullName()).passOn(err_);

    CMemoryReader reader(data.getData(), data.getCapacity());
    // m_client is non-null here, because the only caller checked it while holding the editor-end
    // region.
    CAudioInterfaceClient& client = *m_client;
    int type = 0;
    int a = 0;
    int b = 0;
    int c = 0;
    double rate = 0.0;
    // Every message begins with its int32 type, as CAudioInterfaceMessage writes it; the fields
    // that follow depend on that type.
    KOR_LINK_READ(reader.readInt32(type));
    switch (type) {
    case kLinkUndoHistory:
        client.updateUndoHistory(reader);
        break;
    case kLinkParamInfo:
        KOR_LINK_READ(reader.readInt32(a));
        client.updateParamInfo(a, reader);
        break;
    case kLinkParamChange:
        KOR_LINK_READ(reader.readInt32(a));
        client.updateParam(a, reader);
        break;
    case kLinkRegistryChange:
        KOR_LINK_READ(reader.readInt32(a));
        client.updateRegistry(a, reader);
        break;
    case kLinkClearClient:
        client.clearClient();
        break;
    case kLinkInternalChannelCount:
        KOR_LINK_READ(reader.readInt32(a));
        client.updateInternalChannelCount(a);
        break;
    case kLinkGroupCount:
        KOR_LINK_READ(reader.readInt32(a));
        client.updateGroupCount(a);
        break;
    case kLinkIOChannelCounts:
        KOR_LINK_READ(reader.readInt32(a));
        KOR_LINK_READ(reader.readInt32(b));
        KOR_LINK_READ(reader.readInt32(c));
        client.updateIOChannelCounts(a, b, c);
        break;
    case kLinkSampleRate:
        KOR_LINK_READ(reader.readDouble(rate));
        client.updateSampleRate(rate);
        break;
    case kLinkRegistryData:
        KOR_LINK_READ(reader.readInt32(a));
        KOR_LINK_READ(reader.readInt32(b));
        KOR_LINK_READ(reader.readInt32(c));
        // The third field is an int32 flag: nonzero decodes a preset, 0 decodes a bank.
        client.processRegistryData(a, b, c != 0, reader);
        break;
    case kLinkVizData:
        // Visualisation messages are dropped while no processor is set. A processor's error is
        // only logged and does not end the batch.
        if (CAudioInterfaceVizProcessor* processor = client.getVizProcessor())
            if (unsigned long err = processor->onVizData(reader))
                CSystem::echoErrorCodeInfo(err);
        break;
    case kLinkExportSlotNames:
        if (CAudioInterfaceVizProcessor* processor = client.getVizProcessor())
            if (unsigned long err = processor->onExportSlotNames(reader))
                CSystem::echoErrorCodeInfo(err);
        break;
    default:
        // Not a message for an editor: skipped, the batch goes on.
        break;
    }
    // Every type, unknown ones included, gives 0 once its fixed fields are read; only a failed
    // read of those fields stops the batch.
    return 0;
#undef KOR_LINK_READ
}

bool CAudioInterfaceClientConnector::transferToBase(CByteBuffer& data) {
    // The flag is reset before each send. refuseTransfer clears it only if the transport calls it
    // during this sendDataToBase call.
    m_transferAccepted = 1;
    sendDataToBase(data);
    return m_transferAccepted != 0;
}

} // namespace kor
