#pragma once
// The engine side's end of the link transport, one per plug-in instance. The
// transport (a subclass) hands it every message an editor sends (types 0 to 29)
// through processClientData, which decodes the message under the connector's
// region and calls what it names: the engine end (CAudioInterfaceBase), a preset
// registry, the visualisation collector or the plug-in core. Requests 15, 16 and
// 23 it answers itself (messages 39 and 40). Everything the engine sends leaves
// through sendDataToClient, which the transport implements.
//
// Until the plug-in core links the engine end (setBaseObject, from setWrapper) and
// after the engine end releases its bridges, every message fails with the
// no-base-object error.
//
// Messages are outside input: every field is read with a checked read, and a
// short or unknown message fails before anything is called.
#include "Core/Foundation/CBuffer.h"
#include "Core/Objects/CObject.h"
#include "Platform/Multiprocessing.h"

namespace kor {

class CAudioInterfaceBase;
class CAudioParamRegistry;
class CMemoryReader;

class CAudioInterfaceBaseConnector : public CObject {
public:
    typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CByteBuffer;

    CAudioInterfaceBaseConnector();
    ~CAudioInterfaceBaseConnector() override;

    // Hands one message to the transport for the editor clientId, or for every
    // attached editor with -1. The transport may take the buffer's bytes.
    virtual void sendDataToClient(int clientId, CByteBuffer& data) = 0;
    // Decodes one message; 0 or the error chain (the transport frees it).
    virtual unsigned long processClientData(CMemoryReader& reader);

    // Under the region: the engine end that messages reach (null: none).
    void setBaseObject(CAudioInterfaceBase* base);
    CAudioInterfaceBase* getBaseObject() const { return m_base; }
    // The registry behind a registry listener id of the engine end, or the
    // registry-not-found error.
    unsigned long getRegistry(int listenerId, CAudioParamRegistry*& registry);
    // Called by the transport when the editor clientId detaches: under the region,
    // the engine end forgets that editor's listeners and open undo records.
    void detachClient(int clientId);

private:
    unsigned long decode(CMemoryReader& reader);
    unsigned long sendPreset(CMemoryReader& reader);
    unsigned long sendBank(CMemoryReader& reader);
    // Sends the listener's client a registry-data reply whose body `acquire`
    // (CAudioParamRegistry&, CMemoryWriteBuffer&) → error code writes.
    template <class Acquire>
    unsigned long sendRegistryData(int listenerId, int tag, bool preset, Acquire acquire);
    unsigned long sendVizData(CMemoryReader& reader);

    MPCriticalRegionID m_sync = nullptr;
    CAudioInterfaceBase* m_base = nullptr;
};

} // namespace kor
