#pragma once
// kor::CAudioInterfaceClientConnectorAU ("audio:interface-client-connector-au"):
// the editor side of the link transport over the effect's private properties.
// At init it reads the effect from its root's "AudioUnitVarPtr" (the address of
// a variable holding the Audio Unit), asks for a client id (property 64000) and
// makes its child "timer" (the description's "core:timer" template, 30 ticks per
// second); every tick drains what waits for it (size through 75000 + id, bytes
// through 70000 + id) into receiveBaseData. A transfer to the engine is one
// write of property 65000 + id; release detaches the id (64001).
//
// Everything runs on the host's main thread; the property calls are synchronous.
#include "Core/Foundation/CBuffer.h"
#include "Core/Objects/CObject.h"
#include "Platform/AudioUnit/AudioUnit.h"

#include <cstdint>

namespace kor {

class CAudioInterfaceClientConnectorAU : public CObject {
public:
    typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CByteBuffer;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onTimer(CObject* object);

    unsigned long init() override;
    void performRelease() override;

    // One tick: fetches every chunk waiting for the client.
    virtual unsigned long onTimer();
    // One transfer to the engine; true when the property write succeeded.
    virtual bool sendDataToBase(CByteBuffer& data);
    // One chunk from the engine (the editor end's decoder takes it).
    virtual void receiveBaseData(CByteBuffer& data);

    int getClientId() const { return clientId; }
    AudioUnit getAudioUnit() const { return audioUnit; }

protected:
    int32_t clientId = -1;
    AudioUnit audioUnit = nullptr;
};

} // namespace kor
