// The editor side of the link transport: client id, polling and transfers.
#include "Audio/AU/CAudioInterfaceClientConnectorAU.h"

#include "Audio/AU/CAudioWrapperAU.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cstdio>

KOR_ERROR_SOURCE("Sources/Audio/AU/CAudioInterfaceConnectorsAU")

namespace kor {

namespace {

// Decodes four bytes least significant first, the order in which the engine side writes ids and
// sizes.
uint32_t readLE32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

} // namespace

CObject* CAudioInterfaceClientConnectorAU::create(const CObjectHandlers* handlers) {
    auto* object = new CAudioInterfaceClientConnectorAU;
    object->setHandlers(handlers);
    return object;
}

void CAudioInterfaceClientConnectorAU::registerHandlers(CObjectHandlers& table) {
    CAudioInterfaceClientConnector::registerHandlers(table);
    // The "timer" event receives the child timer's ticks, which init routes here through
    // listenObject.
    table.regEvent(CString("timer"), &_onTimer);
}

unsigned long CAudioInterfaceClientConnectorAU::_onTimer(CObject* object) {
    // A failing tick is passed on with this object's full name attached.
    if (unsigned long err = static_cast<CAudioInterfaceClientConnectorAU*>(object)->onTimer())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CAudioInterfaceClientConnectorAU::init() {
    if (unsigned long err = CAudioInterfaceClientConnector::init())
        return thisSource.at(getFullName()).passOn(err);
    // An object without a root reads the attribute from itself.
    CObject* root = getRoot() != nullptr ? getRoot() : this;
    auto* variable = static_cast<AudioUnit*>(root->getPointerAttribute(CString("AudioUnitVarPtr"), nullptr));
    if (variable == nullptr)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioInterfaceClientConnectorAU_init_NoVar 'AudioUnitVarPtr' variable not defined!");
    // The attribute holds the address of the AudioUnit variable, not the unit itself, so it is
    // dereferenced once here.
    audioUnit = *variable;
    unsigned char id[4] = {};
    UInt32 size = sizeof id;
    // Reading the attach property makes the engine hand out a new id, so each init takes one id
    // that performRelease gives back.
    const OSStatus result = AudioUnitGetProperty(audioUnit, CAudioWrapperAU::kPropertyAttachClient,
                                                 kAudioUnitScope_Global, 0, id, &size);
    if (result != noErr)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioInterfaceClientConnectorAU_init_PropertyError Unable to request client id "
                   "property (error %1).",
                   itos(result));
    // A short answer means no id was written.
    if (size != sizeof id)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioInterfaceClientConnectorAU_init_IdErr Unable to acquire a client id from the base "
                   "connector!");
    setClientId(static_cast<int32_t>(readLE32(id)));
    CMap<CString, CAttribute> attributes;
    // At 30 ticks per second, queued chunks wait at most about 33 ms for the next drain.
    attributes.insertNode(CString("fps"))->value = CAttribute(30.0);
    CObject* timer = nullptr;
    if (unsigned long err = createChild(timer, CString("core:timer"), CString("timer"), false, &attributes, nullptr))
        return thisSource.at(getFullName()).passOn(err);
    listenObject(timer->getFullName(), CString("tick"), CString("timer"));
    return 0;
}

unsigned long CAudioInterfaceClientConnectorAU::onTimer() {
    // Drains every waiting chunk in one tick; the loop ends when the engine reports size 0 or a
    // fetch comes back short.
    for (;;) {
        unsigned char count[4] = {};
        UInt32 size = sizeof count;
        // The property ids carry the client id: client 12 reads its size through
        // kPropertyPendingSize + 12.
        OSStatus result = AudioUnitGetProperty(audioUnit, CAudioWrapperAU::kPropertyPendingSize + m_clientId,
                                               kAudioUnitScope_Global, 0, count, &size);
        if (result != noErr)
            return thisSource.at(getFullName())
                .raise("@korstr_CAudioInterfaceClientConnectorAU_onTimer_SizeError Unable to request data size "
                       "property (error %1).",
                       itos(result));
        const uint32_t n = readLE32(count);
        // A size above 0x7FFFFFFF would not fit the int the buffer takes, so it ends the tick like
        // an empty queue.
        if (size != sizeof count || n == 0 || n > 0x7FFFFFFFu)
            return 0;
        CByteBuffer data;
        data.realloc(static_cast<int>(n));
        size = n;
        // The element carries the expected byte count; the engine hands over the oldest chunk only
        // when it has exactly this size.
        result = AudioUnitGetProperty(audioUnit, CAudioWrapperAU::kPropertyFetch + m_clientId, kAudioUnitScope_Global,
                                      n, data.getData(), &size);
        if (result != noErr)
            return thisSource.at(getFullName())
                .raise("@korstr_CAudioInterfaceClientConnectorAU_onTimer_DataError Unable to request data (error "
                       "%1).",
                       itos(result));
        // A short answer ends this tick; what remains waits for the next one.
        if (size != n)
            return 0;
        processBaseData(data);
    }
}

void CAudioInterfaceClientConnectorAU::sendDataToBase(CByteBuffer& data) {
    // A negative capacity is sent as 0 bytes. The count goes in both as element and as data size,
    // which the engine requires to be equal.
    const UInt32 count = static_cast<UInt32>(data.getCapacity() > 0 ? data.getCapacity() : 0);
    const OSStatus result = AudioUnitSetProperty(audioUnit, CAudioWrapperAU::kPropertyTransfer + m_clientId,
                                                 kAudioUnitScope_Global, count, data.getData(), count);
    if (result != noErr) {
        refuseTransfer();
        // snprintf truncates the line to 95 characters.
        char line[96];
        std::snprintf(line, sizeof line, "client %d: transfer of %u bytes refused (error %d)",
                      static_cast<int>(m_clientId), static_cast<unsigned>(count), static_cast<int>(result));
        CConsole::writeToLog(CString(line));
    }
}

void CAudioInterfaceClientConnectorAU::performRelease() {
    const int32_t clientId = m_clientId;
    if (clientId != -1 && audioUnit != nullptr) {
        // The id goes out least significant byte first, matching the engine's readLE32.
        const unsigned char id[4] = {static_cast<unsigned char>(clientId), static_cast<unsigned char>(clientId >> 8),
                                     static_cast<unsigned char>(clientId >> 16),
                                     static_cast<unsigned char>(clientId >> 24)};
        AudioUnitSetProperty(audioUnit, CAudioWrapperAU::kPropertyDetachClient, kAudioUnitScope_Global, 0, id,
                             sizeof id);
        // Clearing the id makes a second release skip the detach.
        setClientId(-1);
    }
    CAudioInterfaceClientConnector::performRelease();
}

} // namespace kor
