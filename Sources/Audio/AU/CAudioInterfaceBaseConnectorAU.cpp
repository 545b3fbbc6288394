// The engine side of the link transport: client ids and per-client chunk queues.
#include "Audio/AU/CAudioInterfaceBaseConnectorAU.h"

#include "Core/Objects/CObjectHandlers.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CRegionHold.h"

#include <cstring>

KOR_ERROR_SOURCE("Sources/Audio/AU/CAudioInterfaceConnectorsAU")

namespace kor {

CObject* CAudioInterfaceBaseConnectorAU::create(const CObjectHandlers* handlers) {
    auto* object = new CAudioInterfaceBaseConnectorAU;
    object->setHandlers(handlers);
    return object;
}

// The region has to exist before any member that takes clientLock runs, and the destructor deletes
// it last.
CAudioInterfaceBaseConnectorAU::CAudioInterfaceBaseConnectorAU() { MPCreateCriticalRegion(&clientLock); }

CAudioInterfaceBaseConnectorAU::~CAudioInterfaceBaseConnectorAU() {
    // freeQueues takes clientLock itself, so it must run while the region still exists.
    freeQueues();
    MPDeleteCriticalRegion(clientLock);
}

CAudioInterfaceBaseConnectorAU::CQueue::~CQueue() {
    for (int i = 0; i < chunks.getCount(); ++i)
        delete chunks[i];
}

void CAudioInterfaceBaseConnectorAU::freeQueues() {
    CRegionHold lock(clientLock);
    // Each queue's destructor deletes its chunks, so this frees every queued byte of every client.
    for (auto& node : pendingData)
        delete node.value;
    pendingData.clear();
    attachedClients.clear();
}

int CAudioInterfaceBaseConnectorAU::attachClientConnector() {
    CRegionHold lock(clientLock);
    // With all 5000 ids attached no free id exists, and the search below would never end.
    if (attachedClients.getCount() >= kMaxClients)
        return -1;
    // Ids rotate on from the last one handed out and skip attached ones. Starting from -1 the
    // first id is 0; after 4999 the search wraps to 0, and if 0 and 1 are still attached the
    // result is 2.
    do {
        lastClientId = lastClientId >= kMaxClientId ? 0 : lastClientId + 1;
    } while (attachedClients.findNode(static_cast<int>(lastClientId)) != nullptr);
    attachedClients.insertNode(static_cast<int>(lastClientId))->value = 0;
    return lastClientId;
}

bool CAudioInterfaceBaseConnectorAU::detachClientConnector(int clientId) {
    bool attached = false;
    {
        CRegionHold lock(clientLock);
        // remove runs even for an unknown id; the result only records whether the client was
        // attached.
        attached = attachedClients.findNode(clientId) != nullptr;
        attachedClients.remove(clientId);
        if (auto* node = pendingData.findNode(clientId)) {
            delete node->value;
            pendingData.deleteNode(node);
        }
    }
    // The engine end forgets the editor's listeners and open records (outside the
    // client lock: ending gestures takes parameter and bridge locks).
    if (attached)
        detachClient(clientId);
    return attached;
}

CAudioInterfaceBaseConnectorAU::CQueue* CAudioInterfaceBaseConnectorAU::queueOf(int clientId) {
    // Only attached clients get a queue, so data for a detached id cannot bring a queue back.
    if (attachedClients.findNode(clientId) == nullptr)
        return nullptr;
    auto* node = pendingData.findNode(clientId);
    if (node == nullptr) {
        node = pendingData.insertNode(clientId);
        node->value = new CQueue;
    }
    return node->value;
}

void CAudioInterfaceBaseConnectorAU::sendDataToClient(int clientId, CByteBuffer& data) {
    CRegionHold lock(clientLock);
    // A single id is served only while it is attached.
    if (clientId != -1) {
        if (attachedClients.findNode(clientId) != nullptr)
            addPendingBaseData(clientId, data);
        return;
    }
    // Every client but the last gets a copy; the last takes the bytes.
    const int count = attachedClients.getCount();
    int index = 0;
    for (const auto& node : attachedClients) {
        if (++index == count) {
            addPendingBaseData(node.key, data);
        } else {
            CByteBuffer copy(data);
            addPendingBaseData(node.key, copy);
        }
    }
}

void CAudioInterfaceBaseConnectorAU::addPendingBaseData(int clientId, CByteBuffer& data) {
    // Empty data never makes a chunk, so a queued chunk always holds at least one byte.
    if (data.getCapacity() <= 0)
        return;
    // clientLock is re-entrant, so taking it again here works when sendDataToClient already holds
    // it.
    CRegionHold lock(clientLock);
    if (!ready)
        return;
    CQueue* queue = queueOf(clientId);
    if (queue == nullptr)
        return;
    auto* chunk = new CChunk;
    // A heap block moves into the chunk; inline bytes are copied.
    chunk->bytes.takeOver(data);
    queue->chunks.add(chunk);
    queue->bytes += chunk->bytes.getCapacity();
    bool dropped = false;
    // The newest chunk is never dropped, so a single chunk larger than kMaxQueuedBytes stays
    // queued alone. Example: the 4097th chunk pushes out the oldest, and a 2 MiB chunk added to 15
    // MiB already queued drops old chunks until the total is at most 16 MiB.
    while (queue->chunks.getCount() > 1 &&
           (queue->chunks.getCount() > kMaxQueuedChunks || queue->bytes > kMaxQueuedBytes)) {
        queue->bytes -= queue->chunks[0]->bytes.getCapacity();
        delete queue->chunks[0];
        queue->chunks.removeAt(0);
        dropped = true;
    }
    // Only the first overflow since the queue last drained is logged.
    if (dropped && !queue->overflowLogged) {
        queue->overflowLogged = true;
        CConsole::writeToLog(CString("Link queue of client ") + itos(clientId) + " is full: the oldest data was dropped.");
    }
}


uint32_t CAudioInterfaceBaseConnectorAU::pendingSize(int clientId) {
    CRegionHold lock(clientLock);
    CQueue* queue = queueOf(clientId);
    if (queue == nullptr || queue->chunks.getCount() == 0)
        return 0;
    // Only the oldest chunk's size is reported; the editor must fetch it with exactly this size
    // before the next chunk becomes visible.
    return static_cast<uint32_t>(queue->chunks[0]->bytes.getCapacity());
}

CAudioInterfaceBaseConnectorAU::FetchResult CAudioInterfaceBaseConnectorAU::fetch(int clientId, void* out,
                                                                                  uint32_t size) {
    CRegionHold lock(clientLock);
    CQueue* queue = queueOf(clientId);
    if (queue == nullptr || queue->chunks.getCount() == 0)
        return size == 0 ? kNothingWaiting : kWrongSize;
    CChunk* chunk = queue->chunks[0];
    const uint32_t count = static_cast<uint32_t>(chunk->bytes.getCapacity());
    // A mismatched size leaves the chunk queued, so the caller can ask pendingSize again and
    // retry.
    if (count != size)
        return kWrongSize;
    if (count > 0)
        std::memcpy(out, chunk->bytes.getData(), count);
    queue->bytes -= count;
    queue->chunks.removeAt(0);
    delete chunk;
    // Once the queue has drained, its next overflow is logged again.
    if (queue->chunks.getCount() == 0)
        queue->overflowLogged = false;
    return kFetched;
}

void CAudioInterfaceBaseConnectorAU::setReady(ComponentInstance instance) {
    CRegionHold lock(clientLock);
    componentInstance = instance;
    ready = true;
}

bool CAudioInterfaceBaseConnectorAU::isReady() {
    CRegionHold lock(clientLock);
    return ready;
}

ComponentInstance CAudioInterfaceBaseConnectorAU::getComponentInstance() {
    CRegionHold lock(clientLock);
    return componentInstance;
}

int CAudioInterfaceBaseConnectorAU::queuedChunkCount(int clientId) {
    CRegionHold lock(clientLock);
    // Reads pendingData directly rather than through queueOf, so asking never creates a queue.
    auto* node = pendingData.findNode(clientId);
    return node != nullptr ? node->value->chunks.getCount() : 0;
}

int CAudioInterfaceBaseConnectorAU::attachedClientCount() {
    CRegionHold lock(clientLock);
    return attachedClients.getCount();
}

} // namespace kor
