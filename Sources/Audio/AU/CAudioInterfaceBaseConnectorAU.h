#pragma once
// kor::CAudioInterfaceBaseConnectorAU ("audio:interface-base-connector-au"): the
// engine side of the link transport over the effect's private properties. It
// numbers the attached editors (clients 0 to 4999, handed out in rotation) and
// keeps per client a queue of byte chunks that wait for the editor to fetch
// them (size first through property 75000 + id, then the bytes through 70000 +
// id). Transfers from an editor (property 65000 + id) reach processClientData.
//
// Bounds, since editors and the engine may misbehave: a queue holds at most
// kMaxQueuedChunks chunks and kMaxQueuedBytes bytes (the oldest are dropped, one
// log line per queue until it drains); at most kMaxClients clients are attached.
//
// Threads: every member is guarded by clientLock, a re-entrant critical region;
// chunks may be queued from any thread.
#include "Audio/Link/CAudioInterfaceBaseConnector.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CObject.h"
#include "Platform/AudioUnit/AudioUnit.h"
#include "Platform/Multiprocessing.h"

#include <cstdint>

namespace kor {

class CMemoryReader;

class CAudioInterfaceBaseConnectorAU : public CAudioInterfaceBaseConnector {
public:
    typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CByteBuffer;

    static constexpr int kMaxClientId = 4999;
    static constexpr int kMaxClients = kMaxClientId + 1;
    static constexpr int kMaxQueuedChunks = 4096;
    static constexpr long long kMaxQueuedBytes = 16ll * 1024 * 1024;

    // Results of a fetch.
    enum FetchResult { kFetched, kWrongSize, kNothingWaiting };

    static CObject* create(const CObjectHandlers* handlers);

    CAudioInterfaceBaseConnectorAU();
    ~CAudioInterfaceBaseConnectorAU() override;

    // A new client id, or -1 when every id is attached.
    int attachClientConnector();
    // Forgets the client and frees its queue; false when it was not attached.
    bool detachClientConnector(int clientId);
    // Queues the bytes for one client or, with -1, for every attached client.
    // Bytes for a client that is not attached, and empty data, are dropped
    // silently (data keeps its bytes).
    void sendDataToClient(int clientId, CByteBuffer& data) override;
    // Queues the bytes for one client while the connector is ready; data is left
    // empty when they were queued.
    void addPendingBaseData(int clientId, CByteBuffer& data);

    // The byte count of the client's oldest chunk; 0 when none waits or the
    // client is not attached.
    uint32_t pendingSize(int clientId);
    // Takes the oldest chunk when its size equals size (copied to out); a chunk
    // of another size stays queued.
    FetchResult fetch(int clientId, void* out, uint32_t size);

    // Set by the effect once it has found the connector.
    void setReady(ComponentInstance instance);
    bool isReady();
    ComponentInstance getComponentInstance();

    // Test views.
    int queuedChunkCount(int clientId);
    int attachedClientCount();

private:
    struct CChunk : CCheckedObject {
        CByteBuffer bytes;
    };
    struct CQueue : CCheckedObject {
        ~CQueue();
        CArray<CChunk*, 8 * static_cast<int>(sizeof(void*))> chunks;
        long long bytes = 0;
        bool overflowLogged = false;
    };

    // With clientLock held: the queue of an attached client, made when missing.
    CQueue* queueOf(int clientId);
    void freeQueues();

    MPCriticalRegionID clientLock = nullptr;
    int32_t lastClientId = -1;
    ComponentInstance componentInstance = nullptr;
    bool ready = false;
    CMap<int, int> attachedClients;
    CMap<int, CQueue*> pendingData;
};

} // namespace kor
