#pragma once
// The editor side's end of the link transport, one per open editor. It holds the
// client id the transport gave its editor, sends the editor end's requests through
// sendDataToBase (the transport, a subclass, implements it) and receives the
// engine's messages: processBaseData only queues a message and raises the
// connector's own event "process-base-data-proxy"; the handler of that event
// ("process-base-data") decodes every queued message in arrival order and calls
// the editor end (CAudioInterfaceClient) or its visualisation processor. So the
// transport may deliver on any thread while decoding runs where the object model
// delivers the connector's events.
//
// Locks: the queue region guards the queue; the editor-end region guards the
// editor-end pointer and is held for a whole batch. The two are never held
// together.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Objects/CObject.h"
#include "Platform/Multiprocessing.h"

namespace kor {

class CAudioInterfaceClient;

class CAudioInterfaceClientConnector : public CObject {
public:
    typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CByteBuffer;
    typedef CArray<CByteBuffer*, 8 * static_cast<int>(sizeof(void*))> CQueue;

    CAudioInterfaceClientConnector();
    ~CAudioInterfaceClientConnector() override;

    // Registers "process-base-data" (the transport subclass adds its own).
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onProcessBaseData(CObject* object);

    // CObject's init, then the subscription to its own "process-base-data-proxy".
    unsigned long init() override;

    // Decodes every queued message; 0, the no-client-object error or a read error.
    virtual unsigned long onProcessBaseData();
    // Hands one message to the transport for the engine. A transport that learns
    // that the engine end refused the message (it failed to decode or to handle
    // it) calls refuseTransfer.
    virtual void sendDataToBase(CByteBuffer& data) = 0;

    // Sends one message; true unless the transport reported a refusal.
    bool transferToBase(CByteBuffer& data);
    void refuseTransfer() { m_transferAccepted = 0; }

    // Queues one received message (its bytes move here; data is left empty) and
    // raises "process-base-data-proxy". Any thread.
    void processBaseData(CByteBuffer& data);

    // Under the editor-end region (the editor end sets and clears itself).
    void setClient(CAudioInterfaceClient* client);
    int getClientId() const { return m_clientId; }
    void setClientId(int clientId) { m_clientId = clientId; }
    MPCriticalRegionID getClientSync() const { return m_clientSync; }
    // The number of queued messages (for tests and tools).
    int getQueuedCount();

protected:
    int32_t m_clientId = -1;

private:
    // Decodes one message; a failing read ends the batch.
    unsigned long decodeMessage(const CByteBuffer& data);

    MPCriticalRegionID m_clientSync = nullptr;
    CAudioInterfaceClient* m_client = nullptr;
    MPCriticalRegionID m_queueSync = nullptr;
    CQueue* m_queue = nullptr;
    // Cleared by refuseTransfer during one transferToBase.
    int32_t m_transferAccepted = 1;
};

} // namespace kor
