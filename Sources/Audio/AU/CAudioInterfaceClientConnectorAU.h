#pragma once
// kor::CAudioInterfaceClientConnectorAU ("audio:interface-client-connector-au"):
// the editor side of the link transport over the effect's private properties.
// At init it reads the effect from its root's "AudioUnitVarPtr" (the address of
// a variable holding the Audio Unit), asks for a client id (property 64000) and
// makes its child "timer" (the description's "core:timer" template, 30 ticks per
// second); every tick drains what waits for it (size through 75000 + id, bytes
// through 70000 + id) into the link's processBaseData, which queues each chunk
// for the editor end's decoder. A transfer to the engine is one write of
// property 65000 + id; release detaches the id (64001).
//
// Everything runs on the host's main thread; the property calls are synchronous.
#include "Audio/Link/CAudioInterfaceClientConnector.h"
#include "Platform/AudioUnit/AudioUnit.h"

namespace kor {

class CAudioInterfaceClientConnectorAU : public CAudioInterfaceClientConnector {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The link's handlers first ("process-base-data"), then "timer".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onTimer(CObject* object);

    unsigned long init() override;
    void performRelease() override;

    // One tick: fetches every chunk waiting for the client.
    virtual unsigned long onTimer();
    // One transfer to the engine; a refused write is logged with its result.
    void sendDataToBase(CByteBuffer& data) override;

    AudioUnit getAudioUnit() const { return audioUnit; }

protected:
    AudioUnit audioUnit = nullptr;
};

} // namespace kor
